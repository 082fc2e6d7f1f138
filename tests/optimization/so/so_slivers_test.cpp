// The sliver and short-edge pass of the surface-volume optimization on planted defects:
// needles, caps, triangles with one short side and edges below the minimum edge length;
// the whole pass, its stages, and the locks that keep topology, explicit edges and
// ridges.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "optimization/so/so_density.hpp"
#include "optimization/so/so_quality.hpp"
#include "optimization/so/so_slivers.hpp"
#include "optimization/so/so_statistics.hpp"
#include "optimization/so/so_surface_fixtures.hpp"

namespace kyt::test::so {
namespace {

// A 3 x 3 x 1 box whose bottom vertex (1, 1, 0) is moved towards (2, 1, 0) until the
// two triangles on their edge are needles of the given smallest angle.
struct NeedleBox : PlantedBox {
  explicit NeedleBox(double degrees) : PlantedBox(3, 3, 1, 1.0), s(k()) {
    MarkPlanted(s.c);
    PlantNeedle(s.c, Id(1, 1, 0), Id(2, 1, 0), degrees);
  }
  ScopedContext s;
};

TEST(SoSlivers, FlatCollapsesNeedlesUpToTwoHundredthsOfADegree) {
  struct Case {
    double degrees;
    int removed;
    const char* line;
  };
  const Case cases[] = {
      {0.019, 1, "  remove_slivers_flat : 1 (0) 1 1"},
      {0.03, 0, "  remove_slivers_flat : 0 (0) 1 1"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.degrees);
    NeedleBox f(t.degrees);
    Kernel& k = f.k();
    ASSERT_NEAR(SmallestRegionAngle(f.s.c), t.degrees, 1e-6);
    ASSERT_EQ(kernel::so_statistics(f.s.c), 0);
    ASSERT_GT(f.s.c.statistics.srf.counts[kernel::kSoSliver], 0);
    f.capture.Clear();
    int n = -1;
    ASSERT_EQ(kernel::so_remove_slivers_flat(f.s.c, 1, 1, &n), 0);
    EXPECT_EQ(n, t.removed);
    EXPECT_EQ(CountLine(f.capture, t.line), 1);
    if (t.removed > 0) {
      EXPECT_GT(SmallestRegionAngle(f.s.c), 1.0);
    }
    EXPECT_VOLUME_MESH_VALID(k);
  }
}

TEST(SoSlivers, OrthogonalCollapsesTheShortSideOfANeedleFlatLeaves) {
  NeedleBox f(0.03);
  Kernel& k = f.k();
  ASSERT_EQ(kernel::so_statistics(f.s.c), 0);
  const int live = LiveVertices(k);
  int n = -1;
  ASSERT_EQ(kernel::so_remove_slivers_orthogonal(f.s.c, 1, 1, &n), 0);
  EXPECT_GE(n, 1);
  EXPECT_LT(LiveVertices(k), live);
  EXPECT_GT(SmallestRegionAngle(f.s.c), 1.0);
  EXPECT_VOLUME_MESH_VALID(k);
}

TEST(SoSlivers, RegularSplitsCapsWhoseVertexProjectsInside) {
  struct Case {
    double t;
    int inserted;
  };
  for (const Case& row : {Case{0.5, 1}, Case{0.995, 0}}) {
    SCOPED_TRACE(row.t);
    PlantedBox f(3, 3, 1, 1.0);
    Kernel& k = f.k();
    int x = 0, y = 0;
    ASSERT_TRUE(InnerBottomSide(f, f.Id(1, 1, 0), &x, &y));
    PlantCap(k, f.Id(1, 1, 0), x, y, row.t, 0.001);
    ScopedContext s(k);
    MarkPlanted(s.c);
    ASSERT_EQ(kernel::so_statistics(s.c), 0);
    ASSERT_GT(s.c.statistics.srf.counts[kernel::kSoSliver], 0);
    const int live = LiveVertices(k);
    f.capture.Clear();
    int n = -1;
    ASSERT_EQ(kernel::so_remove_slivers_regular(s.c, 1, 1, &n), 0);
    EXPECT_EQ(n, row.inserted);
    EXPECT_EQ(LiveVertices(k), live + row.inserted);
    EXPECT_EQ(LinesStartingWith(f.capture, "  remove_slivers_regular : " + std::to_string(row.inserted) + " (").size(),
              1u);
    EXPECT_VOLUME_MESH_VALID(k);
  }
}

TEST(SoSlivers, ShortEdgesGoOnlyUnderAMinimumEdgeLength) {
  struct Case {
    double minLength;
    bool line;
  };
  for (const Case& row : {Case{0.0, false}, Case{0.05, true}}) {
    SCOPED_TRACE(row.minLength);
    NeedleBox f(1.0);  // the short edge is about 0.017 long
    Kernel& k = f.k();
    kernel::so_set_length_threshold(f.s.c, row.minLength);
    ASSERT_LT(ShortestRegionSide(f.s.c), 0.05);
    ASSERT_EQ(kernel::so_statistics(f.s.c), 0);
    f.capture.Clear();
    int n = -1;
    ASSERT_EQ(kernel::so_remove_min_edges(f.s.c, 1, 1, &n), 0);
    EXPECT_EQ(LinesStartingWith(f.capture, "  remove_min_edges : ").size(), row.line ? 1u : 0u);
    if (row.line) {
      EXPECT_GE(n, 1);
      EXPECT_GE(ShortestRegionSide(f.s.c), row.minLength);
    } else {
      EXPECT_EQ(n, 0);
    }
    // The whole pass: no short-edge loop without a minimum length.
    f.capture.Clear();
    ASSERT_EQ(kernel::so_remove_slivers_and_min_edges(f.s.c), 0);
    EXPECT_EQ(LinesStartingWith(f.capture, "  remove_min_edges : ").empty(), !row.line);
    EXPECT_VOLUME_MESH_VALID(k);
  }
}

// A 5 x 5 x 1 box with a free needle, a cap and a short edge on its bottom.
struct DefectBox : PlantedBox {
  DefectBox() : PlantedBox(5, 5, 1, 1.0), s(k()) {
    MarkPlanted(s.c);
    PlantNeedle(s.c, Id(1, 1, 0), Id(2, 1, 0), 0.01);
    int x = 0, y = 0;
    EXPECT_TRUE(InnerBottomSide(*this, Id(4, 4, 0), &x, &y));
    PlantCap(k(), Id(4, 4, 0), x, y, 0.4, 0.002);
    // The short edge: (1, 4, 0) moved next to (1, 3, 0), away from the others.
    const Point to = At(k(), Id(1, 3, 0));
    Place(k(), Id(1, 4, 0), {to[0], to[1] + 0.02, 0.0});
    kernel::so_set_length_threshold(s.c, 0.05);
  }
  ScopedContext s;
};

TEST(SoSlivers, TheWholePassLeavesFewerSliversAndNoShortSide) {
  DefectBox f;
  Kernel& k = f.k();
  ASSERT_EQ(kernel::so_statistics(f.s.c), 0);
  const int slivers = f.s.c.statistics.srf.counts[kernel::kSoSliver];
  ASSERT_GT(slivers, 0);
  f.capture.Clear();
  ASSERT_EQ(kernel::so_remove_slivers_and_min_edges(f.s.c), 0);
  EXPECT_EQ(CountLine(f.capture, "SO - Removing slivers and min edges"), 1);
  ASSERT_EQ(kernel::so_statistics(f.s.c), 0);
  EXPECT_LT(f.s.c.statistics.srf.counts[kernel::kSoSliver], slivers);
  EXPECT_GE(ShortestRegionSide(f.s.c), 0.05);
  EXPECT_VOLUME_MESH_VALID(k);
}

// With the topology, explicit-edge and ridge switches set, the density, sliver and
// quality passes keep the box's border lines and an explicit edge of the bottom where
// they are: the edges on each still cover it (splits along it are allowed), and the
// corners stay.
TEST(SoSlivers, LockedEdgesStayInPlaceThroughEveryPass) {
  DefectBox f;
  Kernel& k = f.k();
  // One bottom edge given, not made from a triangle: explicit.
  const int a = f.Id(3, 2, 0), b = f.Id(3, 3, 0);
  const int explicitEdge = KernelMesh::FindEdgeByIds(k, a, b);
  ASSERT_NE(explicitEdge, 0);
  kernel::EdgeFlags(k.mesh, explicitEdge) &= static_cast<std::uint8_t>(~kernel::kEdgeImplicit);
  std::vector<std::pair<Point, Point>> kept = BorderLines(f);
  kept.push_back({At(k, a), At(k, b)});
  kernel::so_set_switch2(f.s.c, 1);
  kernel::so_set_switch3(f.s.c, 1);
  kernel::so_set_switch4(f.s.c, 1);
  f.SetSizes(0.6);
  ASSERT_EQ(kernel::so_adjust_density(f.s.c), 0);
  ASSERT_EQ(kernel::so_remove_slivers_and_min_edges(f.s.c), 0);
  ASSERT_EQ(kernel::so_enhance_quality(f.s.c), 0);
  for (const auto& [p, q] : kept) {
    const double length = std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]);
    EXPECT_NEAR(CoveredLength(k, p, q), length, 1e-9) << testing::PrintToString(p) << testing::PrintToString(q);
  }
  for (const auto& [p, q] : BorderLines(f)) {
    for (const Point& corner : {p, q}) {
      bool found = false;
      for (int v = 1; v <= k.mesh.vertexCount && !found; ++v) found = kernel::IsLiveVertex(k.mesh, v) && At(k, v) == corner;
      EXPECT_TRUE(found) << testing::PrintToString(corner);
    }
  }
  EXPECT_VOLUME_MESH_VALID(k);
}

// 6b and 6c go on only while the sliver count drops: on a box whose slivers nothing can
// remove (every edge frozen), each runs its two repetitions and stops.
TEST(SoSlivers, DroppingStagesStopWhenTheCountStaysEqual) {
  NeedleBox f(0.01);
  Kernel& k = f.k();
  for (int e = 1; e <= k.mesh.edgeCount; ++e) kernel::EdgeFlags(k.mesh, e) |= kernel::kEdgeFrozen;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) kernel::VertexFlags(k.mesh, v) |= kernel::kVertexFrozen;
  f.capture.Clear();
  ASSERT_EQ(kernel::so_remove_slivers_and_min_edges(f.s.c), 0);
  // 4a, 4b, 6a, 6b and 6c: two repetitions each, with one flat line per repetition.
  EXPECT_EQ(LinesStartingWith(f.capture, "  remove_slivers_flat : ").size(), 10u);
  EXPECT_EQ(LinesStartingWith(f.capture, "  remove_slivers_flat : 0 (").size(), 10u);
  EXPECT_EQ(LinesStartingWith(f.capture, "  remove_slivers_move : ").size(), 12u);
  EXPECT_VOLUME_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::test::so
