// The polygon objects without a bubble: the mean plane, the point and edge tests, the
// loading from a front polygon or a component loop, and the stamps a reset takes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/message_capture.hpp"
#include "surface/insertion/front/generalised_insertion_context.hpp"
#include "surface/insertion/polygon/polygon2.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;

struct Point3 {
  double x, y, z;
};

// A kernel holding the given vertices (ids 1..n), with "debug" and "debug deep" off.
struct PointKernel {
  std::unique_ptr<Kernel> k = test::NewKernel();
  kernel::ShellSwapper shell{*k, 11};
  test::MessageCapture messages;
  test::ScratchDirectory dir{"polygon_geometry"};

  explicit PointKernel(const std::vector<Point3>& points) {
    for (const Point3& p : points) test::AddVertex(*k, p.x, p.y, p.z);
    k->params.debug.Set(false);
    k->params.debugDeep.Set(false);
    k->params.debugPrefix.Set(dir.Prefix("run"));
    messages.Attach(*k);
  }
  int Add(const Point3& p) { return test::AddVertex(*k, p.x, p.y, p.z); }
};

void Load(PolygonGeometry& polygon, const std::vector<int>& ids) {
  IdList::Clear(polygon.loop);
  for (const int v : ids) IdList::AppendChecked(polygon.loop, v);
  polygon.FitPlane();
}

IdList ListOf(const std::vector<int>& ids) {
  IdList l(4);
  for (const int v : ids) IdList::AppendChecked(l, v);
  return l;
}

bool Mentions(const test::MessageCapture& messages, const std::string& text) {
  for (const std::string& d : messages.Descriptions()) {
    if (d.find(text) != std::string::npos) return true;
  }
  return false;
}

// What `f` writes on standard output; the capture ends even when f throws.
template <class F>
std::string Printed(F&& f) {
  testing::internal::CaptureStdout();
  try {
    f();
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  return testing::internal::GetCapturedStdout();
}

const std::vector<Point3> kSquare = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};

TEST(PolygonGeometry, APlanarSquareHasItsExactNormalAndContainsWhatIsInside) {
  PointKernel pk(kSquare);
  Polygon2 polygon(*pk.k, pk.shell);
  EXPECT_EQ(polygon.dominantAxis, -1);
  EXPECT_EQ(polygon.planeTolerance, -INFINITY);
  const double unset[3] = {1, 1, 0};
  EXPECT_FALSE(polygon.ContainsProjected(unset));  // no plane yet
  Load(polygon, {1, 2, 3, 4});
  EXPECT_EQ(polygon.normal[0], 0.0);
  EXPECT_EQ(polygon.normal[1], 0.0);
  EXPECT_EQ(polygon.normal[2], 1.0);
  EXPECT_EQ(polygon.centre[0], 2.0);
  EXPECT_EQ(polygon.centre[1], 2.0);
  EXPECT_EQ(polygon.planeTolerance, 0.0);
  EXPECT_EQ(polygon.dominantAxis, 2);

  struct Case {
    double x, y;
    bool inside;
  };
  const double tiny = std::ldexp(1.0, -40);
  for (const Case c : {Case{2, 2, true}, Case{5, 2, false}, Case{-1, 2, false}, Case{2, 5, false},
                       Case{4 - tiny, 2, true}, Case{4 + tiny, 2, false}, Case{2, tiny, true}, Case{2, -tiny, false},
                       Case{6, 0, false}, Case{-2, 4, false}}) {
    const double p[3] = {c.x, c.y, 7.0};  // the height plays no part
    EXPECT_EQ(polygon.ContainsProjected(p), c.inside) << c.x << " " << c.y;
  }
  // Against another ring, as the reduction tests a component.
  const IdList half = ListOf({1, 2, 3});
  const double below[3] = {3, 1, 0}, above[3] = {1, 3, 0};
  EXPECT_TRUE(polygon.ContainsProjected(below, half));
  EXPECT_FALSE(polygon.ContainsProjected(above, half));
}

// Pentagons in planes of chosen normals: the fitted normal is the plane's, and the
// dominant axis is that of its largest component, z before y before x.
TEST(PolygonGeometry, TheDominantAxisFollowsTheNormal) {
  struct Case {
    double n[3];
    int axis;
  };
  for (const Case& c : {Case{{0.3, 0.5, 0.81}, 2}, Case{{0.6, 0.7, 0.39}, 1}, Case{{0.8, -0.5, 0.33}, 0},
                        Case{{-0.2, -0.9, 0.39}, 1}, Case{{-0.1, 0.2, -0.97}, 2}}) {
    double n[3] = {c.n[0], c.n[1], c.n[2]};
    kernel::Vector3Normalize(n);
    // An orthonormal basis (e1, e2) of the plane, with e1 x e2 = n.
    const double helper[3] = {std::fabs(n[0]) < 0.9 ? 1.0 : 0.0, std::fabs(n[0]) < 0.9 ? 0.0 : 1.0, 0.0};
    double e1[3] = {helper[1] * n[2] - helper[2] * n[1], helper[2] * n[0] - helper[0] * n[2],
                    helper[0] * n[1] - helper[1] * n[0]};
    kernel::Vector3Normalize(e1);
    const double e2[3] = {n[1] * e1[2] - n[2] * e1[1], n[2] * e1[0] - n[0] * e1[2], n[0] * e1[1] - n[1] * e1[0]};
    std::vector<Point3> points;
    for (int i = 0; i < 5; ++i) {
      const double a = 2 * M_PI * i / 5, r = 3.0 + (i % 2);
      const double u = r * std::cos(a), v = r * std::sin(a);
      points.push_back({10 + u * e1[0] + v * e2[0], -4 + u * e1[1] + v * e2[1], 2 + u * e1[2] + v * e2[2]});
    }
    PointKernel pk(points);
    Polygon2 polygon(*pk.k, pk.shell);
    Load(polygon, {1, 2, 3, 4, 5});
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(polygon.normal[i], n[i], 1e-12);
    EXPECT_NEAR(polygon.planeTolerance, 0.0, 1e-12);
    EXPECT_EQ(polygon.dominantAxis, c.axis);
  }
}

TEST(PolygonGeometry, EdgesBetweenLoopVerticesCrossAndEdgesFromOneNeverDo) {
  // A square whose corners 1 and 3 stand above its mean plane and 2 and 4 below.
  PointKernel pk({{0, 0, 0.5}, {4, 0, -0.5}, {4, 4, 0.5}, {0, 4, -0.5}});
  const int below = pk.Add({2, 2, -3}), above = pk.Add({2, 2, 3}), aside = pk.Add({7, 2, -3}),
            aside2 = pk.Add({7, 2, 3}), low = pk.Add({2, 2, -6});
  Polygon2 polygon(*pk.k, pk.shell);
  Load(polygon, {1, 2, 3, 4});
  EXPECT_NEAR(polygon.planeTolerance, 0.5, 1e-15);
  for (const bool refine : {false, true}) {
    SCOPED_TRACE(refine);
    EXPECT_TRUE(polygon.EdgeCrosses(1, 3, refine));  // a diagonal
    EXPECT_TRUE(polygon.EdgeCrosses(4, 2, refine));
    EXPECT_FALSE(polygon.IsBorderEdge(1, 3));
    EXPECT_TRUE(polygon.EdgeCrosses(1, 2, refine));  // a border edge, which callers test first
    // From corner 1, down through the inside of the square: never a crossing.
    EXPECT_FALSE(polygon.EdgeCrosses(1, below, refine));
    EXPECT_FALSE(polygon.EdgeCrosses(above, 3, refine));
    EXPECT_TRUE(polygon.EdgeCrosses(above, below, refine));
    EXPECT_FALSE(polygon.EdgeCrosses(aside, aside2, refine));  // beside the square
    EXPECT_FALSE(polygon.EdgeCrosses(below, low, refine));     // both below the tolerance
  }
  EXPECT_TRUE(polygon.IsBorderEdge(1, 2));
  EXPECT_TRUE(polygon.IsBorderEdge(1, 4));
  EXPECT_TRUE(polygon.IsBorderEdge(4, 1));
  EXPECT_FALSE(polygon.IsBorderEdge(below, 1));
}

// A hexagon folded along a ridge at z = 1 over the square [0, 2]^2: an edge parallel to the
// mean plane meets the fold inside, which only the planes of the corners see.
TEST(PolygonGeometry, TheRefinementFindsACrossingOfAFoldedLoop) {
  PointKernel pk({{0, 0, 0}, {2, 0, 0}, {2, 1, 1}, {2, 2, 0}, {0, 2, 0}, {0, 1, 1}});
  const int a = pk.Add({1, -0.5, 0.5}), b = pk.Add({1, 1, 0.5});
  Polygon2 polygon(*pk.k, pk.shell);
  Load(polygon, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(polygon.dominantAxis, 2);
  EXPECT_FALSE(polygon.EdgeCrosses(a, b, false));
  EXPECT_TRUE(polygon.EdgeCrosses(a, b, true));
}

TEST(PolygonGeometry, NearTheBorderIsMeasuredInTheMeanPlane) {
  PointKernel pk(kSquare);
  pk.k->mesh.options.numericalResolution = 1e-3;
  Polygon2 polygon(*pk.k, pk.shell);
  Load(polygon, {1, 2, 3, 4});
  struct Case {
    double p[3];
    bool near;
  };
  for (const Case& c : {Case{{2, 0.0005, 9}, true}, Case{{2, -0.0009, -9}, true}, Case{{2, 0.002, 0}, false},
                        Case{{4.0004, 4.0004, 1}, true}, Case{{2, 2, 0}, false}, Case{{0, 2, 50}, true}}) {
    EXPECT_EQ(polygon.IsNearBorder(c.p), c.near) << c.p[0] << " " << c.p[1] << " " << c.p[2];
  }
  // The distance is compared, not its square: 0.02 is not below 1e-3 though 0.0004 is.
  const double d[3] = {2, 0.02, 0};
  EXPECT_FALSE(polygon.IsNearBorder(d));
}

TEST(Polygon2, ResetTakesTwoFreshStampsAndWrapsPast254) {
  PointKernel pk(kSquare);
  Kernel& k = *pk.k;
  test::BuildSingleTetra(k);
  Polygon2 polygon(k, pk.shell);
  polygon.Reset();  // without stamps
  EXPECT_EQ(polygon.stamp1, 0);
  EXPECT_EQ(polygon.stamp2, 1);

  ASSERT_EQ(kernel::KernelMesh::RequestTetraByteStamps(k), 0);
  k.mesh.tetraByteStamp = 10;
  kernel::TetraByteStamp(k.mesh, 1) = 9;
  polygon.Reset();
  EXPECT_EQ(polygon.stamp1, 11);
  EXPECT_EQ(polygon.stamp2, 12);
  EXPECT_EQ(k.mesh.tetraByteStamp, 12);
  EXPECT_EQ(kernel::TetraByteStamp(k.mesh, 1), 9);

  k.mesh.tetraByteStamp = 252;
  polygon.Reset();
  EXPECT_EQ(polygon.stamp2, 254);
  k.mesh.tetraByteStamp = 253;
  k.mesh.insideStamp = 200;
  kernel::TetraByteStamp(k.mesh, 1) = 253;
  polygon.Reset();  // 253 + 2 would pass 254
  EXPECT_EQ(polygon.stamp1, 1);
  EXPECT_EQ(polygon.stamp2, 2);
  EXPECT_EQ(k.mesh.tetraByteStamp, 2);
  EXPECT_EQ(kernel::TetraByteStamp(k.mesh, 1), 0);
  EXPECT_EQ(k.mesh.insideStamp, 0);  // its marks are gone
}

TEST(Polygon2, InitFromLoopResetsCopiesAndTracesInDebugDeep) {
  PointKernel pk(kSquare);
  Polygon2 polygon(*pk.k, pk.shell);
  Load(polygon, {4, 3, 2});
  const int pair[2] = {1, 2};
  kernel::KeyTable2::InsertIfAbsent(polygon.crossingEdges, pair);
  kernel::KeyTable1::Insert(polygon.bubble, pair);

  ASSERT_TRUE(polygon.InitFromLoop(ListOf({1, 2, 3, 4}), 1, 2, 3));
  EXPECT_EQ(polygon.VertexCount(), 4);
  EXPECT_EQ(polygon.crossingEdges->count, 0);
  EXPECT_EQ(polygon.bubble->count, 0);
  EXPECT_EQ(polygon.dominantAxis, -1);  // the plane is fitted by the collection
  EXPECT_EQ(polygon.triangle[2], 3);
  EXPECT_FALSE(polygon.InitFromLoop(IdList(), 1, 2, 3));

  pk.k->params.debugDeep.Set(true);
  bool loaded = false;
  EXPECT_EQ(Printed([&] { loaded = polygon.InitFromLoop(ListOf({2, 3, 4}), 7, 8, 9); }), "LList : 2 3 4\n");
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(Mentions(pk.messages, "Init of triangle : 7 8 9"));

  pk.k->params.debugDeep.isSet = false;
  try {
    polygon.InitFromLoop(ListOf({2, 3, 4}), 7, 8, 9);
    ADD_FAILURE() << "an unset debug deep must throw";
  } catch (const kernel::KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for debug deep"), std::string::npos) << e.what();
  }
}

TEST(ReductionPolygon, InitFromFrontLoadsOnePolygonOfTheFrontPerCall) {
  PointKernel pk({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {8, 0, 0}, {8, 4, 0}});
  std::unique_ptr<GeneralisedInsertionContext> front = GeneralisedInsertionContext::Resilient(*pk.k);
  for (const std::vector<int>& ids : {std::vector<int>{1, 2, 3, 4}, std::vector<int>{}, std::vector<int>{2, 5, 6, 3}}) {
    IdList* list = front->Polygon(front->NewPolygon());
    for (const int v : ids) IdList::AppendChecked(*list, v);
  }
  InsertionENR::ListIterator cursor(*front);
  ReductionPolygon polygon(*pk.k, pk.shell);
  polygon.componentCounter = 4;
  polygon.components.emplace(1, PolygonComponent(1, ListOf({9})));

  ASSERT_TRUE(polygon.InitFromFront(cursor, 1, 3, 6));
  EXPECT_EQ(polygon.VertexCount(), 4);
  EXPECT_EQ(polygon.loop.Value(polygon.loop.tail), 4);
  EXPECT_TRUE(polygon.components.empty());
  EXPECT_EQ(polygon.componentCounter, 0);
  EXPECT_EQ(polygon.dominantAxis, 2);
  EXPECT_EQ(polygon.normal[2], 1.0);

  ASSERT_TRUE(polygon.InitFromFront(cursor, 1, 3, 6));  // the empty polygon is passed over
  EXPECT_EQ(polygon.loop.Value(polygon.loop.head), 2);
  EXPECT_EQ(polygon.VertexCount(), 4);
  EXPECT_DOUBLE_EQ(polygon.centre[0], 6.0);

  EXPECT_FALSE(polygon.InitFromFront(cursor, 1, 3, 6));
  EXPECT_EQ(polygon.VertexCount(), 0);
  EXPECT_EQ(polygon.dominantAxis, -1);

  pk.k->params.debugDeep.Set(true);
  cursor.Rewind();
  bool loaded = false;
  EXPECT_EQ(Printed([&] { loaded = polygon.InitFromFront(cursor, 1, 3, 6); }), "LList : 1 2 3 4\n");
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(Mentions(pk.messages, "Init of triangle in prePolygon2 : 1 3 6"));
}

}  // namespace
}  // namespace kyt::surface
