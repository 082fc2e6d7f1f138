#include "bridge/registries.hpp"

#include <utility>

namespace kyt::kernel {

void CadRegistry::Clear() {
  CadRegistry emptied(owner);
  emptied.edgeRecords = std::move(edgeRecords);
  emptied.faceRecords = std::move(faceRecords);
  *this = std::move(emptied);
}

void PolyRegistry::Clear() { *this = PolyRegistry(owner); }

void MeshRegistry::Clear() { *this = MeshRegistry(owner); }

}  // namespace kyt::kernel
