// The edge collapses of the relaxation cascade. Every collapse goes through the local
// remesher, which refuses what would invalidate the mesh; each forgets the swap memory.
#include <algorithm>
#include <array>
#include <cmath>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "volume/morphing/morph_mesh.hpp"
#include "volume/morphing/relaxation/relax_probe.hpp"
#include "volume/morphing/relaxation/relax_support.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::volume {

using kernel::Kernel;
using kernel::LocalRemesher;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// cos 25 and cos 20 degrees.
constexpr double kCos25 = 0.9063;
constexpr double kCos20 = 0.9396;
// Below this squared length an edge is short whatever its direction.
constexpr double kVanishingSquaredLength = 1e-12;
// The ridge angle limits the callers hand to CollapseEdge.
constexpr double kCollapseRidge = 30.0;
// CollapseEdge doubles these limits when relaxed is set, so 45 reaches the remesher as 90.
constexpr double kRelaxedBallRidge = 45.0;
constexpr double kFreeEdgeRidge = 110.0;

double SquaredEdgeLength(const Kernel& k, int a, int b) {
  return kernel::SquaredDistance3(kernel::VertexPoint(k.mesh, a), kernel::VertexPoint(k.mesh, b));
}

// Callers keep the corners by value because an attempted collapse, even one not carried out, can
// leave the tetrahedron with other corners.
void CopyCorners(const Kernel& k, int t, int* corners) {
  const int* tv = kernel::TetraVertices(k.mesh, t);
  for (int i = 0; i < 4; ++i) corners[i] = tv[i];
}

}  // namespace

// Collapses a onto b for the whole cascade. did stays false with kOk when the collapse is not
// allowed, no tetrahedron holds the edge or the remesher refuses, so callers can simply try the
// next pair.
int VertexMorphContext::CollapseEdge(LocalRemesher& r, int a, int b, double ridgeAngle, bool& did) {
  did = false;
  if (!CanCollapse(a, b)) return kOk;
  Kernel& k = *kernel;
  int t = 0;
  KYT_CHECK(KernelMesh::CollectEdgeShell(k, a, b, 0, &t));
  if (t == 0) return kOk;
  // Both answers are taken before the collapse, since afterwards the edge is gone and a can no
  // longer be asked.
  const bool free = IsFreeEdge(a, b);
  const bool front = IsCrackFrontVertex(a);
  const int pair[2] = {a, b};
  const int edge = kernel::TetEdgeOfPair(kernel::TetraVertices(k.mesh, t), pair);
  if (edge == 0) return kFailed;
  // With relaxed set, 30 becomes 60, while a limit of 0 is under 0.1 and stays 0.
  relax::PrepareRemesher(r, tolerance, relaxed && ridgeAngle >= 0.1 ? 2.0 * ridgeAngle : ridgeAngle, true);
  int done = 0;
  KYT_CHECK(r.Collapse(t, edge, &done));
  if (done == 0) return kOk;
  if (free) KernelMesh::LogText(k, 1, "WARNING collapsing free edge");
  if (front) KernelMesh::LogText(k, 1, "WARNING collapsing edge, moving crack front vertex ", a);
  did = true;
  // The remembered pairs describe the edges as they were before this collapse, so they must not
  // block later swaps.
  swapMemory.clear();
  return kOk;
}

// Looks for the shortest edge that is short against v's longest one and points along dir, falls
// back on the best aligned edge, and collapses it so that v survives unless the far end is a crack
// front vertex.
int VertexMorphContext::CollapseShortEdgeInDirection(LocalRemesher& r, int v, const double* dir, double ratio,
                                                     double cosine, bool& did, int& vertexOut) {
  did = false;
  vertexOut = v;
  const Kernel& k = *kernel;
  const std::vector<int> edges = relax::VertexEdges(k, v);
  double smallest = HUGE_VAL, largest = 0.0;
  for (const int e : edges) {
    const double l2 = SquaredEdgeLength(k, v, relax::OtherEnd(k, e, v));
    smallest = std::min(smallest, l2);
    largest = std::max(largest, l2);
  }
  // Lengths are compared squared: with ratio 0.05 and a longest edge of 2 the bound is 0.0025 * 4
  // = 0.01, so a shortest edge of 0.15 (0.0225) ends the call. A vertex without edges gives a
  // bound of 0 and ends it as well.
  const double bound0 = ratio * ratio * largest;
  if (bound0 < smallest) return kOk;

  int chosen = 0;
  double bound = bound0;
  for (const int e : edges) {
    if (MorphMesh::IsFreeEdge(k, e)) continue;
    const int o = relax::OtherEnd(k, e, v);
    const double l2 = SquaredEdgeLength(k, v, o);
    if (!(l2 < bound)) continue;
    double u[3];
    if (l2 < kVanishingSquaredLength || (relax::UnitVector(k, v, o, u) && kernel::Dot3(u, dir) > cosine)) {
      chosen = e;
      bound = l2;
    }
  }
  if (chosen == 0) {
    // At least one edge is short but none qualified, so length is ignored here and the edge
    // nearest to dir within about 20 degrees is taken.
    double best = 0.939;
    for (const int e : edges) {
      if (MorphMesh::IsFreeEdge(k, e)) continue;
      double u[3];
      if (!relax::UnitVector(k, v, relax::OtherEnd(k, e, v), u)) continue;
      const double c = kernel::Dot3(u, dir);
      if (c > best) {
        best = c;
        chosen = e;
      }
    }
  }
  if (RelaxProbe* probe = CurrentRelaxProbe()) probe->shortEdge = chosen;
  if (chosen == 0 || !relaxed) return kOk;

  const int o = relax::OtherEnd(k, chosen, v);
  if (!IsCrackFrontVertex(o)) return CollapseEdge(r, o, v, kCollapseRidge, did);
  // A crack front vertex must stay where it is, so here v is merged into o and vertexOut hands the
  // caller the survivor.
  if (kernel::EdgeVertices(k.mesh, chosen)[1] == v && !IsCrackFrontVertex(v)) {
    KYT_CHECK(CollapseEdge(r, v, o, kCollapseRidge, did));
    if (did) vertexOut = o;
  }
  return kOk;
}

int VertexMorphContext::CollapseThinEdges(LocalRemesher& r, const std::vector<int>& triangles, int v, bool& did,
                                          int& vertexOut) {
  did = false;
  vertexOut = v;
  const Kernel& k = *kernel;
  for (const int t : triangles) {
    if (!kernel::IsLiveTriangle(k.mesh, t)) continue;
    int corners[2];
    if (!relax::OtherCorners(k, t, v, corners[0], corners[1])) return kFailed;
    for (const int w : corners) {
      if (!kernel::IsSurfaceVertex(k.mesh, v) || !kernel::IsSurfaceVertex(k.mesh, w)) return kFailed;
      const int e = KernelMesh::FindEdgeByIds(k, v, w);
      if (e == 0) return kFailed;
      const int n = KernelMesh::CountEdgeTriangles(k, e);
      if (n == 0) return kFailed;
      // Sides on a free or non-manifold edge are left alone; a live triangle whose side is not in
      // the lists at all is an error.
      if (n != 2) continue;
      double c1 = 0.0, c2 = 0.0;
      if (TriangleCornerCosine(KernelMesh::GetEdgeTriangle(k, e, 1), v, w, c1) != kOk ||
          TriangleCornerCosine(KernelMesh::GetEdgeTriangle(k, e, 2), v, w, c2) != kOk) {
        continue;
      }
      // Both angles must be under 25 degrees, so a side next to just one thin triangle stays; 20
      // degrees (0.940) passes, 30 degrees (0.866) does not.
      if (!(c1 > kCos25 && c2 > kCos25)) continue;
      KYT_CHECK(CollapseEdge(r, w, v, kCollapseRidge, did));
      if (did) return kOk;
    }
  }
  return kOk;
}

int VertexMorphContext::CollapseAtSharpestCorner(LocalRemesher& r, int v, bool& did, int& vertexOut) {
  did = false;
  vertexOut = v;
  Kernel& k = *kernel;
  std::vector<int> triangles;
  KYT_CHECK(relax::TrianglesAround(*this, v, triangles));
  // Starting at cos 20 leaves out blunter corners: 15 degrees (0.966) can win, 25 degrees (0.906)
  // cannot.
  double best = kCos20;
  int a = 0, b = 0;
  for (const int t : triangles) {
    int p = 0, q = 0;
    if (!relax::OtherCorners(k, t, v, p, q)) return kFailed;
    double ep[3], eq[3];
    const double* x = kernel::VertexPoint(k.mesh, v);
    kernel::Sub3(kernel::VertexPoint(k.mesh, p), x, ep);
    kernel::Sub3(kernel::VertexPoint(k.mesh, q), x, eq);
    // A side of zero length stays as it is: its product is 0 and never the sharpest.
    for (double* e : {ep, eq}) {
      const double l = std::sqrt(kernel::SquaredNorm3(e));
      if (l > 0.0) {
        for (int c = 0; c < 3; ++c) e[c] /= l;
      }
    }
    const double c = kernel::Dot3(ep, eq);
    if (c > best) {
      best = c;
      a = p;
      b = q;
    }
  }
  if (a == 0) return kOk;
  int first = a, second = b;
  // The nearer corner goes first when both may collapse onto v; when only b may, b does.
  if (CanCollapse(b, v) &&
      (!CanCollapse(a, v) || SquaredEdgeLength(k, a, v) > SquaredEdgeLength(k, b, v))) {
    first = b;
    second = a;
  }
  // The two sides at v come before the opposite edge, which is tried both ways. v is never the
  // vertex removed, so vertexOut stays v, and the ridge limit 0 is not widened by relaxed.
  const std::array<std::array<int, 2>, 4> tries = {{{first, v}, {second, v}, {a, b}, {b, a}}};
  for (const auto& [x, y] : tries) {
    KYT_CHECK(CollapseEdge(r, x, y, 0.0, did));
    if (did) return kOk;
  }
  return kOk;
}

int VertexMorphContext::CollapseAtSharperTriangle(LocalRemesher& r, int v, int e, bool& did) {
  did = false;
  const Kernel& k = *kernel;
  if (KernelMesh::CountEdgeTriangles(k, e) != 2) return kOk;
  int corners[2][2];
  double cosines[2];
  for (int i = 0; i < 2; ++i) {
    const int t = KernelMesh::GetEdgeTriangle(k, e, i + 1);
    if (!relax::OtherCorners(k, t, v, corners[i][0], corners[i][1])) return kFailed;
    KYT_CHECK(CornerCosine(v, corners[i][0], corners[i][1], cosines[i]));
  }
  const int sharper = cosines[1] > cosines[0] ? 1 : 0;
  const int p = corners[sharper][0], q = corners[sharper][1];
  const int s = SquaredEdgeLength(k, p, v) > SquaredEdgeLength(k, q, v) ? q : p;
  KYT_CHECK(CollapseEdge(r, s, v, kCollapseRidge, did));
  if (did || s != p) return kOk;
  return CollapseEdge(r, q, v, kCollapseRidge, did);
}

// Three sweeps: corners off the surface paired with the other corners, then the corner pairs that
// are not free edges, then, if relaxed, v itself onto a corner off the surface. The first
// collapse, error or tetrahedron that dies during an attempt ends the call.
int VertexMorphContext::CollapseEdgesOfBlockingTetras(LocalRemesher& r, const std::vector<int>& tetras, int v,
                                                      bool& did, bool& extra, int& vertexOut) {
  did = extra = false;
  vertexOut = v;
  const Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  int code = kOk;
  int start[4];
  // One attempt of (x, y) in tetrahedron t; false when the call ends (a collapse, an
  // error or a dead t), with `code` the result.
  auto attempt = [&](int t, int x, int y) {
    if (IsCrackFrontVertex(x)) return true;
    code = CollapseEdge(r, x, y, kCollapseRidge, did);
    if (code != kOk || did) return false;
    // Here did stays false; Relax later finds the deleted tetrahedron among the recorded ones and
    // reports the change.
    if (!kernel::IsLiveTetra(m, t)) return false;
    if (!relax::SameCorners(k, t, start)) extra = true;
    return true;
  };
  for (const int t : tetras) {
    if (t < 1 || t > m.tetraCount) return kFailed;
    if (!kernel::IsLiveTetra(m, t)) continue;
    CopyCorners(k, t, start);
    for (int i = 0; i < 4; ++i) {
      const int p = kernel::TetraVertices(m, t)[i];
      if (p == v || kernel::IsSurfaceVertex(m, p)) continue;
      for (int j = 0; j < 4; ++j) {
        if (j == i) continue;
        if (!attempt(t, p, kernel::TetraVertices(m, t)[j])) return code;
        // Corners are read again because the refused attempt may have changed the tetrahedron.
        const int q = kernel::TetraVertices(m, t)[j];
        if (q != v && !attempt(t, q, kernel::TetraVertices(m, t)[i])) return code;
      }
    }
  }
  for (const int t : tetras) {
    if (!kernel::IsLiveTetra(m, t)) continue;
    CopyCorners(k, t, start);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        if (j == i) continue;
        const int x = kernel::TetraVertices(m, t)[i], y = kernel::TetraVertices(m, t)[j];
        if (IsFreeEdge(x, y)) continue;
        if (x != v && !attempt(t, x, y)) return code;
        const int x2 = kernel::TetraVertices(m, t)[i], y2 = kernel::TetraVertices(m, t)[j];
        if (y2 != v && !attempt(t, y2, x2)) return code;
      }
    }
  }
  if (!relaxed) return code;
  for (const int t : tetras) {
    if (!kernel::IsLiveTetra(m, t)) continue;
    CopyCorners(k, t, start);
    bool holdsV = false;
    for (int i = 0; i < 4; ++i) holdsV |= start[i] == v;
    if (!holdsV) continue;
    for (int i = 0; i < 4; ++i) {
      const int u = kernel::TetraVertices(m, t)[i];
      if (u == v || kernel::IsSurfaceVertex(m, u)) continue;
      if (!attempt(t, v, u)) {
        // v is gone now, so u carries on in its place.
        if (did) vertexOut = u;
        return code;
      }
    }
  }
  return code;
}

// Works on the smallest tetrahedron around v for up to six rounds, each with a fresh ball since
// the last round altered it. p is never v, so v survives them all.
int VertexMorphContext::CollapseAtWorstBallTetra(LocalRemesher& r, int v, bool& did, bool& extra, int& vertexOut) {
  did = extra = false;
  vertexOut = v;
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  constexpr double kFactors[6] = {5.0, 5.0, 50.0, 50.0, 50.0, 500.0};
  const double ridge = relaxed ? kRelaxedBallRidge : kCollapseRidge;
  for (const double f : kFactors) {
    const int u = vertexOut;
    std::vector<int> ball;
    KYT_CHECK(relax::BallTetras(k, u, ball));
    if (ball.empty()) return kOk;
    int w = 0;
    double smallest = 1e30, largest = 0.0;
    for (const int t : ball) {
      if (!kernel::IsLiveTetra(m, t)) continue;
      const double measure = KernelMesh::CachedTetraMeasure(k, t);
      if (measure < smallest) {
        smallest = measure;
        w = t;
      }
      largest = std::max(largest, measure);
    }
    if (w == 0) return kFailed;
    // Measures 0.01 and 0.1 pass the factor 5 (0.05 is not above 0.1) but stop at 50 (0.5 is):
    // later rounds demand a worse tetrahedron.
    if (f * smallest > largest) return kOk;
    int corners[4];
    CopyCorners(k, w, corners);
    bool next = false;
    for (int i = 0; i < 4 && !next; ++i) {
      const int p = corners[i];
      if (p == u || IsCrackFrontVertex(p)) continue;
      for (int j = i + 1; j < 4; ++j) {
        bool collapsed = false;
        KYT_CHECK(CollapseEdge(r, p, corners[j], ridge, collapsed));
        if (collapsed) {
          did = true;
          next = true;
          break;
        }
        if (!kernel::IsLiveTetra(m, w)) return kOk;
        // The copied corners no longer match, so the round is dropped and the next one begins from
        // a new ball.
        if (!relax::SameCorners(k, w, corners)) {
          extra = true;
          next = true;
          break;
        }
      }
    }
    if (!next) return kOk;
  }
  return kOk;
}

// Merges v along the free boundary into the nearer neighbour first, then tries the other. Unlike
// the other collapses that remove v, success returns vertexOut 0 instead of the survivor, which
// tells the caller that v no longer exists.
int VertexMorphContext::CollapseFreeEdgeAtVertex(LocalRemesher& r, int v, bool& did, int& vertexOut) {
  did = false;
  vertexOut = v;
  const Kernel& k = *kernel;
  int free[2] = {0, 0};
  int n = 0;
  for (const int e : relax::VertexEdges(k, v)) {
    if (KernelMesh::CountEdgeTriangles(k, e) != 1) continue;
    // The array holds two edges, so the search must end at the second.
    free[n++] = e;
    if (n == 2) break;
  }
  if (n == 0) return kOk;
  if (n == 2) {
    const double l0 = SquaredEdgeLength(k, v, relax::OtherEnd(k, free[0], v));
    const double l1 = SquaredEdgeLength(k, v, relax::OtherEnd(k, free[1], v));
    if (l1 < l0) std::swap(free[0], free[1]);
  }
  for (int i = 0; i < n; ++i) {
    KYT_CHECK(CollapseEdge(r, v, relax::OtherEnd(k, free[i], v), kFreeEdgeRidge, did));
    if (did) {
      vertexOut = 0;
      return kOk;
    }
  }
  return kOk;
}

}  // namespace kyt::volume
