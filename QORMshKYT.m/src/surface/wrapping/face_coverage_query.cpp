/*
 * Walks the tetrahedra outward from one source face and gathers the surface faces near it,
 * covering it or meeting it at a concave edge. Each walking operation starts with StartWalk, pops
 * a tetrahedron, marks it, records it as crossed and tests its four faces. A face without a
 * surface triangle that passes the tests is crossed by PushAcross, while one with a triangle ends
 * the walk there and may go into hitSet_. The coverage operations project each face onto a plane
 * through the source's centre, and ComputeCoverage also measures the overlap in the lists of
 * WorkArea. The concave-edge search rotates around the source's edges instead and takes no marks.
 */
#include "surface/wrapping/face_coverage_query.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/geometry/closest_points.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/vertex_triples.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/storage/tetra_faces.hpp"

namespace kyt::kernel {

using Point3 = std::array<double, 3>;

// The source frame and the point lists of the face being examined.
struct FaceCoverageQuery::WorkArea {
  // ComputeCoverage sets the frame once per source face, and the legacy computation sets only the
  // centre. The lists below are refilled for every face examined, so Clear leaves the frame alone.
  double centre[3] = {0, 0, 0};
  double u[3] = {0, 0, 0};
  double v[3] = {0, 0, 0};
  double uvNorm = 0.0;  // |u x v|
  std::vector<Point3> points3;
  std::vector<PlanePoint> points2;
  // In ComputeCoverage kept and kept3 hold the same distinct points in the same order, one in the
  // plane and one in space. The legacy computation fills kept3 only.
  std::vector<PlanePoint> kept;
  std::vector<Point3> kept3;
  std::vector<int> hullOrder;

  void Clear() {
    points3.clear();
    points2.clear();
    kept.clear();
    kept3.clear();
    hullOrder.clear();
  }
};

namespace {

// Faces of the wrap's surface facing each other: dot of the normals below this.
constexpr double kFacingDot = -0.2;
// Components of a unit vector this close to 0 do not decide the behind test.
constexpr double kBehindComponent = 0.001;
constexpr double kHullCross = 1e-10;
// The front test needs a direction between the two closest points, and a gap no longer than this
// gives none.
constexpr double kNearUnit = 1e-8;
constexpr double kFrontDot = 0.2;
// Slightly above 0, so that two faces meeting at a right angle still pass the first part of
// AreFacing.
constexpr double kConcaveDot = 0.01;

// Vertex ids and points of local face `face` of t, in kFaceTableA order.
void FaceOf(const Kernel& k, int t, int face, int ids[3], const double* p[3]) {
  const int* tv = TetraVertices(k.mesh, t);
  for (int i = 0; i < 3; ++i) {
    ids[i] = tv[kFaceTableA[face][i] - 1];
    p[i] = VertexPoint(k.mesh, ids[i]);
  }
}

void Centroid(const double* const p[3], double* g) {
  for (int i = 0; i < 3; ++i) g[i] = (p[0][i] + p[1][i] + p[2][i]) / 3.0;
}

// The cross product of the two edges that avoid the longest one, oriented as
// (p1 - p0) x (p2 - p0), normalised when its length is positive.
void AvoidLongestNormal(const double* const p[3], double* m) {
  // Edge i joins the two vertices other than vertex i.
  double l[3];
  for (int i = 0; i < 3; ++i) l[i] = SquaredDistance3(p[(i + 1) % 3], p[(i + 2) % 3]);
  int apex = 0;
  if (l[1] > l[apex]) apex = 1;
  if (l[2] > l[apex]) apex = 2;
  // The two edges leaving the vertex opposite the longest edge, in cyclic order.
  double e1[3], e2[3];
  Sub3(p[(apex + 1) % 3], p[apex], e1);
  Sub3(p[(apex + 2) % 3], p[apex], e2);
  Cross3(e1, e2, m);
  const double len = std::sqrt(SquaredNorm3(m));
  if (len > 0.0) {
    for (int i = 0; i < 3; ++i) m[i] /= len;
  }
}

// Twice the signed area of triangle o, a, b: positive when b lies to the left of the line from o
// to a.
double Cross2(const FaceCoverageQuery::PlanePoint& o, const FaceCoverageQuery::PlanePoint& a,
              const FaceCoverageQuery::PlanePoint& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Shoelace sum over the closed outline, so the points must be in order around it. Fewer than three
// points give 0.
double PolygonArea(const std::vector<FaceCoverageQuery::PlanePoint>& polygon) {
  double twice = 0.0;
  for (std::size_t i = 0, n = polygon.size(); i < n; ++i) {
    const auto& a = polygon[i];
    const auto& b = polygon[(i + 1) % n];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::fabs(twice) / 2.0;
}

// The face's vertices projected along n (nn = n . n, not 0) onto the plane through
// `centre` normal to n.
void ProjectAlong(const double* const q[3], const double* centre, const double* n, double nn, double out[3][3]) {
  for (int i = 0; i < 3; ++i) {
    double cq[3];
    Sub3(centre, q[i], cq);
    // s is the multiple of n that brings the vertex into the plane. For centre (0,0,0), n =
    // (0,0,2) and a vertex at height 6, s = -12 / 4 = -3, and the vertex moves by -6 to height 0.
    const double s = Dot3(cq, n) / nn;
    for (int c = 0; c < 3; ++c) out[i][c] = q[i][c] + s * n[c];
  }
}

bool SharesVertex(const int a[3], const int b[3]) {
  for (int i = 0; i < 3; ++i) {
    if (a[i] == b[0] || a[i] == b[1] || a[i] == b[2]) return true;
  }
  return false;
}

// Whether some point lies within `distance` of the face's plane along N, and whether the
// face lies behind the source seen from some point.
struct Reach {
  bool within = false;
  bool behind = false;
};

// m is the face's normal and n the viewing direction. Both flags are gathered over all the points,
// so a single point is enough to set either.
Reach ReachOf(const std::vector<Point3>& points, const double* n, const double* centroid, const double* m,
              double distance) {
  Reach r;
  const double nm = Dot3(n, m);
  // The direction runs parallel to the face's plane, or m is zero, so no line along n meets the
  // plane at one point.
  if (nm == 0.0) return r;
  const double nLength = std::sqrt(SquaredNorm3(n));
  for (const Point3& x : points) {
    double cx[3];
    Sub3(centroid, x.data(), cx);
    // x + lambda n lies on the face's plane. lambda counts multiples of n, so it is a length only
    // when n has unit length.
    const double lambda = Dot3(cx, m) / nm;
    if (lambda * lambda <= distance * distance) r.within = true;
    const double length = std::fabs(lambda) * nLength;
    // A point already on the plane has no direction towards it and cannot decide the behind test.
    if (!(length > 0.0)) continue;
    double w[3];
    bool decided = true;
    for (int i = 0; i < 3; ++i) {
      w[i] = lambda * n[i] / length;
      if (std::fabs(w[i]) < kBehindComponent) decided = false;
    }
    if (decided && Dot3(w, n) < kFacingDot) r.behind = true;
  }
  return r;
}

}  // namespace

FaceCoverageQuery::FaceCoverageQuery(Kernel& k) : kernel_(&k), work_(std::make_unique<WorkArea>()) {}

// Defined here, where WorkArea is complete, because the unique_ptr must be able to delete it.
FaceCoverageQuery::~FaceCoverageQuery() = default;

// The walk stack and the work lists need no clearing here, since the operations that use them
// empty them first.
void FaceCoverageQuery::Reset() {
  crossedSet_.clear();
  hitSet_.clear();
  records_.clear();
  crossedList_.clear();
}

double FaceCoverageQuery::Tolerance2() const {
  // Squared so that it compares directly with squared distances: a resolution of 1e-6 gives 2e-6
  // and a result of 4e-12.
  const double tol = 2.0 * kernel_->mesh.options.numericalResolution;
  return tol * tol;
}

void FaceCoverageQuery::StartWalk(int t, int face) {
  Kernel& k = *kernel_;
  // Without the mark array every walk would revisit its tetrahedra without end.
  if (k.mesh.tetraMarks == nullptr && KernelMesh::RequestTetraMarks(k) != 0) throw std::bad_alloc();
  // A tetrahedron counts as visited only while its mark equals mark_, so a new stamp starts a walk
  // without wiping the array.
  mark_ = KernelMesh::NewTetraStamp(k);
  walk_.clear();
  walk_.emplace_back(t, face);
}

void FaceCoverageQuery::RecordCrossed(int t, bool fromVersion5) {
  if (fromVersion5) {
    crossedSet_.insert(t);
  } else {
    crossedList_.push_back(t);
  }
}

// Pushes the neighbour together with its own local number for the shared face, which
// CollectNearFaces uses to avoid testing the entry face again. Nothing is pushed where the
// neighbour is absent or does not hold the three vertices.
void FaceCoverageQuery::PushAcross(int t, int face, const int* faceVertices) {
  const MeshStore& m = kernel_->mesh;
  if (m.tetraNeighbours == nullptr) return;
  const int n = TetraNeighbours(m, t)[face - 1];
  if (n <= 0) return;
  const int across = TetFaceOfTriangle(TetraVertices(m, n), faceVertices);
  if (across != 0) walk_.emplace_back(n, across);
}

void FaceCoverageQuery::AddPolygonPoint(const double* x) {
  WorkArea& w = *work_;
  double cx[3];
  Sub3(x, w.centre, cx);
  w.points3.push_back({x[0], x[1], x[2]});
  // The coordinates are dot products with the edges u and v, not lengths, so areas measured in
  // them must be scaled back by uvNorm. The index is the point's 1-based place in points3, which
  // holds only if both lists grow together.
  w.points2.push_back({Dot3(cx, w.u), Dot3(cx, w.v), static_cast<int>(w.points2.size()) + 1});
}

void FaceCoverageQuery::ComputeForFace(int t, int face, double distance) {
  double n[3] = {0, 0, 0};
  // Without this check FaceOf would read outside its tables. For an invalid face n stays zero, and
  // the computation called below rejects the face itself.
  if (IsLiveTetra(kernel_->mesh, t) && face >= 1 && face <= 4) {
    int ids[3];
    const double* p[3];
    FaceOf(*kernel_, t, face, ids, p);
    TriangleUnitNormal(p[0], p[1], p[2], n);
  }
  ComputeForTriangle(t, face, distance, n);
}

void FaceCoverageQuery::ComputeForTriangle(int t, int face, double distance, const double direction[3]) {
  if (kernel_->params.IsVersionAtLeast(4)) {
    ComputeCoverage(t, face, distance, direction);
  } else {
    ComputeCoverageLegacy(t, face, distance, direction);
  }
}

namespace {

// The overlap points of the projected face q with the source triangle p: the projected
// vertices inside the source, unless all three are, the crossings of the projected edges
// with the source edges, and the source vertices inside the projected face.
template <class Add>
void CollectOverlapPoints(const double* const p[3], const double* const q[3], double tol2, Add add) {
  // The same corner can be added several times, once as a vertex and again as an edge crossing, so
  // callers must drop repeated points.
  int inside = 0;
  for (int i = 0; i < 3; ++i) {
    if (KernelMesh::PointTriangleSquaredDistance(q[i], p[0], p[1], p[2]) < tol2) {
      add(q[i]);
      ++inside;
    }
  }
  // With the whole projected face inside the source, its three vertices already are the overlap.
  if (inside == 3) return;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double x[3];
      // Projected edges q0q1, q1q2, q2q0 against source edges p1p2, p2p0, p0p1.
      if (SegmentsIntersect(q[i], q[(i + 1) % 3], p[(j + 1) % 3], p[(j + 2) % 3], tol2, x)) add(x);
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (KernelMesh::PointTriangleSquaredDistance(p[i], q[0], q[1], q[2]) < tol2) add(p[i]);
  }
}

}  // namespace

void FaceCoverageQuery::ComputeCoverage(int t, int face, double distance, const double direction[3]) {
  Kernel& k = *kernel_;
  const bool fromVersion5 = k.params.IsVersionAtLeast(5);
  if (!IsLiveTetra(k.mesh, t) || face < 1 || face > 4) return;
  const double tol2 = Tolerance2();
  const double n[3] = {direction[0], direction[1], direction[2]};
  const double nn = Dot3(n, n);
  int sourceIds[3];
  const double* p[3];
  FaceOf(k, t, face, sourceIds, p);
  WorkArea& w = *work_;
  Centroid(p, w.centre);
  Sub3(p[1], p[0], w.u);
  Sub3(p[2], p[0], w.v);
  double uv[3];
  Cross3(w.u, w.v, uv);
  w.uvNorm = std::sqrt(SquaredNorm3(uv));
  const double area = TriangleArea(p[0], p[1], p[2]);
  StartWalk(t, face);
  while (!walk_.empty()) {
    const int tt = walk_.back().first;
    walk_.pop_back();
    // A tetrahedron can be pushed through several faces before it is popped, so the mark is tested
    // here and not when pushing.
    if (TetraMark(k.mesh, tt) == mark_) continue;
    TetraMark(k.mesh, tt) = mark_;
    RecordCrossed(tt, fromVersion5);
    for (int j = 1; j <= 4; ++j) {
      int ids[3];
      const double* q[3];
      FaceOf(k, tt, j, ids, q);
      // The source face in its own orientation.
      if (CompareTriangleOrientation(ids, sourceIds) == 1) continue;
      w.Clear();
      double centroid[3], m[3];
      Centroid(q, centroid);
      AvoidLongestNormal(q, m);
      // With a zero direction no face is crossed, so the walk ends after the source tetrahedron.
      if (nn == 0.0) continue;
      double projected[3][3];
      ProjectAlong(q, w.centre, n, nn, projected);
      const double* qp[3] = {projected[0], projected[1], projected[2]};
      CollectOverlapPoints(p, qp, tol2, [this](const double* x) { AddPolygonPoint(x); });
      for (const PlanePoint& x : w.points2) {
        const bool repeated = std::any_of(w.kept.begin(), w.kept.end(), [&](const PlanePoint& y) {
          return (x.x - y.x) * (x.x - y.x) + (x.y - y.y) * (x.y - y.y) < tol2;
        });
        if (repeated) continue;
        w.kept.push_back(x);
        w.kept3.push_back(w.points3[x.index - 1]);
      }
      // Contact at a corner or along an edge encloses no area, so the face is neither hit nor
      // crossed. This keeps the walk inside the column swept by the source.
      if (w.kept.size() < 3) continue;
      const Reach reach = ReachOf(w.kept3, n, centroid, m, distance);
      if (!reach.within) continue;
      // A face with a triangle stops the walk even when it fails the facing test, so nothing
      // hidden behind it is reached through it.
      if (KernelMesh::FindTriangleOfSurfaceVertexArray(k, ids) != 0) {
        if (Dot3(n, m) < kFacingDot && !reach.behind) {
          // Plane coordinates enlarge areas by the factor |u x v|, and dividing by uvNorm undoes
          // this. With u = (2,0,0) and v = (0,3,0), uvNorm is 6 and the source area 3. A full
          // cover has a hull area of 18, and 100 * (18 / 6) / 3 gives 100 percent.
          const double hullArea = PolygonArea(ConvexHull(w.kept, &w.hullOrder));
          // A degenerate source has no share to give.
          const double percentage =
              w.uvNorm > 0.0 && area > 0.0 ? 100.0 * (hullArea / w.uvNorm) / area : 0.0;
          // One walk records a face at most once, but records_ does not filter repeats across
          // operations as hitSet_ does. Without a Reset, TotalPercentage would add a face found
          // twice two times.
          records_.push_back({percentage, j, tt});
          hitSet_.emplace(tt, j);
        }
        continue;
      }
      PushAcross(tt, j, ids);
    }
  }
}

void FaceCoverageQuery::ComputeCoverageLegacy(int t, int face, double distance, const double direction[3]) {
  Kernel& k = *kernel_;
  if (!IsLiveTetra(k.mesh, t) || face < 1 || face > 4) return;
  const double tol2 = Tolerance2();
  const double n[3] = {direction[0], direction[1], direction[2]};
  const double nn = Dot3(n, n);
  int sourceIds[3];
  const double* p[3];
  FaceOf(k, t, face, sourceIds, p);
  WorkArea& w = *work_;
  Centroid(p, w.centre);
  StartWalk(t, face);
  while (!walk_.empty()) {
    const int tt = walk_.back().first;
    walk_.pop_back();
    if (TetraMark(k.mesh, tt) == mark_) continue;
    TetraMark(k.mesh, tt) = mark_;
    crossedList_.push_back(tt);
    for (int j = 1; j <= 4; ++j) {
      int ids[3];
      const double* q[3];
      FaceOf(k, tt, j, ids, q);
      if (CompareTriangleOrientation(ids, sourceIds) == 1) continue;
      w.Clear();
      double centroid[3], m[3];
      Centroid(q, centroid);
      AvoidLongestNormal(q, m);
      if (nn == 0.0) continue;
      double projected[3][3];
      ProjectAlong(q, w.centre, n, nn, projected);
      const double* qp[3] = {projected[0], projected[1], projected[2]};
      CollectOverlapPoints(p, qp, tol2, [&w](const double* x) { w.points3.push_back({x[0], x[1], x[2]}); });
      // The order decides which of several close points survives: the one nearest the origin, or
      // the one collected first when the norms are equal.
      std::stable_sort(w.points3.begin(), w.points3.end(),
                       [](const Point3& a, const Point3& b) { return SquaredNorm3(a.data()) < SquaredNorm3(b.data()); });
      for (const Point3& x : w.points3) {
        const bool repeated = std::any_of(w.kept3.begin(), w.kept3.end(),
                                          [&](const Point3& y) { return SquaredDistance3(x.data(), y.data()) < tol2; });
        if (!repeated) w.kept3.push_back(x);
      }
      if (w.kept3.size() <= 2) continue;
      const Reach reach = ReachOf(w.kept3, n, centroid, m, distance);
      if (!reach.within) continue;
      if (KernelMesh::FindTriangleOfSurfaceVertexArray(k, ids) != 0) {
        if (Dot3(n, m) < kFacingDot && !reach.behind) hitSet_.emplace(tt, j);
        continue;
      }
      PushAcross(tt, j, ids);
    }
  }
}

std::vector<FaceCoverageQuery::PlanePoint> FaceCoverageQuery::ConvexHull(std::vector<PlanePoint> points,
                                                                         std::vector<int>* order) {
  if (points.empty()) return {};
  std::size_t lowest = 0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const PlanePoint& a = points[i];
    const PlanePoint& b = points[lowest];
    if (a.y < b.y || (a.y == b.y && a.x < b.x)) lowest = i;
  }
  // The scan needs the pivot in front, which is why sorting starts at position 2 and never moves
  // position 0.
  std::swap(points[0], points[lowest]);
  const PlanePoint pivot = points[0];
  // Insertion sort: AngleLess is tolerant near collinearity, so it need not be a strict
  // weak order, which std::sort would require. The lists hold a handful of points.
  for (std::size_t i = 2; i < points.size(); ++i) {
    for (std::size_t j = i; j > 1 && AngleLess(pivot, points[j], points[j - 1]); --j) std::swap(points[j], points[j - 1]);
  }
  std::vector<PlanePoint> hull;
  // Of points on one ray from the pivot the nearer comes first and is popped when the farther
  // arrives. With pivot (0,0) followed by (1,0) and (2,0) the cross product is 0, so (1,0) is
  // dropped and only the ends stay.
  for (const PlanePoint& x : points) {
    while (hull.size() >= 2 && !(Cross2(hull[hull.size() - 2], hull.back(), x) > 0.0)) hull.pop_back();
    hull.push_back(x);
    if (order != nullptr) order->push_back(x.index);
  }
  return hull;
}

bool FaceCoverageQuery::AngleLess(const PlanePoint& pivot, const PlanePoint& a, const PlanePoint& b) {
  const double c = Cross2(pivot, a, b);
  if (std::fabs(c) > kHullCross) return c > 0.0;
  const double da = (a.x - pivot.x) * (a.x - pivot.x) + (a.y - pivot.y) * (a.y - pivot.y);
  const double db = (b.x - pivot.x) * (b.x - pivot.x) + (b.y - pivot.y) * (b.y - pivot.y);
  return da < db;
}

void FaceCoverageQuery::CollectNearFaces(int t, int face, double distance, bool frontOnly) {
  Kernel& k = *kernel_;
  const bool fromVersion5 = k.params.IsVersionAtLeast(5);
  if (!IsLiveTetra(k.mesh, t) || face < 1 || face > 4) return;
  const double d2 = distance * distance;
  int sourceIds[3];
  const double* p[3];
  FaceOf(k, t, face, sourceIds, p);
  // The front test reads the face's outward normal (kFaceTableB order, away from t): a
  // face in front of the source, on t's side, sees the source's closest point along it.
  double outward[3];
  TriangleUnitNormal(p[0], p[2], p[1], outward);
  StartWalk(t, face);
  while (!walk_.empty()) {
    const auto [tt, entered] = walk_.back();
    walk_.pop_back();
    if (TetraMark(k.mesh, tt) == mark_) continue;
    TetraMark(k.mesh, tt) = mark_;
    RecordCrossed(tt, fromVersion5);
    for (int j = 1; j <= 4; ++j) {
      // For the first tetrahedron this skips the source face itself, and for later ones the face
      // the walk came through.
      if (j == entered) continue;
      int ids[3];
      const double* q[3];
      FaceOf(k, tt, j, ids, q);
      const bool surface = KernelMesh::FindTriangleOfSurfaceVertexArray(k, ids) != 0;
      // Faces touching the source at a vertex are at distance 0 and would otherwise always count
      // as near. They also block the walk.
      if (surface && SharesVertex(ids, sourceIds)) continue;
      if (!surface) {
        double nearest = -1.0;
        for (int a = 0; a < 3; ++a) {
          for (int b = 0; b < 3; ++b) {
            const double s = SquaredDistance3(q[a], p[b]);
            if (nearest < 0.0 || s < nearest) nearest = s;
          }
        }
        // A cheap test before the exact one: a vertex pair within the distance proves that the
        // triangles are too. With distance 0.5, d2 is 0.25, so a pair at squared distance 0.16
        // lets the walk cross at once, while 0.36 still needs the closest points.
        if (nearest <= d2) {
          PushAcross(tt, j, ids);
          continue;
        }
      }
      double onSource[3], onFace[3];
      if (TriangleClosestPoints(p, q, onSource, onFace) > d2) continue;
      if (!surface) {
        PushAcross(tt, j, ids);
        continue;
      }
      if (frontOnly) {
        double to[3];
        Sub3(onSource, onFace, to);
        const double length = std::sqrt(SquaredNorm3(to));
        // Triangles that touch or cross give no usable direction and are dropped from the
        // front-only result.
        if (length <= kNearUnit) continue;
        for (double& c : to) c /= length;
        if (Dot3(to, outward) <= kFrontDot) continue;
      }
      hitSet_.emplace(tt, j);
    }
  }
}

// Steps from tetrahedron to tetrahedron around edge ab, starting through the given face, until a
// face carries a surface triangle. Returns {0, 0} when the ring ends at a missing neighbour first.
FaceCoverageQuery::TetraFace FaceCoverageQuery::FindSurfaceFaceAroundEdge(int t, int face, int a, int b) const {
  Kernel& k = *kernel_;
  const MeshStore& m = k.mesh;
  if (m.tetraNeighbours == nullptr) return {0, 0};
  int current = t, through = face;
  // A ring around an edge is never longer than the mesh; the bound keeps a broken
  // neighbourhood from turning the rotation into an endless one.
  for (int steps = 0; steps <= m.tetraCount; ++steps) {
    const int next = TetraNeighbours(m, current)[through - 1];
    if (next <= 0) return {0, 0};
    const int* tv = TetraVertices(m, next);
    int ids[3];
    const double* unused[3];
    FaceOf(k, current, through, ids, unused);
    const int entered = TetFaceOfTriangle(tv, ids);
    if (entered == 0) return {0, 0};
    // The other face of `next` holding the edge is opposite its vertex that is neither a,
    // b nor the vertex opposite the entered face.
    int other = 0;
    for (int i = 1; i <= 4; ++i) {
      const int v = tv[i - 1];
      // If next has vertices 7, 3, 9, 5, the edge is 3-9 and it was entered by face 1, only vertex
      // 5 remains. So other is 4, the face holding 7, 3 and 9.
      if (i != entered && v != a && v != b) other = i;
    }
    if (other == 0) return {0, 0};
    if (KernelMesh::GetTetraFaceTriangle(k, next, other) != 0) return {next, other};
    current = next;
    through = other;
  }
  return {0, 0};
}

void FaceCoverageQuery::CollectConcaveFaces(int t, int face) {
  Kernel& k = *kernel_;
  if (!IsLiveTetra(k.mesh, t) || face < 1 || face > 4) return;
  const int source = KernelMesh::GetTetraFaceTriangle(k, t, face);
  if (source == 0) return;
  walk_.clear();
  const int* tv = TetraVertices(k.mesh, t);
  for (int e = 0; e < 3; ++e) {
    // Edge e lies opposite vertex e of the source triangle.
    const int* sv = TriangleVertices(k.mesh, source);
    const int a = sv[(e + 1) % 3], b = sv[(e + 2) % 3];
    // The face of t other than `face` holding edge ab is opposite the vertex of `face`
    // that is neither a nor b.
    int j = 0;
    for (int i = 1; i <= 4; ++i) {
      if (i != face && tv[i - 1] != a && tv[i - 1] != b) j = i;
    }
    if (j == 0) continue;
    TetraFace neighbour{t, j};
    int triangle = KernelMesh::GetTetraFaceTriangle(k, t, j);
    // When t's own second face at the edge carries a triangle, it is the neighbour and no rotation
    // is needed.
    if (triangle == 0) {
      neighbour = FindSurfaceFaceAroundEdge(t, j, a, b);
      if (neighbour.first == 0) continue;
      triangle = KernelMesh::GetTetraFaceTriangle(k, neighbour.first, neighbour.second);
    }
    // Reaching the source triangle again means the rotation came round to its other side, which is
    // no concave edge.
    if (triangle == source || !AreFacing({t, face}, neighbour)) continue;
    hitSet_.emplace(t, face);
    hitSet_.insert(neighbour);
  }
}

// Only for valid faces, as neither argument is checked.
bool FaceCoverageQuery::AreFacing(const TetraFace& first, const TetraFace& second) const {
  const Kernel& k = *kernel_;
  int ids[3];
  const double* p1[3];
  const double* p2[3];
  FaceOf(k, first.first, first.second, ids, p1);
  FaceOf(k, second.first, second.second, ids, p2);
  double g1[3], g2[3], n1[3], n2[3];
  Centroid(p1, g1);
  Centroid(p2, g2);
  TriangleUnitNormal(p1[0], p1[1], p1[2], n1);
  TriangleUnitNormal(p2[0], p2[1], p2[2], n2);
  if (!(Dot3(n1, n2) < kConcaveDot)) return false;
  double back[3], ahead[3];
  for (int i = 0; i < 3; ++i) {
    back[i] = (g2[i] - n2[i]) - (g1[i] - n1[i]);
    ahead[i] = (g2[i] + n2[i]) - (g1[i] + n1[i]);
  }
  // Facing centroids draw together when each steps along its normal. At heights 0 and 3 with
  // normals up and down, stepping back leaves a gap of 5 and stepping ahead one of 1, so 25 > 1
  // and the faces are facing. With both normals reversed the gaps swap and the test fails.
  return SquaredNorm3(back) > SquaredNorm3(ahead);
}

double FaceCoverageQuery::TotalPercentage() const {
  double total = 0.0;
  for (const CoverageRecord& r : records_) total += r.percentage;
  return total;
}

std::vector<int> FaceCoverageQuery::CrossedTetras() const {
  std::vector<int> out(crossedSet_.begin(), crossedSet_.end());
  out.insert(out.end(), crossedList_.begin(), crossedList_.end());
  return out;
}

bool FaceCoverageQuery::HasCrossed(int t) const {
  // Constant time on average in the set, but a linear search through the list that versions below
  // 5 fill.
  return crossedSet_.contains(t) || std::find(crossedList_.begin(), crossedList_.end(), t) != crossedList_.end();
}

Generator<FaceCoverageQuery::TetraFace> FaceCoverageQuery::InsertNode() const {
  // Runs lazily over the live set, so no collecting operation may run while a caller is still
  // iterating: an insertion can rehash the set and invalidate the loop's iterator.
  for (const TetraFace& f : hitSet_) co_yield f;
}

Generator<int> FaceCoverageQuery::InsertNodeB() const {
  for (const int t : crossedSet_) co_yield t;
}

}  // namespace kyt::kernel
