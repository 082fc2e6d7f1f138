// The admissibility tests of the front: whether a mesh vertex or a new point may be the
// apex of the triangle added on a front edge, and the projected predicates they use.
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "surface/insertion/front/generalised_insertion_context.hpp"

namespace kyt::kernel {

namespace {

// The same value serves as a length in the coordinate comparisons and as a bound on raw
// determinants, which are doubled areas, so scaling the coordinates shifts the two kinds of test
// differently.
constexpr double kProjectedTolerance = 1e-8;

// The two coordinates kept when `axis` is dropped.
void KeptAxes(int axis, int* u, int* w) {
  *u = axis == 0 ? 1 : 0;
  *w = axis == 2 ? 1 : 2;
}

// Twice the signed area of the projected triangle: kept coordinates (0,0), (2,0), (0,1) give 2 * 1
// - 0 * 0 = 2. With axis 1 the kept pair is (x, z), which turns the sign against the y component
// of the normal, so signs may only be compared between calls with the same axis.
double Det2(const double* a, const double* b, const double* c, int axis) {
  int u, w;
  KeptAxes(axis, &u, &w);
  return (b[u] - a[u]) * (c[w] - a[w]) - (b[w] - a[w]) * (c[u] - a[u]);
}

}  // namespace

double Orient2DProjected(const double* a, const double* b, const double* c, int axis) {
  const double det = Det2(a, b, c, axis);
  return det > kProjectedTolerance ? 1.0 : det < -kProjectedTolerance ? -1.0 : 0.0;
}

bool SegmentPlaneIntersection(const double* p0, const double* p1, const double* a, const double* b,
                              const double* c, double* point, double* t) {
  if (p0 == nullptr || p1 == nullptr || a == nullptr || b == nullptr || c == nullptr) return false;
  double n[3];
  TriangleUnitNormal(a, b, c, n);
  const double d[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const double denominator = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
  // The parameter is not clamped to the segment. With p0 at z = 1, p1 at z = 3 and the plane z =
  // 0, s is (0 - 1) / 2 = -0.5 and the point lies behind p0, so a caller that needs a hit inside
  // the segment has to test t itself.
  const double s = denominator == 0.0
                       ? 0.5
                       : ((a[0] - p0[0]) * n[0] + (a[1] - p0[1]) * n[1] + (a[2] - p0[2]) * n[2]) / denominator;
  if (t != nullptr) *t = s;
  if (point != nullptr) {
    for (int i = 0; i < 3; ++i) point[i] = p0[i] + s * d[i];
  }
  return true;
}

double PointInTriangleProjected(const surface::GeneralisedInsertionContext& /*context*/, const double* p,
                                const double* a, const double* b, const double* c, int axis) {
  int kept[2];
  KeptAxes(axis, &kept[0], &kept[1]);
  for (const int k : kept) {
    const double e = kProjectedTolerance;
    // A point beyond all three corners in one kept coordinate is outside whatever the determinants
    // say. This runs before the degenerate case, so even a flat triangle rejects points away from
    // its extent.
    if (a[k] > p[k] + e && b[k] > p[k] + e && c[k] > p[k] + e) return 0.0;
    if (a[k] < p[k] - e && b[k] < p[k] - e && c[k] < p[k] - e) return 0.0;
  }
  const double d = Orient2DProjected(a, b, c, axis);
  if (d == 0.0) return 0.5;
  double result = 1.0;
  for (const auto& [u, w] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
    const double s = Orient2DProjected(u, w, p, axis);
    // Exact comparison works here because both values are 1.0, -1.0 or 0.0. An opposite sign puts
    // p outside one side; a zero puts it on that side's line and halves the result, so a corner,
    // which lies on two sides, ends at 0.25.
    if (s == -d) return 0.0;
    if (s == 0.0) result *= 0.5;
  }
  return result;
}

bool SegmentsIntersectProjected(const surface::GeneralisedInsertionContext& /*context*/, const double* a,
                                const double* b, const double* c, const double* d, int axis) {
  const double e = kProjectedTolerance;
  int kept[2];
  KeptAxes(axis, &kept[0], &kept[1]);
  for (const int k : kept) {
    // Separated extents have to be ruled out first, because the straddle test cannot tell
    // collinear segments apart: (0,0)-(1,0) and (2,0)-(3,0) give four zero determinants, and only
    // the gap 2 - 1 > 1e-8 rejects them.
    if (std::min(a[k], b[k]) - std::max(c[k], d[k]) > e) return false;
    if (std::min(c[k], d[k]) - std::max(a[k], b[k]) > e) return false;
  }
  // True when the two determinants do not lie clearly on the same side of the line. Both segments
  // have to straddle the other's line for a crossing.
  auto straddles = [e](double o1, double o2) { return (o1 <= e && o2 >= -e) || (o1 >= -e && o2 <= e); };
  if (!straddles(Det2(a, b, c, axis), Det2(a, b, d, axis))) return false;
  return straddles(Det2(c, d, a, axis), Det2(c, d, b, axis));
}

}  // namespace kyt::kernel

namespace kyt::surface {

double GeneralisedInsertionContext::PlaneDistance(const double* p) const {
  return (p[0] - centroid[0]) * normal[0] + (p[1] - centroid[1]) * normal[1] + (p[2] - centroid[2]) * normal[2];
}

double GeneralisedInsertionContext::PlaneDistanceSquared(const double* p) const {
  const double d = PlaneDistance(p);
  return d * d;
}

bool GeneralisedInsertionContext::CrossesFrontFromVertex(int u, const double* p, int index, int axis) const {
  const std::vector<int> ids = PolygonVertices(index);
  if (ids.size() < 2) return false;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const int s = ids[i], t = ids[(i + 1) % ids.size()];
    // Edges that end in u touch the tested segment at u, and touching counts as an intersection,
    // so without this skip nearly every candidate would be refused.
    if (s == u || t == u) continue;
    if (kernel::SegmentsIntersectProjected(*this, Point(u), p, Point(s), Point(t), axis)) return true;
  }
  return false;
}

bool GeneralisedInsertionContext::CrossesFrontBetween(int u1, int u2, int index, int axis) const {
  const std::vector<int> ids = PolygonVertices(index);
  if (ids.size() < 2) return false;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const int s = ids[i], t = ids[(i + 1) % ids.size()];
    // Both ends are polygon vertices here, so the edges at either end are skipped for the same
    // reason as in CrossesFrontFromVertex.
    if (s == u1 || t == u1 || s == u2 || t == u2) continue;
    if (kernel::SegmentsIntersectProjected(*this, Point(u1), Point(u2), Point(s), Point(t), axis)) return true;
  }
  return false;
}

bool GeneralisedInsertionContext::InBox(const double* p) const {
  // Only the two projected coordinates are tested; the offset along the dropped axis plays no part
  // in admissibility here.
  int kept[2];
  kept[0] = dominantAxis == 0 ? 1 : 0;
  kept[1] = dominantAxis == 2 ? 1 : 2;
  for (const int k : kept) {
    if (p[k] < boxMin[k] || p[k] > boxMax[k]) return false;
  }
  return true;
}

bool GeneralisedInsertionContext::InEnlargedTriangle(const double* p) const {
  // With this option on, the box, widened by the margin factor times the resolution, is the only
  // limit on how far a point may lie outside the triangle.
  if (kernel->mesh.options.enforceNumericalResolution != 0) return true;
  return kernel::PointInTriangleProjected(*this, p, enlarged[0], enlarged[1], enlarged[2], dominantAxis) > 0.0;
}

bool GeneralisedInsertionContext::AcceptsApex(const InsertionENR::ListIterator& it, int x) const {
  int v = 0, w = 0;
  it.CurrentPair(&v, &w);
  const int p = it.polygon();
  const bool onP = kernel::MultiMap::Find(*vertexTable, x, p) != 0;
  // When the polygon has three vertices left, its third vertex closes it and is accepted without
  // an orientation or crossing test. The caller must not pass v or w as x, since they are on the
  // polygon too and would pass here.
  if (onP && PolygonVertices(p).size() == 3) return true;
  const int made[3] = {v, w, x};
  if (kernel::KeyTable3::Find(triangleTable.get(), made) != 0) return false;
  const double sign = kernel::Orient2DProjected(Point(v), Point(w), Point(x), dominantAxis);
  // The new triangle must turn the same way as the missing one. If orientationSign is 0 this line
  // refuses every x, and only the closing case above can succeed.
  if (sign == 0.0 || sign != orientationSign) return false;
  if (!HasBeenOnFront(x)) {
    if (!InBox(Point(x)) || !InEnlargedTriangle(Point(x))) return false;
    return !CrossesFrontFromVertex(v, Point(x), p, dominantAxis) && !CrossesFrontFromVertex(w, Point(x), p, dominantAxis);
  }
  // A vertex that has been on the front is usable only while it is on this same polygon, since
  // AdvanceFront then cuts or splits that polygon at x.
  if (!onP) return false;
  for (const std::array<int, 2> side : {std::array<int, 2>{w, x}, std::array<int, 2>{x, v}}) {
    const int entry = kernel::KeyTable2::Find(edgeTable.get(), side.data());
    // A value of 2 means that the edge is used up: a boundary edge starts at 1 and gains 1 from
    // its triangle, an inner edge gets 1 from each of its two triangles. A third use would make
    // the surface non-manifold.
    if (entry != 0 && edgeTable->values[entry] > 1) return false;
  }
  return !CrossesFrontBetween(v, x, p, dominantAxis) && !CrossesFrontBetween(w, x, p, dominantAxis);
}

bool GeneralisedInsertionContext::AcceptsPoint(const InsertionENR::ListIterator& it, const double* x) const {
  int v = 0, w = 0;
  it.CurrentPair(&v, &w);
  const int p = it.polygon();
  // A new point has no vertex id yet, so the table lookups of AcceptsApex do not apply and only
  // the geometric tests for a vertex new to the front remain.
  if (!InBox(x) || !InEnlargedTriangle(x)) return false;
  const double sign = kernel::Orient2DProjected(Point(v), Point(w), x, dominantAxis);
  if (sign == 0.0 || sign != orientationSign) return false;
  return !CrossesFrontFromVertex(v, x, p, dominantAxis) && !CrossesFrontFromVertex(w, x, p, dominantAxis);
}

}  // namespace kyt::surface
