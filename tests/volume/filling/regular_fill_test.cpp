// The regular frontal-Delaunay fill on a lattice box whose hull triangles stand in it,
// and the mode parameters that steer its front enforcement and acceptance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/step_preparation.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/metric/flagged_size_record.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/containers/allocator.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "support/volume_mesh_checks.hpp"
#include "vertex/closest_vertex.hpp"
#include "volume/filling/regular_fill.hpp"
#include "volume/filling/regular_fill_fixtures.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

// The 3 x 3 x 3 lattice over [0, 3]^3 with its hull triangles, one finite domain to
// keep, a uniform isotropic size h, the vertex grid and the byte stamps.
struct BoxKernel {
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  test::MessageCapture capture;
  Regular::RegularContext context;
  explicit BoxKernel(double h) {
    Kernel& k = *kernel;
    capture.Attach(k);
    k.params.verbose.Set(2);
    k.params.version.Set(6);
    test::BuildLatticeMesh(k, 3);
    test::PrepareUniformFill(k, h, 2, true, -0.1, 3.1);
    context = {&k, k.mesh.insideStamp, k.mesh.middleStamp, k.mesh.outsideStamp};
  }
  std::vector<std::string> Starting(const std::string& head) const {
    std::vector<std::string> out;
    for (const std::string& t : capture.TextsOf("")) {
      if (t.compare(0, head.size(), head) == 0) out.push_back(t);
    }
    return out;
  }
};

TEST(RegularInsertVolumeVertices, FillsTheBoxWithAValidMesh) {
  BoxKernel b(0.5);
  Kernel& k = *b.kernel;
  const int vertices = k.mesh.vertexCount;
  const int tetras = test::LiveTetraCount(k);
  ASSERT_EQ(Regular::InsertVolumeVertices(b.context), 0);
  EXPECT_EQ(b.Starting("Inserting volume vertices using regular hybrid frontal-Delaunay").size(), 1u);
  ASSERT_EQ(b.Starting("   initialisation : ").size(), 1u);
  EXPECT_FALSE(b.Starting("   iteration 1 : ").empty());
  EXPECT_FALSE(b.Starting("   Front structure propagation : ").empty());
  EXPECT_FALSE(b.Starting("   Final front structure propagation : ").empty());
  EXPECT_GT(k.mesh.vertexCount, vertices + 50) << "a volume of 27 at size 0.5";
  EXPECT_GT(test::LiveTetraCount(k), 4 * tetras);
  EXPECT_MESH_VALID(k);
  if (::testing::Test::HasFailure() || getenv("KYT_SHOW_FILL_LOG") != nullptr) {
    for (const std::string& t : b.capture.TextsOf("")) std::cout << t << "\n";
    std::cout << "vertices " << vertices << " -> " << k.mesh.vertexCount << ", tetrahedra " << tetras << " -> "
              << test::LiveTetraCount(k) << "\n";
  }
}

// A front in curve order (the order of large meshes, forced here) fills the box as validly
// and as densely as the front in the order it was built in, though with other points.
TEST(RegularInsertVolumeVertices, AFrontInCurveOrderFillsTheBoxAlike) {
  std::vector<double> points[2];
  for (int floor : {Regular::kCurveOrderTetraFloor, 0}) {
    BoxKernel b(0.4);
    Kernel& k = *b.kernel;
    b.context.curveOrderFloor = floor;
    ASSERT_EQ(Regular::InsertVolumeVertices(b.context), 0) << "floor " << floor;
    EXPECT_MESH_VALID(k);
    points[floor == 0 ? 1 : 0].assign(k.mesh.coordinates, k.mesh.coordinates + 3L * k.mesh.vertexCount);
  }
  const double before = static_cast<double>(points[0].size()), after = static_cast<double>(points[1].size());
  EXPECT_NEAR(after, before, 0.05 * before);
  EXPECT_NE(points[1], points[0]) << "the curve order changed nothing: the forced floor was not read";
}

// On an anisotropic kernel each point's size record is kept beside its front record and
// must follow it through the growths of the front, its reordering along the curve
// (forced) and the compaction of the records kept for the next iteration. With a size
// growing along x, a record handed another point's size would give its vertex a size
// from elsewhere in the box. The size look-up grades the sizes around the point, which
// only lowers them: no new vertex's size may exceed the field at its place.
TEST(RegularInsertVolumeVertices, AnAnisotropicFillGivesEachNewVertexItsOwnPointsSize) {
  auto field = [](double x) { return 0.3 + 0.15 * x; };
  for (int floor : {Regular::kCurveOrderTetraFloor, 0}) {
    SCOPED_TRACE(floor);
    std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
    Kernel& k = *kernel;
    k.params.version.Set(6);
    test::BuildLatticeMesh(k, 3);
    test::PrepareUniformFill(k, 0.4, 2, true, -0.1, 3.1, 6);
    k.mesh.options.volumeMinSize = 0.05;
    k.mesh.options.volumeMaxSize = 2.0;
    const int original = k.mesh.vertexCount;
    for (int v = 1; v <= original; ++v) {
      const double h = field(VertexPoint(k.mesh, v)[0]);
      const double tensor[6] = {1 / (h * h), 0, 1 / (h * h), 0, 0, 1 / (h * h)};
      ASSERT_EQ(KernelMesh::SetVertexMetric(k, v, tensor), 0);
    }
    Regular::RegularContext context{&k, k.mesh.insideStamp, k.mesh.middleStamp, k.mesh.outsideStamp};
    context.curveOrderFloor = floor;
    ASSERT_EQ(Regular::InsertVolumeVertices(context), 0);
    EXPECT_MESH_VALID(k);
    int placed = 0;
    double worst = -1.0;
    for (int v = original + 1; v <= k.mesh.vertexCount; ++v) {
      if (VertexTetra(k.mesh, v) == 0) continue;
      const double* m = VertexMetric(k.mesh, v);
      const double* x = VertexPoint(k.mesh, v);
      ASSERT_GT(m[0], 0.0) << "vertex " << v;
      worst = std::max(worst, 1 / std::sqrt(m[0]) - field(x[0]));
      ++placed;
    }
    EXPECT_GT(placed, 50);
    EXPECT_LT(worst, 0.03) << "a size from further along x";
  }
}

TEST(RegularInsertVolumeVertices, NoInsideTetrahedronGivesNoRecord) {
  BoxKernel b(0.5);
  Kernel& k = *b.kernel;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) k.mesh.tetraByteStamps[t] = static_cast<std::uint8_t>(b.context.closed);
  const int vertices = k.mesh.vertexCount;
  ASSERT_EQ(Regular::InsertVolumeVertices(b.context), 0);
  EXPECT_EQ(b.Starting("   initialisation : "), (std::vector<std::string>{"   initialisation : 0 vertices computed (0+0)"}));
  EXPECT_TRUE(b.Starting("   iteration ").empty());
  EXPECT_EQ(k.mesh.vertexCount, vertices);
}

// Every allocation of the fill failing in turn (the index map, the record array, the
// closed list, their growth, the filter's tables, the cavities): -5 or, for an
// allocation whose failure a routine absorbs, 0; nothing leaked (the sanitizer run) and
// the mesh valid. Also with the front in curve order (forced), whose reordering array
// comes early among them and whose failure keeps the order.
TEST(RegularInsertVolumeVertices, EveryFailedAllocationGivesMinusFiveAndAValidMesh) {
  for (int floor : {Regular::kCurveOrderTetraFloor, 0}) {
    SCOPED_TRACE(floor);
    int code = 0;
    int failures = 0;
    for (int n = 1; n < 400; ++n) {
      BoxKernel c(0.5);
      c.context.curveOrderFloor = floor;
      {
        kernel::ScopedAllocFailure fail(n);
        code = Regular::InsertVolumeVertices(c.context);
      }
      EXPECT_TRUE(code == 0 || code == -5) << "allocation " << n << " code " << code;
      EXPECT_MESH_VALID(*c.kernel);
      failures += code == -5 ? 1 : 0;
      if (code == 0 && n > 3) break;
    }
    EXPECT_GT(failures, 2);
  }
}

// In curve order (forced) the front is gathered into a new array at every iteration; a
// refused gathering array keeps the order. Each allocation of the fill refused in turn
// until four refused record arrays were absorbed (gatherings of several iterations, the
// fill going on after each): 0 or -5 and a valid mesh, nothing leaked (the sanitizer run).
TEST(RegularInsertVolumeVertices, ARefusedGatheringArrayInCurveOrderLeavesAValidFill) {
  int absorbed = 0;
  for (int n = 1; n < 20000 && absorbed < 4; ++n) {
    BoxKernel c(0.5);
    c.context.curveOrderFloor = 0;
    int code = 0, attempts = 0;
    std::size_t refused = 0;
    {
      kernel::ScopedAllocFailure fail(n);
      code = Regular::InsertVolumeVertices(c.context);
      attempts = kernel::AllocFailureInjector::Attempts();
      refused = kernel::AllocFailureInjector::RefusedBytes();
    }
    if (attempts < n) break;  // past the fill's last allocation
    if (refused == 0 || refused % sizeof(Regular::FrontRecord) != 0) continue;
    EXPECT_TRUE(code == 0 || code == -5) << "allocation " << n << " code " << code;
    EXPECT_MESH_VALID(*c.kernel);
    absorbed += code == 0 ? 1 : 0;
  }
  EXPECT_EQ(absorbed, 4);
}

TEST(RegularModeParameters, TheEnforcementGenerationRule) {
  struct Case {
    int mode;
    bool isotropic;
    bool enforce;
    std::vector<int> selected;          // generations 0..15 with no failure
    std::vector<int> selectedOverLimit; // with failures above the limit
  };
  const Case cases[] = {
      {2, true, true, {3, 4, 5, 10, 15}, {3}},
      {2, false, false, {}, {}},
      {0, true, false, {}, {}},
      {1, true, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const Regular::RegularModeParameters m = Regular::ModeParameters(c.mode, c.isotropic);
    EXPECT_EQ(m.enforce, c.enforce);
    if (!m.enforce) continue;
    std::vector<int> selected, over;
    for (int g = 0; g <= 15; ++g) {
      if (Regular::IsSelectedForEnforcement(m, g, 0, 11)) selected.push_back(g);
      if (Regular::IsSelectedForEnforcement(m, g, 12, 11)) over.push_back(g);
    }
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(over, c.selectedOverLimit);
  }
  const Regular::RegularModeParameters iso = Regular::ModeParameters(2, true);
  EXPECT_DOUBLE_EQ(Regular::AcceptanceThreshold(iso, 0), std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(Regular::AcceptanceThreshold(iso, 40), 11 * std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(Regular::AcceptanceThreshold(Regular::ModeParameters(2, false), 40), 101 * std::sqrt(2.0));
}

}  // namespace
}  // namespace kyt::volume

namespace kyt::volume {
namespace {

// The cube of five tetrahedra without triangles, one finite domain to keep, every vertex
// size a quarter of the side, the vertex grid and the byte stamps; verbosity maximal.
struct CubeFill {
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  test::MessageCapture capture;
  CubeFill() {
    Kernel& k = *kernel;
    capture.Attach(k);
    k.params.verbose.Set(2);
    k.params.version.Set(6);
    test::BuildCubeFiveTets(k);
    test::PrepareUniformFill(k, 0.25, 2, false, -0.1, 1.1);
  }
  Regular::RegularContext Context() const {
    Kernel& k = *kernel;
    return {&k, k.mesh.insideStamp, k.mesh.middleStamp, k.mesh.outsideStamp};
  }
};

// Every vertex but vertex 1 untouched: the front starts exactly from the faces of the
// tetrahedra holding vertex 1 that are not interior (the hull faces, and the faces toward
// an untouched neighbour).
TEST(RegularInsertVolumeVertices, TheInitialFrontStartsFromTheTetrahedraNotUntouched) {
  CubeFill cube;
  Kernel& k = *cube.kernel;
  test::MessageCapture& capture = cube.capture;
  for (int v = 2; v <= 8; ++v) k.mesh.vertexFlags[v - 1] |= kernel::kVertexUntouched;

  // The expected faces: every face of a tetrahedron holding vertex 1 except those whose
  // neighbour exists and holds vertex 1 too (a neighbour without it is untouched).
  int expected = 0;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    const int* tv = k.mesh.tetraVertices + 4 * (t - 1);
    if (std::find(tv, tv + 4, 1) == tv + 4) continue;
    for (int f = 0; f < 4; ++f) {
      const int n = k.mesh.tetraNeighbours[4 * (t - 1) + f];
      const int* nv = n != 0 ? k.mesh.tetraVertices + 4 * (n - 1) : nullptr;
      if (n == 0 || std::find(nv, nv + 4, 1) == nv + 4) ++expected;
    }
  }
  ASSERT_GT(expected, 0);
  ASSERT_EQ(Regular::InsertVolumeVertices(cube.Context()), 0);
  std::vector<std::string> lines;
  for (const std::string& t : capture.TextsOf("")) {
    if (t.rfind("   initialisation : ", 0) == 0) lines.push_back(t);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find(" vertices")), "   initialisation : " + std::to_string(expected));
  EXPECT_MESH_VALID(k);
}

// The record array's allocation, and in a second run its first growth (the cube's twelve
// hull faces overflow the eleven records of a kernel without triangles), refused: -5,
// nothing leaked (the sanitizer run) and the mesh valid.
TEST(RegularInsertVolumeVertices, TheRecordArrayOrItsGrowthFailingGivesMinusFive) {
  const std::size_t first = 11 * sizeof(Regular::FrontRecord);
  const std::size_t grown = 24 * sizeof(Regular::FrontRecord);
  bool sawFirst = false, sawGrowth = false;
  for (int n = 1; n < 400 && !(sawFirst && sawGrowth); ++n) {
    CubeFill cube;
    int code = 0;
    std::size_t refused = 0;
    {
      kernel::ScopedAllocFailure fail(n);
      code = Regular::InsertVolumeVertices(cube.Context());
      refused = kernel::AllocFailureInjector::RefusedBytes();
    }
    if (refused == 0) break;  // past the fill's last allocation
    if (refused != first && refused != grown) continue;
    SCOPED_TRACE(refused == first ? "the record array" : "its first growth");
    (refused == first ? sawFirst : sawGrowth) = true;
    EXPECT_EQ(code, -5);
    EXPECT_MESH_VALID(*cube.kernel);
    int lines = 0;
    for (const std::string& t : cube.capture.TextsOf("")) lines += t.rfind("   initialisation : ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(lines, 0) << "both fail before the initial front is complete";
  }
  EXPECT_TRUE(sawFirst);
  EXPECT_TRUE(sawGrowth);
}

// Every tetrahedron locked: each point is located in a locked tetrahedron, which no pass
// takes and which does not reject it for good, so the first iteration runs its four
// passes with rejections and the vertices of its records leave the vertex grid. They stay
// in the kernel, unconnected, until the volume common stop deletes them.
TEST(RegularInsertVolumeVertices, PointsTheLastPassRefusedLeaveTheVertexGrid) {
  BoxKernel b(0.5);
  Kernel& k = *b.kernel;
  ASSERT_EQ(KernelMesh::RequestTetraFlags(k), 0);
  for (int t = 1; t <= k.mesh.tetraCount; ++t) k.mesh.tetraFlags[t - 1] |= kernel::kTetraLocked;
  const int vertices = k.mesh.vertexCount;
  const int tetras = test::LiveTetraCount(k);
  ASSERT_EQ(Regular::InsertVolumeVertices(b.context), 0);
  const std::vector<std::string> passes = b.Starting("   iteration 1 : ");
  ASSERT_EQ(passes.size(), 4u);
  for (const std::string& line : passes) {
    EXPECT_EQ(line.find(" 0 vertices inserted"), line.find(" : ") + 2) << line;
    EXPECT_EQ(line.find("and 0 ("), std::string::npos) << line;
  }
  ASSERT_GT(k.mesh.vertexCount, vertices);
  EXPECT_EQ(test::LiveTetraCount(k), tetras);
  for (int v = vertices + 1; v <= k.mesh.vertexCount; ++v) {
    SCOPED_TRACE(v);
    EXPECT_FALSE(KernelMesh::IsVertexDeleted(k, v));
    EXPECT_EQ(KernelMesh::VertexKind(k, v), kernel::kKindVolume);
    EXPECT_EQ(k.mesh.vertexTetra[v - 1], 0) << "unconnected";
    kernel::FlaggedSizeRecord size{};
    size.record.tensor[0] = 0.5;
    int found = 0;
    ASSERT_EQ(KernelMesh::FindClosestVertex(k, k.mesh.coordinates + 3 * (v - 1), &size, &found), 0);
    EXPECT_NE(found, v) << "out of the vertex grid";
  }
  EXPECT_MESH_VALID(k);
  CommonStop(k);
  for (int v = vertices + 1; v <= k.mesh.vertexCount; ++v) EXPECT_TRUE(KernelMesh::IsVertexDeleted(k, v)) << v;
  EXPECT_MESH_VALID(k);
  EXPECT_VOLUME_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::volume
