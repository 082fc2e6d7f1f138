// The bookkeeping between the actions and the insertion of a layer: the option records,
// the action predicates and reset, the census, the binding of actions to points, the
// stamps, the layer start, the point heights and the armor points of the first layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "foundation/metric/flagged_size_record.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "vertex/point_sizes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/cgal_meshes.hpp"
#include "support/mesh_validator.hpp"
#include "volume/boundary_layers/bookkeeping/layer_armor.hpp"
#include "volume/boundary_layers/bookkeeping/layer_binding.hpp"
#include "volume/boundary_layers/bookkeeping/layer_bookkeeping.hpp"
#include "volume/boundary_layers/bookkeeping/layer_predicates.hpp"
#include "volume/boundary_layers/bookkeeping/layer_stamping.hpp"
#include "support/layer_setup.hpp"
#include "volume/boundary_layers/records/layer_options.hpp"

namespace kyt::test {
namespace {

using volume::LayerAction;
using volume::LayerContext;
using volume::LayerPoint;
using volume::LayerVertex;

struct ActionFreer {
  void operator()(LayerAction* a) const { LayerAction::Free(a); }
};
using OwnedAction = std::unique_ptr<LayerAction, ActionFreer>;

OwnedPoint MakePoint(int base, int bottom) {
  const double up[3] = {0, 0, 1};
  OwnedPoint p(LayerPoint::Create(base, up));
  p->bottom = bottom;
  return p;
}

void ConstrainAll(LayerSetup& setup, QORMshElement::Orientation o, double h) {
  for (QORMshTag tag : std::set<QORMshTag>(setup.Tags().begin(), setup.Tags().end())) {
    setup.AddUniform(tag, o, h, 2, false);
  }
}

int ConnectedOfKind(const kernel::Kernel& k, int kind) {
  int n = 0;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    n += !kernel::IsVertexDeleted(k.mesh, v) && kernel::VertexKind(k.mesh, v) == kind &&
                 kernel::VertexTetra(k.mesh, v) != 0
             ? 1
             : 0;
  }
  return n;
}

// The shared validator's report, size records included: the size a new point takes from
// its source vertices leaves their records consistent.
void ExpectValidMesh(const kernel::Kernel& k) {
  const ValidationReport report = ValidateMesh(k);
  EXPECT_TRUE(report.ok()) << report.Text();
}

// A vertex of `kind` at input point x inserted by a cavity of the inside tetrahedra, with
// the size the vertex step gives it; 0 when no cavity was made.
int InsertPointAt(kernel::Kernel& k, const std::array<double, 3>& x, int kind) {
  const kernel::MeshStore& m = k.mesh;
  double p[3];
  for (int i = 0; i < 3; ++i) p[i] = x[i] * m.normFactor[i] + m.normOffset[i];
  return PlaceVertex(k, p, kind);
}

// ---- option records --------------------------------------------------------------------------

TEST(LayerBookkeepingOptions, TheThreeRecordsFieldByField) {
  const kernel::BallOperatorCriteria& c = volume::LayerCavityOptions;
  EXPECT_EQ(c.minVolume, 1e-8);
  for (double x : {c.relativeVolume, c.volumeSkipBound, c.qualityFloor, c.qualityFactor, c.qualitySkipBound}) {
    EXPECT_EQ(x, 0.0);
  }
  EXPECT_EQ(c.growthQualityBound, 0.001);
  EXPECT_EQ(c.minCavitySize, 0);
  for (int x : {c.maxCavitySize, c.unused10, c.maxRemovals, c.maxAdditions}) EXPECT_EQ(x, 2147483647);
  EXPECT_EQ(c.maxBoundaryFaces, 0);
  EXPECT_EQ(c.options, 0x303F9u);

  const kernel::BallOperatorCriteria& b = volume::LayerBallOptions;
  EXPECT_EQ(b.minVolume, 1e-8);
  for (double x : {b.relativeVolume, b.volumeSkipBound, b.qualityFloor, b.qualityFactor, b.qualitySkipBound,
                   b.growthQualityBound}) {
    EXPECT_EQ(x, 0.0);
  }
  for (int x : {b.minCavitySize, b.maxCavitySize, b.unused10, b.maxRemovals, b.maxAdditions, b.maxBoundaryFaces}) {
    EXPECT_EQ(x, 0);
  }
  EXPECT_EQ(b.options, 0xC1Fu);
  EXPECT_NE(b.options & kernel::kBallRefuseSurfaceCentre, 0u);
  EXPECT_NE(b.options & kernel::kBallRefuseFrozenCentre, 0u);
  EXPECT_NE(b.options & kernel::kBallRefuseWorkSetCentre, 0u);

  const kernel::ShellSwapOptions& s = volume::LayerShellOptions;
  EXPECT_EQ(s.volumeFloor, 1e-8);
  EXPECT_EQ(s.volumeFactor, 0.0);
  EXPECT_EQ(s.qualityFloor, 0.0);
  EXPECT_EQ(s.qualityFactor, 1.1);
  EXPECT_EQ(s.qualityTarget, 0.5);
  EXPECT_EQ(s.minSurfaceCount, 0.0);
  EXPECT_EQ(s.minRing, 3);
  EXPECT_EQ(s.maxRing, 6);
  EXPECT_EQ(s.flags, 0x301Cu);
}

// ---- predicates, reset, census -----------------------------------------------------------------

TEST(LayerBookkeepingPredicates, LivenessTargetsResetAndCensusOnHandMadeRecords) {
  LayerSetup setup("cube.off");
  setup.Mesh();
  kernel::Bridge& k = setup.K();
  const kernel::MeshStore& m = k.mesh;
  const int* tv = kernel::TriangleVertices(m, 1);

  // A first-layer prism stands on its base vertices; two equal bottoms do not.
  OwnedPoint p0 = MakePoint(tv[0], tv[0]), p1 = MakePoint(tv[1], tv[1]), p2 = MakePoint(tv[2], tv[2]);
  OwnedAction prism(LayerAction::CreatePrism(tv));
  prism->points[0] = p0.get();
  prism->points[1] = p1.get();
  prism->points[2] = p2.get();
  EXPECT_TRUE(volume::ArePrismPointsLive(k, prism.get()));
  EXPECT_TRUE(volume::IsActionLive(k, prism.get()));
  p2->bottom = tv[0];
  EXPECT_FALSE(volume::ArePrismPointsLive(k, prism.get()));
  p2->bottom = 0;  // neither its base nor a connected vertex
  EXPECT_FALSE(volume::IsActionLive(k, prism.get()));
  p2->bottom = tv[2];
  prism->points[2] = nullptr;
  EXPECT_FALSE(volume::IsActionLive(k, prism.get()));
  prism->points[2] = p2.get();
  EXPECT_FALSE(volume::IsActionLive(k, nullptr));

  // Inserted and rejected.
  EXPECT_FALSE(volume::AllPointsInserted(k, prism.get()));
  for (LayerPoint* p : {p0.get(), p1.get(), p2.get()}) p->status = volume::kPointInserted;
  EXPECT_TRUE(volume::AllPointsInserted(k, prism.get()));
  EXPECT_FALSE(volume::AnyPointRejected(k, prism.get()));
  p1->status = volume::kPointRejected;
  EXPECT_TRUE(volume::AnyPointRejected(k, prism.get()));

  // Targets: along the unit direction from the bottom; a zero direction writes nothing.
  double out[3] = {7, 7, 7};
  p0->direction[2] = 2.0;
  p0->factor = 1.5;
  ASSERT_EQ(volume::LayerPointTarget(k, p0.get(), 0.1, out), 0);
  const double* x = kernel::VertexPoint(m, tv[0]);
  EXPECT_NEAR(out[0], x[0], 1e-15);
  EXPECT_NEAR(out[2], x[2] + 0.15, 1e-15);
  p0->direction[2] = 0.0;
  const double kept[3] = {1, 2, 3};
  std::copy(kept, kept + 3, out);
  ASSERT_EQ(volume::LayerPointTarget(k, p0.get(), 0.1, out), 0);
  EXPECT_TRUE(std::equal(out, out + 3, kept));
  EXPECT_EQ(volume::LayerPointTarget(k, nullptr, 0.1, out), -1);

  // The reset keeps only a live, outside-stamped third tetrahedron.
  int outsideTetra = 0, insideTetra = 0;
  for (int t = 1; t <= m.tetraCount && (outsideTetra == 0 || insideTetra == 0); ++t) {
    if (kernel::IsTetraDeleted(m, t)) continue;
    (kernel::TetraByteStamp(m, t) == m.outsideStamp ? outsideTetra : insideTetra) = t;
  }
  ASSERT_NE(outsideTetra * insideTetra, 0);
  for (const auto& [third, keeps] : {std::pair<int, bool>{outsideTetra, true}, {insideTetra, false}, {0, false}}) {
    prism->recordedTetras[0] = 5;
    prism->recordedTetras[2] = third;
    prism->exitFace = 3;
    prism->keptTetra = 9;
    prism->keptFace = 2;
    prism->marks = volume::kActionProtected | volume::kActionExtracted | volume::kActionStopped;
    prism->complexId = 4;
    volume::ResetLayerAction(k, prism.get(), m.outsideStamp);
    EXPECT_EQ(prism->keptTetra, keeps ? third : 0) << third;
    EXPECT_EQ(prism->keptFace, keeps ? 3 : 0) << third;
    EXPECT_EQ(prism->recordedTetras[0], 0);
    EXPECT_EQ(prism->recordedTetras[2], 0);
    EXPECT_EQ(prism->exitFace, 0);
    EXPECT_EQ(prism->marks, volume::kActionStopped);
    EXPECT_EQ(prism->complexId, 0);
  }

  // Two hexahedral actions sharing a point: the census counts it once.
  LayerContext ctx(k);
  std::vector<OwnedPoint> points;
  for (int i = 0; i < 4; ++i) points.push_back(MakePoint(tv[i % 3], tv[i % 3]));
  points.push_back(MakePoint(tv[1], tv[1]));
  int other = 1;
  while (other == tv[0] || other == tv[1] || other == tv[2]) ++other;
  points[3]->base = points[3]->bottom = other;
  for (auto& p : points) p->status = volume::kPointInserted;
  points[4]->status = volume::kPointRejected;
  points[4]->marks = volume::kPointWarning | volume::kPointMandatory;
  for (int h = 0; h < 2; ++h) {
    LayerAction* hexa = LayerAction::CreateHexa(tv, tv);
    LayerPoint* shared = points[0].get();
    LayerPoint* own[3] = {shared, points[1 + h].get(), h == 0 ? points[3].get() : points[4].get()};
    for (LayerAction* half : hexa->halves) {
      for (int i = 0; i < 3; ++i) half->points[i] = own[i];
    }
    for (int i = 0; i < 3; ++i) hexa->points[i] = own[i];
    hexa->points[3] = own[0];
    ASSERT_EQ(volume::AppendAction(&ctx, hexa), 0);
  }
  volume::InsertionCounts counts;
  ASSERT_EQ(volume::InsertionCensus(k, &ctx, &counts), 0);
  EXPECT_EQ(counts.points.inserted, 4);  // the shared one once, two own ones, the third of the first
  EXPECT_EQ(counts.points.rejected, 1);
  EXPECT_EQ(counts.points.warning, 1);
  EXPECT_EQ(counts.points.mandatory, 1);
  EXPECT_EQ(counts.extrusionHexa, 1);  // the second holds a rejected point
  for (auto& p : points) EXPECT_NE(p->marks & volume::kPointCounted, 0);
}

// ---- unlayered faces, heights and the layer start ----------------------------------------------

TEST(LayerBookkeepingFaces, AFaceWithOneLayeredTriangleIsLayered) {
  LayerSetup setup("cube.off");
  setup.Mesh();
  kernel::Bridge& k = setup.K();
  LayerContext& ctx = setup.Context();
  ctx.heights.Reset();
  ctx.heights.SetLayer(1);
  ctx.heights.Compute();  // sizes the table (no constraint: every height 0)
  const int t = 1;
  ctx.heights.SetMin(volume::LayerHeightTable::kFront, t, 0.1, false);
  ASSERT_EQ(volume::CollectUnlayeredFaces(k, &ctx), 0);
  const int face = kernel::KernelMesh::GetTriangleTopoFace(k, t);
  ASSERT_GT(face, 0);
  const int faces = static_cast<int>(k.topology.topoFaces.size());
  EXPECT_EQ(kernel::KeyTable1::Find(ctx.unlayeredFaces, &face), 0);
  EXPECT_EQ(ctx.unlayeredFaces->count, faces - 1);
  for (int f = 1; f <= faces; ++f) {
    if (f != face) {
      EXPECT_NE(kernel::KeyTable1::Find(ctx.unlayeredFaces, &f), 0) << f;
    }
  }
}

TEST(LayerBookkeepingLayers, HeightsMandatoryMarksAndTheLayerStart) {
  LayerSetup setup("cube.off");
  const double up[3] = {0, 0, 1};
  // Uniform heights are required.
  setup.AddUniform(TagOfNormal(setup.Off(), up), kAsStored, 0.1, 2, false);
  setup.Mesh();
  setup.BuildActions();
  kernel::Bridge& k = setup.K();
  LayerContext& ctx = setup.Context();
  ASSERT_EQ(volume::BindActionPoints(k, &ctx), 0);
  volume::StartLayer(k, &ctx, k.mesh.outsideStamp);
  ASSERT_EQ(volume::AssignPointHeights(k, &ctx), 0);
  const int top = setup.TrianglesOnPlane(2, k.mesh.normOffset[2] + k.mesh.normFactor[2]).front();
  const int* tv = kernel::TriangleVertices(k.mesh, top);
  const volume::LayerHeight h = ctx.heights.SideHeight(tv[0], tv[1], tv[2]);
  ASSERT_GT(h.height, 0.0);
  int layered = 0;
  for (int i = 0; i < ctx.layerVertexCount; ++i) {
    const LayerVertex* lv = ctx.layerVertices[i];
    for (int s = 1; s <= lv->sideCount; ++s) {
      LayerPoint* p = LayerVertex::PointOfSide(lv, s);
      if (p == nullptr) continue;
      EXPECT_EQ(p->bottom, lv->vertex);  // layer 1 stands on the surface
      if (p->height == 0.0) continue;
      ++layered;
      EXPECT_NEAR(p->height, h.height, 1e-15);
      EXPECT_TRUE(h.required);
      EXPECT_NE(p->marks & volume::kPointMandatory, 0);
    }
  }
  EXPECT_EQ(layered, 4);  // the four top corners, outward

  // The next layer start: 64 -> 32, 4 -> 2, 8 kept; 1, 16, 32, 128 dropped.
  LayerPoint* p = ctx.layerVertices[0]->points[0];
  p->top = ctx.layerVertices[0]->vertex;
  p->height = 0.25;
  p->status = volume::kPointInserted;
  for (const auto& [before, after] : std::vector<std::pair<int, int>>{
           {64, 32}, {4, 2}, {8, 8}, {1 | 16 | 32 | 128, 0}, {64 | 4 | 8 | 16, 32 | 2 | 8}}) {
    p->marks = static_cast<std::uint8_t>(before);
    p->height = 0.25;
    volume::StartLayer(k, &ctx, k.mesh.outsideStamp);
    EXPECT_EQ(p->marks, after) << before;
    EXPECT_EQ(p->previousHeight, 0.25);
    EXPECT_EQ(p->height, 0.0);
    EXPECT_EQ(p->top, 0);
    EXPECT_EQ(p->status, 0);
    p->top = p->bottom;
  }
}

// ---- binding ----------------------------------------------------------------------------------------

TEST(LayerBinding, PrismsReachTheirSidesAndHexahedraFollowTheirHalves) {
  {
    SCOPED_TRACE("cube.off, every face");
    LayerSetup setup("cube.off");
    ConstrainAll(setup, kAsStored, 0.05);
    setup.Mesh();
    setup.BuildActions();
    kernel::Bridge& k = setup.K();
    LayerContext& ctx = setup.Context();
    ASSERT_EQ(volume::BindActionPoints(k, &ctx), 0);
    ASSERT_EQ(ctx.actionCount, 24);
    for (int i = 0; i < ctx.actionCount; i += 2) {
      const LayerAction* a = ctx.actions[i];
      const LayerAction* b = ctx.actions[i + 1];
      for (int j = 0; j < 3; ++j) {
        ASSERT_NE(a->points[j], nullptr);
        EXPECT_EQ(a->points[j]->base, a->triangle[j]);
        // b's triangle is (a0, a2, a1): the same vertex is at the mirrored slot.
        const int mirrored = j == 0 ? 0 : 3 - j;
        ASSERT_NE(b->points[mirrored], nullptr);
        EXPECT_EQ(b->points[mirrored]->base, a->triangle[j]);
        EXPECT_NE(b->points[mirrored], a->points[j]) << "the two sides share a point";
      }
    }
    // Every point lists its actions in action-list order.
    for (int i = 0; i < ctx.layerVertexCount; ++i) {
      for (int j = 0; j < ctx.layerVertices[i]->pointCount; ++j) {
        const LayerPoint* p = ctx.layerVertices[i]->points[j];
        EXPECT_GE(p->actionCount, 3);
        std::vector<int> order;
        for (int a = 0; a < p->actionCount; ++a) {
          order.push_back(static_cast<int>(std::find(ctx.actions, ctx.actions + ctx.actionCount, p->actions[a]) -
                                           ctx.actions));
        }
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
      }
    }
  }
  {
    SCOPED_TRACE("cube_quad.off");
    LayerSetup setup("cube_quad.off", true);
    ConstrainAll(setup, kAsStored, 0.05);
    setup.Mesh();
    setup.BuildActions();
    kernel::Bridge& k = setup.K();
    LayerContext& ctx = setup.Context();
    ASSERT_EQ(volume::BindActionPoints(k, &ctx), 0);
    int reversedCorners = 0;
    for (int i = 0; i < ctx.actionCount; ++i) {
      const LayerAction* a = ctx.actions[i];
      ASSERT_EQ(a->kind, volume::kExtrusionHexa);
      EXPECT_NE(a->halves[0]->marks & volume::kActionHalf, 0);
      // The four points run around the quadrangle the way the first half does: each
      // consecutive pair of corners that is an edge of a half follows that half's cycle.
      int along = 0, against = 0;
      for (int c = 0; c < 4; ++c) {
        ASSERT_NE(a->points[c], nullptr);
        const int u = a->points[c]->base, w = a->points[(c + 1) % 4]->base;
        for (const LayerAction* half : a->halves) {
          const int* t = half->triangle;
          for (int j = 0; j < 3; ++j) {
            if (t[j] == u && t[(j + 1) % 3] == w) ++along;
            if (t[j] == w && t[(j + 1) % 3] == u) ++against;
          }
        }
      }
      EXPECT_EQ(against, 0) << i;
      EXPECT_EQ(along, 4) << i;
      kernel::IntList* q = kernel::IntList::Create(8);
      const int t = kernel::KernelMesh::FindTriangleOfSurfaceVertexArray(k, a->halves[0]->triangle);
      ASSERT_EQ(kernel::KernelMesh::GetSurfaceComplexVertices(k, kernel::KernelMesh::GetTriangleSurfaceComplex(k, t), q),
                0);
      if (a->points[1]->base == kernel::IntList::At(q, 4)) ++reversedCorners;
      kernel::IntList::Free(q);
    }
    EXPECT_EQ(reversedCorners, 6);  // one of each quadrangle's two actions
  }
}

// ---- stamps and clean-up -------------------------------------------------------------------------

TEST(LayerBookkeepingStamps, InfiniteDomainOutsideAndOnlyConnectedPointsTreated) {
  LayerSetup setup("cube.off");
  setup.Mesh();
  kernel::Bridge& k = setup.K();
  kernel::MeshStore& m = k.mesh;
  std::vector<int> before;
  for (int t = 1; t <= m.tetraCount; ++t) before.push_back(kernel::TetraByteStamp(m, t));
  const int inside = m.insideStamp + 10, outside = m.outsideStamp + 10;
  volume::StampLayerTetras(k, nullptr, inside, outside);
  int outs = 0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (kernel::IsTetraDeleted(m, t)) continue;
    const int expected = before[t - 1] == m.outsideStamp ? outside : inside;
    EXPECT_EQ(kernel::TetraByteStamp(m, t), expected) << t;
    outs += expected == outside ? 1 : 0;
  }
  EXPECT_GT(outs, 0);

  volume::StampLayerTetras(k, nullptr, m.insideStamp, m.outsideStamp);

  // An unconnected armor point and a deleted Steiner point are neither counted nor treated.
  const int armor = kernel::KernelMesh::AppendVertex(k, kernel::kKindAuxiliary);
  const int steiner = kernel::KernelMesh::AppendVertex(k, kernel::kKindFreePoint);
  ASSERT_NE(armor * steiner, 0);
  kernel::VertexFlags(m, steiner) |= kernel::kVertexDeleted;
  ++m.deletedVertexCount;
  volume::CleanUpCounts counts;
  ASSERT_EQ(volume::RestarAndCollapsePoints(k, nullptr, m.insideStamp, &counts), 0);
  EXPECT_EQ(counts.armor + counts.steiner + counts.temp + counts.restar + counts.collapse, 0);
  EXPECT_MESH_VALID(k);

  // A connected armor point is met by the re-star pass, a connected Steiner point by the
  // collapse pass: collapsed (and then without tetrahedra) or kept and its ball optimised.
  const int placedArmor = InsertPointAt(k, {0.3, 0.2, -0.1}, kernel::kKindAuxiliary);
  const int placedSteiner = InsertPointAt(k, {-0.2, -0.3, 0.25}, kernel::kKindFreePoint);
  ASSERT_NE(placedArmor * placedSteiner, 0);
  ASSERT_EQ(volume::RestarAndCollapsePoints(k, nullptr, m.insideStamp, &counts), 0);
  EXPECT_EQ(counts.armor, 1);
  EXPECT_LE(counts.restar, 1);
  EXPECT_EQ(counts.steiner, 1);
  EXPECT_EQ(counts.temp, 0);
  EXPECT_EQ(counts.collapse == 1, kernel::VertexTetra(m, placedSteiner) == 0) << counts.collapse;
  EXPECT_NE(kernel::VertexTetra(m, placedArmor), 0);
  ExpectValidMesh(k);  // the two insertions sized their points from the sphere vertices

  // A tetrahedron made part of a layer element carries the outside stamp from then on.
  int inner = 0;
  for (int t = 1; t <= m.tetraCount && inner == 0; ++t) {
    if (!kernel::IsTetraDeleted(m, t) && kernel::TetraByteStamp(m, t) == m.insideStamp) inner = t;
  }
  ASSERT_NE(inner, 0);
  const int c = kernel::KernelMesh::NewComplex(k, 0, kernel::TetraVertices(m, inner), 4);
  ASSERT_NE(c, 0);
  ASSERT_EQ(kernel::KernelMesh::SetComplexTetras(k, c, &inner, 1), 0);
  volume::StampLayerTetras(k, nullptr, m.insideStamp, m.outsideStamp);
  EXPECT_EQ(kernel::TetraByteStamp(m, inner), m.outsideStamp);
}

// ---- armor points ------------------------------------------------------------------------------------

TEST(LayerBookkeepingArmor, FiveEdgesInFrontOfEveryLayeredBase) {
  // The sphere inside a cube of side 20, its outer side layered: the prisms grow into the
  // finite domain between the two surfaces.
  const OffMesh sphere = ReadOffFile(CgalMeshPath("sphere.off"));
  double lo[3], hi[3];
  sphere.Box(lo, hi);
  double centre[3];
  for (int i = 0; i < 3; ++i) centre[i] = (lo[i] + hi[i]) / 2;
  OffMesh box = ScaledCgalOff("cube.off", 10.0);
  for (int v = 0; v < box.VertexCount(); ++v) {
    for (int i = 0; i < 3; ++i) box.coordinates[3 * v + i] += centre[i];
  }
  const OffMesh both = JoinOff(sphere, box);
  LayerSetup setup(both);
  const std::vector<QORMshTag>& tags = setup.Tags();
  std::set<QORMshTag> sphereTags(tags.begin(), tags.begin() + sphere.FaceCount());
  for (QORMshTag tag : sphereTags) setup.AddUniform(tag, kAsStored, 0.02, 2, false);
  setup.Mesh();
  setup.BuildActions();
  kernel::Bridge& k = setup.K();
  kernel::MeshStore& m = k.mesh;
  LayerContext& ctx = setup.Context();
  ASSERT_EQ(volume::BindActionPoints(k, &ctx), 0);
  volume::StampLayerTetras(k, &ctx, m.insideStamp, m.outsideStamp);
  volume::StartLayer(k, &ctx, m.outsideStamp);
  const int before = ConnectedOfKind(k, kernel::kKindAuxiliary);
  const int firstNew = m.vertexCount + 1;
  int count = 0;
  ASSERT_EQ(volume::InsertArmorPoints(k, &ctx, m.insideStamp, &count), 0);
  EXPECT_GT(count, 0);
  EXPECT_EQ(ConnectedOfKind(k, kernel::kKindAuxiliary) - before, count);
  // Every new kind-2 vertex stands at centroid + 5 L n of some layered base.
  for (int v = firstNew; v <= m.vertexCount; ++v) {
    if (kernel::VertexKind(m, v) != kernel::kKindAuxiliary) continue;
    const double* x = kernel::VertexPoint(m, v);
    bool found = false;
    for (int i = 0; i < ctx.actionCount && !found; ++i) {
      const int* t = ctx.actions[i]->triangle;
      const double* a = kernel::VertexPoint(m, t[0]);
      const double* b = kernel::VertexPoint(m, t[1]);
      const double* c = kernel::VertexPoint(m, t[2]);
      double l2 = 0, n[3];
      for (const auto& [p, q] : {std::pair{a, b}, {b, c}, {c, a}}) {
        double d = 0;
        for (int j = 0; j < 3; ++j) d += (p[j] - q[j]) * (p[j] - q[j]);
        l2 = std::max(l2, d);
      }
      const double L = std::sqrt(l2);
      kernel::TriangleUnitNormal(a, b, c, n);
      double err = 0;
      for (int j = 0; j < 3; ++j) err = std::max(err, std::fabs((a[j] + b[j] + c[j]) / 3 + 5 * L * n[j] - x[j]));
      found = err <= 1e-12 * L;
    }
    EXPECT_TRUE(found) << v;
  }
  ExpectValidMesh(k);

  // Again at the same positions: every position finds the vertex made there, so nothing
  // is appended; a connected one is skipped, only an unconnected (given-up) one may take
  // part in a cavity again.
  const int vertices = m.vertexCount;
  const int unconnected = [&] {
    int n = 0;
    for (int v = firstNew; v <= m.vertexCount; ++v) n += kernel::VertexTetra(m, v) == 0 ? 1 : 0;
    return n;
  }();
  int again = -1;
  ASSERT_EQ(volume::InsertArmorPoints(k, &ctx, m.insideStamp, &again), 0);
  EXPECT_EQ(m.vertexCount, vertices);
  EXPECT_LE(again, unconnected);

  // The clean-up meets every connected armor point.
  volume::CleanUpCounts counts;
  ASSERT_EQ(volume::RestarAndCollapsePoints(k, &ctx, m.insideStamp, &counts), 0);
  EXPECT_EQ(counts.armor, ConnectedOfKind(k, kernel::kKindAuxiliary));
  ExpectValidMesh(k);
}

TEST(LayerBookkeepingArmor, NothingWhenFiveEdgesReachPastTheCube) {
  LayerSetup setup("cube.off");
  ConstrainAll(setup, kReversed, 0.05);
  setup.Mesh();
  setup.BuildActions();
  kernel::Bridge& k = setup.K();
  LayerContext& ctx = setup.Context();
  ASSERT_EQ(volume::BindActionPoints(k, &ctx), 0);
  volume::StartLayer(k, &ctx, k.mesh.outsideStamp);
  int count = -1;
  ASSERT_EQ(volume::InsertArmorPoints(k, &ctx, k.mesh.insideStamp, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_MESH_VALID(k);
  EXPECT_EQ(volume::InsertArmorPoints(k, nullptr, 0, &count), -1);
}

}  // namespace
}  // namespace kyt::test
