// The shaping of a layer before its tops are inserted: the direction smoothing inside
// each action and the layer-top check (direction repair, the outside stop and the split
// of folded hexahedral actions, the census of bad and inverted actions).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_validator.hpp"
#include "volume/boundary_layers/bookkeeping/layer_binding.hpp"
#include "volume/boundary_layers/bookkeeping/layer_bookkeeping.hpp"
#include "support/layer_setup.hpp"
#include "volume/boundary_layers/measures/layer_element_measures.hpp"
#include "volume/boundary_layers/records/pointer_arrays.hpp"
#include "volume/boundary_layers/shaping/layer_action_quality.hpp"
#include "volume/boundary_layers/shaping/layer_smoothing.hpp"
#include "volume/boundary_layers/shaping/layer_tops.hpp"

namespace kyt::test {
namespace {

using volume::LayerAction;
using volume::LayerContext;
using volume::LayerPoint;
using P = std::array<double, 3>;


void ConstrainAll(LayerSetup& setup, QORMshElement::Orientation o, double h) {
  for (QORMshTag tag : std::set<QORMshTag>(setup.Tags().begin(), setup.Tags().end())) {
    setup.AddUniform(tag, o, h, 2, false);
  }
}

// A prism action made by hand on three new, unconnected vertices at `base` (each point
// standing on its own vertex), appended to the context. The points' directions and
// heights are the test's; the points belong to `points`, the action to the context.
// With `listed` each point lists the action (as the binding does).
LayerAction* HandPrism(kernel::Kernel& k, LayerContext& ctx, const std::array<P, 3>& base,
                       const std::array<P, 3>& directions, double height, bool listed,
                       std::vector<OwnedPoint>& points) {
  int v[3];
  for (int i = 0; i < 3; ++i) {
    v[i] = kernel::KernelMesh::AppendVertex(k, kernel::kKindAuxiliary);
    EXPECT_GT(v[i], 0);
    for (int c = 0; c < 3; ++c) kernel::VertexPoint(k.mesh, v[i])[c] = base[i][c];
  }
  LayerAction* a = LayerAction::CreatePrism(v);
  for (int i = 0; i < 3; ++i) {
    points.emplace_back(LayerPoint::Create(v[i], directions[i].data()));
    LayerPoint* p = points.back().get();
    p->bottom = v[i];
    p->height = height;
    a->points[i] = p;
  }
  EXPECT_EQ(volume::AppendAction(&ctx, a), 0);
  for (int i = 0; listed && i < 3; ++i) {
    EXPECT_EQ(volume::AppendPointer(a->points[i]->actions, a->points[i]->actionCount, a->points[i]->actionCapacity, a,
                                    volume::kContextArrayGrowth),
              0);
  }
  return a;
}

const double kR3 = std::sqrt(3.0);

// The equilateral triangle of side s in the plane z = 0 shifted by `o`.
std::array<P, 3> Equilateral(double s, const P& o) {
  return {P{o[0], o[1], o[2]}, P{o[0] + s, o[1], o[2]}, P{o[0] + s / 2, o[1] + s * kR3 / 2, o[2]}};
}

std::array<P, 3> Same(const P& d) { return {d, d, d}; }

P Tilted(double degrees) {
  const double t = degrees * M_PI / 180.0;
  return {std::sin(t), 0.0, std::cos(t)};
}

double Quality(const kernel::Kernel& k, const LayerAction* a, const LayerContext& ctx) {
  bool mandatory = false, has = false;
  double q = 0.0;
  EXPECT_EQ(volume::LayerActionQuality(k, a, ctx, &mandatory, &q, &has), 0);
  EXPECT_TRUE(has);
  return q;
}

void ExpectDirection(const LayerPoint* p, const P& d, double tol) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(p->direction[c], d[c], tol) << c;
}

// ---- layer-top check ---------------------------------------------------------------------------------

TEST(LayerTops, DirectionRepairAndCensusOfHandMadePrisms) {
  LayerSetup setup("cube.off");
  setup.Mesh();
  kernel::Bridge& k = setup.K();
  LayerContext& ctx = setup.Context();
  ctx.layer = 2;  // no outside test, no split
  std::vector<OwnedPoint> points;
  // Tilted by 75 degrees: quality at most 0.5, repaired to the base normal (quality 1).
  LayerAction* steep = HandPrism(k, ctx, Equilateral(1, {0, 0, 0}), Same(Tilted(75)), 1.0, true, points);
  // Tilted by 30 degrees: above 0.5, left alone.
  LayerAction* mild = HandPrism(k, ctx, Equilateral(1, {3, 0, 0}), Same(Tilted(30)), 1.0, true, points);
  // Not listed by its points: no quality around it, so nothing is repaired; bad.
  LayerAction* bad = HandPrism(k, ctx, Equilateral(1, {6, 0, 0}), Same(Tilted(75)), 1.0, false, points);
  // Its top below its base: inverted, and left so.
  LayerAction* inverted = HandPrism(k, ctx, Equilateral(1, {9, 0, 0}), Same(Tilted(120)), 1.0, false, points);
  // No target: no quality, in no count.
  HandPrism(k, ctx, Equilateral(1, {12, 0, 0}), Same(Tilted(75)), 0.0, true, points);

  const double steepBefore = Quality(k, steep, ctx);
  EXPECT_GT(steepBefore, 0.0);
  EXPECT_LE(steepBefore, 0.5);
  EXPECT_GT(Quality(k, mild, ctx), 0.5);
  EXPECT_LT(Quality(k, inverted, ctx), 0.0);

  volume::LayerTopCounts counts;
  ASSERT_EQ(volume::CheckLayerTops(k, ctx, &counts), 0);
  for (int i = 0; i < 3; ++i) {
    ExpectDirection(steep->points[i], {0, 0, 1}, 1e-15);
    ExpectDirection(mild->points[i], Tilted(30), 0.0);
    ExpectDirection(bad->points[i], Tilted(75), 0.0);
    ExpectDirection(inverted->points[i], Tilted(120), 0.0);
  }
  EXPECT_NEAR(Quality(k, steep, ctx), 1.0, 1e-12);
  EXPECT_EQ(counts.outside, 0);
  EXPECT_EQ(counts.split, 0);
  EXPECT_EQ(counts.total, 4);
  EXPECT_EQ(counts.bad, 1);
  EXPECT_EQ(counts.inverted, 1);
  EXPECT_EQ(ctx.actionCount, 5);
}

TEST(LayerTops, OutwardActionsStopAtLayerOneAndFlatQuadranglesKeepTheirHexahedra) {
  struct Case {
    const char* file;
    bool quadrangles;
    int actions;  // both sides of every face
    int kind;
  } const cases[] = {{"cube.off", false, 24, volume::kExtrusionPrism},
                     {"cube_quad.off", true, 12, volume::kExtrusionHexa}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    LayerSetup setup(c.file, c.quadrangles);
    ConstrainAll(setup, kReversed, 0.05);  // into the cube
    setup.Mesh();
    setup.BuildActions();
    kernel::Bridge& k = setup.K();
    LayerContext& ctx = setup.Context();
    ASSERT_EQ(volume::BindActionPoints(k, &ctx), 0);
    volume::StartLayer(k, &ctx, k.mesh.outsideStamp);
    ASSERT_EQ(volume::AssignPointHeights(k, &ctx), 0);
    ASSERT_EQ(ctx.layer, 1);
    ASSERT_EQ(ctx.actionCount, c.actions);

    volume::LayerTopCounts counts;
    ASSERT_EQ(volume::CheckLayerTops(k, ctx, &counts), 0);
    EXPECT_EQ(counts.split, 0);
    EXPECT_EQ(ctx.actionCount, c.actions);
    int stopped = 0;
    for (int i = 0; i < ctx.actionCount; ++i) {
      const LayerAction* a = ctx.actions[i];
      EXPECT_EQ(a->kind, c.kind);
      if (c.kind == volume::kExtrusionHexa) {
        EXPECT_NE(a->halves[0], nullptr);
        EXPECT_NE(a->halves[1], nullptr);
      }
      stopped += (a->marks & volume::kActionStopped) != 0 ? 1 : 0;
    }
    // The actions on the outer side grow into the infinite domain; the inner ones have
    // targets and a sound shape, the outer ones none.
    EXPECT_EQ(counts.outside, c.actions / 2);
    EXPECT_EQ(stopped, c.actions / 2);
    EXPECT_EQ(counts.total, c.actions / 2);
    EXPECT_EQ(counts.inverted, 0);
    EXPECT_MESH_VALID(k);

    // At the second layer nothing is stopped or split.
    ctx.layer = 2;
    ASSERT_EQ(volume::CheckLayerTops(k, ctx, &counts), 0);
    EXPECT_EQ(counts.outside, 0);
    EXPECT_EQ(counts.split, 0);
    EXPECT_EQ(counts.total, c.actions / 2);
  }
}

// A thin wedge: the tetrahedron a b c d closed around its sharp edge a-c, whose two
// faces along that edge make one quadrangle (a, d, c, b), folded by about 169 degrees.
// Layered into the wedge, toward which the fold closes, its hexahedron is folded.
OffMesh FoldedQuadrangleWedge() {
  OffMesh off;
  off.coordinates = {0, 0, 0, 0.5, 1, 0.1, 1, 0, 0, 0.5, 1, -0.1};
  off.faces = {{0, 3, 2, 1}, {0, 1, 3}, {1, 2, 3}};
  return off;
}

TEST(LayerTops, FoldedQuadrangleSplitsIntoPrismActionsOnBothSides) {
  LayerSetup setup(FoldedQuadrangleWedge(), true);
  setup.AddUniform(setup.Tags()[0], kReversed, 0.05, 2, false);
  setup.Mesh();
  setup.BuildActions();
  kernel::Bridge& k = setup.K();
  LayerContext& ctx = setup.Context();
  ASSERT_EQ(volume::BindActionPoints(k, &ctx), 0);
  volume::StartLayer(k, &ctx, k.mesh.outsideStamp);
  ASSERT_EQ(volume::AssignPointHeights(k, &ctx), 0);
  std::vector<LayerAction*> hexas;
  for (int i = 0; i < ctx.actionCount; ++i) {
    if (ctx.actions[i]->kind == volume::kExtrusionHexa) hexas.push_back(ctx.actions[i]);
  }
  ASSERT_EQ(hexas.size(), 2u);
  std::vector<LayerAction*> halves;
  for (LayerAction* h : hexas) halves.insert(halves.end(), {h->halves[0], h->halves[1]});
  const int quadTriangle = kernel::KernelMesh::FindTriangleOfSurfaceVertexArray(k, halves[0]->triangle);
  ASSERT_GT(kernel::KernelMesh::GetTriangleSurfaceComplex(k, quadTriangle), 0);
  const int before = ctx.actionCount;

  volume::LayerTopCounts counts;
  ASSERT_EQ(volume::CheckLayerTops(k, ctx, &counts), 0);
  EXPECT_EQ(counts.split, 1);
  ASSERT_EQ(ctx.actionCount, before + 4);
  for (const LayerAction* h : hexas) {
    EXPECT_NE(h->marks & volume::kActionStopped, 0);
    EXPECT_EQ(h->halves[0], nullptr);
    EXPECT_EQ(h->halves[1], nullptr);
  }
  // The four halves are the new prism actions, the folded action's two first (in order),
  // each mapped under its triangle.
  const int folded = hexas[0]->points[0]->height != 0.0 ? 0 : 1;
  EXPECT_EQ(ctx.actions[before], halves[2 * folded]);
  EXPECT_EQ(ctx.actions[before + 1], halves[2 * folded + 1]);
  EXPECT_EQ(std::set<LayerAction*>(ctx.actions + before, ctx.actions + before + 4),
            std::set<LayerAction*>(halves.begin(), halves.end()));
  for (int i = 0; i < 4; ++i) {
    const LayerAction* s = ctx.actions[before + i];
    EXPECT_EQ(s->marks & volume::kActionHalf, 0);
    const int e = kernel::KeyTable3Map::FindOriented(ctx.trianglePrismActions, s->triangle);
    ASSERT_GT(e, 0);
    EXPECT_EQ(ctx.trianglePrismActions->values[e], before + i + 1);
  }
  EXPECT_EQ(kernel::KernelMesh::GetTriangleSurfaceComplex(k, quadTriangle), 0);
  EXPECT_MESH_VALID(k);

  // At the second layer nothing is split any more.
  ctx.layer = 2;
  ASSERT_EQ(volume::CheckLayerTops(k, ctx, &counts), 0);
  EXPECT_EQ(counts.split, 0);
  EXPECT_EQ(counts.outside, 0);
  EXPECT_EQ(ctx.actionCount, before + 4);
}

// ---- direction smoothing ----------------------------------------------------------------------------

TEST(LayerSmoothing, RegularPrismTakesTheLastBlendedDirection) {
  LayerSetup setup("cube.off");
  setup.Mesh();
  kernel::Bridge& k = setup.K();
  LayerContext& ctx = setup.Context();
  ctx.layer = 2;
  // The top turned by 60 degrees about the vertical through the centroid and lifted by
  // sqrt(2/3): all nine edges have length 1, the three directions differ.
  const std::array<P, 3> base = Equilateral(1, {0, 0, 0});
  const P c{0.5, kR3 / 6, 0};
  const double z = std::sqrt(2.0 / 3.0);
  std::array<P, 3> d;
  for (int i = 0; i < 3; ++i) {
    const double x = base[i][0] - c[0], y = base[i][1] - c[1];
    const double ct = 0.5, st = kR3 / 2;
    const P top{c[0] + ct * x - st * y, c[1] + st * x + ct * y, z};
    for (int j = 0; j < 3; ++j) d[i][j] = top[j] - base[i][j];
  }
  std::vector<OwnedPoint> points;
  LayerAction* a = HandPrism(k, ctx, base, d, 1.0, true, points);
  int examined = 0, smoothed = 0;
  ASSERT_EQ(volume::SmoothLayerDirections(k, ctx, &examined, &smoothed), 0);
  EXPECT_EQ(examined, 1);
  EXPECT_EQ(smoothed, 1);
  for (int i = 0; i < 3; ++i) ExpectDirection(a->points[i], d[2], 1e-12);

  // A zero height leaves the whole action unchanged, examined but not smoothed.
  std::vector<OwnedPoint> more;
  LayerAction* flat = HandPrism(k, ctx, Equilateral(1, {3, 0, 0}), d, 1.0, true, more);
  flat->points[1]->height = 0.0;
  ASSERT_EQ(volume::SmoothLayerDirections(k, ctx, &examined, &smoothed), 0);
  EXPECT_EQ(examined, 2);
  EXPECT_EQ(smoothed, 1);
  for (int i = 0; i < 3; ++i) ExpectDirection(flat->points[i], d[i], 0.0);

  // A taller prism with three slightly different directions (edge ratio about 2): each
  // point in turn blended with the others' current directions, weight 1 / edge ratio.
  std::vector<OwnedPoint> tall;
  const std::array<P, 3> dirs = {P{0.2, 0, 1}, P{0, 0.2, 1}, P{-0.1, -0.1, 1}};
  std::array<P, 3> unit = dirs;
  for (P& u : unit) {
    const double n = std::hypot(u[0], u[1], u[2]);
    for (double& x : u) x /= n;
  }
  LayerAction* b = HandPrism(k, ctx, Equilateral(1, {6, 0, 0}), unit, 2.0, true, tall);
  flat->marks |= volume::kActionStopped;
  a->marks |= volume::kActionStopped;
  std::array<P, 3> want = unit;
  // The weight from the measure of the prism as it stands.
  const double* bp[3];
  double tp[3][3];
  bool has = false;
  ASSERT_EQ(volume::PrismLayerPositions(k, b, bp, tp, &has), 0);
  ASSERT_TRUE(has);
  const double w = 1.0 / volume::PrismEdgeRatio(bp[0], bp[1], bp[2], tp[0], tp[1], tp[2]);
  const auto blendW = [w](P& x, const P& y) {
    for (int c = 0; c < 3; ++c) x[c] = (1 - w) * x[c] + w * y[c];
    const double n = std::hypot(x[0], x[1], x[2]);
    for (double& v : x) v /= n;
  };
  blendW(want[0], want[1]);
  blendW(want[0], want[2]);
  blendW(want[1], want[0]);
  blendW(want[1], want[2]);
  blendW(want[2], want[0]);
  blendW(want[2], want[1]);
  ASSERT_EQ(volume::SmoothLayerDirections(k, ctx, &examined, &smoothed), 0);
  EXPECT_EQ(examined, 1);
  EXPECT_EQ(smoothed, 1);
  for (int i = 0; i < 3; ++i) ExpectDirection(b->points[i], want[i], 1e-15);
}

TEST(LayerSmoothing, PrismsOnRidgeVerticesAreExaminedNotSmoothed) {
  // Every vertex of cube.off is a corner with ridge edges.
  LayerSetup setup("cube.off");
  ConstrainAll(setup, kReversed, 0.05);
  setup.Mesh();
  setup.BuildActions();
  kernel::Bridge& k = setup.K();
  LayerContext& ctx = setup.Context();
  ASSERT_EQ(volume::BindActionPoints(k, &ctx), 0);
  volume::StartLayer(k, &ctx, k.mesh.outsideStamp);
  ASSERT_EQ(volume::AssignPointHeights(k, &ctx), 0);
  std::vector<std::array<double, 3>> before;
  for (int i = 0; i < ctx.actionCount; ++i) {
    for (int j = 0; j < 3; ++j) {
      const double* d = ctx.actions[i]->points[j]->direction;
      before.push_back({d[0], d[1], d[2]});
    }
  }
  int examined = 0, smoothed = 0;
  ASSERT_EQ(volume::SmoothLayerDirections(k, ctx, &examined, &smoothed), 0);
  EXPECT_EQ(examined, ctx.actionCount);
  EXPECT_EQ(smoothed, 0);
  int n = 0;
  for (int i = 0; i < ctx.actionCount; ++i) {
    for (int j = 0; j < 3; ++j, ++n) ExpectDirection(ctx.actions[i]->points[j], before[n], 0.0);
  }
}

TEST(LayerSmoothing, QuadrangleImprintsAreLaidIntoTheirFaceOnlyAtLayerOne) {
  LayerSetup setup("cube.off");
  setup.Mesh();
  kernel::Bridge& k = setup.K();
  LayerContext& ctx = setup.Context();
  // Two points on (0,0,0) and (1,0,0); the unlayered triangle lies in the plane y = 0.
  const P x[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  int v[3];
  for (int i = 0; i < 3; ++i) {
    v[i] = kernel::KernelMesh::AppendVertex(k, kernel::kKindAuxiliary);
    for (int c = 0; c < 3; ++c) kernel::VertexPoint(k.mesh, v[i])[c] = x[i][c];
  }
  const P d1{0, 0.6, 0.8};
  const P d2{0.3 / std::sqrt(0.98), 0.5 / std::sqrt(0.98), 0.8 / std::sqrt(0.98)};
  std::vector<OwnedPoint> points;
  LayerAction* a = LayerAction::Create(volume::kImprintQuad);
  for (int i = 0; i < 2; ++i) {
    points.emplace_back(LayerPoint::Create(v[i], (i == 0 ? d1 : d2).data()));
    points.back()->bottom = v[i];
    points.back()->height = 0.5;
    points.back()->factor = 2.0;
    a->points[i] = points.back().get();
  }
  for (int i = 0; i < 3; ++i) a->unlayeredTriangle[i] = v[i];
  ASSERT_EQ(volume::AppendAction(&ctx, a), 0);

  // The blend replayed: weight 1 / QuadEdgeRatio(b1, t1, t2, b2), t = b + d h factor.
  const auto expected = [&](P e1, P e2, double factor) {
    P t1, t2;
    for (int c = 0; c < 3; ++c) t1[c] = x[0][c] + e1[c] * 0.5 * factor, t2[c] = x[1][c] + e2[c] * 0.5 * factor;
    const double w = 1.0 / volume::QuadEdgeRatio(x[0].data(), t1.data(), t2.data(), x[1].data());
    const auto mix = [w](P& p, const P& q) {
      for (int c = 0; c < 3; ++c) p[c] = (1 - w) * p[c] + w * q[c];
      const double n = std::hypot(p[0], p[1], p[2]);
      for (double& u : p) u /= n;
    };
    mix(e1, e2);
    mix(e2, e1);
    return std::array<P, 2>{e1, e2};
  };

  for (const int layer : {1, 2}) {
    SCOPED_TRACE(layer);
    ctx.layer = layer;
    for (int i = 0; i < 2; ++i) {
      const P& d = i == 0 ? d1 : d2;
      std::copy(d.begin(), d.end(), points[i]->direction);
      points[i]->factor = 2.0;
    }
    // At layer 1 the directions first lose their y part (factor 1); later they do not.
    const std::array<P, 2> want =
        layer == 1 ? expected({0, 0, 1}, {0.3 / std::hypot(0.3, 0.8), 0, 0.8 / std::hypot(0.3, 0.8)}, 1.0)
                   : expected(d1, d2, 2.0);
    int examined = 0, smoothed = 0;
    ASSERT_EQ(volume::SmoothLayerDirections(k, ctx, &examined, &smoothed), 0);
    EXPECT_EQ(examined, 1);
    EXPECT_EQ(smoothed, 1);
    for (int i = 0; i < 2; ++i) ExpectDirection(points[i].get(), want[i], 1e-14);
    EXPECT_EQ(points[0]->factor, layer == 1 ? 1.0 : 2.0);
  }
}

}  // namespace
}  // namespace kyt::test
