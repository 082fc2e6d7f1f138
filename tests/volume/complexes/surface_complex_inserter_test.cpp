// The surface complex insertion pass on the plane lattice: an inner plane of 4 x 4 unit
// squares whose vertices are surface vertices with closed balls, with triangle,
// quadrilateral and polygon complexes laid on it.
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/local_ops/local_ops_fixture.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "volume/complexes/surface_complex_inserter.hpp"

namespace kyt::kernel::localops {
namespace {

// The capture is attached in the constructor, so the messages of each pass a test runs are
// available to PassLines. The helpers report problems with EXPECT because the fatal ASSERT macros
// need a function that returns void.
struct Plane : PlaneLattice {
  test::MessageCapture capture;
  Plane() { capture.Attach(k); }

  int V(int i, int j) const { return Id(i, j, plane); }
  // The square with lower corner (i, j), counter-clockwise seen from above (the way the
  // plane's triangles turn), or clockwise.
  std::vector<int> Square(int i, int j, bool clockwise = false) const {
    // Both orders start at the same corner. Square (1, 1) gives (1,1), (2,1), (2,2), (1,2)
    // counter-clockwise and (1,1), (1,2), (2,2), (2,1) clockwise.
    if (clockwise) return {V(i, j), V(i, j + 1), V(i + 1, j + 1), V(i + 1, j)};
    return {V(i, j), V(i + 1, j), V(i + 1, j + 1), V(i, j + 1)};
  }
  // Only the corner vertices are registered here. The complex has no triangles until a pass
  // inserts it, which is why the tests read an empty Triangles result as not inserted.
  int Add(int kind, const std::vector<int>& vertices) {
    return KernelMesh::NewSurfaceComplex(k, kind, vertices.data(), static_cast<int>(vertices.size()));
  }
  // The ids are copied into a vector before the list is freed, so the result stays valid when a
  // later pass changes the complex.
  std::vector<int> Cycle(int c) {
    IntList* list = IntList::Create(10);
    EXPECT_EQ(KernelMesh::GetSurfaceComplexVertices(k, c, list), 0);
    std::vector<int> out(list->data, list->data + list->count);
    IntList::Free(list);
    return out;
  }
  std::vector<int> Triangles(int c) {
    IntList* list = IntList::Create(10);
    EXPECT_EQ(KernelMesh::GetSurfaceComplexTriangles(k, c, list), 0);
    std::vector<int> out(list->data, list->data + list->count);
    IntList::Free(list);
    return out;
  }
  // The complex's triangles cover exactly its polygon: their areas add up to its area and
  // they use no vertex but its corners.
  void ExpectCovers(int c, double area) {
    // The area alone would not be enough: a unit square cut into four triangles around its centre
    // also sums to 4 x 0.25 = 1. The corner check rejects that case, because the centre is not a
    // corner, and leaves the two halves of 0.5.
    const std::vector<int> corners = Cycle(c);
    double sum = 0.0;
    for (const int t : Triangles(c)) {
      const int* tv = TriangleVertices(k.mesh, t);
      for (int j = 0; j < 3; ++j) EXPECT_NE(std::find(corners.begin(), corners.end(), tv[j]), corners.end()) << c;
      sum += TriangleArea(P(k, tv[0]), P(k, tv[1]), P(k, tv[2]));
    }
    EXPECT_NEAR(sum, area, 1e-12) << c;
  }
  // Adds a surface vertex at the centre of square (i, j) by splitting its diagonal: the
  // square then holds four triangles around it.
  int SplitSquare(LocalRemesher& r, int i, int j) {
    // The new vertex lies at the midpoint of both diagonals, so inserting it on the edge that
    // exists cuts each of the two triangles beside that edge in two. The returned id lets a test
    // check later whether the vertex was collapsed.
    const auto [diagonal, other] = PlaneDiagonals(*this, i, j);
    const int a = diagonal.first, b = diagonal.second;
    const int p = test::AddVertex(k, i + 0.5, j + 0.5, plane, kKindSurface);
    // The remesher addresses an edge by a tetrahedron containing it and the edge's local number
    // there, so the vertex pair is translated in two steps.
    const int t = TetraOfPair(k, a, b);
    r.Reset();
    r.minVolume = 1e-12;
    int done = 0;
    EXPECT_EQ(r.Insert(p, t, LocalEdge(k, t, a, b), &done), 0);
    EXPECT_EQ(done, 1);
    return p;
  }
  std::vector<std::string> PassLines() const {
    std::vector<std::string> out;
    // Whatever precedes "SCI " in a description is cut off, so tests can compare whole lines
    // without depending on a message prefix. Descriptions without that text are skipped.
    for (const std::string& d : capture.Descriptions()) {
      const std::size_t at = d.find("SCI ");
      if (at != std::string::npos) out.push_back(d.substr(at));
    }
    return out;
  }
};

TEST(SurfaceComplexInserter, EveryQuadrilateralOfThePlaneIsFoundByLookingWhateverItsDiagonal) {
  Plane f;
  LocalRemesher flipper(f.k);
  // Half the squares get the other diagonal, so that both kinds are matched.
  int flippedSquares = 0;
  for (int j = 0; j < f.n; ++j) {
    for (int i = 0; i < f.n; ++i) {
      // Only squares with an even index sum are flipped, a checkerboard of 8 out of 16.
      // Neighbouring squares therefore tend to have different diagonals.
      if ((i + j) % 2 != 0) continue;
      const auto [diagonal, other] = PlaneDiagonals(f, i, j);
      const int t = TetraOfPair(f.k, diagonal.first, diagonal.second);
      flipper.Reset();
      flipper.minVolume = 1e-12;
      int done = 0;
      ASSERT_EQ(flipper.Swap(t, LocalEdge(f.k, t, diagonal.first, diagonal.second), &done), 0);
      // A flip may be refused without an error, so the successful ones are counted. The assertion
      // after the loops makes sure that the mesh really holds some flipped diagonals before the
      // pass is judged.
      flippedSquares += done;
    }
  }
  ASSERT_GT(flippedSquares, 0);
  std::vector<int> complexes;
  for (int j = 0; j < f.n; ++j) {
    for (int i = 0; i < f.n; ++i) complexes.push_back(f.Add(kSurfaceComplexQuadrangle, f.Square(i, j)));
  }
  // Equal counts before and after the pass support that the quadrilaterals were matched to
  // existing triangles and that nothing was rebuilt.
  const int tetras = LiveTetraCount(f.k), triangles = LiveTriangleCount(f.k);
  SurfaceComplexInserter pass(f.k);
  pass.ClearTetraMark();
  pass.Run(0, 0);
  EXPECT_EQ(pass.progress, 100.0);
  for (const int c : complexes) {
    EXPECT_EQ(f.Triangles(c).size(), 2u) << c;
    f.ExpectCovers(c, 1.0);
  }
  EXPECT_EQ(LiveTetraCount(f.k), tetras);
  EXPECT_EQ(LiveTriangleCount(f.k), triangles);
  EXPECT_EQ(f.PassLines(), std::vector<std::string>{"SCI with s=0, p=0 : 16/16 inserted 0 uninserted 100 %done"});
  EXPECT_MESH_VALID(f.k);

  // A pass over complexes that are all inserted attempts nothing and logs nothing.
  f.capture.Clear();
  // With nothing left to attempt, progress is 0 and not 100, so a caller cannot read a zero as
  // proof that complexes are missing.
  pass.Run(0, 1);
  EXPECT_EQ(pass.progress, 0.0);
  EXPECT_TRUE(f.PassLines().empty());
}

TEST(SurfaceComplexInserter, TheCycleTurnsTheWayItsTrianglesDo) {
  struct Case {
    const char* name;
    int kind;
    bool reversedInput;
  };
  for (const Case& c : {Case{"counter-clockwise quadrilateral", kSurfaceComplexQuadrangle, false},
                        Case{"clockwise quadrilateral", kSurfaceComplexQuadrangle, true},
                        Case{"triangle as stored", kSurfaceComplexTriangle, false},
                        Case{"reversed triangle", kSurfaceComplexTriangle, true}}) {
    SCOPED_TRACE(c.name);
    Plane f;
    std::vector<int> cycle;
    if (c.kind == kSurfaceComplexQuadrangle) {
      cycle = f.Square(1, 1, c.reversedInput);
    } else {
      // A triangle of the plane, as stored (upward) or reversed.
      const int t = f.k.mesh.triangleCount / 2;
      const int* tv = TriangleVertices(f.k.mesh, t);
      cycle = c.reversedInput ? std::vector<int>{tv[0], tv[2], tv[1]} : std::vector<int>{tv[0], tv[1], tv[2]};
    }
    const int id = f.Add(c.kind, cycle);
    SurfaceComplexInserter pass(f.k);
    pass.Run(0, 0);
    ASSERT_EQ(pass.progress, 100.0);
    const std::vector<int> after = f.Cycle(id);
    // A cycle given against its triangles comes back fully reversed, which moves the starting
    // corner too. The clockwise square (1,1), (1,2), (2,2), (2,1) becomes (2,1), (2,2), (1,2),
    // (1,1), and a triangle given as t0, t2, t1 becomes t1, t2, t0, a rotation of the stored
    // order.
    std::vector<int> expected = cycle;
    if (c.reversedInput) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);
    f.ExpectCovers(id, c.kind == kSurfaceComplexQuadrangle ? 1.0 : 0.5);
    // Seen from above the recorded cycle turns counter-clockwise.
    const double* a = P(f.k, after[0]);
    const double* b = P(f.k, after[1]);
    const double* d = P(f.k, after[2]);
    // This is the z component of the cross product of the first two directions. For the reversed
    // square the points (2,1), (2,2), (1,2) give 0 x 1 - 1 x (-1) = 1, which is positive and so
    // counter-clockwise.
    EXPECT_GT((b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]), 0.0);
  }
}

TEST(SurfaceComplexInserter, CentresOfTheSquaresAreCollapsedByTheSecondStrategyOnly) {
  Plane f;
  LocalRemesher splitter(f.k);
  std::vector<int> complexes, centres;
  for (int j = 0; j < f.n; ++j) {
    for (int i = 0; i < f.n; ++i) {
      // Splitting first leaves each square with four triangles around a centre, so no pair of
      // triangles matches the quadrilateral when the first pass looks for one.
      centres.push_back(f.SplitSquare(splitter, i, j));
      complexes.push_back(f.Add(kSurfaceComplexQuadrangle, f.Square(i, j)));
    }
  }
  EXPECT_MESH_VALID(f.k);
  SurfaceComplexInserter pass(f.k);
  pass.Run(0, 0);
  EXPECT_EQ(pass.progress, 0.0);
  for (const int c : complexes) EXPECT_TRUE(f.Triangles(c).empty());
  // The same pass object continues on the 16 complexes the first run left. Only strategy 1 removes
  // the centres, after which two triangles per square remain.
  pass.Run(0, 1);
  EXPECT_EQ(pass.progress, 100.0);
  for (const int c : complexes) f.ExpectCovers(c, 1.0);
  for (const int v : centres) EXPECT_FALSE(IsLiveVertex(f.k.mesh, v)) << v;
  EXPECT_EQ(f.PassLines(), (std::vector<std::string>{"SCI with s=0, p=0 : 0/16 inserted 16 uninserted 0 %done",
                                                     "SCI with s=1, p=0 : 16/16 inserted 0 uninserted 100 %done"}));
  EXPECT_MESH_VALID(f.k);
}

TEST(SurfaceComplexInserter, AVertexCarryingATopologicalVertexIsNeverCollapsed) {
  Plane f;
  LocalRemesher splitter(f.k);
  const int held = f.SplitSquare(splitter, 1, 1);
  const int free = f.SplitSquare(splitter, 2, 1);
  const int kept = f.Add(kSurfaceComplexQuadrangle, f.Square(1, 1));
  const int made = f.Add(kSurfaceComplexQuadrangle, f.Square(2, 1));
  // Both squares are prepared alike, and this mark is the only difference between them. One
  // success out of two attempts gives the 50 % in the log line.
  KernelMesh::SetVertexTopoVertex(f.k, held, 1);
  SurfaceComplexInserter pass(f.k);
  pass.Run(0, 1);
  EXPECT_TRUE(IsLiveVertex(f.k.mesh, held));
  EXPECT_TRUE(f.Triangles(kept).empty());
  EXPECT_FALSE(IsLiveVertex(f.k.mesh, free));
  f.ExpectCovers(made, 1.0);
  EXPECT_EQ(f.PassLines(), std::vector<std::string>{"SCI with s=1, p=0 : 1/2 inserted 1 uninserted 50 %done"});

  // The remesher's switch alone: the collapse of the held vertex is refused, and
  // allowed without it.
  LocalRemesher r(f.k);
  // The vertex is a corner of the square that holds the marked centre, so the two are joined by an
  // edge that can be collapsed.
  const int w = f.V(1, 1);
  const int t = TetraOfPair(f.k, held, w);
  ASSERT_NE(t, 0);
  r.Reset();
  r.minVolume = 1e-12;
  r.keepTopoVertices = 1;
  int done = 0;
  // A refused collapse still returns 0, since the return value reports errors. The refusal has to
  // be read from done and outcome.
  ASSERT_EQ(r.Collapse(t, LocalEdge(f.k, t, held, w), &done), 0);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(r.outcome, kRemeshRefused);
  // Reset also clears keepTopoVertices, so the same collapse now goes through. The minimum volume
  // has to be set again after each Reset for the same reason. The tetrahedron t can be reused
  // because the refused attempt left it in place.
  r.Reset();
  r.minVolume = 1e-12;
  ASSERT_EQ(r.Collapse(t, LocalEdge(f.k, t, held, w), &done), 0);
  EXPECT_EQ(done, 1);
  EXPECT_MESH_VALID(f.k);
}

TEST(SurfaceComplexInserter, AMissingSideIsMadeByFlipsAndABlockedFlipGivesWayToTheNext) {
  for (const bool frozen : {false, true}) {
    SCOPED_TRACE(frozen ? "the diagonal frozen" : "the diagonal free");
    Plane f;
    // The triangle across the square's missing diagonal: its side (a, b) is no edge.
    const auto [diagonal, other] = PlaneDiagonals(f, 1, 1);
    // The ends a and b of the missing diagonal and one end c of the existing one form half of the
    // square. That triangle can exist only after a and b have been joined, hence the expected area
    // of 0.5.
    const int a = other.first, b = other.second;
    const int c = diagonal.first;
    ASSERT_EQ(f.Edge(a, b), 0);
    // Edge ids start at 1 while the flag array starts at 0, and an id of 0 means that there is no
    // edge.
    if (frozen) f.k.mesh.edgeFlags[f.Edge(diagonal.first, diagonal.second) - 1] |= kEdgeFrozen;
    // The edge count at a is kept because a flip of an edge facing a adds an edge there. A larger
    // count afterwards shows that the pass went on to other flips once the frozen diagonal blocked
    // it.
    const int valence = KernelMesh::CountVertexEdges(f.k, a);
    const int id = f.Add(kSurfaceComplexTriangle, {a, c, b});
    SurfaceComplexInserter pass(f.k);
    pass.Run(0, 1);
    if (!frozen) {
      EXPECT_EQ(pass.progress, 100.0);
      EXPECT_NE(f.Edge(a, b), 0);
      f.ExpectCovers(id, 0.5);
    } else {
      // The frozen diagonal stays; the pass flipped other edges at a before it gave up.
      EXPECT_EQ(pass.progress, 0.0);
      EXPECT_NE(f.Edge(diagonal.first, diagonal.second), 0);
      EXPECT_GT(KernelMesh::CountVertexEdges(f.k, a), valence);
    }
    EXPECT_MESH_VALID(f.k);
  }
}

TEST(SurfaceComplexInserter, PolygonsAreCountedButNeverInsertedAndLabelsSelect) {
  Plane f;
  const int polygon = f.Add(kSurfaceComplexPolygon, f.Square(0, 0));
  const int quad = f.Add(kSurfaceComplexQuadrangle, f.Square(2, 2));
  const int other = f.Add(kSurfaceComplexQuadrangle, f.Square(3, 3));
  KernelMesh::SetSurfaceComplexReference(f.k, polygon, 7);
  KernelMesh::SetSurfaceComplexReference(f.k, quad, 7);
  KernelMesh::SetSurfaceComplexReference(f.k, other, 8);
  SurfaceComplexInserter pass(f.k);
  // Label 7 selects the polygon and one quadrilateral, so the total is 2 and the single insertion
  // gives 50 %. The square at (3, 3) carries label 8 and must stay untouched even though nothing
  // in the mesh prevents its insertion.
  pass.Run(7, 1);
  EXPECT_EQ(pass.progress, 50.0);
  EXPECT_TRUE(f.Triangles(polygon).empty());
  f.ExpectCovers(quad, 1.0);
  EXPECT_TRUE(f.Triangles(other).empty());
  EXPECT_EQ(f.PassLines(), std::vector<std::string>{"SCI with s=1, p=7 : 1/2 inserted 1 uninserted 50 %done"});
}

TEST(SurfaceComplexInserter, AFailedAllocationWhileBuildingThrowsAndLeaksNothing) {
  Plane f;
  int attempts = 0;
  for (int i = 1; i < 10000; ++i) {
    // The failure point moves one allocation further on each round until the constructor
    // completes. If it first succeeds at i = 5, rounds 1 to 4 have each thrown. A final value
    // above 1 proves that at least one failure was exercised, while 0 would mean that no round
    // succeeded.
    ScopedAllocFailure fail(i);
    try {
      SurfaceComplexInserter pass(f.k);
      attempts = i;
      break;
    } catch (const std::bad_alloc&) {
    }
  }
  EXPECT_GT(attempts, 1);
}

}  // namespace
}  // namespace kyt::kernel::localops
