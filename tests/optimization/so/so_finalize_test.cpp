// The finalizing of the surface-volume optimization: the raised sliver bound of maximal
// effort, the border triangles whose areas differ tenfold, and the short-edge loops that
// only a minimum edge length switches on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "optimization/so/so_finalize.hpp"
#include "optimization/so/so_statistics.hpp"
#include "optimization/so/so_surface_fixtures.hpp"
#include "optimization/so/so_surface_volume.hpp"

namespace kyt::test::so {
namespace {

TEST(SoFinalize, RaisedSliverBound) {
  // The defaults 0.01 and 0.2 give 1 / max(10, 52.5).
  EXPECT_NEAR(kernel::so_raised_sliver_bound(0.01, 0.2), 1.0 / 52.5, 1e-15);
  // Equal bounds: 2 / b2 decides, half the bound.
  EXPECT_DOUBLE_EQ(kernel::so_raised_sliver_bound(0.2, 0.2), 0.1);
  // A bound that is not positive counts as 1 / b = 1.
  EXPECT_DOUBLE_EQ(kernel::so_raised_sliver_bound(0.0, 0.2), 1.0 / 10.0);
  // A first bound above the second is brought down below it.
  EXPECT_DOUBLE_EQ(kernel::so_raised_sliver_bound(0.5, 0.2), 0.1);
}

// The unit box stretched along z to height h (the lattice above it moved with it): the
// side triangles have area h / 2 beside the bottom and top ones of area 1 / 2.
struct TallBox : PlantedBox {
  explicit TallBox(double h) : PlantedBox(1, 1, 1, 1.0) {
    for (int v = 1; v <= k().mesh.vertexCount; ++v) {
      double* p = kernel::VertexPoint(k().mesh, v);
      if (p[2] >= 1.0) p[2] += h - 1.0;
    }
  }
};

// n_removed + n_failed of the last "finalize_details" line.
int Candidates(const MessageCapture& capture) {
  const std::vector<std::string> lines = LinesStartingWith(capture, "  finalize_details n_removed : ");
  if (lines.empty()) return -1;
  int removed = 0, failed = 0;
  std::sscanf(lines.back().c_str(), "  finalize_details n_removed : %d, n_failed : %d", &removed, &failed);
  return removed + failed;
}

TEST(SoFinalize, BorderTrianglesTenfoldApartAreCandidates) {
  struct Case {
    double height;
    bool candidates;
  };
  // Areas 0.5 beside 4.95 (9.9 times) are left alone; beside 5 (10 times) the border
  // edges of the bottom and the top are tried.
  for (const Case& c : {Case{9.9, false}, Case{10.0, true}, Case{1.0, false}}) {
    SCOPED_TRACE(c.height);
    TallBox f(c.height);
    ScopedContext s(f.k());
    MarkPlanted(s.c);
    ASSERT_EQ(kernel::so_statistics(s.c), 0);
    f.capture.Clear();
    int count = -1;
    ASSERT_EQ(kernel::so_finalize_details(s.c, &count), 0);
    const int candidates = Candidates(f.capture);
    EXPECT_EQ(candidates > 0, c.candidates) << candidates;
    if (!c.candidates) {
      EXPECT_EQ(candidates, 0);
    }
    EXPECT_LE(candidates, 8) << "the eight border edges of the bottom and the top";
    EXPECT_LE(count, candidates) << "the removals among the candidates";
    EXPECT_VOLUME_MESH_VALID(f.k());
  }
  TallBox f(1.0);
  ScopedContext s(f.k());
  EXPECT_EQ(kernel::so_finalize_details(s.c, nullptr), -1);
}

TEST(SoFinalize, ShortEdgeLoopsOnlyWithAMinimumEdgeLength) {
  for (const double minimum : {0.0, 0.5}) {
    SCOPED_TRACE(minimum);
    PlantedBox f(2, 2, 2, 1.0);
    ScopedContext s(f.k());
    MarkPlanted(s.c);
    kernel::so_set_length_threshold(s.c, minimum);
    f.capture.Clear();
    ASSERT_EQ(kernel::so_finalize(s.c), 0);
    EXPECT_EQ(CountLine(f.capture, "SO - Finalizing"), 1);
    const int loops = static_cast<int>(LinesStartingWith(f.capture, "  remove_min_edges : ").size());
    if (minimum == 0.0) {
      EXPECT_EQ(loops, 0);
    } else {
      EXPECT_GE(loops, 2) << "before and after the quality stages";
    }
    // Stage A runs at least twice, each repetition opening with the details.
    EXPECT_GE(LinesStartingWith(f.capture, "  finalize_details n_removed : ").size(), 2u);
    EXPECT_VOLUME_MESH_VALID(f.k());
  }
}

}  // namespace
}  // namespace kyt::test::so
