// Gap tetrahedra by ray sampling between two plates one cell apart: the newer member's
// InGap, the older member's GapAdjacent and, with "PreciseWrapGapRefinement" set at load,
// its per-face demotion.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/kernel/load_time_flags.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/exec_self.hpp"
#include "surface/wrapping/gaps/gap_fixture.hpp"
#include "surface/wrapping/gaps/gap_rays.hpp"

namespace kyt::test {
namespace {

using kernel::OldWrapMode;
using kernel::VSWWrap::GapRayContext;

// The triangles listed so that the newer member shoots from the lower plate upward (from
// the cube between) and from the upper plate upward (out of the mesh).
void ShootUpward(Plates& p) {
  for (const auto& [t, f] : {std::pair{7, 4}, std::pair{9, 3}}) {
    p.ListInFaceOrder(kernel::KernelMesh::GetTetraFaceTriangle(*p.k, t, f), t, f);
  }
  for (const auto& [t, f] : {std::pair{13, 4}, std::pair{15, 3}}) {
    p.ListInFaceOrder(kernel::KernelMesh::GetTetraFaceTriangle(*p.k, t, f), t, f);
  }
}

std::string RayLine(int g, int d, int f) {
  return "  classified " + std::to_string(g) + " tetrahedra involved in gaps (" + std::to_string(d) +
         " triangles and " + std::to_string(f) + " tetra f-events)";
}

TEST(WrapGapRays, NewerMemberMarksTheTetrahedraBetweenInGap) {
  struct Row {
    const char* name;
    double gap;
    double tilt;        // the upper plate's plane z = 2 + tilt x
    double scale;       // every coordinate scaled
    bool upperNotGap;   // the upper sides facing the rays NotGap
    int G, D;
  };
  const Row rows[] = {
      {"rays reaching the upper plate", 2.0, 0.0, 1.0, false, 6, 0},
      {"every ray ends short of it", 0.5, 0.0, 1.0, false, 0, 0},
      {"a hit face at cosine -0.6 is ignored", 3.0, 4.0 / 3.0, 1.0, false, 0, 0},
      {"a hit face at cosine -0.8 counts", 3.0, 0.75, 1.0, false, 6, 0},
      {"a hit side NotGap is no hit", 2.0, 0.0, 1.0, true, 0, 0},
      {"degenerate source faces shoot nothing", 2e-4, 0.0, 1e-4, false, 0, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Plates p(false);
    ShootUpward(p);
    p.TiltUpperPlate(row.tilt);
    for (int v = 1; v <= p.k->mesh.vertexCount; ++v) {
      for (int i = 0; i < 3; ++i) kernel::VertexPoint(p.k->mesh, v)[i] *= row.scale;
    }
    auto c = p.Context(NewWrapMode::External, row.gap);
    if (row.upperNotGap) {
      // Listed from the cube between, whose faces see their first sides: NotGap there
      // keeps the upper faces from shooting either way.
      for (const int t : {11, 12}) {
        const int s = kernel::KernelMesh::GetTetraFaceTriangle(*p.k, t, 1);
        p.ListInFaceOrder(s, t, 1);
        c->firstSideClasses[s] = Tri::NotGap;
      }
    }
    ASSERT_EQ(NewWrap::CollectGapTetras(*c), 0);
    EXPECT_EQ(TetrasOfClass(*c, Tet::InGap), row.G > 0 ? kBetween : std::set<int>{});
    EXPECT_TRUE(HasLine(p.Lines(), RayLine(row.G, row.D, 0)));
  }
}

// The older member on the plates, upper faces shooting too (no side classes).
GapRayContext OlderContext(Plates& p, WrapContext& c, OldWrapMode mode) {
  return GapRayContext{*p.k, 0, c.tetraClasses, c.tetraClassCount, mode, c.holeSize, c.gapSize, c.gapSize,
                       c.gapHitAngleCos, 1};
}

TEST(WrapGapRays, OlderMemberMarksGapAdjacentAndReadsTheDistanceByMode) {
  if (kernel::PreciseWrapGapRefinementOn()) GTEST_SKIP() << "rows for PreciseWrapGapRefinement unset";
  struct Row {
    const char* name;
    OldWrapMode mode;
    double gap;  // the external and internal gap sizes
    bool found;
  };
  const Row rows[] = {
      {"internal gap 2", OldWrapMode::Internal, 2.0, true},
      {"internal gap 0: the resolution instead", OldWrapMode::Internal, 0.0, true},
      {"maximum hole closure with hole and gap 0: length 0", OldWrapMode::MaxHoleClosure, 0.0, false},
      {"maximum hole closure with the external gap", OldWrapMode::MaxHoleClosure, 2.0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Plates p(false);
    p.k->mesh.options.numericalResolution = 2.0;
    auto c = p.Context(NewWrapMode::External, row.gap);
    c->holeSize = 0.0;
    ASSERT_EQ(kernel::VSWWrap::CollectGapTetras(OlderContext(p, *c, row.mode)), 0);
    EXPECT_EQ(TetrasOfClass(*c, Tet::GapAdjacent), row.found ? kBetween : std::set<int>{});
    EXPECT_TRUE(TetrasOfClass(*c, Tet::InGap).empty());
    EXPECT_TRUE(HasLine(p.Lines(), RayLine(row.found ? 6 : 0, 0, 0)));
  }
}

TEST(WrapGapRays, TheRefinementRowsRunWithTheVariableSet) {
  if (kernel::PreciseWrapGapRefinementOn()) GTEST_SKIP() << "already the child run";
  EXPECT_EQ(ExecSelf({{"PreciseWrapGapRefinement", ""}, {"GTEST_FILTER", "WrapGapRefinementOn.*"}}), 0);
}

TEST(WrapGapRefinementOn, FacesWithFewMissesDemoteTheirGapTetrahedra) {
  if (!kernel::PreciseWrapGapRefinementOn()) GTEST_SKIP() << "runs with PreciseWrapGapRefinement set";
  // Tilted by 0.5 and walked 1.42 long, the eight rays of the lower triangle under x = 0.9
  // fall short of the upper plate: that face keeps its InGap tetrahedra (7, 8, 11), while
  // the other lower triangle, every ray a hit, demotes its own (9, 10, 12).
  struct Row {
    const char* name;
    double tilt, gap;
    std::set<int> inGap, gapAdjacent;
  };
  const Row rows[] = {
      {"every ray a hit", 0.0, 2.0, {}, kBetween},
      {"eight misses on one face", 0.5, 1.42, {7, 8, 11}, {9, 10, 12}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Plates p(false);
    p.TiltUpperPlate(row.tilt);
    auto c = p.Context(NewWrapMode::External, row.gap);
    ASSERT_EQ(kernel::VSWWrap::CollectGapTetras(OlderContext(p, *c, OldWrapMode::Internal)), 0);
    EXPECT_EQ(TetrasOfClass(*c, Tet::InGap), row.inGap);
    EXPECT_EQ(TetrasOfClass(*c, Tet::GapAdjacent), row.gapAdjacent);
  }
}

}  // namespace
}  // namespace kyt::test
