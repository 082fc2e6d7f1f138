/*
 * Spreads over the tetrahedra from face to face and sorts them into inside and outside. Both
 * floods use the caller's seed list as queue and result at once: neighbours are appended while the
 * list is walked, and a tetrahedron mark keeps each from being appended again. One flood is held
 * by stored triangles and a domain label, the other by triangles, a stop list and class filters.
 * The inside/outside pass does not flood; it reads each live tetrahedron's domain and writes a
 * byte stamp.
 */
#include "foundation/connectivity/regions.hpp"

#include <new>

#include "foundation/connectivity/entity_creation.hpp"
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
  // All seeds are checked before any mark is written, since their ids index the mark array
  // directly.
  for (int i = 0; i < seeds->count; ++i) {
    if (seeds->data[i] < 1 || seeds->data[i] > m.tetraCount) return kFailed;
  }
  KYT_CHECK(KernelMesh::RequestTetraMarks(k));
  const int s = KernelMesh::NewTetraStamp(k);
  for (int i = 0; i < seeds->count; ++i) TetraMark(m, seeds->data[i]) = s;
  // Only the first seed sets the label. Seeds of another domain stay in the list, but growth from
  // them still admits only neighbours with this label.
  const int label = m.tetraDomains != nullptr ? TetraDomain(m, seeds->data[0]) : 0;
  for (int i = 0; i < seeds->count; ++i) {
    const int t = seeds->data[i];
    for (int face = 1; face <= 4; ++face) {
      const int n = TetraNeighbours(m, t)[face - 1];
      // The test for 0 (no neighbour) must come first, as the others index by n. A first vertex of
      // 0 is a free slot.
      if (n == 0 || TetraVertices(m, n)[0] == 0 || TetraMark(m, n) == s) continue;
      if (KernelMesh::GetTetraFaceTriangle(k, t, face) != 0) continue;
      if (m.tetraDomains != nullptr && TetraDomain(m, n) != label) continue;
      // Marked when appended rather than when walked, so a tetrahedron reached from two sides
      // enters the list once.
      TetraMark(m, n) = s;
      if (IntList::Append(seeds, n) == 0) return kNoMemory;
    }
  }
  return 0;
}

namespace {

// What a flood may enter, besides faces: the class filters and the stop list.
struct FloodFilter {
  const int* classes;
  int requiredClass;
  bool skipNonDomain;
  bool skipDomain;
  bool skipGap;

  // Without classes everything passes. The filters overlap: class 5 is refused by skipNonDomain or
  // by skipGap, class 4 only by skipNonDomain, class 2 only by skipDomain.
  bool Admits(int t) const {
    if (classes == nullptr) return true;
    const int c = classes[t];
    if (requiredClass != kAnyTetraClass && c != requiredClass) return false;
    if (skipNonDomain && c >= 4 && c <= 7) return false;
    if (skipDomain && (c == 2 || c == 3)) return false;
    if (skipGap && (c == 5 || c == 6)) return false;
    return true;
  }
};

bool AreTetraIds(const MeshStore& m, const IntList* list) {
  for (int i = 0; i < list->count; ++i) {
    if (list->data[i] < 1 || list->data[i] > m.tetraCount) return false;
  }
  return true;
}

}  // namespace

// A face is crossed when it carries no live stored triangle, or, with crossArtificial, a
// triangle stored under its three vertices between domains that are all artificial.
bool KernelMesh::IsTetraFaceOpen(Kernel& k, int t, int face, bool crossArtificial) {
  const int f = KernelMesh::GetTetraFaceTriangle(k, t, face);
  if (f == 0 || KernelMesh::IsTriangleDeleted(k, f)) return true;
  return crossArtificial && KernelMesh::IsTriangleValid(k, f);
}

int KernelMesh::FloodTetraComponent(Kernel& k, IntList* seeds, const IntList* stop, const int* classes,
                                    int requiredClass, bool skipNonDomain, bool skipDomain, bool skipGap,
                                    bool crossArtificial) {
  MeshStore& m = k.mesh;
  if (seeds == nullptr) return kFailed;
  if (seeds->count == 0) return 0;
  if (m.tetraNeighbours == nullptr || !AreTetraIds(m, seeds)) return kFailed;
  if (stop != nullptr && !AreTetraIds(m, stop)) return kFailed;
  // Without the marks the walk could not tell where it has been.
  if (KernelMesh::RequestTetraMarks(k) != 0) throw std::bad_alloc();
  const int stopped = KernelMesh::SetTetraStamp(k, 2);
  // Two consecutive stamps tell the stop list apart from what the flood has taken, without a
  // second array.
  const int taken = stopped + 1;
  if (stop != nullptr) {
    for (int i = 0; i < stop->count; ++i) TetraMark(m, stop->data[i]) = stopped;
  }
  // Written after the stop marks, so a seed that is also in the stop list counts as taken and is
  // still walked from.
  for (int i = 0; i < seeds->count; ++i) TetraMark(m, seeds->data[i]) = taken;
  const FloodFilter filter{classes, requiredClass, skipNonDomain, skipDomain, skipGap};
  // The list grows while it is walked: every entry is reached once.
  for (int i = 0; i < seeds->count; ++i) {
    const int t = seeds->data[i];
    for (int face = 1; face <= 4; ++face) {
      const int n = TetraNeighbours(m, t)[face - 1];
      if (n == 0 || KernelMesh::IsTetraDeleted(k, n)) continue;
      const int mark = TetraMark(m, n);
      if (mark == taken || mark == stopped) continue;
      // A refused neighbour is left unmarked, because a closed face says nothing about its other
      // faces: it may still be entered from another side.
      if (!KernelMesh::IsTetraFaceOpen(k, t, face, crossArtificial) || !filter.Admits(n)) continue;
      TetraMark(m, n) = taken;
      if (IntList::Append(seeds, n) == 0) throw std::bad_alloc();
    }
  }
  return 0;
}

int KernelMesh::GrowWrapRegion(Kernel& k, IntList* list, const int* classes, bool skipClasses, bool crossArtificial) {
  // skipClasses is passed as skipNonDomain, so it bars classes 4 to 7 and has no effect when
  // classes is null.
  return FloodTetraComponent(k, list, nullptr, classes, kAnyTetraClass, skipClasses, false, false, crossArtificial);
}

int KernelMesh::MarkInsideTetras(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.tetraByteStamps == nullptr || m.tetraDomains == nullptr) return kFailed;
  if (m.insideStamp != 0) return 0;
  int c = m.tetraByteStamp;
  // From 249 the three stamps are 250, 251 and 252. From 250 they would pass the limit, so
  // numbering restarts at 1 and all old stamps are cleared, as they could equal the reused values.
  if (c + 3 > kByteStampLimit) {
    c = 0;
    for (int t = 0; t <= m.tetraCount; ++t) TetraByteStamp(m, t) = 0;
  }
  const auto s = static_cast<std::uint8_t>(c + 1);
  m.tetraByteStamp = static_cast<std::uint8_t>(c + 3);
  m.insideStamp = s;
  // Reserved along with the other two, but given to no tetrahedron in this pass.
  m.middleStamp = static_cast<std::uint8_t>(s + 1);
  m.outsideStamp = static_cast<std::uint8_t>(s + 2);
  const int domains = static_cast<int>(k.topology.topoDomains.size());
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (TetraVertices(m, t)[0] == 0) continue;
    const int d = TetraDomain(m, t);
    // The range test guards the lookup; a label outside 1..domains therefore counts as inside.
    const bool infinite = d >= 1 && d <= domains && TopoModel::IsDomainInfinite(k, d);
    TetraByteStamp(m, t) = infinite ? m.outsideStamp : m.insideStamp;
  }
  return 0;
}

}  // namespace kyt::kernel
