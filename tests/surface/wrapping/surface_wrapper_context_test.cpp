// The precise wrap's surface state: the side rule, the surface vertex list, activation,
// saving and restoring, triangle costs, and construction that runs out of memory. Classes
// are set by hand on lattice grids of the wrap fixture.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/load_time_flags.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/wrap_fixtures.hpp"
#include "surface/wrapping/model/wrap_context.hpp"
#include "surface/wrapping/surface_wrapper_context.hpp"
#include "surface/wrapping/wrap_surface_fixtures.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using kernel::NewWrapMode;
using kernel::SurfaceWrapperCore;
using kernel::SurfaceWrapperEngine;
using kernel::SurfaceWrapperSource;
namespace WrapTetraClass = kernel::WrapTetraClass;

constexpr int kDomain = WrapTetraClass::Domain;
constexpr int kNonDomain = WrapTetraClass::NonDomain;

// One tetrahedron of class centre sits among tetrahedra of class around, so its four faces are the
// only places where two classes meet. If the rule puts them on different sides, all four faces are
// surface and exactly the four corners are listed; if not, the list stays empty.
TEST(WrapSurfaceState, TheSideRuleDecidesWhichFacesListTheirVertices) {
  struct Row {
    SurfaceWrapperEngine engine;
    int around;
    int centre;
    bool surface;
    const char* what;
  };
  // The expected result of the older InGap row follows this flag, so the table holds with the flag
  // on or off. With it on, InGap and NonDomain count as one side.
  const bool gapFlag = kernel::PreciseWrapGapRefinementOn();
  const Row rows[] = {
      {SurfaceWrapperEngine::Newer, kDomain, kNonDomain, true, "Domain / NonDomain"},
      {SurfaceWrapperEngine::Newer, kNonDomain, WrapTetraClass::InGap, false, "NonDomain / InGap"},
      {SurfaceWrapperEngine::Newer, kNonDomain, WrapTetraClass::NonDomainDefinitely, false, "NonDomain / definite"},
      {SurfaceWrapperEngine::Newer, WrapTetraClass::DomainDefinitely, kDomain, false, "the two domain classes"},
      {SurfaceWrapperEngine::Newer, kNonDomain, WrapTetraClass::Unclassified, true, "Unclassified / NonDomain"},
      {SurfaceWrapperEngine::Older, kNonDomain, WrapTetraClass::InGap, !gapFlag, "older: InGap without the flag"},
      {SurfaceWrapperEngine::Older, kNonDomain, WrapTetraClass::GapAdjacent, false, "older: GapAdjacent"},
      {SurfaceWrapperEngine::Older, kDomain, kNonDomain, true, "older: Domain / NonDomain"},
  };
  for (const Row& row : rows) {
    WrapGrid grid(3);
    const int t = grid.CentreTetra();
    grid.SetAll(row.around);
    grid.classes[t] = row.centre;
    auto ctx = grid.Context(row.engine, 0);
    EXPECT_EQ(ctx->working.count, row.surface ? 4 : 0) << row.what;
    // The saved list must match the working one as soon as the context is built, before any call
    // to SaveIfImproved.
    EXPECT_EQ(ctx->saved.count, ctx->working.count) << row.what;
    EXPECT_EQ(ctx->saved.head, ctx->working.head) << row.what;
    if (row.surface) {
      for (int j = 0; j < 4; ++j) {
        // A reference count is the number of listed surface faces that use the vertex. Each corner
        // of a tetrahedron belongs to three of its four faces, hence 3.
        EXPECT_EQ(ctx->working.links[kernel::TetraVertices(grid.k->mesh, t)[j]].referenceCount, 3) << row.what;
      }
    }
  }
}

// A face between two sides adds no vertex references when a kernel triangle already lies on it.
// The same boxed cell is built twice: bare, its boundary faces list the 8 corners; covered by
// triangles, they list none. The triangles go in before the context, because the list is filled
// during construction.
TEST(WrapSurfaceState, SurfaceFacesOnKernelTrianglesListNoVertex) {
  for (const bool withTriangles : {false, true}) {
    WrapGrid grid(3);
    if (withTriangles) {
      const int face = AddWrapTopoFace(*grid.k, 1);
      AddClosedBox(*grid.k, {1, 1, 1, 2, 2, 2}, face, 2, 1);
    }
    grid.SetByCentroid([](const double* c) { return InCell(c, 1, 1, 1) ? kDomain : kNonDomain; });
    auto ctx = grid.Context(SurfaceWrapperEngine::Newer, 0);
    EXPECT_EQ(ctx->working.count, withTriangles ? 0 : 8) << "the cell's corners, triangles " << withTriangles;
  }
}

// The listed vertices from the head.
std::vector<int> Listed(const SurfaceWrapperCore& ctx) {
  // Vertex ids start at 1, so a link of 0 ends the walk.
  std::vector<int> out;
  for (int v = ctx.working.head; v != 0; v = ctx.working.links[v].next) out.push_back(v);
  return out;
}

// The argument is the share of the list to activate: 0.0 still takes one vertex and 1.0 takes all
// four. Taken vertices get the current nextStamp as their mark and end up at the front of the
// list.
TEST(WrapSurfaceState, ActivateVerticesTakesOneOrAllInReversedOrder) {
  WrapGrid grid(3);
  grid.SetAll(kDomain);
  grid.classes[grid.CentreTetra()] = kNonDomain;
  auto ctx = grid.Context(SurfaceWrapperEngine::Newer, 0);
  ASSERT_EQ(ctx->working.count, 4);
  ctx->nextStamp = 5;

  EXPECT_EQ(ctx->ActivateVertices(0.0), 1);
  std::vector<int> marked;
  // The scan covers all vertices of the mesh and not just the listed ones, so a stamp on an
  // unlisted vertex would show up as well.
  for (int v = 1; v <= grid.k->mesh.vertexCount; ++v) {
    if (ctx->vertexMarks[v] == 5) marked.push_back(v);
  }
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(ctx->working.head, marked[0]) << "the taken vertex leads the list";
  EXPECT_EQ(Listed(*ctx).size(), 4u);

  ctx->nextStamp = 6;
  const std::vector<int> before = Listed(*ctx);
  EXPECT_EQ(ctx->ActivateVertices(1.0), 4);
  const std::vector<int> after = Listed(*ctx);
  // The order is what moving each vertex to the head in turn would give: a b c d becomes b a c d,
  // then c b a d, then d c b a.
  EXPECT_EQ(after, std::vector<int>(before.rbegin(), before.rend()));
  for (const int v : after) EXPECT_EQ(ctx->vertexMarks[v], 6);
  // Checks the backward links against the forward ones. For the last vertex next is 0, so the
  // lookup lands on entry 0, whose previous must still be 0.
  for (const int v : after) EXPECT_EQ(ctx->working.links[ctx->working.links[v].next].previous,
                                      ctx->working.links[v].next != 0 ? v : 0);
}

// SaveIfImproved subtracts the gain from the objective, clears the gain and returns the gain
// relative to the old objective. With an objective of 2.0 and a gain of 0.5 it returns 0.25 and
// leaves 1.5. An objective of 0 cannot be divided by, and a gain then returns 1.0.
TEST(WrapSurfaceState, SaveIfImprovedAndRestoreSaved) {
  for (const SurfaceWrapperEngine engine : {SurfaceWrapperEngine::Newer, SurfaceWrapperEngine::Older}) {
    WrapGrid grid(3);
    grid.SetAll(kDomain);
    const int t = grid.CentreTetra();
    grid.classes[t] = kNonDomain;
    auto ctx = grid.Context(engine, 0);
    const bool newer = engine == SurfaceWrapperEngine::Newer;
    // Nothing saved yet: the newer engine saves whatever the gain, the older only a gain.
    EXPECT_EQ(ctx->SaveIfImproved(), newer ? 1.0 : 0.0);
    ctx->gain = 0.5;
    // By this call both engines have stored a state, so the RestoreSaved further down really
    // restores and does not fall back to saving.
    EXPECT_EQ(ctx->SaveIfImproved(), 1.0) << "an objective of 0";
    EXPECT_EQ(ctx->objective, -0.5);
    EXPECT_EQ(ctx->gain, 0.0);
    EXPECT_EQ(ctx->SaveIfImproved(), 0.0) << "no gain";
    ctx->objective = 2.0;
    ctx->gain = 0.5;
    EXPECT_EQ(ctx->SaveIfImproved(), 0.25);
    EXPECT_EQ(ctx->objective, 1.5);

    // Flip the centre by hand through the surface bookkeeping, then restore.
    ctx->working.tetraClasses[t] = kDomain;
    // Each call takes back one reference from three vertices. Four faces make 12, which is the 4
    // vertices times 3 references held, so every count reaches zero and the list empties.
    for (int k = 1; k <= 4; ++k) ctx->RemoveSurfaceFace(t, k);
    ASSERT_EQ(ctx->working.count, 0);
    // The gain and the marks are given leftover values, so that the zeros expected after the
    // restore can only come from RestoreSaved.
    ctx->gain = 3.0;
    for (int v = 1; v <= grid.k->mesh.vertexCount; ++v) ctx->vertexMarks[v] = 9;
    ctx->RestoreSaved();
    EXPECT_EQ(ctx->gain, 0.0);
    EXPECT_EQ(ctx->working.tetraClasses[t], kNonDomain);
    EXPECT_EQ(ctx->working.count, 4);
    EXPECT_EQ(Listed(*ctx).size(), 4u);
    for (const int v : Listed(*ctx)) EXPECT_EQ(ctx->vertexMarks[v], 0) << "no listed vertex stays active";
  }
}

// With no valid saved state, RestoreSaved keeps the working state and stores it: the objective
// goes from 4.0 to 3.0 by the gain of 1.0, the edited class is copied to the saved side, and
// savedValid becomes 1.
TEST(WrapSurfaceState, RestoreWithoutASavedStateSavesInstead) {
  WrapGrid grid(2);
  grid.SetAll(kDomain);
  auto ctx = grid.Context(SurfaceWrapperEngine::Newer, 0);
  ctx->objective = 4.0;
  ctx->gain = 1.0;
  ctx->working.tetraClasses[1] = kNonDomain;
  ctx->RestoreSaved();
  EXPECT_EQ(ctx->objective, 3.0);
  EXPECT_EQ(ctx->gain, 0.0);
  EXPECT_EQ(ctx->saved.tetraClasses[1], kNonDomain);
  EXPECT_EQ(ctx->savedValid, 1);
}

// v5 and v6 are the costs expected under versions 5 and 6. For c = 2 the newer engine gives 2 and
// 20 in mode 0, 2 and 0.2 in mode 1, and -20 and -0.2 in modes 2 and 3. Mode 4 ignores the factor,
// and the older engine returns the plain factor in both modes tried.
TEST(WrapSurfaceState, TriangleCostsByModeAndVersion) {
  struct Row {
    SurfaceWrapperEngine engine;
    int mode;
    double v5;
    double v6;
  };
  const double c = 2.0;
  const Row rows[] = {
      {SurfaceWrapperEngine::Newer, 0, c, 10 * c},         {SurfaceWrapperEngine::Newer, 1, c, 0.1 * c},
      {SurfaceWrapperEngine::Newer, 2, -10 * c, -0.1 * c}, {SurfaceWrapperEngine::Newer, 3, -10 * c, -0.1 * c},
      {SurfaceWrapperEngine::Newer, 4, 0.0001, 0.0001},    {SurfaceWrapperEngine::Older, 1, c, c},
      {SurfaceWrapperEngine::Older, 2, c, c},
  };
  for (const Row& row : rows) {
    for (const int version : {5, 6}) {
      WrapGrid grid(3);
      const int face = AddWrapTopoFace(*grid.k, 1);
      const std::vector<int> made = AddClosedBox(*grid.k, {1, 1, 1, 2, 2, 2}, face, 2, 1);
      // The deleted triangle keeps its slot in the cost array, where its cost must be 0.0 in every
      // mode. The loop over live triangles therefore starts at index 1.
      kernel::TriangleFlags(grid.k->mesh, made[0]) |= kernel::kTriangleDeleted;
      grid.k->params.version.Set(version);
      grid.SetAll(kDomain);
      auto ctx = grid.Context(row.engine, row.mode, [&](SurfaceWrapperSource& s) { s.costFactor = c; });
      ctx->ComputeTriangleCosts();
      const std::string what = "mode " + std::to_string(row.mode) + " version " + std::to_string(version);
      EXPECT_EQ(ctx->triangleCosts[made[0]], 0.0) << "a dead triangle, " << what;
      for (std::size_t i = 1; i < made.size(); ++i) {
        EXPECT_DOUBLE_EQ(ctx->triangleCosts[made[i]], version == 5 ? row.v5 : row.v6) << what;
      }
    }
  }
  WrapGrid grid(3);
  const int face = AddWrapTopoFace(*grid.k, 1);
  AddClosedBox(*grid.k, {1, 1, 1, 2, 2, 2}, face, 2, 1);
  // The newer costs depend on the version, so an unset one has to raise an exception and not fall
  // back to a default.
  grid.k->params.version.Unset();
  auto ctx = grid.Context(SurfaceWrapperEngine::Newer, 0);
  EXPECT_THROW(ctx->ComputeTriangleCosts(), kernel::KernelException);
}

TEST(WrapSurfaceState, TheObjectiveCountsSurfaceFacesAndBoundaryFacesByMode) {
  // One NonDomain cell corner tetrahedron of a 1-cell grid: all of its faces lie on the
  // mesh boundary or face Domain tetrahedra.
  for (const auto& [engine, mode, boundary] :
       {std::tuple{SurfaceWrapperEngine::Newer, 0, true}, std::tuple{SurfaceWrapperEngine::Newer, 2, false},
        std::tuple{SurfaceWrapperEngine::Older, 2, true}}) {
    WrapGrid grid(1);
    grid.SetAll(kDomain);
    grid.classes[1] = kNonDomain;
    auto ctx = grid.Context(engine, mode);
    double inner = 0.0;
    double outer = 0.0;
    // The conditional selects the variable that is added to: faces with a live neighbour go to
    // inner, faces with neighbour 0 on the mesh boundary go to outer.
    for (int k = 1; k <= 4; ++k) {
      (kernel::TetraNeighbours(grid.k->mesh, 1)[k - 1] != 0 ? inner : outer) += ctx->FaceArea(1, k);
    }
    // Both sums must be positive, or the rows that count the boundary and the row that leaves it
    // out would expect the same objective.
    ASSERT_GT(inner, 0.0);
    ASSERT_GT(outer, 0.0);
    ctx->ComputeObjective();
    EXPECT_DOUBLE_EQ(ctx->objective, inner + (boundary ? outer : 0.0)) << "mode " << mode;
  }
  // With every tetrahedron Domain nothing is counted, not even the boundary faces that mode 0
  // included above.
  WrapGrid empty(1);
  empty.SetAll(kDomain);
  auto ctx = empty.Context(SurfaceWrapperEngine::Newer, 0);
  ctx->ComputeObjective();
  EXPECT_EQ(ctx->objective, 0.0);
}

TEST(WrapSurfaceState, FaceAreasAreSharedWithTheNeighbourAndGrowWithTheKernel) {
  WrapGrid grid(2);
  grid.SetAll(kDomain);
  auto ctx = grid.Context(SurfaceWrapperEngine::Newer, 0);
  const kernel::MeshStore& m = grid.k->mesh;
  int t = 1, k = 1;
  while (kernel::TetraNeighbours(m, t)[k - 1] == 0) ++k;
  // The shared face usually has another number on the neighbour's side, so j is searched for
  // separately. The cache slot of face k of tetrahedron t is 4 * (t - 1) + (k - 1).
  const int n = kernel::TetraNeighbours(m, t)[k - 1];
  int j = 1;
  while (kernel::TetraNeighbours(m, n)[j - 1] != t) ++j;
  const double a = ctx->FaceArea(t, k);
  EXPECT_GT(a, 0.0);
  EXPECT_EQ(ctx->faceAreas[4 * (n - 1) + (j - 1)], a);
  // Invalidating from the neighbour's side must also reset the slot on this side to -2.0, the
  // value of an area not yet computed; otherwise the two slots could disagree.
  ctx->InvalidateFaceArea(n, j);
  EXPECT_EQ(ctx->faceAreas[4 * (t - 1) + (k - 1)], -2.0);

  const int oldCapacity = ctx->tetraCapacity;
  // The count is copied because m is a reference and its tetraCount rises as tetrahedra are added.
  const int tetras = m.tetraCount;
  for (int i = 0; i < 30; ++i) AddTetra(*grid.k, 1, 2, 4, 10);
  AddTriangle(*grid.k, 1, 2, 4);
  ctx->costFactor = 3.0;
  EXPECT_EQ(ctx->GrowToKernel(), 0);
  EXPECT_GT(ctx->tetraCapacity, oldCapacity);
  EXPECT_EQ(ctx->tetraCount, tetras + 30);
  EXPECT_EQ(ctx->working.tetraClasses[tetras + 30], WrapTetraClass::Unclassified);
  EXPECT_EQ(ctx->saved.tetraClasses[tetras + 1], WrapTetraClass::Unclassified);
  // This is the very last slot, face 4 of tetrahedron tetras + 30. New tetrahedra start with no
  // area and Unclassified in both states, and the new triangle takes the costFactor set just
  // before the growth.
  EXPECT_EQ(ctx->faceAreas[4 * (tetras + 29) + 3], -2.0);
  EXPECT_EQ(ctx->triangleCosts[m.triangleCount], 3.0);
  EXPECT_EQ(ctx->working.tetraClasses[1], kDomain) << "old classes stay";
}

TEST(WrapSurfaceState, TheNewerContextCopiesItsWrapContext) {
  WrapGrid grid(3);
  kernel::NewWrap::WrapContext w(*grid.k, NewWrapMode::External, 0, false, {});
  ASSERT_EQ(kernel::NewWrap::InitTetraClasses(w), 0);
  // The loop runs from 0 through tetraClassCount, since entry 0 stands for the outside of the mesh
  // and needs a class too.
  for (int t = 0; t <= w.tetraClassCount; ++t) w.tetraClasses[t] = kDomain;
  w.tetraClasses[grid.CentreTetra()] = kNonDomain;
  w.boundaryFaceCostFactor = 3.0;
  w.preserveSurfaceGenus = true;
  w.optimizationEffort = 0.75;
  kernel::NewWrap::SurfaceWrapperContext ctx(*grid.k, &w);
  EXPECT_EQ(ctx.working.count, 4);
  EXPECT_EQ(ctx.costFactor, 3.0);
  EXPECT_EQ(ctx.preserveSurfaceGenus, 1);
  EXPECT_EQ(ctx.optimizationEffort, 0.75);
  EXPECT_EQ(ctx.mode, 0);
  EXPECT_EQ(ctx.smoothSurfaceAngle, grid.k->mesh.options.wrapSmoothSurfaceAngle);

  // Without a wrap context the region list and genus tables still exist, but there is no class
  // array. Flipping the context's own region list must succeed with 0 flipped and must not touch
  // the null classes.
  kernel::NewWrap::SurfaceWrapperContext bare(*grid.k, nullptr);
  EXPECT_NE(bare.regionList, nullptr);
  EXPECT_NE(bare.genus, nullptr);
  EXPECT_EQ(bare.working.tetraClasses, nullptr);
  int out = 7;
  EXPECT_EQ(bare.FlipRegion(bare.regionList, 0.0, &out), 0);
  EXPECT_EQ(out, 0);
}

// Run n lets the nth allocation of the constructor fail. If construction needs N allocations, runs
// 1 to N throw and run N + 1 succeeds and ends the loop, so failures equals N. A throwing
// constructor never reaches its own destructor, so whatever it already holds must be released by
// finished members or by the constructor itself.
TEST(WrapSurfaceState, AFailedAllocationDuringConstructionThrowsAndReleasesEverything) {
  int failures = 0;
  bool built = false;
  for (int n = 1; n <= 500 && !built; ++n) {
    WrapGrid grid(2);
    grid.SetAll(kDomain);
    grid.classes[1] = kNonDomain;
    const SurfaceWrapperSource source = grid.Source(0);
    try {
      // Armed only after the grid and source exist, so that n counts allocations of the context
      // alone. It goes out of scope with the try block, before the handler runs.
      kernel::ScopedAllocFailure fail(n);
      kernel::VSWWrap::SurfaceWrapperContext ctx(*grid.k, &source);
      built = true;
    } catch (const std::bad_alloc&) {
      ++failures;
    }
  }
  EXPECT_TRUE(built);
  // The lower bound shows that the failures took effect: if none were triggered, the first run
  // would build the context and the count would be 0.
  EXPECT_GT(failures, 10) << "every allocation of the construction was made to fail once";
}

}  // namespace
}  // namespace kyt::test
