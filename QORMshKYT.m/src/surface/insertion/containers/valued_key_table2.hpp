#pragma once
// The recovery's valued pair table: unordered vertex pairs with one int value per entry
// (see valued_key_table.hpp).
#include "surface/insertion/containers/valued_key_table.hpp"

namespace kyt::surface {

class KeyTable2 : public ValuedKeyTable<kernel::KeyTable2> {
 public:
  using ValuedKeyTable::ValuedKeyTable;
};

}  // namespace kyt::surface
