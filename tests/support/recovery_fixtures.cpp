/*
 * Builds the inputs and ready-to-run meshes of the surface recovery tests, together with the
 * geometric queries that prove each one has the situation it is meant to have. A function that
 * returns a RecoveryInput only describes vertices, triangles and surfaces; the Build functions go
 * on to a started kernel run, mostly through SetUpRecovery. They then inspect the finished mesh
 * and throw when the wanted edge is present or absent against expectation. Vertex and triangle ids
 * start at 1 and are used unchanged for the input and the kernel mesh, so an id returned by
 * AddVertex can be looked up in the run directly.
 */
#include "support/recovery_fixtures.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "support/cgal_meshes.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/off_reader.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::test {

namespace {

using kernel::Kernel;
using kernel::MeshStore;

using Vec = std::array<long double, 3>;

// Widens the operands before subtracting, so the difference is not first rounded to double where
// long double is wider.
Vec Sub(const double* a, const double* b) { return {(long double)a[0] - b[0], (long double)a[1] - b[1], (long double)a[2] - b[2]}; }
Vec Cross(const Vec& u, const Vec& v) {
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}
long double Dot(const Vec& u, const Vec& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }
// Six times the signed volume of (a, b, c, d). It is positive for the origin followed by the unit
// points on x, y and z, and zero when the four points are coplanar.
long double Orient(const double* a, const double* b, const double* c, const double* d) {
  return Dot(Sub(b, a), Cross(Sub(c, a), Sub(d, a)));
}
int Sign(long double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

// v is a 1-based mesh vertex id; the coordinates are the kernel's, not those of the RecoveryInput.
const double* PointOf(const Kernel& k, int v) { return VertexPoint(k.mesh, v); }

// Turns every triangle of the input so that its normal points away from `centre` (right
// for a box-shaped surface: the centre lies on the inner side of every face plane).
void OrientAwayFrom(RecoveryInput& in, const double centre[3]) {
  for (std::array<int, 3>& tv : in.triangles) {
    const double* p[3];
    for (int i = 0; i < 3; ++i) p[i] = &in.coordinates[3 * static_cast<std::size_t>(tv[i] - 1)];
    const Vec n = Cross(Sub(p[1], p[0]), Sub(p[2], p[0]));
    const Vec out = {(long double)(p[0][0] + p[1][0] + p[2][0]) / 3 - centre[0],
                     (long double)(p[0][1] + p[1][1] + p[2][1]) / 3 - centre[1],
                     (long double)(p[0][2] + p[1][2] + p[2][2]) / 3 - centre[2]};
    // Exchanging two corners reverses the normal and leaves the vertex set alone. A product of
    // exactly zero keeps the winding as it was, so the centre must not lie in the plane of a
    // triangle.
    if (Dot(n, out) < 0) std::swap(tv[1], tv[2]);
  }
}

// Triangles joining two polylines that run side by side (`upper` above `lower`), each
// given with its parameter along the side: the merge of the two parameter sequences.
void Zip(RecoveryInput& in, const std::vector<std::pair<double, int>>& upper,
         const std::vector<std::pair<double, int>>& lower) {
  std::size_t i = 0, j = 0;
  while (i + 1 < upper.size() || j + 1 < lower.size()) {
    // The row whose next parameter is smaller advances, and the upper row wins ties. With steps of
    // 1/9 above and 1/10 below, the first comparison is 0.111 against 0.1, so the lower row moves
    // first; then 0.111 against 0.2 moves the upper one. Once a row is used up, the other one
    // advances alone, so rows of m and n vertices give m + n - 2 triangles.
    const bool advanceUpper =
        j + 1 >= lower.size() || (i + 1 < upper.size() && upper[i + 1].first <= lower[j + 1].first);
    if (advanceUpper) {
      in.AddTriangle(upper[i].second, lower[j].second, upper[i + 1].second);
      ++i;
    } else {
      in.AddTriangle(upper[i].second, lower[j].second, lower[j + 1].second);
      ++j;
    }
  }
}

// Stops a test at set-up when its mesh lacks the property the test is about, so that it cannot
// pass without exercising the case.
void Require(bool claim, const std::string& what) {
  if (!claim) throw std::logic_error("recovery fixture: " + what);
}

}  // namespace

// True only for a crossing strictly inside both segments. The coplanarity test is an exact
// comparison with zero, so it suits coordinates whose products carry no rounding.
bool SegmentsCrossInside(const double* p, const double* q, const double* r, const double* s) {
  if (Orient(p, q, r, s) != 0) return false;
  const Vec pq = Sub(q, p), rs = Sub(s, r);
  const Vec a = Cross(pq, Sub(r, p)), b = Cross(pq, Sub(s, p));
  const Vec c = Cross(rs, Sub(p, r)), d = Cross(rs, Sub(q, r));
  // A negative product means that the two end points lie on opposite sides of the other segment's
  // line. Parallel segments give a positive product, while collinear ones and shared end points
  // give zero, so all of them are rejected.
  return Dot(a, b) < 0 && Dot(c, d) < 0;
}

bool IsMeshEdge(const Kernel& k, int a, int b) { return !TetrahedraAroundEdge(k, a, b).empty(); }

// Scans all the tetrahedra instead of walking neighbour links, so the answer does not depend on
// adjacency being right. The ids come out ascending, and the list is empty when (a, b) is no mesh
// edge.
std::vector<int> TetrahedraAroundEdge(const Kernel& k, int a, int b) {
  const MeshStore& m = k.mesh;
  std::vector<int> out;
  for (int t = 1; t <= m.tetraCount; ++t) {
    const int* tv = TetraVertices(m, t);
    // A first vertex of 0 marks a slot without a live tetrahedron.
    if (tv[0] == 0) continue;
    if (std::find(tv, tv + 4, a) != tv + 4 && std::find(tv, tv + 4, b) != tv + 4) out.push_back(t);
  }
  return out;
}

// Finds the mesh edges that pass strictly through the interior of triangle (a, b, c), each
// reported once with its smaller vertex id first.
std::vector<std::array<int, 2>> MeshEdgesCrossingTriangle(const Kernel& k, int a, int b, int c) {
  const MeshStore& m = k.mesh;
  std::map<std::pair<int, int>, bool> seen;
  std::vector<std::array<int, 2>> out;
  const double *pa = PointOf(k, a), *pb = PointOf(k, b), *pc = PointOf(k, c);
  for (int t = 1; t <= m.tetraCount; ++t) {
    const int* tv = TetraVertices(m, t);
    if (tv[0] == 0) continue;
    for (int i = 0; i < 4; ++i) {
      for (int j = i + 1; j < 4; ++j) {
        const int u = std::min(tv[i], tv[j]), w = std::max(tv[i], tv[j]);
        // An edge is shared by several tetrahedra; the ordered pair makes sure it is tested only
        // the first time it is met.
        if (!seen.emplace(std::make_pair(u, w), true).second) continue;
        const double *pu = PointOf(k, u), *pw = PointOf(k, w);
        const int su = Sign(Orient(pa, pb, pc, pu)), sw = Sign(Orient(pa, pb, pc, pw));
        // The ends must lie strictly on opposite sides of the plane. This also drops edges that
        // start at a corner of the triangle, since that corner gives zero.
        if (su == 0 || sw == 0 || su == sw) continue;
        const int s1 = Sign(Orient(pu, pw, pa, pb)), s2 = Sign(Orient(pu, pw, pb, pc)), s3 = Sign(Orient(pu, pw, pc, pa));
        // The line through u and w passes inside the triangle when it turns the same way around
        // all three sides. A zero means that it meets the line of a side, which does not count as
        // crossing.
        if (s1 != 0 && s1 == s2 && s2 == s3) out.push_back({u, w});
      }
    }
  }
  return out;
}

// A face used by one tetrahedron is on the boundary, one used by two is interior. The input
// tetrahedra may have either orientation, as each is turned positive in a local copy first.
std::vector<std::array<int, 3>> OutwardBoundaryFaces(const std::vector<double>& coordinates,
                                                    const std::vector<std::array<int, 4>>& tetras) {
  auto point = [&](int v) { return &coordinates[3 * static_cast<std::size_t>(v - 1)]; };
  std::map<std::array<int, 3>, std::pair<int, std::array<int, 3>>> faces;
  for (std::array<int, 4> t : tetras) {
    if (Orient(point(t[0]), point(t[1]), point(t[2]), point(t[3])) < 0) std::swap(t[2], t[3]);
    // The outward faces of a positive tetrahedron (a, b, c, d).
    const std::array<int, 3> out[4] = {{t[1], t[2], t[3]}, {t[0], t[3], t[2]}, {t[0], t[1], t[3]}, {t[0], t[2], t[1]}};
    for (const std::array<int, 3>& f : out) {
      std::array<int, 3> key = f;
      std::sort(key.begin(), key.end());
      auto& entry = faces[key];
      ++entry.first;
      // Later tetrahedra overwrite the stored winding, which does no harm: only faces counted once
      // are returned, and these keep the winding of their sole owner.
      entry.second = f;
    }
  }
  std::vector<std::array<int, 3>> boundary;
  for (const auto& [key, entry] : faces) {
    if (entry.first == 1) boundary.push_back(entry.second);
  }
  return boundary;
}

// A unit plate 0.01 thick whose two sheets do not match: 10 by 10 vertices on top, 11 by 11 below.
// That makes 221 vertices and 438 triangles, which agrees with 2V - 4 for a closed surface of
// sphere type.
RecoveryInput PlateInput() {
  RecoveryInput in;
  in.name = "plate";
  in.resolution = 1e-6;
  constexpr double kThickness = 0.01;
  constexpr int kTop = 10, kBottom = 11;  // vertices per row
  auto grid = [&](int n, double z) {
    std::vector<std::vector<int>> ids(static_cast<std::size_t>(n), std::vector<int>(static_cast<std::size_t>(n)));
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) ids[i][j] = in.AddVertex(double(i) / (n - 1), double(j) / (n - 1), z);
    }
    for (int j = 0; j + 1 < n; ++j) {
      for (int i = 0; i + 1 < n; ++i) {
        // Both sheets are wound with the normal towards +z here, so the lower one faces inwards
        // until OrientAwayFrom turns it.
        in.AddTriangle(ids[i][j], ids[i + 1][j], ids[i + 1][j + 1]);
        in.AddTriangle(ids[i][j], ids[i + 1][j + 1], ids[i][j + 1]);
      }
    }
    return ids;
  };
  const auto top = grid(kTop, kThickness);
  const auto bottom = grid(kBottom, 0.0);
  // The four sides, each boundary row with its parameter along the side.
  for (int side = 0; side < 4; ++side) {
    auto row = [&](const std::vector<std::vector<int>>& ids) {
      const int n = static_cast<int>(ids.size());
      std::vector<std::pair<double, int>> out;
      for (int i = 0; i < n; ++i) {
        const double u = double(i) / (n - 1);
        // The sides are y = 0, x = 1, y = 1 and x = 0 in turn. Both rows run in the direction of
        // increasing coordinate, so they start and end at matching corners, and neighbouring sides
        // share the vertical edge there.
        const int id = side == 0 ? ids[i][0] : side == 1 ? ids[n - 1][i] : side == 2 ? ids[i][n - 1] : ids[0][i];
        out.emplace_back(u, id);
      }
      return out;
    };
    Zip(in, row(top), row(bottom));
  }
  // Half the thickness puts the centre strictly between the sheets. At z = 0 the lower triangles
  // would give a zero product and keep their inward normals.
  const double centre[3] = {0.5, 0.5, kThickness / 2};
  OrientAwayFrom(in, centre);
  in.closedSurfaces = {true};
  return in;
}

// The inner sphere is the outer one shrunk to 0.98 about the mean of its vertices, which leaves a
// thin shell between two surfaces with matching triangles.
RecoveryInput NestedSpheresInput() {
  const OffMesh sphere = ReadOffFile(CgalMeshPath("sphere.off"));
  RecoveryInput in = InputFromOff(sphere, "nested", 1e-6, true);
  const int n = sphere.VertexCount();
  double centroid[3] = {0, 0, 0};
  for (int v = 0; v < n; ++v) {
    for (int c = 0; c < 3; ++c) centroid[c] += sphere.coordinates[3 * static_cast<std::size_t>(v) + c] / n;
  }
  for (int v = 0; v < n; ++v) {
    const double* p = &sphere.coordinates[3 * static_cast<std::size_t>(v)];
    in.AddVertex(centroid[0] + 0.98 * (p[0] - centroid[0]), centroid[1] + 0.98 * (p[1] - centroid[1]),
                 centroid[2] + 0.98 * (p[2] - centroid[2]));
  }
  // File indices start at 0 and the inner vertices follow the n outer ones, so file index 0 is id
  // 1 outside and id 1 + n inside. The corner order is kept, so both spheres are wound alike.
  for (const std::vector<int>& f : sphere.faces) in.AddTriangle(f[0] + 1 + n, f[1] + 1 + n, f[2] + 1 + n, 2);
  in.closedSurfaces = {true, true};
  return in;
}

// The surface of the cube from -1 to 1 with 10 by 10 cells per side, each cell split along a
// randomly chosen diagonal: 602 vertices and 1200 triangles.
RecoveryInput RefinedCubeInput() {
  RecoveryInput in;
  in.name = "refined cube";
  in.resolution = 1e-6;
  constexpr int kCells = 10;
  std::map<std::array<int, 3>, int> ids;
  // Keys vertices by their integer lattice position, so cells and cube sides that meet get the
  // same id without comparing coordinates. Without this the sides would not be joined along the
  // cube's edges.
  auto id = [&](std::array<int, 3> g) {
    auto it = ids.find(g);
    if (it != ids.end()) return it->second;
    const int v = in.AddVertex(-1 + 2.0 * g[0] / kCells, -1 + 2.0 * g[1] / kCells, -1 + 2.0 * g[2] / kCells);
    ids[g] = v;
    return v;
  };
  // The seed is fixed and the raw generator output is used, whose sequence the standard defines,
  // so every run gets the same diagonals.
  std::mt19937 coin(20261229u);
  for (int axis = 0; axis < 3; ++axis) {
    for (const int level : {0, kCells}) {
      const int u = (axis + 1) % 3, w = (axis + 2) % 3;
      for (int i = 0; i < kCells; ++i) {
        for (int j = 0; j < kCells; ++j) {
          std::array<int, 3> g[4];
          for (int c = 0; c < 4; ++c) {
            g[c][axis] = level;
            // The corners go round the cell as (i, j), (i+1, j), (i+1, j+1), (i, j+1). Hence
            // q[0]-q[2] and q[1]-q[3] are the two diagonals chosen between below.
            g[c][u] = i + (c == 1 || c == 2 ? 1 : 0);
            g[c][w] = j + (c >= 2 ? 1 : 0);
          }
          const int q[4] = {id(g[0]), id(g[1]), id(g[2]), id(g[3])};
          if (coin() & 1u) {
            in.AddTriangle(q[0], q[1], q[2]);
            in.AddTriangle(q[0], q[2], q[3]);
          } else {
            in.AddTriangle(q[0], q[1], q[3]);
            in.AddTriangle(q[1], q[2], q[3]);
          }
        }
      }
    }
  }
  const double centre[3] = {0, 0, 0};
  OrientAwayFrom(in, centre);
  in.closedSurfaces = {true};
  return in;
}

// Adds to the cube a single triangle lying in the plane x = y. It encloses nothing, so its surface
// is marked as not closed.
RecoveryInput TJunctionInput() {
  RecoveryInput in = ReadCgalInput("cube.off", 1e-4);
  in.name = "T-junction";
  const int a = in.AddVertex(2, 2, 0), b = in.AddVertex(0, 0, 2), c = in.AddVertex(3, 3, 3);
  in.AddTriangle(a, b, c, 2);
  in.closedSurfaces = {true, false};
  return in;
}

// Two input edges that cross at the origin, so a valid mesh can hold at most one of them. The
// sphere on (a, b) as diameter has radius 1 and excludes c and d at distance 8, which favours the
// short edge in a Delaunay mesh.
XEdges BuildXEdges() {
  RecoveryInput in;
  in.name = "X-edges";
  in.resolution = 1e-3;
  const int a = in.AddVertex(-1, 0, 0), b = in.AddVertex(1, 0, 0);
  const int c = in.AddVertex(0, -8, 0), d = in.AddVertex(0, 8, 0);
  in.freeEdges = {{a, b}, {c, d}};
  XEdges out{SetUpRecovery(in), {a, b}, {c, d}};
  const Kernel& k = out.run->kernel();
  Require(SegmentsCrossInside(PointOf(k, a), PointOf(k, b), PointOf(k, c), PointOf(k, d)),
          "the X-edges do not cross at an interior point");
  Require(IsMeshEdge(k, a, b) && !IsMeshEdge(k, c, d), "exactly (A, B) of the X-edges must be a mesh edge");
  return out;
}

// The edge (a, b) passes through (2, 2, 0), the centroid of the triangle, with three tetrahedra
// around it. Replacing them by two that share the triangle is the 3-2 flip. In the pierced case
// (a, b) is itself an input edge, so that flip would destroy it.
FlipFixture BuildThreeTwoFlip(bool pierced) {
  RecoveryInput in;
  in.name = pierced ? "pierced 3-2 flip" : "3-2 flip";
  in.resolution = 1e-4;
  const int t0 = in.AddVertex(0, 0, 0), t1 = in.AddVertex(6, 0, 0), t2 = in.AddVertex(0, 6, 0);
  const int kind = pierced ? kernel::kKindSurface : kernel::kKindVolume;
  const int a = in.AddVertex(2, 2, 0.5, kind), b = in.AddVertex(2, 2, -0.5, kind);
  in.AddTriangle(t0, t1, t2);
  if (pierced) in.freeEdges = {{a, b}};
  FlipFixture out{SetUpRecovery(in), {t0, t1, t2}, {a, b}};
  const Kernel& k = out.run->kernel();
  const std::vector<std::array<int, 2>> crossing = MeshEdgesCrossingTriangle(k, t0, t1, t2);
  Require(crossing.size() == 1 && crossing[0] == std::array<int, 2>{std::min(a, b), std::max(a, b)},
          "exactly the edge (a, b) must cross the triangle");
  const std::vector<int> shell = TetrahedraAroundEdge(k, a, b);
  std::vector<int> ring;
  for (const int t : shell) {
    for (int i = 0; i < 4; ++i) {
      const int v = TetraVertices(k.mesh, t)[i];
      if (v != a && v != b && std::find(ring.begin(), ring.end(), v) == ring.end()) ring.push_back(v);
    }
  }
  // Sorted for the comparison with {t0, t1, t2}, which relies on AddVertex giving ascending ids.
  std::sort(ring.begin(), ring.end());
  Require(shell.size() == 3 && ring == std::vector<int>{t0, t1, t2}, "the shell ring of (a, b) must be the triangle");
  return out;
}

// Three cubes in an L, 16 vertices and 18 tetrahedra, built by hand rather than through
// SetUpRecovery so that the mesh fills just the L and has no surrounding box.
std::unique_ptr<RecoveryRun> BuildLMesh() {
  // Lattice points (i, j, l), i, j in 0..2, l in 0..1, without the column i = j = 2.
  constexpr double kUnit = 1048576.0;  // 2^20
  RecoveryInput in;
  in.name = "L-mesh";
  in.resolution = 0.0;
  std::map<std::array<int, 3>, int> ids;
  for (int l = 0; l <= 1; ++l) {
    for (int j = 0; j <= 2; ++j) {
      for (int i = 0; i <= 2; ++i) {
        if (i == 2 && j == 2) continue;
        ids[{i, j, l}] = in.AddVertex(i * kUnit, j * kUnit, l * kUnit);
      }
    }
  }
  // Six tetrahedra per cube around its diagonal, one per order of the three axis steps.
  std::vector<std::array<int, 4>> tetras;
  // Each row is the order in which the axes are stepped from the low corner to the opposite one.
  // For {0, 1, 2} in the first cube the corners are (0,0,0), (1,0,0), (1,1,0), (1,1,1). All cubes
  // use the same diagonal direction, so the triangles on their common sides match.
  static const int kPaths[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const std::array<int, 2> cube : {std::array<int, 2>{0, 0}, {1, 0}, {0, 1}}) {
    for (const auto& path : kPaths) {
      std::array<int, 3> g = {cube[0], cube[1], 0};
      std::array<int, 4> t;
      t[0] = ids.at(g);
      for (int s = 0; s < 3; ++s) {
        ++g[path[s]];
        t[s + 1] = ids.at(g);
      }
      tetras.push_back(t);
    }
  }
  for (const std::array<int, 3>& f : OutwardBoundaryFaces(in.coordinates, tetras)) in.AddTriangle(f[0], f[1], f[2]);
  in.closedSurfaces = {true};

  std::unique_ptr<RecoveryRun> run = NewRecoveryRun();
  run->kernel().params.numericalResolution.Set(in.resolution);
  LoadRecoveryInput(*run, in);
  // The vertices must be loaded before tetrahedra can refer to them, and recovery starts only
  // after the mesh is complete.
  for (const std::array<int, 4>& t : tetras) AddTetra(run->kernel(), t[0], t[1], t[2], t[3]);
  // The volume of the three cubes, not of a bounding box: this is what the tetrahedra fill.
  run->boxVolume = 3 * kUnit * kUnit * kUnit;
  StartRecovery(run->kernel());
  return run;
}

// Splits each quad along the diagonal the mesh does not hold, so that every quad starts with a
// missing edge.
std::unique_ptr<RecoveryRun> BuildQuads() {
  const OffMesh off = ReadOffFile(CgalMeshPath("cube_quad.off"));
  constexpr double kResolution = 1e-6;
  // The Delaunay mesh depends on the vertices alone: set them up once to see which
  // diagonal of each quad it holds.
  RecoveryInput probe = InputFromOff(off, "cube_quad.off", kResolution, true);
  const std::unique_ptr<RecoveryRun> first = SetUpRecovery(probe);
  RecoveryInput in;
  in.name = "quads";
  in.resolution = kResolution;
  in.coordinates = off.coordinates;
  for (const std::vector<int>& face : off.faces) {
    Require(face.size() == 4, "cube_quad.off must hold quads only");
    const int q[4] = {face[0] + 1, face[1] + 1, face[2] + 1, face[3] + 1};
    // Chooses the split q[1]-q[3] only when the mesh holds q[0]-q[2] instead. In the other cases
    // the split is q[0]-q[2], and the check at the end rejects the fixture if the mesh holds that
    // one.
    const bool second = !IsMeshEdge(first->kernel(), q[1], q[3]) && IsMeshEdge(first->kernel(), q[0], q[2]);
    InputPolygon polygon;
    polygon.vertices.assign(q, q + 4);
    if (second) {
      polygon.triangles = {in.AddTriangle(q[3], q[0], q[1]), in.AddTriangle(q[1], q[2], q[3])};
    } else {
      polygon.triangles = {in.AddTriangle(q[0], q[1], q[2]), in.AddTriangle(q[0], q[2], q[3])};
    }
    in.polygons.push_back(std::move(polygon));
  }
  in.closedSurfaces = {true};
  // Uses the same coordinates, order and resolution as the probe run, since the diagonals were
  // chosen from its mesh; the loop below confirms that the choice still holds.
  std::unique_ptr<RecoveryRun> run = SetUpRecovery(in);
  for (const InputPolygon& polygon : run->input.polygons) {
    const std::array<int, 3>& t = run->input.triangles[static_cast<std::size_t>(polygon.triangles[0] - 1)];
    // The split diagonal is the side the two triangles share, (t[0], t[2]) of the first.
    Require(!IsMeshEdge(run->kernel(), t[0], t[2]), "a quad's split diagonal must be missing from the mesh");
  }
  return run;
}

}  // namespace kyt::test
