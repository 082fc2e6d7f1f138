// The segment walk: each start state on a purpose-built pair, the crossing steps along a
// chain of three tetrahedra, the weighted choice at an edge met by the segment and its
// reproducibility, the steps in the other states, and the step count.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>

#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/segment_walk/segment_walker.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel {
namespace {

using Walker = KernelMesh::SegmentWalker;
using Point = std::array<double, 3>;

struct WalkKernel {
  std::unique_ptr<Kernel> kernel = test::NewKernel();
  Kernel& k() { return *kernel; }
  WalkKernel() {
    kernel->params.debug.Set(false);
    kernel->params.debugDeep.Set(false);
  }
  int Vertex(const Point& p) { return test::AddVertex(*kernel, p[0], p[1], p[2]); }
  void Prepare(bool marks = true) {
    ASSERT_EQ(KernelMesh::BuildTetraNeighbours(*kernel), 0);
    ASSERT_EQ(KernelMesh::BuildVertexToTetra(*kernel), 0);
    if (marks) {
      ASSERT_EQ(KernelMesh::RequestTetraMarks(*kernel), 0);
    }
  }
  // A walker from a to b that has taken its first step.
  Walker Walk(int a, int b, int steps = 1) {
    Walker w;
    w.kernel = kernel.get();
    Walker::Init(w, a, b);
    for (int i = 0; i < steps; ++i) Walker::Step(w);
    return w;
  }
};

std::set<int> Edge(const Walker& w) { return {w.edge[0], w.edge[1]}; }

// Two tetrahedra on the face (1, 2, 3) of the plane z = 0 with apexes 4 above and 5 below;
// the segment between the apexes crosses the face well inside.
struct Pair {
  int t1 = 0, t2 = 0;
  explicit Pair(WalkKernel& wk) {
    wk.Vertex({0, 0, 0});
    wk.Vertex({10, 0, 0});
    wk.Vertex({0, 10, 0});
    wk.Vertex({3, 3, 10});
    wk.Vertex({3, 3, -10});
    t1 = test::AddTetra(wk.k(), 1, 2, 3, 4);
    t2 = test::AddTetra(wk.k(), 1, 3, 2, 5);
  }
};

// Apex A above and B below a triangle of the plane z = 0 on which the segment AB meets
// the given vertex or side.
struct ThroughFace {
  int a, b, t1, t2, p0, p1, p2;
  ThroughFace(WalkKernel& wk, const Point& q0, const Point& q1, const Point& q2) {
    a = wk.Vertex({0, 0, 20});
    b = wk.Vertex({0, 0, -20});
    p0 = wk.Vertex(q0);
    p1 = wk.Vertex(q1);
    p2 = wk.Vertex(q2);
    t1 = test::AddTetra(wk.k(), a, p0, p1, p2);
    t2 = test::AddTetra(wk.k(), b, p0, p2, p1);
  }
};

// Three tetrahedra along the z axis from A = (0, 0, 10) to B = (0, 0, -10): (A, P, Q, R),
// (P, Q, R, S), (Q, R, S, B). The axis crosses (P, Q, R) inside, and (Q, R, S) inside or,
// with S on the plane x = y, exactly through its side (R, S).
struct Chain {
  int a, b, p, q, r, s, t1, t2, t3;
  Chain(WalkKernel& wk, const Point& sAt) {
    a = wk.Vertex({0, 0, 10});
    p = wk.Vertex({8, 0, 6});
    q = wk.Vertex({-4, 4, 2});
    r = wk.Vertex({-4, -4, 2});
    s = wk.Vertex(sAt);
    b = wk.Vertex({0, 0, -10});
    t1 = test::AddTetra(wk.k(), a, p, q, r);
    t2 = test::AddTetra(wk.k(), p, q, r, s);
    t3 = test::AddTetra(wk.k(), q, r, s, b);
  }
};

TEST(SegmentWalk, ExistingEdgeGivesStateFour) {
  WalkKernel wk;
  Pair pair(wk);
  wk.Prepare();
  const Walker w = wk.Walk(1, 2);
  EXPECT_EQ(w.state, kWalkEdgeExists);
  EXPECT_EQ(w.weight, 1.0);
  EXPECT_EQ(w.steps, 1);
}

TEST(SegmentWalk, ApexToApexCrossesASingleFace) {
  for (bool marks : {true, false}) {
    SCOPED_TRACE(marks ? "with tetra marks" : "without tetra marks");
    WalkKernel wk;
    Pair pair(wk);
    wk.Prepare(marks);
    const Walker w = wk.Walk(4, 5);
    EXPECT_EQ(w.state, kWalkCrossingFace);
    EXPECT_EQ(w.leftTetra, pair.t1);
    EXPECT_EQ(w.enteredTetra, pair.t2);
    EXPECT_EQ(w.leftApex, 4);
    EXPECT_EQ(w.enteredApex, 5);
    EXPECT_EQ(Walker::IsSingleFaceCrossing(w), 1);
    EXPECT_EQ(Walker::AtLastFace(w), 1);
    EXPECT_EQ(Walker::CrossesBetweenEnds(w), 1);
    EXPECT_DOUBLE_EQ(w.weight, 1.0);  // a clean crossing carries no doubt
  }
}

TEST(SegmentWalk, ThroughAVertexOfTheFaceGivesStateOne) {
  WalkKernel wk;
  ThroughFace f(wk, {0, 0, 0}, {10, 0, 0}, {0, 10, 0});
  wk.Prepare();
  Walker w = wk.Walk(f.a, f.b);
  EXPECT_EQ(w.state, kWalkAtVertex);
  EXPECT_EQ(w.vertex, f.p0);
  EXPECT_EQ(w.weight, 1.0);
  // Stepping on restarts from A, not from the vertex found: the same answer again.
  Walker::Step(w);
  EXPECT_EQ(w.state, kWalkAtVertex);
  EXPECT_EQ(w.vertex, f.p0);
  EXPECT_EQ(w.steps, 2);
}

TEST(SegmentWalk, ThroughASideOfTheFaceGivesStateTwo) {
  WalkKernel wk;
  ThroughFace f(wk, {-10, 0, 0}, {10, 0, 0}, {0, 10, 0});
  wk.Prepare();
  const Walker w = wk.Walk(f.a, f.b);
  EXPECT_EQ(w.state, kWalkOnEdge);
  EXPECT_EQ(Edge(w), (std::set<int>{f.p0, f.p1}));
  EXPECT_EQ(w.edgeTetra, f.t1);
  EXPECT_EQ(w.weight, 1.0);
}

TEST(SegmentWalk, LeavingTheMeshGivesStateZero) {
  WalkKernel wk;
  Pair pair(wk);
  const int above = wk.Vertex({3, 3, 30});   // beyond apex 4, outside the mesh
  const int lonely = wk.Vertex({1, 1, -30});  // in no tetrahedron
  wk.Prepare();
  EXPECT_EQ(wk.Walk(4, above).state, kWalkStopped);
  EXPECT_EQ(wk.Walk(lonely, 4).state, kWalkStopped);
  EXPECT_EQ(wk.Walk(1, 99).state, kWalkStopped);
}

TEST(SegmentWalk, CrossingStepsAlongAChain) {
  WalkKernel wk;
  Chain c(wk, {8, 0, -6});
  wk.Prepare();
  Walker w = wk.Walk(c.a, c.b);
  ASSERT_EQ(w.state, kWalkCrossingFace);
  EXPECT_EQ(w.enteredTetra, c.t2);
  EXPECT_EQ(w.enteredApex, c.s);
  EXPECT_EQ(Walker::IsSingleFaceCrossing(w), 0);
  Walker::Step(w);
  ASSERT_EQ(w.state, kWalkCrossingFace);
  EXPECT_EQ(w.leftTetra, c.t2);
  EXPECT_EQ(w.enteredTetra, c.t3);
  EXPECT_EQ(w.leftApex, c.p);
  EXPECT_EQ(w.enteredApex, c.b);
  EXPECT_EQ(Walker::IsSingleFaceCrossing(w), 0);  // two faces: no single swap makes AB
  Walker::Step(w);
  EXPECT_EQ(w.state, kWalkStopped);  // reached B's tetrahedron
  EXPECT_EQ(w.steps, 3);
  Walker::Step(w);
  EXPECT_EQ(w.state, kWalkStopped);
  EXPECT_EQ(w.steps, 4);
}

// The axis meets the side (R, S) of the exit face of the middle tetrahedron exactly: the
// crossing step reports the edge with weight 0.9 or crosses with weight 0.1, as the
// generator decides, and the same generator state always decides the same way.
TEST(SegmentWalk, EdgeMetByTheCrossingStepIsAWeightedChoice) {
  int onEdge = 0, crossed = 0;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    std::array<Walker, 2> runs;
    std::array<std::uint32_t, 2> after{};
    for (int i = 0; i < 2; ++i) {
      WalkKernel wk;
      Chain c(wk, {4, 4, -6});
      wk.Prepare();
      wk.k().mesh.options.rngState = seed;
      runs[i] = wk.Walk(c.a, c.b, 2);
      after[i] = wk.k().mesh.options.rngState;
      const Walker& w = runs[i];
      if (w.state == kWalkOnEdge) {
        EXPECT_EQ(Edge(w), (std::set<int>{c.r, c.s}));
        EXPECT_EQ(w.edgeTetra, c.t2);
        EXPECT_DOUBLE_EQ(w.weight, 0.9);
      } else {
        ASSERT_EQ(w.state, kWalkCrossingFace) << "seed " << seed;
        EXPECT_EQ(w.enteredTetra, c.t3);
        EXPECT_DOUBLE_EQ(w.weight, 1.0 - 0.9);
      }
      EXPECT_EQ(w.steps, 2);
    }
    EXPECT_EQ(runs[0].state, runs[1].state) << "seed " << seed;
    EXPECT_EQ(after[0], after[1]) << "seed " << seed;
    (runs[0].state == kWalkOnEdge ? onEdge : crossed) += 1;
  }
  EXPECT_GT(onEdge, crossed);
  EXPECT_GT(crossed, 0);
}

TEST(SegmentWalk, OtherStatesStopAndEveryStepCounts) {
  WalkKernel wk;
  Pair pair(wk);
  wk.Prepare();
  for (int state : {kWalkStopped, kWalkOnEdge, kWalkEdgeExists}) {
    Walker w = wk.Walk(4, 5, 0);
    w.state = state;
    Walker::Step(w);
    EXPECT_EQ(w.state, kWalkStopped);
    EXPECT_EQ(w.steps, 1);
  }
  Walker none;
  Walker::Start(none, 4, 5);
  EXPECT_EQ(none.state, kWalkAtVertex);
  EXPECT_EQ(none.vertex, 4);
  EXPECT_THROW(Walker::Step(none), KernelException);
  EXPECT_MESH_VALID(wk.k());
}

}  // namespace
}  // namespace kyt::kernel
