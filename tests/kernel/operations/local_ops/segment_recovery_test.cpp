// Edge removal by shell swaps and surface segment recovery on the surface of a cube held
// inside a lattice: a vertex pair of a cube face becomes a surface edge, an existing one
// is done at once, a surface edge is never removed, and an interior edge that can be
// neither removed nor split is an ordinary refusal.
#include <cmath>
#include <string>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/remeshing/remesher_segment_recovery.hpp"
#include "local_ops_fixture.hpp"

namespace kyt::kernel::localops {
namespace {

using Cube = CubeSurfaceLattice;

int SurfaceEdge(const Kernel& k, int a, int b) { return KernelMesh::FindEdgeOfSurfaceVertices(k, a, b); }

int LiveVerticesOfKind(const Kernel& k, int kind) {
  int n = 0;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    n += !(k.mesh.vertexFlags[v - 1] & kVertexDeleted) && KernelMesh::VertexKind(k, v) == kind ? 1 : 0;
  }
  return n;
}

// The diagonal of the cube-face square with lower corner (i, j) (in the face's two free
// axes) that is not an edge.
std::pair<int, int> MissingDiagonal(const Cube& f, int axis, int value, int i, int j) {
  auto id = [&](int u, int w) {
    int c[3];
    c[axis] = value;
    c[(axis + 1) % 3] = u;
    c[(axis + 2) % 3] = w;
    return Cube::Id(c[0], c[1], c[2]);
  };
  if (f.Edge(id(i, j), id(i + 1, j + 1)) != 0) return {id(i + 1, j), id(i, j + 1)};
  return {id(i, j), id(i + 1, j + 1)};
}

TEST(LocalRemesherShellEdgeOperator, MakesAVertexPairOfACubeFaceASurfaceEdge) {
  struct Row {
    std::string name;
    int axis, value, i, j;
  };
  for (const Row& row : {Row{"bottom face", 2, Cube::lo, 1, 1}, Row{"side face x = 3", 0, Cube::hi, 2, 1},
                         Row{"face y = 1 at the cube's edge", 1, Cube::lo, 2, 2}}) {
    SCOPED_TRACE(row.name);
    Cube f;
    LocalRemesher r(f.k);
    r.minVolume = 1e-12;
    const auto [a, b] = MissingDiagonal(f, row.axis, row.value, row.i, row.j);
    ASSERT_EQ(SurfaceEdge(f.k, a, b), 0);
    ASSERT_EQ(TetraOfPair(f.k, a, b), 0);
    const int trianglesBefore = LiveTriangleCount(f.k);
    int done = -1;
    ASSERT_EQ(r.ShellEdgeOperator(a, b, &done), 0);
    EXPECT_EQ(done, 1);
    const int e = SurfaceEdge(f.k, a, b);
    ASSERT_NE(e, 0);
    EXPECT_EQ(KernelMesh::CountEdgeTriangles(f.k, e), 2);
    EXPECT_NE(TetraOfPair(f.k, a, b), 0);
    EXPECT_EQ(LiveTriangleCount(f.k), trianglesBefore);  // a swap keeps the count
    EXPECT_MESH_VALID(f.k);
  }
}

TEST(LocalRemesherShellEdgeOperator, ExistingSurfaceEdgeIsDoneAtOnce) {
  Cube f;
  LocalRemesher r(f.k);
  const int a = Cube::Id(1, 1, 1), b = Cube::Id(2, 1, 1);
  ASSERT_NE(SurfaceEdge(f.k, a, b), 0);
  const std::vector<int> tetras = TetraArray(f.k);
  const int vertices = f.k.mesh.vertexCount;
  int done = -1;
  ASSERT_EQ(r.ShellEdgeOperator(a, b, &done), 0);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(TetraArray(f.k), tetras);
  EXPECT_EQ(f.k.mesh.vertexCount, vertices);
}

TEST(LocalRemesherShellEdgeOperator, InteriorEdgeNeitherRemovedNorSplitIsARefusal) {
  // The main diagonal of the unit cube at the cube corner, between the corner and the
  // cube's centre made a surface vertex, with its whole shell locked: no swap, repair or
  // split may touch it.
  Cube f;
  LocalRemesher r(f.k);
  r.minVolume = 1e-12;
  const int a = Cube::Id(1, 1, 1), b = Cube::Id(2, 2, 2);
  std::uint8_t& flags = f.k.mesh.vertexFlags[b - 1];
  flags = static_cast<std::uint8_t>((flags & ~kVertexKindMask) | kKindSurface);
  ASSERT_NE(TetraOfPair(f.k, a, b), 0) << "the lattice's diagonals run from (i, j, l) to (i+1, j+1, l+1)";
  ASSERT_EQ(KernelMesh::RequestTetraFlags(f.k), 0);
  for (int t = 1; t <= f.k.mesh.tetraCount; ++t) {
    const int* tv = TV(f.k, t);
    if (std::count(tv, tv + 4, a) && std::count(tv, tv + 4, b)) f.k.mesh.tetraFlags[t - 1] |= kTetraLocked;
  }
  ASSERT_EQ(KernelMesh::AddWorkSetEdgeIds(f.k, a, b), 0);
  const int volumeVertices = LiveVerticesOfKind(f.k, kKindVolume);
  int done = -1;
  ASSERT_EQ(r.ShellEdgeOperator(a, b, &done), 0);  // not the bad-argument code
  EXPECT_EQ(done, 0);
  EXPECT_EQ(r.outcome, kRemeshNotRepaired);
  EXPECT_NE(TetraOfPair(f.k, a, b), 0);
  // The refused split leaves no midpoint behind, and the pair is back in the work set.
  EXPECT_EQ(LiveVerticesOfKind(f.k, kKindVolume), volumeVertices);
  const int pair[2] = {a, b};
  EXPECT_NE(KernelMesh::FindPairInHashTable(f.k, pair), 0);
  EXPECT_MESH_VALID(f.k);
}

TEST(LocalRemesherShellEdgeOperator, NeighbourNearlyOnTheSegmentCollapsesOntoItsEnd) {
  // On the plane of a 6-cube lattice, a = (1, 3) and its neighbour w = (2, 3) turned about
  // a by `angle` degrees; b lies `length` away along x. The first step of the recovery
  // takes w when its cosine exceeds 0.9659 (15 degrees) and |aw| < 0.333 |ab|.
  struct Row {
    double angle, length;
    bool collapsed;
  };
  const double degrees = 3.14159265358979323846 / 180.0;
  for (const Row& row : {Row{10.0, 4.0, true}, Row{20.0, 4.0, false}, Row{10.0, 2.0, false}}) {
    SCOPED_TRACE(testing::Message() << row.angle << " degrees, |ab| = " << row.length);
    PlaneLattice f(6);
    LocalRemesher r(f.k);
    r.minVolume = 1e-12;
    const int a = f.Id(1, 3, f.plane), w = f.Id(2, 3, f.plane);
    const int b = f.Id(1 + static_cast<int>(row.length), 3, f.plane);
    MutableP(f.k, w)[0] = 1.0 + std::cos(row.angle * degrees);
    MutableP(f.k, w)[1] = 3.0 + std::sin(row.angle * degrees);
    int done = -1;
    ASSERT_EQ(CollapseNeighbourToward(r, a, b, 0.9659, 0.333, &done), 0);
    EXPECT_EQ(done, row.collapsed ? 1 : 0);
    EXPECT_EQ((f.k.mesh.vertexFlags[w - 1] & kVertexDeleted) != 0 || f.k.mesh.vertexCount < w, row.collapsed);
    EXPECT_NE(f.k.mesh.vertexTetra[a - 1], 0);
    EXPECT_MESH_VALID(f.k);
  }
}

TEST(LocalRemesherShellSwapLoop, RemovesInteriorEdgesButNeverASurfaceEdge) {
  struct Row {
    std::string name;
    int a, b;
    int done, outcome;
    bool edgeRemains;
  };
  const auto [missingA, missingB] = MissingDiagonal(Cube(), 2, Cube::lo, 1, 1);
  for (const Row& row : {
           Row{"interior edge", Cube::Id(1, 1, 1), Cube::Id(2, 2, 2), 1, kRemeshApplied, false},
           Row{"surface edge", Cube::Id(1, 1, 1), Cube::Id(2, 1, 1), 0, kRemeshNotRepaired, true},
           Row{"pair without a tetrahedron", missingA, missingB, 1, kRemeshApplied, false},
       }) {
    SCOPED_TRACE(row.name);
    Cube f;
    LocalRemesher r(f.k);
    r.minVolume = 1e-12;
    const int surfaceEdge = SurfaceEdge(f.k, row.a, row.b);
    int done = -1;
    ASSERT_EQ(r.ShellSwapLoop(row.a, row.b, &done), 0);
    EXPECT_EQ(done, row.done);
    EXPECT_EQ(r.outcome, row.outcome);
    EXPECT_EQ(TetraOfPair(f.k, row.a, row.b) != 0, row.edgeRemains);
    if (surfaceEdge != 0) {
      EXPECT_EQ(SurfaceEdge(f.k, row.a, row.b), surfaceEdge);
    }
    EXPECT_MESH_VALID(f.k);
  }
}

}  // namespace
}  // namespace kyt::kernel::localops
