// The front structure enforcement of the regular fill: the work-set edges and triangles
// made to exist by face swaps along the segment, shell swaps of the edges it meets and
// of the edges that pierce a triangle, each restricted to one tetrahedron stamp.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"
#include "support/recovery_fixtures.hpp"
#include "volume/filling/regular_local_operation.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

constexpr int kStamp = 7;
constexpr int kOtherStamp = 9;

bool HasEdge(Kernel& k, int a, int b) {
  int t = 0;
  EXPECT_EQ(KernelMesh::FindTetraWithEdge(k, a, b, 0, &t), 0);
  return t != 0;
}

bool SameCounters(const kernel::OperationCounters& x, const kernel::OperationCounters& y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// A small mesh with every tetrahedron stamped kStamp and empty work sets.
struct Fixture {
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  Regular::RegularContext context;
  int a = 0, b = 0;  // the ends of the missing edge
  Fixture() { context.kernel = kernel.get(); }
  Kernel& k() { return *kernel; }
  void Prepare() {
    Kernel& m = k();
    test::PrepareStampedOperatorArrays(m, kStamp);
    ASSERT_EQ(KernelMesh::CreateWorkSets(m, 11, 11, 11), 0);
    context.inside = kStamp;
  }
  void AddEdge(int x, int y) { ASSERT_EQ(KernelMesh::AddWorkSetEdgeIds(k(), x, y), 0); }
  void AddTriangle(int x, int y, int z) {
    const int t[3] = {x, y, z};
    ASSERT_EQ(KernelMesh::AddWorkSetTriangle(k(), t), 0);
  }
};

// Two tetrahedra on the triangle (x, y, z) in z = 0, apex a above and b below its
// centroid: the segment a-b crosses the shared face only.
Fixture FaceCrossing() {
  Fixture f;
  Kernel& k = f.k();
  const int x = test::AddVertex(k, 0, 0, 0), y = test::AddVertex(k, 1, 0, 0), z = test::AddVertex(k, 0.5, 0.9, 0);
  f.a = test::AddVertex(k, 0.5, 0.3, 0.25);
  f.b = test::AddVertex(k, 0.5, 0.3, -0.25);
  test::AddTetra(k, x, y, z, f.a);
  test::AddTetra(k, x, y, z, f.b);
  f.Prepare();
  return f;
}

// Four tetrahedra around the long edge (p, q) on the z axis, ring a, c, b, d in z = 0:
// the segment a-b passes through the middle of (p, q).
Fixture EdgeCrossing() {
  Fixture f;
  Kernel& k = f.k();
  const int p = test::AddVertex(k, 0, 0, -1.5), q = test::AddVertex(k, 0, 0, 1.5);
  f.a = test::AddVertex(k, -0.7, 0, 0);
  const int c = test::AddVertex(k, 0, -1.3, 0);
  f.b = test::AddVertex(k, 0.7, 0, 0);
  const int d = test::AddVertex(k, 0, 1.3, 0);
  const int ring[4] = {f.a, c, f.b, d};
  for (int i = 0; i < 4; ++i) test::AddTetra(k, p, q, ring[i], ring[(i + 1) % 4]);
  f.Prepare();
  return f;
}

struct Outcome {
  int code = 0, missingEdges = -1, missingTriangles = -1;
};

Outcome Enforce(Fixture& f, int stamp = kStamp) {
  Outcome o;
  o.code = Regular::LocalOperation(f.context, stamp, &o.missingEdges, &o.missingTriangles);
  return o;
}

TEST(RegularLocalOperation, TheThreeCriteriaRows) {
  const double tolerance[3] = {1e-6, 1e-8, 1e-8}, quality[3] = {1.0, 0.5, 0.0};
  for (int r = 0; r < 3; ++r) {
    const Regular::LocalOperationRow& row = Regular::kLocalOperationRows[r];
    EXPECT_EQ(row.volumeFloor, tolerance[r]);
    EXPECT_EQ(row.qualityFactor, quality[r]);
    EXPECT_EQ(row.volumeFactor + row.qualityFloor + row.qualityTarget + row.minSurfaceCount, 0.0);
    EXPECT_EQ(row.minRing, 3);
    EXPECT_EQ(row.maxRing, 6);
    EXPECT_EQ(row.flags, 0x301Cu);
  }
}

TEST(RegularLocalOperation, AnEdgeCrossingOneFaceIsMadeByOneFaceSwap) {
  Fixture f = FaceCrossing();
  ASSERT_FALSE(HasEdge(f.k(), f.a, f.b));
  f.AddEdge(f.a, f.b);
  const Outcome o = Enforce(f);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.missingEdges, 0);
  EXPECT_EQ(o.missingTriangles, 0);
  EXPECT_EQ(f.k().mesh.counters.faceSwapDone, 1);
  EXPECT_EQ(f.k().mesh.counters.shellSwapDone, 0);
  EXPECT_TRUE(HasEdge(f.k(), f.a, f.b));
  EXPECT_EQ(test::LiveTetraCount(f.k()), 3);
  for (int t = 1; t <= 3; ++t) EXPECT_EQ(f.k().mesh.tetraByteStamps[t], kStamp) << "tetra " << t;
  EXPECT_MESH_VALID(f.k());
}

TEST(RegularLocalOperation, AnEdgeThroughAnExistingEdgeIsMadeByOneShellSwap) {
  Fixture f = EdgeCrossing();
  ASSERT_FALSE(HasEdge(f.k(), f.a, f.b));
  f.AddEdge(f.a, f.b);
  const Outcome o = Enforce(f);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.missingEdges, 0);
  EXPECT_EQ(f.k().mesh.counters.shellSwapDone, 1);
  EXPECT_EQ(f.k().mesh.counters.faceSwapDone, 0);
  EXPECT_TRUE(HasEdge(f.k(), f.a, f.b));
  EXPECT_FALSE(HasEdge(f.k(), 1, 2)) << "(p, q) is gone";
  EXPECT_MESH_VALID(f.k());
}

TEST(RegularLocalOperation, AnEdgePresentCostsNoSwapInAnyStage) {
  Fixture f = EdgeCrossing();
  f.AddEdge(1, 2);  // (p, q)
  f.AddEdge(f.a, 1);
  const kernel::OperationCounters before = f.k().mesh.counters;
  const Outcome o = Enforce(f);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.missingEdges, 0);
  EXPECT_TRUE(SameCounters(before, f.k().mesh.counters)) << "no swap, no shell build";
  EXPECT_MESH_VALID(f.k());
}

TEST(RegularLocalOperation, ATriangleWithoutAnySideIsMissingWithoutASwap) {
  Fixture f;
  test::BuildLatticeBox(f.k(), 3, 3, 3);
  f.Prepare();
  // (0, 0, 0), (3, 0, 0), (0, 3, 0): no two are joined by a lattice edge.
  const int tri[3] = {1, 4, 13};
  for (int s = 0; s < 3; ++s) ASSERT_FALSE(HasEdge(f.k(), tri[s], tri[(s + 1) % 3]));
  const kernel::OperationCounters before = f.k().mesh.counters;
  kernel::ShellSwapper first(f.k(), Regular::kLocalShellCapacity), second(f.k(), Regular::kLocalShellCapacity);
  int tetra = -1;
  EXPECT_EQ(Regular::RecoverTriangle(f.context, tri, kStamp, Regular::kLocalOperationRows[2], first, second, &tetra), 0);
  EXPECT_EQ(tetra, 0);
  EXPECT_TRUE(SameCounters(before, f.k().mesh.counters));
  EXPECT_MESH_VALID(f.k());
}

TEST(RegularLocalOperation, TheThreeTwoFlipGetsItsTriangleByOneShellSwap) {
  test::FlipFixture flip = test::BuildThreeTwoFlip(false);
  Kernel& k = flip.run->kernel();
  ASSERT_EQ(KernelMesh::CreateWorkSets(k, 11, 11, 11), 0);
  ASSERT_EQ(KernelMesh::AddWorkSetTriangle(k, flip.triangle.data()), 0);
  const int shellsBefore = k.mesh.counters.shellSwapDone;
  const int facesBefore = k.mesh.counters.faceSwapDone;
  const Regular::RegularContext context{&k, 0, 0, 0};
  int edges = -1, triangles = -1;
  EXPECT_EQ(Regular::LocalOperation(context, 0, &edges, &triangles), 0);
  EXPECT_EQ(edges, 0);
  EXPECT_EQ(triangles, 0);
  EXPECT_EQ(k.mesh.counters.shellSwapDone - shellsBefore, 1);
  EXPECT_EQ(k.mesh.counters.faceSwapDone - facesBefore, 0);
  EXPECT_FALSE(test::IsMeshEdge(k, flip.edge[0], flip.edge[1]));
  int t = 0;
  EXPECT_EQ(KernelMesh::FindTetraWithVertices(k, flip.triangle[0], flip.triangle[1], flip.triangle[2], 0, &t), 0);
  EXPECT_NE(t, 0);
  EXPECT_MESH_VALID(k);
  KernelMesh::FreeWorkSets(k);
}

// A triangle side is read from the kept edge look-ups only while they describe the mesh:
// the entry stored in the side's direction and made at the current swap count. Each look-up
// here claims "no tetrahedron holds the side", which is false: trusted, it leaves the
// triangle missing; ignored, the side is looked up and the triangle made by one shell swap.
TEST(RegularLocalOperation, KeptEdgeLookUpsServeATriangleSideOnlyWhileTheyHold) {
  struct Case {
    const char* name;
    bool reversed;  // keys stored from the side's second vertex
    long age;       // swap counts since the look-ups were made
    bool trusted;
  };
  const Case cases[] = {{"current", false, 0, true}, {"stale", false, 1, false}, {"reversed", true, 0, false}};
  for (const Case& c : cases) {
    test::FlipFixture flip = test::BuildThreeTwoFlip(false);
    Kernel& k = flip.run->kernel();
    const int* tri = flip.triangle.data();
    kernel::KeyTable2* keys = kernel::KeyTable2::Create(11, 11);
    ASSERT_NE(keys, nullptr);
    for (int s = 0; s < 3; ++s) {
      const int x = tri[s], y = tri[(s + 1) % 3];
      const int side[2] = {c.reversed ? y : x, c.reversed ? x : y};
      ASSERT_TRUE(HasEdge(k, x, y)) << c.name;
      ASSERT_NE(kernel::KeyTable2::FindOrInsert(keys, side), 0);
    }
    const long swaps = long{k.mesh.counters.faceSwapDone} + long{k.mesh.counters.shellSwapDone};
    std::vector<Regular::LookupMemo> lookups(4);
    for (Regular::LookupMemo& m : lookups) {
      m.swaps = swaps - c.age;
      m.found = 0;
    }
    const Regular::EdgeLookups edges{keys, lookups.data()};
    kernel::ShellSwapper first(k, Regular::kLocalShellCapacity), second(k, Regular::kLocalShellCapacity);
    int tetra = -1;
    const int shellsBefore = k.mesh.counters.shellSwapDone;
    EXPECT_EQ(Regular::RecoverTriangle(Regular::RegularContext{&k, 0, 0, 0}, tri, 0, Regular::kLocalOperationRows[2],
                                       first, second, &tetra, nullptr, &edges),
              0)
        << c.name;
    EXPECT_EQ(tetra == 0, c.trusted) << c.name;
    EXPECT_EQ(k.mesh.counters.shellSwapDone - shellsBefore, c.trusted ? 0 : 1) << c.name;
    EXPECT_MESH_VALID(k);
    kernel::KeyTable2::Free(keys);
  }
}

TEST(RegularLocalOperation, ANeighbourOfAnotherStampIsNotSwapped) {
  Fixture f = FaceCrossing();
  f.k().mesh.tetraByteStamps[2] = kOtherStamp;  // the tetrahedron on b
  f.AddEdge(f.a, f.b);
  const Outcome o = Enforce(f);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.missingEdges, 1);
  EXPECT_EQ(f.k().mesh.counters.faceSwapDone, 0);
  EXPECT_FALSE(HasEdge(f.k(), f.a, f.b));
  EXPECT_EQ(test::LiveTetraCount(f.k()), 2);
  EXPECT_MESH_VALID(f.k());
}

TEST(RegularLocalOperation, EmptyWorkSetsGiveZeroCounts) {
  Fixture f = FaceCrossing();
  const Outcome o = Enforce(f);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.missingEdges, 0);
  EXPECT_EQ(o.missingTriangles, 0);
  EXPECT_EQ(test::LiveTetraCount(f.k()), 2);
  EXPECT_MESH_VALID(f.k());
}

TEST(RegularLocalOperation, AMissingArgumentOrWorkSetGivesMinusOneAndChangesNothing) {
  for (int variant = 0; variant < 4; ++variant) {
    Fixture f = FaceCrossing();
    f.AddEdge(f.a, f.b);
    int edges = 5, triangles = 6;
    int* outEdges = variant == 0 ? nullptr : &edges;
    int* outTriangles = variant == 1 ? nullptr : &triangles;
    if (variant == 2) {
      kernel::KeyTable2::Free(f.k().mesh.workSets.edges);
      f.k().mesh.workSets.edges = nullptr;
    }
    if (variant == 3) {
      kernel::KeyTable3::Free(f.k().mesh.workSets.triangles);
      f.k().mesh.workSets.triangles = nullptr;
    }
    const std::vector<int> tetras(f.k().mesh.tetraVertices, f.k().mesh.tetraVertices + 4 * f.k().mesh.tetraCount);
    const kernel::OperationCounters before = f.k().mesh.counters;
    EXPECT_EQ(Regular::LocalOperation(f.context, kStamp, outEdges, outTriangles), -1) << "variant " << variant;
    EXPECT_EQ(edges, 5);
    EXPECT_EQ(triangles, 6);
    EXPECT_TRUE(SameCounters(before, f.k().mesh.counters));
    EXPECT_EQ(tetras, std::vector<int>(f.k().mesh.tetraVertices, f.k().mesh.tetraVertices + 4 * f.k().mesh.tetraCount));
    EXPECT_MESH_VALID(f.k());
  }
}

// The perturbed lattice with a few long edges and triangles across it to enforce.
Fixture Tangle() {
  Fixture f;
  test::BuildLatticeMesh(f.k(), 3, 0.25, 7);
  f.Prepare();
  // Vertex (i, j, l) is 1 + i + 4 (j + 4 l).
  auto id = [](int i, int j, int l) { return 1 + i + 4 * (j + 4 * l); };
  f.AddEdge(id(1, 1, 1), id(2, 2, 1));
  f.AddEdge(id(1, 2, 1), id(2, 1, 2));
  f.AddEdge(id(0, 1, 1), id(2, 2, 2));
  f.AddTriangle(id(1, 1, 1), id(2, 1, 2), id(1, 2, 2));
  f.AddTriangle(id(2, 2, 1), id(1, 2, 2), id(2, 1, 1));
  return f;
}

// Two enforcements of the tangle that succeeded alike: the same counts, counters,
// tetrahedra and random state, and swaps were needed.
void ExpectTheSameEnforcement(const Outcome& o1, const Outcome& o2, const kernel::MeshStore& m1,
                              const kernel::MeshStore& m2) {
  EXPECT_EQ(o1.code, 0);
  EXPECT_EQ(o1.code, o2.code);
  EXPECT_EQ(o1.missingEdges, o2.missingEdges);
  EXPECT_EQ(o1.missingTriangles, o2.missingTriangles);
  EXPECT_GT(m1.counters.faceSwapDone + m1.counters.shellSwapDone, 0) << "the tangle needs swaps";
  EXPECT_TRUE(SameCounters(m1.counters, m2.counters));
  ASSERT_EQ(m1.tetraCount, m2.tetraCount);
  EXPECT_EQ(std::memcmp(m1.tetraVertices, m2.tetraVertices, sizeof(int) * 4 * m1.tetraCount), 0);
  EXPECT_EQ(m1.options.rngState, m2.options.rngState);
}

TEST(RegularLocalOperation, TheSameMeshAndRandomStateGiveTheSameSwaps) {
  Fixture first = Tangle(), second = Tangle();
  const Outcome o1 = Enforce(first), o2 = Enforce(second);
  ExpectTheSameEnforcement(o1, o2, first.k().mesh, second.k().mesh);
  EXPECT_MESH_VALID(first.k());
}

// On a manifold mesh a triangle's look-up may be answered by a turn around a side from
// the side's kept look-up: the same swaps, counts and mesh as the searches through the
// balls, with fewer searches (each takes a tetrahedron stamp).
TEST(RegularLocalOperation, AManifoldMeshAnswersTrianglesFromTheirSidesWithTheSameOutcome) {
  Fixture searched = Tangle(), turned = Tangle();
  Outcome o[2];
  Fixture* runs[2] = {&searched, &turned};
  for (int r = 0; r < 2; ++r) {
    Regular::LocalOperationShells shells;
    shells.manifold = r == 1;
    o[r].code = Regular::LocalOperation(runs[r]->context, kStamp, shells, &o[r].missingEdges, &o[r].missingTriangles);
  }
  const kernel::MeshStore& m1 = searched.k().mesh;
  const kernel::MeshStore& m2 = turned.k().mesh;
  ASSERT_NO_FATAL_FAILURE(ExpectTheSameEnforcement(o[0], o[1], m1, m2));
  EXPECT_EQ(std::memcmp(m1.tetraNeighbours, m2.tetraNeighbours, sizeof(int) * 4 * m1.tetraCount), 0);
  EXPECT_LT(m2.tetraStamp, m1.tetraStamp) << "no triangle was answered from its sides";
  EXPECT_MESH_VALID(turned.k());
}

TEST(RegularLocalOperation, TheCrackFrontFormReportsAThirdCountOfZero) {
  {
    Fixture f = FaceCrossing();
    f.AddEdge(f.a, f.b);
    int counts[3] = {-1, -1, -1};
    EXPECT_EQ(Regular::LocalOperation(kernel::KernelRef(&f.k()), kStamp, 11, &counts[0], &counts[1], &counts[2]), 0);
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(counts[2], 0);
    EXPECT_TRUE(HasEdge(f.k(), f.a, f.b));
    EXPECT_MESH_VALID(f.k());
  }
  {
    Fixture f = FaceCrossing();
    f.k().mesh.tetraByteStamps[2] = kOtherStamp;
    f.AddEdge(f.a, f.b);
    int counts[3] = {-1, -1, -1};
    EXPECT_EQ(Regular::LocalOperation(kernel::KernelRef(&f.k()), kStamp, 11, &counts[0], &counts[1], &counts[2]), 0);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[2], 0) << "whatever the first two";
    EXPECT_MESH_VALID(f.k());
  }
  {
    // Tag 0: no stamp condition, so the other stamp does not block the swap.
    Fixture f = FaceCrossing();
    f.k().mesh.tetraByteStamps[2] = kOtherStamp;
    f.AddEdge(f.a, f.b);
    int counts[3] = {-1, -1, -1};
    EXPECT_EQ(Regular::LocalOperation(kernel::KernelRef(&f.k()), 0, 11, &counts[0], &counts[1], &counts[2]), 0);
    EXPECT_EQ(counts[0] + counts[1] + counts[2], 0);
    EXPECT_MESH_VALID(f.k());
  }
}

}  // namespace
}  // namespace kyt::volume
