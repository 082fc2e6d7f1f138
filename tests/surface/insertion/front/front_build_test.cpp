// The front of a missing triangle built from the mesh, in both forms: the chain of its
// sides with their split vertices, the spikes removed, the split into simple polygons, the
// tables and the triangle data; and the context's construction under allocation failures.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/diagnostics/log.hpp"
#include "front_fixture.hpp"

namespace kyt::surface::front_test {
namespace {

// Whether some message ends with `text` (whatever the process prefix).
bool Logged(const test::MessageCapture& messages, const std::string& text) {
  for (const std::string& d : messages.Descriptions()) {
    if (d.size() >= text.size() && d.compare(d.size() - text.size(), text.size(), text) == 0) return true;
  }
  return false;
}

struct BuildCase {
  std::string name;
  FrontMeshLayout layout;
  std::array<int, 3> triangle;
  bool built;
  std::vector<std::vector<int>> polygons;  // as cyclic sequences, any numbering
  int frontEdges;
  int splitVertices;
};

std::vector<BuildCase> BuildCases() {
  std::vector<BuildCase> rows;
  // Three present sides: the loop is the triangle itself.
  rows.push_back({"three present sides",
                  {{{0, 0}, {4, 0}, {0, 4}}, {{1, 2, 3}}, {}, {}},
                  {1, 2, 3},
                  true,
                  {{1, 2, 3}},
                  3,
                  0});
  // A side split twice: s1 (4) on (a, b), s2 (5) on (a, s1); the loop a s2 s1 b c.
  rows.push_back({"a side split twice",
                  {{{0, 0}, {4, 0}, {2, 3}, {2, 0}, {1, 0}}, {{1, 5, 4, 2, 3}}, {{1, 2, 4}, {1, 4, 5}}, {}},
                  {1, 2, 3},
                  true,
                  {{1, 5, 4, 2, 3}},
                  5,
                  2});
  // A chain through v (3) twice: (a, b) split at w (2)... ids: a 1, w 2, v 3, x 4, b 5,
  // c 6, y 7. Splits: (a, b) -> w, (w, b) -> v, (v, b) -> x, (c, a) -> v, (c, v) -> y.
  // The chain a w v x b c y v: two polygons sharing v.
  rows.push_back({"a chain through one vertex twice",
                  {{{-2, 1}, {-2, -1}, {0, 0}, {1, -1}, {2, -1}, {2, 1}, {1, 1}},
                   {{1, 2, 3}, {3, 4, 5, 6, 7}},
                   {{1, 5, 2}, {2, 5, 3}, {3, 5, 4}, {6, 1, 3}, {6, 3, 7}},
                   {}},
                  {1, 5, 6},
                  true,
                  {{1, 2, 3}, {3, 4, 5, 6, 7}},
                  8,
                  5});
  // (c, a) of the triangle (1, 2, 3) is no mesh edge: the fan of the square 1 2 3 4 has
  // only the square's sides and the spokes to its centre.
  rows.push_back({"a side in no tetrahedron",
                  {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 2, 3, 4}}, {}, {}},
                  {1, 2, 3},
                  false,
                  {},
                  0,
                  0});
  return rows;
}

TEST(FrontBuild, EveryCaseGivesItsPolygonsInBothForms) {
  for (const FrontForm form : {FrontForm::Plain, FrontForm::Resilient}) {
    for (const BuildCase& row : BuildCases()) {
      SCOPED_TRACE(std::string(FormName(form)) + ": " + row.name);
      FrontMesh mesh = BuildFrontMesh(row.layout);
      auto c = MakeContext(mesh.kernel(), form);
      mesh.run->messages.Clear();
      testing::internal::CaptureStdout();
      const bool built = c->BuildPolygons(row.triangle[0], row.triangle[1], row.triangle[2]);
      const std::string printed = testing::internal::GetCapturedStdout();
      ASSERT_EQ(built, row.built);
      if (!built) {
        const bool plain = form == FrontForm::Plain;
        EXPECT_EQ(printed.empty(), plain);
        EXPECT_EQ(Logged(mesh.run->messages, "Triangle edge is not on surface and we did not find a tetra with it"), !plain);
        EXPECT_EQ(Logged(mesh.run->messages, "vv : 3 1"), !plain);
        if (!plain) {
          EXPECT_EQ(printed, "1 2 3 \n");
        }
        continue;
      }
      EXPECT_EQ(CanonicalSorted(Polygons(*c)), CanonicalSorted(row.polygons));
      EXPECT_EQ(c->frontEdgeCount, row.frontEdges);
      EXPECT_EQ(c->splitVertexCount, row.splitVertices);
      EXPECT_EQ(c->duplicateEdgeCount, 0);
      // Every polygon vertex's row holds 0 and the index of each polygon it is in.
      for (int p = 1; p <= c->polygonCount; ++p) {
        for (const int v : c->PolygonVertices(p)) {
          EXPECT_NE(kernel::MultiMap::Find(*c->vertexTable, v, 0), 0);
          EXPECT_NE(kernel::MultiMap::Find(*c->vertexTable, v, p), 0);
          EXPECT_TRUE(c->IsFrontVertex(v));
        }
      }
      for (const auto& polygon : Polygons(*c)) {
        for (std::size_t i = 0; i < polygon.size(); ++i) {
          const int pair[2] = {polygon[i], polygon[(i + 1) % polygon.size()]};
          const int e = kernel::KeyTable2::Find(c->edgeTable.get(), pair);
          ASSERT_NE(e, 0);
          EXPECT_EQ(c->edgeTable->values[e], 1);
        }
      }
    }
  }
}

TEST(FrontBuild, TheSharedVertexRowHoldsBothPolygonIndices) {
  const BuildCase row = BuildCases()[2];
  for (const FrontForm form : {FrontForm::Plain, FrontForm::Resilient}) {
    SCOPED_TRACE(FormName(form));
    FrontMesh mesh = BuildFrontMesh(row.layout);
    auto c = MakeContext(mesh.kernel(), form);
    ASSERT_TRUE(c->BuildPolygons(1, 5, 6));
    EXPECT_EQ(RowPolygons(*c, 3), (std::vector<int>{1, 2}));
    EXPECT_EQ(RowPolygons(*c, 2).size(), 1u);
  }
}

// The triangle data: the box of the polygons widened by 1e-6, the corners pushed out by
// 1e-6 of their offset from the centroid, the unit normal, the dominant axis (ties to the
// lower index), the orientation sign and the area.
TEST(FrontBuild, TheTriangleDataFollowTheMissingTriangle) {
  FrontMesh mesh = BuildFrontMesh({{{0, 0}, {4, 0}, {0, 4}}, {{1, 2, 3}}, {}, {}});
  auto c = GeneralisedInsertionContext::Plain(mesh.kernel());
  ASSERT_TRUE(c->BuildPolygons(1, 2, 3));
  EXPECT_EQ(c->dominantAxis, 2);
  EXPECT_EQ(c->normal[2], 1.0);
  EXPECT_EQ(c->orientationSign, 1.0);
  EXPECT_DOUBLE_EQ(c->triangleArea, 8 * kUnit * kUnit);
  EXPECT_EQ(c->insertedArea, 0.0);
  EXPECT_EQ(c->boxMin[0], -1e-6);
  EXPECT_EQ(c->boxMax[1], 4 * kUnit + 1e-6);
  EXPECT_DOUBLE_EQ(c->centroid[0], 4 * kUnit / 3);
  EXPECT_DOUBLE_EQ(c->enlarged[1][0], 4 * kUnit + (4 * kUnit - 4 * kUnit / 3) * 1e-6);
  // The reverse triangle has the other sign.
  auto r = GeneralisedInsertionContext::Plain(mesh.kernel());
  ASSERT_TRUE(r->BuildPolygons(1, 3, 2));
  EXPECT_EQ(r->orientationSign, -1.0);
  // With EnforceNumericalResolution on, the resilient box is widened by 2.000001 x res.
  mesh.kernel().mesh.options.enforceNumericalResolution = 1;
  mesh.kernel().mesh.options.numericalResolution = 3.0;
  auto w = GeneralisedInsertionContext::Resilient(mesh.kernel());
  ASSERT_TRUE(w->BuildPolygons(1, 2, 3));
  EXPECT_DOUBLE_EQ(w->boxMin[0], -2.000001 * 3.0);
}

// The chain steps on their own: spikes go, and both splits give the same polygons as
// cyclic sequences.
TEST(FrontBuild, SpikesGoAndTheTwoSplitsAgree) {
  std::vector<int> spike = {1, 2, 7, 2, 3, 4};  // out to 7 and back
  GeneralisedInsertionContext::RemoveSpikes(spike);
  EXPECT_EQ(spike, (std::vector<int>{1, 2, 3, 4}));
  std::vector<int> folded = {1, 2, 1};
  GeneralisedInsertionContext::RemoveSpikes(folded);
  EXPECT_LT(folded.size(), 3u);

  const std::vector<std::vector<int>> chains = {
      {1, 2, 3},
      {1, 5, 4, 2, 3},
      {1, 2, 3, 4, 5, 6, 7, 3},        // through 3 twice
      {1, 2, 9, 3, 4, 9, 5, 6, 9},     // through 9 three times
      {9, 1, 2, 9, 3, 4},              // the pinch first
  };
  for (const std::vector<int>& chain : chains) {
    SCOPED_TRACE(::testing::PrintToString(chain));
    std::vector<std::vector<int>> counts, pinches;
    ASSERT_TRUE(GeneralisedInsertionContext::SplitByCounts(chain, counts));
    GeneralisedInsertionContext::SplitByPinches(chain, pinches);
    EXPECT_EQ(CanonicalSorted(counts), CanonicalSorted(pinches));
    std::size_t total = 0;
    for (const auto& p : pinches) total += p.size();
    EXPECT_GE(total, chain.size());
  }
  std::vector<std::vector<int>> two;
  GeneralisedInsertionContext::SplitByPinches({1, 2, 3, 4, 5, 6, 7, 3}, two);
  EXPECT_EQ(CanonicalSorted(two), (std::vector<std::vector<int>>{{1, 2, 3}, {3, 4, 5, 6, 7}}));
}

// Split records that lead round in a circle end the walk instead of growing the chain.
TEST(FrontBuild, CircularSplitRecordsAreRefused) {
  // (a, b) split at s and (s, b) split at a: the chain a s a b would split (a, b) again.
  FrontMesh mesh = BuildFrontMesh({{{0, 0}, {4, 0}, {0, 4}, {2, 0}}, {{1, 4, 2, 3}}, {{1, 2, 4}, {4, 2, 1}}, {}});
  auto c = GeneralisedInsertionContext::Plain(mesh.kernel());
  EXPECT_FALSE(c->BuildPolygons(1, 2, 3));
}

TEST(FrontBuild, FrontVerticesAreCopiedAndThePolygonsGrow) {
  FrontMesh mesh = BuildFrontMesh({{{0, 0}, {4, 0}, {0, 4}}, {{1, 2, 3}}, {}, {}});
  auto c = GeneralisedInsertionContext::Resilient(mesh.kernel());
  EXPECT_EQ(c->polygonCapacity, 0);
  c->GrowPolygons();
  EXPECT_EQ(c->polygonCapacity, 11);
  c->GrowPolygons();
  EXPECT_EQ(c->polygonCapacity, 11 + 2 + 11);
  kernel::IntList::Append(c->frontVertices.get(), 7);
  kernel::IntList::Append(c->frontVertices.get(), 9);
  kernel::IntList* out = kernel::IntList::Create(1);
  c->CopyFrontVertices(out);
  ASSERT_EQ(out->count, 2);
  EXPECT_EQ(out->data[1], 9);
  kernel::IntList::Free(out);
  c->Clear();
  EXPECT_EQ(c->polygonCount, 0);
  EXPECT_EQ(c->vertexTable, nullptr);
}

// Every allocation of the constructor failing in turn: each run that reached the failing
// allocation throws std::bad_alloc (the sanitizer build checks that nothing leaks), and
// the first run that did not reach it builds the context.
TEST(FrontBuild, AFailedAllocationInTheConstructorThrowsAndLeaksNothing) {
  std::unique_ptr<kernel::Kernel> k = test::NewKernel();
  for (const FrontForm form : {FrontForm::Plain, FrontForm::Resilient}) {
    SCOPED_TRACE(FormName(form));
    int allocations = 0;
    for (int fail = 1; fail < 200 && allocations == 0; ++fail) {
      SCOPED_TRACE(fail);
      bool threw = false, built = false;
      int attempts = 0;
      {
        kernel::ScopedAllocFailure failure(fail);
        try {
          built = MakeContext(*k, form) != nullptr;
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        attempts = kernel::AllocFailureInjector::Attempts();
      }
      if (attempts < fail) {
        EXPECT_TRUE(built);
        allocations = attempts;
      } else {
        EXPECT_TRUE(threw) << "a failed allocation went unreported";
      }
    }
    EXPECT_GT(allocations, 5);
  }
}

}  // namespace
}  // namespace kyt::surface::front_test
