#pragma once
// The recovery's valued 3-int table: vertex triples found in any order, each keeping the
// order in which it was inserted, with one int value per entry (see
// valued_key_table.hpp).
#include "surface/insertion/containers/valued_key_table.hpp"

namespace kyt::surface {

class KeyTable3 : public ValuedKeyTable<kernel::KeyTable3> {
 public:
  using ValuedKeyTable::ValuedKeyTable;
};

}  // namespace kyt::surface
