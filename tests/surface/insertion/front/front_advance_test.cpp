// The front advancing over a missing triangle: new apexes, a split, closes; the cursor
// over all polygons; the link table of the created triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "front_fixture.hpp"
#include "surface/insertion/containers/entity_multi_table.hpp"

namespace kyt::surface::front_test {
namespace {

using InsertionENR::ListIterator;

// The missing triangle a (1), b (2), c (3); p1 (4) inside it and p2 (5) inside (p1, b, c),
// both mesh vertices on its plane.
FrontMesh TriangleWithInnerPoints() {
  return BuildFrontMesh({{{0, 0}, {8, 0}, {0, 8}}, {{1, 2, 3}}, {}, {{2, 2}, {3.25, 3.25}}});
}

// Puts the cursor on vertex v of polygon p.
void MoveTo(ListIterator& it, int p, int v) {
  it.Rewind();
  while (it.NextPolygon() && it.polygon() != p) {
  }
  ASSERT_EQ(it.polygon(), p);
  while (it.Advance()) {
    if (it.Current() == v) return;
  }
  FAIL() << "vertex " << v << " not in polygon " << p;
}

std::set<std::vector<int>> Triangles(const kernel::KeyTable3& t) {
  std::set<std::vector<int>> out;
  for (int e = 1; e <= t.count; ++e) {
    std::vector<int> tri(t.keys + 3 * e, t.keys + 3 * e + 3);
    std::sort(tri.begin(), tri.end());
    out.insert(tri);
  }
  return out;
}

double AreaOf(const GeneralisedInsertionContext& c, const std::set<std::vector<int>>& triangles) {
  double sum = 0;
  for (const auto& t : triangles) sum += kernel::TriangleArea(c.Point(t[0]), c.Point(t[1]), c.Point(t[2]));
  return sum;
}

TEST(FrontAdvance, AScriptedFrontTilesTheTriangleWithNewApexesASplitAndCloses) {
  for (const FrontForm form : {FrontForm::Plain, FrontForm::Resilient}) {
    SCOPED_TRACE(FormName(form));
    FrontMesh mesh = TriangleWithInnerPoints();
    auto c = MakeContext(mesh.kernel(), form);
    ASSERT_TRUE(c->BuildPolygons(1, 2, 3));
    ListIterator it(*c);

    MoveTo(it, 1, 1);  // edge (a, b), new apex p1
    c->AdvanceFront(it, 4);
    EXPECT_EQ(c->PolygonVertices(1), (std::vector<int>{1, 4, 2, 3}));
    EXPECT_EQ(c->frontEdgeCount, 4);
    MoveTo(it, 1, 2);  // edge (b, c), new apex p2
    c->AdvanceFront(it, 5);
    EXPECT_EQ(c->PolygonVertices(1), (std::vector<int>{1, 4, 2, 5, 3}));
    EXPECT_EQ(c->frontEdgeCount, 5);
    EXPECT_EQ(c->frontVertices->count, 2);

    // Edge (p2, c) with p1, on the front but next to neither: the polygon splits.
    MoveTo(it, 1, 5);
    c->AdvanceFront(it, 4);
    EXPECT_EQ(c->frontEdgeCount, 6);
    ASSERT_EQ(c->polygonCount, 2);
    EXPECT_EQ(c->PolygonVertices(1), (std::vector<int>{4, 2, 5}));
    EXPECT_EQ(c->PolygonVertices(2), (std::vector<int>{3, 1, 4}));
    EXPECT_EQ(RowPolygons(*c, 4), (std::vector<int>{1, 2}));
    EXPECT_EQ(RowPolygons(*c, 3), (std::vector<int>{2}));
    // The cursor walks both polygons.
    std::vector<int> walked;
    it.Rewind();
    while (it.Next()) walked.push_back(it.Current());
    EXPECT_EQ(walked, (std::vector<int>{4, 2, 5, 3, 1, 4}));

    // Each three-vertex polygon closes: emptied, front edges - 3, the triangle recorded.
    MoveTo(it, 1, 4);
    c->AdvanceFront(it, 5);
    EXPECT_EQ(c->Polygon(1)->head, 0);
    EXPECT_EQ(c->frontEdgeCount, 3);
    EXPECT_FALSE(c->IsFrontVertex(5));
    MoveTo(it, 2, 3);
    c->AdvanceFront(it, 4);
    EXPECT_EQ(c->frontEdgeCount, 0);
    it.Rewind();
    EXPECT_FALSE(it.Next());

    // The created triangles tile the missing one.
    const std::set<std::vector<int>> made = Triangles(*c->triangleTable);
    EXPECT_EQ(made, (std::set<std::vector<int>>{{1, 2, 4}, {2, 3, 5}, {3, 4, 5}, {2, 4, 5}, {1, 3, 4}}));
    EXPECT_NEAR(AreaOf(*c, made), c->triangleArea, 1e-12 * c->triangleArea);
    EXPECT_NEAR(c->insertedArea, c->triangleArea, 1e-12 * c->triangleArea);
    // Every created edge is used by two triangles or by one and the boundary.
    for (int e = 1; e <= c->edgeTable->count; ++e) EXPECT_EQ(c->edgeTable->values[e], 2) << e;

    // The link table gives the same triangles back.
    auto links = EntityMultiTable::BuildFromTriangles(mesh.kernel(), *c);
    kernel::KeyTable3* back = kernel::KeyTable3::Create(11, 11);
    EntityMultiTable::CollectTriangles(*links, back);
    EXPECT_EQ(Triangles(*back), made);
    kernel::KeyTable3::Free(back);

    // p2's triangles move to p1; those that also hold p1 are dropped.
    EntityMultiTable::ReplaceVertex(*links, 5, 4);
    kernel::KeyTable3* moved = kernel::KeyTable3::Create(11, 11);
    EntityMultiTable::CollectTriangles(*links, moved);
    const std::set<std::vector<int>> after = Triangles(*moved);
    EXPECT_EQ(after, (std::set<std::vector<int>>{{1, 2, 4}, {1, 3, 4}, {2, 3, 4}}));
    EXPECT_NEAR(AreaOf(*c, after), c->triangleArea, 1e-12 * c->triangleArea);
    kernel::KeyTable3::Free(moved);

    // The neighbours of p1 in the link table.
    kernel::MultiMap set(11, 11, 1, 1);
    EntityMultiTable::CollectNeighbours(*links, 4, set);
    std::vector<int> around(set.keys + 1, set.keys + 1 + set.count);
    std::sort(around.begin(), around.end());
    EXPECT_EQ(around, (std::vector<int>{1, 2, 3}));
  }
}

// An apex that shares one front edge takes the middle vertex off the front.
TEST(FrontAdvance, AnApexOnOneNeighbouringFrontEdgeTakesTheVertexBetweenThemOff) {
  FrontMesh mesh = TriangleWithInnerPoints();
  auto c = GeneralisedInsertionContext::Plain(mesh.kernel());
  ASSERT_TRUE(c->BuildPolygons(1, 2, 3));
  ListIterator it(*c);
  MoveTo(it, 1, 1);
  c->AdvanceFront(it, 4);  // (1, 4, 2, 3)
  MoveTo(it, 1, 2);        // edge (b, c); (p1, b) is a front edge
  c->AdvanceFront(it, 4);
  EXPECT_EQ(c->PolygonVertices(1), (std::vector<int>{1, 4, 3}));
  EXPECT_EQ(c->frontEdgeCount, 3);
  EXPECT_FALSE(c->IsFrontVertex(2));
  MoveTo(it, 1, 3);  // edge (c, a): p1 closes the polygon
  c->AdvanceFront(it, 4);
  EXPECT_EQ(c->frontEdgeCount, 0);
  EXPECT_NEAR(c->insertedArea, c->triangleArea, 1e-12 * c->triangleArea);
}

TEST(FrontAdvance, AFrontEdgeMissingFromTheEdgeTableThrowsTheFormsException) {
  for (const FrontForm form : {FrontForm::Plain, FrontForm::Resilient}) {
    SCOPED_TRACE(FormName(form));
    FrontMesh mesh = TriangleWithInnerPoints();
    auto c = MakeContext(mesh.kernel(), form);
    ASSERT_TRUE(c->BuildPolygons(1, 2, 3));
    const int pair[2] = {1, 2};
    ASSERT_EQ(kernel::KeyTable2::Remove(c->edgeTable.get(), pair), 1);
    ListIterator it(*c);
    MoveTo(it, 1, 1);
    try {
      c->AdvanceFront(it, 4);
      FAIL() << "no exception";
    } catch (const SurfaceException& e) {
      EXPECT_EQ(form, FrontForm::Plain);
      EXPECT_STREQ(e.what(), "KYTSurface-Exception : Edge not found in Polygon...");
    } catch (const kernel::KernelException& e) {
      EXPECT_EQ(form, FrontForm::Resilient);
      EXPECT_NE(std::string(e.what()).find("Edge not found in Polygon..."), std::string::npos);
    }
  }
}

TEST(FrontAdvance, TheCursorSkipsEmptyPolygonsAndGivesTheClosingPair) {
  FrontMesh mesh = TriangleWithInnerPoints();
  auto c = GeneralisedInsertionContext::Resilient(mesh.kernel());
  ASSERT_TRUE(c->BuildPolygons(1, 2, 3));
  ListIterator it(*c);
  int v = -1, w = -1;
  it.CurrentPair(&v, &w);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(it.Current(), 0);
  ASSERT_TRUE(it.NextPolygon());
  EXPECT_FALSE(it.NextPolygon());
  it.Rewind();
  ASSERT_TRUE(it.Next());
  ASSERT_TRUE(it.Advance());
  ASSERT_TRUE(it.Advance());
  it.CurrentPair(&v, &w);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(w, 1);  // the polygon's first vertex after its last
  EXPECT_FALSE(it.Advance());
}

}  // namespace
}  // namespace kyt::surface::front_test
