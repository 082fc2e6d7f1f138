// The element sizes around the new front: the graded region grown from the requested
// front vertices (an inner zone of the front size, a transition zone growing linearly to
// the far size), the far size measured outside it, and the far size given to the
// tetrahedra near the new front vertices.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/constraint_generators.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "volume/morphing/crack_front_context.hpp"
#include "volume/morphing/incremental_morpher.hpp"
#include "volume/morphing/morph_mesh.hpp"

namespace kyt::volume {

using kernel::Allocator;
using kernel::IntList;
using kernel::Kernel;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;
namespace Generators = kernel::ConstraintListGenerator;

namespace {

// The work data of one grading, freed on every path.
struct GradingWork {
  CrackFrontContext::GradedRegion region;
  ~GradingWork() {
    IntList::Free(region.seeds);
    IntList::Free(region.inner);
    IntList::Free(region.outer);
    IntList::Free(region.tetras);
    Allocator::Release(region.distances);
  }
  // Vertex ids start at 1 and index distances directly, hence vertexCount + 1 entries. Call it
  // before growing, since the growing methods answer kFailed to null members.
  int Allocate(const kernel::MeshStore& m) {
    region.seeds = IntList::Create(m.vertexCount + 1);
    region.inner = IntList::Create(m.vertexCount + 1);
    region.outer = IntList::Create(m.vertexCount + 1);
    region.tetras = IntList::Create(m.tetraCount + 1);
    region.distances = Allocator::AllocZeroed<double>(static_cast<std::size_t>(m.vertexCount) + 1);
    const bool ok = region.seeds != nullptr && region.inner != nullptr && region.outer != nullptr &&
                    region.tetras != nullptr && region.distances != nullptr;
    return ok ? kOk : kNoMemory;
  }
  // Needed between two growths with the same work data: GrowGradedRegion empties seeds, inner and
  // outer itself but not tetras, so leftover tetrahedra would be walked again as starting points
  // of the next region.
  void Clear(const kernel::MeshStore& m) {
    IntList::Clear(region.seeds);
    IntList::Clear(region.inner);
    IntList::Clear(region.outer);
    IntList::Clear(region.tetras);
    std::fill_n(region.distances, m.vertexCount + 1, 0.0);
  }
};

int AppendOrFail(IntList* list, int value) { return IntList::Append(list, value) == 0 ? kNoMemory : kOk; }

}  // namespace

int CrackFrontContext::SizeNewFront() {
  if (newFrontVertices.empty()) return kOk;
  // Without a far size, one is estimated; the sizes below still go on with what it gave.
  if (farSize < 0.0) (void)EstimateFarSize();
  const double radius = (transitionLayers + fineLayers) * frontSize;
  Kernel& k = *kernel;
  IntList* tetras = IntList::Create(k.mesh.tetraCount + 1);
  if (tetras == nullptr) return kNoMemory;
  std::unique_ptr<IntList, void (*)(IntList*)> owned(tetras, &IntList::Free);
  KYT_CHECK(CollectTetrasNearNewFront(newFrontVertices, tetras, radius));
  // The loop goes on after a refused size and returns the first bad code, so one vertex does not
  // leave the others without a size. A vertex shared by several tetrahedra is set again to the
  // same value.
  int first = kOk;
  for (int j = 1; j <= tetras->count; ++j) {
    const int* tv = kernel::TetraVertices(k.mesh, IntList::At(tetras, j));
    for (int c = 0; c < 4; ++c) {
      const int code = MorphMesh::SetVertexSize(k, tv[c], farSize);
      if (code != kOk && first == kOk) first = code;
    }
  }
  return first;
}

// Borrows the search of a temporary IncrementalMorpher, which needs only the kernel for it. The
// tetrahedra are appended to out, which is not emptied here.
int CrackFrontContext::CollectTetrasNearNewFront(const std::vector<std::uint32_t>& seeds, IntList* out,
                                                 double radius) {
  if (out == nullptr) return kFailed;
  IntList* list = IntList::Create(static_cast<int>(seeds.size()) + 1);
  if (list == nullptr) return kNoMemory;
  std::unique_ptr<IntList, void (*)(IntList*)> owned(list, &IntList::Free);
  for (const std::uint32_t v : seeds) KYT_CHECK(AppendOrFail(list, static_cast<int>(v)));
  IncrementalMorpher near(*kernel);
  return near.CollectTetrasNearFailed(list, out, radius);
}

int CrackFrontContext::EstimateFarSize() {
  farSize = frontSize;
  Kernel& k = *kernel;
  GradingWork work;
  KYT_CHECK(work.Allocate(k.mesh));
  innerRadius = fineLayers * frontSize;
  outerRadius = (fineLayers + transitionLayers) * frontSize;
  int code = GrowGradedRegion(work.region);
  if (code == kOk) code = FarSizeFromOutside(work.region.tetras);
  return code;
}

// Translates each generated key from the caller's index to the kernel vertex and keeps those with
// a free edge; keys unknown to the map are skipped without an error. GrowGradedRegion passes its
// inside mark as the stamp, so seeds count as graded from the start.
int CrackFrontContext::CollectRequestedFrontVertices(int stamp, IntList* seeds) {
  if (seeds == nullptr) return kFailed;
  Kernel& k = *kernel;
  try {
    CallerIndexMap map;
    MapCallerIndices(map);
    auto g = Generators::MakeE(k);
    for (g.resume(); !g.done(); g.resume()) {
      const auto it = map.find(g.value().key.id);
      if (it == map.end()) continue;
      const int v = static_cast<int>(it->second);
      if (!MorphMesh::HasFreeEdge(k, v)) continue;
      kernel::VertexMark(k.mesh, v) = stamp;
      KYT_CHECK(AppendOrFail(seeds, v));
    }
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

// Classifies the corners of face f and, if one lies within the outer radius, queues the
// tetrahedron behind that face. f runs from 1 to 4, as the face table expects, hence the f - 1 for
// the neighbour array. Both radii come in squared.
int CrackFrontContext::GradeFace(GradedRegion& g, int t, int f, double inner2, double outer2) {
  if (g.seeds == nullptr || g.inner == nullptr || g.outer == nullptr || g.tetras == nullptr ||
      g.distances == nullptr) {
    return kFailed;
  }
  Kernel& k = *kernel;
  kernel::MeshStore& m = k.mesh;
  const int* tv = kernel::TetraVertices(m, t);
  bool reached = false;
  for (int i = 0; i < 3; ++i) {
    const int u = tv[kernel::kFaceTableA[f][i] - 1];
    int& mark = kernel::VertexMark(m, u);
    if (mark == g.inside) {
      reached = true;
      continue;
    }
    if (mark == g.outside) continue;
    const double* x = kernel::VertexPoint(m, u);
    double nearest = -1.0;
    bool inner = false;
    // The search stops at the first seed within the inner radius, because inner vertices all get
    // the front size and their distance is not used. Beyond it the minimum is needed: with limits
    // 1 and 6.25 and squared distances 7, 4 and 2.25, 7 is ignored and 2.25 remains.
    for (int j = 1; j <= g.seeds->count; ++j) {
      const double d2 = kernel::SquaredDistance3(x, kernel::VertexPoint(m, IntList::At(g.seeds, j)));
      if (d2 < inner2) {
        nearest = d2;
        inner = true;
        break;
      }
      if (d2 < outer2 && (nearest < 0.0 || d2 < nearest)) nearest = d2;
    }
    if (nearest < 0.0) {
      mark = g.outside;
      continue;
    }
    mark = g.inside;
    g.distances[u] = nearest;
    KYT_CHECK(AppendOrFail(inner ? g.inner : g.outer, u));
    reached = true;
  }
  if (!reached) return kOk;
  const int n = kernel::TetraNeighbours(m, t)[f - 1];
  if (!kernel::IsLiveTetra(m, n) || kernel::TetraMark(m, n) == g.tetraStamp) return kOk;
  // The grading stays inside the body.
  if (TopoModel::IsTetraInInfiniteDomain(k, n)) return kOk;
  kernel::TetraMark(m, n) = g.tetraStamp;
  return AppendOrFail(g.tetras, n);
}

// A flood from the triangles at the seeds outward through faces. The caller sets innerRadius and
// outerRadius first and hands over an empty tetras list. New stamps make the marks of earlier runs
// compare as unvisited, so no mark array has to be cleared.
int CrackFrontContext::GrowGradedRegion(GradedRegion& g) {
  if (g.seeds == nullptr || g.inner == nullptr || g.outer == nullptr || g.tetras == nullptr ||
      g.distances == nullptr) {
    return kFailed;
  }
  Kernel& k = *kernel;
  kernel::MeshStore& m = k.mesh;
  if (m.vertexMarks == nullptr || m.tetraMarks == nullptr) return kFailed;
  g.inside = KernelMesh::NewVertexStamp(k);
  g.outside = KernelMesh::NewVertexStamp(k);
  g.tetraStamp = KernelMesh::NewTetraStamp(k);
  IntList::Clear(g.seeds);
  KYT_CHECK(CollectRequestedFrontVertices(g.inside, g.seeds));
  if (g.seeds->count < 2) return kFailed;
  IntList::Clear(g.inner);
  IntList::Clear(g.outer);
  for (int j = 1; j <= g.seeds->count; ++j) {
    const int v = IntList::At(g.seeds, j);
    g.distances[v] = 0.0;
    KYT_CHECK(AppendOrFail(g.inner, v));
  }
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (!kernel::IsLiveTriangle(m, t)) continue;
    const int* tv = kernel::TriangleVertices(m, t);
    if (kernel::VertexMark(m, tv[0]) != g.inside && kernel::VertexMark(m, tv[1]) != g.inside &&
        kernel::VertexMark(m, tv[2]) != g.inside) {
      continue;
    }
    int sides[2] = {0, 0};
    KYT_CHECK(KernelMesh::FindTetrasOfTriangle(k, tv[0], tv[1], tv[2], 0, &sides[0], &sides[1]));
    for (const int s : sides) {
      if (!kernel::IsLiveTetra(m, s) || kernel::TetraMark(m, s) == g.tetraStamp) continue;
      if (TopoModel::IsTetraInInfiniteDomain(k, s)) continue;
      kernel::TetraMark(m, s) = g.tetraStamp;
      KYT_CHECK(AppendOrFail(g.tetras, s));
    }
  }
  const double inner2 = innerRadius * innerRadius, outer2 = outerRadius * outerRadius;
  // The list doubles as the queue: GradeFace appends to it, and the count is read again each turn,
  // so the loop ends when no face leads further.
  for (int j = 1; j <= g.tetras->count; ++j) {
    const int t = IntList::At(g.tetras, j);
    for (int f = 1; f <= 4; ++f) KYT_CHECK(GradeFace(g, t, f, inner2, outer2));
  }
  return kOk;
}

int CrackFrontContext::FarSizeFromOutside(const IntList* region) {
  farSize = frontSize;
  if (region == nullptr) return kFailed;
  Kernel& k = *kernel;
  kernel::MeshStore& m = k.mesh;
  if (m.vertexMarks == nullptr || m.tetraMarks == nullptr) return kFailed;
  const int stamp = KernelMesh::NewTetraStamp(k);
  for (int j = 1; j <= region->count; ++j) kernel::TetraMark(m, IntList::At(region, j)) = stamp;
  const int seen = KernelMesh::NewVertexStamp(k);
  static constexpr int kEdges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  double sum = 0.0;
  int count = 0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!kernel::IsLiveTetra(m, t) || kernel::TetraMark(m, t) == stamp) continue;
    if (TopoModel::IsTetraInInfiniteDomain(k, t)) continue;
    const int* tv = kernel::TetraVertices(m, t);
    for (const auto& e : kEdges) {
      int& ma = kernel::VertexMark(m, tv[e[0]]);
      int& mb = kernel::VertexMark(m, tv[e[1]]);
      // An edge counts only if it reaches a vertex not seen before, so the mean is taken over a
      // sample with at most one edge per vertex. A first tetrahedron gives edges 0-1, 0-2 and 0-3;
      // the other three then join seen vertices and are skipped.
      if (ma == seen && mb == seen) continue;
      ma = mb = seen;
      sum += std::sqrt(kernel::SquaredDistance3(kernel::VertexPoint(m, tv[e[0]]), kernel::VertexPoint(m, tv[e[1]])));
      ++count;
    }
  }
  if (count > 0) farSize = sum / count;
  return kOk;
}

int CrackFrontContext::GradeSizesAroundFront(std::vector<int>& triangles) {
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  GradingWork work;
  KYT_CHECK(work.Allocate(m));
  GradedRegion& g = work.region;
  innerRadius = fineLayers * frontSize;
  if (farSize < 0.0) {
    // The far size is unknown here. The factor 1.5 gives the radius that the formula below yields
    // for a far size of twice the front size: (2 + 1) x 0.5 = 1.5.
    outerRadius = (1.5 * transitionLayers + fineLayers) * frontSize;
    if (GrowGradedRegion(g) == kOk) (void)FarSizeFromOutside(g.tetras);
    work.Clear(m);
  }
  // The transition layers are counted at the mean of both sizes. Front size 0.5, far size 2, 2
  // fine and 3 transition layers give 2.5 x 3 x 0.5 + 1 = 4.75.
  outerRadius = (farSize + frontSize) * transitionLayers * 0.5 + fineLayers * frontSize;
  KYT_CHECK(GrowGradedRegion(g));
  for (int j = 1; j <= g.inner->count; ++j) KYT_CHECK(MorphMesh::SetVertexSize(k, IntList::At(g.inner, j), frontSize));
  for (int j = 1; j <= g.outer->count; ++j) {
    const int v = IntList::At(g.outer, j);
    // The outer list holds distances from the inner radius up to just below the outer one, so
    // share runs from 0 towards 1 and the divisor is not zero when the loop body runs. With radii
    // 1 and 4.75, a distance of 2.875 gives share 0.5 and, for sizes 0.5 and 2, a size of 1.25.
    const double share = (std::sqrt(g.distances[v]) - innerRadius) / (outerRadius - innerRadius);
    KYT_CHECK(MorphMesh::SetVertexSize(k, v, share * (farSize - frontSize) + frontSize));
  }
  try {
    triangles.clear();
    // The caller gets every live triangle of the mesh, not just those near the front.
    for (int t = 1; t <= m.triangleCount; ++t) {
      if (kernel::IsLiveTriangle(m, t)) triangles.push_back(t);
    }
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

}  // namespace kyt::volume
