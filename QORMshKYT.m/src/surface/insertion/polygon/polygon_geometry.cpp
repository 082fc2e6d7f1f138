// The mean plane of a polygon loop and the tests of points and mesh edges against it.
#include <algorithm>
#include <cmath>

#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/exact_predicates.hpp"
#include "foundation/geometry/point_segment_distance.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"
#include "surface/insertion/polygon/polygon2.hpp"

namespace kyt::surface {

namespace {

// The coordinates kept when the axis is dropped: (y, z), (x, z) or (x, y).
struct Projection {
  int u, v;
  explicit Projection(int axis) : u(axis == 0 ? 1 : 0), v(axis == 2 ? 1 : 2) {}
};

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

void Difference(const double* a, const double* b, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

// The sign of the projected orientation of (p, q, x), exactly: the orientation of the
// three points lifted into z = 0 with a fourth one straight above p.
int ProjectedOrientation(const double* p, const double* q, const double* x, const Projection& pr) {
  const double a[3] = {p[pr.u], p[pr.v], 0.0};
  const double b[3] = {q[pr.u], q[pr.v], 0.0};
  const double c[3] = {x[pr.u], x[pr.v], 0.0};
  const double d[3] = {p[pr.u], p[pr.v], 1.0};
  // (b - a) . ((c - a) x e_z) = (b - a)_u (c - a)_v - (b - a)_v (c - a)_u, the 2D orientation.
  return kernel::OrientationSign(a, b, c, d);
}

// The point of the line (a, b) on the plane through `origin` with normal n; a when the
// line is parallel to the plane.
void LinePlanePoint(const double* a, const double* b, const double* origin, const double* n, double* out) {
  double ab[3], ao[3];
  Difference(b, a, ab);
  Difference(a, origin, ao);
  const double denominator = Dot(ab, n);
  const double t = denominator != 0.0 ? Dot(ao, n) / denominator : 0.0;
  for (int i = 0; i < 3; ++i) out[i] = a[i] - ab[i] * t;
}

}  // namespace

PolygonGeometry::PolygonGeometry(kernel::Kernel& k, kernel::ShellSwapper& swapper)
    : kernel(&k),
      shell(&swapper),
      shellParameters{.volumeFloor = 1e-8, .minRing = 3, .maxRing = 7, .flags = kernel::kShellRefuseWorkSetEdge} {}

const double* PolygonGeometry::Point(int v) const { return kernel::VertexPoint(kernel->mesh, v); }

bool PolygonGeometry::BuildShell(int p, int q) {
  int built = 0;
  kernel::CheckLegacyError(*kernel, Insertion::BuildShellOf(*shell, p, q, 0, &built));
  return built != 0;
}

int PolygonGeometry::VertexCount() const {
  int n = 0;
  for (int s = loop.head; s != 0; s = loop.Next(s)) ++n;
  return n;
}

bool PolygonGeometry::OnLoop(int v) const { return FindInLoop(loop, v) != 0; }

void PolygonGeometry::ClearPlane() {
  std::fill_n(normal, 3, 0.0);
  std::fill_n(centre, 3, 0.0);
  planeTolerance = -std::numeric_limits<double>::infinity();
  dominantAxis = -1;
}

void PolygonGeometry::FitPlane() {
  ClearPlane();
  double mean[3] = {0, 0, 0};
  int n = 0;
  for (int s = loop.head; s != 0; s = loop.Next(s)) {
    const double* p = Point(loop.Value(s));
    const double* q = Point(loop.Value(CyclicNext(loop, s)));
    normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
    normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
    normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
    for (int i = 0; i < 3; ++i) mean[i] += p[i];
    ++n;
  }
  if (n == 0) return;
  for (double& x : mean) x /= n;
  kernel::Vector3Normalize(normal);
  double weight = 0.0;
  for (int s = loop.head; s != 0; s = loop.Next(s)) {
    const double* p = Point(loop.Value(s));
    const double w = std::sqrt(kernel::SquaredDistance3(p, mean));
    for (int i = 0; i < 3; ++i) centre[i] += w * p[i];
    weight += w;
  }
  // All vertices at their mean: the mean is the centre.
  if (weight > 0.0) {
    for (double& x : centre) x /= weight;
  } else {
    std::copy_n(mean, 3, centre);
  }
  planeTolerance = 0.0;
  for (int s = loop.head; s != 0; s = loop.Next(s)) {
    double d[3];
    Difference(Point(loop.Value(s)), centre, d);
    planeTolerance = std::max(planeTolerance, std::fabs(Dot(d, normal)));
  }
  const double ax = std::fabs(normal[0]), ay = std::fabs(normal[1]), az = std::fabs(normal[2]);
  dominantAxis = az > std::max(ax, ay) ? 2 : (ay > ax ? 1 : 0);
}

bool PolygonGeometry::IsBorderEdge(int a, int b) const {
  const int s = FindInLoop(loop, a);
  if (s == 0) return false;
  return loop.Value(CyclicNext(loop, s)) == b || loop.Value(CyclicPrev(loop, s)) == b;
}

bool PolygonGeometry::ContainsProjected(const double* point, const IdList& ring) const {
  if (dominantAxis < 0) return false;
  const Projection pr(dominantAxis);
  bool inside = false;
  for (int s = ring.head; s != 0; s = ring.Next(s)) {
    const double* p = Point(ring.Value(s));
    const double* q = Point(ring.Value(CyclicNext(ring, s)));
    const bool pAbove = p[pr.v] > point[pr.v];
    if (pAbove == (q[pr.v] > point[pr.v])) continue;
    // The edge's crossing of the horizontal line through the point lies to its right
    // exactly when the point is on the left of the edge taken upward.
    const int side = ProjectedOrientation(p, q, point, pr);
    if (pAbove ? side < 0 : side > 0) inside = !inside;
  }
  return inside;
}

bool PolygonGeometry::IsNearBorder(const double* x) const {
  double d[3], projected[3];
  Difference(x, centre, d);
  const double h = Dot(d, normal);
  for (int i = 0; i < 3; ++i) projected[i] = x[i] - h * normal[i];
  const double resolution = kernel->mesh.options.numericalResolution;
  for (int s = loop.head; s != 0; s = loop.Next(s)) {
    const double squared =
        kernel::PointSegmentDistance(projected, Point(loop.Value(s)), Point(loop.Value(CyclicNext(loop, s))));
    const double distance = squared > 0.0 ? std::sqrt(squared) : 0.0;
    if (distance < resolution) return true;
  }
  return false;
}

bool PolygonGeometry::EdgeCrosses(int a, int b, bool refine) const {
  const bool aOnLoop = OnLoop(a), bOnLoop = OnLoop(b);
  if (aOnLoop && bOnLoop) return true;
  const double t = planeTolerance + kCrossingMargin;
  const double* pa = Point(a);
  const double* pb = Point(b);
  // Both ends beyond the tolerance on one side of the plane through `origin`.
  const auto apart = [&](const double* origin, const double* n) {
    double da[3], db[3];
    Difference(pa, origin, da);
    Difference(pb, origin, db);
    const double ha = Dot(da, n), hb = Dot(db, n);
    return (ha > t && hb > t) || (ha < -t && hb < -t);
  };
  if (apart(centre, normal)) return false;
  if (aOnLoop != bOnLoop) return false;
  double x[3];
  LinePlanePoint(pa, pb, centre, normal, x);
  const bool inside = ContainsProjected(x);
  if (inside || !refine) return inside;
  // The loop may be far from planar: try the plane of each corner (u, v, s) of the loop.
  for (int s = loop.head; s != 0; s = loop.Next(s)) {
    const double* pv = Point(loop.Value(s));
    const double* pu = Point(loop.Value(CyclicPrev(loop, s)));
    const double* ps = Point(loop.Value(CyclicNext(loop, s)));
    double sides[3][3];
    Difference(pv, pu, sides[0]);
    Difference(ps, pv, sides[1]);
    Difference(pu, ps, sides[2]);
    // The cross product of the two longest sides: drop the shortest.
    const double lengths[3] = {kernel::SquaredNorm3(sides[0]), kernel::SquaredNorm3(sides[1]),
                               kernel::SquaredNorm3(sides[2])};
    const int shortest = static_cast<int>(std::min_element(lengths, lengths + 3) - lengths);
    double n[3];
    Cross(sides[(shortest + 1) % 3], sides[(shortest + 2) % 3], n);
    kernel::Vector3Normalize(n);
    if (apart(pv, n)) continue;
    LinePlanePoint(pa, pb, pv, n, x);
    if (ContainsProjected(x)) return true;
  }
  return false;
}

void PolygonGeometry::TraceLoad(const char* title) const {
  if (!kernel->params.IsDebugDeep()) return;
  kernel::KernelMesh::LogText(*kernel, 1, title, triangle[0], " ", triangle[1], " ", triangle[2]);
  IdList::Print(loop);
}

}  // namespace kyt::surface
