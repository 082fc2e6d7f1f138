// The front's move and the engine requests made of its paths, on the cracked slabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "support/mesh_validator.hpp"
#include "volume/morphing/front/front_test_support.hpp"
#include "volume/morphing/incremental_morpher.hpp"

namespace kyt::test {
namespace {

using volume::FrontTarget;
using volume::IncrementalMorpher;

TEST(CrackFrontRequests, AClosedCrackWhoseTargetsStayInsideGivesNoRequest) {
  FrontSetup s(ClosedCrackSpec());
  const CrackRectangle& r = s.slab.spec.cracks.front();
  // Every front vertex 0.3 h straight out of the rectangle, in the crack's plane.
  for (std::size_t i = 0; i < s.slab.fronts[0].size(); ++i) {
    P3 x = Position(s.k(), s.Front(i));
    if (x[0] == r.x0) x[0] -= 0.3;
    if (x[0] == r.x1) x[0] += 0.3;
    if (x[1] == r.y0) x[1] -= 0.3;
    if (x[1] == r.y1) x[1] += 0.3;
    s.SetTarget(i, x);
  }
  bool optimized = true;
  ASSERT_EQ(s.context.MorphFrontVertices(optimized), 0);
  EXPECT_TRUE(s.context.frontRequests.empty());
  EXPECT_TRUE(s.context.neighbourRequests.empty());
  EXPECT_MESH_VALID(s.k());
  // An empty front is refused.
  FrontSetup empty(ClosedCrackSpec());
  empty.context.front.clear();
  EXPECT_EQ(empty.context.MorphFrontVertices(optimized), -1);
}

TEST(CrackFrontRequests, AnEndTargetIsLimitedAlongTheFaceOnly) {
  // The vertex (1, 4, 2) lies inside the body's face x = 1, away from the crack: its
  // surface normal is the face's.
  FrontSetup s(ClosedCrackSpec());
  const int e = s.slab.CrackVertex(1, 4);
  const P3 xe = Position(s.k(), e);
  FrontTarget end{static_cast<std::uint32_t>(e), {}};
  struct Case {
    const char* name;
    int neighbour;
    P3 move;      // T - x_e
    P3 expected;  // the limited T - x_e
  };
  const double s09 = 0.9 / std::sqrt(2.0);
  const Case cases[] = {
      {"along the face, past 0.9", s.slab.CrackVertex(1, 5), {0.0, 3.0, 0.0}, {0.0, 0.9, 0.0}},
      {"along the face, oblique", s.slab.CrackVertex(1, 5), {0.0, 2.0, 2.0}, {0.0, s09, s09}},
      {"along the face, short", s.slab.CrackVertex(1, 5), {0.0, 0.5, 0.0}, {0.0, 0.5, 0.0}},
      {"edge along the normal", s.slab.CrackVertex(2, 4), {0.0, 3.0, 0.0}, {0.0, 3.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrontTarget neighbour{static_cast<std::uint32_t>(c.neighbour), {}};
    double t[3] = {xe[0] + c.move[0], xe[1] + c.move[1], xe[2] + c.move[2]};
    ASSERT_EQ(s.context.LimitEndTarget(&end, &neighbour, t), 0);
    EXPECT_LT(Distance(t, Plus(xe, c.expected)), 1e-12);
  }
  double t[3] = {0.0, 0.0, 0.0};
  EXPECT_EQ(s.context.LimitEndTarget(nullptr, &end, t), -1);
  // A vertex inside the body has no surface normal.
  double n[3];
  EXPECT_EQ(s.context.VertexSurfaceNormal(s.slab.CrackVertex(4, 6), n), -1);
  ASSERT_EQ(s.context.VertexSurfaceNormal(e, n), 0);
  EXPECT_NEAR(std::fabs(n[0]), 1.0, 1e-12);
}

// The morpher's record of a move that has been made: every vertex still at its start.
IncrementalMorpher MadeMoves(FrontSetup& s, const std::vector<std::pair<int, P3>>& moves) {
  IncrementalMorpher m(s.k());
  for (const auto& [v, target] : moves) {
    const P3 x = Position(s.k(), v);
    m.vertices.push_back(static_cast<std::uint32_t>(v));
    m.starts.insert(m.starts.end(), x.begin(), x.end());
    m.targets.insert(m.targets.end(), target.begin(), target.end());
  }
  if (m.PrepareIncrements(1) != 0) ADD_FAILURE() << "increments";
  return m;
}

TEST(CrackFrontRequests, PathsBecomeFrontNeighbourOrFailedEntries) {
  // The open crack [1, 5] x [2, 5]: its ends (1, 2) and (1, 5) on the face x = 1, its far
  // side x = 5 facing the face x = 7.
  FrontSetup s(OpenCrackSpec());
  auto at = [&](int i, int j) { return s.slab.CrackVertex(i, j); };
  const int end = at(1, 2), otherEnd = at(1, 5), still = at(5, 3), ahead = at(5, 4), failed = at(3, 2),
            inside = at(4, 2);
  const P3 aheadTarget = {8.0, 4.3, 2.6};
  IncrementalMorpher m = MadeMoves(s, {
                                          {end, Plus(Position(s.k(), end), {0.0, -0.5, 0.3})},
                                          {failed, Plus(Position(s.k(), failed), {0.0, -0.5, 0.2})},
                                          {inside, Plus(Position(s.k(), inside), {0.0, -0.4, 0.1})},
                                          // Asked to stay where it is: no path.
                                          {still, Position(s.k(), still)},
                                          {ahead, aheadTarget},
                                          {otherEnd, Position(s.k(), otherEnd)},
                                      });
  m.endVertices = {static_cast<std::uint32_t>(end), static_cast<std::uint32_t>(otherEnd)};
  m.failed = {static_cast<std::uint32_t>(failed)};
  ASSERT_EQ(s.context.BuildRequests(m), 0);
  // The vertex after the one that stays put still gets its request.
  ASSERT_EQ(s.context.frontRequests.size(), 1u);
  const volume::MorphRequest& r = *s.context.frontRequests.front();
  EXPECT_EQ(r.vertex, static_cast<std::uint32_t>(ahead));
  const P3 o = Position(s.k(), ahead);
  const double length = Distance(aheadTarget.data(), o);
  EXPECT_NEAR(r.length, 1.03 * length, 1e-12);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(r.direction[c], (aheadTarget[c] - o[c]) / length, 1e-12);
  EXPECT_NEAR(r.target[0], 7.0, 1e-9);  // where the path meets the face x = 7
  ASSERT_EQ(s.context.neighbourRequests.size(), 1u);
  EXPECT_EQ(s.context.neighbourRequests.front()->vertex, static_cast<std::uint32_t>(end));
  EXPECT_EQ(s.context.neighbourRequests.front()->placement, volume::kPlacedAtVertex);
  EXPECT_EQ(s.context.neighbourRequests.front()->frontVertex, static_cast<std::uint32_t>(end));
  EXPECT_EQ(s.context.failedVertices, std::vector<std::uint32_t>{static_cast<std::uint32_t>(failed)});
  EXPECT_MESH_VALID(s.k());
}

}  // namespace
}  // namespace kyt::test
