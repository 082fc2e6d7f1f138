// The tetrahedra around a vertex, an edge and a triangle, and the ball and shell appenders.
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "location_fixture.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel::location_test {
namespace {

// Jittered lattice with four cells and five vertices per axis, rebuilt for each test and prepared
// with neighbours, vertex links and marks. The tests compare the lookups with TetrasHolding, which
// scans every tetrahedron and uses none of those links. lk must stay declared before k, because k
// is a reference bound to the kernel that lk owns.
class LatticeLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BuildLatticeMesh(k, 4, 0.2, 5);
    PrepareForLocation(k);
  }
  // Vertex id of lattice position (i, j, l), each 0 to 4, with i running fastest and ids starting
  // at 1. Id(0, 0, 0) is 1, Id(2, 2, 2) is 1 + 2 + 5 * 12 = 63 and Id(4, 4, 4) is 125.
  int Id(int i, int j, int l) const { return 1 + i + 5 * (j + 5 * l); }
  LocationKernel lk;
  Kernel& k = *lk;
};

TEST_F(LatticeLookups, FindsATetraHoldingEveryEdgeAndTriangleOfTheMesh) {
  // Every seventh tetrahedron is sampled, since each check below scans the whole mesh.
  for (int t = 1; t <= k.mesh.tetraCount; t += 7) {
    const int* tv = Tetra(k, t);
    for (int e = 1; e <= 6; ++e) {
      // The table's entries are local vertex numbers from 1, hence the - 1. The first two are the
      // edge's ends; the third is another vertex of the same tetrahedron, so a, b and c form one
      // of its faces.
      const int a = tv[kEdgeTable[e][0] - 1], b = tv[kEdgeTable[e][1] - 1], c = tv[kEdgeTable[e][2] - 1];
      int found = -1;
      ASSERT_EQ(KernelMesh::FindTetraWithEdge(k, a, b, 0, &found), 0);
      // Several tetrahedra can share the edge, so any holder is accepted rather than t itself.
      EXPECT_TRUE(TetrasHolding(k, {a, b}).count(found)) << a << "-" << b;
      ASSERT_EQ(KernelMesh::FindTetraWithVertices(k, a, b, c, 0, &found), 0);
      EXPECT_TRUE(TetrasHolding(k, {a, b, c}).count(found));
      // The searches borrow the kernel's shared scratch list and must hand it back empty after
      // each call.
      EXPECT_EQ(k.mesh.scratchList->count, 0);
    }
  }
  // Vertices that share no tetrahedron.
  int found = -1;
  // Even with the exhaustive flag set, a missing holder is a normal result: the call returns 0 and
  // writes 0 to found.
  ASSERT_EQ(KernelMesh::FindTetraWithEdge(k, Id(0, 0, 0), Id(4, 4, 4), 1, &found), 0);
  EXPECT_EQ(found, 0);
  ASSERT_EQ(KernelMesh::FindTetraWithVertices(k, Id(1, 1, 1), Id(2, 1, 1), Id(4, 4, 4), 1, &found), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(k.mesh.scratchList->count, 0);
}

// Each alias is called through the handle and must give the same tetrahedron as the direct call,
// not merely another valid holder, so the results are compared for equality.
TEST_F(LatticeLookups, TheAliasesAndAKernelHandleReachTheSameSearches) {
  const KernelRef ref(&k);
  const int a = Id(2, 2, 2), b = Id(3, 2, 2);
  int direct = 0, alias = -1;
  ASSERT_EQ(KernelMesh::FindTetraWithEdge(k, a, b, 0, &direct), 0);
  ASSERT_EQ(KernelMesh::CollectEdgeShell(ref, a, b, 0, &alias), 0);
  EXPECT_EQ(alias, direct);
  // Picks the first vertex of the found tetrahedron that is off the edge. The last branch needs no
  // test: it is reached only when the first two vertices are a and b, so the third cannot be
  // either.
  const int c = Tetra(k, direct)[0] != a && Tetra(k, direct)[0] != b ? Tetra(k, direct)[0]
                : Tetra(k, direct)[1] != a && Tetra(k, direct)[1] != b ? Tetra(k, direct)[1]
                                                                       : Tetra(k, direct)[2];
  ASSERT_EQ(KernelMesh::FindTetraWithVertices(k, a, b, c, 0, &direct), 0);
  ASSERT_EQ(KernelMesh::CollectVertexBall(ref, a, b, c, 0, &alias), 0);
  EXPECT_EQ(alias, direct);
  ASSERT_EQ(KernelMesh::FindTetraHoldingTriangle(ref, a, b, c, 0, &alias), 0);
  EXPECT_EQ(alias, direct);
  // The handle converts implicitly to a Kernel reference; comparing addresses shows that it refers
  // to the same kernel and not to a copy.
  Kernel& back = ref;
  EXPECT_EQ(&back, &k);
}

TEST_F(LatticeLookups, TriangleSidesFollowTheOrientationOfTheTriple) {
  // An interior face: both sides exist and swap when the triple is reversed.
  const int a = Id(2, 2, 2), b = Id(3, 2, 2);
  const int* tv = Tetra(k, *TetrasHolding(k, {a, b}).begin());
  int c = 0;
  for (int i = 0; i < 4; ++i) {
    if (tv[i] != a && tv[i] != b) c = tv[i];
  }
  int pos = 0, neg = 0, rpos = 0, rneg = 0;
  ASSERT_EQ(KernelMesh::FindTetrasOfTriangle(k, a, b, c, 0, &pos, &neg), 0);
  ASSERT_EQ(KernelMesh::FindTetrasOfTriangle(k, a, c, b, 0, &rpos, &rneg), 0);
  // Comparing as sets checks both sides without fixing which is which; a 0 or a repeated id on
  // either side would make the sets differ.
  EXPECT_EQ(std::set<int>({pos, neg}), TetrasHolding(k, {a, b, c}));
  EXPECT_EQ(rpos, neg);
  EXPECT_EQ(rneg, pos);
  // The positive side is where (b - a) x (c - a) points: its fourth vertex is above.
  const int* pv = Tetra(k, pos);
  int apex = 0;
  for (int i = 0; i < 4; ++i) {
    if (pv[i] != a && pv[i] != b && pv[i] != c) apex = pv[i];
  }
  EXPECT_GT(OrientedVolume(Coord(k, a), Coord(k, b), Coord(k, c), Coord(k, apex)), 0.0);
  int single = 0;
  // The single-result form reports the positive side only, so the order of the triple decides its
  // answer.
  ASSERT_EQ(KernelMesh::FindTetraWithTriangle(k, a, b, c, 0, &single), 0);
  EXPECT_EQ(single, pos);

  // A hull face in the outward order of face table B has no positive side.
  int hull = 0, face = 0;
  // Both loop conditions test hull, so the search stops at the first face without a neighbour and
  // keeps the matching face number.
  for (int t = 1; t <= k.mesh.tetraCount && hull == 0; ++t) {
    for (int f = 1; f <= 4 && hull == 0; ++f) {
      if (NeighbourOf(k, t, f) == 0) hull = t, face = f;
    }
  }
  ASSERT_NE(hull, 0);
  const int* hv = Tetra(k, hull);
  const int p = hv[kFaceTableB[face][0] - 1], first = hv[kFaceTableB[face][1] - 1],
            second = hv[kFaceTableB[face][2] - 1];
  ASSERT_EQ(KernelMesh::FindTetrasOfTriangle(k, p, first, second, 0, &pos, &neg), 0);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(neg, hull);
  ASSERT_EQ(KernelMesh::FindTetraWithTriangle(k, p, first, second, 0, &single), 0);
  EXPECT_EQ(single, 0);
  // Swapping the last two vertices reverses the orientation, which moves the hull tetrahedron from
  // the negative to the positive side.
  ASSERT_EQ(KernelMesh::FindTetraWithTriangle(k, p, second, first, 0, &single), 0);
  EXPECT_EQ(single, hull);
  EXPECT_EQ(KernelMesh::FindTetraWithTriangle(k, p, first, second, 0, nullptr), -1);
}

TEST_F(LatticeLookups, ATurnAroundAnEdgeFindsTheTriangleOrProvesItAbsentOnlyWhenTheShellCloses) {
  using KernelMesh::AroundEdge;
  struct Case {
    const char* name;
    int x, y;
    // Whether the tetrahedra around the edge form a full ring. Around an edge on the hull, such as
    // the one in the plane i = 4, the turn runs into the boundary instead of coming back to its
    // start.
    bool closed;
  };
  const Case cases[] = {
      {"interior edge", Id(2, 2, 2), Id(2, 3, 2), true},
      {"interior diagonal", Id(1, 1, 1), Id(2, 2, 2), true},
      {"boundary edge", Id(4, 1, 2), Id(4, 1, 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::set<int> shell = TetrasHolding(k, {c.x, c.y});
    ASSERT_FALSE(shell.empty());
    // The vertices of the shell that are off the edge, which are exactly the apexes for which a
    // holder exists.
    std::set<int> ring;
    for (int t : shell) {
      for (int i = 0; i < 4; ++i) {
        if (Tetra(k, t)[i] != c.x && Tetra(k, t)[i] != c.y) ring.insert(Tetra(k, t)[i]);
      }
    }
    std::set<int> apexes = ring;
    apexes.insert(Id(0, 0, 0));  // no tetrahedron holds it with the edge
    // Every start is paired with every apex, because the answer must be right wherever in the
    // shell the turn begins.
    for (int start : shell) {
      for (int z : apexes) {
        int tetra = -1;
        const AroundEdge r = KernelMesh::FindTetraAroundEdge(k, c.x, c.y, z, start, tetra);
        const std::set<int> holders = TetrasHolding(k, {c.x, c.y, z});
        if (r == AroundEdge::kFound) {
          EXPECT_TRUE(holders.count(tetra)) << "start " << start << " apex " << z;
        } else {
          EXPECT_EQ(tetra, 0);
          // Absent only when it is, and only said of a closed shell.
          EXPECT_EQ(r, c.closed ? AroundEdge::kNone : AroundEdge::kUndecided) << "start " << start << " apex " << z;
          // On an open shell a holder may exist and still be missed, so kUndecided says nothing
          // about holders. On a closed shell, this check and the one below make kFound and kNone
          // match the brute-force answer exactly.
          if (c.closed) {
            EXPECT_TRUE(holders.empty()) << "start " << start << " apex " << z;
          }
        }
        if (c.closed && !holders.empty()) {
          EXPECT_EQ(r, AroundEdge::kFound);
        }
      }
    }
  }
  // A start without the edge, or no live tetrahedron, decides nothing.
  const int elsewhere = *TetrasHolding(k, {Id(0, 0, 0)}).begin();
  int tetra = -1;
  EXPECT_EQ(KernelMesh::FindTetraAroundEdge(k, Id(2, 2, 2), Id(2, 3, 2), Id(3, 3, 3), elsewhere, tetra),
            AroundEdge::kUndecided);
  EXPECT_EQ(tetra, 0);
  EXPECT_EQ(KernelMesh::FindTetraAroundEdge(k, Id(2, 2, 2), Id(2, 3, 2), Id(3, 3, 3), 0, tetra),
            AroundEdge::kUndecided);
}

TEST_F(LatticeLookups, BallsAndShellsMatchBruteForceAndRespectTheStamp) {
  struct Case {
    const char* name;
    int a, b;  // b = 0: the ball of a
  };
  const Case cases[] = {
      {"interior ball", Id(2, 2, 2), 0},
      {"boundary ball", Id(0, 2, 3), 0},
      {"corner ball", Id(4, 4, 4), 0},
      {"interior shell", Id(2, 2, 2), Id(2, 3, 2)},
      {"boundary shell", Id(4, 1, 2), Id(4, 1, 3)},
      {"diagonal shell", Id(1, 1, 1), Id(2, 2, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::set<int> expected = c.b == 0 ? TetrasHolding(k, {c.a}) : TetrasHolding(k, {c.a, c.b});
    ASSERT_FALSE(expected.empty());
    for (int start : expected) {
      List list;
      IntList::Append(list, -3);  // an entry of the caller stays in front
      // A fresh stamp for each start makes the marks left by the previous round count as
      // unvisited.
      const int stamp = KernelMesh::NewTetraStamp(k);
      int added = -1;
      const int edge[2] = {c.a, c.b};
      const int rc = c.b == 0 ? KernelMesh::AppendVertexBall(k, c.a, start, stamp, list, &added)
                              : KernelMesh::AppendEdgeShell(k, edge, start, stamp, list, &added);
      ASSERT_EQ(rc, 0);
      std::vector<int> got = list.Vector();
      ASSERT_EQ(got.front(), -3);
      got.erase(got.begin());
      // added counts only what this call appended, so the caller's -3 is not included.
      EXPECT_EQ(added, static_cast<int>(got.size()));
      EXPECT_EQ(std::set<int>(got.begin(), got.end()), expected) << "start " << start;
      // The set comparison above hides duplicates; comparing sizes exposes a tetrahedron that was
      // appended twice.
      EXPECT_EQ(got.size(), expected.size()) << "listed twice";
      EXPECT_EQ(got.front(), start);

      // A second call with the same stamp adds nothing.
      const int again = c.b == 0 ? KernelMesh::AppendVertexBall(k, c.a, start, stamp, list, &added)
                                 : KernelMesh::AppendEdgeShell(k, edge, start, stamp, list, &added);
      ASSERT_EQ(again, 0);
      EXPECT_EQ(added, 0);
    }
  }
}

TEST_F(LatticeLookups, ABallStillGrowsFromAStartTakenEarlier) {
  const int v = Id(2, 2, 2);
  const std::set<int> ball = TetrasHolding(k, {v});
  const int start = *ball.begin();
  const int stamp = KernelMesh::NewTetraStamp(k);
  // Marks are indexed by the tetrahedron id itself, unlike vertexTetra, which uses id - 1.
  k.mesh.tetraMarks[start] = stamp;  // e.g. accepted already as the holder of a face
  List list;
  int added = 0;
  ASSERT_EQ(KernelMesh::AppendVertexBall(k, v, start, stamp, list, &added), 0);
  // The marked start is not appended again, yet the search must still spread from it to the rest
  // of the ball. It is therefore missing from the list and is put back by hand before the
  // comparison.
  EXPECT_EQ(added, static_cast<int>(ball.size()) - 1);
  std::set<int> got = list.Set();
  got.insert(start);
  EXPECT_EQ(got, ball);
}

TEST_F(LatticeLookups, AppendersRejectBadArgumentsAndReportMemoryFailures) {
  const int v = Id(2, 2, 2), w = Id(2, 3, 2);
  const int start = *TetrasHolding(k, {v, w}).begin();
  const int elsewhere = *TetrasHolding(k, {Id(0, 0, 0)}).begin();
  const int edge[2] = {v, w};
  List list;
  int added = 0;
  const int stamp = KernelMesh::NewTetraStamp(k);
  EXPECT_EQ(KernelMesh::AppendVertexBall(k, v, start, stamp, nullptr, &added), -1);
  EXPECT_EQ(KernelMesh::AppendVertexBall(k, v, start, stamp, list, nullptr), -1);
  EXPECT_EQ(KernelMesh::AppendVertexBall(k, v, elsewhere, stamp, list, &added), -1);
  EXPECT_EQ(KernelMesh::AppendEdgeShell(k, nullptr, start, stamp, list, &added), -1);
  EXPECT_EQ(KernelMesh::AppendEdgeShell(k, edge, elsewhere, stamp, list, &added), -1);
  // None of the rejected calls may have touched the list.
  EXPECT_EQ(list->count, 0);

  // Growth fails at the second allocation: the entries appended before it stay counted.
  IntList bare{0, 0, nullptr};
  {
    ScopedAllocFailure fail(2);
    EXPECT_EQ(KernelMesh::AppendVertexBall(k, v, start, KernelMesh::NewTetraStamp(k), &bare, &added), -5);
  }
  // The first allocation gives room for 11 entries and the twelfth needs the one that fails. Both
  // added and the list keep those 11, so a caller must expect a partial result alongside -5.
  EXPECT_EQ(added, 11);
  EXPECT_EQ(bare.count, 11);
  // Back to zero capacity, so that the next append has to allocate and meets the failure at once.
  IntList::SetCapacity(&bare, 0);
  {
    ScopedAllocFailure fail(1);
    EXPECT_EQ(KernelMesh::AppendEdgeShell(k, edge, start, KernelMesh::NewTetraStamp(k), &bare, &added), -5);
  }
  IntList::SetCapacity(&bare, 0);
}

TEST(CubesSharingVertex, ATetraOfTheOtherHalfOfTheBallIsFoundOnlyExhaustively) {
  LocationKernel lk;
  Kernel& k = *lk;
  const int shared = test::BuildCubesSharingVertex(k);
  PrepareForLocation(k);
  EXPECT_MESH_VALID(k);
  // The link of the shared vertex names one cube; ask for a tetrahedron in the other.
  const int linked = k.mesh.vertexTetra[shared - 1];
  // Tetrahedra 1 to 5 form one cube and 6 to 10 the other. If the link names 3, for example, the
  // target is 10; if it names 8, the target is 5.
  const bool linkedInFirst = linked <= 5;
  const int target = linkedInFirst ? 10 : 5;  // the corner tetrahedron at the shared vertex
  ASSERT_TRUE(TetraHolds(k, target, shared));
  int others[2], n = 0;
  for (int i = 0; i < 4 && n < 2; ++i) {
    if (Tetra(k, target)[i] != shared) others[n++] = Tetra(k, target)[i];
  }
  int found = -1;
  ASSERT_EQ(KernelMesh::FindTetraWithVertices(k, shared, others[0], others[1], 0, &found), 0);
  // The cubes meet only at a vertex, so no chain of face neighbours leads from the linked
  // tetrahedron to the target. Without the exhaustive flag, a 0 therefore does not prove that no
  // holder exists.
  EXPECT_EQ(found, 0);
  ASSERT_EQ(KernelMesh::FindTetraWithVertices(k, shared, others[0], others[1], 1, &found), 0);
  EXPECT_EQ(found, target);
  ASSERT_EQ(KernelMesh::FindTetraWithEdge(k, shared, others[0], 0, &found), 0);
  EXPECT_EQ(found, 0);
  ASSERT_EQ(KernelMesh::FindTetraWithEdge(k, shared, others[0], 1, &found), 0);
  EXPECT_TRUE(TetrasHolding(k, {shared, others[0]}).count(found));
  EXPECT_EQ(k.mesh.scratchList->count, 0);
}

TEST(TetraLookups, MissingArraysAndFailuresLeaveTheScratchListEmpty) {
  LocationKernel lk;
  Kernel& k = *lk;
  test::BuildCubeFiveTets(k);
  int found = -1;
  EXPECT_EQ(KernelMesh::FindTetraWithVertices(k, 1, 4, 6, 0, &found), -1);  // nothing built
  EXPECT_EQ(KernelMesh::FindTetraWithEdge(k, 1, 4, 0, &found), -1);
  PrepareForLocation(k);
  EXPECT_EQ(KernelMesh::FindTetraWithVertices(k, 1, 4, 6, 0, nullptr), -1);
  // Vertex ids start at 1, so 0 is rejected, as is 99 below, which is beyond the cube's vertices.
  EXPECT_EQ(KernelMesh::FindTetraWithVertices(k, 0, 4, 6, 0, &found), -1);
  EXPECT_EQ(KernelMesh::FindTetraWithEdge(k, 1, 99, 0, &found), -1);

  // A scratch list without storage cannot take the seed.
  IntList* scratch = k.mesh.scratchList;
  IntList bare{0, 0, nullptr};
  k.mesh.scratchList = &bare;
  {
    ScopedAllocFailure fail(1);
    found = -1;
    EXPECT_EQ(KernelMesh::FindTetraWithVertices(k, 1, 4, 6, 0, &found), -5);
    // found is reset to 0 even when the call fails, so no stale id is left behind.
    EXPECT_EQ(found, 0);
  }
  EXPECT_EQ(bare.count, 0);
  // The kernel's own list must be put back before bare goes out of scope, or the kernel would keep
  // a pointer to a dead local.
  k.mesh.scratchList = scratch;
}

TEST(TetraLookups, WorkSetTrianglesAreFoundInAnyOrder) {
  LocationKernel lk;
  Kernel& k = *lk;
  test::BuildCubeFiveTets(k);
  // Without work sets the lookup reports not found rather than an error.
  EXPECT_EQ(KernelMesh::FindWorkSetTriangle(k, 1, 2, 3), 0);  // no set
  ASSERT_EQ(KernelMesh::CreateWorkSets(k, 8, 8, 8), 0);
  const int triple[3] = {3, 7, 5};
  ASSERT_EQ(KernelMesh::AddWorkSetTriangle(k, triple), 0);
  // This query and the next are rotations of the stored triple (3, 7, 5) and must give the same
  // entry. The last one shares only two vertices with it and must miss.
  const int entry = KernelMesh::FindWorkSetTriangle(k, 5, 3, 7);
  EXPECT_NE(entry, 0);
  EXPECT_EQ(KernelMesh::FindWorkSetTriangle(k, 7, 5, 3), entry);
  EXPECT_EQ(KernelMesh::FindWorkSetTriangle(k, 3, 7, 6), 0);
}

}  // namespace
}  // namespace kyt::kernel::location_test
