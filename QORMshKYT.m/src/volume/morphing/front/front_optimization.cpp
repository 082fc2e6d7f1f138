// The surface-volume optimisation of the mesh after the front moved, and the collapse of
// the edges that came out short against the graded sizes near the new front.
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "optimization/so/so_context.hpp"
#include "optimization/so/so_density.hpp"
#include "optimization/so/so_quality.hpp"
#include "optimization/so/so_slivers.hpp"
#include "volume/morphing/crack_front_context.hpp"
#include "volume/morphing/front/front_probe.hpp"
#include "volume/morphing/morph_context.hpp"
#include "volume/morphing/morph_mesh.hpp"

namespace kyt::volume {

using kernel::IntList;
using kernel::Kernel;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// Null means no probe, and each use tests for that first. The pointer is borrowed: an installed
// probe has to outlive the optimisation calls it watches, or be replaced by null before it goes.
FrontOptimizationProbe* gProbe = nullptr;

constexpr int kCollapsePasses = 5;
// Used twice at the end of a pass. In a region of 1000 tetrahedra the passes end when fewer than
// 10 have a short edge; with 400 that have one, they end when fewer than 4 of them collapsed.
constexpr double kStopShare = 0.01;
// An edge is short when 1.5 times its length is below the mean size of its ends.
constexpr double kShortFactor = 1.5;

// The classes of the short-edge region, highest first.
enum RegionClass : std::uint8_t { kUngraded = 0, kInner = 1, kTransition = 2, kNearFront = 3, kFar = 4 };

// Turns the list's 0 for a failed append into an error code, so that callers can pass it on
// through KYT_CHECK.
int AppendOrFail(IntList* list, int value) { return IntList::Append(list, value) == 0 ? kNoMemory : kOk; }

// Whether v was a vertex of a live triangle when `surface` was taken; a vertex made since
// (by a repair of a collapse) counts by its kind.
bool OnSurface(const kernel::MeshStore& m, const std::vector<std::uint8_t>& surface, int v) {
  const auto i = static_cast<std::size_t>(v);
  // The array has one slot for each vertex number in use at the snapshot, plus slot 0, so a number
  // at or past its size belongs to a vertex made later.
  return i < surface.size() ? surface[i] != 0 : kernel::IsSurfaceVertex(m, v);
}

}  // namespace

void SetFrontOptimizationProbe(FrontOptimizationProbe* probe) { gProbe = probe; }

// Runs as one chain on `code`: the first failure skips the remaining work but still falls through
// to the clean-up at the end, so nothing in between may return directly. The mesh is renumbered on
// success, and newFrontVertices is brought along by CompressMesh.
int CrackFrontContext::OptimizeMesh(const std::vector<int>& triangles) {
  Kernel& k = *kernel;
  kernel::MeshStore& m = k.mesh;
  // 1. What the optimiser reads.
  int code = KernelMesh::RequestFaceMarks(k);
  if (code == kOk) code = KernelMesh::RequestEdgeMarks(k);
  if (code == kOk) code = KernelMesh::RequestFaceByteMarks(k);
  if (code == kOk) code = KernelMesh::RequestEdgeByteMarks(k);
  if (code == kOk) code = KernelMesh::RequestEdgeByteMarks(k);
  if (code == kOk) code = KernelMesh::BuildVertexEdgeLists(k);
  if (code == kOk) code = KernelMesh::BuildEdgeTriangleLists(k);
  if (code == kOk) code = KernelMesh::RequestTetraFlags(k);
  kernel::so_context context;
  // Set only once the set-up has completed, so that the clean-up doesn't free a context whose
  // set-up threw.
  bool built = false;
  if (code == kOk) {
    // 2. The optimiser with its settings.
    try {
      // Thrown inside the try block, so the injected failure takes the same path as a real lack of
      // memory.
      if (gProbe != nullptr && gProbe->failContextInit) throw std::bad_alloc();
      kernel::so_context_init(context, k);
      built = true;
    } catch (const std::bad_alloc&) {
      code = kNoMemory;
    }
  }
  if (code == kOk) {
    kernel::so_set_defaults(context);
    kernel::so_set_switch5(context, 1);
    kernel::so_set_length_threshold(context, frontSize / 2.0);
    // 3. A tagged edge (not an implicit one) that is not on the front asks for the topological switches.
    for (int e = 1; e <= m.edgeCount; ++e) {
      if (!kernel::IsLiveEdge(m, e) || (kernel::EdgeFlags(m, e) & kernel::kEdgeImplicit) != 0) continue;
      if (TopoModel::GetEdgeImportedTag(k, e) <= 0 || MorphMesh::IsFreeEdge(k, e)) continue;
      kernel::so_set_switch3(context, 1);
      kernel::so_set_switch2(context, 1);
      if (gProbe != nullptr) gProbe->switchesSet = true;
      // One such edge settles the switches, so the search ends here.
      break;
    }
    // 4. The passes over the given triangles, then the compressions.
    for (const int t : triangles) kernel::so_mark_triangle(context, t);
    kernel::so_set_operator_factor(context, 3.0);
    if (densityAdjust != 0) {
      if (gProbe != nullptr) gProbe->densityAdjusted = true;
      code = kernel::so_adjust_density(context);
    }
    if (code == kOk) {
      // Replaces the factor of 3 used for the density pass. Each factor has to be set before the
      // pass that works with it, so these steps can't be reordered freely.
      kernel::so_set_operator_factor(context, 15.0);
      code = kernel::so_remove_slivers_and_min_edges(context);
    }
    if (code == kOk) {
      if (gProbe != nullptr) gProbe->qualityEnhanced = true;
      code = kernel::so_enhance_quality(context);
    }
    if (code == kOk) code = KernelMesh::CompressTriangles(k);
    if (code == kOk) code = KernelMesh::CompressEdges(k);
    if (code == kOk) code = CompressMesh();
  }
  // 5. Always.
  KernelMesh::FreeFaceByteMarks(k);
  KernelMesh::DestroyVertexEdgeLists(k);
  KernelMesh::DestroyEdgeTriangleLists(k);
  if (built) kernel::so_context_free(context);
  return code;
}

// Closes the gaps in the numbering and carries newFrontVertices over to the new vertex numbers.
// Vertex numbers that a caller holds elsewhere aren't updated here.
int CrackFrontContext::CompressMesh() {
  Kernel& k = *kernel;
  KYT_CHECK(KernelMesh::CompressTriangles(k));
  KYT_CHECK(KernelMesh::CompressEdges(k));
  kernel::CompressionOutput out;
  const int code = KernelMesh::CompressVertexWorker(k, true, &out);
  // Without a map the list of new front vertices is left as it is.
  if (code == kOk && out.map != nullptr) {
    // The new front vertices follow their vertices; removed ones are dropped.
    try {
      std::vector<std::uint32_t> renumbered;
      for (const std::uint32_t v : newFrontVertices) {
        const int id = static_cast<int>(v);
        // The map is indexed by old number and gives the new one, 0 for a removed vertex. With
        // map[7] = 5 an entry 7 becomes 5; with map[7] = 0 it is dropped. The range test comes
        // first, because it guards the indexing.
        if (id >= 1 && id <= out.oldCount && out.map[id] != 0) {
          renumbered.push_back(static_cast<std::uint32_t>(out.map[id]));
        }
      }
      newFrontVertices = std::move(renumbered);
    } catch (const std::bad_alloc&) {
      // This return bypasses the release below, so the map has to be freed here as well.
      kernel::FreeCompressionMap(out);
      return kNoMemory;
    }
  }
  kernel::FreeCompressionMap(out);
  return code;
}

// Each pass collects the region afresh, because the collapses of the pass before have changed the
// tetrahedra and the front distances may differ. Within a pass the region is a fixed list, and at
// most one edge is collapsed for each tetrahedron in it.
int CrackFrontContext::CollapseShortEdges(kernel::LocalRemesher& r) {
  Kernel& k = *kernel;
  kernel::MeshStore& m = k.mesh;
  for (int pass = 0; pass < kCollapsePasses; ++pass) {
    IntList* region = IntList::Create(m.tetraCount + 1);
    if (region == nullptr) return kNoMemory;
    // Frees the list on every way out of the pass, including the early returns hidden in
    // KYT_CHECK.
    std::unique_ptr<IntList, void (*)(IntList*)> owned(region, &IntList::Free);
    // Besides filling the list this writes the graded vertex sizes, against which the edges are
    // then measured, so it has to come before the collapses.
    KYT_CHECK(CollectShortEdgeRegion(region));
    // The surface vertices: every vertex of a live triangle. Kept apart from the kernel's
    // vertex stamps, which every ball the collapses build writes over.
    std::vector<std::uint8_t> surface;
    try {
      surface.assign(static_cast<std::size_t>(m.vertexCount) + 1, 0);
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
    for (int t = 1; t <= m.triangleCount; ++t) {
      if (!kernel::IsLiveTriangle(m, t)) continue;
      const int* tv = kernel::TriangleVertices(m, t);
      for (int i = 0; i < 3; ++i) surface[static_cast<std::size_t>(tv[i])] = 1;
    }
    int withShort = 0, collapses = 0;
    for (int j = 1; j <= region->count; ++j) {
      const int t = IntList::At(region, j);
      // An earlier collapse in this pass may have removed a listed tetrahedron, so each one is
      // tested again when its turn comes.
      if (!kernel::IsLiveTetra(m, t) || TopoModel::IsTetraInInfiniteDomain(k, t)) continue;
      bool hasShort = false, collapsed = false;
      KYT_CHECK(CollapseShortEdgesOfTetra(r, t, surface, hasShort, collapsed));
      withShort += hasShort ? 1 : 0;
      collapses += collapsed ? 1 : 0;
    }
    if (withShort < kStopShare * region->count || collapses < kStopShare * withShort) break;
  }
  return kOk;
}

// Grows a region outward from the front by a breadth-first walk over tetrahedra, and sets the size
// of each vertex it grades. `out` gets only the tetrahedra classed inner or transition, though the
// walk goes further. Without a front edge there are no seeds, the queue stays empty and so does
// `out`.
int CrackFrontContext::CollectShortEdgeRegion(IntList* out) {
  if (out == nullptr) return kFailed;
  Kernel& k = *kernel;
  kernel::MeshStore& m = k.mesh;
  {
    // This context serves only to refresh the lists and is destroyed at the closing brace, before
    // the walk starts.
    MorphContext lists(k);
    KYT_CHECK(lists.RefreshKernelLists());
  }
  IntList::Clear(out);
  std::vector<int> seeds;
  std::vector<std::uint8_t> vertexClass, tetraClass;
  std::vector<int> queue;
  try {
    vertexClass.assign(static_cast<std::size_t>(m.vertexCount) + 1, kUngraded);
    tetraClass.assign(static_cast<std::size_t>(m.tetraCount) + 1, kUngraded);
    // 1. The seeds: the ends of the front edges.
    const int seeded = KernelMesh::NewVertexStamp(k);
    for (int e = 1; e <= m.edgeCount; ++e) {
      if (!kernel::IsLiveEdge(m, e) || KernelMesh::CountEdgeTriangles(k, e) != 1) continue;
      const int* ev = kernel::EdgeVertices(m, e);
      for (int i = 0; i < 2; ++i) {
        // A vertex shared by two front edges is met twice; the stamp lets it into the seeds once.
        // The same stamp then picks out the first tetrahedra, so no new vertex stamp may be taken
        // in between.
        if (kernel::VertexMark(m, ev[i]) == seeded) continue;
        kernel::VertexMark(m, ev[i]) = seeded;
        seeds.push_back(ev[i]);
      }
    }
    // 2. The first region: the tetrahedra at a seed.
    const int queued = KernelMesh::NewTetraStamp(k);
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (!kernel::IsLiveTetra(m, t) || TopoModel::IsTetraInInfiniteDomain(k, t)) continue;
      const int* tv = kernel::TetraVertices(m, t);
      bool atSeed = false;
      for (int c = 0; c < 4; ++c) atSeed = atSeed || kernel::VertexMark(m, tv[c]) == seeded;
      if (!atSeed) continue;
      kernel::TetraMark(m, t) = queued;
      queue.push_back(t);
    }
    // 3. Every face vertex graded once, the region grown across faces with a graded vertex
    // of the first three classes.
    const double inner2 = innerRadius * innerRadius, outer2 = outerRadius * outerRadius;
    int firstError = kOk;
    // The lambda can't return from the method, so the first failure is kept and checked after the
    // walk.
    auto setSize = [&](int v, double size) {
      const int code = MorphMesh::SetVertexSize(k, v, size);
      if (code != kOk && firstError == kOk) firstError = code;
    };
    auto grade = [&](int v) {
      std::uint8_t& c = vertexClass[static_cast<std::size_t>(v)];
      // The class doubles as a memo: a vertex shared by many tetrahedra is measured against the
      // seeds and sized only once.
      if (c != kUngraded) return c;
      const double* x = kernel::VertexPoint(m, v);
      double nearest = -1.0;
      for (const int s : seeds) {
        const double d2 = kernel::SquaredDistance3(x, kernel::VertexPoint(m, s));
        if (nearest < 0.0 || d2 < nearest) nearest = d2;
      }
      // Squared distances are compared, which spares a root for each seed. A vertex exactly at
      // innerRadius falls to the next branch, where its share is 0 and it still gets frontSize.
      if (nearest >= 0.0 && nearest < inner2) {
        c = kInner;
        setSize(v, frontSize);
      } else if (nearest >= 0.0 && nearest < outer2) {
        c = kTransition;
        // Linear between the radii. With radii 2 and 6, frontSize 0.5 and farSize 2.5, a vertex at
        // distance 3 has share 0.25 and gets size 1.0. This branch needs a distance from inner to
        // below outer, so the divisor can't be zero for non-negative radii.
        const double share = (std::sqrt(nearest) - innerRadius) / (outerRadius - innerRadius);
        setSize(v, share * (farSize - frontSize) + frontSize);
      } else {
        c = kFar;
        // A vertex far from the current front but within outerRadius of a new front vertex still
        // gets farSize. Its class only keeps the walk going through it.
        for (const std::uint32_t f : newFrontVertices) {
          const int id = static_cast<int>(f);
          if (kernel::IsLiveVertex(m, id) && kernel::SquaredDistance3(x, kernel::VertexPoint(m, id)) < outer2) {
            c = kNearFront;
            break;
          }
        }
        setSize(v, farSize);
      }
      return c;
    };
    // Indexed rather than iterated, because the loop body appends to the queue and may move its
    // storage.
    for (std::size_t j = 0; j < queue.size(); ++j) {
      const int t = queue[j];
      std::uint8_t best = kFar;
      for (int f = 1; f <= 4; ++f) {
        bool reached = false;
        for (int i = 0; i < 3; ++i) {
          const std::uint8_t c = grade(kernel::TetraVertices(m, t)[kernel::kFaceTableA[f][i] - 1]);
          // The lowest class number wins: one inner vertex among far ones makes the whole
          // tetrahedron inner.
          best = std::min(best, c);
          reached = reached || c != kFar;
        }
        // A face whose three vertices are all far stops the growth on that side.
        if (!reached) continue;
        const int n = kernel::TetraNeighbours(m, t)[f - 1];
        if (!kernel::IsLiveTetra(m, n) || kernel::TetraMark(m, n) == queued) continue;
        if (TopoModel::IsTetraInInfiniteDomain(k, n)) continue;
        // Stamped when queued, not when visited, so a tetrahedron reached across several faces
        // enters the queue once.
        kernel::TetraMark(m, n) = queued;
        queue.push_back(n);
      }
      tetraClass[static_cast<std::size_t>(t)] = best;
    }
    KYT_CHECK(firstError);
    // 4. The inner and transition tetrahedra.
    for (const int t : queue) {
      const std::uint8_t c = tetraClass[static_cast<std::size_t>(t)];
      if (c == kInner || c == kTransition) KYT_CHECK(AppendOrFail(out, t));
    }
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

// Tries the short edges of t from the worst down and stops at the first that collapses. hasShort
// reports that a candidate existed, collapsed that one went through; the caller's stopping test
// counts both.
int CrackFrontContext::CollapseShortEdgesOfTetra(kernel::LocalRemesher& r, int t,
                                                 const std::vector<std::uint8_t>& surface, bool& hasShort,
                                                 bool& collapsed) {
  hasShort = collapsed = false;
  Kernel& k = *kernel;
  kernel::MeshStore& m = k.mesh;
  if (!kernel::IsLiveTetra(m, t)) return kFailed;
  // The short edges as vertex pairs, the vertex that goes first: a collapse that fails may
  // still have repaired the mesh around it and taken t away, so every later try looks
  // its edge up again.
  struct Candidate {
    double ratio;
    int goes, stays;
  };
  Candidate candidates[6];
  int count = 0;
  const int* tv = kernel::TetraVertices(m, t);
  for (int e = 1; e <= 6; ++e) {
    const int a = tv[kernel::kEdgeTable[e][0] - 1], b = tv[kernel::kEdgeTable[e][1] - 1];
    const bool surfaceA = OnSurface(m, surface, a), surfaceB = OnSurface(m, surface, b);
    // An edge with both ends on the surface is left alone, whatever its length, since collapsing
    // it would remove a surface vertex.
    if (surfaceA && surfaceB) continue;
    const double length = std::sqrt(kernel::SquaredDistance3(kernel::VertexPoint(m, a), kernel::VertexPoint(m, b)));
    const double mean = (MorphMesh::VertexSize(k, a) + MorphMesh::VertexSize(k, b)) / 2.0;
    // With a mean size of 3, a length of 2 gives 3 < 3 and isn't short, while 1.9 gives 2.85 < 3
    // and is, with a ratio of about 1.58.
    if (!(kShortFactor * length < mean)) continue;
    // A surface vertex stays.
    candidates[count++] = surfaceA ? Candidate{mean / length, b, a} : Candidate{mean / length, a, b};
  }
  hasShort = count > 0;
  // The edge shortest relative to its wanted size comes first; equal ratios keep the order of the
  // local edges, so the result is repeatable.
  std::stable_sort(candidates, candidates + count,
                   [](const Candidate& x, const Candidate& y) { return x.ratio > y.ratio; });
  for (int i = 0; i < count; ++i) {
    const Candidate& c = candidates[i];
    if (!kernel::IsLiveVertex(m, c.goes) || !kernel::IsLiveVertex(m, c.stays)) continue;
    int holder = t;
    // t serves as long as it still holds both vertices. Otherwise another tetrahedron on the edge
    // is looked up, and a 0 means that the edge is gone and the candidate is passed over.
    if (!KernelMesh::TetraHolds(k, holder, c.goes, c.stays)) {
      KYT_CHECK(KernelMesh::FindTetraWithEdge(k, c.goes, c.stays, 0, &holder));
      if (holder == 0) continue;
    }
    // The oriented local edge: its first vertex goes.
    const int pair[2] = {c.goes, c.stays};
    const int edge = kernel::TetEdgeOfPair(kernel::TetraVertices(m, holder), pair);
    if (edge == 0) continue;
    // The remesher is shared by all the calls, so each try resets it and sets the minimum volume
    // anew.
    r.Reset();
    r.minVolume = operatorTolerance;
    int done = 0;
    KYT_CHECK(r.Collapse(holder, edge, &done));
    if (done != 0) {
      collapsed = true;
      // The remaining candidates were measured before the mesh changed, so they are left for a
      // later pass.
      return kOk;
    }
  }
  return kOk;
}

}  // namespace kyt::volume
