// The engine of the complex insertion: the search for an existing filling (strategy 0),
// the pass over the complexes with its line, the cleaning of complexes holding a flat
// tetrahedron, and the release of everything when an allocation fails.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/containers/key_table.hpp"
#include "volume/complexes/complex_fixtures.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
using test::complex_fixtures::Scene;
namespace KernelMesh = kernel::KernelMesh;
namespace fx = test::complex_fixtures;

// Strategy s on complex c alone, as the pass runs it.
void Recover(ComplexInserter& inserter, int c, int s) {
  ComplexWork& w = inserter.Work();
  ComplexInserter::ClearMarks(w);
  ComplexInserter::CollectVertexElements(w, c);
  w.tetraMark = inserter.TetraMark();
  ComplexInserter::RecoverComplex(w, s);
}

struct CollectionCase {
  const char* name;
  std::function<void(Kernel&)> build;
  std::function<int(Scene&)> complex;  // after Prepare
  bool found;
  int tetras;
};

TEST(ComplexInserter, StrategyZeroFindsExactlyTheFillingsPresent) {
  auto fiveTets = [](Kernel& k) { test::BuildCubeFiveTets(k); };
  auto hex = [](std::vector<int> v) { return [v](Scene& s) { return fx::AddComplex(s.k(), kernel::kComplexHexahedron, v); }; };
  // The prism x >= y of the Kuhn cube: its three tetrahedra.
  const std::vector<int> prism = {1, 2, 4, 5, 6, 8};
  const std::vector<CollectionCase> cases = {
      {"cube of five tetrahedra, faces on diagonal 1", fiveTets, hex(fx::FiveTetCube(1)), true, 5},
      {"cube of five tetrahedra, faces on diagonal 2", fiveTets, hex(fx::FiveTetCube(2)), true, 5},
      {"a box of two cubes has no face of two triangles", [](Kernel& k) { test::BuildLatticeBox(k, 2, 1, 1); },
       hex({1, 3, 6, 4, 7, 9, 12, 10}), false, 0},
      {"prism of a Kuhn cube", [](Kernel& k) { test::BuildLatticeBox(k, 1, 1, 1); },
       [prism](Scene& s) { return fx::AddComplex(s.k(), kernel::kComplexPrism, prism); }, true, 3},
      {"prism inside an inserted cube", [](Kernel& k) { test::BuildLatticeBox(k, 1, 1, 1); },
       [prism](Scene& s) {
         const int cube = fx::AddComplex(s.k(), kernel::kComplexHexahedron, fx::LatticeCell(1, 1, 0, 0, 0));
         const int all[6] = {1, 2, 3, 4, 5, 6};
         EXPECT_EQ(KernelMesh::SetComplexTetras(s.k(), cube, all, 6), 0);
         return fx::AddComplex(s.k(), kernel::kComplexPrism, prism);
       },
       false, 0},
      {"middle tetrahedron in an infinite domain", fiveTets,
       [](Scene& s) {
         TetraDomain(s.k().mesh, 1) = s.infinite;
         return fx::AddComplex(s.k(), kernel::kComplexHexahedron, fx::FiveTetCube(1));
       },
       false, 0},
      {"corner tetrahedron in an infinite domain", fiveTets,
       [](Scene& s) {
         TetraDomain(s.k().mesh, 2) = s.infinite;
         return fx::AddComplex(s.k(), kernel::kComplexHexahedron, fx::FiveTetCube(1));
       },
       false, 0},
  };
  for (const CollectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    c.build(s.k());
    s.Prepare();
    const int id = c.complex(s);
    ComplexInserter inserter(s.k());
    inserter.ClearTetraMark();
    inserter.SetTetraMark(s.k().mesh.insideStamp);
    Recover(inserter, id, 0);
    EXPECT_EQ(fx::Inserted(s.k(), id), c.found);
    EXPECT_EQ(fx::TetraCountOf(s.k(), id), c.tetras);
    if (c.found) EXPECT_COMPLEX_FILLED(s.k(), id);
    EXPECT_MESH_VALID(s.k());
  }
}

TEST(ComplexInserter, TheMiddleTetrahedronOfFiveComesFromTheFlood) {
  Scene s;
  test::BuildCubeFiveTets(s.k());
  s.Prepare();
  // Diagonal 1 is absent from the bottom face of the rotated labelling.
  int t = -1;
  ASSERT_EQ(KernelMesh::FindTetraWithTriangle(s.k(), 2, 4, 3, 0, &t), 0);
  EXPECT_EQ(t, 0);
  const int id = fx::AddComplex(s.k(), kernel::kComplexHexahedron, fx::FiveTetCube(2));
  ComplexInserter inserter(s.k());
  ComplexWork& w = inserter.Work();
  ComplexInserter::ClearMarks(w);
  ComplexInserter::CollectVertexElements(w, id);
  int found = 0;
  ASSERT_EQ(ComplexInserter::CollectComplexTetras(w, &found), 0);
  EXPECT_EQ(found, 1);
  ASSERT_EQ(w.tetraSet->count, 5);
  EXPECT_EQ(w.tetraSet->keys[5], 1) << "the central tetrahedron touches no face";
  EXPECT_EQ(w.faceSet->count, 6);
}

TEST(ComplexInserter, EveryCellOfAKuhnLatticeIsFound) {
  Scene s;
  test::BuildLatticeMesh(s.k(), 2);
  s.Prepare();
  std::vector<int> cells;
  for (int l = 0; l < 2; ++l)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) cells.push_back(fx::AddComplex(s.k(), kernel::kComplexHexahedron, fx::LatticeCell(2, 2, i, j, l)));
  ComplexInserter inserter(s.k());
  inserter.ClearTetraMark();
  inserter.InsertPass(0, 0);
  EXPECT_DOUBLE_EQ(inserter.Progress(), 100.0);
  for (const int c : cells) {
    EXPECT_EQ(fx::TetraCountOf(s.k(), c), 6) << c;
    EXPECT_COMPLEX_FILLED(s.k(), c);
  }
  EXPECT_MESH_VALID(s.k());
}

// Interior points added one by one to a cube of five tetrahedra (its hull keeps the twelve
// face triangles): the flood may add at most nine tetrahedra to those on the faces. Point
// sets are drawn until exactly ten tetrahedra off the faces have been met.
TEST(ComplexInserter, TheFloodStopsAtTheTenthAddedTetrahedron) {
  std::set<int> seen;
  for (unsigned seed = 1; seed <= 40 && seen.count(10) == 0; ++seed) {
    Scene s;
    test::BuildCubeFiveTets(s.k());
    s.Prepare();
    const int id = fx::AddComplex(s.k(), kernel::kComplexHexahedron, fx::FiveTetCube(1));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> inside(0.2, 0.8);
    ComplexInserter inserter(s.k());
    ComplexWork& w = inserter.Work();
    for (int n = 0; n < 6; ++n) {
      ASSERT_GT(test::InsertPlainPoint(s.k(), {inside(random), inside(random), inside(random)}, kernel::kKindVolume),
                0);
      std::set<int> onFaces;
      for (int t = 1; t <= s.k().mesh.tetraCount; ++t) {
        if (!IsLiveTetra(s.k().mesh, t)) continue;
        for (int f = 0; f < 4; ++f) {
          if (TetraNeighbours(s.k().mesh, t)[f] == 0) onFaces.insert(t);
        }
      }
      const int extra = test::LiveTetraCount(s.k()) - static_cast<int>(onFaces.size());
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << n + 1 << " points, " << extra
                                      << " tetrahedra off the faces");
      ComplexInserter::ClearMarks(w);
      ComplexInserter::CollectVertexElements(w, id);
      int found = 0;
      ASSERT_EQ(ComplexInserter::CollectComplexTetras(w, &found), 0);
      EXPECT_EQ(found != 0, extra <= 9);
      seen.insert(extra);
    }
    EXPECT_MESH_VALID(s.k());
  }
  std::ostringstream met;
  for (const int e : seen) met << " " << e;
  EXPECT_TRUE(seen.count(10) && *seen.begin() <= 9) << "no point set met the cap:" << met.str();
}

TEST(ComplexInserter, APassThatAttemptsNothingLogsNothing) {
  const std::vector<std::pair<const char*, std::function<void(Scene&)>>> cases = {
      {"no complex", [](Scene&) {}},
      {"every complex inserted",
       [](Scene& s) {
         fx::AddComplex(s.k(), kernel::kComplexHexahedron, fx::LatticeCell(1, 1, 0, 0, 0));
         ComplexInserter first(s.k());
         first.ClearTetraMark();
         first.InsertPass(0, 0);
         ASSERT_EQ(s.Lines("CI ").size(), 1u);
       }},
      {"a vertex outside the mesh",
       [](Scene& s) {
         const int lone = test::AddVertex(s.k(), 0.5, 0.5, 0.5);
         fx::AddComplex(s.k(), kernel::kComplexPyramid, {1, 2, 4, 3, lone});
       }},
  };
  for (const auto& [name, setup] : cases) {
    SCOPED_TRACE(name);
    Scene s;
    test::BuildLatticeBox(s.k(), 1, 1, 1);
    s.Prepare();
    setup(s);
    const std::size_t before = s.Lines("CI ").size();
    ComplexInserter inserter(s.k());
    inserter.ClearTetraMark();
    inserter.InsertPass(0, 0);
    EXPECT_EQ(inserter.Progress(), 0.0);
    EXPECT_EQ(s.Lines("CI ").size(), before);
    EXPECT_MESH_VALID(s.k());
  }
}

TEST(ComplexInserter, ALabelSelectsItsComplexesAndNamesItInTheLine) {
  Scene s;
  test::BuildLatticeBox(s.k(), 2, 1, 1);
  s.Prepare();
  const int plain = fx::AddComplex(s.k(), kernel::kComplexHexahedron, fx::LatticeCell(2, 1, 0, 0, 0));
  const int three = fx::AddComplex(s.k(), kernel::kComplexHexahedron, fx::LatticeCell(2, 1, 1, 0, 0));
  KernelMesh::SetComplexReference(s.k(), three, 3);
  ComplexInserter inserter(s.k());
  inserter.ClearTetraMark();
  inserter.InsertPass(3, 0);
  EXPECT_FALSE(fx::Inserted(s.k(), plain));
  EXPECT_TRUE(fx::Inserted(s.k(), three));
  EXPECT_EQ(s.Lines("CI "), std::vector<std::string>{"CI  with s=0, p=3 : 1/1 inserted 0 uninserted 100% done"});
}

TEST(ComplexInserter, ThePassLineCountsWhatItInserted) {
  Scene s;
  test::BuildLatticeBox(s.k(), 3, 2, 1);
  s.Prepare();
  for (int i = 0; i < 3; ++i) fx::AddComplex(s.k(), kernel::kComplexHexahedron, fx::LatticeCell(3, 2, i, 0, 0));
  // Two cells as one hexahedron: its long faces are four triangles each.
  const std::vector<int> a = fx::LatticeCell(3, 2, 0, 1, 0), b = fx::LatticeCell(3, 2, 1, 1, 0);
  const int wide = fx::AddComplex(s.k(), kernel::kComplexHexahedron, {a[0], b[1], b[2], a[3], a[4], b[5], b[6], a[7]});
  ComplexInserter inserter(s.k());
  inserter.ClearTetraMark();
  inserter.SetTetraMark(s.k().mesh.insideStamp);
  inserter.InsertPass(0, 0);
  EXPECT_FALSE(fx::Inserted(s.k(), wide));
  EXPECT_DOUBLE_EQ(inserter.Progress(), 75.0);
  EXPECT_EQ(s.Lines("CI "), std::vector<std::string>{"CI  with s=0, p=0 : 3/4 inserted 1 uninserted 75% done"});
  EXPECT_MESH_VALID(s.k());
}

// The crossed prism's missing edge can only be made by swapping the face between the
// pair, and the pair's far tetrahedron belongs to an inserted complex: the prism is
// deleted and counts neither way, the tetrahedron complex after it is inserted.
TEST(ComplexInserter, AConflictWithAnInsertedComplexDeletesTheComplex) {
  Scene s;
  fx::BuildCrossedPrism(s.k());
  s.Prepare();
  const int prism = fx::AddComplex(s.k(), kernel::kComplexPrism, fx::kCrossedPrism);
  const int* t1 = TetraVertices(s.k().mesh, 1);
  const int first = fx::AddComplex(s.k(), kernel::kComplexTetra, {t1[0], t1[1], t1[2], t1[3]});
  const int* t4 = TetraVertices(s.k().mesh, 4);
  const int owner = fx::AddComplex(s.k(), kernel::kComplexTetra, {t4[0], t4[1], t4[2], t4[3]});
  const int four = 4;
  ASSERT_EQ(KernelMesh::SetComplexTetras(s.k(), owner, &four, 1), 0);
  ComplexInserter inserter(s.k());
  inserter.ClearTetraMark();
  inserter.SetTetraMark(s.k().mesh.insideStamp);
  inserter.InsertPass(0, 2);
  EXPECT_TRUE(KernelMesh::IsComplexDeleted(s.k(), prism));
  EXPECT_TRUE(fx::Inserted(s.k(), first));
  EXPECT_EQ(fx::TetraCountOf(s.k(), owner), 1);
  EXPECT_EQ(s.Lines("CI "), std::vector<std::string>{"CI  with s=2, p=0 : 1/1 inserted 0 uninserted 100% done"});
  EXPECT_MESH_VALID(s.k());
}

// A flat tetrahedron (1,4,2,3) planted under the bottom face of the cube of five
// tetrahedra, between the face's two diagonals, and recorded with the cube.
TEST(ComplexInserter, CleaningReinsertsAComplexHoldingAFlatTetrahedron) {
  Scene s;
  test::BuildCubeFiveTets(s.k());
  const int flat = test::AddTetra(s.k(), 1, 4, 2, 3);
  s.Prepare();
  const int cube = fx::AddComplex(s.k(), kernel::kComplexHexahedron, fx::FiveTetCube(1));
  const int all[6] = {1, 2, 3, 4, 5, flat};
  ASSERT_EQ(KernelMesh::SetComplexTetras(s.k(), cube, all, 6), 0);
  ComplexInserter inserter(s.k());
  inserter.ClearTetraMark();
  inserter.SetTetraMark(s.k().mesh.insideStamp);
  inserter.CleanInsideComplexes();
  // The complex is rebuilt as the star of its centroid, which the flat tetrahedron leaves.
  EXPECT_EQ(s.Lines("Cleaning"), std::vector<std::string>{"Cleaning inside complex 1/1 done (0 on hold)"});
  EXPECT_EQ(fx::TetraCountOf(s.k(), cube), 12);
  EXPECT_COMPLEX_FILLED(s.k(), cube);
  EXPECT_MESH_VALID(s.k());
}

TEST(ComplexInserter, KernelFailuresLeaveThePassAsExceptions) {
  // Without the arrays the lookups read, the first kernel code ends the pass.
  Scene bare;
  test::BuildLatticeBox(bare.k(), 1, 1, 1);
  fx::AddComplex(bare.k(), kernel::kComplexHexahedron, fx::LatticeCell(1, 1, 0, 0, 0));
  ComplexInserter plain(bare.k());
  plain.ClearTetraMark();
  try {
    plain.InsertPass(0, 0);
    ADD_FAILURE() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_NE(std::string(e.what()).find(kernel::kLegacyKernelErrorText), std::string::npos) << e.what();
  }
  // Running out of memory anywhere in a pass is std::bad_alloc; what was inserted stays
  // recorded both ways.
  int failures = 0;
  for (int n = 1;; ++n) {
    Scene s;
    test::BuildLatticeMesh(s.k(), 4);
    s.Prepare();
    for (int c = 0; c < 64; ++c) {
      fx::AddComplex(s.k(), kernel::kComplexHexahedron, fx::LatticeCell(4, 4, c % 4, (c / 4) % 4, c / 16));
    }
    ComplexInserter inserter(s.k());
    inserter.ClearTetraMark();
    bool done = false;
    try {
      kernel::ScopedAllocFailure fail(n);
      inserter.InsertPass(0, 0);
      done = true;
    } catch (const std::bad_alloc&) {
      ++failures;
    }
    EXPECT_MESH_VALID(s.k());
    if (done) break;
    ASSERT_LT(n, 500);
  }
  EXPECT_GT(failures, 0);
}

TEST(ComplexInserter, AFailedAllocationReleasesEverythingBuilt) {
  Scene s;
  test::BuildCubeFiveTets(s.k());
  s.Prepare();
  int failures = 0;
  for (int n = 1;; ++n) {
    bool built = false;
    try {
      kernel::ScopedAllocFailure fail(n);
      ComplexInserter inserter(s.k());
      built = true;
    } catch (const std::bad_alloc&) {
      ++failures;
    }
    if (built) break;
    ASSERT_LT(n, 2000);
  }
  EXPECT_GT(failures, 20);
}

}  // namespace
}  // namespace kyt::volume
