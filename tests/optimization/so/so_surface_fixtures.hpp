#pragma once
// Planted surfaces of the density, quality and sliver pass tests: a lattice box whose
// hull triangles are the surface, one topological face per side, uniform isotropic sizes;
// the tests move bottom vertices in their plane to plant the defect they look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/geometry/angles.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "optimization/so/so_fixtures.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/operation_fixtures.hpp"
#include "support/region_fixtures.hpp"
#include "support/volume_mesh_checks.hpp"
#include "volume/volume_fixtures.hpp"

namespace kyt::test::so {

using Point = std::array<double, 3>;

inline Point At(const Kernel& k, int v) {
  const double* p = kernel::VertexPoint(k.mesh, v);
  return {p[0], p[1], p[2]};
}
inline void Place(Kernel& k, int v, const Point& p) {
  double* q = kernel::VertexPoint(k.mesh, v);
  q[0] = p[0];
  q[1] = p[1];
  q[2] = p[2];
}

// A box of nx x ny x nz unit cubes, [0, nx] x [0, ny] x [0, nz], inside a lattice one
// cube larger on every side, so that the box's vertices have closed balls as on a
// meshed surface. The box's sides are the surface (one topological face each), the
// other vertices volume vertices; every vertex has size `size` (isotropic); kernel
// version `version`; the global size range [0.01, 100] (so that the clamps of versions
// 2 to 5 do not bite).
struct PlantedBox : volume_fixtures::CapturedKernel {
  PlantedBox(int nx_, int ny_, int nz_, double size, int version = 4) : nx(nx_), ny(ny_), nz(nz_) {
    Kernel& kk = k();
    kk.params.version.Set(version);
    BuildLatticeBox(kk, nx + 2, ny + 2, nz + 2);
    for (int v = 1; v <= kk.mesh.vertexCount; ++v) {
      double* p = kernel::VertexPoint(kk.mesh, v);
      for (int a = 0; a < 3; ++a) p[a] -= 1.0;
      std::uint8_t& flags = kernel::VertexFlags(kk.mesh, v);
      flags = static_cast<std::uint8_t>((flags & ~kernel::kVertexKindMask) | kernel::kKindVolume);
    }
    PrepareOperatorArrays(kk);
    const Box box{0.0, 0.0, 0.0, double(nx), double(ny), double(nz)};
    RegisterBoxFaces(kk, box);
    // Domain 1, kept, inside the box; domain 2, not kept, the layer around it.
    kk.mesh.tetraDomains = kernel::Allocator::AllocZeroed<int>(static_cast<std::size_t>(kk.mesh.tetraCapacity));
    for (int t = 1; t <= kk.mesh.tetraCount; ++t) kk.mesh.tetraDomains[t - 1] = TetraInside(kk, t, box) ? 1 : 2;
    kk.topology.topoDomains.resize(2);
    kk.topology.topoDomains[0].toKeep = true;
    kk.topology.topoDomains[1].toKeep = false;
    PrepareRemeshArrays(kk);
    PrepareSoArrays(kk);
    EXPECT_EQ(KernelMesh::RequestVertexMetric(kk), 0);
    kk.mesh.options.metricSize = 1;  // isotropic, as the versioned initialisation sets it
    SetSizes(size);
    kk.mesh.options.globalMinSize = 0.01;
    kk.mesh.options.globalMaxSize = 100.0;
    int faces[6];
    for (int& f : faces) f = kernel::TopoModel::NewEmptyTopoFace(kk);
    const double upper[3] = {double(nx), double(ny), double(nz)};
    for (int t = 1; t <= kk.mesh.triangleCount; ++t) {
      const int* tv = kernel::TriangleVertices(kk.mesh, t);
      for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
          const double plane = side == 0 ? 0.0 : upper[axis];
          bool on = true;
          for (int i = 0; i < 3; ++i) on = on && At(kk, tv[i])[axis] == plane;
          if (on) KernelMesh::SetTriangleTopoFace(kk, t, faces[2 * axis + side]);
        }
      }
    }
  }
  void SetSizes(double size) {
    for (int v = 1; v <= k().mesh.vertexCount; ++v) kernel::VertexIsoSize(k().mesh, v) = size;
  }
  // The vertex at (i, j, l) of the box.
  int Id(int i, int j, int l) const { return 1 + (i + 1) + (nx + 3) * ((j + 1) + (ny + 3) * (l + 1)); }
  int nx, ny, nz;
};

// The whole surface of a planted box in the context's region, and the operators' volume
// floor (the shell tolerance, in kernel units) below the 1/6 of the unit lattice's
// tetrahedra, so that the floor does not decide what the planted defects test.
inline void MarkPlanted(so_context& c) {
  MarkAll(c);
  c.shellTolerance = 1e-8;
}

// The live triangles of the region of the context, their smallest corner angle (degrees).
inline double SmallestRegionAngle(const so_context& c) {
  const Kernel& k = *c.kernel;
  double best = 180.0;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t) || kernel::TriangleByteMark(k.mesh, t) < c.mark) continue;
    const int* tv = kernel::TriangleVertices(k.mesh, t);
    for (int i = 0; i < 3; ++i) {
      best = std::min(best, kernel::VectorAngle(kernel::VertexPoint(k.mesh, tv[(i + 1) % 3]),
                                                kernel::VertexPoint(k.mesh, tv[i]),
                                                kernel::VertexPoint(k.mesh, tv[(i + 2) % 3])));
    }
  }
  return best;
}

// Moves c (a bottom vertex) towards its neighbour w along the segment until the smallest
// corner angle of the region is `degrees`: a needle pair on the short edge (c, w).
inline void PlantNeedle(so_context& c, int v, int w, double degrees) {
  Kernel& k = *c.kernel;
  const Point from = At(k, v), to = At(k, w);
  Point dir = {from[0] - to[0], from[1] - to[1], from[2] - to[2]};
  double eps = 0.01;
  for (int round = 0; round < 4; ++round) {
    Place(k, v, {to[0] + eps * dir[0], to[1] + eps * dir[1], to[2] + eps * dir[2]});
    eps *= degrees / SmallestRegionAngle(c);
  }
  Place(k, v, {to[0] + eps * dir[0], to[1] + eps * dir[1], to[2] + eps * dir[2]});
}

// The summed length of the live edges lying on the segment pq (both ends on it): the
// segment's length while its edges still cover it, whatever they were split into.
inline double CoveredLength(const Kernel& k, const Point& p, const Point& q) {
  const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  const double l2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  auto on = [&](const Point& x) {
    const double w[3] = {x[0] - p[0], x[1] - p[1], x[2] - p[2]};
    const double t = (w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / l2;
    double off = 0.0;
    for (int a = 0; a < 3; ++a) off += (w[a] - t * d[a]) * (w[a] - t * d[a]);
    return t >= -1e-12 && t <= 1 + 1e-12 && off <= 1e-24 * l2;
  };
  double sum = 0.0;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) {
    if (KernelMesh::IsEdgeDeleted(k, e)) continue;
    const int* ev = kernel::EdgeVertices(k.mesh, e);
    const Point a = At(k, ev[0]), b = At(k, ev[1]);
    if (on(a) && on(b)) sum += std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  }
  return sum;
}

// The twelve border lines of the box: its topological edges.
inline std::vector<std::pair<Point, Point>> BorderLines(const PlantedBox& f) {
  const double u[3] = {double(f.nx), double(f.ny), double(f.nz)};
  std::vector<std::pair<Point, Point>> out;
  for (int axis = 0; axis < 3; ++axis) {
    const int b = (axis + 1) % 3, c = (axis + 2) % 3;
    for (const double x : {0.0, u[b]}) {
      for (const double y : {0.0, u[c]}) {
        Point p{}, q{};
        p[b] = q[b] = x;
        p[c] = q[c] = y;
        p[axis] = 0.0;
        q[axis] = u[axis];
        out.push_back({p, q});
      }
    }
  }
  return out;
}

// A bottom triangle (v, x, y) whose side xy lies inside the bottom face (x, y not on
// its border); false when there is none.
inline bool InnerBottomSide(const PlantedBox& f, int v, int* x, int* y) {
  const Kernel& k = const_cast<PlantedBox&>(f).k();
  auto inner = [&](int u) {
    const Point p = At(k, u);
    return p[2] == 0.0 && p[0] > 0.0 && p[0] < f.nx && p[1] > 0.0 && p[1] < f.ny;
  };
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t)) continue;
    const int* tv = kernel::TriangleVertices(k.mesh, t);
    for (int i = 0; i < 3; ++i) {
      if (tv[i] != v || !inner(tv[(i + 1) % 3]) || !inner(tv[(i + 2) % 3])) continue;
      *x = tv[(i + 1) % 3];
      *y = tv[(i + 2) % 3];
      return true;
    }
  }
  return false;
}

// Moves v into the plane of the bottom at x + t (y - x) + delta n, with n the in-plane
// unit normal of xy on v's side: the triangle (v, x, y) becomes a cap (or, near an end,
// a thin triangle) whose vertex v projects at t.
inline void PlantCap(Kernel& k, int v, int x, int y, double t, double delta) {
  const Point pv = At(k, v), px = At(k, x), py = At(k, y);
  const double d[2] = {py[0] - px[0], py[1] - px[1]};
  const double len = std::hypot(d[0], d[1]);
  double n[2] = {-d[1] / len, d[0] / len};
  if (n[0] * (pv[0] - px[0]) + n[1] * (pv[1] - px[1]) < 0) {
    n[0] = -n[0];
    n[1] = -n[1];
  }
  Place(k, v, {px[0] + t * d[0] + delta * n[0], px[1] + t * d[1] + delta * n[1], 0.0});
}

// The shortest side of the live region triangles.
inline double ShortestRegionSide(const so_context& c) {
  const Kernel& k = *c.kernel;
  double best = 1e300;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t) || kernel::TriangleByteMark(k.mesh, t) < c.mark) continue;
    const int* tv = kernel::TriangleVertices(k.mesh, t);
    for (int i = 0; i < 3; ++i) {
      const Point a = At(k, tv[i]), b = At(k, tv[(i + 1) % 3]);
      best = std::min(best, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
    }
  }
  return best;
}

inline int LiveVertices(const Kernel& k) { return k.mesh.vertexCount - k.mesh.deletedVertexCount; }

}  // namespace kyt::test::so
