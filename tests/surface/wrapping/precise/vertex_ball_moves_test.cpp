// The mesh moves of the precise wrap on wrap grids whose classes are set by hand: the
// relocation of a wrapped-surface vertex and its bookkeeping, the relocation fractions,
// the spike retirement, the sharp-edge split, and the spare vertex of a failed split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "support/mesh_validator.hpp"
#include "surface/wrapping/precise/precise_wrap_fixtures.hpp"
#include "surface/wrapping/precise/precise_wrap_seam.hpp"
#include "surface/wrapping/precise/vertex_ball_moves.hpp"
#include "surface/wrapping/surface_wrapper_context.hpp"

namespace kyt::test {
namespace {

using kernel::BallOperator;
using kernel::IntList;
using kernel::KernelWorkLists;
using kernel::PreciseWrapSeam;
using kernel::SurfaceWrapperCore;
using kernel::SurfaceWrapperEngine;
namespace WrapTetraClass = kernel::WrapTetraClass;

constexpr int kDomain = WrapTetraClass::Domain;
constexpr int kNonDomain = WrapTetraClass::NonDomain;

// The ball of v in a bundle of its own.
struct Ball {
  Ball(kernel::Kernel& k, int v) : owned(k, 111) {
    owned.lists.vertex = v;
    int built = 0;
    EXPECT_EQ(kernel::KernelMesh::BuildBall(owned.lists, nullptr, &built), 0);
    EXPECT_EQ(built, 1);
  }
  KernelWorkLists* operator->() { return &owned.lists; }
  KernelWorkLists* get() { return &owned.lists; }
  kernel::OwnedWorkLists owned;
};

// The corner of an L: the quarter {x < 2, z < 2} of a 4-grid is NonDomain, the rest
// Domain; v = (2, 2, 2) lies on the crease, where cutting the corner shortens the surface.
struct CornerFixture {
  CornerFixture() : grid(4) {
    grid.SetByCentroid([](const double* c) { return c[0] < 2 && c[2] < 2 ? kNonDomain : kDomain; });
    ctx = grid.Context(SurfaceWrapperEngine::Newer, 0);
    v = LatticeVertex(*grid.k, 2, 2, 2);
  }
  MoveGrid grid;
  std::unique_ptr<SurfaceWrapperCore> ctx;
  int v = 0;
};

TEST(WrapVertexBall, RelocationShortensTheSurfaceAndBooksTheGain) {
  CornerFixture f;
  SurfaceWrapperCore& ctx = *f.ctx;
  ctx.ComputeObjective();
  const double before = ctx.objective;
  Ball ball(*f.grid.k, f.v);
  int out = -1;
  ASSERT_EQ(ctx.OptimizeVertexBall(ball.get(), 0, &out), 0);
  EXPECT_GT(out, 0);
  EXPECT_GT(ctx.gain, 0.0);
  const double* p = kernel::VertexPoint(f.grid.k->mesh, f.v);
  EXPECT_FALSE(p[0] == 2 && p[1] == 2 && p[2] == 2) << "v did not move";
  // The booked gain is what the objective lost: the areas around v are recomputed.
  ctx.ComputeObjective();
  EXPECT_NEAR(before - ctx.objective, ctx.gain, 1e-9 * before);
  // v and the surface vertices of its ball are active in the next sweep, v at the head.
  EXPECT_EQ(ctx.vertexMarks[f.v], ctx.nextStamp);
  for (int i = 1; i <= ball->ballVertices->count; ++i) {
    const int w = IntList::At(ball->ballVertices, i);
    if (ctx.working.links[w].referenceCount > 0) {
      EXPECT_EQ(ctx.vertexMarks[w], ctx.nextStamp) << w;
    }
  }
  EXPECT_MESH_VALID(*f.grid.k);
}

TEST(WrapVertexBall, WithoutSurfaceFacesOrGainNothingMoves) {
  struct Row {
    const char* what;
    std::function<int(const double*)> rule;
  };
  const Row rows[] = {
      {"no surface face", [](const double*) { return kDomain; }},
      {"flat surface", [](const double* c) { return c[2] < 2 ? kNonDomain : kDomain; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MoveGrid grid(4);
    grid.SetByCentroid(row.rule);
    auto ctx = grid.Context(SurfaceWrapperEngine::Newer, 0);
    const int v = LatticeVertex(*grid.k, 2, 2, 2);
    std::vector<double> tried;
    PreciseWrapSeam seam;
    seam.relocationTried = [&](double lambda) { tried.push_back(lambda); };
    ctx->seam = &seam;
    Ball ball(*grid.k, v);
    int out = -1;
    ASSERT_EQ(ctx->OptimizeVertexBall(ball.get(), 2, &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(ctx->gain, 0.0);
    const double* p = kernel::VertexPoint(grid.k->mesh, v);
    EXPECT_TRUE(p[0] == 2 && p[1] == 2 && p[2] == 2);
    // On the flat surface every candidate tries the four fractions, and no smaller one.
    if (std::string(row.what) == "no surface face") {
      EXPECT_TRUE(tried.empty());
    } else {
      ASSERT_FALSE(tried.empty());
      ASSERT_EQ(tried.size() % 4, 0u);
      for (std::size_t i = 0; i < tried.size(); ++i) {
        const double expected[4] = {0.2, 0.02, 0.002, 0.0002};
        EXPECT_NEAR(tried[i], expected[i % 4], 1e-12 * expected[i % 4]) << i;
      }
      EXPECT_GT(*std::min_element(tried.begin(), tried.end()), 1e-4);
    }
  }
}

// Two opposite cells around v = (2, 2, 2) of class `gap`, the rest Domain: the faces at
// v toward the domain face opposite ways, so a spike test fires.
TEST(WrapVertexBall, LegacySpikeRetirementIgnoresLevelAndGains) {
  struct Row {
    int gap;
    int level;
    bool refuseRelocation;
  };
  std::vector<Row> rows;
  for (const int gap : {WrapTetraClass::InGap, WrapTetraClass::GapAdjacent}) {
    for (const int level : {0, 2}) {
      for (const bool refuse : {false, true}) rows.push_back({gap, level, refuse});
    }
  }
  for (const Row& row : rows) {
    SCOPED_TRACE("class " + std::to_string(row.gap) + " level " + std::to_string(row.level) +
                 (row.refuseRelocation ? " relocation refused" : ""));
    MoveGrid grid(4);
    grid.k->mesh.options.wrapLegacySpikes = 1;
    grid.SetByCentroid([&](const double* c) {
      const bool upper = c[0] > 2 && c[1] > 2 && c[2] > 2;
      const bool lower = c[0] < 2 && c[1] < 2 && c[2] < 2;
      return upper || lower ? row.gap : kDomain;
    });
    auto ctx = grid.Context(SurfaceWrapperEngine::Newer, 0);
    ASSERT_EQ(ctx->legacySpikes, 1);
    const int v = LatticeVertex(*grid.k, 2, 2, 2);
    PreciseWrapSeam seam;
    seam.replaceOperator = [&](BallOperator op, KernelWorkLists&, int& code, int& done) {
      if (op != BallOperator::Relocation || !row.refuseRelocation) return false;
      code = 0;
      done = 0;
      return true;
    };
    ctx->seam = &seam;
    Ball ball(*grid.k, v);
    int gapInBall = 0;
    for (int i = 1; i <= ball->ballTetras->count; ++i) {
      gapInBall += ctx->WorkingClass(IntList::At(ball->ballTetras, i)) == row.gap ? 1 : 0;
    }
    ASSERT_GT(gapInBall, 0);
    int out = -1;
    ASSERT_EQ(ctx->OptimizeVertexBall(ball.get(), row.level, &out), 0);
    const bool retires = row.gap == WrapTetraClass::InGap;
    EXPECT_EQ(out, retires ? gapInBall : 0);
    int left = 0, nonDomain = 0;
    for (int t = 1; t <= grid.k->mesh.tetraCount; ++t) {
      left += ctx->working.tetraClasses[t] == row.gap ? 1 : 0;
      nonDomain += ctx->working.tetraClasses[t] == kNonDomain ? 1 : 0;
      EXPECT_EQ(ctx->saved.tetraClasses[t], grid.classes[static_cast<std::size_t>(t)]) << "saved class of " << t;
    }
    const int gapCells = static_cast<int>(std::count(grid.classes.begin() + 1, grid.classes.end(), row.gap));
    EXPECT_EQ(left, retires ? gapCells - gapInBall : gapCells);
    EXPECT_EQ(nonDomain, retires ? gapInBall : 0);
  }
}

TEST(WrapVertexBall, SpikeTestsWithoutLegacyNeedLevelAndSmallGains) {
  // The same opposite cells of class 5 with relocations refused: best stays 0, so the
  // tests of the newer rule (Delta < 0.1 x best) never run, whatever the level.
  for (const int level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    MoveGrid grid(4);
    grid.SetByCentroid([](const double* c) {
      const bool upper = c[0] > 2 && c[1] > 2 && c[2] > 2;
      const bool lower = c[0] < 2 && c[1] < 2 && c[2] < 2;
      return upper || lower ? WrapTetraClass::InGap : kDomain;
    });
    auto ctx = grid.Context(SurfaceWrapperEngine::Newer, 0);
    PreciseWrapSeam seam;
    seam.replaceOperator = [](BallOperator op, KernelWorkLists&, int& code, int& done) {
      code = 0;
      done = 0;
      return op == BallOperator::Relocation;
    };
    ctx->seam = &seam;
    Ball ball(*grid.k, LatticeVertex(*grid.k, 2, 2, 2));
    int out = -1;
    ASSERT_EQ(ctx->OptimizeVertexBall(ball.get(), level, &out), 0);
    EXPECT_EQ(out, 0);
    for (int t = 1; t <= grid.k->mesh.tetraCount; ++t) {
      EXPECT_EQ(ctx->working.tetraClasses[t], grid.classes[static_cast<std::size_t>(t)]);
    }
  }
}

TEST(WrapVertexBall, MissingArgumentsAreRefused) {
  CornerFixture f;
  Ball ball(*f.grid.k, f.v);
  int out = 0;
  EXPECT_EQ(f.ctx->OptimizeVertexBall(nullptr, 0, &out), -1);
  EXPECT_EQ(f.ctx->OptimizeVertexBall(ball.get(), 0, nullptr), -1);
  EXPECT_EQ(f.ctx->SplitSharpEdge(nullptr, &out), -1);
}

// A failing operator after the spare vertex was appended leaves no vertex outside the
// mesh: the relocation is made to fail on the whole ball, nothing smooths or swaps, and
// the first edge split reports an error.
TEST(WrapVertexBall, FailedSplitWithdrawsTheSpareVertex) {
  CornerFixture f;
  kernel::Kernel& k = *f.grid.k;
  const int vertices = k.mesh.vertexCount;
  int splits = 0;
  PreciseWrapSeam seam;
  seam.replaceOperator = [&](BallOperator op, KernelWorkLists& ball, int& code, int& done) {
    done = 0;
    code = 0;
    if (op == BallOperator::Relocation) {
      IntList::Clear(ball.failedTetras);
      for (int i = 1; i <= ball.ballTetras->count; ++i) IntList::Append(ball.failedTetras, IntList::At(ball.ballTetras, i));
    } else if (op == BallOperator::Split || op == BallOperator::Cavity) {
      ++splits;
      EXPECT_EQ(k.mesh.vertexCount, vertices + 1) << "the spare is in place";
      code = -7;
    }
    return true;
  };
  f.ctx->seam = &seam;
  Ball ball(k, f.v);
  int out = 0;
  EXPECT_EQ(f.ctx->OptimizeVertexBall(ball.get(), 0, &out), -7);
  EXPECT_EQ(splits, 1);
  EXPECT_EQ(k.mesh.vertexCount - k.mesh.deletedVertexCount, vertices);
  EXPECT_TRUE(VerticesWithoutTetra(k).empty());
  EXPECT_MESH_VALID(k);
}

// The sharp-edge split on the shell of the vertical edge (2, 2, 2)-(2, 2, 3) of a 4-grid
// whose classes are set by the quadrant around the edge.
TEST(WrapVertexBall, SharpEdgeSplitsOnlyOneSheetAtASharpAngle) {
  struct Row {
    const char* what;
    std::function<int(const double*)> rule;
    bool inputEdge;
    bool splits;
  };
  const Row rows[] = {
      {"right-angled corner", [](const double* c) { return c[0] > 2 && c[1] > 2 ? kNonDomain : kDomain; }, false, true},
      {"flat sheet", [](const double* c) { return c[0] > 2 ? kNonDomain : kDomain; }, false, false},
      {"four sheets", [](const double* c) { return (c[0] > 2) != (c[1] > 2) ? kNonDomain : kDomain; }, false, false},
      {"unsplit input edge", [](const double* c) { return c[0] > 2 && c[1] > 2 ? kNonDomain : kDomain; }, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MoveGrid grid(4);
    kernel::Kernel& k = *grid.k;
    if (row.inputEdge) {
      // An input surface on the plane y = 2 at x <= 2, away from the wrapped surface: its
      // border holds the edge, stored between two surface vertices.
      const int face = AddWrapTopoFace(k, 1);
      const int d1 = AddWrapDomain(k, {}), d2 = AddWrapDomain(k, {2});
      const double toward[3] = {1, 3, 2};
      AddWrapSurface(k, {0, 2, 0, 2, 2, 4}, toward, face, d1, d2);
    }
    grid.SetByCentroid(row.rule);
    auto ctx = grid.Context(SurfaceWrapperEngine::Newer, 0);
    const int a = LatticeVertex(k, 2, 2, 2), b = LatticeVertex(k, 2, 2, 3);
    kernel::ShellSwapper shell(k, 111);
    shell.a = a;
    shell.b = b;
    int built = 0;
    ASSERT_EQ(shell.BuildShell(&built), 0);
    ASSERT_EQ(built, 1);
    const int vertices = k.mesh.vertexCount;
    int reached = 0;
    PreciseWrapSeam seam;
    seam.replaceOperator = [&](BallOperator op, KernelWorkLists&, int&, int&) {
      reached += op == BallOperator::SharpEdgeSplit ? 1 : 0;
      return false;
    };
    ctx->seam = &seam;
    int out = 0;
    ASSERT_EQ(ctx->SplitSharpEdge(&shell, &out), 0);
    EXPECT_EQ(out, row.splits ? 1 : 0);
    EXPECT_EQ(reached, row.splits ? 1 : 0) << "the edge split was reached";
    EXPECT_EQ(k.mesh.vertexCount - k.mesh.deletedVertexCount, vertices + (row.splits ? 1 : 0));
    if (row.splits) {
      const int v = k.mesh.vertexCount;
      const double* p = kernel::VertexPoint(k.mesh, v);
      EXPECT_TRUE(p[0] == 2 && p[1] == 2 && p[2] == 2.5);
      EXPECT_EQ(kernel::VertexKind(k.mesh, v), kernel::kKindFreePoint);
      // The new tetrahedra keep the class of the side they lie on, in both states, and
      // the new vertex is a listed surface vertex of its four new surface faces.
      for (int t = 1; t <= k.mesh.tetraCount; ++t) {
        if (!kernel::IsLiveTetra(k.mesh, t)) continue;
        const int expected = row.rule(TetraCentroid(k, t).data());
        EXPECT_EQ(ctx->working.tetraClasses[t], expected) << t;
        EXPECT_EQ(ctx->saved.tetraClasses[t], expected) << t;
      }
      EXPECT_EQ(ctx->working.head, v);
      // The surface vertex list counts what a fresh context counts on the new mesh.
      grid.classes.assign(ctx->working.tetraClasses, ctx->working.tetraClasses + k.mesh.tetraCount + 1);
      auto recount = grid.Context(SurfaceWrapperEngine::Newer, 0);
      EXPECT_EQ(ctx->working.count, recount->working.count);
      for (int x = 1; x <= k.mesh.vertexCount; ++x) {
        EXPECT_EQ(ctx->working.links[x].referenceCount, recount->working.links[x].referenceCount) << x;
      }
      EXPECT_EQ(ctx->working.links[v].referenceCount, 4);
      EXPECT_EQ(ctx->vertexMarks[v], ctx->nextStamp);
    } else {
      EXPECT_TRUE(VerticesWithoutTetra(k).empty());
    }
    EXPECT_MESH_VALID(k);
  }
}

}  // namespace
}  // namespace kyt::test
