// The target of a sliding vertex kept on the boundary surface: the boundary triangle at the
// vertex that the move direction follows best, then a walk over the boundary triangles
// toward the target.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "volume/morphing/point_in_triangle.hpp"
#include "volume/morphing/relaxation/relax_support.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::volume {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

constexpr double kAtTarget = 1e-8;
// Start value of the search for the smallest excess, so a triangle that misses the direction by
// more is never chosen.
constexpr double kCornerExcess = 0.349;  // about 20 degrees
constexpr double kClamp = 0.999999;
constexpr double kWalkTolerance = 1e-8;

double ClampedAcos(double c) { return std::acos(std::clamp(c, -kClamp, kClamp)); }

// The unit normal of triangle t from the two sides that avoid its longest side (the
// better conditioned cross product), oriented as the triangle.
void StableUnitNormal(const Kernel& k, int t, double* n) {
  const int* tv = kernel::TriangleVertices(k.mesh, t);
  const double* p[3] = {kernel::VertexPoint(k.mesh, tv[0]), kernel::VertexPoint(k.mesh, tv[1]),
                        kernel::VertexPoint(k.mesh, tv[2])};
  // Side i runs from corner i to corner i + 1; the corner opposite the longest side is
  // where the two shorter ones meet.
  int longest = 0;
  // Negative, so that the first side is taken even when its length is 0.
  double best = -1.0;
  for (int i = 0; i < 3; ++i) {
    const double l = kernel::SquaredDistance3(p[i], p[(i + 1) % 3]);
    if (l > best) {
      best = l;
      longest = i;
    }
  }
  // If side 0 is the longest, o is 2 and the corners are passed as 2, 0, 1. This is a cyclic
  // shift, which keeps the orientation.
  const int o = (longest + 2) % 3;
  kernel::TriangleUnitNormal(p[o], p[(o + 1) % 3], p[(o + 2) % 3], n);
}

}  // namespace

int VertexMorphContext::ProjectOnSurface(int v, const double* s, double* projected) {
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  const double* x = kernel::VertexPoint(m, v);
  double d[3];
  kernel::Sub3(s, x, d);
  const double length = std::sqrt(kernel::SquaredNorm3(d));
  // Has to come before the division, which needs a length well away from 0.
  if (length < kAtTarget) return kFailed;
  for (double& c : d) c /= length;

  std::vector<int> around;
  KYT_CHECK(relax::TrianglesAround(*this, v, around));
  int fallback = 0, chosen = 0;
  double smallest = kCornerExcess;
  for (const int t : around) {
    if (IsInteriorTriangle(t)) continue;
    // Recorded before the direction tests, so the walk has a starting triangle even when none of
    // them passes.
    if (fallback == 0) fallback = t;
    double n[3];
    StableUnitNormal(k, t, n);
    const double nd = kernel::Dot3(n, d);
    if (std::fabs(nd) >= tangencyLimit) continue;
    // The part of d within the triangle's plane; it is not scaled back to unit length.
    const double p[3] = {d[0] - nd * n[0], d[1] - nd * n[1], d[2] - nd * n[2]};
    int a = 0, b = 0;
    double e1[3], e2[3];
    if (!relax::OtherCorners(k, t, v, a, b) || !relax::UnitVector(k, v, a, e1) || !relax::UnitVector(k, v, b, e2)) {
      continue;
    }
    const double c1 = kernel::Dot3(p, e1), c2 = kernel::Dot3(p, e2), c = kernel::Dot3(e1, e2);
    if (c1 < 0.0 && c2 < 0.0) continue;
    // Inside an acute corner a direction is less than 90 degrees from both sides. In an obtuse one
    // it may exceed that for one side: in a 120 degree corner, 100 and 20 degrees still lie
    // inside.
    if (c > 0.0 && (c1 < 0.0 || c2 < 0.0)) continue;
    // Between the two sides the angles add up to the corner: 25 and 35 in a corner of 60 give 0. A
    // direction 5 degrees outside gives 5 and 65, an excess of 10, and one 15 degrees outside
    // gives 30, which is over the limit.
    const double excess = std::fabs(ClampedAcos(c) - ClampedAcos(c1) - ClampedAcos(c2));
    if (excess < smallest) {
      smallest = excess;
      chosen = t;
    }
  }
  if (chosen == 0) chosen = fallback;
  if (chosen == 0) return kFailed;

  // A fresh stamp marks the visited triangles without clearing old marks.
  const int stamp = KernelMesh::NextTriangleStamp(k);
  if (stamp == 0) return kFailed;
  int t = chosen;
  kernel::TriangleMark(k.mesh, t) = stamp;
  for (;;) {
    bool stop = false;
    int next = 0;
    KYT_CHECK(WalkStep(s, t, projected, stop, next));
    // Each triangle is entered at most once, so the walk ends even where two triangles would send
    // it back and forth. The result is then the projection onto the last plane, which may lie
    // outside that triangle.
    if (stop || next == 0 || kernel::TriangleMark(k.mesh, next) == stamp) return kOk;
    kernel::TriangleMark(k.mesh, next) = stamp;
    t = next;
  }
}

int VertexMorphContext::WalkStep(const double* s, int t, double* point, bool& stop, int& next) {
  stop = false;
  next = 0;
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  if (!kernel::IsLiveTriangle(m, t)) return kFailed;
  const int* tv = kernel::TriangleVertices(m, t);
  const double* a = kernel::VertexPoint(m, tv[0]);
  const double* b = kernel::VertexPoint(m, tv[1]);
  const double* c = kernel::VertexPoint(m, tv[2]);
  double n[3], as[3];
  kernel::TriangleUnitNormal(a, b, c, n);
  kernel::Sub3(s, a, as);
  const double h = kernel::Dot3(as, n);
  // Written before the side test, so the caller has a point even when no neighbour follows. It is
  // projected from s itself, so errors do not add up along the walk.
  for (int i = 0; i < 3; ++i) point[i] = s[i] - h * n[i];
  int side[2] = {0, 0};
  switch (PointInTriangle(a, b, c, point, kWalkTolerance)) {
    case kInTriangle:
      stop = true;
      return kOk;
    case kOutsideAcrossBC:
      side[0] = tv[1];
      side[1] = tv[2];
      break;
    case kOutsideAcrossAC:
      side[0] = tv[0];
      side[1] = tv[2];
      break;
    case kOutsideAcrossAB:
      side[0] = tv[0];
      side[1] = tv[1];
      break;
    default:
      return kFailed;
  }
  const int e = KernelMesh::FindEdgeByIds(k, side[0], side[1]);
  const int count = KernelMesh::CountEdgeTriangles(k, e);
  // Triangles of an edge are numbered from 1. Where several boundary triangles share the edge, the
  // first one other than t is taken.
  for (int i = 1; i <= count; ++i) {
    const int u = KernelMesh::GetEdgeTriangle(k, e, i);
    if (u != t && !IsInteriorTriangle(u)) {
      next = u;
      break;
    }
  }
  return kOk;
}

}  // namespace kyt::volume
