// Storing a computed size on a vertex, copying it out, the outside-the-input test and the
// kernel's two size functions.
#include <cmath>

#include "foundation/metric/flagged_size_record.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "point_size_fixture.hpp"
#include "vertex/point_sizes.hpp"

namespace kyt::kernel::point_size_test {
namespace {

// Runs the setter first while the mesh has neither metric nor size records, so only the flag can
// change, then again once the metric array exists. Vertex numbers start at 1, hence the v - 1 in
// each array access.
TEST(SetVertexSizeRecord, CarriesTheExplicitBitBothWaysAndKeepsTheOthers) {
  auto k = QuietKernel();
  k->mesh.options.metricSize = 1;
  const int v = test::AddVertex(*k, 0, 0, 0, kKindVolume);
  // Sets a second flag beforehand, so that a setter overwriting the whole byte would show up as a
  // lost bit.
  k->mesh.vertexFlags[v - 1] |= kVertexSizeLocked;
  const std::uint8_t before = k->mesh.vertexFlags[v - 1];
  ASSERT_EQ(k->mesh.metric, nullptr);
  ASSERT_EQ(k->mesh.sizeRecords, nullptr);
  FlaggedSizeRecord src{};
  src.record.tensor[0] = 0.3;
  src.flags = 0x03;  // bit 1 is not carried
  KernelMesh::SetVertexSizeRecord(*k, v, &src);
  EXPECT_EQ(k->mesh.vertexFlags[v - 1], before | kVertexExplicitSize) << "only the flag bit changes";
  // Bit 0 is now clear while bit 1 stays set: the explicit flag must go away again, which proves
  // that the setter clears as well as sets.
  src.flags = 0x02;
  KernelMesh::SetVertexSizeRecord(*k, v, &src);
  EXPECT_EQ(k->mesh.vertexFlags[v - 1], before);
  KernelMesh::SetVertexSizeRecord(*k, v, nullptr);
  KernelMesh::SetVertexSizeRecord(*k, v + 1, &src);  // not a vertex: nothing
  EXPECT_EQ(k->mesh.vertexFlags[v - 1], before);

  // With the array in place the same call also stores the size; for metricSize 1 that is tensor[0]
  // unchanged, one double per vertex.
  ASSERT_EQ(KernelMesh::RequestVertexMetric(*k), 0);
  KernelMesh::SetVertexSizeRecord(*k, v, &src);
  EXPECT_EQ(k->mesh.metric[v - 1], 0.3);
}

TEST(SetVertexSizeRecord, AnisotropicWritesRecordAndTensor) {
  auto k = QuietKernel();
  k->mesh.options.metricSize = 6;
  // This first vertex pushes the tested one to number 2, so its tensor starts at offset 6 and a
  // wrong stride or a write to the neighbour can be seen.
  test::AddVertex(*k, 0, 0, 0);
  const int v = test::AddVertex(*k, 1, 0, 0);
  ASSERT_EQ(KernelMesh::RequestVertexMetric(*k), 0);
  ASSERT_EQ(KernelMesh::RequestEnrichedMetric(*k), 0);
  FlaggedSizeRecord src{};
  const double e1[3] = {1, 0, 0}, e2[3] = {0, 1, 0}, e3[3] = {0, 0, 1};
  VertexSizeRecord::SetEigenSystem(&src.record, e1, e2, e3, 0.5, 1.0, 2.0);
  src.flags = 1;
  KernelMesh::SetVertexSizeRecord(*k, v, &src);
  const double* m = k->mesh.metric + 6 * (v - 1);
  // Each diagonal entry is 1 / size²: 0.5 gives 4, 1 gives 1 and 2 gives 0.25. The diagonal sits
  // at indices 0, 2 and 5 of the packed tensor.
  const double expected[6] = {4, 0, 1, 0, 0, 0.25};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(m[i], expected[i], 1e-12) << i;
  // The record keeps the size 0.5 itself, not the tensor's 4.
  EXPECT_EQ(VertexSizeRecord::GetFirstEigenvalue(&k->mesh.sizeRecords[v - 1]), 0.5);
  EXPECT_TRUE(k->mesh.vertexFlags[v - 1] & kVertexExplicitSize);
  EXPECT_FALSE(k->mesh.vertexFlags[0] & kVertexExplicitSize);

  double out[6] = {};
  KernelMesh::CopyVertexSize(*k, &src, out);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[i], expected[i], 1e-12) << i;
  // The copy goes by the current metricSize, so the same source now yields one double instead of
  // six.
  k->mesh.options.metricSize = 1;
  src.record.tensor[0] = 0.75;
  double one[2] = {0, -1};
  KernelMesh::CopyVertexSize(*k, &src, one);
  EXPECT_EQ(one[0], 0.75);
  EXPECT_EQ(one[1], -1) << "one double only";
  // A null source or target must simply return.
  KernelMesh::CopyVertexSize(*k, nullptr, one);
  KernelMesh::CopyVertexSize(*k, &src, nullptr);
}

TEST(IsVertexOutsideBoxOrNotInterior, KindsAndBounds) {
  auto k = QuietKernel();
  for (int a = 0; a < 3; ++a) {
    k->mesh.boxMin[a] = 0.0;
    k->mesh.boxMax[a] = 1.0;
  }
  struct Row {
    double x, y, z;
    int kind, expected;
  };
  // Box corners and outside armor give 1 even at the centre of the box; the other kinds listed
  // depend on position. The bounds belong to the box: (1, 0, 1) gives 0.
  const Row rows[] = {
      {0.5, 0.5, 0.5, kKindBoxCorner, 1},  {0.5, 0.5, 0.5, kKindArmorOutside, 1},
      {5.0, 5.0, 5.0, kKindBoxCorner, 1},  {0.5, 0.5, 0.5, kKindSurface, 0},
      {1.0, 0.0, 1.0, kKindSurface, 0},    {0.5, 1.5, 0.5, kKindAuxiliary, 1},
      {0.5, 0.5, -0.1, kKindVolume, 1},    {0.5, 0.5, 0.5, kKindAuxiliary, 0},
  };
  for (const Row& r : rows) {
    const int v = test::AddVertex(*k, r.x, r.y, r.z, r.kind);
    EXPECT_EQ(KernelMesh::IsVertexOutsideBoxOrNotInterior(*k, v), r.expected)
        << r.x << " " << r.y << " " << r.z << " kind " << r.kind;
  }
}

TEST(SizeFunctions, CallTheInstalledSlots) {
  struct Row {
    int propagation;
    double expected[3];
  };
  // e = (3, 0, 0), length 3, gradation 0.5; sizes 1, 2, 3 along x, y, z. In all
  // directions every size grows by 1.5; in direction by |e . e_i| x 0.5 (x only), the
  // sizes listed increasing.
  const double e[3] = {3, 0, 0};
  // In the second row only x grows, from 1 to 2.5, and sorting {2.5, 2, 3} puts it in the middle.
  const Row rows[] = {{0, {2.5, 3.5, 4.5}}, {1, {2.0, 2.5, 3.0}}};
  for (const Row& r : rows) {
    // A new kernel per row keeps one propagation mode from leaking into the next; both options are
    // set before the measure is chosen.
    auto k = QuietKernel();
    k->mesh.options.metricSize = 6;
    k->mesh.options.metricPropagation = r.propagation;
    KernelMesh::UseMetricQualityMeasure(*k);
    VertexSizeRecord s, out;
    const double e1[3] = {1, 0, 0}, e2[3] = {0, 1, 0}, e3[3] = {0, 0, 1};
    VertexSizeRecord::SetEigenSystem(&s, e1, e2, e3, 1.0, 2.0, 3.0);
    KernelMesh::PropagateSizeRecord(*k, &s, e, 3.0, 0.5, &out);
    double d[3][3], h[3];
    VertexSizeRecord::GetEigenDecomposition(&out, d[0], d[1], d[2], &h[0], &h[1], &h[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(h[i], r.expected[i], 1e-12) << r.propagation << " " << i;

    VertexSizeRecord a, b, viaKernel, direct;
    // Unit vectors turned within the xy plane, so the two records share only the z axis and the
    // intersection has to deal with differing directions.
    const double r1[3] = {0.6, 0.8, 0}, r2[3] = {-0.8, 0.6, 0};
    VertexSizeRecord::SetEigenSystem(&a, r1, r2, e3, 0.2, 1.0, 4.0);
    VertexSizeRecord::SetEigenSystem(&b, e1, e2, e3, 0.5, 0.7, 0.9);
    // Copies taken before the first call give both intersections the same input, even if a call
    // alters its arguments.
    VertexSizeRecord a2 = a, b2 = b;
    KernelMesh::IntersectSizeRecords(*k, &a, &b, &viaKernel);
    VertexSizeRecord::IntersectAlongAxes(&a2, &b2, &direct);
    double m1[6], m2[6];
    VertexSizeRecord::GetMetric(&viaKernel, m1);
    VertexSizeRecord::GetMetric(&direct, m2);
    // Compared exactly, without tolerance: in either propagation mode the kernel call must give
    // the same result as IntersectAlongAxes.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m1[i], m2[i]) << i;
  }
}

}  // namespace
}  // namespace kyt::kernel::point_size_test
