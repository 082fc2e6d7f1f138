// The ends of an open front, where the crack meets the body's surface: the inner target
// next to an end is kept short of where its path meets the surface, the end triangle is
// refined, and the engine run that rebuilds the front across the part boundaries.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/storage/tetra_faces.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "volume/morphing/crack_front_context.hpp"
#include "volume/morphing/morph_context.hpp"
#include "volume/morphing/morph_mesh.hpp"
#include "volume/morphing/relaxation/relax_support.hpp"
#include "volume/morphing/tracing/front_tracer.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::volume {

using kernel::Kernel;
using kernel::LocalRemesher;
namespace KernelMesh = kernel::KernelMesh;

namespace {

constexpr double kAlongMove = 0.866;  // |cos| of 30 degrees
constexpr double kRayReach = 1.03;
constexpr double kSplitTolerance = 1e-12;
constexpr double kSplitShare = 0.25;  // the split point's share of the way from a to c

// The last edge of a's list joining a to `other` that passes `accept`, 0 for none.
template <class Accept>
int LastEdgeTo(const Kernel& k, int a, int other, Accept accept) {
  int found = 0;
  for (const int e : relax::VertexEdges(k, a)) {
    if (relax::OtherEnd(k, e, a) == other && accept(e)) found = e;
  }
  return found;
}

// The first edge of a's list joining a to `other` that passes `accept`, 0 for none.
template <class Accept>
int FirstEdgeTo(const Kernel& k, int a, int other, Accept accept) {
  for (const int e : relax::VertexEdges(k, a)) {
    if (relax::OtherEnd(k, e, a) == other && accept(e)) return e;
  }
  return 0;
}

}  // namespace

int CrackFrontContext::TreatFrontEnd(LocalRemesher& r, FrontTarget* a, const FrontTarget* b) {
  if (a == nullptr || b == nullptr) return kFailed;
  Kernel& k = *kernel;
  bool holds = false;
  MorphRequest traced;
  KYT_CHECK(TraceEndNeighbour(*a, *b, holds, traced));
  if (holds) {
    const double* xa = kernel::VertexPoint(k.mesh, static_cast<int>(a->vertex));
    double d[3];
    kernel::Sub3(a->target, xa, d);
    const double length = std::sqrt(kernel::SquaredNorm3(d));
    const double half = std::sqrt(kernel::SquaredDistance3(traced.target, xa)) / 2.0;
    if (half <= length && length > 0.0) {
      for (int c = 0; c < 3; ++c) a->target[c] = xa[c] + half * d[c] / length;
    }
  }
  return RefineFrontEnd(r, static_cast<int>(a->vertex), static_cast<int>(b->vertex));
}

int CrackFrontContext::TraceEndNeighbour(const FrontTarget& a, const FrontTarget& b, bool& holds,
                                         MorphRequest& traced) {
  holds = false;
  Kernel& k = *kernel;
  const int va = static_cast<int>(a.vertex), vb = static_cast<int>(b.vertex);
  if (!kernel::IsLiveVertex(k.mesh, va) || !kernel::IsLiveVertex(k.mesh, vb)) return kFailed;
  VertexMorphContext c(k);
  c.tolerance = 1e-8;
  c.secondTolerance = 1e-6;
  c.tangencyLimit = 0.342;
  c.surfaceSwapCleanup = 1;
  double p[3];
  if (c.ProjectOnSurface(vb, b.target, p) != kOk) std::copy_n(b.target, 3, p);
  const double* xa = kernel::VertexPoint(k.mesh, va);
  const double* xb = kernel::VertexPoint(k.mesh, vb);
  double da[3], db[3];
  kernel::Sub3(a.target, xa, da);
  kernel::Sub3(p, xb, db);
  const double length = std::sqrt(kernel::SquaredNorm3(da));
  kernel::Vector3Normalize(da);
  kernel::Vector3Normalize(db);
  if (kernel::Dot3(da, db) > kAlongMove) return kOk;
  traced = MorphRequest{};
  traced.vertex = a.vertex;
  std::copy_n(xa, 3, traced.origin);
  std::copy_n(da, 3, traced.direction);
  traced.length = kRayReach * length;
  FrontTracer tracer(k);
  tracer.referenceLength = frontSize;
  holds = tracer.Trace(traced) == kOk && tracer.found != 0;
  return kOk;
}

int CrackFrontContext::RefineFrontEnd(LocalRemesher& r, int a, int b) {
  Kernel& k = *kernel;
  kernel::MeshStore& m = k.mesh;
  if (!kernel::IsLiveVertex(m, a) || !kernel::IsLiveVertex(m, b)) return kFailed;
  // 1. The crack triangle on the front edge (a, b) and its third vertex c.
  const int front = LastEdgeTo(k, a, b, [&](int e) { return MorphMesh::IsFreeEdge(k, e); });
  if (front == 0) return kFailed;
  const int t = KernelMesh::GetEdgeTriangle(k, front, 1);
  if (t < 1) return kFailed;
  const int* tv = kernel::TriangleVertices(m, t);
  int c = 0;
  for (int i = 0; i < 3; ++i) {
    if (tv[i] != a && tv[i] != b) c = tv[i];
  }
  if (c == 0) return kFailed;
  // 2. (a, c) inside the crack, (b, c) where the crack meets the body's surface.
  const int ac = FirstEdgeTo(k, a, c, [&](int e) { return KernelMesh::CountEdgeTriangles(k, e) == 2; });
  const int bc = FirstEdgeTo(k, b, c, [](int) { return true; });
  if (ac == 0 || bc == 0) return kFailed;
  if (KernelMesh::CountEdgeTriangles(k, bc) != 3) return kOk;
  // 3. Swap (a, c). d is the far corner of the other crack triangle on (a, c): the swap
  // puts the diagonal (b, d) in its place.
  const int t2 = KernelMesh::GetEdgeTriangle(k, ac, 1) == t ? KernelMesh::GetEdgeTriangle(k, ac, 2)
                                                             : KernelMesh::GetEdgeTriangle(k, ac, 1);
  if (t2 < 1) return kFailed;
  int d = 0;
  for (int i = 0; i < 3; ++i) {
    const int w = kernel::TriangleVertices(m, t2)[i];
    if (w != a && w != c) d = w;
  }
  if (d == 0) return kFailed;
  int tetra = 0;
  KYT_CHECK(relax::FirstTetraOf(k, tv[0], tv[1], tv[2], tetra));
  if (tetra == 0) return kFailed;
  const int edge = relax::LocalEdge(k, tetra, a, c);
  if (edge == 0) return kFailed;
  relax::PrepareRemesher(r, kSplitTolerance, 0.0, false);
  int done = 0;
  KYT_CHECK(r.Swap(tetra, edge, &done));
  if (done == 0) return kOk;
  // 4. The swap took the edge between a and c away, so the end is refined where it ran: a
  // surface vertex a quarter of the way from a to c splits the crack triangle of (b, d)
  // that holds it, the end triangle on (a, b) first.
  double p[3];
  const double* xa = kernel::VertexPoint(m, a);
  const double* xc = kernel::VertexPoint(m, c);
  for (int i = 0; i < 3; ++i) p[i] = (1.0 - kSplitShare) * xa[i] + kSplitShare * xc[i];
  const double size =
      (1.0 - kSplitShare) * MorphMesh::VertexSize(k, a) + kSplitShare * MorphMesh::VertexSize(k, c);
  const int n = KernelMesh::AppendVertex(k, kernel::kKindSurface);
  if (n == 0) return kNoMemory;
  std::copy_n(p, 3, kernel::VertexPoint(m, n));
  for (const int corner : {a, c}) {
    const int triple[3] = {b, d, corner};
    int holder = 0;
    KYT_CHECK(KernelMesh::FindTetraWithVertices(k, b, d, corner, 0, &holder));
    if (holder == 0) continue;
    const int face = kernel::TetFaceOfTriangle(kernel::TetraVertices(m, holder), triple);
    if (face == 0) continue;
    relax::PrepareRemesher(r, kSplitTolerance, 0.0, false);
    KYT_CHECK(r.SplitSurfaceTriangle(n, holder, face, &done));
    if (done != 0) return MorphMesh::SetVertexSize(k, n, size);
  }
  // Neither triangle takes the point: nothing is added.
  r.DeleteVertex(n);
  return kOk;
}

int CrackFrontContext::SplitPartBoundaries() {
  Kernel& k = *kernel;
  try {
    MorphContext engine(k);
    engine.referenceLength = frontSize;
    for (const auto& r : frontRequests) {
      if (r) engine.frontRequests.push_back(std::make_unique<MorphRequest>(*r));
    }
    for (const auto& r : neighbourRequests) {
      if (r) engine.neighbourRequests.push_back(std::make_unique<MorphRequest>(*r));
    }
    engine.closedFrontAllowed = closedFront != 0;
    if (closedFront == 0 && !front.empty()) {
      if (front.front()) engine.endVertices.push_back(front.front()->vertex);
      if (front.back()) engine.endVertices.push_back(front.back()->vertex);
    }
    KYT_CHECK(engine.Run());
    engine.AppendFrontVertices(newFrontVertices);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return SizeNewFront();
}

}  // namespace kyt::volume
