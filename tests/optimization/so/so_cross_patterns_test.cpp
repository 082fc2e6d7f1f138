// The cross patterns and the cross surface-volume passes of the surface-volume
// optimization, on planted lattice boxes: the valence-4 corners whose triangles fold, the
// pattern swap's side ratio, and two close sheets (a box squeezed to a small height) for
// the walks across the surface.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "optimization/so/so_cross_patterns.hpp"
#include "optimization/so/so_pass_support.hpp"
#include "optimization/so/so_statistics.hpp"
#include "optimization/so/so_surface_fixtures.hpp"

namespace kyt::test::so {
namespace {

// The 2 x 2 x 1 box squeezed along z to height h, the lattice above it moved with it: its
// bottom and top are two sheets h apart, each with a vertex inside.
struct SqueezedBox : PlantedBox {
  explicit SqueezedBox(double h, double size = 1.0) : PlantedBox(2, 2, 1, size) {
    for (int v = 1; v <= k().mesh.vertexCount; ++v) {
      double* p = kernel::VertexPoint(k().mesh, v);
      if (p[2] >= 1.0) p[2] += h - 1.0;
    }
  }
};

// The successes and failures of the pass's last counter line; {-1, -1} without one.
std::pair<int, int> PassCounts(const MessageCapture& capture, const std::string& name) {
  const std::vector<std::string> lines = LinesStartingWith(capture, "  " + name + " : ");
  if (lines.empty()) return {-1, -1};
  int done = 0, failed = 0;
  std::sscanf(lines.back().c_str() + name.size() + 5, "%d (%d)", &done, &failed);
  return {done, failed};
}

TEST(SoCrossPatterns, FoldedValenceFourCornersAreNoPatterns) {
  // The unit box's corners off the Kuhn diagonal have four edges over three faces; a size
  // of 10 makes every edge short enough for the collapse.
  PlantedBox f(1, 1, 1, 10.0);
  ScopedContext s(f.k());
  MarkPlanted(s.c);
  const int triangles = f.k().mesh.triangleCount - f.k().mesh.deletedTriangleCount;
  f.capture.Clear();
  ASSERT_EQ(kernel::so_remove_cross_patterns(s.c), 0);
  EXPECT_EQ(Lines(f.capture), (std::vector<std::string>{"SO - Removing cross patterns", "Edges_removed : 0"}));
  EXPECT_EQ(f.k().mesh.triangleCount - f.k().mesh.deletedTriangleCount, triangles);
}

// The 2 x 2 x 1 box whose bottom centre becomes a cross: the two Kuhn diagonals at it are
// swapped, which leaves it four edges and four flat triangles.
struct CrossedBottom : PlantedBox {
  explicit CrossedBottom(double size) : PlantedBox(2, 2, 1, size) {}
  // Swaps the two diagonals; false when one does not go.
  bool Cross(so_context& c) {
    const int pairs[2][2] = {{Id(0, 0, 0), Id(1, 1, 0)}, {Id(1, 1, 0), Id(2, 2, 0)}};
    for (const auto& p : pairs) {
      int t = 0, edge = 0;
      if (kernel::so_edge_tetra(k(), p[0], p[1], &t, &edge) != 0 || t == 0) return false;
      kernel::so_reset_operator(c);
      int done = 0;
      if (c.remesher->Swap(t, std::abs(edge), &done) != 0 || !done) return false;
    }
    return KernelMesh::CountVertexEdges(k(), Id(1, 1, 0)) == 4;
  }
};

TEST(SoCrossPatterns, AFlatCrossLosesItsCentreWhenItsEdgesAreShort) {
  struct Case {
    const char* name;
    double size;   // edges of length 1: r = 1 / size^2
    double lift;   // of the centre out of the bottom's plane
    int removed;
  };
  const Case cases[] = {
      {"flat, r = 0.25", 2.0, 0.0, 1},
      {"flat, r = 0.69", 1.2, 0.0, 0},
      {"folded by about a degree", 2.0, 0.02, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrossedBottom f(c.size);
    ScopedContext s(f.k());
    MarkPlanted(s.c);
    ASSERT_TRUE(f.Cross(s.c));
    const int centre = f.Id(1, 1, 0);
    kernel::VertexPoint(f.k().mesh, centre)[2] = c.lift;
    f.capture.Clear();
    ASSERT_EQ(kernel::so_remove_cross_patterns(s.c), 0);
    EXPECT_EQ(CountLine(f.capture, "Edges_removed : " + std::to_string(c.removed)), 1);
    EXPECT_EQ(KernelMesh::CountVertexEdges(f.k(), centre) == 0, c.removed == 1);
    EXPECT_VOLUME_MESH_VALID(f.k());
  }
}

TEST(SoCrossPatterns, PatternSwapTriesTheElongatedTriangles) {
  // Every triangle of the lattice has sides 1, 1, sqrt 2 (ratio 0.71): each is tried.
  PlantedBox f(1, 1, 1, 1.0);
  ScopedContext s(f.k());
  MarkPlanted(s.c);
  f.capture.Clear();
  ASSERT_EQ(kernel::so_swap_cross_patterns(s.c), 0);
  const std::vector<std::string> lines = LinesStartingWith(f.capture, "  Edges_swapped : ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(") 1 0")) << lines[0];
  const auto [swaps, failures] = PassCounts(f.capture, "Edges_swapped");
  EXPECT_GE(swaps + failures, 1);
  // Box edges and ridges are locked, the faces flat: nothing to gain.
  EXPECT_EQ(swaps, 0);
  EXPECT_VOLUME_MESH_VALID(f.k());
}

TEST(SoCrossPatterns, CrossSurfaceVolumeWalks) {
  struct Case {
    const char* name;
    double height;     // of the box: the distance between its two sheets
    bool raiseBound;   // the first "vol" bound above every tetrahedron's quality
    bool infinite;     // the box's domain made infinite
    bool treated;
  };
  const Case cases[] = {
      {"close sheets on good tetrahedra (above the bound)", 0.05, false, false, false},
      {"close sheets on slivers", 0.05, true, false, true},
      {"the opposite sheet beyond a tenth of the longest side", 0.5, true, false, false},
      {"next to an infinite domain", 0.05, true, true, false},
  };
  for (const bool overlap : {false, true}) {
    const std::string name = overlap ? "enhance_quality_cross_overlap" : "enhance_quality_cross_pinched";
    for (const Case& c : cases) {
      SCOPED_TRACE(name + ": " + c.name);
      SqueezedBox f(c.height);
      Kernel& k = f.k();
      if (c.infinite) k.topology.topoDomains[0].flags[kernel::kDomainInfinite] = 1;
      ScopedContext s(k);
      MarkPlanted(s.c);
      ASSERT_EQ(kernel::so_statistics(s.c), 0);
      double worst = 1.0;
      for (int t = 1; t <= k.mesh.tetraCount; ++t) {
        if (!KernelMesh::IsTetraDeleted(k, t)) worst = std::min(worst, KernelMesh::CachedTetraQualityFromVertices(k, t));
      }
      ASSERT_GT(worst, 0.01) << "the default bound leaves them alone";
      if (c.raiseBound) s.c.statistics.vol.bounds[kernel::kSoSliver] = 2.0;
      f.capture.Clear();
      int count = -1;
      ASSERT_EQ(overlap ? kernel::so_enhance_quality_cross_overlap(s.c, &count)
                        : kernel::so_enhance_quality_cross_pinched(s.c, &count),
                0);
      const auto [done, failed] = PassCounts(f.capture, name);
      EXPECT_EQ(done, count);
      EXPECT_EQ(done + failed > 0, c.treated) << done << " (" << failed << ")";
      if (!overlap && c.treated) {
        EXPECT_GT(done, 0) << "a pinched triangle goes";
      }
      // (The validator reads the finite domains only.)
      if (!c.infinite) EXPECT_VOLUME_MESH_VALID(k);
    }
  }
  PlantedBox f(1, 1, 1, 1.0);
  ScopedContext s(f.k());
  int count = 0;
  EXPECT_EQ(kernel::so_enhance_quality_cross_pinched(s.c, nullptr), -1);
  kernel::IntList* list = s.c.lists[1];
  s.c.lists[1] = nullptr;
  EXPECT_EQ(kernel::so_enhance_quality_cross_pinched(s.c, &count), -1);
  s.c.lists[1] = list;
}

}  // namespace
}  // namespace kyt::test::so
