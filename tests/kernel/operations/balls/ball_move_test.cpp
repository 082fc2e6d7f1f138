// Ball move and ball optimization: the line search toward far and trivial targets, the
// step settings, the volume floor, refusals, the random wrappers, and the smoothing toward
// the ideal points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_fixture.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"

namespace kyt::kernel::balltest {
namespace {

int LatticeId(int n, int i, int j, int l) { return 1 + i + (n + 1) * (j + (n + 1) * l); }

std::array<double, 3> At(const Kernel& k, int v) { return {P(k, v)[0], P(k, v)[1], P(k, v)[2]}; }

// Whether every ball tetrahedron is positive with the centre at p (computed here).
bool BallValidAt(Kernel& k, const std::vector<int>& ball, int v, const std::array<double, 3>& p) {
  for (int t : ball) {
    const double* q[4];
    for (int j = 0; j < 4; ++j) q[j] = TV(k, t)[j] == v ? p.data() : P(k, TV(k, t)[j]);
    if (!(OrientedVolume(q[0], q[1], q[2], q[3]) > 0.0)) return false;
  }
  return true;
}

std::array<double, 3> Along(const std::array<double, 3>& x0, const double* goal, double t) {
  return {t * goal[0] + (1 - t) * x0[0], t * goal[1] + (1 - t) * x0[1], t * goal[2] + (1 - t) * x0[2]};
}

// A 3-lattice perturbed by 0.2, the ball of interior vertex (1, 1, 1) built.
struct LatticeBall : BallKernel {
  int v = LatticeId(3, 1, 1, 1);
  LatticeBall() {
    test::BuildLatticeMesh(k(), 3, 0.2);
    PrepareVolume(k());
    EXPECT_EQ(Build(v), 1);
  }
};

// Toward a point far outside the ball the search must stop at its last valid fraction:
// the expected end point is recomputed with an independent validity test and the
// documented trial sequence (tFirst, then tMin, then bisection, 13 trials at most).
TEST(BallMove, FarTargetStopsAtTheLastValidFraction) {
  for (const double tMin : {0.002, 0.01, 0.02}) {
    SCOPED_TRACE(tMin);
    LatticeBall b;
    Kernel& k = b.k();
    const std::array<double, 3> x0 = At(k, b.v);
    const double goal[3] = {x0[0] + 9.0, x0[1] - 4.0, x0[2] + 2.5};
    const std::vector<int> ball = b.BallTetras();
    double lo = 0, hi = 2;
    int accepted = 0;
    for (int trial = 0; trial < 13; ++trial) {
      const double t = hi == 2 ? 1.0 : lo == 0 ? tMin : (lo + hi) / 2;
      if (BallValidAt(k, ball, b.v, Along(x0, goal, t))) {
        ++accepted;
        lo = t;
        if (t >= 1.0) break;
      } else {
        if (t <= tMin) break;
        hi = t;
      }
    }
    ASSERT_GT(accepted, 0) << "the fixture should allow a short step";
    const BallOperatorCriteria criteria{.minVolume = 0.0};
    int moved = -1;
    ASSERT_EQ(KernelMesh::MoveBallLineSearch(b.bundle, goal, tMin, &criteria, &moved), 0);
    EXPECT_EQ(moved, accepted);
    EXPECT_EQ(k.mesh.counters.ballMoveDone, accepted);
    EXPECT_EQ(k.mesh.counters.ballMoveTried, 1);
    EXPECT_EQ(At(k, b.v), Along(x0, goal, lo));
    EXPECT_FALSE(k.mesh.vertexFlags[b.v - 1] & kVertexUntouched);
    ExpectAllPositive(k);
    EXPECT_MESH_VALID(k);  // the volume caches hold the new volumes
  }
}

// Settings and targets that leave the centre exactly where it was.
TEST(BallMove, NoMoveLeavesTheCoordinatesBitForBit) {
  struct Case {
    const char* name;
    std::function<int(LatticeBall&, const BallOperatorCriteria&, int*)> run;
  };
  const double far[3] = {20.0, -3.0, 7.0};
  const Case cases[] = {
      {"target equal to the position",
       [](LatticeBall& b, const BallOperatorCriteria& c, int* moved) {
         const std::array<double, 3> x = At(b.k(), b.v);
         return KernelMesh::MoveBall(b.bundle, x.data(), &c, 12, 0.1, 1.0, moved);
       }},
      {"target aliasing the centre's own coordinates",
       [](LatticeBall& b, const BallOperatorCriteria& c, int* moved) {
         return KernelMesh::MoveBall(b.bundle, P(b.k(), b.v), &c, 12, 0.1, 1.0, moved);
       }},
      {"0 steps: a failing full step is final",
       [&far](LatticeBall& b, const BallOperatorCriteria& c, int* moved) {
         return KernelMesh::MoveBallUnit(b.bundle, far, &c, moved);
       }},
      {"tMin 0 counts as 1: a single full step",
       [&far](LatticeBall& b, const BallOperatorCriteria& c, int* moved) {
         return KernelMesh::MoveBall(b.bundle, far, &c, 12, 0.0, 1.0, moved);
       }},
      {"tMin equal to tFirst: a single trial",
       [&far](LatticeBall& b, const BallOperatorCriteria& c, int* moved) {
         return KernelMesh::MoveBall(b.bundle, far, &c, 12, 0.7, 0.7, moved);
       }},
      {"surface centre refused with 0x1",
       [&far](LatticeBall& b, const BallOperatorCriteria& c, int* moved) {
         b.k().mesh.vertexFlags[b.v - 1] = (b.k().mesh.vertexFlags[b.v - 1] & ~kVertexKindMask) | kKindSurface;
         BallOperatorCriteria refuse = c;
         refuse.options = kBallRefuseSurfaceCentre;
         const double near[3] = {P(b.k(), b.v)[0] + 0.01, P(b.k(), b.v)[1], P(b.k(), b.v)[2]};
         return KernelMesh::MoveBall(b.bundle, near, &refuse, 12, 0.1, 1.0, moved);
       }},
      {"box corner never moves",
       [](LatticeBall& b, const BallOperatorCriteria& c, int* moved) {
         b.k().mesh.vertexFlags[b.v - 1] = (b.k().mesh.vertexFlags[b.v - 1] & ~kVertexKindMask) | kKindBoxCorner;
         const double near[3] = {P(b.k(), b.v)[0] + 0.01, P(b.k(), b.v)[1], P(b.k(), b.v)[2]};
         return KernelMesh::MoveBall(b.bundle, near, &c, 12, 0.1, 1.0, moved);
       }},
      {"locked ball tetrahedron",
       [](LatticeBall& b, const BallOperatorCriteria& c, int* moved) {
         EXPECT_EQ(KernelMesh::RequestTetraFlags(b.k()), 0);
         b.k().mesh.tetraFlags[b.bundle.ballTetras->data[3] - 1] |= kTetraLocked;
         const double near[3] = {P(b.k(), b.v)[0] + 0.01, P(b.k(), b.v)[1], P(b.k(), b.v)[2]};
         return KernelMesh::MoveBall(b.bundle, near, &c, 12, 0.1, 1.0, moved);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LatticeBall b;
    Kernel& k = b.k();
    k.mesh.vertexFlags[b.v - 1] |= kVertexUntouched;
    const std::array<double, 3> x0 = At(k, b.v);
    const BallOperatorCriteria criteria{.minVolume = 1e-9, .options = 0};
    int moved = -1;
    EXPECT_EQ(c.run(b, criteria, &moved), 0);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(std::memcmp(x0.data(), P(k, b.v), sizeof x0), 0);
    EXPECT_TRUE(k.mesh.vertexFlags[b.v - 1] & kVertexUntouched);
    EXPECT_MESH_VALID(k);
  }
}

// The octahedron's centre moved to (0.5, 0, 0): the smallest new volume is exactly 0.5.
TEST(BallMove, NewVolumeEqualToTheFloorIsAccepted) {
  for (const double floor : {0.5, std::nextafter(0.5, 1.0)}) {
    SCOPED_TRACE(floor);
    BallKernel b;
    BuildOctahedron(b.k());
    PrepareVolume(b.k());
    ASSERT_EQ(b.Build(1, kBallRecordFailures), 1);
    const double target[3] = {0.5, 0.0, 0.0};
    const BallOperatorCriteria criteria{.minVolume = floor};
    int moved = -1;
    ASSERT_EQ(KernelMesh::MoveBallUnit(b.bundle, target, &criteria, &moved), 0);
    if (floor == 0.5) {
      EXPECT_EQ(moved, 1);
      EXPECT_EQ(At(b.k(), 1), (std::array<double, 3>{0.5, 0.0, 0.0}));
      EXPECT_EQ(b.bundle.failedTetras->count, 0);
    } else {
      EXPECT_EQ(moved, 0);
      EXPECT_EQ(At(b.k(), 1), (std::array<double, 3>{0.0, 0.0, 0.0}));
      // The first ball tetra (in list order) holding +x is the one that failed.
      const std::vector<int> ball = b.BallTetras();
      const int expected = *std::find_if(ball.begin(), ball.end(), [&](int t) {
        return std::count(TV(b.k(), t), TV(b.k(), t) + 4, 2) == 1;
      });
      ASSERT_EQ(b.bundle.failedTetras->count, 1);
      EXPECT_EQ(b.bundle.failedTetras->data[0], expected);
    }
    EXPECT_MESH_VALID(b.k());
  }
}

// A positive quality factor: every accepted position keeps the ball's qualities above the
// factor times its worst one, and the quality caches hold the new qualities.
TEST(BallMove, QualityFactorBoundsEveryAcceptedPosition) {
  LatticeBall b;
  Kernel& k = b.k();
  double worst = 2.0;
  for (int t : b.BallTetras()) worst = std::min(worst, Quality(k, TV(k, t)));
  const std::array<double, 3> x0 = At(k, b.v);
  const double goal[3] = {x0[0] + 0.6, x0[1] + 0.1, x0[2] - 0.3};
  const BallOperatorCriteria criteria{.minVolume = 1e-9, .qualityFactor = 0.9};
  int moved = 0;
  ASSERT_EQ(KernelMesh::MoveBallLineSearch(b.bundle, goal, 0.05, &criteria, &moved), 0);
  if (moved > 0) {
    EXPECT_NE(At(k, b.v), x0);
  }
  for (int t : b.BallTetras()) {
    EXPECT_GT(Quality(k, TV(k, t)), 0.9 * worst);
    EXPECT_DOUBLE_EQ(k.mesh.tetraQualities[t - 1], Quality(k, TV(k, t)));
  }
  EXPECT_MESH_VALID(k);
}

TEST(BallMove, RandomWrappersAreReproducibleAndValid) {
  std::array<double, 3> first[3];
  for (int run = 0; run < 2; ++run) {
    for (int variant = 0; variant < 3; ++variant) {
      SCOPED_TRACE(variant);
      LatticeBall b;
      Kernel& k = b.k();
      const BallOperatorCriteria criteria{.minVolume = 1e-9};
      int moved = -1;
      switch (variant) {
        case 0: EXPECT_EQ(KernelMesh::PickRandomOperation(b.bundle, 0.01, 0.5, &criteria, &moved), 0); break;
        case 1: EXPECT_EQ(KernelMesh::MoveBallVariant(b.bundle, 0.01, 0.5, 0, &criteria, &moved), 0); break;
        default: EXPECT_EQ(KernelMesh::MoveBallList(b.bundle, &criteria, &moved), 0); break;
      }
      if (variant == 1) {
        EXPECT_EQ(moved, 1);  // some ball vertex allows a half step
      }
      if (run == 0) first[variant] = At(k, b.v);
      if (run == 1) {
        EXPECT_EQ(At(k, b.v), first[variant]);
      }
      ExpectAllPositive(k);
      EXPECT_MESH_VALID(k);
    }
  }
  // Onto a ball vertex itself, a positive floor can never be met.
  LatticeBall b;
  const std::array<double, 3> x0 = At(b.k(), b.v);
  const BallOperatorCriteria criteria{.minVolume = 1e-9};
  int moved = -1;
  EXPECT_EQ(KernelMesh::MoveBallTowardBallVertex(b.bundle, &criteria, &moved), 0);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(At(b.k(), b.v), x0);
}

TEST(BallMove, ArgumentsAndEmptyBalls) {
  LatticeBall b;
  const BallOperatorCriteria criteria{};
  const double goal[3] = {1, 1, 1};
  int moved = -1;
  EXPECT_EQ(KernelMesh::MoveBall(b.bundle, nullptr, &criteria, 12, 0.1, 1.0, &moved), -1);
  EXPECT_EQ(KernelMesh::MoveBall(b.bundle, goal, nullptr, 12, 0.1, 1.0, &moved), -1);
  EXPECT_EQ(KernelMesh::MoveBall(b.bundle, goal, &criteria, 12, 0.1, 1.0, nullptr), -1);
  EXPECT_EQ(KernelMesh::MoveBallVariant(b.bundle, 0.1, 1.0, 3, nullptr, &moved), -1);
  EXPECT_EQ(KernelMesh::OptimizeBallDefault(b.bundle, &criteria, nullptr), -1);
  IntList::Clear(b.bundle.ballTetras);
  IntList::Clear(b.bundle.ballVertices);
  EXPECT_EQ(KernelMesh::MoveBallTowardRandomVertex(b.bundle, 0.1, 1.0, &criteria, &moved), 0);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(KernelMesh::MoveBallVariant(b.bundle, 0.1, 1.0, 0, &criteria, &moved), 0);
  EXPECT_EQ(moved, 0);
}

// With quality factor 1.0 the smoothing moves a perturbed lattice vertex and every new
// ball quality exceeds the old worst one.
TEST(BallOptimize, ImprovesTheWorstQualityOfAPerturbedBall) {
  int optimizedCount = 0;
  for (const int v : {LatticeId(3, 1, 1, 1), LatticeId(3, 2, 1, 1), LatticeId(3, 1, 2, 2), LatticeId(3, 2, 2, 2)}) {
    SCOPED_TRACE(v);
    BallKernel b;
    Kernel& k = b.k();
    test::BuildLatticeMesh(k, 3, 0.3);
    PrepareVolume(k);
    ASSERT_EQ(b.Build(v), 1);
    double worst = 2.0;
    for (int t : b.BallTetras()) worst = std::min(worst, Quality(k, TV(k, t)));
    const std::array<double, 3> x0 = At(k, v);
    const BallOperatorCriteria criteria{.minVolume = 1e-9, .qualityFactor = 1.0};
    int optimized = -1;
    ASSERT_EQ(KernelMesh::OptimizeBallDefault(b.bundle, &criteria, &optimized), 0);
    EXPECT_EQ(k.mesh.counters.ballOptimizeTried, 1);
    EXPECT_EQ(k.mesh.counters.ballOptimizeDone, optimized);
    if (optimized == 1) {
      ++optimizedCount;
      EXPECT_NE(At(k, v), x0);
      for (int t : b.BallTetras()) EXPECT_GT(Quality(k, TV(k, t)), worst);
    } else {
      EXPECT_EQ(At(k, v), x0);
    }
    ExpectAllPositive(k);
    EXPECT_MESH_VALID(k);
  }
  EXPECT_GE(optimizedCount, 3);
}

// The regular octahedron's centre already sits at the mean of its ideal points: no move
// is attempted at all. Refusals leave everything as it was.
TEST(BallOptimize, NegligibleTargetsAndRefusals) {
  struct Case {
    const char* name;
    std::uint32_t options;
    bool lock;
    bool frozen;
    double dx;  // centre displacement before optimizing
    int moveTries;
  };
  const Case cases[] = {
      {"centre at the mean of its ideal points", 0, false, false, 0.0, 0},
      {"displaced centre is pulled back", 0, false, false, 0.2, 1},
      {"frozen centre refused", kBallRefuseFrozenCentre, false, true, 0.2, 0},
      {"locked tetra refused", 0, true, false, 0.2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BallKernel b;
    Kernel& k = b.k();
    BuildOctahedron(k);
    k.mesh.coordinates[0] = c.dx;
    PrepareVolume(k);
    if (c.frozen) k.mesh.vertexFlags[0] |= kVertexFrozen;
    if (c.lock) {
      ASSERT_EQ(KernelMesh::RequestTetraFlags(k), 0);
      k.mesh.tetraFlags[2] |= kTetraLocked;
    }
    ASSERT_EQ(b.Build(1), 1);
    const BallOperatorCriteria criteria{.minVolume = 1e-9, .options = c.options};
    int optimized = -1;
    ASSERT_EQ(KernelMesh::OptimizeBall(b.bundle, 0, &criteria, &optimized), 0);
    EXPECT_EQ(k.mesh.counters.ballMoveTried, c.moveTries);
    EXPECT_EQ(optimized, c.moveTries);
    if (c.moveTries) {
      EXPECT_LT(std::abs(P(k, 1)[0]), c.dx);
    } else {
      EXPECT_EQ(P(k, 1)[0], c.dx);
    }
    EXPECT_MESH_VALID(k);
  }
}

}  // namespace
}  // namespace kyt::kernel::balltest

namespace kyt::kernel::balltest {
namespace {

// The octahedron's centre moved along x in one step: from the origin to 0.5 its edge to
// -x grows to squared length 2.25 and its edge to +x shrinks to 0.25.
TEST(BallMove, EdgeLengthWindow) {
  struct Case {
    const char* name;
    std::uint32_t options;
    double upper2, lower2;
    double from, to;
    bool moves;
  };
  const Case cases[] = {
      {"bounds not asked for", 0, 1.44, 0.5, 0.0, 0.5, true},
      {"upper bound 1.44 refuses 2.25", kBallUpperEdgeLength, 1.44, 0.0, 0.0, 0.5, false},
      {"upper bound 2.25 admits it", kBallUpperEdgeLength, 2.25, 0.0, 0.0, 0.5, true},
      {"lower bound 0.5 refuses 0.25", kBallLowerEdgeLength, 0.0, 0.5, 0.0, 0.5, false},
      {"a violation smaller than the present one is allowed", kBallLowerEdgeLength, 0.0, 0.5, 0.5, 0.3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BallKernel b;
    BuildOctahedron(b.k());
    b.k().mesh.coordinates[0] = c.from;
    PrepareVolume(b.k());
    b.k().mesh.options.volumeMaxEdgeLength2 = c.upper2;
    b.k().mesh.options.volumeMinEdgeLength2 = c.lower2;
    ASSERT_EQ(b.Build(1), 1);
    const double target[3] = {c.to, 0.0, 0.0};
    const BallOperatorCriteria criteria{.minVolume = 1e-9, .options = c.options};
    int moved = -1;
    ASSERT_EQ(KernelMesh::MoveBallUnit(b.bundle, target, &criteria, &moved), 0);
    EXPECT_EQ(moved, c.moves ? 1 : 0);
    EXPECT_EQ(P(b.k(), 1)[0], c.moves ? c.to : c.from);
  }
}

// With a floor no position can meet, every try is made and fails: the number of tries.
TEST(BallMove, VariantTriesAtMostTheGivenNumber) {
  struct Case {
    int maxTries;
    int expectedTries;  // -1: every ball vertex
  };
  const Case cases[] = {{0, -1}, {3, 3}, {1, 1}, {1000, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxTries);
    LatticeBall b;
    const int n = b.bundle.ballVertices->count;
    const BallOperatorCriteria impossible{.minVolume = 1e-9, .relativeVolume = 10.0};
    int moved = -1;
    ASSERT_EQ(KernelMesh::MoveBallVariant(b.bundle, 0.1, 1.0, c.maxTries, &impossible, &moved), 0);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(b.k().mesh.counters.ballMoveTried, c.expectedTries < 0 ? n : c.expectedTries);
    EXPECT_EQ(b.k().mesh.counters.ballMoveDone, 0);
  }
}

// The labels and the untouched mark land on what the move touched, and nowhere else.
TEST(BallMove, LabelsAndUntouchedMarks) {
  LatticeBall b;
  Kernel& k = b.k();
  ASSERT_EQ(KernelMesh::RequestTetraByteMarks(k), 0);
  for (int u = 1; u <= k.mesh.vertexCount; ++u) k.mesh.vertexFlags[u - 1] |= kVertexUntouched;
  b.bundle.tetraLabel = 9;
  const std::array<double, 3> x0 = At(k, b.v);
  const double goal[3] = {x0[0] + 0.05, x0[1] - 0.03, x0[2] + 0.02};
  const BallOperatorCriteria criteria{.minVolume = 1e-9};
  int moved = 0;
  ASSERT_EQ(KernelMesh::MoveBallLineSearch(b.bundle, goal, 0.1, &criteria, &moved), 0);
  ASSERT_EQ(moved, 1);
  const std::vector<int> ball = b.BallTetras();
  const std::vector<int> around = b.BallVertices();
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    const bool inBall = std::count(ball.begin(), ball.end(), t) != 0;
    EXPECT_EQ(k.mesh.tetraByteMarks[t], inBall ? 9 : 0) << "tetra " << t;
  }
  for (int u = 1; u <= k.mesh.vertexCount; ++u) {
    const bool touched = u == b.v || std::count(around.begin(), around.end(), u) != 0;
    EXPECT_EQ((k.mesh.vertexFlags[u - 1] & kVertexUntouched) == 0, touched) << "vertex " << u;
  }
  EXPECT_MESH_VALID(k);
}

// The trial lists hold 16 values; a 24-tetra ball must grow them, which fails here.
TEST(BallMove, FailedGrowthOfTheTrialListsMovesNothing) {
  LatticeBall b;
  ASSERT_GT(b.bundle.ballTetras->count, b.bundle.newVolumes->capacity);
  const std::array<double, 3> x0 = At(b.k(), b.v);
  const double goal[3] = {x0[0] + 0.05, x0[1], x0[2]};
  const BallOperatorCriteria criteria{.minVolume = 1e-9};
  int moved = -1;
  {
    ScopedAllocFailure fail(1);
    EXPECT_EQ(KernelMesh::MoveBallUnit(b.bundle, goal, &criteria, &moved), -5);
  }
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(std::memcmp(x0.data(), P(b.k(), b.v), sizeof x0), 0);
  EXPECT_MESH_VALID(b.k());
}

}  // namespace
}  // namespace kyt::kernel::balltest

namespace kyt::kernel::balltest {
namespace {

// Smoothing and collapsing interleaved over a lattice with its hull surface, the moves
// seeing the caches the collapses left and the other way round.
TEST(BallOptimize, InterleavedWithCollapsesKeepsTheMeshValid) {
  const int n = 3;
  BallKernel b;
  Kernel& k = b.k();
  test::BuildLatticeMesh(k, n, 0.25);
  AddHullSurface(k);
  PrepareVolume(k);
  const BallOperatorCriteria smooth{.minVolume = 1e-9, .qualityFactor = 1.0, .options = kBallRefuseSurfaceCentre};
  const BallOperatorCriteria collapse{.minVolume = 1e-6, .qualityFloor = 0.1, .options = kBallSurfaceMode};
  int optimized = 0, collapsed = 0;
  for (int round = 0; round < 2; ++round) {
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      if (k.mesh.vertexTetra[v - 1] == 0) continue;
      if (b.Build(v, kBallMayBeOpen) != 1 || !(b.bundle.flags & kBallIsComplete)) continue;
      int done = 0;
      ASSERT_EQ(KernelMesh::OptimizeBallDefault(b.bundle, &smooth, &done), 0);
      optimized += done;
      if ((v + round) % 3 == 0) {
        int kept = 0;
        ASSERT_EQ(KernelMesh::CollapseBallDefault(b.bundle, &collapse, &kept), 0);
        collapsed += kept != 0 ? 1 : 0;
      }
      ExpectAllPositive(k);
      EXPECT_MESH_VALID(k);
      if (::testing::Test::HasFailure()) return;
    }
  }
  ExpectClosedSurface(k);
  EXPECT_GT(optimized, 4);
  EXPECT_GT(collapsed, 5);
  EXPECT_EQ(k.mesh.counters.ballOptimizeDone, optimized);
}

}  // namespace
}  // namespace kyt::kernel::balltest

namespace kyt::kernel::balltest {
namespace {

// A ball holding a pyramid (apex the centre): moves need a positive quality factor and
// then judge the pyramid as one element; the smoothing adds the pyramid's face ideals and
// may be told to leave such balls alone.
TEST(BallMove, BallsHoldingAComplex) {
  struct Case {
    const char* name;
    bool optimize;
    double qualityFactor;
    std::uint32_t options;
    bool moves;
  };
  const Case cases[] = {
      {"move without a quality factor is refused", false, 0.0, 0, false},
      {"move with a quality factor", false, 0.5, 0, true},
      {"smoothing with the pyramid's ideals", true, 0.5, 0, true},
      {"smoothing refused with 0x1000", true, 0.5, kBallRefuseComplex, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PyramidBall b(kComplexPyramid, true);
    Kernel& k = b.k();
    ASSERT_EQ(b.Build(b.v), 1);
    const std::array<double, 3> x0 = At(k, b.v);
    // A short step toward the pyramid's base.
    const double goal[3] = {x0[0] + 0.1, x0[1], x0[2]};
    const BallOperatorCriteria criteria{.minVolume = 1e-9, .qualityFactor = c.qualityFactor, .options = c.options};
    int done = -1;
    if (c.optimize) {
      // Shift the centre off its smoothed position first, so that there is work to do.
      VertexPoint(k.mesh, b.v)[0] += 0.15;
      for (int t : b.BallTetras()) KernelMesh::InvalidateTetra(k, t);
      ASSERT_EQ(KernelMesh::OptimizeBallDefault(b.bundle, &criteria, &done), 0);
    } else {
      ASSERT_EQ(KernelMesh::MoveBallLineSearch(b.bundle, goal, 0.05, &criteria, &done), 0);
    }
    EXPECT_EQ(done != 0, c.moves);
    if (!c.optimize && !c.moves) {
      EXPECT_EQ(At(k, b.v), x0);
    }
    if (c.moves) {
      // The pyramid's cached quality (on its first tetra) is its quality where it now is.
      const int first = KernelMesh::GetFirstTetraOfComplex(k, 1);
      EXPECT_DOUBLE_EQ(k.mesh.tetraQualities[first - 1], KernelMesh::EvaluateComplexQuality(k, 1));
    }
    ExpectAllPositive(k);
    EXPECT_MESH_VALID(k);
  }
}

}  // namespace
}  // namespace kyt::kernel::balltest
