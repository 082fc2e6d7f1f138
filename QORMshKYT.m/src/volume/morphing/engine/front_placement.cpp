// The new front vertex of every request of a chain: the trace to the surface ahead, the
// clearance of the old front vertex around the target, and the placement at an existing
// vertex, on a split edge or in a split boundary triangle; with the collapse that the
// placement, the trim of a chain end in place and the sweep share.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/point_segment_distance.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/storage/tetra_faces.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "volume/morphing/morph_context.hpp"
#include "volume/morphing/morph_mesh.hpp"
#include "volume/morphing/relaxation/relax_support.hpp"
#include "volume/morphing/tracing/front_tracer.hpp"
#include "volume/morphing/tracing/morph_lookups.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::volume {

using kernel::Kernel;
using kernel::LocalRemesher;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// The remesher tolerances of the placement (insertions) and of the collapses.
constexpr double kPlacementTolerance = 1e-12;
constexpr double kCollapseTolerance = 1e-8;
// Factors of the reference length.
constexpr double kClearance = 0.05;
constexpr double kWideClearance = 0.1;
constexpr double kSameSpot = 0.001;  // an old vertex this close to its target is traced again
constexpr double kVertexReach = 0.1;
constexpr double kVertexStill = 0.01;
constexpr double kEdgeReach = 0.05;
constexpr double kTrimReach = 0.03;
// A vertex that covered less than two thirds of its clearance move (squared: 4/9).
constexpr double kShortMoveShare = 0.4444;
constexpr int kShellCapacity = 111;
constexpr double kSplitVolumeFloor = 1e-8;

void Copy3(const double* from, double* to) { std::copy_n(from, 3, to); }

double Distance(const double* a, const double* b) { return std::sqrt(kernel::SquaredDistance3(a, b)); }

void ClearPlacement(MorphRequest& r) {
  r.placement = kNotPlaced;
  r.frontVertex = 0;
  r.placementEdge = 0;
  r.placementTriangle = 0;
}

// A new vertex's size: the mean of the sizes of the vertices it is inserted among, when
// the kernel keeps sizes.
void AverageSize(Kernel& k, int n, std::initializer_list<int> among) {
  if (k.mesh.metric == nullptr) return;
  double sum = 0.0;
  int count = 0;
  for (const int v : among) {
    const double size = MorphMesh::VertexSize(k, v);
    if (size > 0.0) {
      sum += size;
      ++count;
    }
  }
  // A kernel whose metric the size writer does not know keeps the new vertex's zero size.
  if (count > 0) (void)MorphMesh::SetVertexSize(k, n, sum / count);
}

}  // namespace

int MorphContext::PlaceChain(LocalRemesher& remesher, FrontChain* chain) {
  if (chain == nullptr) return kFailed;
  Kernel& k = *kernel;
  VertexMorphContext w(k);
  for (const std::uint32_t v : chain->vertices) w.protectedVertices.insert(v);
  w.report = 1;
  w.finalIncrement = 1;
  w.edgeCollapses = 1;
  remesher.minVolume = kPlacementTolerance;
  FrontTracer tracer(k);
  tracer.referenceLength = referenceLength;

  const std::size_t n = chain->vertices.size();
  auto isEnd = [&](std::size_t i) { return i == 0 || i + 1 == n; };
  // The end vertices of an open front walk over the boundary surface, every other vertex
  // goes through the volume.
  auto slides = [&](std::size_t i) { return isEnd(i) && IsEndVertex(chain->vertices[i]); };
  auto trace = [&](MorphRequest& r, bool end) {
    tracer.endMode = tracer.wideTolerance = end ? 1 : 0;
    tracer.found = 0;
    KYT_CHECK(tracer.Trace(r));
    return tracer.found != 0 ? kOk : kFailed;
  };
  auto request = [&](std::size_t i) -> MorphRequest* {
    return i < workingRequests.size() ? workingRequests[i].get() : nullptr;
  };

  std::vector<std::size_t> deferred, failed;
  for (std::size_t i = 0; i < n; ++i) {
    MorphRequest* r = request(i);
    if (r == nullptr) return kFailed;
    if (isEnd(i) && IsNeighbourFrontVertex(r->vertex)) {
      // The end is in place already: only the thin triangle ahead of it goes.
      (void)TrimChainEnd(remesher, r);
      continue;
    }
    const bool end = slides(i);
    ClearPlacement(*r);
    KYT_CHECK(trace(*r, end));
    const std::uint32_t v = chain->vertices[i];
    if (!kernel::IsLiveVertex(k.mesh, static_cast<int>(v))) return kFailed;
    double p[3];
    Copy3(kernel::VertexPoint(k.mesh, static_cast<int>(v)), p);
    bool notDone = false;
    KYT_CHECK(ClearAroundTarget(chain, r, end, w, kClearance, notDone));
    if (Distance(p, r->target) < kSameSpot * referenceLength) {
      // The old vertex stood on its target: the clearance moved it, so the target is
      // traced again from where it is now.
      ClearPlacement(*r);
      KYT_CHECK(trace(*r, end));
    }
    int code = PlaceFrontVertex(remesher, w, r);
    if (code == kOk && notDone) {
      code = ClearAroundTarget(chain, r, end, w, kClearance, notDone);
      if (code == kOk && notDone) deferred.push_back(i);
    }
    if (code != kOk) {
      (void)ClearAroundTarget(chain, r, end, w, kWideClearance, notDone);
      if (PlaceFrontVertex(remesher, w, r) != kOk) failed.push_back(i);
    }
  }
  for (const std::size_t i : deferred) {
    bool notDone = false;
    (void)ClearAroundTarget(chain, request(i), slides(i), w, kClearance, notDone);
  }
  for (const std::size_t i : failed) KYT_CHECK(PlaceFrontVertex(remesher, w, request(i)));
  return kOk;
}

int MorphContext::ClearAroundTarget(const FrontChain* chain, MorphRequest* r, bool endFlag, VertexMorphContext& w,
                                    double factor, bool& notDone) {
  notDone = true;
  if (chain == nullptr || r == nullptr) return kFailed;
  Kernel& k = *kernel;
  const int v = static_cast<int>(r->vertex);
  if (!kernel::IsLiveVertex(k.mesh, v)) return kFailed;
  const double radius = factor * referenceLength;
  double p[3];
  Copy3(kernel::VertexPoint(k.mesh, v), p);
  const double d2 = kernel::SquaredDistance3(p, r->anchor);
  if (d2 >= radius * radius) return kOk;
  const double rest = radius - std::sqrt(d2);
  double goal[3];
  if (endFlag) {
    for (int i = 0; i < 3; ++i) goal[i] = p[i] - rest * r->direction[i];
  } else {
    double normal[3] = {0.0, 0.0, 0.0};
    if (AveragePlacementNormal(*r, normal) != kOk) {
      normal[0] = normal[1] = normal[2] = 0.0;
    } else if (kernel::Dot3(normal, r->direction) < 0.0) {
      for (double& c : normal) c = -c;
    }
    for (int i = 0; i < 3; ++i) goal[i] = r->target[i] - rest * normal[i];
  }
  w.vertex = static_cast<std::uint32_t>(v);
  Copy3(p, w.origin);
  Copy3(goal, w.target);
  const std::uint8_t slide = IsEndVertex(r->vertex) ? 1 : 0;
  w.slideOnSurface[0] = w.slideOnSurface[1] = slide;
  w.surfaceSwapCleanup = 0;
  notDone = false;
  std::uint8_t morphFailed = 0, notConverged = 0;
  std::uint32_t out = 0;
  KYT_CHECK(w.MorphVertex(morphFailed, notConverged, out));
  if (out != r->vertex) r->vertex = out;
  if (morphFailed != 0) {
    notDone = true;
    return kOk;
  }
  if (notConverged == 0) return kOk;
  const int now = static_cast<int>(r->vertex);
  if (!kernel::IsLiveVertex(k.mesh, now) ||
      kShortMoveShare * kernel::SquaredDistance3(p, goal) > kernel::SquaredDistance3(p, kernel::VertexPoint(k.mesh, now))) {
    notDone = true;
  }
  return kOk;
}

int MorphContext::AveragePlacementNormal(const MorphRequest& r, double* n) {
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  n[0] = n[1] = n[2] = 0.0;
  std::vector<int> triangles;
  if (r.placement == kPlacedAtVertex || r.frontVertex != 0) {
    const int v = static_cast<int>(r.frontVertex);
    if (!kernel::IsLiveVertex(m, v)) return kFailed;
    kernel::IntList* list = kernel::IntList::Create(32);
    if (list == nullptr) return kNoMemory;
    const int code = MorphMesh::CollectVertexTriangles(k, v, list);
    if (code == kOk) triangles.assign(list->data, list->data + list->count);
    kernel::IntList::Free(list);
    KYT_CHECK(code);
  } else if (r.placement == kPlacedOnEdge) {
    const int e = static_cast<int>(r.placementEdge);
    if (!kernel::IsLiveEdge(m, e)) return kFailed;
    const int count = KernelMesh::CountEdgeTriangles(k, e);
    for (int i = 1; i <= count; ++i) triangles.push_back(KernelMesh::GetEdgeTriangle(k, e, i));
  } else if (r.placement == kPlacedInTriangle) {
    triangles.push_back(static_cast<int>(r.placementTriangle));
  } else {
    return kFailed;
  }
  int used = 0;
  for (const int t : triangles) {
    if (t < 1 || t > m.triangleCount) continue;
    const int* tv = kernel::TriangleVertices(m, t);
    double u[3];
    kernel::TriangleUnitNormal(kernel::VertexPoint(m, tv[0]), kernel::VertexPoint(m, tv[1]),
                               kernel::VertexPoint(m, tv[2]), u);
    for (int i = 0; i < 3; ++i) n[i] += u[i];
    ++used;
  }
  if (used == 0) return kFailed;
  for (int i = 0; i < 3; ++i) n[i] /= used;
  return kOk;
}

int MorphContext::PlaceFrontVertex(LocalRemesher& remesher, VertexMorphContext& w, MorphRequest* r) {
  if (r == nullptr) return kFailed;
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  const int triangle = static_cast<int>(r->placementTriangle);
  if (triangle < 1 || triangle > m.triangleCount) return kFailed;
  int abc[3];
  std::copy_n(kernel::TriangleVertices(m, triangle), 3, abc);
  const int a = abc[0], b = abc[1], c = abc[2];

  // 1. A vertex of the triangle near the target becomes the new front vertex.
  int x = 0;
  if (MorphMesh::SnapToVertex(k, r->target, static_cast<int>(r->vertex), a, b, c, &w, referenceLength, true,
                              kVertexReach, kVertexStill, x)) {
    r->placement = kPlacedAtVertex;
    r->frontVertex = static_cast<std::uint32_t>(x);
    return kOk;
  }

  // 2. An edge near the target is split there.
  double q[3];
  int p1 = 0, p2 = 0;
  if (MorphMesh::SnapToEdge(k, r->target, a, b, c, 0, 0, referenceLength, kEdgeReach, q, p1, p2)) {
    Copy3(q, r->target);
    for (int attempt = 0; attempt < 2; ++attempt) {
      bool done = false;
      int nv = 0;
      KYT_CHECK(SplitEdgeAt(remesher, r->target, p1, p2, true, done, nv));
      if (done) {
        r->placement = kPlacedOnEdge;
        r->frontVertex = static_cast<std::uint32_t>(nv);
        return kOk;
      }
      if (attempt == 1) break;
      // The refused split retired its vertex; the target is put on the segment itself
      // for a second try.
      double t = 0.0, closest[3];
      kernel::PointSegmentDistance(r->target, kernel::VertexPoint(m, p1), kernel::VertexPoint(m, p2), &t, closest);
      if (!(t > 0.0 && t < 1.0)) break;
      Copy3(closest, r->target);
    }
  }

  // 3. The target's triangle is split by a new surface vertex.
  const int nv = KernelMesh::AppendVertex(k, kernel::kKindSurface);
  if (nv == 0) return kNoMemory;
  Copy3(r->target, kernel::VertexPoint(k.mesh, nv));
  AverageSize(k, nv, {a, b, c});
  int t = 0;
  KYT_CHECK(KernelMesh::CollectVertexBall(k, a, b, c, 0, &t));
  if (t == 0) return kFailed;
  const int face = kernel::TetFaceOfTriangle(kernel::TetraVertices(k.mesh, t), abc);
  if (face == 0) return kFailed;
  remesher.Reset();
  remesher.minVolume = kPlacementTolerance;
  int done = 0;
  KYT_CHECK(remesher.SurfaceEdgeOperator(nv, t, face, &done));
  if (done == 0) {
    KernelMesh::RetireVertex(k, nv);
    return kFailed;
  }
  r->placement = kPlacedInTriangle;
  r->frontVertex = static_cast<std::uint32_t>(nv);
  return kOk;
}

int MorphContext::SplitEdgeAt(LocalRemesher& remesher, const double* x, int a, int b, bool surface, bool& done,
                              int& vertex) {
  done = false;
  vertex = 0;
  Kernel& k = *kernel;
  if (!kernel::IsLiveVertex(k.mesh, a) || !kernel::IsLiveVertex(k.mesh, b)) return kFailed;
  double at[3];
  Copy3(x, at);  // x may point into the coordinates, which the append can move
  const int nv = KernelMesh::AppendVertex(k, surface ? kernel::kKindSurface : kernel::kKindVolume);
  if (nv == 0) return kNoMemory;
  Copy3(at, kernel::VertexPoint(k.mesh, nv));
  vertex = nv;
  AverageSize(k, nv, {a, b});
  int t = 0;
  KYT_CHECK(KernelMesh::CollectEdgeShell(k, a, b, 0, &t));
  if (t == 0) return kFailed;
  if (surface) {
    const int edge = relax::LocalEdge(k, t, a, b);
    if (edge == 0) return kFailed;
    // A clean remesher: the settings of the last collapse must not leak into the split.
    remesher.Reset();
    remesher.minVolume = kPlacementTolerance;
    int inserted = 0;
    KYT_CHECK(remesher.Insert(nv, t, edge, &inserted));
    done = inserted != 0;
  } else {
    try {
      kernel::ShellSwapper shell(k, kShellCapacity);
      shell.a = a;
      shell.b = b;
      shell.seedTetra = t;
      int built = 0;
      KYT_CHECK(shell.BuildShell(&built));
      if (built != 0) {
        const kernel::ShellSwapOptions options{.volumeFloor = kSplitVolumeFloor};
        int split = 0;
        KYT_CHECK(shell.ProcessEdge(nv, &options, &split));
        done = split != 0;
      }
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
  }
  if (!done) {
    // A refused split adds nothing to the mesh.
    KernelMesh::RetireVertex(k, nv);
    vertex = 0;
  }
  return kOk;
}

int MorphContext::TrimChainEnd(LocalRemesher& remesher, MorphRequest* r) {
  if (r == nullptr) return kFailed;
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  const int v = static_cast<int>(r->vertex);
  if (!kernel::IsLiveVertex(m, v)) return kFailed;
  FrontTracer tracer(k);
  int t = 0;
  KYT_CHECK(tracer.FirstSurfaceTriangle(v, r->direction, t));
  if (t == 0) return kFailed;
  int b = 0, c = 0;
  if (!relax::OtherCorners(k, t, v, b, c)) return kFailed;
  const double eps = kTrimReach * referenceLength;
  const double* pv = kernel::VertexPoint(m, v);
  const double db = Distance(pv, kernel::VertexPoint(m, b));
  const double dc = Distance(pv, kernel::VertexPoint(m, c));
  int near = 0;
  bool both = true;
  if (db <= eps) {
    near = b;
  } else if (dc <= eps) {
    near = c;
  } else {
    // The vertex may still lie on the triangle's far side, which then is a sliver.
    both = false;
    near = db <= dc ? b : c;
    if (KernelMesh::FindEdgeByIds(k, b, c) == 0) return kFailed;
    double s = 0.0;
    const double d2 = kernel::PointSegmentDistance(pv, kernel::VertexPoint(m, b), kernel::VertexPoint(m, c), &s);
    if (s < 0.0 || s > 1.0 || d2 > eps * eps) return kOk;
  }
  bool done = false;
  int code = CollapseEdge(remesher, near, v, true, false, done);
  if (code != kOk || done) return code;
  code = CollapseEdge(remesher, c, v, true, false, done);
  if (code != kOk || done || !both) return code;
  code = CollapseEdge(remesher, v, near, true, false, done);
  if (code != kOk || done) return code;
  return CollapseEdge(remesher, v, c, true, false, done);
}

int MorphContext::CollapseEdge(LocalRemesher& remesher, int a, int b, bool ridge, bool option, bool& done) {
  done = false;
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  if (!kernel::IsLiveVertex(m, a) || !kernel::IsLiveVertex(m, b)) return kFailed;
  int t = 0;
  KYT_CHECK(KernelMesh::CollectEdgeShell(k, a, b, 0, &t));
  if (t == 0) return kOk;
  const int pair[2] = {a, b};
  const int edge = kernel::TetEdgeOfPair(kernel::TetraVertices(m, t), pair);
  if (edge == 0) return kFailed;
  // The ridge limit follows the sharpest surface edge at a, so that a vertex on a ridge
  // may go along it.
  double sharpest = 0.0;
  for (const int e : relax::VertexEdges(k, a)) {
    if (!kernel::IsLiveEdge(m, e) || KernelMesh::CountEdgeTriangles(k, e) != 2) continue;
    sharpest = std::max(sharpest, KernelMesh::TriangleDihedralAngle(k, KernelMesh::GetEdgeTriangle(k, e, 1),
                                                                   KernelMesh::GetEdgeTriangle(k, e, 2)));
  }
  double limit = sharpest + 30.0;
  if (ridge && sharpest < 45.0) limit = 45.0;
  if (sharpest > 60.0) limit = sharpest + 15.0;
  if (sharpest > 90.0) limit = 0.0;
  remesher.Reset();
  remesher.minVolume = kCollapseTolerance;
  remesher.respectTopoEdges = 0;
  remesher.ridgeAngle = limit;
  const bool surfaceEdge = kernel::VertexKind(m, a) == kernel::kKindSurface &&
                           kernel::VertexKind(m, b) == kernel::kKindSurface && KernelMesh::FindEdgeByIds(k, a, b) != 0;
  if (!surfaceEdge) remesher.surfaceCollapse = 0;
  remesher.extraCollapse = option ? 1 : 0;
  int collapsed = 0;
  KYT_CHECK(remesher.Collapse(t, edge, &collapsed));
  done = collapsed != 0;
  return kOk;
}

}  // namespace kyt::volume
