#include "foundation/connectivity/regions.hpp"

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_records.hpp"

namespace kyt::kernel {
namespace {

// Byte stamps run 1..252; three consecutive ones are reserved per stamping.
constexpr int kByteStampLimit = 252;

}  // namespace

int KernelMesh::GrowTetraRegion(Kernel& k, IntList* seeds) {
  MeshStore& m = k.mesh;
  if (seeds == nullptr || m.tetraNeighbours == nullptr) return -1;
  if (seeds->count == 0) return 0;
  for (int i = 0; i < seeds->count; ++i) {
    if (seeds->data[i] < 1 || seeds->data[i] > m.tetraCount) return -1;
  }
  KYT_CHECK(KernelMesh::RequestTetraMarks(k));
  const int s = KernelMesh::NewTetraStamp(k);
  for (int i = 0; i < seeds->count; ++i) m.tetraMarks[seeds->data[i]] = s;
  const int label = m.tetraDomains != nullptr ? m.tetraDomains[seeds->data[0] - 1] : 0;
  for (int i = 0; i < seeds->count; ++i) {
    const int t = seeds->data[i];
    for (int face = 1; face <= 4; ++face) {
      const int n = m.tetraNeighbours[4 * (t - 1) + (face - 1)];
      if (n == 0 || m.tetraVertices[4 * (n - 1)] == 0 || m.tetraMarks[n] == s) continue;
      if (KernelMesh::GetTetraFaceTriangle(k, t, face) != 0) continue;
      if (m.tetraDomains != nullptr && m.tetraDomains[n - 1] != label) continue;
      m.tetraMarks[n] = s;
      if (IntList::Append(seeds, n) == 0) return -5;
    }
  }
  return 0;
}

int KernelMesh::MarkInsideTetras(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.tetraByteStamps == nullptr || m.tetraDomains == nullptr) return -1;
  if (m.insideStamp != 0) return 0;
  int c = m.tetraByteStamp;
  if (c + 3 > kByteStampLimit) {
    c = 0;
    for (int t = 0; t <= m.tetraCount; ++t) m.tetraByteStamps[t] = 0;
  }
  const auto s = static_cast<std::uint8_t>(c + 1);
  m.tetraByteStamp = static_cast<std::uint8_t>(c + 3);
  m.insideStamp = s;
  m.middleStamp = static_cast<std::uint8_t>(s + 1);
  m.outsideStamp = static_cast<std::uint8_t>(s + 2);
  const int domains = static_cast<int>(k.topology.topoDomains.size());
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (m.tetraVertices[4 * (t - 1)] == 0) continue;
    const int d = m.tetraDomains[t - 1];
    const bool infinite = d >= 1 && d <= domains && TopoModel::IsDomainInfinite(k, d);
    m.tetraByteStamps[t] = infinite ? m.outsideStamp : m.insideStamp;
  }
  return 0;
}

}  // namespace kyt::kernel
