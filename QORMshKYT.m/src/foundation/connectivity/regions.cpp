#include "foundation/connectivity/regions.hpp"

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel {
namespace {

// Byte stamps run 1..252; three consecutive ones are reserved per stamping.
constexpr int kByteStampLimit = 252;

}  // namespace

int KernelMesh::GrowTetraRegion(Kernel& k, IntList* seeds) {
  MeshStore& m = k.mesh;
  if (seeds == nullptr || m.tetraNeighbours == nullptr) return kFailed;
  if (seeds->count == 0) return 0;
  for (int i = 0; i < seeds->count; ++i) {
    if (seeds->data[i] < 1 || seeds->data[i] > m.tetraCount) return kFailed;
  }
  KYT_CHECK(KernelMesh::RequestTetraMarks(k));
  const int s = KernelMesh::NewTetraStamp(k);
  for (int i = 0; i < seeds->count; ++i) TetraMark(m, seeds->data[i]) = s;
  const int label = m.tetraDomains != nullptr ? TetraDomain(m, seeds->data[0]) : 0;
  for (int i = 0; i < seeds->count; ++i) {
    const int t = seeds->data[i];
    for (int face = 1; face <= 4; ++face) {
      const int n = TetraNeighbours(m, t)[face - 1];
      if (n == 0 || TetraVertices(m, n)[0] == 0 || TetraMark(m, n) == s) continue;
      if (KernelMesh::GetTetraFaceTriangle(k, t, face) != 0) continue;
      if (m.tetraDomains != nullptr && TetraDomain(m, n) != label) continue;
      TetraMark(m, n) = s;
      if (IntList::Append(seeds, n) == 0) return kNoMemory;
    }
  }
  return 0;
}

int KernelMesh::MarkInsideTetras(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.tetraByteStamps == nullptr || m.tetraDomains == nullptr) return kFailed;
  if (m.insideStamp != 0) return 0;
  int c = m.tetraByteStamp;
  if (c + 3 > kByteStampLimit) {
    c = 0;
    for (int t = 0; t <= m.tetraCount; ++t) TetraByteStamp(m, t) = 0;
  }
  const auto s = static_cast<std::uint8_t>(c + 1);
  m.tetraByteStamp = static_cast<std::uint8_t>(c + 3);
  m.insideStamp = s;
  m.middleStamp = static_cast<std::uint8_t>(s + 1);
  m.outsideStamp = static_cast<std::uint8_t>(s + 2);
  const int domains = static_cast<int>(k.topology.topoDomains.size());
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (TetraVertices(m, t)[0] == 0) continue;
    const int d = TetraDomain(m, t);
    const bool infinite = d >= 1 && d <= domains && TopoModel::IsDomainInfinite(k, d);
    TetraByteStamp(m, t) = infinite ? m.outsideStamp : m.insideStamp;
  }
  return 0;
}

}  // namespace kyt::kernel
