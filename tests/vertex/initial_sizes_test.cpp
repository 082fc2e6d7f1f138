// The initial sizes of the vertex step on small surfaces: means of the incident sides,
// the clamp of the metric, the bounds of each version and the anisotropic tensors.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/eigen_decomposition.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/message_capture.hpp"
#include "vertex/initial_sizes.hpp"

namespace kyt::vertex {
namespace {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

// A kernel of the given metric kind with size bounds [min, max] at internal version 5,
// its metric and local sizes allocated, messages captured.
struct SizeKernel {
  Kernel k;
  test::MessageCapture capture;
  SizeKernel(int metricSize, double min, double max) {
    k.params.debug.Set(false);
    k.params.debugDeep.Set(false);
    k.params.version.Set(5);
    k.mesh.options.metricSize = metricSize;
    k.mesh.options.volumeMinSize = min;
    k.mesh.options.volumeMaxSize = max;
    capture.Attach(k);
  }
  void Prepare() {
    EXPECT_EQ(KernelMesh::RequestVertexMetric(k), 0);
    EXPECT_EQ(KernelMesh::RequestVertexHandles(k), 0);
  }
  double Size(int v) const { return k.mesh.vertexSizes[v - 1]; }
  double Metric(int v) const { return k.mesh.metric[v - 1]; }
  bool Logged(const std::string& text) const { return capture.Count("pid -  : " + text) == 1; }
};

// An equilateral triangle of side 1 in the plane z = 0: vertices 1, 2, 3, triangle 1.
void EquilateralTriangle(Kernel& k) {
  test::AddVertex(k, 0, 0, 0, kernel::kKindSurface);
  test::AddVertex(k, 1, 0, 0, kernel::kKindSurface);
  test::AddVertex(k, 0.5, std::sqrt(0.75), 0, kernel::kKindSurface);
  test::AddTriangle(k, 1, 2, 3);
}

TEST(InitialSizesTest, EachVertexTakesTheMeanOfItsSides) {
  for (const bool edges : {false, true}) {
    SCOPED_TRACE(edges ? "with the three edges" : "triangle alone");
    SizeKernel s(1, 0.01, 100);
    EquilateralTriangle(s.k);
    if (edges) {
      test::AddEdge(s.k, 1, 2);
      test::AddEdge(s.k, 2, 3);
      test::AddEdge(s.k, 3, 1);
    }
    s.Prepare();
    ASSERT_EQ(InitializeSizes::ComputeInitialSizes(s.k), 0);
    for (int v = 1; v <= 3; ++v) {
      EXPECT_NEAR(s.Size(v), 1.0, 1e-15) << v;
      EXPECT_NEAR(s.Metric(v), 1.0, 1e-15) << v;
    }
  }
}

TEST(InitialSizesTest, AZeroLengthSideIsLoggedAndCountsAsZero) {
  SizeKernel s(1, 0.01, 100);
  s.k.params.verbose.Set(2);
  test::AddVertex(s.k, 0, 0, 0, kernel::kKindSurface);
  test::AddVertex(s.k, 0, 0, 0, kernel::kKindSurface);
  test::AddVertex(s.k, 1, 0, 0, kernel::kKindSurface);
  test::AddTriangle(s.k, 1, 2, 3);
  test::AddEdge(s.k, 1, 2);
  s.Prepare();
  ASSERT_EQ(InitializeSizes::ComputeInitialSizes(s.k), 0);
  EXPECT_TRUE(s.Logged("triangle 1 : (1, 2, 3) has zero length edge "));
  EXPECT_TRUE(s.Logged("edge 1 : (1, 2) has zero length edge "));
  EXPECT_DOUBLE_EQ(s.Size(1), 1.0 / 3) << "(0 + 1 + 0) / 3";
  EXPECT_DOUBLE_EQ(s.Size(2), 1.0 / 3);
  EXPECT_DOUBLE_EQ(s.Size(3), 1.0);
}

TEST(InitialSizesTest, VerticesWithoutLiveSidesKeepTheirSizes) {
  SizeKernel s(1, 0.01, 100);
  EquilateralTriangle(s.k);
  const int lone = test::AddVertex(s.k, 5, 5, 5, kernel::kKindSurface);
  const int far = test::AddVertex(s.k, 9, 9, 9, kernel::kKindSurface);
  test::AddTriangle(s.k, 1, lone, far, kernel::kTriangleDeleted);
  test::AddEdge(s.k, lone, far, kernel::kEdgeDeleted);
  s.Prepare();
  s.k.mesh.vertexSizes[lone - 1] = 0.25;
  s.k.mesh.metric[lone - 1] = 0.5;
  ASSERT_EQ(InitializeSizes::ComputeInitialSizes(s.k), 0);
  EXPECT_EQ(s.Size(lone), 0.25);
  EXPECT_EQ(s.Metric(lone), 0.5);
  EXPECT_EQ(s.Metric(far), 0.0);
  EXPECT_NEAR(s.Size(1), 1.0, 1e-15) << "the deleted triangle adds nothing";
}

TEST(InitialSizesTest, TheMetricIsClampedAndTheLocalSizeIsNot) {
  for (const double side : {1e-6, 1e6}) {
    SCOPED_TRACE(side);
    SizeKernel s(1, 0.01, 100);
    test::AddVertex(s.k, 0, 0, 0, kernel::kKindSurface);
    test::AddVertex(s.k, side, 0, 0, kernel::kKindSurface);
    test::AddVertex(s.k, 0, side, 0, kernel::kKindSurface);
    test::AddTriangle(s.k, 1, 2, 3);
    s.Prepare();
    ASSERT_EQ(InitializeSizes::ComputeInitialSizes(s.k), 0);
    const double mean = (side + side * std::sqrt(2.0)) / 2;  // vertex 2: |12| and |23|
    EXPECT_DOUBLE_EQ(s.Size(2), mean);
    EXPECT_EQ(s.Metric(2), side < 1 ? 0.01 : 100.0);
  }
}

TEST(InitialSizesTest, TheBoundsAreThoseOfTheVersion) {
  struct Row {
    int version;  // 0: unset
    double min, max;
  };
  for (const Row row : {Row{5, 0.5, 0.75}, Row{6, 0.125, 0.25}, Row{0, 0, 0}}) {
    SCOPED_TRACE(row.version);
    SizeKernel s(1, 0.5, 0.75);
    s.k.mesh.options.globalMinSize = 0.125;
    s.k.mesh.options.globalMaxSize = 0.25;
    if (row.version == 0) {
      s.k.params.version.Unset();
    } else {
      s.k.params.version.Set(row.version);
    }
    EquilateralTriangle(s.k);
    s.Prepare();
    if (row.version == 0) {
      try {
        InitializeSizes::ComputeInitialSizes(s.k);
        FAIL() << "no exception";
      } catch (const kernel::KernelException& e) {
        EXPECT_STREQ(e.what(), "KYTKernel-Exception : No default for version");
      }
      continue;
    }
    ASSERT_EQ(InitializeSizes::ComputeInitialSizes(s.k), 0);
    EXPECT_EQ(s.Metric(1), row.max) << "a size of 1 lowered to the maximum";
    std::ostringstream min, max;
    min << "min_size : " << row.min;
    max << "max_size : " << row.max;
    EXPECT_TRUE(s.Logged(min.str()));
    EXPECT_TRUE(s.Logged(max.str()));
  }
}

// The eigenvalues of v's tensor, largest first.
std::vector<double> Eigenvalues(const Kernel& k, int v) {
  double e[3][3], l[3];
  kernel::SortedEigenDecomposition(k.mesh.metric + 6 * (v - 1), e, l);
  return {l[0], l[1], l[2]};
}

TEST(InitialSizesTest, TheThirdSquaredSizeIsJustAboveTheFirst) {
  // A fan of six triangles around vertex 1 in the plane z = 0, with one spoke longer, so
  // that the tangential sizes differ.
  SizeKernel s(6, 1e-3, 1e3);
  test::AddVertex(s.k, 0, 0, 0, kernel::kKindSurface);
  for (int i = 0; i < 6; ++i) {
    const double r = i == 0 ? 2.0 : 1.0;
    test::AddVertex(s.k, r * std::cos(i * M_PI / 3), r * std::sin(i * M_PI / 3), 0, kernel::kKindSurface);
  }
  for (int i = 0; i < 6; ++i) test::AddTriangle(s.k, 1, 2 + i, 2 + (i + 1) % 6);
  s.Prepare();
  ASSERT_EQ(InitializeSizes::ComputeInitialSizes(s.k), 0);
  for (int v = 1; v <= 7; ++v) {
    SCOPED_TRACE(v);
    const std::vector<double> mu = Eigenvalues(s.k, v);  // 1 / squared sizes
    ASSERT_GT(mu[2], 0);
    EXPECT_NEAR(mu[1] / mu[2], 1.01, 1e-9) << "the smallest inverse is the third size, 1.01 times the first";
  }
  // At the centre the fan normal is the direction of the largest size.
  double e[3][3], l[3];
  kernel::SortedEigenDecomposition(s.k.mesh.metric, e, l);
  EXPECT_NEAR(std::fabs(e[2][2]), 1.0, 1e-9);

  // With a lower bound of 0, a single triangle's vertices see their two neighbours on a
  // line: a zero eigenvalue, so no tensor is written.
  SizeKernel flat(6, 0.0, 1e3);
  EquilateralTriangle(flat.k);
  flat.Prepare();
  flat.k.mesh.metric[0] = 7.0;
  ASSERT_EQ(InitializeSizes::ComputeInitialSizes(flat.k), 0);
  EXPECT_EQ(std::vector<double>(flat.k.mesh.metric, flat.k.mesh.metric + 6), (std::vector<double>{7, 0, 0, 0, 0, 0}));
  EXPECT_NEAR(flat.Size(1), 1.0, 1e-15);
}

TEST(InitialSizesTest, AFailedWorkArrayReturnsMinusFive) {
  SizeKernel s(6, 0.01, 100);
  EquilateralTriangle(s.k);
  s.Prepare();
  for (int nth = 1; nth <= 3; ++nth) {
    SCOPED_TRACE(nth);
    kernel::ScopedAllocFailure failure(nth);
    EXPECT_EQ(InitializeSizes::ComputeInitialSizes(s.k), -5);
    EXPECT_EQ(s.Size(1), 0.0) << "nothing written";
  }
}

}  // namespace
}  // namespace kyt::vertex
