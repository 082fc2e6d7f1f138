// The gap passes and their drivers on two plates one cell apart in a column of cubes, on a
// closed box of one cell and on a plate with a sliver.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "host/tarnvelt/gamma_reader.h"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "support/wrap_fixtures.hpp"
#include "surface/wrapping/gaps/gap_fixture.hpp"
#include "surface/wrapping/gaps/gap_passes.hpp"
#include "surface/wrapping/model/wrap_context.hpp"

namespace kyt::test {
namespace {

// The plates are one unit apart, so an offset of 2.0 reaches across and 0.5 does not. The upper
// plate's domains are artificial and the context's domain id is 0, so just the lower triangles act
// as sources and the upper ones can only be hit.
TEST(WrapGapPasses, OffsetTriangleOnParallelPlates) {
  struct Row {
    const char* name;
    double gap;
    bool found;
  };
  for (const Row row : {Row{"plates at half the gap", 2.0, true}, Row{"plates at twice the gap", 0.5, false}}) {
    SCOPED_TRACE(row.name);
    Plates p;
    auto c = p.Context(NewWrapMode::InternalImplicit, row.gap);
    ASSERT_EQ(NewWrap::ClassifyByOffsetTriangle(*c, row.gap), 0);
    for (const int s : p.lower) {
      EXPECT_EQ(c->TriangleClass(s), row.found ? Tri::Gap : Tri::Unclassified) << "source " << s;
    }
    for (const int s : p.upper) {
      EXPECT_EQ(c->TriangleClass(s), row.found ? Tri::PotentiallyGap : Tri::Unclassified) << "hit " << s;
    }
    // The sides facing the cube between the plates; the outer sides are untouched.
    int gapSides = 0, potentialSides = 0, unclassifiedSides = 0;
    // Both sides of all four triangles are counted, eight in total. Exact counts of two also catch
    // a class written to an outer side, without the test having to know which stored side faces
    // the middle cube.
    for (int s = 1; s <= c->triangleClassCount; ++s) {
      for (const int side : {c->FirstSideClass(s), c->SecondSideClass(s)}) {
        gapSides += side == Tri::Gap ? 1 : 0;
        potentialSides += side == Tri::PotentiallyGap ? 1 : 0;
        unclassifiedSides += side == Tri::Unclassified ? 1 : 0;
      }
    }
    EXPECT_EQ(gapSides, row.found ? 2 : 0);
    EXPECT_EQ(potentialSides, row.found ? 2 : 0);
    EXPECT_EQ(TetrasOfClass(*c, Tet::InGap), row.found ? kBetween : std::set<int>{});
    EXPECT_TRUE(HasLine(p.Lines(), row.found ? " - OffsetTriangle classified 2 triangles as Gap-triangles and 6 tetras as InGap"
                                             : " - OffsetTriangle classified 0 triangles as Gap-triangles and 0 tetras as InGap"));
    EXPECT_TRUE(p.progress.empty()) << "the pass reports no progress";
  }
}

// The same geometry gives a different result here than in the single pass: the upper triangles,
// which that pass leaves PotentiallyGap, end as Gap when the legacy driver has run.
TEST(WrapGapPasses, OffsetTriangleThroughTheLegacyDriverPromotesTheHitsToo) {
  Plates p(true, 5);
  auto c = p.Context(NewWrapMode::InternalImplicit, 2.0);
  ASSERT_EQ(NewWrap::ClassifyGapsLegacy(*c), 0);
  for (const int s : p.lower) EXPECT_EQ(c->TriangleClass(s), Tri::Gap) << "source " << s;
  for (const int s : p.upper) EXPECT_EQ(c->TriangleClass(s), Tri::Gap) << "hit " << s;
  EXPECT_EQ(TetrasOfClass(*c, Tet::InGap), kBetween);
  for (int s = 1; s <= c->triangleClassCount; ++s) {
    EXPECT_NE(c->TriangleClass(s), Tri::Unclassified);
    EXPECT_NE(c->FirstSideClass(s), Tri::Unclassified);
    EXPECT_NE(c->SecondSideClass(s), Tri::Unclassified);
  }
  // The OffsetTriangle line comes last, after the finalisation.
  const std::vector<std::string> lines = p.Lines();
  ASSERT_FALSE(lines.empty());
  // Calling rfind with position 0 can match just at the start of the string, so this is a prefix
  // test. The counts in the line are left open.
  EXPECT_EQ(lines.back().rfind(" - OffsetTriangle classified ", 0), 0u) << lines.back();
  EXPECT_EQ(p.progress, std::vector<double>{62.0});
}

TEST(WrapGapPasses, MinDistance) {
  struct Row {
    const char* name;
    NewWrapMode mode;
    std::vector<std::pair<int, int>> preset;  // (tetrahedron, class)
    bool lowerSidesGap;                        // the lower sides facing between already Gap
    int T, N;
    std::set<int> nonDomain;
  };
  // T counts sources and hits together, two lower plus two upper triangles. N counts the
  // tetrahedra changed: with 11 and 12 preset to DomainDefinitely in InternalExplicit the hits
  // still count, so T stays 4, but those two keep their class and N falls from 6 to 4.
  const Row rows[] = {
      {"both lower faces find both upper triangles", NewWrapMode::InternalImplicit, {}, false, 4, 6, kBetween},
      {"a source side already Gap is not searched from", NewWrapMode::InternalImplicit, {}, true, 0, 0, {}},
      {"hits only on DomainDefinitely tetrahedra count nothing",
       NewWrapMode::InternalImplicit,
       {{11, Tet::DomainDefinitely}, {12, Tet::DomainDefinitely}},
       false,
       0,
       0,
       {}},
      {"... but count in mode 3",
       NewWrapMode::InternalExplicit,
       {{11, Tet::DomainDefinitely}, {12, Tet::DomainDefinitely}},
       false,
       4,
       4,
       {7, 8, 9, 10}},
      {"only Domain tetrahedra change",
       NewWrapMode::InternalImplicit,
       {{8, Tet::NonDomainDefinitely}, {10, Tet::InGap}},
       false,
       4,
       4,
       {7, 9, 11, 12}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Plates p;
    auto c = p.Context(row.mode, 2.0);
    for (const auto& [t, cls] : row.preset) c->tetraClasses[t] = cls;
    if (row.lowerSidesGap) {
      // Both sides are set, so the row does not depend on which one faces the middle cube. The
      // whole-triangle class stays Unclassified, which shows that the search looks at the side
      // class. As the upper plate is no source either, nothing is found.
      for (const int s : p.lower) c->firstSideClasses[s] = c->secondSideClasses[s] = Tri::Gap;
    }
    ASSERT_EQ(NewWrap::ClassifyByMinDistance(*c, 2.0), 0);
    EXPECT_TRUE(HasLine(p.Lines(), " - MinDistance classified " + std::to_string(row.T) +
                                       " triangles as PotentiallyGap triangles and " + std::to_string(row.N) +
                                       " tetras as NonDomain"));
    EXPECT_EQ(TetrasOfClass(*c, Tet::NonDomain), row.nonDomain);
    // This pass gives sources and hits the same class, unlike OffsetTriangle, which makes its
    // sources Gap.
    const int expected = row.T > 0 ? Tri::PotentiallyGap : Tri::Unclassified;
    for (const int s : p.upper) EXPECT_EQ(c->TriangleClass(s), expected) << "hit " << s;
    for (const int s : p.lower) {
      EXPECT_EQ(c->TriangleClass(s), expected) << "source " << s;
    }
    for (const auto& [t, cls] : row.preset) EXPECT_EQ(c->TetraClass(t), cls) << "tetra " << t;
    // The value is reported once even in the rows where nothing is found.
    EXPECT_EQ(p.progress, std::vector<double>{62.0});
  }
  Plates p;
  // The empty callback is deliberate here: MinDistance calls it without testing it first, and
  // calling an empty std::function throws std::bad_function_call. A context meant for this pass
  // therefore needs a callable, if only one that does nothing.
  WrapContext silent(*p.k, NewWrapMode::InternalImplicit, 0, false, {});
  ASSERT_EQ(NewWrap::InitTetraClasses(silent), 0);
  ASSERT_EQ(NewWrap::InitTriangleClasses(silent), 0);
  EXPECT_THROW(NewWrap::ClassifyByMinDistance(silent, 2.0), std::bad_function_call);
}

TEST(WrapGapPasses, ConcavityInsideAClosedBox) {
  struct Row {
    const char* name;
    bool box;  // a closed box of the middle cell, else a lone plate
  };
  for (const Row row : {Row{"closed box", true}, Row{"a plate without concave neighbours", false}}) {
    SCOPED_TRACE(row.name);
    // With three cells each way the middle cell, from 1 to 2 on each axis, is surrounded by
    // others, so the box has tetrahedra on both its inner and its outer side.
    auto k = NewWrapGrid(3, 3, 3);
    const int face = AddWrapTopoFace(*k, 1);
    const int inside = AddWrapDomain(*k, {1}), outside = AddWrapDomain(*k, {2});
    std::vector<int> triangles;
    if (row.box) {
      triangles = AddClosedBox(*k, {1, 1, 1, 2, 2, 2}, face, inside, outside);
    } else {
      const double above[3] = {1.5, 1.5, 2};
      triangles = AddWrapSurface(*k, {1, 1, 1, 2, 2, 1}, above, face, inside, outside);
    }
    k->params.version.Set(6);
    PrepareOperatorArrays(*k);
    MessageCapture capture;
    capture.Attach(*k);
    WrapContext c(*k, NewWrapMode::InternalImplicit, 0, false, [](double) {});
    ASSERT_EQ(NewWrap::InitTetraClasses(c), 0);
    ASSERT_EQ(NewWrap::InitTriangleClasses(c), 0);
    for (int t = 1; t <= c.tetraClassCount; ++t) c.tetraClasses[t] = Tet::Domain;
    ASSERT_EQ(NewWrap::ClassifyByConcavity(c), 0);
    // Every tetrahedron at a corner of the box leaves the domain, each counted once.
    std::set<int> corners;
    if (row.box) {
      for (int t = 1; t <= k->mesh.tetraCount; ++t) {
        for (int i = 0; i < 4; ++i) {
          const double* x = kernel::VertexPoint(k->mesh, kernel::TetraVertices(k->mesh, t)[i]);
          // Exact comparison works because the grid's vertices keep their whole-number coordinates
          // in this test. The box is a single cell, so its eight corners are all its vertices, and
          // the set also takes in tetrahedra outside the box that touch one of them.
          const bool corner = (x[0] == 1 || x[0] == 2) && (x[1] == 1 || x[1] == 2) && (x[2] == 1 || x[2] == 2);
          if (corner) corners.insert(t);
        }
      }
    }
    EXPECT_EQ(TetrasOfClass(c, Tet::NonDomain), corners);
    // Six box faces of two triangles each make 12. For the lone plate the corner set stays empty,
    // so the expected line reports 0 and 0.
    const int T = row.box ? 12 : 0;
    EXPECT_TRUE(HasLine(capture.Texts(), " - Concavity classified " + std::to_string(T) +
                                             " triangles as PotentiallyGap triangles and " +
                                             std::to_string(corners.size()) + " tetras as NonDomain"));
    for (const int s : triangles) {
      EXPECT_EQ(c.TriangleClass(s), row.box ? Tri::PotentiallyGap : Tri::Unclassified) << s;
      // Inside the box each triangle's inner side is PotentiallyGap; the outer one not.
      const int sides = (c.FirstSideClass(s) == Tri::PotentiallyGap) + (c.SecondSideClass(s) == Tri::PotentiallyGap);
      // The sum is 1 when exactly one side has the class, whichever of the two it is stored as.
      EXPECT_EQ(sides, row.box ? 1 : 0) << s;
    }
  }
}

TEST(WrapGapPasses, DriversLeaveNoUnclassifiedTriangleAndFallBackToTheResolution) {
  // The upper plate lowered to 0.01 above the lower one; no gap size given.
  struct Row {
    const char* name;
    double resolution;
    bool gap;
    bool legacy;
  };
  const Row rows[] = {
      {"resolution above the plates' distance", 0.02, true, false},
      {"resolution below it", 0.005, false, false},
      {"the legacy driver, resolution above", 0.02, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Plates p(true, row.legacy ? 5 : 6);
    for (int v = 1; v <= p.k->mesh.vertexCount; ++v) {
      double* x = kernel::VertexPoint(p.k->mesh, v);
      // Everything from z = 2 upwards moves down together, so the upper plate lands at 1.01 and
      // the top of the column at 2.01. The layers keep their order and no cell is turned inside
      // out.
      if (x[2] >= 2) x[2] -= 0.99;
    }
    // This replaces the 1e-6 set by the fixture. The context below has a gap size of 0.0, so the
    // driver falls back to this value: 0.02 spans the distance of 0.01 between the plates, 0.005
    // does not.
    p.k->mesh.options.numericalResolution = row.resolution;
    auto c = p.Context(NewWrapMode::InternalImplicit, 0.0);
    ASSERT_EQ(row.legacy ? NewWrap::ClassifyGapsLegacy(*c) : NewWrap::ClassifyGaps(*c), 0);
    // Just the lower plate is compared, because the drivers differ on the upper one: the legacy
    // driver promotes hits to Gap, while the other can leave them PotentiallyGap.
    for (const int s : p.lower) EXPECT_EQ(c->TriangleClass(s) == Tri::Gap, row.gap) << s;
    for (int s = 1; s <= c->triangleClassCount; ++s) {
      EXPECT_NE(c->TriangleClass(s), Tri::Unclassified) << s;
      EXPECT_NE(c->FirstSideClass(s), Tri::Unclassified) << s;
      EXPECT_NE(c->SecondSideClass(s), Tri::Unclassified) << s;
    }
    EXPECT_FALSE(kernel::KernelMesh::HasEdgeTriangleLists(*p.k)) << "freed";
  }
}

TEST(WrapGapPasses, FinalisationKeepsDeadTriangles) {
  Plates p;
  auto c = p.Context(NewWrapMode::InternalImplicit, 2.0);
  const int dead = p.upper.back();
  kernel::TriangleFlags(p.k->mesh, dead) |= kernel::kTriangleDeleted;
  // Only the whole-triangle class is set to Gap; its two sides stay Unclassified. They are still
  // expected to become NotGap, so the finalisation treats the whole and each side separately.
  c->triangleClasses[p.lower.front()] = Tri::Gap;
  NewWrap::FinaliseNotGap(*c);
  EXPECT_EQ(c->TriangleClass(p.lower.front()), Tri::Gap);
  for (int s = 1; s <= c->triangleClassCount; ++s) {
    // The deleted triangle keeps Unclassified in all three arrays, so code that reads the classes
    // after this step can still meet that value on dead triangles.
    const int expected = s == dead ? Tri::Unclassified : Tri::NotGap;
    if (s != p.lower.front()) {
      EXPECT_EQ(c->TriangleClass(s), expected) << s;
    }
    EXPECT_EQ(c->FirstSideClass(s), expected) << s;
    EXPECT_EQ(c->SecondSideClass(s), expected) << s;
  }
}

TEST(WrapGapPasses, SliverDemotion) {
  // A plate of two cells at z = 1; its first triangle (0,0), (1,0), (1,1) squeezed into a
  // sliver by moving (0,0) to (0.996, 0.5) (two angles of 0.46 degree). Across its edges:
  // the other triangle of cell 0 and one triangle of cell 1; its third edge lies on the
  // plate's border.
  struct Row {
    const char* name;
    bool neighbourGap;  // a triangle across one edge is Gap
    bool sliver;
    int whole, first, second;  // the first triangle's classes after the demotion
  };
  // Demotion takes both conditions, a sliver shape and no Gap neighbour: the first and last rows
  // each lack one and stay as they were. In the middle row the Gap entries drop to PotentiallyGap,
  // while the NotGap side is not raised.
  const Row rows[] = {
      {"a Gap neighbour keeps it", true, true, Tri::Gap, Tri::Gap, Tri::NotGap},
      {"isolated: demoted on the whole and on the Gap side", false, true, Tri::PotentiallyGap, Tri::PotentiallyGap,
       Tri::NotGap},
      {"no sliver: kept", false, false, Tri::Gap, Tri::Gap, Tri::NotGap},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto k = NewWrapGrid(2, 1, 2);
    const int face = AddWrapTopoFace(*k, 1);
    const double above[3] = {0.5, 0.5, 2};
    const std::vector<int> plate =
        AddWrapSurface(*k, {0, 0, 1, 2, 1, 1}, above, face, AddWrapDomain(*k, {1}), AddWrapDomain(*k, {2}));
    ASSERT_EQ(plate.size(), 4u);
    // The plate triangle on (0,0,1), (1,0,1), (1,1,1).
    int first = 0;
    // The coordinate sums identify the triangle whatever its id or vertex order: 0 + 1 + 1 = 2 in
    // x and 0 + 0 + 1 = 1 in y. The search has to run before the vertex is moved, since the move
    // changes these sums.
    for (const int s : plate) {
      double sx = 0, sy = 0;
      for (int i = 0; i < 3; ++i) {
        sx += kernel::VertexPoint(k->mesh, kernel::TriangleVertices(k->mesh, s)[i])[0];
        sy += kernel::VertexPoint(k->mesh, kernel::TriangleVertices(k->mesh, s)[i])[1];
      }
      if (sx == 2 && sy == 1) first = s;
    }
    ASSERT_NE(first, 0);
    if (row.sliver) {
      // Ids start at 1 and run along x first, then y, then z. A layer of the 2 x 1 grid has 3 x 2
      // = 6 vertices, so the first one at z = 1 is number 7. The assertion on z catches a change
      // in this numbering.
      double* x = kernel::VertexPoint(k->mesh, 1 + 3 * 2);  // (0, 0, 1)
      ASSERT_EQ(x[2], 1.0);
      x[0] = 0.996, x[1] = 0.5;
    }
    // The demotion looks across edges, so these lists must exist before it runs. The test calls
    // the step without a driver and therefore builds and frees them itself.
    ASSERT_EQ(kernel::KernelMesh::BuildEdgeTriangleLists(*k), 0);
    WrapContext c(*k, NewWrapMode::InternalImplicit, 0, false, {});
    ASSERT_EQ(NewWrap::InitTriangleClasses(c), 0);
    for (const int s : plate) c.triangleClasses[s] = Tri::NotGap;
    c.triangleClasses[first] = Tri::Gap;
    c.firstSideClasses[first] = Tri::Gap;
    c.secondSideClasses[first] = Tri::NotGap;
    if (row.neighbourGap) {
      // All other plate triangles become Gap, so the result does not depend on which of them share
      // an edge with the sliver.
      for (const int s : plate) {
        if (s != first) c.triangleClasses[s] = Tri::Gap;
      }
    }
    NewWrap::DemoteIsolatedGapSlivers(c);
    EXPECT_EQ(c.TriangleClass(first), row.whole);
    EXPECT_EQ(c.FirstSideClass(first), row.first);
    EXPECT_EQ(c.SecondSideClass(first), row.second);
    kernel::KernelMesh::FreeEdgeTriangleLists(*k);
  }
}

TEST(WrapGapPasses, DebugExports) {
  {
    Plates p;
    // Debug output is switched on without a prefix, so the driver has no name for its files and
    // must throw. Reaching ADD_FAILURE means that it carried on.
    p.k->params.debug.Set(true);
    auto c = p.Context(NewWrapMode::InternalImplicit, 2.0);
    try {
      NewWrap::ClassifyGaps(*c);
      ADD_FAILURE() << "no exception";
    } catch (const kernel::KernelException& e) {
      EXPECT_NE(std::string(e.what()).find("No default for debug prefix"), std::string::npos) << e.what();
    }
  }
  // Declared before the plates, the directory is destroyed after them and is still there while the
  // exported files are read back.
  ScratchDirectory dir("gaps");
  Plates p;
  p.k->params.debug.Set(true);
  p.k->params.debugPrefix.Set(dir.Prefix("run"));
  auto c = p.Context(NewWrapMode::InternalImplicit, 2.0);
  ASSERT_EQ(NewWrap::ClassifyGaps(*c), 0);
  for (const char* suffix : {"BeforeClassifyGaps", "AfterMinDist", "AfterConcavity", "AfterOffset"}) {
    const std::string name = dir.Prefix("run") + "_NewWrap_interior_TriangleClassification_" + suffix + ".meshb";
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
    EXPECT_TRUE(HasLine(p.Lines(), "Exporting mesh : " + name)) << name;
    const tarnvelt_gamma::GammaMesh mesh = tarnvelt_gamma::ReadGammaFile(name);
    EXPECT_EQ(mesh.VertexCount(), p.k->mesh.vertexCount) << name;
    // Sorting makes the comparison independent of the order in which the triangles were written.
    // Four tags for four triangles also show that each is exported once, not once per side.
    std::vector<int> tags = mesh.Of(tarnvelt_gamma::GammaKind::kTriangles).refs;
    std::sort(tags.begin(), tags.end());
    // Unclassified 800 before the passes; the lower plate Gap (400) at the end, the upper
    // one (a hit, not a source) PotentiallyGap (200).
    const std::vector<int> expected = std::string(suffix) == "BeforeClassifyGaps" ? std::vector<int>{800, 800, 800, 800}
                                      : std::string(suffix) == "AfterOffset"      ? std::vector<int>{200, 200, 400, 400}
                                                                                  : std::vector<int>{200, 200, 200, 200};
    // MinDistance moves all four triangles from 800 to 200, Concavity changes nothing on flat
    // plates, and OffsetTriangle then raises the two lower ones to 400. The files thus also fix
    // the order in which the driver runs its passes.
    EXPECT_EQ(tags, expected) << name;
  }
}

}  // namespace
}  // namespace kyt::test
