/*
 * Rewrites the wrap classes of tetrahedra, held in an array indexed by tetrahedron id, from seeds,
 * box contact, floods and the side classes of surface triangles. The definite classes act as
 * anchors: seeding sets them, reachability and growth extend them, and the side-class step leaves
 * them alone. In external modes the seeding has to precede the reachability flood, which starts
 * from what was seeded. Floods and edge visits share the kernel's mark arrays, so each pass draws
 * a fresh stamp before it relies on marks. The last part copies a run's triangle classes into a
 * gap-boundary context and flags the edges where gap meets non-gap.
 */
#include "surface/wrapping/class_operations.hpp"

#include <algorithm>
#include <memory>
#include <new>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/wrapping/wrap_step_support.hpp"

namespace kyt::kernel {
namespace {

using TC = WrapTetraClass::Code;

using WrapSteps::Append;
using WrapSteps::ListHandle;
using WrapSteps::SideEdge;

// The list the floods of a run start from: room for a quarter of the tetrahedra.
ListHandle NewTetraList(const Kernel& k) { return WrapSteps::NewList(k.mesh.tetraCount / 4 + 11); }

void NeedTetraMarks(Kernel& k) {
  if (KernelMesh::RequestTetraMarks(k) != kOk) throw std::bad_alloc();
}

// Writes a class within the array's count only.
void SetTetraClass(NewWrap::WrapContext& c, int t, int tetraClass) {
  // Both ends are inclusive: entry 0 stands for the outside and is written by the external
  // seeding, so the array holds tetraClassCount + 1 entries.
  if (c.tetraClasses != nullptr && t >= 0 && t <= c.tetraClassCount) c.tetraClasses[t] = tetraClass;
}

// Seed lists may name tetrahedra deleted since they were gathered; those must not start a flood.
void AppendLiveSeeds(const Kernel& k, const std::vector<int>& seeds, IntList* list) {
  for (const int t : seeds) {
    if (IsLiveTetra(k.mesh, t)) Append(list, t);
  }
}

// Stamps the listed tetrahedra with a fresh mark and returns it.
int StampList(Kernel& k, const IntList* list) {
  // A new stamp makes all earlier marks stale, so afterwards equality with it means membership in
  // the list and nothing else.
  const int stamp = KernelMesh::NewTetraStamp(k);
  for (int i = 1; i <= list->count; ++i) TetraMark(k.mesh, IntList::At(list, i)) = stamp;
  return stamp;
}

// Frees the edge-to-triangle lists when the scope ends, on early returns and exceptions too.
// Declare it straight after the build, ahead of the check of its result.
struct EdgeListsGuard {
  Kernel& k;
  ~EdgeListsGuard() { KernelMesh::FreeEdgeTriangleLists(k); }
};

}  // namespace

bool TouchesWrapBox(const Kernel& k, int t) {
  const MeshStore& m = k.mesh;
  // With a resolution of 0.001 a vertex must lie more than 0.01 beyond the stored box to count as
  // outside.
  const double tolerance = 10.0 * m.options.numericalResolution;
  const int* tv = TetraVertices(m, t);
  for (int i = 0; i < 4; ++i) {
    const int kind = VertexKind(m, tv[i]);
    if (kind == 0) return true;
    // Surface vertices are exempt from the position test, so input geometry reaching past the box
    // does not make its tetrahedra box-touching.
    if (kind != kKindSurface && KernelMesh::IsVertexOutsideBox(k, tv[i], tolerance)) return true;
  }
  return false;
}

namespace NewWrap {

int FillUnclassified(WrapContext& context, int tetraClass) {
  const MeshStore& m = context.GetKernel().mesh;
  // The mesh may hold more tetrahedra than the class array covers, and the loop indexes the array
  // directly.
  const int last = std::min(m.tetraCount, context.tetraClassCount);
  for (int t = 1; t <= last; ++t) {
    if (IsLiveTetra(m, t) && context.tetraClasses[t] == TC::Unclassified) context.tetraClasses[t] = tetraClass;
  }
  return kOk;
}

int MarkDomainSeeds(WrapContext& context) {
  Kernel& k = context.GetKernel();
  if (IsExternalMode(context.mode)) {
    SetTetraClass(context, 0, TC::DomainDefinitely);
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      if (IsLiveTetra(k.mesh, t) && TouchesWrapBox(k, t)) SetTetraClass(context, t, TC::DomainDefinitely);
    }
  } else {
    for (const int t : context.domainSeeds) {
      if (IsLiveTetra(k.mesh, t)) SetTetraClass(context, t, TC::DomainDefinitely);
    }
  }
  return kOk;
}

int MarkUnreachable(WrapContext& context) {
  Kernel& k = context.GetKernel();
  const MeshStore& m = k.mesh;
  const ListHandle list = NewTetraList(k);
  if (IsExternalMode(context.mode)) {
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (IsLiveTetra(m, t) && context.TetraClass(t) == TC::DomainDefinitely) Append(list.get(), t);
    }
  } else {
    AppendLiveSeeds(k, context.domainSeeds, list.get());
    for (int t = 1; t <= m.tetraCount; ++t) {
      // This overwrites any earlier class, a seed's DomainDefinitely included. The seeds were
      // listed beforehand, so they still start the flood.
      if (IsLiveTetra(m, t) && TouchesWrapBox(k, t)) SetTetraClass(context, t, TC::NonDomainDefinitely);
    }
  }
  NeedTetraMarks(k);
  // No class array is passed, so only the surface triangles bound the flood and the classes just
  // written do not stop it.
  const int r = KernelMesh::FloodTetraComponent(k, list.get(), nullptr, nullptr, kAnyTetraClass, false, false, false,
                                                context.skipArtificialTriangles != 0);
  // Leaving here matters: with a partial list, everything the flood had not yet reached would be
  // declared NonDomainDefinitely.
  if (r != kOk) return r;
  const int reached = StampList(k, list.get());
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (IsLiveTetra(m, t) && TetraMark(m, t) != reached && context.TetraClass(t) != TC::DomainDefinitely) {
      SetTetraClass(context, t, TC::NonDomainDefinitely);
    }
  }
  // Runs after the reachability rule and ignores marks, so a non-domain seed is excluded even when
  // the flood reached it; only DomainDefinitely outranks it.
  for (const int t : context.nonDomainSeeds) {
    if (context.TetraClass(t) != TC::DomainDefinitely) SetTetraClass(context, t, TC::NonDomainDefinitely);
  }
  return r;
}

int GrowDefiniteDomain(WrapContext& context) {
  Kernel& k = context.GetKernel();
  const ListHandle list = NewTetraList(k);
  AppendLiveSeeds(k, context.domainSeeds, list.get());
  NeedTetraMarks(k);
  // Unlike the reachability flood this one gets the classes, so non-domain tetrahedra form a
  // barrier as well as triangles.
  const int r = KernelMesh::FloodTetraComponent(k, list.get(), nullptr, context.tetraClasses, kAnyTetraClass, true,
                                                false, false, context.skipArtificialTriangles != 0);
  StampList(k, list.get());
  for (int i = 1; i <= list->count; ++i) {
    const int t = IntList::At(list.get(), i);
    // Only Domain is promoted; a listed tetrahedron of another class, even a seed, keeps it.
    if (IsLiveTetra(k.mesh, t) && context.TetraClass(t) == TC::Domain) SetTetraClass(context, t, TC::DomainDefinitely);
  }
  return r;
}

int PropagateSideClasses(WrapContext& context) {
  Kernel& k = context.GetKernel();
  MeshStore& m = k.mesh;
  int r = KernelMesh::BuildEdgeTriangleLists(k);
  const EdgeListsGuard guard{k};
  if (r != kOk) return r;
  if (KernelMesh::RequestEdgeMarks(k) != kOk) throw std::bad_alloc();
  const int edgeStamp = KernelMesh::NextEdgeStamp(k);
  ShellSwapper shell(k, 100);

  // Whether every live triangle of the edge is NotGap on both sides.
  const auto allNotGap = [&](int e) {
    // An edge without live triangles passes, since nothing contradicts the rule; callers here come
    // from a live triangle of the edge, so at least one is expected.
    const int n = KernelMesh::CountEdgeTriangles(k, e);
    for (int j = 1; j <= n; ++j) {
      const int f = KernelMesh::GetEdgeTriangle(k, e, j);
      if (!IsLiveTriangle(m, f)) continue;
      if (context.FirstSideClass(f) != WrapTriangleClass::NotGap ||
          context.SecondSideClass(f) != WrapTriangleClass::NotGap) {
        return false;
      }
    }
    return true;
  };
  const auto promoteShell = [&](int a, int b) {
    shell.Reset();
    shell.a = a;
    shell.b = b;
    int built = 0;
    // `r` is the enclosing function's result and is overwritten by the next tetrahedron lookup, so
    // a code set here survives only if no lookup follows.
    r = shell.BuildShell(&built);
    if (built == 0) return;
    for (int i = 1; i <= shell.shellTetras->count; ++i) {
      const int t = IntList::At(shell.shellTetras, i);
      if (context.TetraClass(t) == TC::Domain) SetTetraClass(context, t, TC::DomainDefinitely);
    }
  };
  const auto treatSide = [&](int f, int t, int sideClass) {
    if (!IsLiveTetra(m, t)) return;
    const int tc = context.TetraClass(t);
    // Triangles are visited in id order and the result depends on it. A Domain tetrahedron that
    // meets a NotGap side first becomes DomainDefinitely and ignores a later Gap side; if the Gap
    // side comes first it turns GapAdjacent, and the NotGap side no longer promotes it.
    if (tc == TC::DomainDefinitely || tc == TC::NonDomainDefinitely) return;
    if (sideClass == WrapTriangleClass::Gap) {
      SetTetraClass(context, t, TC::GapAdjacent);
    } else if (sideClass == WrapTriangleClass::PotentiallyGap) {
      SetTetraClass(context, t, TC::NonDomain);
    } else if (sideClass == WrapTriangleClass::NotGap) {
      if (tc == TC::Domain) SetTetraClass(context, t, TC::DomainDefinitely);
      const int* tv = TriangleVertices(m, f);
      for (int i = 0; i < 3; ++i) {
        const int e = SideEdge(k, tv, i);
        if (e == 0 || EdgeMark(m, e) == edgeStamp) continue;
        // Stamped before the test because either answer is final: triangle side classes do not
        // change during this pass, so up to three sides per triangle cost one check per edge.
        EdgeMark(m, e) = edgeStamp;
        // Side i lies opposite corner i: for i = 0 the edge runs from tv[1] to tv[2].
        if (allNotGap(e)) promoteShell(tv[(i + 1) % 3], tv[(i + 2) % 3]);
      }
    }
  };

  for (int f = 1; f <= m.triangleCount; ++f) {
    if (IsTriangleDeleted(m, f)) continue;
    const int* tv = TriangleVertices(m, f);
    int first = 0, second = 0;
    r = KernelMesh::FindTetrasOfTriangle(context.kernelRef, tv[0], tv[1], tv[2], 1, &first, &second);
    treatSide(f, first, context.FirstSideClass(f));
    treatSide(f, second, context.SecondSideClass(f));
  }
  return r;
}

int MergeIntoJob(WrapJobState& job, const WrapContext* wrap) {
  if (wrap == nullptr) return kFailed;
  const MeshStore& m = job.GetKernel().mesh;
  const int last = std::min(m.tetraCount, job.jobClassCount);
  for (int t = 1; t <= last; ++t) {
    if (!IsLiveTetra(m, t)) continue;
    const int jobClass = job.jobClasses[t];
    const int wrapClass = wrap->TetraClass(t);
    // A domain entry is never taken back, and between two classes of the same kind the first
    // stays. NonDomain followed by Domain ends as Domain, and so does the reverse order.
    if (jobClass == TC::Unclassified || (IsNonDomainTetraClass(jobClass) && IsDomainTetraClass(wrapClass))) {
      job.jobClasses[t] = wrapClass;
    }
  }
  return kOk;
}

// Without a wrap context the object keeps its default members and no class arrays are allocated.
GapBoundaryContext::GapBoundaryContext(Kernel& k, const WrapContext* wrap) : kernel(&k) {
  if (wrap == nullptr) return;
  const MeshStore& m = k.mesh;
  tetraCount = m.tetraCount;
  tetraCapacity = CapacityFor(tetraCount);
  triangleCount = m.triangleCount;
  triangleCapacity = CapacityFor(triangleCount);
  vertexCount = m.vertexCount;
  vertexCapacity = CapacityFor(vertexCount);
  // Triangle ids start at 1, so the extra entry makes the id at full capacity a valid index.
  const std::size_t n = static_cast<std::size_t>(triangleCapacity) + 1;
  committedTriangleClasses = Allocator::Alloc<int>(n);
  workingTriangleClasses = Allocator::Alloc<int>(n);
  if (committedTriangleClasses == nullptr || workingTriangleClasses == nullptr) throw std::bad_alloc();
  for (int f = 0; f <= triangleCapacity; ++f) {
    committedTriangleClasses[f] = workingTriangleClasses[f] = wrap->TriangleClass(f);
  }
  gapSize = wrap->gapSize;
  optimizationEffort = wrap->optimizationEffort;
  skipArtificialTriangles = wrap->skipArtificialTriangles;
  mode = wrap->mode;
  // Comes last because it reads the committed triangle classes and their capacity.
  MarkGapBoundaryEdges();
}

int GapBoundaryContext::MarkGapBoundaryEdges() {
  Kernel& k = *kernel;
  MeshStore& m = k.mesh;
  const int r = KernelMesh::BuildEdgeTriangleLists(k);
  const EdgeListsGuard guard{k};
  if (KernelMesh::RequestEdgeMarks(k) != kOk) throw std::bad_alloc();
  const int edgeStamp = KernelMesh::NextEdgeStamp(k);
  // Both bit sets are sized and cleared before the result check, so they match the edge count even
  // when the list build failed, and a repeated call starts from zero.
  committedGapEdges.assign(EdgeBitWords(m.edgeCount), 0u);
  workingGapEdges.assign(EdgeBitWords(m.edgeCount), 0u);
  if (r != kOk || committedTriangleClasses == nullptr) return r;
  const auto isGap = [&](int f) {
    const int c = WrapClassAt(committedTriangleClasses, triangleCapacity, f);
    return c == WrapTriangleClass::OptimizedGap || c == WrapTriangleClass::Gap;
  };
  for (int f = 1; f <= m.triangleCount; ++f) {
    if (IsTriangleDeleted(m, f) || !isGap(f)) continue;
    const int* tv = TriangleVertices(m, f);
    for (int i = 0; i < 3; ++i) {
      const int e = SideEdge(k, tv, i);
      // Only edges with exactly two triangles can be a boundary; at an edge with one or with three
      // there is no single opposite triangle to compare.
      if (e == 0 || EdgeMark(m, e) == edgeStamp || KernelMesh::CountEdgeTriangles(k, e) != 2) continue;
      const int first = KernelMesh::GetEdgeTriangle(k, e, 1);
      const int other = first == f ? KernelMesh::GetEdgeTriangle(k, e, 2) : first;
      // Gap on both sides means the edge is interior to the gap. An edge between a Gap and a
      // NotGap triangle gets its bit, and is found from the gap side only.
      if (isGap(other)) continue;
      SetEdgeBit(committedGapEdges, e, true);
      SetEdgeBit(workingGapEdges, e, true);
      EdgeMark(m, e) = edgeStamp;
    }
  }
  return r;
}

}  // namespace NewWrap
}  // namespace kyt::kernel
