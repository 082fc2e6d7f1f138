#pragma once
// The one way the bridge reads its tables: a key that a table lacks is an error carrying
// the caller's text, never a default value.
#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {

template <class Exception = BridgeException, class Map, class Key>
const typename Map::mapped_type& LookupOrThrow(const Map& table, const Key& key, const char* text) {
  const auto it = table.find(key);
  if (it == table.end()) throw Exception(text);
  return it->second;
}

}  // namespace kyt::kernel
