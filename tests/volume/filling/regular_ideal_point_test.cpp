// The ideal point of a front face, and the location of the tetrahedron on a face's front
// side.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/filling/regular_ideal_point.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

constexpr double kH = 0.5;

// The tetrahedron (a, b, c, d) = (1, 2, 3, 4): (a, b, c) equilateral of side h in z = 0,
// d high above its centroid; a uniform isotropic size h, version 6, the volume minimum
// and maximum sizes both h.
struct FaceKernel {
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  Regular::RegularContext context;
  explicit FaceKernel(bool withMetric = true) {
    Kernel& k = *kernel;
    k.params.version.Set(6);
    test::AddVertex(k, 0, 0, 0);
    test::AddVertex(k, kH, 0, 0);
    test::AddVertex(k, kH / 2, kH * std::sqrt(3.0) / 2, 0);
    // At height 4h = 2 the apex lies far above the ideal height of about 0.41, so the ideal point
    // falls inside this tetrahedron.
    test::AddVertex(k, kH / 2, kH * std::sqrt(3.0) / 6, 4 * kH);
    test::AddTetra(k, 1, 2, 3, 4);
    k.mesh.options.metricSize = 1;
    k.mesh.options.volumeGradation = 1.0;
    k.mesh.options.volumeMinSize = kH;
    k.mesh.options.volumeMaxSize = kH;
    // The neighbours and vertex links describe the tetrahedra present when they are built, so the
    // tetrahedron is added first. Checks are non-fatal here because gtest's ASSERT macros cannot
    // be used in a constructor.
    EXPECT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
    EXPECT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
    EXPECT_EQ(KernelMesh::RequestTetraMarks(k), 0);
    EXPECT_EQ(KernelMesh::RequestVertexMarks(k), 0);
    context.kernel = &k;
    // Leaves before the metric array is requested, so a kernel built with false differs from the
    // default one in that array alone.
    if (!withMetric) return;
    EXPECT_EQ(KernelMesh::RequestVertexMetric(k), 0);
    // One size per vertex, stored at v - 1 because vertex ids start at 1.
    for (int v = 1; v <= 4; ++v) k.mesh.metric[v - 1] = kH;
  }
};

TEST(RegularComputeIdealPoint, WithoutGradationThePointIsTheApexOfTheRegularTetrahedron) {
  FaceKernel f;
  double p[3];
  kernel::FlaggedSizeRecord s{};
  ASSERT_EQ(Regular::ComputeIdealPoint(f.context, 1, 2, 3, p, &s), 1);
  const double centroid[2] = {kH / 2, kH * std::sqrt(3.0) / 6};
  EXPECT_NEAR(p[0], centroid[0], 1e-12 * kH);
  EXPECT_NEAR(p[1], centroid[1], 1e-12 * kH);
  EXPECT_NEAR(p[2], std::sqrt(2.0 / 3.0) * kH, 1e-12 * kH) << "on d's side, no relaxation";
  // The record holds the size h itself, not 1/h^2.
  EXPECT_DOUBLE_EQ(s.record.tensor[0], kH);
}

TEST(RegularComputeIdealPoint, AGradedHeightIsRelaxedOnceTowardUnitLengths) {
  FaceKernel f;
  f.kernel->mesh.options.volumeGradation = 1.05;
  double p[3];
  kernel::FlaggedSizeRecord s{};
  ASSERT_EQ(Regular::ComputeIdealPoint(f.context, 1, 2, 3, p, &s), 1);
  // The unrelaxed height would be 0.816497 h. At 0.837812 h each edge measures sqrt(1/3 +
  // 0.837812^2) = 1.0175 h, within the 0.02 allowed below.
  EXPECT_NEAR(p[2] / kH, 0.837812, 1e-6 * 0.837812);
  for (int v = 1; v <= 3; ++v) {
    const double* x = f.kernel->mesh.coordinates + 3 * (v - 1);
    // The face lies in z = 0, so p[2] alone is the height difference; dividing by kH gives the
    // length in units of the size.
    const double l = std::sqrt((p[0] - x[0]) * (p[0] - x[0]) + (p[1] - x[1]) * (p[1] - x[1]) + p[2] * p[2]) / kH;
    EXPECT_LE(std::fabs(l - 1.0), 0.02) << "vertex " << v;
  }
}

TEST(RegularComputeIdealPoint, AKernelWithoutItsMetricGivesNoPoint) {
  FaceKernel f(false);
  double p[3];
  kernel::FlaggedSizeRecord s{};
  EXPECT_EQ(Regular::ComputeIdealPoint(f.context, 1, 2, 3, p, &s), 0);
}

TEST(RegularLocateFrontFace, TheFrontSideAndItsApex) {
  FaceKernel f;
  Regular::FrontRecord r{};
  r.a = 1;
  r.b = 2;
  r.c = 3;
  // Neither value is a possible answer, so the checks below prove that both outputs were written.
  int t = -1, apex = -1;
  ASSERT_EQ(Regular::LocateFrontFace(f.context, r, &t, &apex), 0);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(apex, 4);
  // The reversed face looks outside the mesh: nothing there.
  r.b = 3;
  r.c = 2;
  ASSERT_EQ(Regular::LocateFrontFace(f.context, r, &t, &apex), 0);
  // Both still held 1 and 4 from the first call, so the zeros show that an empty side overwrites
  // them while the return code stays 0.
  EXPECT_EQ(t, 0);
  EXPECT_EQ(apex, 0);
  EXPECT_EQ(Regular::LocateFrontFace(f.context, r, nullptr, &apex), -1);
}

}  // namespace
}  // namespace kyt::volume
