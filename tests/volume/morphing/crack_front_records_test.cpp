// The records of the crack-front morphing: the contexts' defaults and ownership, the
// point-in-triangle test, the triangles around a vertex, the interior test, and the sizes
// and lengths measured before the front moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/crack_fixtures.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "volume/morphing/crack_front_context.hpp"
#include "volume/morphing/morph_context.hpp"
#include "volume/morphing/morph_mesh.hpp"
#include "volume/morphing/point_in_triangle.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::test {
namespace {

using kernel::IntList;
using kernel::Kernel;
using volume::CrackFrontContext;
using volume::FrontTarget;
using volume::MorphContext;
using volume::MorphRequest;
using volume::VertexMorphContext;
namespace KernelMesh = kernel::KernelMesh;
namespace MorphMesh = volume::MorphMesh;

// IntList::Free is the counterpart of IntList::Create, so the smart pointer must call it in place
// of delete. An ASSERT that leaves a test early then still releases the list.
struct IntListDeleter {
  void operator()(IntList* list) const { IntList::Free(list); }
};
using IntListPtr = std::unique_ptr<IntList, IntListDeleter>;

TEST(CrackFrontRecords, ContextsStartWithTheRunDefaults) {
  auto k = NewKernel();
  k->mesh.options.surfaceOptimizationDensity = 1;
  const CrackFrontContext c(*k);
  EXPECT_EQ(c.kernel, k.get());
  EXPECT_TRUE(c.front.empty() && c.failedVertices.empty() && c.newFrontVertices.empty());
  EXPECT_TRUE(c.frontRequests.empty() && c.neighbourRequests.empty());
  EXPECT_EQ(c.closedFront, 0);
  EXPECT_EQ(c.frontSize, -1.0);
  EXPECT_EQ(c.farSize, -1.0);
  EXPECT_EQ(c.innerRadius, -1.0);
  EXPECT_EQ(c.outerRadius, -1.0);
  EXPECT_EQ(c.operatorTolerance, 1e-8);
  EXPECT_EQ(c.fineLayers, 5);
  EXPECT_EQ(c.transitionLayers, 7);
  EXPECT_EQ(c.shortEdgePass, 1);
  EXPECT_EQ(c.densityAdjust, 1);
  // The option is read when a context is built. The first context was built with 1 and holds 1;
  // one built after this change holds 0, so the value is taken from the kernel and is no fixed
  // default.
  k->mesh.options.surfaceOptimizationDensity = 0;
  EXPECT_EQ(CrackFrontContext(*k).densityAdjust, 0);

  const MorphContext m(*k);
  EXPECT_EQ(m.kernel, k.get());
  EXPECT_EQ(m.localOperationTag, 0);
  EXPECT_EQ(m.referenceLength, 0.0);
  // One sum checks four tags at once, each of which has to start at zero.
  EXPECT_EQ(m.frontTriangleTag + m.frontTopoFace + m.frontEdgeTag + m.frontTopoEdge, 0u);
  EXPECT_TRUE(m.endVertices.empty() && m.chains.empty() && m.frontRequests.empty());
  EXPECT_TRUE(m.neighbourRequests.empty() && m.workingRequests.empty() && m.newFrontVertices.empty());
  EXPECT_FALSE(m.closedFrontAllowed);

  const MorphRequest r;
  EXPECT_EQ(r.vertex + r.placement + r.frontVertex + r.placementEdge + r.placementTriangle, 0u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.origin[i] + r.direction[i] + r.target[i] + r.anchor[i], 0.0);
  }
  EXPECT_EQ(r.length, 0.0);

  const VertexMorphContext v(*k);
  EXPECT_EQ(v.kernel, k.get());
  EXPECT_EQ(v.vertex, 0u);
  EXPECT_TRUE(v.protectedVertices.empty());
  // 1.0 is the standard library's own default load factor, so the empty set is expected to carry
  // no special tuning.
  EXPECT_EQ(v.protectedVertices.max_load_factor(), 1.0f);
  EXPECT_TRUE(v.swapMemory.empty());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v.origin[i] + v.target[i], 0.0);
  EXPECT_EQ(v.tolerance, 1e-8);
  EXPECT_EQ(v.secondTolerance, 1e-6);
  EXPECT_EQ(v.tangencyLimit, 0.342);
  EXPECT_EQ(v.report + v.quietReport + v.errorWording + v.finalIncrement + v.firstIncrement + v.edgeCollapses +
                v.freeEdgeCollapses + v.slideOnSurface[0] + v.slideOnSurface[1] + v.relaxed,
            0);
  EXPECT_EQ(v.surfaceSwapCleanup, 1);
}

// Filled lists are freed with the contexts (ASan reports a leak or a double free).
TEST(CrackFrontRecords, ContextsFreeWhatTheyHoldAndCopyTheNewFrontOut) {
  auto k = NewKernel();
  // The 7 is there before the call, so the final comparison tells appending from overwriting: the
  // result must be 7, 11, 12, 13 and not just 11, 12, 13.
  std::vector<std::uint32_t> out = {7};
  {
    // The context lives in an inner scope and is destroyed before the output is compared, so the
    // vertices have to be copies that outlast it.
    MorphContext m(*k);
    for (int i = 0; i < 3; ++i) {
      m.chains.push_back(std::make_unique<volume::FrontChain>());
      m.chains.back()->vertices = {1, 2, 3};
      m.chains.back()->edges = {4, 5};
      m.frontRequests.push_back(std::make_unique<MorphRequest>());
      m.neighbourRequests.push_back(std::make_unique<MorphRequest>());
      m.workingRequests.push_back(std::make_unique<MorphRequest>());
    }
    m.newFrontVertices = {11, 12, 13};
    m.AppendFrontVertices(out);
  }
  EXPECT_EQ(out, (std::vector<std::uint32_t>{7, 11, 12, 13}));
  // Declared after the kernel, this context is destroyed before it at the end of the test,
  // together with the records pushed below.
  CrackFrontContext c(*k);
  for (int i = 0; i < 3; ++i) {
    c.front.push_back(std::make_unique<FrontTarget>());
    c.frontRequests.push_back(std::make_unique<MorphRequest>());
    c.neighbourRequests.push_back(std::make_unique<MorphRequest>());
  }
}

TEST(CrackFrontRecords, PointInTriangleAnswersInTheTestsOrder) {
  struct Case {
    std::string name;
    std::array<double, 3> a, b, c, p;
    double tol;
    int expected;
  };
  // In this unit triangle the weights of a point can be read off: B has x, C has y and A has 1 - x
  // - y. The point (0.8, 0.8) gives A the weight -0.6, so it lies across BC, the side facing A.
  const std::array<double, 3> A = {0, 0, 0}, B = {1, 0, 0}, C = {0, 1, 0};
  // B stands 100 above the side AC (x = 0); s is -x / 100.
  const std::array<double, 3> TA = {0, 0, 0}, TB = {100, 5, 0}, TC = {0, 10, 0};
  // The answer is 1 for inside or close enough, and -1, -2 or -3 for outside across BC, AC or AB.
  // Near misses count as inside: (0.5003, 0.5003) is about 0.0004 beyond BC with a tolerance of
  // 0.001. The last two points are 0.5 and 5 away from AC, both more than the tolerance 0.1, yet
  // the first is accepted, so the distance to the side does not decide alone. There s has the size
  // 0.005 in one case and 0.05 in the other.
  const Case cases[] = {
      {"inside", A, B, C, {0.25, 0.25, 0}, 1e-3, 1},
      {"outside across BC", A, B, C, {0.8, 0.8, 0}, 1e-3, -1},
      {"outside across AC", A, B, C, {-0.5, 0.5, 0}, 1e-3, -2},
      {"outside across AB", A, B, C, {0.5, -0.5, 0}, 1e-3, -3},
      {"beyond B on the line AB", A, B, C, {1.5, 0, 0}, 1e-3, -1},
      {"within tol of corner A", A, B, C, {-5e-4, -5e-4, 0}, 1e-3, 1},
      {"within tol of corner B", A, B, C, {1 + 5e-4, 0, 0}, 1e-3, 1},
      {"within tol of side AB", A, B, C, {0.5, -5e-4, 0}, 1e-3, 1},
      {"within tol of side AC", A, B, C, {-5e-4, 0.5, 0}, 1e-3, 1},
      {"within tol of side BC", A, B, C, {0.5 + 3e-4, 0.5 + 3e-4, 0}, 1e-3, 1},
      {"collinear triangle", A, B, {2, 0, 0}, {5, 5, 0}, 1e-3, 1},
      {"s above -tau, 0.5 from AC", TA, TB, TC, {-0.5, 5, 0}, 0.1, 1},
      {"s below -tau, 5 from AC", TA, TB, TC, {-5, 5, 0}, 0.1, -2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(volume::PointInTriangle(c.a.data(), c.b.data(), c.c.data(), c.p.data(), c.tol), c.expected) << c.name;
  }
}

TEST(CrackFrontRecords, VertexTrianglesAreListedOnceAndInteriorTrianglesAreTheCracks) {
  CrackedSlab s = BuildCrackedSlab(ClosedCrackSpec());
  Kernel& k = *s.kernel;
  EXPECT_MESH_VALID(k);
  const VertexMorphContext c(k);
  // A missing output list has to be refused with an error code.
  EXPECT_EQ(c.CollectVertexTriangles(s.CrackVertex(3, 3), nullptr), kFailed);

  // An inner crack vertex, a crack front vertex and a vertex of the body's face.
  for (const int v : {s.CrackVertex(3, 3), s.CrackVertex(2, 2), s.Vertex(4, 4, 1)}) {
    IntListPtr list(IntList::Create(4));
    ASSERT_EQ(c.CollectVertexTriangles(v, list.get()), 0);
    // The order of collection is not part of the contract, so a sorted copy is compared. It stays
    // a vector and not a set, because a triangle listed twice must make the comparison fail.
    std::vector<int> got(list->data, list->data + list->count);
    std::vector<int> expected;
    // The expected list comes from a plain scan over the triangles, independent of the
    // connectivity. Ids start at 1, and the rising loop leaves the list already sorted.
    for (int t = 1; t <= k.mesh.triangleCount; ++t) {
      const int* tv = kernel::TriangleVertices(k.mesh, t);
      if (tv[0] == v || tv[1] == v || tv[2] == v) expected.push_back(t);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected) << "vertex " << v;
    // The free function must find as many triangles as the method; their ids were compared just
    // above.
    IntListPtr again(IntList::Create(4));
    ASSERT_EQ(MorphMesh::CollectVertexTriangles(k, v, again.get()), 0);
    EXPECT_EQ(again->count, list->count);
  }

  const CrackFrontContext front(k);
  int crack = 0, boundary = 0;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    // The triangle's topological face is the reference here. Both context types have their own
    // interior test, and both must agree with it for each triangle.
    const bool onCrack = KernelMesh::GetTriangleTopoFace(k, t) == s.crackTopoFace;
    EXPECT_EQ(c.IsInteriorTriangle(t), onCrack) << "triangle " << t;
    EXPECT_EQ(front.IsInteriorTriangle(t), onCrack) << "triangle " << t;
    (onCrack ? crack : boundary) += 1;
  }
  // Two triangles for each square of a crack 4 squares by 3, so 24. The check after it makes sure
  // that the answer "not interior" was exercised too.
  EXPECT_EQ(crack, 2 * 4 * 3);
  EXPECT_GT(boundary, 0);
}

// A triangle (3, 4, 5) and a deleted one through the fourth vertex, which keeps its size;
// with one metric value per vertex and with six.
class CrackFrontSizes : public ::testing::TestWithParam<int> {};

TEST_P(CrackFrontSizes, EveryCornerGetsTheMeanOfItsTwoSides) {
  auto k = NewKernel();
  // The number of metric values per vertex has to be set before the metric is requested below.
  k->mesh.options.metricSize = GetParam();
  const int a = AddVertex(*k, 0, 0, 0), b = AddVertex(*k, 3, 0, 0), c = AddVertex(*k, 0, 4, 0);
  const int d = AddVertex(*k, 9, 9, 9);
  AddTriangle(*k, a, b, c);
  // If this triangle were counted, the side from a to d, about 15.6 long, would enter the mean at
  // a and move it off 3.5.
  AddTriangle(*k, a, b, d, kernel::kTriangleDeleted);
  ASSERT_EQ(KernelMesh::RequestVertexMetric(*k), 0);
  ASSERT_EQ(MorphMesh::SetVertexSize(*k, d, 7.0), 0);
  CrackFrontContext context(*k);
  ASSERT_EQ(context.ResetTargetMeshSizeOnFaces(), 0);
  // The live triangle has sides ab = 3, ac = 4 and bc = 5. So a gets (3 + 4) / 2 = 3.5, b gets (3
  // + 5) / 2 = 4 and c gets (4 + 5) / 2 = 4.5, while d keeps the 7 set above.
  const double expected[] = {3.5, 4.0, 4.5, 7.0};
  for (int v = 1; v <= 4; ++v) {
    EXPECT_NEAR(MorphMesh::VertexSize(*k, v), expected[v - 1], 1e-12 * expected[v - 1]) << "vertex " << v;
  }
  if (GetParam() == 6) {
    // A valid isotropic tensor, not a size in its first slot.
    const double* m = kernel::VertexMetric(k->mesh, a);
    // A metric tensor holds the inverse square of the size: 3.5 gives 1 / 12.25 on the diagonal,
    // which sits in slots 0, 2 and 5. Slot 1 is off the diagonal and must be zero.
    EXPECT_NEAR(m[0], 1 / (3.5 * 3.5), 1e-15);
    EXPECT_EQ(m[1], 0.0);
    EXPECT_NEAR(m[2], m[0], 1e-15);
    EXPECT_NEAR(m[5], m[0], 1e-15);
  }

  // The first allocation fails in one pass and the second in the other, and both must come back as
  // kNoMemory. The same context serves both passes, so a failed call has to leave it usable.
  for (const int failing : {1, 2}) {
    kernel::ScopedAllocFailure fail(failing);
    EXPECT_EQ(context.ResetTargetMeshSizeOnFaces(), kNoMemory) << "allocation " << failing;
  }
}

INSTANTIATE_TEST_SUITE_P(MetricSizes, CrackFrontSizes, ::testing::Values(1, 6));

TEST(CrackFrontRecords, FrontEdgesAreMeasuredAndAChainNeedsTwoRecords) {
  auto k = NewKernel();
  // The points are placed so that ab is 1 long and bc is 3, which gives a mean of exactly 2.
  const int a = AddVertex(*k, 0, 0, 0), b = AddVertex(*k, 1, 0, 0), c = AddVertex(*k, 1, 3, 0);
  const int e1 = AddEdge(*k, a, b), e2 = AddEdge(*k, b, c);
  CrackFrontContext context(*k);
  EXPECT_EQ(context.MeasureFrontEdges(nullptr), kFailed);
  IntListPtr edges(IntList::Create(4));
  ASSERT_EQ(context.MeasureFrontEdges(edges.get()), 0);
  // An empty list is valid input and gives the mean 0, with no division by a zero count.
  EXPECT_EQ(context.meanFrontEdgeLength, 0.0);
  IntList::Append(edges.get(), e1);
  IntList::Append(edges.get(), e2);
  ASSERT_EQ(context.MeasureFrontEdges(edges.get()), 0);
  EXPECT_EQ(context.meanFrontEdgeLength, 2.0);
  // Two front vertices that no edge joins stand as 0: no length, one entry.
  IntList::Append(edges.get(), 0);
  ASSERT_EQ(context.MeasureFrontEdges(edges.get()), 0);
  // The lengths 1 + 3 + 0 are divided by three entries. 4 / 3 has no exact binary form, hence the
  // comparison with a rounding margin.
  EXPECT_DOUBLE_EQ(context.meanFrontEdgeLength, 4.0 / 3.0);

  std::vector<std::uint32_t> vertices, chainEdges;
  EXPECT_EQ(context.BuildFrontChain(vertices, chainEdges), kFailed);
  context.front.push_back(std::make_unique<FrontTarget>(FrontTarget{static_cast<std::uint32_t>(a), {0, 0, 0}}));
  EXPECT_EQ(context.BuildFrontChain(vertices, chainEdges), kFailed);
  // With this entry the front has two records, so the count alone would do. The call must still
  // fail, because the second one is null.
  context.front.push_back(nullptr);
  EXPECT_EQ(context.BuildFrontChain(vertices, chainEdges), kFailed);
}

}  // namespace
}  // namespace kyt::test
