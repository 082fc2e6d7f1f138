// The class operations a wrap mode run chains between its classification steps, on the
// wrap grid with hand-set classes and seeds: the box and seed rules, the unreachable
// flood, the definite-domain growth, the merge into the job classes, the side-class
// propagation and the gap-boundary edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/region_fixtures.hpp"
#include "support/wrap_run_fixtures.hpp"
#include "surface/wrapping/class_operations.hpp"
#include "surface/wrapping/model/job_context.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using kernel::NewWrapMode;
using kernel::NewWrap::GapBoundaryContext;
using kernel::NewWrap::WrapContext;
namespace NewWrap = kernel::NewWrap;
namespace TC = kernel::WrapTetraClass;
namespace FC = kernel::WrapTriangleClass;

const Box kMiddle = {1, 1, 1, 2, 2, 2};  // the middle cell of a 3 x 3 x 3 grid
const Box kCorner = {0, 0, 0, 1, 1, 1};  // a cell with box vertices

void AddMiddleBox(Kernel& k, int domain) {
  const int face = AddWrapTopoFace(k, 1);
  AddClosedBox(k, kMiddle, face, domain, domain);
}

int ArtificialDomain(Kernel& k) {
  const int d = AddWrapDomain(k, {});
  // A box with this domain on both sides is what the flood may cross when artificial triangles are
  // skipped; without the flag the same box stops it.
  kernel::TopoModel::Domain(k, d)->flags[kernel::kDomainArtificial] = 1;
  return d;
}

void ExpectClassInside(const WrapRun& run, const Box& box, int expected, const std::string& what) {
  const std::vector<int> tetras = TetrahedraInside(run.k(), box);
  // An empty list would let the loop pass with nothing checked. A failing ASSERT leaves just this
  // helper, so the calling test goes on.
  ASSERT_FALSE(tetras.empty()) << what;
  for (const int t : tetras) EXPECT_EQ(run.w().TetraClass(t), expected) << what << ", tetrahedron " << t;
}

TEST(WrapClassOperations, SeedsFloodsGrowthAndMerges) {
  struct Row {
    std::string name;
    std::function<void()> test;
  };
  // Each row builds its own run, so no classes carry over, and a failing ASSERT in a row's lambda
  // ends that row while later rows still run.
  const Row rows[] = {
      {"external mode: the box-touching tetrahedra and the outside are DomainDefinitely",
       [] {
         const WrapRun run = NewWrapRun(3, 3, 3, NewWrapMode::External, 0);
         // No seed is set by hand: in this mode tetrahedra with a vertex on the grid's box are
         // marked, and the middle cell [1, 2]^3 has no such vertex in a grid of side 3.
         EXPECT_EQ(NewWrap::MarkDomainSeeds(run.w()), 0);
         EXPECT_EQ(run.w().tetraClasses[0], TC::DomainDefinitely);
         ExpectClassInside(run, kCorner, TC::DomainDefinitely, "corner cell");
         ExpectClassInside(run, kMiddle, TC::Unclassified, "middle cell, no box vertex");
       }},
      {"internal mode: a box-touching domain seed ends NonDomainDefinitely",
       [] {
         const WrapRun run = NewWrapRun(3, 3, 3, NewWrapMode::InternalExplicit, 2);
         const int corner = TetrahedraInside(run.k(), kCorner)[0];
         const int middle = TetrahedraInside(run.k(), kMiddle)[0];
         run.w().domainSeeds = {corner, middle};
         EXPECT_EQ(NewWrap::MarkDomainSeeds(run.w()), 0);
         EXPECT_EQ(run.w().TetraClass(corner), TC::DomainDefinitely);
         EXPECT_EQ(run.w().tetraClasses[0], TC::Unclassified) << "the outside only in the external modes";
         // The demotion is the work of this second step: MarkDomainSeeds marks the corner seed
         // like any other, and MarkUnreachable then overrides it because it touches the box. The
         // two steps must keep this order.
         EXPECT_EQ(NewWrap::MarkUnreachable(run.w()), 0);
         EXPECT_EQ(run.w().TetraClass(corner), TC::NonDomainDefinitely);
         EXPECT_EQ(run.w().TetraClass(middle), TC::DomainDefinitely);
       }},
      {"a pocket closed by triangles and unreached by the flood is NonDomainDefinitely",
       [] {
         const WrapRun run = NewWrapRun(3, 3, 3, NewWrapMode::External, 0, [](Kernel& k) { AddMiddleBox(k, 2); });
         ASSERT_EQ(NewWrap::MarkDomainSeeds(run.w()), 0);
         // The seed is placed once the corner is already DomainDefinitely, which shows that this
         // class wins over a non-domain seed.
         run.w().nonDomainSeeds = {TetrahedraInside(run.k(), kCorner)[0]};
         EXPECT_EQ(NewWrap::MarkUnreachable(run.w()), 0);
         ExpectClassInside(run, kMiddle, TC::NonDomainDefinitely, "the pocket");
         ExpectClassInside(run, kCorner, TC::DomainDefinitely, "a DomainDefinitely non-domain seed stays");
       }},
      {"skip-artificial: the flood crosses an all-artificial triangle",
       [] {
         const WrapRun run = NewWrapRun(3, 3, 3, NewWrapMode::External, 0,
                                        [](Kernel& k) { AddMiddleBox(k, ArtificialDomain(k)); });
         // Has to be set before the flood runs. Being reached does not give a tetrahedron a class,
         // so the middle cell is still Unclassified afterwards.
         run.w().skipArtificialTriangles = 1;
         ASSERT_EQ(NewWrap::MarkDomainSeeds(run.w()), 0);
         EXPECT_EQ(NewWrap::MarkUnreachable(run.w()), 0);
         ExpectClassInside(run, kMiddle, TC::Unclassified, "reached through the artificial box");
       }},
      {"skip-artificial: the flood stops at an ordinary triangle",
       [] {
         const WrapRun run = NewWrapRun(3, 3, 3, NewWrapMode::External, 0, [](Kernel& k) {
           AddMiddleBox(k, AddWrapDomain(k, {}));
         });
         // The setting is the same as in the row before; only the domain's artificial flag is
         // absent, and that alone closes the pocket.
         run.w().skipArtificialTriangles = 1;
         ASSERT_EQ(NewWrap::MarkDomainSeeds(run.w()), 0);
         EXPECT_EQ(NewWrap::MarkUnreachable(run.w()), 0);
         ExpectClassInside(run, kMiddle, TC::NonDomainDefinitely, "behind an ordinary triangle");
       }},
      {"GrowDefiniteDomain stops at a NonDomain layer",
       [] {
         const WrapRun run = NewWrapRun(5, 1, 1, NewWrapMode::InternalExplicit, 2);
         run.SetAllClasses(TC::Domain);
         // The grid is one cell wide and high, so this layer blocks the whole passage: from the
         // seed in cell 0 growth takes cells 0 and 1, while cells 3 and 4 keep Domain although
         // they would let it through.
         run.SetClassInside({2, 0, 0, 3, 1, 1}, TC::NonDomain);
         run.w().domainSeeds = {TetrahedraInside(run.k(), {0, 0, 0, 1, 1, 1})[0]};
         EXPECT_EQ(NewWrap::GrowDefiniteDomain(run.w()), 0);
         ExpectClassInside(run, {0, 0, 0, 2, 1, 1}, TC::DomainDefinitely, "before the layer");
         ExpectClassInside(run, {2, 0, 0, 3, 1, 1}, TC::NonDomain, "the layer");
         ExpectClassInside(run, {3, 0, 0, 5, 1, 1}, TC::Domain, "behind the layer");
       }},
      {"merges into the job classes",
       [] {
         const WrapRun run = NewWrapRun(1, 1, 1, NewWrapMode::InternalExplicit, 2);
         NewWrap::JobContext job(run.k(), {});
         // GrowClasses must come first, as it provides the job's class entries that are written
         // below, one for each of the cell's six tetrahedra.
         ASSERT_EQ(job.GrowClasses(), 0);
         ASSERT_EQ(job.jobClassCount, 6);
         // The three arrays are read column by column. Domain wins over NonDomain from either
         // side, a definite class replaces Unclassified and is not replaced by it, the wrap's
         // DomainDefinitely overrides the job's NonDomainDefinitely, and InGap is kept against
         // GapAdjacent.
         const int jobClasses[] = {TC::NonDomain, TC::Domain, TC::Unclassified, TC::NonDomainDefinitely,
                                   TC::DomainDefinitely, TC::InGap};
         const int wrapClasses[] = {TC::Domain, TC::NonDomain, TC::NonDomainDefinitely, TC::DomainDefinitely,
                                    TC::Unclassified, TC::GapAdjacent};
         const int expected[] = {TC::Domain, TC::Domain, TC::NonDomainDefinitely, TC::DomainDefinitely,
                                 TC::DomainDefinitely, TC::InGap};
         for (int t = 1; t <= 6; ++t) {
           job.jobClasses[t] = jobClasses[t - 1];
           run.w().tetraClasses[t] = wrapClasses[t - 1];
         }
         EXPECT_EQ(NewWrap::MergeIntoJob(job, &run.w()), 0);
         for (int t = 1; t <= 6; ++t) EXPECT_EQ(job.jobClasses[t], expected[t - 1]) << "tetrahedron " << t;
         EXPECT_EQ(NewWrap::MergeIntoJob(job, nullptr), -1);
       }},
      {"a mesh with no live tetrahedron changes nothing",
       [] {
         const WrapRun run = NewWrapRun(1, 1, 1, NewWrapMode::InternalExplicit, 2);
         for (int t = 1; t <= run.k().mesh.tetraCount; ++t) kernel::TetraVertices(run.k().mesh, t)[0] = 0;
         // Deleted tetrahedra are passed over, so even filling Unclassified entries with Domain
         // writes nothing. Entry 0 stays as well, because the mode is internal.
         EXPECT_EQ(NewWrap::FillUnclassified(run.w(), TC::Domain), 0);
         EXPECT_EQ(NewWrap::MarkDomainSeeds(run.w()), 0);
         EXPECT_EQ(NewWrap::MarkUnreachable(run.w()), 0);
         EXPECT_EQ(NewWrap::GrowDefiniteDomain(run.w()), 0);
         for (int t = 0; t <= run.w().tetraClassCount; ++t) EXPECT_EQ(run.w().tetraClasses[t], TC::Unclassified);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.test();
  }
}

// A 3 x 3 x 3 grid with a plate of two triangles in the plane z = 1, every tetrahedron
// Domain.
WrapRun PlateRun() {
  WrapRun run = NewWrapRun(3, 3, 3, NewWrapMode::InternalExplicit, 2, [](Kernel& k) {
    // The temporary array lives until the end of this statement, so its pointer is good only for
    // the call.
    AddWrapSurface(k, {1, 1, 1, 2, 2, 1}, std::array<double, 3>{1.5, 1.5, 2}.data(), AddWrapTopoFace(k, 1), 2, 2);
  });
  run.SetAllClasses(TC::Domain);
  return run;
}

// Entry 0, the outside, is included, hence the + 1. With two pointers the braces pick the vector's
// range constructor, as a pointer does not convert to int.
std::vector<int> Classes(const WrapContext& w) { return {w.tetraClasses, w.tetraClasses + w.tetraClassCount + 1}; }

TEST(WrapClassOperations, PropagateSideClasses) {
  {
    SCOPED_TRACE("Gap and PotentiallyGap sides");
    const WrapRun run = PlateRun();
    const auto [first, second] = TetrasOfTriangle(run.k(), 1);
    // A 0 would mean no tetrahedron on that side, and the edits to the expected classes below
    // would then land on entry 0.
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    run.w().firstSideClasses[1] = FC::Gap;
    run.w().secondSideClasses[1] = FC::PotentiallyGap;
    // The whole array is compared with just two entries changed by hand, so a class written
    // anywhere else fails the test.
    std::vector<int> expected = Classes(run.w());
    expected[first] = TC::GapAdjacent;
    expected[second] = TC::NonDomain;
    EXPECT_EQ(NewWrap::PropagateSideClasses(run.w()), 0);
    EXPECT_EQ(Classes(run.w()), expected);
    EXPECT_FALSE(kernel::KernelMesh::HasEdgeTriangleLists(run.k()));
  }
  {
    SCOPED_TRACE("a NotGap edge ring promotes the whole shell");
    const WrapRun run = PlateRun();
    for (const int f : {1, 2}) run.w().firstSideClasses[f] = run.w().secondSideClasses[f] = FC::NotGap;
    EXPECT_EQ(NewWrap::PropagateSideClasses(run.w()), 0);
    // The shell of every plate edge: the tetrahedra holding both its ends.
    const int* a = kernel::TriangleVertices(run.k().mesh, 1);
    for (int i = 0; i < 3; ++i) {
      const int u = a[i], v = a[(i + 1) % 3];
      int shell = 0;
      // The shell is found by comparing vertex ids over all tetrahedra, so the check needs no
      // neighbour links.
      for (int t = 1; t <= run.k().mesh.tetraCount; ++t) {
        const int* tv = kernel::TetraVertices(run.k().mesh, t);
        if (std::count(tv, tv + 4, u) == 0 || std::count(tv, tv + 4, v) == 0) continue;
        ++shell;
        EXPECT_EQ(run.w().TetraClass(t), TC::DomainDefinitely) << "edge " << u << "-" << v << ", tetrahedron " << t;
      }
      EXPECT_GE(shell, 3);
    }
    // This cell shares the plate's corner (1, 1, 1) but holds no plate edge, and touching a vertex
    // is not enough to be promoted.
    ExpectClassInside(run, kCorner, TC::Domain, "away from the plate");
  }
  {
    SCOPED_TRACE("NotGap facing a NonDomainDefinitely tetrahedron changes nothing");
    const WrapRun run = PlateRun();
    const int first = TetrasOfTriangle(run.k(), 1).first;
    // With this class on the marked side, NotGap must neither overwrite the definite class nor
    // promote the tetrahedra around the triangle's edges.
    run.w().tetraClasses[first] = TC::NonDomainDefinitely;
    run.w().firstSideClasses[1] = FC::NotGap;
    const std::vector<int> before = Classes(run.w());
    EXPECT_EQ(NewWrap::PropagateSideClasses(run.w()), 0);
    EXPECT_EQ(Classes(run.w()), before);
  }
}

TEST(WrapClassOperations, MarkGapBoundaryEdgesMarksTheBorderOfAGapStrip) {
  // A 3 x 3 plate of NotGap triangles in z = 1 whose middle row of cells is Gap.
  const WrapRun run = NewWrapRun(5, 5, 2, NewWrapMode::InternalExplicit, 2, [](Kernel& k) {
    AddWrapSurface(k, {1, 1, 1, 4, 4, 1}, std::array<double, 3>{2, 2, 2}.data(), AddWrapTopoFace(k, 1), 2, 2);
  });
  const kernel::MeshStore& m = run.k().mesh;
  const auto y = [&](int v) { return kernel::VertexPoint(m, v)[1]; };
  for (int f = 1; f <= m.triangleCount; ++f) {
    const int* fv = kernel::TriangleVertices(m, f);
    // Lattice coordinates are whole numbers, so the row between y = 2 and y = 3 can be tested
    // exactly: a triangle over [1, 2] has lo = 1 and stays NotGap.
    const double lo = std::min({y(fv[0]), y(fv[1]), y(fv[2])}), hi = std::max({y(fv[0]), y(fv[1]), y(fv[2])});
    run.w().triangleClasses[f] = lo >= 2 && hi <= 3 ? FC::Gap : FC::NotGap;
  }
  // The constructor works out the edge bits from the triangle classes, so those have to be filled
  // in before it.
  const GapBoundaryContext gap(run.k(), &run.w());
  int bits = 0;
  for (int e = 1; e <= m.edgeCount; ++e) {
    const bool committed = GapBoundaryContext::HasEdgeBit(gap.committedGapEdges, e);
    // A new context starts with its working set equal to the committed one.
    EXPECT_EQ(committed, GapBoundaryContext::HasEdgeBit(gap.workingGapEdges, e)) << "edge " << e;
    const int* ev = kernel::EdgeVertices(m, e);
    // Border edges run along x at y = 2 or y = 3, where a Gap triangle meets a NotGap one.
    // Diagonals inside the strip have ends at different y, and so do the strip's short ends at x =
    // 1 and x = 4, where no NotGap triangle lies opposite.
    const bool border = y(ev[0]) == y(ev[1]) && (y(ev[0]) == 2 || y(ev[0]) == 3) &&
                        kernel::VertexPoint(m, ev[0])[2] == 1 && kernel::VertexPoint(m, ev[1])[2] == 1;
    EXPECT_EQ(committed, border) << "edge " << e;
    bits += committed ? 1 : 0;
  }
  EXPECT_EQ(bits, 6) << "three cells on each long side of the strip";
  EXPECT_FALSE(kernel::KernelMesh::HasEdgeTriangleLists(run.k()));

  // Without a wrap context there are no triangle classes to read, so the class pointer is null and
  // the edge set empty.
  const GapBoundaryContext empty(run.k(), nullptr);
  EXPECT_EQ(empty.committedTriangleClasses, nullptr);
  EXPECT_TRUE(empty.committedGapEdges.empty());
}

}  // namespace
}  // namespace kyt::test
