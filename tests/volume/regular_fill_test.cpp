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

#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/mesh/mesh_storage.hpp"
#include "foundation/containers/allocator.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/regular_fill.hpp"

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
    k.mesh.options.metricSize = 1;
    k.mesh.options.volumeGradation = 1.0;
    k.mesh.options.volumeMinSize = h;
    k.mesh.options.volumeMaxSize = h;
    k.mesh.options.internalLevel = 2;
    test::PrepareOperatorArrays(k);
    test::AddHullTriangles(k);
    EXPECT_EQ(KernelMesh::RequestVertexMetric(k), 0);
    for (int v = 1; v <= k.mesh.vertexCount; ++v) k.mesh.metric[v - 1] = h;
    for (int a = 0; a < 3; ++a) {
      k.mesh.boxMin[a] = -0.1;
      k.mesh.boxMax[a] = 3.1;
    }
    EXPECT_EQ(KernelMesh::CreateVertexGrid(k), 0);
    EXPECT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
    k.mesh.tetraDomains = kernel::Allocator::AllocZeroed<int>(k.mesh.tetraCapacity);
    for (int t = 1; t <= k.mesh.tetraCount; ++t) k.mesh.tetraDomains[t - 1] = 1;
    k.topology.topoDomains.resize(1);
    k.topology.topoDomains[0].toKeep = true;
    EXPECT_EQ(KernelMesh::MarkInsideTetras(k), 0);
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
// the mesh valid.
TEST(RegularInsertVolumeVertices, EveryFailedAllocationGivesMinusFiveAndAValidMesh) {
  int code = 0;
  int failures = 0;
  for (int n = 1; n < 400; ++n) {
    BoxKernel c(0.5);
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

// The cube of five tetrahedra, one finite domain to keep, every vertex size a quarter of
// the side, every vertex but vertex 1 untouched: the front starts exactly from the faces
// of the tetrahedra holding vertex 1 that are not interior (the hull faces, and the faces
// toward an untouched neighbour).
TEST(RegularInsertVolumeVertices, TheInitialFrontStartsFromTheTetrahedraNotUntouched) {
  std::unique_ptr<Kernel> owned = test::NewQuietKernel();
  Kernel& k = *owned;
  test::MessageCapture capture;
  capture.Attach(k);
  k.params.verbose.Set(2);
  k.params.version.Set(6);
  test::BuildCubeFiveTets(k);
  k.mesh.options.metricSize = 1;
  k.mesh.options.volumeGradation = 1.0;
  k.mesh.options.volumeMinSize = 0.25;
  k.mesh.options.volumeMaxSize = 0.25;
  k.mesh.options.internalLevel = 2;
  test::PrepareOperatorArrays(k);
  ASSERT_EQ(KernelMesh::RequestVertexMetric(k), 0);
  for (int v = 1; v <= 8; ++v) k.mesh.metric[v - 1] = 0.25;
  for (int a = 0; a < 3; ++a) {
    k.mesh.boxMin[a] = -0.1;
    k.mesh.boxMax[a] = 1.1;
  }
  ASSERT_EQ(KernelMesh::CreateVertexGrid(k), 0);
  ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
  k.mesh.tetraDomains = kernel::Allocator::AllocZeroed<int>(k.mesh.tetraCapacity);
  for (int t = 1; t <= k.mesh.tetraCount; ++t) k.mesh.tetraDomains[t - 1] = 1;
  k.topology.topoDomains.resize(1);
  k.topology.topoDomains[0].toKeep = true;
  ASSERT_EQ(KernelMesh::MarkInsideTetras(k), 0);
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
  Regular::RegularContext context{&k, k.mesh.insideStamp, k.mesh.middleStamp, k.mesh.outsideStamp};
  ASSERT_EQ(Regular::InsertVolumeVertices(context), 0);
  std::vector<std::string> lines;
  for (const std::string& t : capture.TextsOf("")) {
    if (t.rfind("   initialisation : ", 0) == 0) lines.push_back(t);
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find(" vertices")), "   initialisation : " + std::to_string(expected));
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::volume
