/*
 * Assigning a freshly built registry empties every table, including ones added later.
 */
#include "bridge/registries.hpp"

namespace kyt::kernel {

void CadRegistry::Clear() { *this = CadRegistry(owner); }

void PolyRegistry::Clear() { *this = PolyRegistry(owner); }

void MeshRegistry::Clear() { *this = MeshRegistry(owner); }

}  // namespace kyt::kernel
