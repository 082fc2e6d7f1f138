// The quality pass of the surface-volume optimization: the stages and their repetitions,
// the topology-only restriction, the insertions that do not go, and the pass on fandisk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "optimization/so/so_quality.hpp"
#include "optimization/so/so_statistics.hpp"
#include "optimization/so/so_surface_fixtures.hpp"

namespace kyt::test::so {
namespace {

// Takes every vertex slot from 1 to vertexCount without asking whether it is live. Two results
// compared with == therefore differ on an added slot as well as on a moved point, and no tolerance
// is allowed.
std::vector<Point> Positions(const Kernel& k) {
  std::vector<Point> out;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) out.push_back(At(k, v));
  return out;
}

TEST(SoQuality, NothingPoorRunsEachStageTheLeastAndChangesNothing) {
  PlantedBox f(2, 2, 2, 1.0);
  Kernel& k = f.k();
  ScopedContext s(k);
  // The region has to be marked before the sweep. With nothing marked, the "srf" assertion below
  // would hold as 0 == 0 and prove nothing.
  MarkPlanted(s.c);
  ASSERT_EQ(kernel::so_statistics(s.c), 0);
  // Every triangle above the third "srf" bound, every tetrahedron above the second "vol"
  // bound: no operation and no volume pass has anything to do.
  ASSERT_EQ(s.c.statistics.srf.counts[kernel::kSoGood], s.c.statistics.markedTriangles);
  ASSERT_EQ(s.c.statistics.vol.counts[kernel::kSoSliver] + s.c.statistics.vol.counts[kernel::kSoBad], 0);
  const auto points = Positions(k);
  const auto tetras = TetraPositionsWhere(k, [](int) { return true; });
  const int triangles = k.mesh.triangleCount;
  f.capture.Clear();
  ASSERT_EQ(kernel::so_enhance_quality(s.c), 0);
  EXPECT_EQ(CountLine(f.capture, "SO - Enhancing quality"), 1);
  const auto collapses = LinesStartingWith(f.capture, "  enhance_quality_collapse : ");
  // The last two numbers are the two flags of the call, as the direct calls in the next test show.
  // The collapse therefore runs twice with 1 0, once with 0 0 and once restricted to topology with
  // 0 1, in this order.
  EXPECT_EQ(collapses, (std::vector<std::string>{
                           "  enhance_quality_collapse : 0 (0) 1 0",
                           "  enhance_quality_collapse : 0 (0) 1 0",
                           "  enhance_quality_collapse : 0 (0) 0 0",
                           "  enhance_quality_collapse : 0 (0) 0 1",
                       }));
  // One move line for each collapse line above: 2 + 1 + 1 = 4.
  EXPECT_EQ(LinesStartingWith(f.capture, "  enhance_quality_move : ").size(), 4u);
  EXPECT_EQ(Positions(k), points);
  EXPECT_EQ(TetraPositionsWhere(k, [](int) { return true; }), tetras);
  EXPECT_EQ(k.mesh.triangleCount, triangles);
  EXPECT_VOLUME_MESH_VALID(k);
}

// A bottom face with a cap: its triangles are poor.
struct CappedBottom : PlantedBox {
  CappedBottom() : PlantedBox(3, 3, 1, 1.0) {
    int x = 0, y = 0;
    // A constructor cannot use gtest's fatal ASSERT macros, so a missing side is only recorded as
    // a failure and construction goes on.
    EXPECT_TRUE(InnerBottomSide(*this, Id(1, 1, 0), &x, &y));
    PlantCap(k(), Id(1, 1, 0), x, y, 0.5, 0.05);
  }
};

TEST(SoQuality, TopologyOnlyTreatsArtificialAndImplicitFacesAlone) {
  CappedBottom f;
  Kernel& k = f.k();
  ScopedContext s(k);
  MarkPlanted(s.c);
  ASSERT_EQ(kernel::so_statistics(s.c), 0);
  // The zero rows below mean something only if there are poor triangles to pass over, so their
  // presence is asserted first.
  ASSERT_GT(s.c.statistics.srf.counts[kernel::kSoSliver] + s.c.statistics.srf.counts[kernel::kSoBad] +
                s.c.statistics.srf.counts[kernel::kSoIntermediate],
            0);
  const auto points = Positions(k);
  f.capture.Clear();
  int n = -1;
  ASSERT_EQ(kernel::so_enhance_quality_collapse(s.c, 0, 1, &n), 0);
  ASSERT_EQ(kernel::so_enhance_quality_swap(s.c, 0, 1, &n), 0);
  ASSERT_EQ(kernel::so_enhance_quality_insert(s.c, 0, 1, &n), 0);
  ASSERT_EQ(kernel::so_enhance_quality_move(s.c, 0, 1, &n), 0);
  // Both zeros count: nothing was done and, in the parentheses, nothing was even tried.
  for (const char* name : {"collapse", "swap", "insert", "move"}) {
    EXPECT_EQ(CountLine(f.capture, std::string("  enhance_quality_") + name + " : 0 (0) 0 1"), 1) << name;
  }
  EXPECT_EQ(Positions(k), points);
  // The bottom's face made artificial: its poor triangles are treated now.
  int bottom = 0;
  // A triangle with all three corners at z = 0 lies on the bottom, and its topological face is the
  // one wanted. The loop ends at the first nonzero face id.
  for (int t = 1; t <= k.mesh.triangleCount && bottom == 0; ++t) {
    const int* tv = kernel::TriangleVertices(k.mesh, t);
    if (At(k, tv[0])[2] == 0.0 && At(k, tv[1])[2] == 0.0 && At(k, tv[2])[2] == 0.0) {
      bottom = KernelMesh::GetTriangleTopoFace(k, t);
    }
  }
  ASSERT_NE(bottom, 0);
  // Face ids start at 1 and topoFaces at 0; the assertion above keeps an id of 0 from indexing at
  // -1.
  k.topology.topoFaces[bottom - 1].flags[kernel::kFaceArtificial] = 1;
  f.capture.Clear();
  // Same arguments as the move call before it, on unmoved points: the artificial flag is what
  // makes the difference.
  ASSERT_EQ(kernel::so_enhance_quality_move(s.c, 0, 1, &n), 0);
  const auto moves = LinesStartingWith(f.capture, "  enhance_quality_move : ");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_NE(moves[0], "  enhance_quality_move : 0 (0) 0 1");
  EXPECT_VOLUME_MESH_VALID(k);
}

TEST(SoQuality, ARefusedMidpointInsertionLeavesNoVertex) {
  CappedBottom f;
  Kernel& k = f.k();
  // Frozen edges make the pass refuse its insertions, so it can try some and still report none.
  for (int e = 1; e <= k.mesh.edgeCount; ++e) kernel::EdgeFlags(k.mesh, e) |= kernel::kEdgeFrozen;
  ScopedContext s(k);
  MarkPlanted(s.c);
  ASSERT_EQ(kernel::so_statistics(s.c), 0);
  const int live = LiveVertices(k);
  f.capture.Clear();
  int n = -1;
  ASSERT_EQ(kernel::so_enhance_quality_insert(s.c, 1, 0, &n), 0);
  EXPECT_EQ(n, 0);
  const auto lines = LinesStartingWith(f.capture, "  enhance_quality_insert : 0 (");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0], "  enhance_quality_insert : 0 (0) 1 0") << "some insertion was tried";
  // Live vertices are compared rather than vertexCount, because a midpoint taken back may leave
  // its slot behind.
  EXPECT_EQ(LiveVertices(k), live);
  EXPECT_VOLUME_MESH_VALID(k);
  EXPECT_EQ(kernel::so_enhance_quality_insert(s.c, 1, 0, nullptr), kernel::kFailed);
}

// Covers the live triangles whose byte mark is at least c.mark. The search starts at 1.0, which is
// also the result for an empty region.
double SmallestRegionShape(const so_context& c) {
  const Kernel& k = *c.kernel;
  double best = 1.0;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t) || kernel::TriangleByteMark(k.mesh, t) < c.mark) continue;
    const int* tv = kernel::TriangleVertices(k.mesh, t);
    best = std::min(best, KernelMesh::TriangleShape(k, tv[0], tv[1], tv[2]));
  }
  return best;
}

TEST(SoQuality, FandiskKeepsItsSmallestShape) {
  MessageCapture capture;  // outlives the messages of the mesher's reset
  MesherRun run(1);
  run.Import("fandisk.off");
  ASSERT_EQ(run.RunAllAlgorithms(), QOR_S_OK);
  Kernel& k = run.MasterKernel();
  PrepareSoArrays(k);
  capture.Attach(k);
  ScopedContext s(k);
  MarkAll(s.c);
  const double before = SmallestRegionShape(s.c);
  ASSERT_EQ(kernel::so_enhance_quality(s.c), 0);
  // Only the minimum is compared: single triangles may get worse as long as none falls below the
  // worst one from before.
  EXPECT_GE(SmallestRegionShape(s.c), before);
  EXPECT_VOLUME_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::test::so
