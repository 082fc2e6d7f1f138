// Completion of missing sizes on the surface triangles and in the tetrahedra.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "support/mesh_fixtures.hpp"
#include "size_zone_fixture.hpp"
#include "vertex/size_gradation.hpp"

namespace kyt::kernel {
namespace {

const double kLn105 = std::log(1.05);

class SizeCompletionTest : public SizeZoneKernelTest {
 protected:
  void SetUp() override {
    SizeZoneKernelTest::SetUp();
    k.mesh.options.surfaceGradationLog = kLn105;
    k.mesh.options.volumeGradationLog = kLn105;
  }

  // A strip of 2n triangles over [0, n] x [0, 1] in the plane z = 0: vertex (i, j) has
  // id 1 + 2i + j, triangle 2i + 1 is ((i,0), (i+1,0), (i+1,1)) and 2i + 2 is ((i,0),
  // (i+1,1), (i,1)). Every vertex a surface vertex of size 1; the hashes built and the
  // kernel box the strip's x extent, 21 wide in y.
  void Strip(int n) {
    for (int i = 0; i <= n; ++i) {
      for (int j = 0; j <= 1; ++j) test::AddVertex(k, i, j, 0, kKindSurface);
    }
    for (int i = 0; i < n; ++i) {
      const int a = 1 + 2 * i, d = a + 1, b = a + 2, c = a + 3;
      test::AddTriangle(k, a, b, c);
      test::AddTriangle(k, a, c, d);
    }
    ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
    ASSERT_EQ(KernelMesh::RequestVertexMetric(k), 0);
    for (int v = 1; v <= k.mesh.vertexCount; ++v) SetSize(v, 1.0);
    SetBox({0, -10, 0}, {double(n), 11, 0});  // every y inside from zone 1
    ASSERT_EQ(KernelMesh::RequestFaceByteMarks(k), 0);
  }
  static int StripVertex(int i, int j) { return 1 + 2 * i + j; }

  void SetBox(std::vector<double> lo, std::vector<double> hi) {
    for (int i = 0; i < 3; ++i) k.mesh.boxMin[i] = lo[i], k.mesh.boxMax[i] = hi[i];
  }
  void SetSize(int v, double h) { ASSERT_EQ(KernelMesh::SetVertexMetric(k, v, &h), 0); }
  double Size(int v) const { return k.mesh.metric[v - 1]; }

  // The completion lines in order, without the process prefix.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const std::string& d : capture.Descriptions()) {
      const std::size_t at = d.find("Missing ");
      if (at != std::string::npos) out.push_back(d.substr(at));
    }
    return out;
  }
  // The first line that counts a completion, "" when none does.
  std::string FirstProductiveLine() const {
    for (const std::string& l : Lines()) {
      if (l.substr(l.size() - 4) != " : 0") return l;
    }
    return "";
  }
};

TEST_F(SizeCompletionTest, TheWorkedExampleGrowsFromTheNearerSizes) {
  // u at the origin; neighbours of sizes 1 and 2 at distances 3 and 1.
  const int u = test::AddVertex(k, 0, 0, 0, kKindSurface);
  const int a = test::AddVertex(k, 3, 0, 0, kKindSurface);
  const int b = test::AddVertex(k, 0, 1, 0, kKindSurface);
  test::AddTriangle(k, u, a, b);
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  ASSERT_EQ(KernelMesh::RequestVertexMetric(k), 0);
  SetSize(u, 0.0), SetSize(a, 1.0), SetSize(b, 2.0);
  SetBox({0, 0, 0}, {3, 1, 0});
  ASSERT_EQ(KernelMesh::RequestFaceByteMarks(k), 0);
  SurfaceSizeContext ctx(k);
  ASSERT_EQ(ctx.CompleteMissingSizes(), 0);
  EXPECT_NEAR(Size(u), 1.1464, 5e-5);
  EXPECT_DOUBLE_EQ(Size(u), std::min(3 * kLn105 + 1, kLn105 + 2));
  EXPECT_EQ(Size(a), 1.0);
  EXPECT_EQ(Size(b), 2.0);
  EXPECT_EQ(k.mesh.tetraByteMarks, nullptr);  // released after the zones
}

TEST_F(SizeCompletionTest, NothingMissingMarksEveryTriangleCompleteAndChangesNothing) {
  Strip(4);
  SurfaceSizeContext ctx(k);
  ASSERT_EQ(ctx.CompleteMissingSizes(), 0);
  const int s0 = k.mesh.tetraByteMark - 3;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) EXPECT_EQ(k.mesh.triangleByteMarks[t], s0) << t;
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 40u);  // 20 zones, passes 1 and 2
  EXPECT_EQ(lines[0], "Missing iso sizes completed at zone 1 with 1 missing nodes : 0");
  EXPECT_EQ(lines[1], "Missing iso sizes completed at zone 1 with 2 missing nodes : 0");
  EXPECT_EQ(lines[39], "Missing iso sizes completed at zone 20 with 2 missing nodes : 0");
  for (int v = 1; v <= k.mesh.vertexCount; ++v) EXPECT_EQ(Size(v), 1.0) << v;
}

TEST_F(SizeCompletionTest, ZonesGrowFromTheCentreAndThreeMissingVerticesAreReachedThroughNeighbours) {
  Strip(20);
  // Centre x = 10, half extent 10.4 x z / 20: x = 15 is inside from zone 10, x = 20 only
  // in zone 20.
  SetSize(StripVertex(15, 0), 0.0);
  SetSize(StripVertex(20, 1), 0.0);
  // Triangle 2 x 10 + 1 = 21 loses all three sizes: (10,0), (11,0), (11,1).
  for (int v : {StripVertex(10, 0), StripVertex(11, 0), StripVertex(11, 1)}) SetSize(v, 0.0);
  SurfaceSizeContext ctx(k);
  ASSERT_EQ(ctx.CompleteMissingSizes(), 0);
  for (int v = 1; v <= k.mesh.vertexCount; ++v) EXPECT_GT(Size(v), 0.0) << v;
  // The central vertices come first; x = 15 is first counted in zone 10.
  bool zone10 = false;
  for (const std::string& l : Lines()) {
    if (l.find("at zone 9 ") != std::string::npos) {
      EXPECT_EQ(l.substr(l.size() - 4), " : 0") << l;
    }
    if (l == "Missing iso sizes completed at zone 10 with 1 missing nodes : 1") zone10 = true;
  }
  EXPECT_TRUE(zone10);
  EXPECT_EQ(Size(StripVertex(15, 0)), 1.0 + kLn105);
  EXPECT_EQ(Size(StripVertex(20, 1)), 1.0 + kLn105);
  EXPECT_NE(FirstProductiveLine().find("at zone 1 with"), std::string::npos);  // x = 10 is central
}

TEST_F(SizeCompletionTest, AVertexOutsideItsZoneStaysMissingUntilThen) {
  Strip(20);
  SetSize(StripVertex(15, 0), 0.0);
  SurfaceSizeContext ctx(k);
  ASSERT_EQ(ctx.CompleteMissingSizes(), 0);
  EXPECT_EQ(FirstProductiveLine(), "Missing iso sizes completed at zone 10 with 1 missing nodes : 1");
}

TEST_F(SizeCompletionTest, AMarkCounterNearTheByteLimitRestartsTheMarks) {
  Strip(2);
  SetSize(StripVertex(1, 0), 0.0);
  ASSERT_EQ(KernelMesh::RequestTetraByteMarks(k), 0);
  k.mesh.tetraByteMark = 252;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) k.mesh.triangleByteMarks[t] = 200;
  SurfaceSizeContext ctx(k);
  ASSERT_EQ(ctx.CompleteMissingSizes(), 0);
  EXPECT_EQ(k.mesh.tetraByteMark, 4);
  for (int t = 1; t <= k.mesh.triangleCount; ++t) EXPECT_EQ(k.mesh.triangleByteMarks[t], 1) << t;
  EXPECT_EQ(Size(StripVertex(1, 0)), 1.0 + kLn105);
}

TEST_F(SizeCompletionTest, AFailedMarkRequestIsReturned) {
  Strip(2);
  SurfaceSizeContext ctx(k);
  ScopedAllocFailure fail(1);
  EXPECT_EQ(ctx.CompleteMissingSizes(), -5);
}

// ---------------------------------------------------------------- volume form

// The unit cube of five tetrahedra: its top corners 5..8 sized 1, the bottom ones 1..4
// on box-constraint face 300 (triangles (1,2,4), (1,4,3)), every corner inside the box.
class VolumeCompletionTest : public SizeCompletionTest {
 protected:
  void SetUp() override {
    SizeCompletionTest::SetUp();
    test::BuildCubeFiveTets(k);
    for (int v = 1; v <= 8; ++v) k.mesh.vertexFlags[v - 1] = kKindVolume;
    ASSERT_EQ(KernelMesh::RequestVertexMetric(k), 0);
    for (int v = 1; v <= 8; ++v) SetSize(v, v > 4 ? 1.0 : 0.0);
    SetBox({0, 0, 0}, {1, 1, 1});
    k.params.version.Set(6);
  }
  void BoxConstraintOnTheBottom() {
    const int id = 300;
    const int f = TopoModel::NewTopoFace(k, &id, nullptr);
    for (int t : {test::AddTriangle(k, 1, 2, 4), test::AddTriangle(k, 1, 4, 3)}) KernelMesh::SetTriangleTopoFace(k, t, f);
    k.constraints.boxByFace[SidedHandle{Handle<int>{300}, 0}].records = {EmptyRecord{}};
  }
  int Run() {
    VertexSizeClamp c(k);
    return SizeField::CompleteMissingSizes(c);
  }
};

TEST_F(VolumeCompletionTest, EveryVertexOfATetrahedronIsCompletedOverThreePasses) {
  ASSERT_EQ(Run(), 0);
  // Each bottom corner is 1 from a top corner in a shared tetrahedron.
  for (int v = 1; v <= 4; ++v) EXPECT_DOUBLE_EQ(Size(v), 1.0 + kLn105) << v;
  // Zones 1 to 19 reach no corner (three empty passes each); zone 20 completes 1 and 4,
  // then 2 and 3, then finds nothing in passes 1 to 3.
  EXPECT_EQ(Lines().size(), 19u * 3 + 5);
  EXPECT_EQ(Lines()[0], "Missing iso sizes completed at zone 1 with 1 missing nodes : 0");
  EXPECT_EQ(k.mesh.tetraByteMarks, nullptr);
}

TEST_F(VolumeCompletionTest, BoxConstraintVerticesAreRecomputedAndKeepTheSmallerSize) {
  BoxConstraintOnTheBottom();
  const double saved[4] = {0.5, 5.0, 0.0, 1.0};  // vertex 3 had no size
  for (int v = 1; v <= 4; ++v) SetSize(v, saved[v - 1]);
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Size(1), 0.5);
  EXPECT_DOUBLE_EQ(Size(2), 1.0 + kLn105);
  EXPECT_DOUBLE_EQ(Size(3), 1.0 + kLn105);
  EXPECT_EQ(Size(4), 1.0);
}

TEST_F(VolumeCompletionTest, ATetrahedronOfAnInfiniteDomainContributesNothing) {
  // Tetrahedron 5 (8, 4, 6, 7) is the only one that reaches vertex 4 from a top corner
  // at distance 1 (vertex 8); in an infinite domain, 4 grows from 6 or 7 at sqrt 2 or
  // through the bottom corners.
  k.mesh.tetraDomains = Allocator::AllocZeroed<int>(static_cast<std::size_t>(k.mesh.tetraCapacity));
  const int d = TopoModel::NewEmptyTopoDomain(k);
  TopoModel::Domain(k, d)->flags[kDomainInfinite] = 1;
  k.mesh.tetraDomains[5 - 1] = d;
  ASSERT_EQ(Run(), 0);
  EXPECT_GT(Size(4), 1.0 + kLn105 * 1.01);
  EXPECT_DOUBLE_EQ(Size(4), std::min(1.0 + std::sqrt(2.0) * kLn105, 1.0 + 2 * kLn105));
}

TEST_F(VolumeCompletionTest, TheVersionDecidesWhetherCompletedSizesAreBounded) {
  struct Case {
    const char* name;
    int version;  // 0: unset
    double expected;
  };
  // The volume bounds are [0.25, 8]; a maximum of 1.02 caps the grown sizes.
  const Case cases[] = {{"version 5 bounds", 5, 1.02}, {"version 6 stores as computed", 6, 1.0 + kLn105}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int v = 1; v <= 8; ++v) SetSize(v, v > 4 ? 1.0 : 0.0);
    k.mesh.options.volumeMaxSize = 1.02;
    k.params.version.Set(c.version);
    ASSERT_EQ(Run(), 0);
    for (int v = 1; v <= 4; ++v) EXPECT_DOUBLE_EQ(Size(v), c.expected) << v;
  }
  k.params.version.Unset();
  SetSize(1, 0.0);
  try {
    Run();
    FAIL() << "no exception";
  } catch (const KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for version"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kyt::kernel
