#pragma once
// The public face lists of the exports in kernel form: the entities in their 1-based
// order, and the sides cut to their low 16 bits.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "host/system/collections.h"

namespace kyt::api {

// KYTCoreException `invalid` ("Invalid QORFace", "Invalid QORPolyFace") for a null entry.
template <class Entity, class List>
std::vector<Entity*> NonNullEntities(const List& list, const char* invalid) {
  std::vector<Entity*> out;
  out.reserve(static_cast<std::size_t>(list.Size()));
  for (int i = 1; i <= list.Size(); ++i) {
    if (list[i] == nullptr) throw KYTCoreException(invalid);
    out.push_back(list[i]);
  }
  return out;
}

inline std::vector<std::int16_t> FaceSides(const QORRawCollint& sides) {
  std::vector<std::int16_t> out;
  out.reserve(static_cast<std::size_t>(sides.Size()));
  for (int i = 1; i <= sides.Size(); ++i) out.push_back(static_cast<std::int16_t>(sides[i]));
  return out;
}

}  // namespace kyt::api
