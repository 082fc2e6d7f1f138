// The walk of an open front's end vertex over the body's outer boundary, to a vertex or an
// edge of a feature line.
#include <cmath>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/point_segment_distance.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "volume/morphing/morph_mesh.hpp"
#include "volume/morphing/point_in_triangle.hpp"
#include "volume/morphing/relaxation/relax_support.hpp"
#include "volume/morphing/tracing/front_tracer.hpp"
#include "volume/morphing/tracing/morph_lookups.hpp"

namespace kyt::volume {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// Follows a segment over the outer boundary by projecting its fixed end point onto one triangle
// after another and stepping over the side where the projection falls outside.
// FirstSurfaceTriangle picks the start, StepOnSurface makes each move, and TraceAlongSurface loops
// over them and writes the placement into the request. One triangle stamp per walk marks the
// visited triangles, so that a return to any of them ends the loop. The feature tests decide
// whether a vertex or edge reached that way counts, and the segment helpers find it when the walk
// stops short of the end point.
constexpr double kSteepest = 0.866;       // |n . d| from here on: steeper than 60 degrees
constexpr double kCornerSlack = 0.349;    // radians, the angle-sum test of the start corner
constexpr double kClamp = 0.999999;
constexpr double kInsideTolerance = 1e-8;
constexpr double kFoldFactor = 0.33;      // of the reference length
constexpr double kEndParameter = 0.01;    // a vertex at an end of [S, P]
constexpr double kVertexSnap = 0.01;
constexpr double kEdgeSnap = 0.05;

// Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN; the
// clamp keeps the argument inside its domain.
double Clamped(double x) { return x > kClamp ? kClamp : x < -kClamp ? -kClamp : x; }

void Copy3(const double* from, double* to) {
  for (int i = 0; i < 3; ++i) to[i] = from[i];
}

// The unclamped parameter of p's projection on [s, e].
double SegmentParameter(const double* p, const double* s, const double* e) {
  double t = 0.0;
  kernel::PointSegmentDistance(p, s, e, &t, nullptr);
  return t;
}

// tol is a fraction of the segment's length, not a distance: 0.01 accepts parameters from -0.01 to
// 0.01 and from 0.99 to 1.01.
bool NearAnEnd(double t, double tol) { return std::fabs(t) <= tol || std::fabs(t - 1.0) <= tol; }

}  // namespace

// An edge without exactly two triangles is a feature at any angle, for instance where three
// surface sheets meet. Only a plain two-triangle edge is judged by its fold, and an angle equal to
// the limit does not count.
bool FrontTracer::IsFeatureEdge(int e, double angle) const {
  const Kernel& k = *kernel;
  if (e < 1 || e > k.mesh.edgeCount) return false;
  if (KernelMesh::CountEdgeTriangles(k, e) != 2) return true;
  const int t1 = KernelMesh::GetEdgeTriangle(k, e, 1);
  const int t2 = KernelMesh::GetEdgeTriangle(k, e, 2);
  return KernelMesh::TriangleDihedralAngle(k, t1, t2) > angle;
}

// A pair of vertices without an edge is no feature, so callers that must tell the two cases apart
// look the edge up themselves.
bool FrontTracer::IsFeatureEdgeBetween(int a, int b, double angle) const {
  const int e = MorphMesh::FindEdgeOfPair(*kernel, a, b);
  return e != 0 && IsFeatureEdge(e, angle);
}

// One feature edge among the incident ones is enough, so the end of a feature line counts as well
// as its inner vertices.
bool FrontTracer::IsOnFeatureLine(int v, double angle) const {
  const Kernel& k = *kernel;
  if (v < 1 || v > k.mesh.vertexCount) return false;
  const int edges = KernelMesh::CountVertexEdges(k, v);
  for (int i = 1; i <= edges; ++i) {
    if (IsFeatureEdge(KernelMesh::GetVertexEdge(k, v, i), angle)) return true;
  }
  return false;
}

// Ranks the outer triangles around v by how flat d, a unit vector, lies to them. A triangle whose
// corner at v holds the direction beats every other one; the flattest of the rest is the fallback.
// The list is freed on both ways out after its creation, and a new early return has to do the
// same.
int FrontTracer::FirstSurfaceTriangle(int v, const double* d, int& triangle) {
  Kernel& k = *kernel;
  triangle = 0;
  if (v < 1 || v > k.mesh.vertexCount) return kFailed;
  kernel::IntList* list = kernel::IntList::Create(32);
  if (list == nullptr) return kNoMemory;
  const int code = MorphMesh::CollectVertexTriangles(k, v, list);
  if (code != kOk) {
    kernel::IntList::Free(list);
    return code;
  }
  // Candidates that get as far as the comparison have |n . d| below 0.866, so 2.0 means that
  // nothing has been found yet.
  double bestInCorner = 2.0, bestAny = 2.0;
  int answer = 0, fallback = 0;
  for (int i = 0; i < list->count; ++i) {
    const int t = list->data[i];
    if (!MorphMesh::IsOuterBoundaryTriangle(k, t)) continue;
    const int* tv = kernel::TriangleVertices(k.mesh, t);
    double n[3];
    kernel::TriangleUnitNormal(kernel::VertexPoint(k.mesh, tv[0]), kernel::VertexPoint(k.mesh, tv[1]),
                               kernel::VertexPoint(k.mesh, tv[2]), n);
    const double nd = kernel::Dot3(n, d);
    const double c = std::fabs(nd);
    // c is the sine of the angle between d and the triangle's plane. The absolute value makes the
    // test independent of the triangle's orientation.
    if (c >= kSteepest) continue;
    int p = 0, q = 0;
    if (!relax::OtherCorners(k, t, v, p, q)) continue;
    double dp[3], e1[3], e2[3];
    for (int j = 0; j < 3; ++j) dp[j] = d[j] - nd * n[j];
    if (!relax::UnitVector(k, v, p, e1) || !relax::UnitVector(k, v, q, e2)) continue;
    double x1 = kernel::Dot3(e1, e2), x3 = kernel::Dot3(dp, e1), x2 = kernel::Dot3(dp, e2);
    // Drops triangles behind the direction: those with both sides pointing away from it, and at an
    // acute corner those with even one side doing so.
    if ((x3 < 0.0 && x2 < 0.0) || (x1 > 0.0 && (x3 < 0.0 || x2 < 0.0))) continue;
    x1 = Clamped(x1);
    x3 = Clamped(x3);
    x2 = Clamped(x2);
    // Inside the corner the two partial angles add up to the corner angle. For d in the plane, a
    // 90 degree corner split into 30 and 60 gives 0, while d lying 5 degrees outside a 60 degree
    // corner gives |60 - 5 - 65| = 10 degrees, or 0.175, which the slack still accepts.
    if (std::fabs(std::acos(x1) - std::acos(x3) - std::acos(x2)) < kCornerSlack && c < bestInCorner) {
      answer = t;
      bestInCorner = c;
    }
    if (c < bestAny) {
      fallback = t;
      bestAny = c;
    }
  }
  kernel::IntList::Free(list);
  triangle = answer != 0 ? answer : fallback;
  return triangle != 0 ? kOk : kFailed;
}

// p receives the projection of e onto t's plane whether or not it falls inside. kOk with next 0
// means that the side crossed has no other outer-boundary triangle, so callers must test next
// before using it.
int FrontTracer::StepOnSurface(const double* e, int t, double* p, bool& inside, int& next) {
  Kernel& k = *kernel;
  inside = false;
  next = 0;
  if (t < 1 || t > k.mesh.triangleCount) return kFailed;
  const int* tv = kernel::TriangleVertices(k.mesh, t);
  const double* corner[3] = {kernel::VertexPoint(k.mesh, tv[0]), kernel::VertexPoint(k.mesh, tv[1]),
                             kernel::VertexPoint(k.mesh, tv[2])};
  double n[3], ea[3];
  kernel::TriangleUnitNormal(corner[0], corner[1], corner[2], n);
  kernel::Sub3(e, corner[0], ea);
  const double h = kernel::Dot3(ea, n);
  // The end point itself is projected each time, not the previous p, so errors do not add up along
  // the walk. Flipping n also flips h, which leaves p unchanged.
  for (int i = 0; i < 3; ++i) p[i] = e[i] - h * n[i];
  int side = PointInTriangle(corner[0], corner[1], corner[2], p, kInsideTolerance);
  if (side == kInTriangle) {
    inside = true;
    return kOk;
  }
  // The side the point left t by: the one the line from the centroid to it crosses.
  const double tol = wideTolerance != 0 ? 0.01 : 0.001;
  const int sides[3][2] = {{0, 1}, {0, 2}, {1, 2}};  // (A, B), (A, C), (B, C)
  int exit = -1;
  double g[3];
  if (TriangleCentroid(corner[0], corner[1], corner[2], g)) {
    // The centroid lies inside, so the line to an outside point has to leave through a side. Near
    // a corner two sides can pass within tol, and the first in the order of `sides` wins.
    for (int i = 0; i < 3 && exit < 0; ++i) {
      double x[3];
      const double* u = corner[sides[i][0]];
      const double* w = corner[sides[i][1]];
      if (LineIntersection(g, p, u, w, x) && InWidenedBox(x, g, p, tol) && InWidenedBox(x, u, w, tol)) exit = i;
    }
  }
  if (exit < 0) {
    // A point far beyond the triangle is pulled back toward its farthest corner first.
    double longest = 0.0;
    for (const auto& s : sides) longest = std::fmax(longest, kernel::SquaredDistance3(corner[s[0]], corner[s[1]]));
    int farCorner = 0;
    double farthest = kernel::SquaredDistance3(p, corner[0]);
    for (int i = 1; i < 3; ++i) {
      const double d = kernel::SquaredDistance3(p, corner[i]);
      if (d > farthest) {
        farthest = d;
        farCorner = i;
      }
    }
    // Both values are squared lengths. With longest = 4 and farthest = 44, f is 4.4 / 44 = 0.1,
    // which puts the pulled point at a tenth of its former distance from the far corner.
    if (farthest > 1.1 * longest) {
      double pulled[3];
      const double f = 1.1 * longest / farthest;
      for (int i = 0; i < 3; ++i) pulled[i] = corner[farCorner][i] + (p[i] - corner[farCorner][i]) * f;
      const int again = PointInTriangle(corner[0], corner[1], corner[2], pulled, kInsideTolerance);
      // Only an answer that names a side replaces the first one; a pulled point that lands inside
      // the triangle leaves `side` as it was.
      if (again == kOutsideAcrossBC || again == kOutsideAcrossAC || again == kOutsideAcrossAB) side = again;
    }
    // The exit numbers index `sides`, where 2 is (B, C), 1 is (A, C) and 0 is (A, B). Reordering
    // that table means changing these as well.
    if (side == kOutsideAcrossBC) {
      exit = 2;
    } else if (side == kOutsideAcrossAC) {
      exit = 1;
    } else if (side == kOutsideAcrossAB) {
      exit = 0;
    } else {
      return kFailed;
    }
  }
  const int edge = MorphMesh::FindEdgeOfPair(k, tv[sides[exit][0]], tv[sides[exit][1]]);
  const int triangles = edge != 0 ? KernelMesh::CountEdgeTriangles(k, edge) : 0;
  // An edge may carry more than two triangles where inner surfaces meet the boundary, so the
  // neighbour is searched for and not simply taken as the second entry.
  for (int j = 1; j <= triangles; ++j) {
    const int other = KernelMesh::GetEdgeTriangle(k, edge, j);
    if (other != t && MorphMesh::IsOuterBoundaryTriangle(k, other)) {
      next = other;
      break;
    }
  }
  return kOk;
}

bool FrontTracer::VertexAtSegmentEnd(const double* s, const double* p, int t, int& vertex) const {
  vertex = 0;
  const Kernel& k = *kernel;
  if (t < 1 || t > k.mesh.triangleCount) return false;
  const int* tv = kernel::TriangleVertices(k.mesh, t);
  // Corners are tried in their stored order and either end of the segment counts; the first match
  // is returned.
  for (int i = 0; i < 3; ++i) {
    if (NearAnEnd(SegmentParameter(kernel::VertexPoint(k.mesh, tv[i]), s, p), kEndParameter)) {
      vertex = tv[i];
      return true;
    }
  }
  return false;
}

bool FrontTracer::EdgeCrossedBySegment(const double* s, const double* p, int t, double* crossing, int& e1,
                                       int& e2) const {
  e1 = e2 = 0;
  const Kernel& k = *kernel;
  if (t < 1 || t > k.mesh.triangleCount) return false;
  const int* tv = kernel::TriangleVertices(k.mesh, t);
  const double tol = wideTolerance != 0 ? 0.01 : 0.001;
  const int sides[3][2] = {{0, 1}, {1, 2}, {2, 0}};  // (a, b), (b, c), (c, a)
  for (const auto& side : sides) {
    const int u = tv[side[0]], w = tv[side[1]];
    // tol is an absolute length that does not scale with the reference length. `crossing` is left
    // unset when no side is hit.
    if (SegmentsCross(s, p, kernel::VertexPoint(k.mesh, u), kernel::VertexPoint(k.mesh, w), crossing, tol)) {
      e1 = u;
      e2 = w;
      return true;
    }
  }
  return false;
}

// Relies on Trace having set `found` to 0, since the ends that merely place the target in a
// triangle do not touch it. r.direction is expected to be a unit vector, as r.length alone scales
// it to the end point.
int FrontTracer::TraceAlongSurface(MorphRequest& r) {
  Kernel& k = *kernel;
  if (k.mesh.triangleMarks == nullptr) return kFailed;
  const int v = static_cast<int>(r.vertex);
  const double* s = r.origin;
  int t = 0;
  int code = FirstSurfaceTriangle(v, r.direction, t);
  if (code != kOk) return code;
  if (t == 0) return kFailed;
  const int stamp = KernelMesh::NextTriangleStamp(k);
  kernel::TriangleMark(k.mesh, t) = stamp;
  double e[3], p[3];
  for (int i = 0; i < 3; ++i) e[i] = s[i] + r.length * r.direction[i];
  const double foldDistance = kFoldFactor * referenceLength;

  // The found placements: at a vertex and on an edge, the anchor of the clearance on the
  // target.
  auto atVertex = [&](int w) {
    Copy3(kernel::VertexPoint(k.mesh, w), r.target);
    Copy3(r.target, r.anchor);
    found = 1;
    // Away from a feature line only target, anchor and `found` change; the placement fields keep
    // what they held.
    if (IsOnFeatureLine(w, kFeatureAngle)) {
      r.placement = kPlacedAtVertex;
      r.frontVertex = static_cast<std::uint32_t>(w);
    }
    return kOk;
  };
  auto onEdge = [&](int e1, int e2, const double* crossing) {
    Copy3(crossing, r.target);
    Copy3(r.target, r.anchor);
    found = 1;
    const int edge = MorphMesh::FindEdgeOfPair(k, e1, e2);
    if (edge == 0) return kFailed;
    if (IsFeatureEdge(edge, kFeatureAngle)) {
      r.placement = kPlacedOnEdge;
      r.placementEdge = static_cast<std::uint32_t>(edge);
    }
    return kOk;
  };
  auto endAt = [&](int last) {
    r.placementTriangle = static_cast<std::uint32_t>(last);
    int w = 0, e1 = 0, e2 = 0;
    double crossing[3];
    // The vertex goes first because a segment through a corner also crosses the sides that meet
    // there, and would otherwise be reported on an edge.
    if (VertexAtSegmentEnd(s, p, last, w)) return atVertex(w);
    if (EdgeCrossedBySegment(s, p, last, crossing, e1, e2)) return onEdge(e1, e2, crossing);
    r.placement = kPlacedInTriangle;
    Copy3(p, r.target);
    return kOk;
  };

  for (;;) {
    bool inside = false;
    int next = 0;
    code = StepOnSurface(e, t, p, inside, next);
    if (code != kOk) return code;
    if (inside) {
      // The end point lies on t: usable only at a feature vertex or on a feature edge.
      found = 0;
      r.placementTriangle = static_cast<std::uint32_t>(t);
      r.placement = kPlacedInTriangle;
      Copy3(p, r.target);
      const int* tv = kernel::TriangleVertices(k.mesh, t);
      int w = 0, e1 = 0, e2 = 0;
      double q[3];
      if (MorphMesh::SnapToVertex(k, p, v, tv[0], tv[1], tv[2], nullptr, referenceLength, false, kVertexSnap,
                                  kVertexSnap, w)) {
        // A close vertex off every feature line ends the trace with `found` 0; the edges are not
        // tried after it.
        if (!IsOnFeatureLine(w, kFeatureAngle)) return kOk;
        r.placement = kPlacedAtVertex;
        r.frontVertex = static_cast<std::uint32_t>(w);
        // At a vertex the target remains the projected point p, while the edge case below moves it
        // to q, the nearest point of the edge.
        Copy3(r.target, r.anchor);
        found = 1;
      } else if (MorphMesh::SnapToEdge(k, p, tv[0], tv[1], tv[2], 0, 0, referenceLength, kEdgeSnap, q, e1, e2)) {
        const int edge = MorphMesh::FindEdgeOfPair(k, e1, e2);
        if (edge == 0) return kFailed;
        if (IsFeatureEdge(edge, kFeatureAngle)) {
          r.placement = kPlacedOnEdge;
          r.placementEdge = static_cast<std::uint32_t>(edge);
          Copy3(q, r.target);
          Copy3(q, r.anchor);
          found = 1;
        }
      }
      return kOk;
    }
    if (next == 0 || kernel::TriangleMark(k.mesh, next) == stamp) return endAt(t);
    // The second test measures how far the end point stands off t's plane: with a reference length
    // of 2, more than 0.66 counts as a fold even if the two triangles are nearly flat to each
    // other.
    if (KernelMesh::TriangleDihedralAngle(k, t, next) > kFeatureAngle ||
        std::sqrt(kernel::SquaredDistance3(e, p)) > foldDistance) {
      // A fold: stop at the edge t shares with the next triangle.
      r.placementTriangle = static_cast<std::uint32_t>(t);
      const int shared = MorphMesh::SharedEdge(k, t, next);
      if (shared == 0) return endAt(t);
      const int* ev = kernel::EdgeVertices(k.mesh, shared);
      const int pq[2] = {ev[0], ev[1]};
      // These are fractions of the segment: 0.3 accepts a vertex projecting as far as 30 percent
      // away from either end.
      const double vertexTol = wideTolerance != 0 ? 0.3 : 0.01;
      for (const int w : pq) {
        if (NearAnEnd(SegmentParameter(kernel::VertexPoint(k.mesh, w), s, p), vertexTol)) return atVertex(w);
      }
      const double edgeTol = wideTolerance != 0 ? 0.01 : 0.001;
      const double* pp = kernel::VertexPoint(k.mesh, pq[0]);
      const double* pq1 = kernel::VertexPoint(k.mesh, pq[1]);
      double crossing[3];
      if (LineIntersection(s, p, pp, pq1, crossing) && InWidenedBox(crossing, s, p, edgeTol) &&
          InWidenedBox(crossing, pp, pq1, edgeTol)) {
        return onEdge(pq[0], pq[1], crossing);
      }
      // Neither an end of the shared edge nor the edge itself is met, so the target stays on t and
      // `found` stays 0.
      r.placement = kPlacedInTriangle;
      Copy3(p, r.target);
      return kOk;
    }
    kernel::TriangleMark(k.mesh, next) = stamp;
    t = next;
  }
}

}  // namespace kyt::volume
