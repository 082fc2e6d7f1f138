// The insertion of a layer's top vertices (state 7 of the layer driver) on real runs: the
// two passes over the actions, the rules of one point (height 0, reuse, rejection next to
// another layer's vertex, removal of another vertex near the target), the removal near a
// surface vertex, the protected marks, a failed vertex creation, and the imprints of a
// layer's side on the surfaces without layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/metric/flagged_size_record.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "foundation/containers/int_list.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "support/mesh_validator.hpp"
#include "vertex/point_sizes.hpp"
#include "volume/boundary_layers/bookkeeping/layer_binding.hpp"
#include "volume/boundary_layers/bookkeeping/layer_bookkeeping.hpp"
#include "volume/boundary_layers/bookkeeping/layer_predicates.hpp"
#include "volume/boundary_layers/bookkeeping/layer_stamping.hpp"
#include "volume/boundary_layers/insertion/layer_imprints.hpp"
#include "volume/boundary_layers/insertion/layer_point_insertion.hpp"
#include "support/layer_setup.hpp"
#include "volume/boundary_layers/records/layer_options.hpp"

namespace kyt::test {
namespace {

namespace KM = kernel::KernelMesh;
using volume::LayerAction;
using volume::LayerContext;
using volume::LayerPoint;
using volume::LayerVertex;

// The validator's report without the size-record cache disagreement the landed point
// sizing leaves on the source vertices of a new point (see the bookkeeping tests).
void ExpectValidButForSizeCaches(const kernel::Kernel& k) {
  ValidationReport report = ValidateMesh(k);
  // Problems are matched by their text, so this depends on the validator's wording: a reworded
  // message would stay in the report. Everything else the validator finds is kept and still
  // counts.
  std::erase_if(report.problems, [](const std::string& p) {
    return p.find("size record: tensor and eigen form disagree") != std::string::npos;
  });
  EXPECT_TRUE(report.ok()) << report.Text();
}

// Tags() may name a tag more than once; the set leaves one constraint per distinct tag. Callers
// choose the side by the orientation and the first height by h, while ratio 1.2 and three layers
// are fixed here.
void ConstrainAllGeometric(LayerSetup& setup, QORMshElement::Orientation o, double h) {
  for (QORMshTag tag : std::set<QORMshTag>(setup.Tags().begin(), setup.Tags().end())) {
    setup.AddGeometric(tag, o, h, 1.2, 1.2, 3, 0, false);
  }
}

// Collects the points grouped by layer vertex, in the context's order. A layer vertex can hold
// several points, one per growth direction it needs. The pointers are borrowed: the context keeps
// the points, so changes made through them are seen by the insertion and nobody frees them here.
std::vector<LayerPoint*> AllPoints(const LayerContext& ctx) {
  std::vector<LayerPoint*> points;
  for (int i = 0; i < ctx.layerVertexCount; ++i) {
    const LayerVertex* lv = ctx.layerVertices[i];
    for (int j = 0; j < lv->pointCount; ++j) points.push_back(lv->points[j]);
  }
  return points;
}

bool HasVertex(const kernel::MeshStore& m, int t, int v) {
  const int* tv = kernel::TetraVertices(m, t);
  // A point without a top has top 0, so 0 must not count as a vertex found. Callers can therefore
  // pass the tops of all three points without checking them first.
  return v != 0 && (tv[0] == v || tv[1] == v || tv[2] == v || tv[3] == v);
}

// The prism records of an action: itself or both halves.
std::vector<const LayerAction*> Prisms(const LayerAction* a) {
  if (a->kind == volume::kExtrusionPrism) return {a};
  if (a->kind == volume::kExtrusionHexa) return {a->halves[0], a->halves[1]};
  // Imprint actions have no prism, so a loop over the result simply does nothing for them.
  return {};
}

// Every live tetrahedron has the inside or the outside stamp, the infinite domain's the
// outside one.
void ExpectStamps(kernel::Kernel& k) {
  const kernel::MeshStore& m = k.mesh;
  // The violations are counted and compared with 0 once after the loop, so a bad pass gives two
  // short failures rather than one per tetrahedron.
  int wrong = 0, infinite = 0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (kernel::IsTetraDeleted(m, t)) continue;
    const int s = kernel::TetraByteStamp(m, t);
    wrong += s != m.insideStamp && s != m.outsideStamp ? 1 : 0;
    const int d = kernel::TetraDomain(m, t);
    // The domain index is checked first because IsDomainInfinite is asked only about an index the
    // model knows.
    if (kernel::TopoModel::IsValidTopoDomainIndex(k, d) && kernel::TopoModel::IsDomainInfinite(k, d)) {
      infinite += s != m.outsideStamp ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(infinite, 0);
}

// ---- the two passes ----------------------------------------------------------------------------------

TEST(LayerPointInsertionPasses, EveryPointConnectsOrIsRejectedOrMarked) {
  struct Row {
    std::string name;
    bool plate;
  };
  for (const Row& row : {Row{"plate, uniform on the top face", true}, Row{"cube, geometric on all faces", false}}) {
    SCOPED_TRACE(row.name);
    LayerSetup setup = row.plate ? LayerSetup(PlateOff()) : LayerSetup("cube.off");
    if (row.plate) {
      const double up[3] = {0, 0, 1};
      // Two layers of 0.002 take 0.004 of the plate, whose thickness is 0.01 in input units, so
      // the layers fit without reaching the bottom face.
      setup.AddUniform(TagOfNormal(setup.Off(), up), kReversed, 0.002, 2, false);
    } else {
      ConstrainAllGeometric(setup, kReversed, 0.02);
    }
    setup.Mesh();
    setup.PrepareLayerOne();
    kernel::Bridge& k = setup.K();
    kernel::MeshStore& m = k.mesh;
    LayerContext& ctx = setup.Context();
    // The third argument selects the pass: 0 is the first, 2 the second, which takes up what the
    // first left open. The stamps are checked after each one, because the second pass relies on
    // the inside and outside marks the first leaves behind.
    ASSERT_EQ(volume::InsertLayerPoints(k, &ctx, 0, m.insideStamp, m.outsideStamp), 0);
    ExpectStamps(k);
    ASSERT_EQ(volume::InsertLayerPoints(k, &ctx, 2, m.insideStamp, m.outsideStamp), 0);
    ExpectStamps(k);

    int inserted = 0;
    for (const LayerPoint* p : AllPoints(ctx)) {
      // A height of 0 means the layer does not grow here, so the point must end without a vertex:
      // either it was rejected or no action used it.
      if (p->height == 0.0) {
        EXPECT_EQ(p->top, 0);
        EXPECT_TRUE(p->status == volume::kPointRejected || p->status == volume::kPointUnused) << p->status;
      }
      if (p->status == volume::kPointInserted) {
        ++inserted;
        // A nonzero tetrahedron at the vertex shows that the top is really connected and not
        // merely appended to the store. The origin ties the top back to the surface vertex it grew
        // from.
        EXPECT_NE(kernel::VertexTetra(m, p->top), 0);
        EXPECT_EQ(kernel::VertexKind(m, p->top), kernel::kKindVolume);
        EXPECT_EQ(kernel::VertexLayerOrigin(m, p->top), p->base);
      }
    }
    EXPECT_GT(inserted, 0);
    int recorded = 0, protectedPrisms = 0;
    for (int i = 0; i < ctx.actionCount; ++i) {
      const LayerAction* a = ctx.actions[i];
      // Stopped or dead actions, and those with a rejected point, may stay incomplete, so the
      // checks below hold only for the actions that pass these filters.
      if ((a->marks & volume::kActionStopped) != 0 || !volume::IsActionLive(k, a)) continue;
      if (a->kind != volume::kExtrusionPrism && a->kind != volume::kExtrusionHexa) continue;
      if (volume::AnyPointRejected(k, a)) continue;
      for (const LayerAction* prism : Prisms(a)) {
        for (int j = 0; j < 3; ++j) {
          const LayerPoint* p = prism->points[j];
          // After both passes a point has either its vertex in the mesh or a warning that it could
          // not be connected. An uninserted point without the warning would be a silent loss.
          const bool ok = p->status == volume::kPointInserted ||
                          (p->status == volume::kPointUninserted && (p->marks & volume::kPointWarning) != 0);
          EXPECT_TRUE(ok) << "status " << p->status << " marks " << int(p->marks);
        }
        for (const int t : prism->recordedTetras) {
          // A slot of 0 is empty. It is skipped here, as 0 is no tetrahedron id; the third slot is
          // judged below.
          if (t == 0) continue;
          ++recorded;
          EXPECT_EQ(kernel::TetraByteStamp(m, t), m.outsideStamp);
          EXPECT_TRUE(HasVertex(m, t, prism->points[0]->top) || HasVertex(m, t, prism->points[1]->top) ||
                      HasVertex(m, t, prism->points[2]->top));
        }
        // The third slot stands for a full record. The protected mark is expected exactly then: a
        // prism with two recorded tetrahedra must not carry it.
        const bool full = prism->recordedTetras[2] != 0;
        EXPECT_EQ((prism->marks & volume::kActionProtected) != 0, full);
        protectedPrisms += full ? 1 : 0;
      }
    }
    // Without these two counts the loop could pass with all actions filtered out or all slots
    // empty.
    EXPECT_GT(recorded, 0);
    EXPECT_GT(protectedPrisms, 0);
    ExpectValidButForSizeCaches(k);
  }
}

// ---- the rules of one point ------------------------------------------------------------------------

struct Work {
  // Bundles the work objects that InsertLayerPoint takes from its caller, so that several
  // single-point calls can share them. All three are bound to the kernel passed in and must not
  // outlive it.
  explicit Work(kernel::Kernel& k) : map(k, 100), lists(k, 100), swapper(k, 100) {}
  kernel::IndexMap map;
  kernel::OwnedWorkLists lists;
  kernel::ShellSwapper swapper;
};

// Calls the insertion for one point at a time, with the point's height and marks and the vertex
// near its target set by hand. The rows share one mesh and run in order, so each takes a point of
// its own and leaves its vertices behind for the later ones.
TEST(LayerPointInsertionRules, HeightMarksAndTheVertexNearTheTarget) {
  LayerSetup setup(PlateOff());
  const double up[3] = {0, 0, 1};
  setup.AddUniform(TagOfNormal(setup.Off(), up), kReversed, 0.004, 2, false);
  setup.Mesh();
  setup.PrepareLayerOne();
  kernel::Bridge& k = setup.K();
  kernel::MeshStore& m = k.mesh;
  LayerContext& ctx = setup.Context();
  // The test itself writes the origin of placed vertices and reads the tag of tops, so both
  // per-vertex arrays have to exist before the rows run.
  ASSERT_EQ(KM::RequestVertexLayerTags(k), 0);
  ASSERT_EQ(KM::RequestVertexLayerOrigins(k), 0);
  // Points of the top face's inner vertices, growing into the plate.
  std::vector<LayerPoint*> points;
  for (LayerPoint* p : AllPoints(ctx)) {
    // For a unit direction, z below -0.99 means within about 8 degrees of straight down. This
    // leaves out slanted points at the rim, where a sideways shift of the target could land near
    // other surface vertices.
    if (p->height > 0.0 && p->direction[2] < -0.99) points.push_back(p);
  }
  // One point per row is needed. The last point also lends its base as the foreign owner in the
  // fourth row; with exactly six points that row uses index 3 and the owner is index 5, so the two
  // still differ.
  ASSERT_GE(points.size(), 6u);

  enum class Near { kNone, kLayerFree, kLayerOwned, kSteiner };
  struct Row {
    std::string name;
    double height;  // < 0: the point's own
    std::uint8_t marks;
    Near near;
    int status;      // -1: connected or left for the second pass
    bool newVertex;  // a vertex appended for the top
    bool reused;     // the placed vertex is the top
  };
  const Row rows[] = {
      {"height 0", 0.0, 0, Near::kNone, volume::kPointRejected, false, false},
      {"mandatory never reuses", -1, volume::kPointMandatory, Near::kLayerFree, -1, true, false},
      {"important never reuses", -1, volume::kPointImportant, Near::kLayerFree, -1, true, false},
      {"ordinary reuses a free layer vertex", -1, 0, Near::kLayerFree, volume::kPointInserted, false, true},
      {"ordinary next to another layer's vertex", -1, 0, Near::kLayerOwned, volume::kPointRejected, false, false},
      {"ordinary removes a Steiner point", -1, 0, Near::kSteiner, volume::kPointInserted, true, false},
  };
  Work work(k);
  int next = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LayerPoint* p = points[next++];
    if (row.height >= 0.0) p->height = row.height;
    p->marks = row.marks;
    // Clears what PrepareLayerOne or an earlier step left in the point, so that the outcome below
    // comes from this one call.
    p->status = 0;
    p->top = 0;
    int placed = 0;
    if (row.near != Near::kNone) {
      double target[3];
      ASSERT_EQ(volume::LayerPointTarget(k, p, p->height, target), 0);
      // The growth direction is nearly vertical, so a shift in x moves the vertex sideways. At
      // height 1 it lies 0.2 from the target, while the base is about 1 away, and the search meets
      // the placed vertex first.
      target[0] += 0.2 * p->height;  // well within 0.709 x size, nearer than the base
      const int kind = row.near == Near::kSteiner ? kernel::kKindFreePoint : kernel::kKindVolume;
      placed = PlaceVertex(k, target, kind);
      ASSERT_NE(placed, 0);
      // Origin 0 marks a vertex no layer has claimed, which an ordinary point may take over as its
      // top. The base of another point marks it as belonging to that point's layer.
      kernel::VertexLayerOrigin(m, placed) = row.near == Near::kLayerOwned ? points.back()->base : 0;
    }
    // Taken after the vertex was placed, so that only what the insertion appends is counted.
    const int before = m.vertexCount;
    ASSERT_EQ(volume::InsertLayerPoint(k, p, &ctx, 0, work.map, work.lists.lists, work.swapper, m.insideStamp,
                                       m.outsideStamp),
              0);
    if (row.status >= 0) {
      EXPECT_EQ(p->status, row.status);
    } else {
      // Its own vertex right next to the placed one: connected, or left for the second pass.
      EXPECT_TRUE(p->status == volume::kPointInserted || p->status == volume::kPointUninserted) << p->status;
      EXPECT_NE(p->top, placed);
    }
    // Removing a vertex does not shrink the count. In the Steiner row the old vertex goes and a
    // new top is appended, which still gives before + 1; a reused vertex gives before + 0.
    EXPECT_EQ(m.vertexCount, before + (row.newVertex ? 1 : 0));
    if (row.reused) {
      EXPECT_EQ(p->top, placed);
    }
    if (row.status == volume::kPointRejected) {
      EXPECT_EQ(p->top, 0);
    }
    if (row.near == Near::kSteiner) {
      EXPECT_NE(p->top, placed);
      EXPECT_EQ(kernel::VertexTetra(m, placed), 0) << "the Steiner point stays in the mesh";
    }
    if (row.status == volume::kPointInserted) {
      EXPECT_NE(kernel::VertexTetra(m, p->top), 0);
      EXPECT_EQ(kernel::VertexLayerTag(m, p->top), (row.marks & volume::kPointMandatory) != 0 ? 1 : 0);
    }
  }
  ExpectValidButForSizeCaches(k);
}

// Hands RemoveVertexNearTarget a surface vertex as the one to remove and compares the surface
// before and after. The call must report success and still leave the vertex, the positions and the
// triangles as they were.
TEST(LayerPointInsertionRules, ASurfaceVertexNearTheTargetIsLeftAlone) {
  LayerSetup setup(PlateOff());
  const double up[3] = {0, 0, 1};
  setup.AddUniform(TagOfNormal(setup.Off(), up), kReversed, 0.004, 2, false);
  setup.Mesh();
  setup.PrepareLayerOne();
  kernel::Bridge& k = setup.K();
  kernel::MeshStore& m = k.mesh;
  const std::vector<int> bottomFace = setup.TrianglesOnPlane(2, m.normOffset[2]);
  ASSERT_FALSE(bottomFace.empty());
  const int v = kernel::TriangleVertices(m, bottomFace.front())[0];
  ASSERT_EQ(kernel::VertexKind(m, v), kernel::kKindSurface);
  // The flat arrays hold three values per entry. The 3L makes the product a long, so it cannot
  // overflow int on a large mesh.
  std::vector<double> positions(m.coordinates, m.coordinates + 3L * m.vertexCount);
  std::vector<int> triangles(m.triangleVertices, m.triangleVertices + 3L * m.triangleCount);
  const int surfaceVertices = [&] {
    int n = 0;
    for (int w = 1; w <= m.vertexCount; ++w) n += kernel::IsSurfaceVertex(m, w) && !kernel::IsVertexDeleted(m, w);
    return n;
  }();

  const double down[3] = {0, 0, -1};
  // This point is made by hand and belongs to no context, so the test has to free it itself.
  LayerPoint* p = LayerPoint::Create(v, down);
  ASSERT_NE(p, nullptr);
  p->top = v;  // the vertex found near the target
  Work work(k);
  EXPECT_EQ(volume::RemoveVertexNearTarget(k, p, work.lists.lists, work.swapper, m.insideStamp, m.outsideStamp), 0);
  LayerPoint::Free(p);
  EXPECT_FALSE(kernel::IsVertexDeleted(m, v));
  EXPECT_NE(kernel::VertexTetra(m, v), 0);
  // Only the first positions.size() values are compared, so vertices appended in between would not
  // disturb this. The triangle comparison uses the current count instead, and an added triangle
  // would show as a difference in size.
  EXPECT_EQ(std::vector<double>(m.coordinates, m.coordinates + positions.size()), positions);
  EXPECT_EQ(std::vector<int>(m.triangleVertices, m.triangleVertices + 3L * m.triangleCount), triangles);
  int after = 0;
  for (int w = 1; w <= m.vertexCount; ++w) after += kernel::IsSurfaceVertex(m, w) && !kernel::IsVertexDeleted(m, w);
  EXPECT_EQ(after, surfaceVertices);
  ExpectValidButForSizeCaches(k);
}

// ---- hexahedral actions and failures ------------------------------------------------------------------

TEST(LayerPointInsertionHexa, ProtectedExactlyWhenBothHalvesAreStopped) {
  LayerSetup setup("cube_quad.off", true);
  ConstrainAllGeometric(setup, kReversed, 0.02);
  setup.Mesh();
  setup.PrepareLayerOne();
  kernel::Bridge& k = setup.K();
  kernel::MeshStore& m = k.mesh;
  LayerContext& ctx = setup.Context();
  ASSERT_EQ(volume::InsertLayerPoints(k, &ctx, 0, m.insideStamp, m.outsideStamp), 0);
  ASSERT_EQ(volume::InsertLayerPoints(k, &ctx, 2, m.insideStamp, m.outsideStamp), 0);
  int hexa = 0, fullHalves = 0;
  for (int i = 0; i < ctx.actionCount; ++i) {
    const LayerAction* a = ctx.actions[i];
    if (a->kind != volume::kExtrusionHexa) continue;
    ++hexa;
    // Both halves must be stopped; with one half still growing the action as a whole must stay
    // unprotected.
    const bool stopped = (a->halves[0]->marks & volume::kActionStopped) != 0 &&
                         (a->halves[1]->marks & volume::kActionStopped) != 0;
    EXPECT_EQ((a->marks & volume::kActionProtected) != 0, stopped);
    // The halves record their tetrahedra as a prism on the same triangle would: once the
    // three points are in, the three slots hold outside-stamped tetrahedra with a top.
    if ((a->marks & volume::kActionStopped) != 0 || !volume::IsActionLive(k, a) || volume::AnyPointRejected(k, a))
      continue;
    for (const LayerAction* half : a->halves) {
      if ((half->marks & volume::kActionStopped) != 0) continue;
      if (!volume::AllPointsInserted(k, half)) continue;
      for (const int t : half->recordedTetras) {
        // Asserted rather than expected, since the checks after it use the id and 0 names no
        // tetrahedron.
        ASSERT_NE(t, 0) << "half of action " << i + 1 << " records no tetrahedron";
        EXPECT_EQ(kernel::TetraByteStamp(m, t), m.outsideStamp);
        EXPECT_TRUE(HasVertex(m, t, half->points[0]->top) || HasVertex(m, t, half->points[1]->top) ||
                    HasVertex(m, t, half->points[2]->top));
      }
      ++fullHalves;
    }
  }
  EXPECT_GT(hexa, 0);
  EXPECT_GT(fullHalves, 0);
  ExpectValidButForSizeCaches(k);

  // The rule on one action: its halves' own protected marks do not count, both halves
  // stopped do.
  LayerAction* hexaAction = nullptr;
  LayerPoint* point = nullptr;
  for (int i = 0; i < ctx.actionCount && hexaAction == nullptr; ++i) {
    LayerAction* a = ctx.actions[i];
    if (a->kind != volume::kExtrusionHexa || volume::AnyPointRejected(k, a) || !volume::IsActionLive(k, a)) continue;
    hexaAction = a;
    // Any corner of the action would do: RecordPointTetras is given a point and updates the
    // actions that use it.
    point = a->points[0];
  }
  ASSERT_NE(hexaAction, nullptr);
  hexaAction->halves[0]->marks |= volume::kActionProtected;
  hexaAction->halves[1]->marks |= volume::kActionProtected;
  ASSERT_EQ(volume::RecordPointTetras(k, point, m.insideStamp, m.outsideStamp), 0);
  EXPECT_EQ(hexaAction->marks & volume::kActionProtected, 0);
  hexaAction->halves[0]->marks |= volume::kActionStopped;
  hexaAction->halves[1]->marks |= volume::kActionStopped;
  ASSERT_EQ(volume::RecordPointTetras(k, point, m.insideStamp, m.outsideStamp), 0);
  EXPECT_NE(hexaAction->marks & volume::kActionProtected, 0);
}

// Checks two places where memory runs out: before any work object exists, and later when the first
// vertex is appended. The second needs the exact number of allocations made before it, which the
// middle block measures.
TEST(LayerPointInsertionFailures, AFailedAllocationGivesMinusFive) {
  LayerSetup setup(PlateOff());
  const double up[3] = {0, 0, 1};
  setup.AddUniform(TagOfNormal(setup.Off(), up), kReversed, 0.002, 2, false);
  setup.Mesh();
  setup.PrepareLayerOne();
  kernel::Bridge& k = setup.K();
  kernel::MeshStore& m = k.mesh;
  LayerContext& ctx = setup.Context();
  int rc = 0;
  {
    // Every allocation fails: the work objects cannot be made.
    kernel::ScopedAllocFailure fail(1, 1 << 30);
    rc = volume::InsertLayerPoints(k, &ctx, 0, m.insideStamp, m.outsideStamp);
  }
  EXPECT_EQ(rc, kNoMemory);
  // The vertex store full and every allocation after the work objects refused: the first
  // new top vertex cannot be appended.
  int workAllocations = 0;
  {
    // The first failure is set so far away that none happens; the scope serves only to count
    // allocations.
    kernel::ScopedAllocFailure count(1 << 30);
    // These objects mirror the ones InsertLayerPoints creates. If it gains another, it belongs
    // here too; otherwise the refusal below falls on that object and the vertex append is no
    // longer what is tested.
    kernel::IndexMap map(k, 100);
    kernel::OwnedWorkLists lists(k, 100);
    kernel::ShellSwapper swapper(k, 100);
    kernel::IntList* visited = kernel::IntList::Create(10);
    kernel::LocalRemesher remesher(k);
    kernel::IntList::Free(visited);
    workAllocations = kernel::AllocFailureInjector::Attempts();
  }
  // Computed once before the loop, because each append raises vertexCount. With capacity 128 and
  // 100 vertices, 28 are added; recomputed on each turn, the loop would stop after 14 and leave
  // room.
  const int spare = m.vertexCapacity - m.vertexCount;
  for (int i = 0; i < spare; ++i) {
    const int v = KM::AppendVertex(k, kernel::kKindUnused);
    ASSERT_NE(v, 0);
    // Marked deleted so that the fillers take up room in the store without counting as live
    // vertices.
    kernel::VertexFlags(m, v) |= kernel::kVertexDeleted;
  }
  const int vertices = m.vertexCount;
  {
    // If the work objects took 9 allocations, the tenth is the first to fail, which is the growth
    // of the full vertex store.
    kernel::ScopedAllocFailure fail(workAllocations + 1, 1 << 30);
    rc = volume::InsertLayerPoints(k, &ctx, 0, m.insideStamp, m.outsideStamp);
  }
  EXPECT_EQ(m.vertexCount, vertices);
  EXPECT_EQ(rc, kNoMemory);
}

// ---- imprints -------------------------------------------------------------------------------------------

TEST(LayerImprints, TopFaceLayeredSidesImprinted) {
  LayerSetup setup("cube.off");
  const double up[3] = {0, 0, 1};
  setup.AddUniform(TagOfNormal(setup.Off(), up), kReversed, 0.05, 2, false);
  setup.Mesh();
  kernel::Bridge& k = setup.K();
  kernel::MeshStore& m = k.mesh;
  // Set before PrepareLayerOne, which builds the actions: the imprint actions counted below
  // already exist when it returns.
  m.options.boundaryLayerImprinting = 1;
  setup.PrepareLayerOne();
  LayerContext& ctx = setup.Context();
  int edges = 0, quads = 0;
  for (int i = 0; i < ctx.actionCount; ++i) {
    edges += ctx.actions[i]->kind == volume::kImprintEdge ? 1 : 0;
    quads += ctx.actions[i]->kind == volume::kImprintQuad ? 1 : 0;
  }
  ASSERT_GT(edges + quads, 0);
  const int before = m.vertexCount;
  ASSERT_EQ(volume::InsertLayerPoints(k, &ctx, 0, m.insideStamp, m.outsideStamp), 0);
  int imprinted = 0;
  for (int i = 0; i < ctx.actionCount; ++i) {
    const LayerAction* a = ctx.actions[i];
    if (a->kind != volume::kImprintEdge && a->kind != volume::kImprintQuad) continue;
    for (int j = 0; j < volume::ActionPointCount(a); ++j) {
      const LayerPoint* p = a->points[j];
      if (p == nullptr || p->status != volume::kPointInserted || p->top == 0) continue;
      // Only tops lying on the surface are imprints in the sense of the checks below; others are
      // passed over.
      if (kernel::VertexKind(m, p->top) != kernel::kKindSurface) continue;
      ++imprinted;
      EXPECT_EQ(kernel::VertexLayerOrigin(m, p->top), p->base);
      EXPECT_NE(kernel::VertexTetra(m, p->top), 0);
      if (a->kind == volume::kImprintEdge) {
        const double* x = kernel::VertexPoint(m, p->top);
        const double* b = kernel::VertexPoint(m, p->bottom);
        const double d = std::sqrt((x[0] - b[0]) * (x[0] - b[0]) + (x[1] - b[1]) * (x[1] - b[1]) +
                                   (x[2] - b[2]) * (x[2] - b[2]));
        // A cube edge is straight, so the straight distance equals the length along the wire. For
        // a factor of 1 and a height of 0.05 the top must lie between 0.0495 and 0.0505 from the
        // bottom.
        EXPECT_NEAR(d / (p->factor * p->height), 1.0, 0.01);
      }
    }
  }
  for (int v = before + 1; v <= m.vertexCount; ++v) {
    if (kernel::IsVertexDeleted(m, v) || kernel::VertexKind(m, v) != kernel::kKindSurface) continue;
    EXPECT_NE(kernel::VertexLayerOrigin(m, v), 0);
  }
  EXPECT_GT(imprinted, 0);
  ExpectValidButForSizeCaches(k);

  // Past the wire's end nothing is reached; a reference normal no surface triangle comes
  // within the ridge angle of rejects the point without a vertex.
  {
    kernel::OwnedWorkLists lists(k, 100);
    kernel::LocalRemesher remesher(k);
    kernel::IntList* visited = kernel::IntList::Create(10);
    ASSERT_NE(visited, nullptr);
    const LayerAction* edgeAction = nullptr;
    const LayerAction* quadAction = nullptr;
    for (int i = 0; i < ctx.actionCount; ++i) {
      if (ctx.actions[i]->kind == volume::kImprintEdge && edgeAction == nullptr) edgeAction = ctx.actions[i];
      if (ctx.actions[i]->kind == volume::kImprintQuad && quadAction == nullptr) quadAction = ctx.actions[i];
    }
    if (edgeAction != nullptr) {
      double target[3] = {0, 0, 0};
      // Started at -1 so that the zeros expected below prove that the walk wrote both results.
      int t = -1, e = -1;
      // Ten input units, while the cube's edge is only 2, so the wire ends long before the
      // distance is covered.
      const double far = 10.0 * m.normFactor[0];
      EXPECT_EQ(volume::WalkWireToDistance(k, edgeAction->points[0], edgeAction->wire, lists.lists, visited, far,
                                           target, &t, &e),
                0);
      EXPECT_EQ(t, 0);
      EXPECT_EQ(e, 0);
    }
    ASSERT_NE(quadAction, nullptr);
    const LayerPoint* q = quadAction->points[0];
    // A separate point with the same base, direction and bottom is used, so that the action's own
    // point keeps its state for the comparison with the second pass.
    LayerPoint* p = LayerPoint::Create(q->base, q->direction);
    ASSERT_NE(p, nullptr);
    p->bottom = q->bottom;
    p->top = 0;
    // A height of 0 could lead to a rejection for a different reason, so the constraint's 0.05
    // stands in when the copied point has none.
    p->height = q->height > 0.0 ? q->height : 0.05 * m.normFactor[0];
    // The unit diagonal makes an angle of about 55 degrees with the nearest cube face normals, so
    // no face qualifies.
    const double skew[3] = {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)};
    const int vertices = m.vertexCount;
    EXPECT_EQ(volume::InsertImprintQuadPoint(k, p, &ctx, skew, lists.lists, remesher), 0);
    EXPECT_EQ(p->status, volume::kPointRejected);
    EXPECT_EQ(p->top, 0);
    EXPECT_EQ(m.vertexCount, vertices);
    LayerPoint::Free(p);
    kernel::IntList::Free(visited);
  }

  // The second pass leaves the imprint points alone.
  std::vector<std::array<int, 2>> states;
  // Records status and top in loop order. The loop after the second pass visits actions and points
  // in the same order and skips null points in the same way, so n pairs each point with its own
  // earlier state.
  for (int i = 0; i < ctx.actionCount; ++i) {
    const LayerAction* a = ctx.actions[i];
    if (a->kind != volume::kImprintEdge && a->kind != volume::kImprintQuad) continue;
    for (int j = 0; j < volume::ActionPointCount(a); ++j) {
      if (a->points[j] != nullptr) states.push_back({a->points[j]->status, a->points[j]->top});
    }
  }
  ASSERT_EQ(volume::InsertLayerPoints(k, &ctx, 2, m.insideStamp, m.outsideStamp), 0);
  std::size_t n = 0;
  for (int i = 0; i < ctx.actionCount; ++i) {
    const LayerAction* a = ctx.actions[i];
    if (a->kind != volume::kImprintEdge && a->kind != volume::kImprintQuad) continue;
    for (int j = 0; j < volume::ActionPointCount(a); ++j) {
      if (a->points[j] == nullptr) continue;
      // Checked before states[n] is read, in case the second pass added imprint points.
      ASSERT_LT(n, states.size());
      EXPECT_EQ(states[n][0], a->points[j]->status);
      EXPECT_EQ(states[n][1], a->points[j]->top);
      ++n;
    }
  }
}

}  // namespace
}  // namespace kyt::test
