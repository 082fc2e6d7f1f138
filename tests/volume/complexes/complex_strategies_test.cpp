// The recovery strategies that change the mesh by swaps and vertex removals: strategy 1
// (free interior vertices removed, swaps around the complex), the vertex removal itself,
// strategy 2 (edge recovery along the segment), and both passes over a Delaunay mesh of
// a jittered lattice.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/containers/key_table.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "volume/complexes/complex_fixtures.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
using kernel::KeyTable1;
using test::complex_fixtures::Scene;
namespace KernelMesh = kernel::KernelMesh;
namespace fx = test::complex_fixtures;

using fx::Load;

bool InMesh(const Kernel& k, int v) { return IsLiveVertex(k.mesh, v) && VertexTetra(k.mesh, v) != 0; }

// The middle cell [1,2]^3 of a 3 x 3 x 3 Kuhn lattice with a free point (kind 5) inside it
// near its corner (2,2,2), whose insertion re-tetrahedralised the cell and its three
// neighbours beyond that corner's faces, and a surface point (kind 3) in the cell below
// its corner (1,1,1), within the complex's reach, which leaves the cell's tetrahedra as
// they were.
struct FreePointCell : Scene {
  FreePointCell() {
    test::BuildLatticeMesh(k(), 3);
    Prepare();
    free = test::InsertPlainPoint(k(), {1.85, 1.82, 1.87}, kernel::kKindFreePoint);
    surface = test::InsertPlainPoint(k(), {0.95, 0.96, 0.94}, kernel::kKindSurface);
    StampInside();
    cell = fx::AddComplex(k(), kernel::kComplexHexahedron, fx::LatticeCell(3, 3, 1, 1, 1));
  }
  int free = 0, surface = 0, cell = 0;
};

TEST(ComplexStrategies, StrategyOneRemovesAFreeVertexAndKeepsASurfaceVertex) {
  FreePointCell s;
  // A corner of the cell of a free kind is the complex's own: it stays.
  const int corner = fx::LatticeCell(3, 3, 1, 1, 1)[6];
  VertexFlags(s.k().mesh, corner) =
      static_cast<std::uint8_t>((VertexFlags(s.k().mesh, corner) & ~kernel::kVertexKindMask) | kernel::kKindFreePoint);
  ASSERT_GT(s.free, 0);
  ASSERT_GT(s.surface, 0);
  ComplexInserter inserter(s.k());
  inserter.ClearTetraMark();
  inserter.SetTetraMark(s.k().mesh.insideStamp);
  Load(inserter, s.cell);
  int found = 1;
  ASSERT_EQ(ComplexInserter::CollectComplexTetras(inserter.Work(), &found), 0);
  ASSERT_EQ(found, 0) << "the free point must break the cell's faces";
  inserter.InsertPass(0, 1);
  EXPECT_TRUE(fx::Inserted(s.k(), s.cell));
  EXPECT_FALSE(InMesh(s.k(), s.free));
  EXPECT_TRUE(InMesh(s.k(), s.surface));
  EXPECT_TRUE(InMesh(s.k(), corner));
  EXPECT_EQ(VertexKind(s.k().mesh, s.surface), kernel::kKindSurface);
  EXPECT_COMPLEX_FILLED(s.k(), s.cell);
  EXPECT_EQ(s.Lines("CI "), std::vector<std::string>{"CI  with s=1, p=0 : 1/1 inserted 0 uninserted 100% done"});
  EXPECT_MESH_VALID(s.k());
}

TEST(ComplexStrategies, ARemovalTowardAVertexOutsideTheBallFailsAtOnce) {
  FreePointCell s;
  ComplexInserter inserter(s.k());
  inserter.ClearTetraMark();
  Load(inserter, s.cell);
  const kernel::OperationCounters before = s.k().mesh.counters;
  const int tetras = test::LiveTetraCount(s.k());
  int removed = 1;
  ASSERT_EQ(ComplexInserter::RemoveVertex(inserter.Work(), s.free, 1, &removed), 0);
  EXPECT_EQ(removed, 0);
  EXPECT_TRUE(InMesh(s.k(), s.free));
  EXPECT_EQ(s.k().mesh.counters.ballCollapseTried, before.ballCollapseTried);
  EXPECT_EQ(s.k().mesh.counters.shellSwapDone, before.shellSwapDone);
  EXPECT_EQ(test::LiveTetraCount(s.k()), tetras);
}

// The pyramid of the unit square (0,0,0)..(1,0,0)..(1,1,0)..(0,1,0) and apex (0.5, 0.5, h):
// only points strictly inside count, whichever way the base runs.
TEST(ComplexStrategies, StrictlyInsidePyramidTakesOnlyPointsStrictlyInside) {
  const double q0[3] = {0, 0, 0}, q1[3] = {1, 0, 0}, q2[3] = {1, 1, 0}, q3[3] = {0, 1, 0};
  const double apex[3] = {0.5, 0.5, 0.2}, flat[3] = {0.5, 0.5, 0.0}, below[3] = {0.5, 0.5, -0.2};
  const double* forward[4] = {q0, q1, q2, q3};
  const double* backward[4] = {q0, q3, q2, q1};
  struct Case {
    std::array<double, 3> p;
    bool inside;
  };
  const Case cases[] = {
      {{0.5, 0.5, 0.1}, true},     {{0.1, 0.1, 0.01}, true},   {{0.5, 0.5, 0.0}, false},  // on the base
      {{0.5, 0.5, 0.2}, false},    {{0.25, 0.5, 0.1}, false},  {{0.2, 0.5, 0.1}, false},  // apex, face, outside
      {{0.5, 0.5, -0.01}, false},  {{1.5, 0.5, 0.05}, false},  {{0.5, 0.5, 0.3}, false},
      {{0.5, 0.0, 0.01}, false},   {{0.0, 0.0, 0.0}, false},   {{0.75, 0.6, 0.09}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p[0] << " " << c.p[1] << " " << c.p[2]);
    EXPECT_EQ(ComplexInserter::StrictlyInsidePyramid(forward, apex, c.p.data()), c.inside);
    EXPECT_EQ(ComplexInserter::StrictlyInsidePyramid(backward, apex, c.p.data()), c.inside);
    const std::array<double, 3> mirrored = {c.p[0], c.p[1], -c.p[2]};
    EXPECT_EQ(ComplexInserter::StrictlyInsidePyramid(forward, below, mirrored.data()), c.inside);
  }
  // A flat pyramid holds nothing.
  const double mid[3] = {0.5, 0.5, 0.0};
  EXPECT_FALSE(ComplexInserter::StrictlyInsidePyramid(forward, flat, mid));
}

// A pyramid on the bottom face of the middle cell of a 3 x 3 x 3 Kuhn lattice, apex over
// the face's centre, with plain volume vertices (kind 6) around it: one strictly inside,
// one just under the base and one just outside a lateral face, both within the complex's
// reach, and one inside that is another complex's vertex. Only with the surface quad
// stage's rule does the removal take a kind-6 vertex, and then only the free one inside.
TEST(ComplexStrategies, TheFillRuleRemovesOnlyTheFreeKindSixVerticesInsideThePyramid) {
  for (const bool rule : {false, true}) {
    SCOPED_TRACE(rule ? "with the rule" : "without the rule");
    fx::Scene s;
    test::BuildLatticeMesh(s.k(), 3);
    s.Prepare();
    const int apex = test::InsertPlainPoint(s.k(), {1.5, 1.5, 1.5}, kernel::kKindVolume);
    const int inside = test::InsertPlainPoint(s.k(), {1.52, 1.47, 1.2}, kernel::kKindVolume);
    const int under = test::InsertPlainPoint(s.k(), {1.45, 1.55, 0.85}, kernel::kKindVolume);
    const int beside = test::InsertPlainPoint(s.k(), {1.05, 1.5, 1.2}, kernel::kKindVolume);
    const int held = test::InsertPlainPoint(s.k(), {1.6, 1.6, 1.1}, kernel::kKindVolume);
    ASSERT_GT(apex, 0);
    ASSERT_GT(inside, 0);
    ASSERT_GT(under, 0);
    ASSERT_GT(beside, 0);
    ASSERT_GT(held, 0);
    s.StampInside();
    // The base (1,1,1), (2,1,1), (2,2,1), (1,2,1), then the apex.
    const int pyramid = fx::AddComplex(s.k(), kernel::kComplexPyramid, {22, 23, 27, 26, apex});
    fx::AddComplex(s.k(), kernel::kComplexTetra, {held, 43, 44, 47});
    ComplexInserter inserter(s.k());
    inserter.ClearTetraMark();
    inserter.Work().removeFillInPyramid = rule;
    Load(inserter, pyramid);
    int removed = -1;
    ASSERT_EQ(ComplexInserter::RemoveInnerVertices(inserter.Work(), &removed), 0);
    EXPECT_EQ(removed, rule ? 1 : 0);
    EXPECT_EQ(InMesh(s.k(), inside), !rule);
    EXPECT_TRUE(InMesh(s.k(), under));
    EXPECT_TRUE(InMesh(s.k(), beside));
    EXPECT_TRUE(InMesh(s.k(), held));
    EXPECT_TRUE(InMesh(s.k(), apex));
    for (int v = 1; v <= 64; ++v) EXPECT_TRUE(InMesh(s.k(), v)) << v;
    EXPECT_MESH_VALID(s.k());
  }
}

// The pyramid over the lattice's bottom cell face (1,1,0), (2,1,0), (2,2,0), (1,2,0) with
// its apex at (1.5,1.5,0.5), and a plain volume vertex just over its base near the side
// (1,1,0)-(2,1,0), outside the pyramid: it is the fourth vertex of the tetrahedron over
// the base triangle holding that side, so that no tetrahedron joins that triangle to the
// apex.
struct BlockedPyramid : fx::Scene {
  BlockedPyramid() {
    test::BuildLatticeMesh(k(), 3);
    Prepare();
    apex = test::InsertPlainPoint(k(), {1.5, 1.5, 0.5}, kernel::kKindVolume);
    low = test::InsertPlainPoint(k(), {1.5, 1.03, 0.05}, kernel::kKindVolume);
    StampInside();
    pyramid = fx::AddComplex(k(), kernel::kComplexPyramid, {6, 7, 11, 10, apex});
  }
  // The fourth vertex of the tetrahedron over the base triangle that holds the base side
  // (a, b).
  int OverSide(int a, int b) {
    for (const int c : {6, 7, 11, 10}) {
      if (c == a || c == b) continue;
      for (const bool turned : {false, true}) {
        int t = 0;
        EXPECT_EQ(KernelMesh::FindTetraWithTriangle(k(), a, turned ? c : b, turned ? b : c, 0, &t), 0);
        if (t == 0) continue;
        const int* tv = TetraVertices(k().mesh, t);
        for (int j = 0; j < 4; ++j) {
          if (tv[j] != a && tv[j] != b && tv[j] != c) return tv[j];
        }
      }
    }
    return 0;
  }
  int apex = 0, low = 0, pyramid = 0;
};

// The rule removes such a vertex unless it is kept (`keptFill`); without the rule it stays.
TEST(ComplexStrategies, TheFillRuleRemovesTheFillBetweenTheBaseAndTheApexUnlessItIsKept) {
  for (const auto& [rule, keep] : {std::pair{false, false}, {true, false}, {true, true}}) {
    SCOPED_TRACE(std::string(rule ? "with the rule" : "without the rule") + (keep ? ", the vertex kept" : ""));
    BlockedPyramid s;
    ASSERT_GT(s.low, 0);
    ASSERT_EQ(s.OverSide(6, 7), s.low);
    const std::vector<int> kept{s.low};
    ComplexInserter inserter(s.k());
    inserter.ClearTetraMark();
    inserter.Work().removeFillInPyramid = rule;
    if (keep) inserter.Work().keptFill = &kept;
    Load(inserter, s.pyramid);
    int removed = -1;
    ASSERT_EQ(ComplexInserter::RemoveInnerVertices(inserter.Work(), &removed), 0);
    const bool gone = rule && !keep;
    EXPECT_EQ(removed, gone ? 1 : 0);
    EXPECT_EQ(InMesh(s.k(), s.low), !gone);
    EXPECT_TRUE(InMesh(s.k(), s.apex));
    for (int v = 1; v <= 64; ++v) EXPECT_TRUE(InMesh(s.k(), v)) << v;
    EXPECT_MESH_VALID(s.k());
  }
}

// Strategy 1 inserts the pyramid with the rule, as the two tetrahedra of its base
// triangles and the apex, and not without it.
TEST(ComplexStrategies, WithTheFillRuleStrategyOneInsertsABlockedPyramidOnItsBaseTriangles) {
  for (const bool rule : {false, true}) {
    SCOPED_TRACE(rule ? "with the rule" : "without the rule");
    BlockedPyramid s;
    ComplexInserter inserter(s.k());
    inserter.ClearTetraMark();
    inserter.Work().removeFillInPyramid = rule;
    Load(inserter, s.pyramid);
    ComplexInserter::RecoverComplex(inserter.Work(), 1);
    for (int v = 1; v <= 64; ++v) EXPECT_TRUE(InMesh(s.k(), v)) << v;
    EXPECT_MESH_VALID(s.k());
    if (!rule) {
      EXPECT_EQ(KernelMesh::GetFirstTetraOfComplex(s.k(), s.pyramid), 0);
      EXPECT_TRUE(InMesh(s.k(), s.low));
      continue;
    }
    ASSERT_NE(KernelMesh::GetFirstTetraOfComplex(s.k(), s.pyramid), 0);
    EXPECT_FALSE(InMesh(s.k(), s.low));
    kernel::IntList* tetras = kernel::IntList::Create(8);
    ASSERT_EQ(KernelMesh::GetComplexTetras(s.k(), s.pyramid, tetras), 0);
    EXPECT_EQ(tetras->count, 2);
    for (int i = 1; i <= tetras->count; ++i) {
      const int* tv = TetraVertices(s.k().mesh, kernel::IntList::At(tetras, i));
      EXPECT_TRUE(tv[0] == s.apex || tv[1] == s.apex || tv[2] == s.apex || tv[3] == s.apex);
    }
    kernel::IntList::Free(tetras);
  }
}

// The free point's collapse onto the cell corner (1,1,1) is refused: that corner lies in
// the planes of faces of the point's ball. Unlocking swaps edges at the point or of its
// link, but none between two protected vertices; with every other vertex protected only
// moves toward the corner remain.
TEST(ComplexStrategies, ABlockedRemovalSwapsOnlyEdgesWithAnUnprotectedEnd) {
  for (const bool protectAll : {false, true}) {
    SCOPED_TRACE(protectAll ? "every other vertex protected" : "nothing protected");
    FreePointCell s;
    ComplexInserter inserter(s.k());
    inserter.ClearTetraMark();
    Load(inserter, s.cell);
    ComplexWork& w = inserter.Work();
    KeyTable1::Clear(w.protectedVertices);
    if (protectAll) {
      for (int v = 1; v <= s.k().mesh.vertexCount; ++v) {
        if (v == s.free) continue;
        ASSERT_NE(KeyTable1::FindOrInsert(w.protectedVertices, &v), 0);
      }
    }
    const int corner = fx::LatticeCell(3, 3, 1, 1, 1)[0];
    const kernel::OperationCounters before = s.k().mesh.counters;
    int removed = 0;
    ASSERT_EQ(ComplexInserter::RemoveVertex(w, s.free, corner, &removed), 0);
    const kernel::OperationCounters& after = s.k().mesh.counters;
    EXPECT_GT(after.ballCollapseTried, before.ballCollapseTried + 1) << "no retry";
    if (protectAll) {
      EXPECT_EQ(after.shellSwapDone, before.shellSwapDone);
      EXPECT_GT(after.ballMoveDone, before.ballMoveDone);
    } else {
      EXPECT_GT(after.shellSwapDone, before.shellSwapDone);
    }
    RecordProperty(protectAll ? "removed_protected" : "removed_free", removed);
    EXPECT_EQ(InMesh(s.k(), s.free), removed == 0);
    EXPECT_MESH_VALID(s.k());
  }
}

TEST(ComplexStrategies, StrategyTwoRecoversACrossedEdgeWithOneFaceSwap) {
  Scene s;
  fx::BuildCrossedPrism(s.k());
  s.Prepare();
  const int prism = fx::AddComplex(s.k(), kernel::kComplexPrism, fx::kCrossedPrism);
  ComplexInserter inserter(s.k());
  inserter.ClearTetraMark();
  inserter.SetTetraMark(s.k().mesh.insideStamp);
  const int swapsBefore = s.k().mesh.counters.faceSwapDone;
  inserter.InsertPass(0, 2);
  EXPECT_EQ(s.k().mesh.counters.faceSwapDone, swapsBefore + 1);
  EXPECT_EQ(fx::TetraCountOf(s.k(), prism), 3);
  EXPECT_COMPLEX_FILLED(s.k(), prism);
  int t = 0;
  ASSERT_EQ(KernelMesh::FindTetraWithEdge(s.k(), 2, 5, 0, &t), 0);
  EXPECT_NE(t, 0);
  EXPECT_MESH_VALID(s.k());
}

// A box of five tetrahedra around [0,4]^3, the 125 points of the lattice of unit cells
// jittered by up to `amplitude` inserted by the Delaunay cavity, then `scramble` random
// face swaps that cut through cell faces, and one hexahedron per cell: strategy 0 then
// strategy 2 over them.
struct LatticeCase {
  double amplitude;
  int scramble;
};
void PrintTo(const LatticeCase& c, std::ostream* out) {
  *out << "jitter " << c.amplitude << ", " << c.scramble << " swaps";
}
class JitteredLattice : public testing::TestWithParam<LatticeCase> {};

TEST_P(JitteredLattice, PassesKeepTheMeshAndTheirCounts) {
  const auto [amplitude, scramble] = GetParam();
  Scene s;
  Kernel& k = s.k();
  test::BuildCubeFiveTets(k);
  for (int v = 1; v <= 8; ++v) {
    for (int j = 0; j < 3; ++j) VertexPoint(k.mesh, v)[j] = -2.0 + 8.0 * VertexPoint(k.mesh, v)[j];
  }
  s.Prepare();
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> jitter(-amplitude, amplitude);
  constexpr int n = 4;
  std::vector<int> ids;
  for (int l = 0; l <= n; ++l)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const int v = test::InsertPlainPoint(k, {i + jitter(random), j + jitter(random), l + jitter(random)},
                                             kernel::kKindVolume);
        ASSERT_GT(v, 0);
        ids.push_back(v);
      }
  kernel::KernelRef ref(&k);
  const kernel::ShellSwapOptions anyValid = ComplexShellOptions(0.0, 0.0, 0);
  std::uniform_int_distribution<int> face(1, 4);
  for (int done = 0, tries = 0; done < scramble && tries < 100 * scramble; ++tries) {
    std::uniform_int_distribution<int> tetra(1, k.mesh.tetraCount);
    const int t = tetra(random);
    if (!IsLiveTetra(k.mesh, t)) continue;
    int swapped = 0;
    ASSERT_EQ(KernelMesh::SwapTetraFaceDefault(&ref, t, face(random), &anyValid, &swapped), 0);
    done += swapped;
  }
  s.StampInside();
  auto id = [&](int i, int j, int l) { return ids[i + (n + 1) * (j + (n + 1) * l)]; };
  std::vector<int> cells;
  for (int l = 0; l < n; ++l)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        cells.push_back(fx::AddComplex(k, kernel::kComplexHexahedron,
                                       {id(i, j, l), id(i + 1, j, l), id(i + 1, j + 1, l), id(i, j + 1, l),
                                        id(i, j, l + 1), id(i + 1, j, l + 1), id(i + 1, j + 1, l + 1),
                                        id(i, j + 1, l + 1)}));
      }
  ComplexInserter inserter(k);
  auto count = [&](bool inserted) {
    int c = 0;
    for (const int cell : cells) c += !KernelMesh::IsComplexDeleted(k, cell) && fx::Inserted(k, cell) == inserted;
    return c;
  };
  auto deleted = [&] {
    int c = 0;
    for (const int cell : cells) c += KernelMesh::IsComplexDeleted(k, cell);
    return c;
  };
  inserter.ClearTetraMark();
  inserter.SetTetraMark(k.mesh.insideStamp);
  inserter.InsertPass(0, 0);
  const int first = count(true);
  EXPECT_MESH_VALID(k);
  inserter.ClearTetraMark();
  inserter.SetTetraMark(k.mesh.insideStamp);
  inserter.InsertPass(0, 2);
  const int second = count(true) - first;
  const std::vector<std::string> lines = s.Lines("CI ");
  std::vector<std::string> expected;
  auto line = [](int strategy, int inserted, int attempted) {
    std::ostringstream out;
    out << "CI  with s=" << strategy << ", p=0 : " << inserted << "/" << attempted << " inserted "
        << attempted - inserted << " uninserted " << inserted * 100.0 / attempted << "% done";
    return out.str();
  };
  expected.push_back(line(0, first, static_cast<int>(cells.size())));
  const int attempted = static_cast<int>(cells.size()) - first - deleted();
  if (attempted > 0) expected.push_back(line(2, second, attempted));
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(count(true) + count(false) + deleted(), static_cast<int>(cells.size()));
  for (const int cell : cells) {
    if (!KernelMesh::IsComplexDeleted(k, cell) && fx::Inserted(k, cell)) EXPECT_COMPLEX_FILLED(k, cell);
  }
  EXPECT_MESH_VALID(k);
  if (scramble > 0) {
    EXPECT_LT(first, static_cast<int>(cells.size())) << "the swaps broke no cell";
    EXPECT_GT(second, 0) << "strategy 2 recovered nothing";
  }
  RecordProperty("inserted_by_strategy_0", first);
  RecordProperty("inserted_by_strategy_2", second);
  RecordProperty("deleted", deleted());
}

INSTANTIATE_TEST_SUITE_P(ComplexStrategies, JitteredLattice, testing::Values(LatticeCase{1e-3, 0}, LatticeCase{0.2, 0},
                                                                              LatticeCase{1e-3, 60}, LatticeCase{0.2, 60}));

}  // namespace
}  // namespace kyt::volume
