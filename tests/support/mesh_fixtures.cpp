/*
 * Fills a kernel's mesh store with small tetrahedral meshes and one bare triangle surface. The
 * builders append vertices first and then hand their 1-based ids to AddTetra or AddTriangle;
 * AddTetra reads the coordinates back, so the points must be in place before it runs. The lattice
 * builders and LoadTetrahedronSurface compute or spell out ids starting at 1, so they need a store
 * that has no vertices yet. The cube builders work from the ids AddVertex returns.
 */
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"

#include <random>
#include <stdexcept>

namespace kyt::test {

using kernel::Kernel;
using kernel::MeshStore;
namespace KernelMesh = kernel::KernelMesh;

std::unique_ptr<Kernel> NewKernel() { return std::make_unique<Kernel>(); }

int AddVertex(Kernel& k, double x, double y, double z, int kind) {
  const int v = KernelMesh::AppendVertex(k, kind);
  if (v == 0) throw std::bad_alloc();
  // Looked up only after the append, so the pointer addresses the store as it stands with the new
  // slot.
  double* p = VertexPoint(k.mesh, v);
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return v;
}

int AddEdge(Kernel& k, int a, int b, std::uint8_t flags) {
  const int e = KernelMesh::AppendEdge(k);
  if (e == 0) throw std::bad_alloc();
  EdgeVertices(k.mesh, e)[0] = a;
  EdgeVertices(k.mesh, e)[1] = b;
  k.mesh.edgeFlags[e - 1] = flags;
  return e;
}

int AddTriangle(Kernel& k, int a, int b, int c, std::uint8_t flags) {
  const int t = KernelMesh::AppendTriangle(k);
  if (t == 0) throw std::bad_alloc();
  int* tv = TriangleVertices(k.mesh, t);
  tv[0] = a;
  tv[1] = b;
  tv[2] = c;
  k.mesh.triangleFlags[t - 1] = flags;
  return t;
}

namespace {

// Determinant of the three edge vectors leaving a. For (0,0,0), (1,0,0), (0,1,0), (0,0,1) it is 1;
// exchanging two of the points flips the sign.
double Volume6(const double* a, const double* b, const double* c, const double* d) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

const double* P(const Kernel& k, int v) { return VertexPoint(k.mesh, v); }

}  // namespace

int AddTetra(Kernel& k, int a, int b, int c, int d) {
  // Swapping two vertices negates the volume, so callers may list them in either orientation. A
  // volume of exactly 0 is not swapped and is stored flat.
  if (Volume6(P(k, a), P(k, b), P(k, c), P(k, d)) < 0) std::swap(c, d);
  const int t = KernelMesh::NewTetra(k);
  if (t == 0) throw std::bad_alloc();
  int* tv = TetraVertices(k.mesh, t);
  tv[0] = a;
  tv[1] = b;
  tv[2] = c;
  tv[3] = d;
  return t;
}

double TetraVolume6(const Kernel& k, int t) {
  const int* tv = TetraVertices(k.mesh, t);
  return Volume6(P(k, tv[0]), P(k, tv[1]), P(k, tv[2]), P(k, tv[3]));
}

// Six times the volumes add up to 2 for the central tetrahedron plus 1 for each corner one, 6 in
// all, which is the unit cube. The central one as listed gives -2, so AddTetra swaps its last two
// vertices.
void BuildCubeFiveTets(Kernel& k) {
  int c[8];
  // Bits 0, 1 and 2 of i are x, y and z: i = 5 is the corner (1, 0, 1).
  for (int i = 0; i < 8; ++i) c[i] = AddVertex(k, i & 1, (i >> 1) & 1, (i >> 2) & 1, kernel::kKindBoxCorner);
  // Corners 0, 3, 5, 6 form the central tetrahedron; the other four cut off a corner each.
  AddTetra(k, c[0], c[3], c[5], c[6]);
  AddTetra(k, c[1], c[0], c[3], c[5]);
  AddTetra(k, c[2], c[0], c[3], c[6]);
  AddTetra(k, c[4], c[0], c[5], c[6]);
  AddTetra(k, c[7], c[3], c[5], c[6]);
}

namespace {

// The cubes of an nx x ny x nz lattice whose vertex (i, j, l) is
// 1 + i + (nx + 1) * (j + (ny + 1) * l), each split into six tetrahedra around its
// diagonal (0,0,0)-(1,1,1), one per path of axis steps (a conforming Kuhn split).
void AddLatticeTetras(Kernel& k, int nx, int ny, int nz) {
  // Holds only if the lattice vertices were the first ones appended, with i running fastest. For
  // nx = ny = 2, (1, 1, 1) gives 1 + 1 + 3 * (1 + 3) = 14.
  auto id = [nx, ny](int i, int j, int l) { return 1 + i + (nx + 1) * (j + (ny + 1) * l); };
  static const int kPaths[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int l = 0; l < nz; ++l) {
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        for (const auto& path : kPaths) {
          int p[3] = {i, j, l};
          int ids[4];
          ids[0] = id(p[0], p[1], p[2]);
          for (int s = 0; s < 3; ++s) {
            // One step along one axis per vertex: path {1, 0, 2} from (0,0,0) visits (0,1,0),
            // (1,1,0), (1,1,1). Odd permutations give a negative order, which AddTetra turns
            // round.
            ++p[path[s]];
            ids[s + 1] = id(p[0], p[1], p[2]);
          }
          AddTetra(k, ids[0], ids[1], ids[2], ids[3]);
        }
      }
    }
  }
}

}  // namespace

void BuildLatticeMesh(Kernel& k, int n, double perturb, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> jitter(-perturb, perturb);
  // The loop order must match the id formula in AddLatticeTetras, or the tetrahedra would join the
  // wrong points.
  for (int l = 0; l <= n; ++l) {
    for (int j = 0; j <= n; ++j) {
      for (int i = 0; i <= n; ++i) {
        const bool boundary = i == 0 || j == 0 || l == 0 || i == n || j == n || l == n;
        double x = i, y = j, z = l;
        // Boundary points stay on the integer lattice, so the outer box keeps its shape. For n = 2
        // only (1, 1, 1) moves; for n = 1 nothing does.
        if (!boundary && perturb > 0) {
          x += jitter(rng);
          y += jitter(rng);
          z += jitter(rng);
        }
        AddVertex(k, x, y, z, boundary ? kernel::kKindSurface : kernel::kKindVolume);
      }
    }
  }
  AddLatticeTetras(k, n, n, n);
}

void BuildSingleTetra(Kernel& k, int kind) {
  const int a = AddVertex(k, 0, 0, 0, kind);
  const int b = AddVertex(k, 1, 0, 0, kind);
  const int c = AddVertex(k, 0, 1, 0, kind);
  const int d = AddVertex(k, 0, 0, 1, kind);
  AddTetra(k, a, b, c, d);
}

int BuildCubesSharingVertex(Kernel& k) {
  int first[8], second[8];
  for (int i = 0; i < 8; ++i) first[i] = AddVertex(k, i & 1, (i >> 1) & 1, (i >> 2) & 1, kernel::kKindSurface);
  // The second cube reuses the id of the first one's far corner, and the loop below starts at 1 so
  // that no second vertex is appended at (1, 1, 1).
  second[0] = first[7];
  for (int i = 1; i < 8; ++i) {
    second[i] = AddVertex(k, 1 + (i & 1), 1 + ((i >> 1) & 1), 1 + ((i >> 2) & 1), kernel::kKindSurface);
  }
  // The same five tetrahedra as BuildCubeFiveTets in each cube.
  for (const int* c : {first, second}) {
    AddTetra(k, c[0], c[3], c[5], c[6]);
    AddTetra(k, c[1], c[0], c[3], c[5]);
    AddTetra(k, c[2], c[0], c[3], c[6]);
    AddTetra(k, c[4], c[0], c[5], c[6]);
    AddTetra(k, c[7], c[3], c[5], c[6]);
  }
  return first[7];
}

void BuildLatticeBox(Kernel& k, int nx, int ny, int nz) {
  for (int l = 0; l <= nz; ++l) {
    for (int j = 0; j <= ny; ++j) {
      for (int i = 0; i <= nx; ++i) {
        // A box that is one cube thick along some axis has no interior vertex.
        const bool boundary = i == 0 || j == 0 || l == 0 || i == nx || j == ny || l == nz;
        AddVertex(k, i, j, l, boundary ? kernel::kKindSurface : kernel::kKindVolume);
      }
    }
  }
  AddLatticeTetras(k, nx, ny, nz);
}

void LoadTetrahedronSurface(kernel::Kernel& k) {
  AddVertex(k, 0, 0, 0, kernel::kKindSurface);
  AddVertex(k, 1, 0, 0, kernel::kKindSurface);
  AddVertex(k, 0, 1, 0, kernel::kKindSurface);
  AddVertex(k, 0, 0, 1, kernel::kKindSurface);
  // Ids 1 to 4 are written out, so the four vertices above must be the first in the store. The
  // winding points outward: for (1, 3, 2) the normal is (0,1,0) x (1,0,0) = (0,0,-1), away from
  // vertex 4.
  AddTriangle(k, 1, 3, 2);
  AddTriangle(k, 1, 2, 4);
  AddTriangle(k, 1, 4, 3);
  AddTriangle(k, 2, 3, 4);
}

}  // namespace kyt::test
