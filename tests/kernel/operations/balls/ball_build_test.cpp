// Ball construction: closed and open balls, completeness, the stamp filter, maxTetra, the
// outer edge and face sets, argument and allocation failures.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_fixture.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"

namespace kyt::kernel::balltest {
namespace {

// Builds balls on small lattice kernels and compares them with sets recounted by plain loops over
// the tetra array, so the expected values do not come from the lists being tested. A test makes
// the lattice, runs PrepareVolume, then calls Build, which leaves its results in the bundle's
// lists and flags for the checks to read. Anything that changes labels, stamps or limits comes
// before Build. A refused ball shows up as a built count of 0, while a bad argument, a missing
// array or a failed allocation gives a negative return code.
int LatticeId(int n, int i, int j, int l) { return 1 + i + (n + 1) * (j + (n + 1) * l); }

// Tests all four corners of each live tetra, so the answer does not rely on vertexTetra or the
// neighbour links. The set is ordered, which lets a caller take the smallest and largest id from
// its two ends.
std::set<int> TetrasHolding(const Kernel& k, int v) {
  std::set<int> s;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (Live(k, t) && std::count(TV(k, t), TV(k, t) + 4, v) != 0) s.insert(t);
  }
  return s;
}

TEST(BallBuild, ClosedBallHoldsEveryTetraOfTheCentreOnce) {
  BallKernel b;
  test::BuildLatticeMesh(b.k(), 3, 0.2);
  PrepareVolume(b.k());
  // With n = 3 the id is 1 + 1 + 4 * (2 + 4 * 1) = 26. Every index lies strictly between 0 and 3,
  // so the vertex is interior and its ball is closed.
  const int v = LatticeId(3, 1, 2, 1);
  ASSERT_EQ(b.Build(v), 1);
  // Masking both bits and comparing with one checks two things at once: complete is set and open
  // is clear.
  EXPECT_EQ(b.bundle.flags & (kBallIsOpen | kBallIsComplete), kBallIsComplete);
  const std::vector<int> tetras = b.BallTetras();
  EXPECT_EQ(std::set<int>(tetras.begin(), tetras.end()), TetrasHolding(b.k(), v));
  // The set comparison above would hide a tetra listed twice; equal sizes rule that out.
  EXPECT_EQ(tetras.size(), TetrasHolding(b.k(), v).size());
  EXPECT_EQ(tetras.front(), b.k().mesh.vertexTetra[v - 1]);

  // Ball vertices: every other vertex of the ball once, each first met in its listed tetra.
  std::set<int> expected;
  for (int t : tetras) {
    for (int j = 0; j < 4; ++j) {
      if (TV(b.k(), t)[j] != v) expected.insert(TV(b.k(), t)[j]);
    }
  }
  const std::vector<int> vertices = b.BallVertices();
  EXPECT_EQ(std::set<int>(vertices.begin(), vertices.end()), expected);
  ASSERT_EQ(vertices.size(), expected.size());
  ASSERT_EQ(b.bundle.firstSeenTetras->count, static_cast<int>(vertices.size()));
  // firstSeenTetras runs parallel to the vertex list: entry i must hold vertex i, and no tetra
  // listed before it may hold that vertex.
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const int first = b.bundle.firstSeenTetras->data[i];
    EXPECT_EQ(std::count(TV(b.k(), first), TV(b.k(), first) + 4, vertices[i]), 1);
    const auto pos = std::find(tetras.begin(), tetras.end(), first) - tetras.begin();
    for (auto p = tetras.begin(); p != tetras.begin() + pos; ++p) {
      EXPECT_EQ(std::count(TV(b.k(), *p), TV(b.k(), *p) + 4, vertices[i]), 0) << "met earlier";
    }
  }
  EXPECT_EQ(b.k().mesh.counters.ballBuildTried, 1);
  EXPECT_EQ(b.k().mesh.counters.ballBuildDone, 1);
  // The stamps given during the build must still be current after it returns.
  EXPECT_TRUE(KernelMesh::IsVertexStamped(b.bundle, vertices.front()));
  EXPECT_MESH_VALID(b.k());
}

// Boundary vertex (1, 1, 0) of a 2-lattice with a hull surface, under the settings of
// each case.
TEST(BallBuild, OpenBallsAndCompleteness) {
  struct Case {
    const char* name;
    std::uint8_t flags;
    bool bit4;        // vertex flag 0x10 on the centre
    bool volumeKind;  // the centre relabelled as a volume vertex
    bool lists;       // hull surface with owner lists
    // Compared with both Build's result and the ballBuildDone counter, since a refusal counts as
    // tried but not as done.
    int built;
    bool complete;
  };
  const Case cases[] = {
      {"boundary refused without the open bit", 0, false, false, true, 0, false},
      {"open surface ball with its edges inside", kBallMayBeOpen, false, false, true, 1, true},
      {"flag 0x10 makes it incomplete", kBallMayBeOpen, true, false, true, 1, false},
      {"a non-surface centre is incomplete", kBallMayBeOpen, false, true, true, 1, false},
      {"no vertex -> edge lists: incomplete", kBallMayBeOpen, false, false, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BallKernel b;
    test::BuildLatticeMesh(b.k(), 2);
    const int v = LatticeId(2, 1, 1, 0);
    // Only the kind bits are replaced; the vertex's other flags stay as they were.
    if (c.volumeKind) b.k().mesh.vertexFlags[v - 1] = (b.k().mesh.vertexFlags[v - 1] & ~kVertexKindMask) | kKindVolume;
    if (c.lists) AddHullSurface(b.k());
    PrepareVolume(b.k());
    if (c.bit4) b.k().mesh.vertexFlags[v - 1] |= kVertexBit4;
    EXPECT_EQ(b.Build(v, c.flags), c.built);
    EXPECT_EQ(b.k().mesh.counters.ballBuildDone, c.built);
    EXPECT_EQ(b.k().mesh.counters.ballBuildTried, 1);
    if (c.built) {
      EXPECT_TRUE(b.bundle.flags & kBallIsOpen);
    }
    // Checked for the refused case too: a ball that was not built must not be marked complete.
    EXPECT_EQ((b.bundle.flags & kBallIsComplete) != 0, c.complete);
    if (c.built && !c.complete) {
      // The operators never change an incomplete ball.
      const std::vector<double> before(b.k().mesh.coordinates, b.k().mesh.coordinates + 3 * b.k().mesh.vertexCount);
      const BallOperatorCriteria any{};
      // Starting at -1 shows that the operators themselves write the 0, even when they do nothing.
      int kept = -1, moved = -1;
      EXPECT_EQ(KernelMesh::CollapseBallDefault(b.bundle, &any, &kept), 0);
      EXPECT_EQ(kept, 0);
      const double far[3] = {1.0, 1.0, 0.5};
      EXPECT_EQ(KernelMesh::MoveBall(b.bundle, far, &any, 12, 0.1, 1.0, &moved), 0);
      EXPECT_EQ(moved, 0);
      EXPECT_EQ(std::memcmp(before.data(), b.k().mesh.coordinates, sizeof(double) * before.size()), 0);
      // 2 * 2 * 2 cubes of six tetras each make 48.
      EXPECT_EQ(LiveTetraCount(b.k()), 48);
    }
    EXPECT_MESH_VALID(b.k());
  }
}

TEST(BallBuild, StampFilterAndMaxTetra) {
  struct Case {
    const char* name;
    int filter;          // bundle stampFilter (all tetras carry stamp 7, one neighbour 3)
    // The negative codes stand for ids that are known only once the lattice exists; they are
    // turned into real limits just before the build.
    int maxTetra;        // 0: none; -1: the start tetrahedron's id minus one; -2: the count
    std::uint8_t flags;
    int built;
  };
  const Case cases[] = {
      {"filter the start does not carry", 5, 0, 0, 0},
      {"filter met by all but one neighbour: a boundary", 7, 0, 0, 0},
      {"... acceptable when open balls are", 7, 0, kBallMayBeOpen, 1},
      {"start above maxTetra", 0, -1, 0, 0},
      {"maxTetra at the count", 0, -2, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BallKernel b;
    test::BuildLatticeMesh(b.k(), 2);
    PrepareVolume(b.k());
    Kernel& k = b.k();
    ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
    const int v = LatticeId(2, 1, 1, 1);
    // Byte stamps are indexed by the tetra id itself, unlike vertexTetra, which is indexed by id
    // minus one.
    for (int t = 1; t <= k.mesh.tetraCount; ++t) k.mesh.tetraByteStamps[t] = 7;
    const int start = k.mesh.vertexTetra[v - 1];
    // A ball tetrahedron other than the start, marked differently.
    const std::set<int> ball = TetrasHolding(k, v);
    // The result is dereferenced without an end check, which relies on the ball holding more than
    // one tetra; this interior vertex has 24.
    const int other = *std::find_if(ball.begin(), ball.end(), [&](int t) { return t != start; });
    k.mesh.tetraByteStamps[other] = 3;
    b.bundle.stampFilter = c.filter;
    b.bundle.maxTetra = c.maxTetra == -1 ? start - 1 : c.maxTetra == -2 ? k.mesh.tetraCount : c.maxTetra;
    const int tetraStamp = k.mesh.tetraStamp, vertexStamp = k.mesh.vertexStamp;
    EXPECT_EQ(b.Build(v, c.flags), c.built);
    // A build takes exactly one new tetra stamp and one new vertex stamp, and the refused cases
    // must use them up as well.
    EXPECT_EQ(k.mesh.tetraStamp, tetraStamp + 1);
    EXPECT_EQ(k.mesh.vertexStamp, vertexStamp + 1);
    if (c.built && c.filter) {
      const std::vector<int> tetras = b.BallTetras();
      // The tetra stamped 3 fails filter 7 and is left out, so the ball is open although its
      // centre is interior.
      EXPECT_EQ(std::count(tetras.begin(), tetras.end(), other), 0);
      EXPECT_TRUE(b.bundle.flags & kBallIsOpen);
    }
    EXPECT_MESH_VALID(k);
  }
  // A neighbour above maxTetra refuses the ball even when the start is below it.
  BallKernel b;
  test::BuildLatticeMesh(b.k(), 2);
  PrepareVolume(b.k());
  const int v = LatticeId(2, 1, 1, 1);
  const std::set<int> ball = TetrasHolding(b.k(), v);
  // An explicit startTetra fixes where the build begins. With the smallest id as start and a limit
  // one below the largest, the start passes and only the last tetra of the ball exceeds the limit.
  b.bundle.startTetra = *ball.begin();
  b.bundle.maxTetra = *ball.rbegin() - 1;
  EXPECT_EQ(b.Build(v), 0);
}

TEST(BallBuild, ArgumentsAndAllocationFailures) {
  BallKernel b;
  test::BuildLatticeMesh(b.k(), 2, 0.1);
  PrepareVolume(b.k());
  // The second argument is null in the successful call below as well, so null is accepted there.
  EXPECT_EQ(KernelMesh::BuildBall(b.bundle, nullptr, nullptr), -1);
  const int v = LatticeId(2, 1, 1, 1);
  b.bundle.vertex = v;
  int built = -1;
  // The bundle's lists hold 16 entries: the 24 ball tetras need a growth, which fails.
  {
    // The inner braces end the forced failure before the retry, which needs to allocate.
    ScopedAllocFailure fail(1);
    EXPECT_EQ(KernelMesh::BuildBall(b.bundle, nullptr, &built), -5);
  }
  EXPECT_EQ(built, 0);
  // A failed build leaves all three lists empty instead of half filled, and the same bundle is
  // then built again without any reset.
  EXPECT_EQ(b.bundle.ballTetras->count, 0);
  EXPECT_EQ(b.bundle.ballVertices->count, 0);
  EXPECT_EQ(b.bundle.firstSeenTetras->count, 0);
  EXPECT_FALSE(b.bundle.flags & kBallIsComplete);
  EXPECT_EQ(KernelMesh::BuildBall(b.bundle, nullptr, &built), 0);
  EXPECT_EQ(built, 1);
  // Six tetras per cube have 24 corners in all, and an interior vertex meets each of those corner
  // positions once among its eight cubes.
  EXPECT_EQ(b.bundle.ballTetras->count, 24);

  // Missing marks are a missing required array, not a refusal.
  BallKernel bare;
  test::BuildLatticeMesh(bare.k(), 1);
  // Only the neighbour and vertex-to-tetra links are built here, without PrepareVolume, so what
  // the build misses is the marks.
  ASSERT_EQ(KernelMesh::BuildTetraNeighbours(bare.k()), 0);
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(bare.k()), 0);
  bare.bundle.vertex = 1;
  EXPECT_EQ(KernelMesh::BuildBall(bare.bundle, nullptr, &built), -1);
  // The variable still held 1 from the previous build, so this shows that the error path resets
  // it.
  EXPECT_EQ(built, 0);
}

// The outer sets against a recount: edges and faces among ball vertices that some tetra
// outside the ball carries and no ball tetra does; never a hull face.
TEST(BallBuild, OuterEdgesAndFacesOfABall) {
  BallKernel b;
  test::BuildLatticeMesh(b.k(), 3, 0.2);
  PrepareVolume(b.k());
  Kernel& k = b.k();
  // Ids 22 and 39, both interior. The second pass reuses the bundle, so entries left over from the
  // first ball would show up as extra edges or faces.
  for (int v : {LatticeId(3, 1, 1, 1), LatticeId(3, 2, 1, 2)}) {
    ASSERT_EQ(b.Build(v), 1);
    ASSERT_EQ(KernelMesh::CollectOuterBallEdgesAndFaces(k, b.bundle.ballTetras, b.bundle.outerEdges,
                                                        b.bundle.outerFaces, b.bundle.scratch),
              0);
    const std::vector<int> ball = b.BallTetras();
    std::set<int> inBall(ball.begin(), ball.end());
    std::set<int> verts = {v};
    for (int u : b.BallVertices()) verts.insert(u);
    // The two sets may overlap: an edge shared by a ball tetra and an outside tetra goes into
    // both.
    std::set<std::pair<int, int>> ballEdges, outerEdges;
    std::set<std::array<int, 3>> outerOnly;
    std::map<std::array<int, 3>, int> faceUse;  // faces among ball vertices: holders outside the ball
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      if (!Live(k, t)) continue;
      const int* tv = TV(k, t);
      for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
          if (!verts.count(tv[i]) || !verts.count(tv[j])) continue;
          // Ordering the ends gives an edge the same key whichever tetra it is read from.
          const std::pair<int, int> e = std::minmax(tv[i], tv[j]);
          (inBall.count(t) ? ballEdges : outerEdges).insert(e);
        }
      }
      // Ball tetras had to pass through the edge loop to fill ballEdges, but faces are gathered
      // from outside tetras alone.
      if (inBall.count(t)) continue;
      for (int f = 1; f <= 4; ++f) {
        // Faces are numbered 1 to 4 and the table holds corner numbers from 1, hence the minus
        // one.
        std::array<int, 3> face = {tv[kFaceTableB[f][0] - 1], tv[kFaceTableB[f][1] - 1], tv[kFaceTableB[f][2] - 1]};
        if (!verts.count(face[0]) || !verts.count(face[1]) || !verts.count(face[2])) continue;
        const int n = TetraNeighbours(k.mesh, t)[(f - 1)];
        // No neighbour means a hull face, and a neighbour in the ball means the face belongs to a
        // ball tetra; neither is an outer face.
        if (n == 0 || inBall.count(n)) continue;
        std::sort(face.begin(), face.end());
        outerOnly.insert(face);
      }
    }
    const KeyTable2* edges = b.bundle.outerEdges;
    std::set<std::pair<int, int>> got;
    // Entries count from 1 and entry e starts at keys[2 * e], so the first pair sits at positions
    // 2 and 3.
    for (int e = 1; e <= edges->count; ++e) got.insert(std::minmax(edges->keys[2 * e], edges->keys[2 * e + 1]));
    // The edge check is looser than the face check. Every edge held only by outside tetras must be
    // listed, but a listed edge need only occur in some outside tetra, so one that a ball tetra
    // also holds is tolerated.
    for (const auto& e : outerEdges) {
      if (!ballEdges.count(e)) {
        EXPECT_TRUE(got.count(e)) << "outer edge " << e.first << "-" << e.second << " missing";
      }
    }
    for (const auto& e : got) EXPECT_TRUE(outerEdges.count(e)) << "edge " << e.first << "-" << e.second;
    const KeyTable3* faces = b.bundle.outerFaces;
    std::set<std::array<int, 3>> gotFaces;
    for (int f = 1; f <= faces->count; ++f) {
      std::array<int, 3> face = {faces->keys[3 * f], faces->keys[3 * f + 1], faces->keys[3 * f + 2]};
      // Sorting removes the order in which the table stores a triple, so it can match the sorted
      // recount.
      std::sort(face.begin(), face.end());
      gotFaces.insert(face);
    }
    // Faces must match exactly, with none missing and none extra.
    EXPECT_EQ(gotFaces, outerOnly);
  }
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::kernel::balltest
