// The extraction of a layer's elements (state 8) and the recovery of their complexes
// (state 9): the shape and growth gates of every kind on hand-placed elements, the undo
// pass around a failed action, the recovery of the prisms of a real first layer, the
// priorities the recovery passes run on, and the optimisation of the imprinted faces.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/owned.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "optimization/so/so_context.hpp"
#include "support/mesh_validator.hpp"
#include "volume/boundary_layers/bookkeeping/layer_binding.hpp"
#include "volume/boundary_layers/bookkeeping/layer_bookkeeping.hpp"
#include "volume/boundary_layers/bookkeeping/layer_stamping.hpp"
#include "volume/boundary_layers/extraction/layer_complexes.hpp"
#include "volume/boundary_layers/extraction/layer_extraction.hpp"
#include "volume/boundary_layers/insertion/layer_point_insertion.hpp"
#include "support/layer_setup.hpp"
#include "volume/boundary_layers/measures/layer_element_measures.hpp"
#include "volume/boundary_layers/records/pointer_arrays.hpp"

namespace kyt::test {
namespace {

namespace KM = kernel::KernelMesh;
using volume::LayerAction;
using volume::LayerContext;
using volume::LayerPoint;
using P = std::array<double, 3>;


// Reads the vertices of a volume complex, or of a surface complex when `surface` is set; the two
// kinds are numbered separately, so the flag must match the id. The kernel list counts from 1, the
// returned vector from 0.
std::vector<int> ComplexVertices(const kernel::Kernel& k, int c, bool surface) {
  const kernel::Owned<kernel::IntList> list(kernel::IntList::Create(8));
  EXPECT_EQ(surface ? KM::GetSurfaceComplexVertices(k, c, list.get()) : KM::GetComplexVertices(k, c, list.get()), 0);
  std::vector<int> out;
  for (int i = 1; i <= list->count; ++i) out.push_back(kernel::IntList::At(list.get(), i));
  return out;
}

// ---- hand-placed elements ----------------------------------------------------------------------------

// Elements built by hand on new, unconnected vertices of a meshed cube: each point stands
// on its own vertex (bottom = base) and has an inserted top at a given position.
class HandElements {
 public:
  HandElements() : setup_("cube.off") {
    setup_.Mesh();
    // Extraction writes the layer number into the complexes as their reference, which is why the
    // gate tests expect a reference of 3.
    Context().layer = 3;
  }
  kernel::Bridge& K() { return setup_.K(); }
  LayerContext& Context() { return setup_.Context(); }

  // Appends a vertex and writes its coordinates straight into the mesh store. No tetrahedron is
  // attached to it, so elements built on such vertices test the shape gates without touching the
  // cube's mesh.
  int Vertex(const P& x) {
    const int v = KM::AppendVertex(K(), kernel::kKindAuxiliary);
    EXPECT_GT(v, 0);
    for (int c = 0; c < 3; ++c) kernel::VertexPoint(K().mesh, v)[c] = x[c];
    return v;
  }
  // A point on a new vertex at `bottom` whose top is `top` (a new vertex at its position,
  // or `topVertex` when given).
  LayerPoint* Point(const P& bottom, const P& top, bool mandatory, int topVertex = 0) {
    const int b = Vertex(bottom);
    const double up[3] = {0, 0, 1};
    // The fixture owns the point and hands out a plain pointer, so a point must not be used once
    // its HandElements is gone.
    points_.emplace_back(LayerPoint::Create(b, up));
    LayerPoint* p = points_.back().get();
    p->bottom = b;
    p->top = topVertex != 0 ? topVertex : Vertex(top);
    p->status = volume::kPointInserted;
    if (mandatory) p->marks |= volume::kPointMandatory;
    return p;
  }
  // Links action and points in both directions: the context lists the action, and each point lists
  // the actions that use it. The first n entries of a->points must be filled before the call,
  // since they are read here.
  LayerAction* Add(LayerAction* a, int n) {
    EXPECT_EQ(volume::AppendAction(&Context(), a), 0);
    for (int i = 0; i < n; ++i) {
      LayerPoint* p = a->points[i];
      EXPECT_EQ(volume::AppendPointer(p->actions, p->actionCount, p->actionCapacity, a, volume::kContextArrayGrowth),
                0);
    }
    return a;
  }

 private:
  LayerSetup setup_;
  std::vector<OwnedPoint> points_;
};

// The corners of an element: bottoms at z = 0 (an equilateral triangle of side 1 or the
// unit square), the top the bottom scaled by g about its centre, raised by h and shifted
// by dx along x.
std::vector<P> Bottoms(int n) {
  if (n == 3) return {P{0, 0, 0}, P{1, 0, 0}, P{0.5, std::sqrt(3.0) / 2, 0}};
  return {P{0, 0, 0}, P{1, 0, 0}, P{1, 1, 0}, P{0, 1, 0}};
}
// Scaling the sides by g multiplies the top's area by g squared. For the unit square with g = 2,
// the centre is (0.5, 0.5), so the corner x = 0 moves to 0.5 + 2 * (0 - 0.5) = -0.5 and x = 1
// moves to 1.5. The shift dx is added after the scaling and does not change the area.
std::vector<P> Tops(int n, double g, double h, double dx) {
  const std::vector<P> b = Bottoms(n);
  P c{0, 0, 0};
  for (const P& x : b) {
    for (int i = 0; i < 3; ++i) c[i] += x[i] / n;
  }
  std::vector<P> t;
  for (const P& x : b) t.push_back({c[0] + g * (x[0] - c[0]) + dx, c[1] + g * (x[1] - c[1]), h});
  return t;
}

// The parameters of Tops: g scales the top, h is its height and dx its shift along x. {1, 1, 0} is
// the straight element of unit height.
struct Shape {
  double g, h, dx;
};

double ElementQuality(int n, const Shape& s) {
  const std::vector<P> b = Bottoms(n), t = Tops(n, s.g, s.h, s.dx);
  if (n == 3) return volume::PrismShapeQuality(b[0].data(), b[1].data(), b[2].data(), t[0].data(), t[1].data(),
                                               t[2].data(), 1, 1, 1);
  return volume::HexaShapeQuality(b[0].data(), b[1].data(), b[2].data(), b[3].data(), t[0].data(), t[1].data(),
                                  t[2].data(), t[3].data(), 1, 1, 1);
}

// The shear of a unit-high, ungrown element whose quality (1, 1, 1) is exactly 0.3.
double ShearAtQualityLimit(int n) {
  // Bisection between a shear that passes and one that fails, which needs the quality to be above
  // the limit at 0 and below it at 4. Eighty halvings of that interval go beyond the resolution of
  // a double.
  double lo = 0.0, hi = 4.0;
  for (int i = 0; i < 80; ++i) {
    const double mid = 0.5 * (lo + hi);
    (ElementQuality(n, {1, 1, mid}) >= volume::kMinElementQuality ? lo : hi) = mid;
  }
  // Returns the passing side, so an element with this shear still meets the limit and one sheared
  // slightly more does not.
  return lo;
}

// kRejected means the action is stopped and gets no complex. kExtracted and kStretched both mean
// it is extracted, but only kStretched also sets the extracted mark on the element's points.
enum class Expect { kRejected, kExtracted, kStretched };

struct GateRow {
  std::string name;
  int corners;  // 3 prism, 4 hexahedron
  Shape shape;
  bool mandatory;
  bool coincident;  // the first top is the second bottom
  Expect expect;
};

TEST(LayerExtractionGates, PrismAndHexahedronGates) {
  // Side factors whose squares are the wanted area growths: scaling by sqrt(2.9), about 1.70,
  // makes the top 2.9 times as large as the bottom.
  const double growth29 = std::sqrt(2.9), growth31 = std::sqrt(3.1), growth21 = std::sqrt(2.1);
  std::vector<GateRow> rows;
  for (const int n : {3, 4}) {
    const std::string kind = n == 3 ? "prism " : "hexa ";
    const double limit = ShearAtQualityLimit(n);
    rows.push_back({kind + "coincident", n, {1, 1, 0}, true, true, Expect::kRejected});
    // This row and the next enclose the growth limit for elements with a mandatory point: 2.9
    // passes and 3.1 does not. The poor shape here would not pass the 0.3 limit, so it also shows
    // that a mandatory element is not held to it.
    rows.push_back({kind + "mandatory growth 2.9 poor shape", n, {growth29, 0.5, 2}, true, false, Expect::kStretched});
    rows.push_back({kind + "mandatory growth 3.1", n, {growth31, 1, 0}, true, false, Expect::kRejected});
    // Sides of 1 over a height of 0.1 give a ratio of 10. It is the flatness, not a mandatory
    // point, that gives this row its stretched result.
    rows.push_back({kind + "edge ratio 10", n, {1, 0.1, 0}, false, false, Expect::kStretched});
    rows.push_back({kind + "quality just at 0.3", n, {1, 1, limit}, false, false, Expect::kExtracted});
    rows.push_back({kind + "quality just below 0.3", n, {1, 1, limit + 1e-6}, false, false, Expect::kRejected});
    // Height 1 and no shear leave the growth of 2.1 as the reason for the rejection; a mandatory
    // element is allowed more, as the 2.9 row shows.
    rows.push_back({kind + "growth 2.1", n, {growth21, 1, 0}, false, false, Expect::kRejected});
  }
  HandElements hand;
  kernel::Bridge& k = hand.K();
  const int complexesBefore = KM::ComplexCount(k);
  std::vector<LayerAction*> actions;
  for (const GateRow& row : rows) {
    // The premises of the row, from the layer measures.
    const std::vector<P> b = Bottoms(row.corners), t = Tops(row.corners, row.shape.g, row.shape.h, row.shape.dx);
    // The premises are chosen by words in the row's name, so renaming a row can silently switch
    // its premise check off.
    if (row.name.find("poor") != std::string::npos) {
      EXPECT_GT(ElementQuality(row.corners, row.shape), 0.0) << row.name;
      EXPECT_LT(ElementQuality(row.corners, row.shape), 0.3) << row.name;
    }
    if (row.name.find("edge ratio") != std::string::npos) {
      const double r = row.corners == 3 ? volume::PrismEdgeRatio(b[0].data(), b[1].data(), b[2].data(), t[0].data(),
                                                                 t[1].data(), t[2].data())
                                        : volume::HexaEdgeRatio(b[0].data(), b[1].data(), b[2].data(), b[3].data(),
                                                                t[0].data(), t[1].data(), t[2].data(), t[3].data());
      EXPECT_GT(r, 5.0) << row.name;
    }
    std::vector<LayerPoint*> p;
    // Only the second corner is made mandatory, so a mandatory row also shows that one such point
    // is enough for the whole element.
    for (int i = 0; i < row.corners; ++i) p.push_back(hand.Point(b[i], t[i], row.mandatory && i == 1));
    // Joins the top of one corner to the bottom of the next, which leaves the element with a
    // repeated vertex. The row is mandatory as well, so that mark does not get it past this gate.
    if (row.coincident) p[0]->top = p[1]->bottom;
    LayerAction* a = nullptr;
    if (row.corners == 3) {
      const int tri[3] = {p[0]->base, p[1]->base, p[2]->base};
      a = LayerAction::CreatePrism(tri);
      for (int i = 0; i < 3; ++i) a->points[i] = p[i];
    } else {
      const int first[3] = {p[0]->base, p[1]->base, p[2]->base};
      // The square is cut along the diagonal from corner 0 to corner 2, giving the triangles (0,
      // 1, 2) and (0, 2, 3). The points of the two halves below must follow the same corner order
      // as these base triangles.
      const int second[3] = {p[0]->base, p[2]->base, p[3]->base};
      a = LayerAction::CreateHexa(first, second);
      for (int i = 0; i < 4; ++i) a->points[i] = p[i];
      a->halves[0]->points[0] = p[0];
      a->halves[0]->points[1] = p[1];
      a->halves[0]->points[2] = p[2];
      a->halves[1]->points[0] = p[0];
      a->halves[1]->points[1] = p[2];
      a->halves[1]->points[2] = p[3];
    }
    actions.push_back(hand.Add(a, row.corners));
  }
  LayerContext& ctx = hand.Context();
  // One call handles all rows at once. Each row has points of its own, so a rejected element has
  // no neighbour among the other rows whose complex could be taken back.
  ASSERT_EQ(volume::ExtractLayerElements(k, &ctx, k.mesh.insideStamp), 0);
  int made = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const GateRow& row = rows[r];
    const LayerAction* a = actions[r];
    const bool extracted = (a->marks & volume::kActionExtracted) != 0;
    const bool stopped = (a->marks & volume::kActionStopped) != 0;
    EXPECT_EQ(extracted, row.expect != Expect::kRejected) << row.name;
    EXPECT_EQ(stopped, row.expect == Expect::kRejected) << row.name;
    for (int i = 0; i < row.corners; ++i) {
      // The mark is expected on all corners of a stretched element or on none, although only one
      // corner was made mandatory.
      EXPECT_EQ((a->points[i]->marks & volume::kPointExtracted) != 0, row.expect == Expect::kStretched)
          << row.name << " point " << i;
    }
    if (!extracted) {
      EXPECT_EQ(a->complexId, 0) << row.name;
      continue;
    }
    ++made;
    ASSERT_GT(a->complexId, 0) << row.name;
    EXPECT_EQ(KM::GetComplexKind(k, a->complexId), row.corners == 3 ? 2 : 3) << row.name;
    EXPECT_EQ(KM::GetComplexReference(k, a->complexId), 3) << row.name;
    // The complex lists the bottom corners first and then the tops in the same order, so top i
    // stands above bottom i.
    std::vector<int> expected;
    for (int i = 0; i < row.corners; ++i) expected.push_back(a->points[i]->bottom);
    for (int i = 0; i < row.corners; ++i) expected.push_back(a->points[i]->top);
    EXPECT_EQ(ComplexVertices(k, a->complexId, false), expected) << row.name;
  }
  // Rejected rows must add nothing to the complex table, not even a deleted entry, so the count
  // grows only by the extracted ones.
  EXPECT_EQ(KM::ComplexCount(k), complexesBefore + made);
}

struct QuadRow {
  std::string name;
  double t1x, t2x;  // the tops above the unit bottom edge (0, 0, 0)-(1, 0, 0)
  double height;
  bool mandatory;
  Expect expect;
};

TEST(LayerExtractionGates, QuadrangleImprintGates) {
  const std::vector<QuadRow> rows = {
      // Sides 1.5 over a unit top and bottom: squared ratio 2.25, rejected although mandatory.
      {"sides too long", 0, 1, 1.5, true, Expect::kRejected},
      {"mandatory", 0, 1, 1, true, Expect::kStretched},
      // Its edge ratio is 21, but the top grows by 2.1 first.
      {"top grows 2.1", 0, 2.1, 0.1, false, Expect::kRejected},
      // Quality (0, 1) 0.79, but the top grows by 1.7.
      {"top grows 1.7", -0.35, 1.35, 1, false, Expect::kRejected},
      {"edge ratio 10", 0, 1, 0.1, false, Expect::kStretched},
      {"skewed", 1, 2, 0.5, false, Expect::kRejected},
      {"square", -0.1, 1.1, 1, false, Expect::kExtracted},
  };
  for (const QuadRow& row : rows) {
    const double b1[3] = {0, 0, 0}, b2[3] = {1, 0, 0}, t1[3] = {row.t1x, 0, row.height}, t2[3] = {row.t2x, 0, row.height};
    // The premises show which gate decides. A top of 2.1 with sides near 0.1 has a high edge
    // ratio, which alone would give a stretched result as in the row "edge ratio 10", so the
    // rejection must come from the growth.
    if (row.name == "top grows 2.1") {
      EXPECT_GT(volume::QuadEdgeRatio(b1, t1, t2, b2), 5.0);
    }
    if (row.name == "top grows 1.7") {
      // The quality is good enough here, so the rejection of this row can only be put down to its
      // growing top.
      EXPECT_GE(volume::QuadShapeQuality(b1, t1, t2, b2, 0, 1), 0.5);
    }
    if (row.name == "skewed") {
      EXPECT_LT(volume::QuadShapeQuality(b1, t1, t2, b2, 0, 1), 0.5);
    }
    // Every accepted row, and the skewed one, must have a positive quality with the last two
    // arguments swapped to (1, 0), so the skewed row does not fail for being inverted or flat.
    if (row.expect != Expect::kRejected || row.name == "skewed") {
      EXPECT_GT(volume::QuadShapeQuality(b1, t1, t2, b2, 1, 0), 0.0) << row.name;
    }
  }
  HandElements hand;
  kernel::Bridge& k = hand.K();
  std::vector<LayerAction*> actions;
  for (const QuadRow& row : rows) {
    LayerPoint* p1 = hand.Point({0, 0, 0}, {row.t1x, 0, row.height}, row.mandatory);
    LayerPoint* p2 = hand.Point({1, 0, 0}, {row.t2x, 0, row.height}, false);
    // A quadrangle imprint stores two points, not four: each point brings its bottom and its top,
    // which makes the four corners.
    LayerAction* a = LayerAction::Create(volume::kImprintQuad);
    a->points[0] = p1;
    a->points[1] = p2;
    actions.push_back(hand.Add(a, 2));
  }
  LayerContext& ctx = hand.Context();
  // Imprinted quadrangles become surface complexes, which are counted apart from the prisms and
  // hexahedra.
  const int before = KM::SurfaceComplexCount(k);
  ASSERT_EQ(volume::ExtractLayerElements(k, &ctx, k.mesh.insideStamp), 0);
  int made = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const QuadRow& row = rows[r];
    const LayerAction* a = actions[r];
    EXPECT_EQ((a->marks & volume::kActionExtracted) != 0, row.expect != Expect::kRejected) << row.name;
    EXPECT_EQ((a->marks & volume::kActionStopped) != 0, row.expect == Expect::kRejected) << row.name;
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ((a->points[i]->marks & volume::kPointExtracted) != 0, row.expect == Expect::kStretched) << row.name;
    }
    if (row.expect == Expect::kRejected) continue;
    ++made;
    ASSERT_GT(a->complexId, 0) << row.name;
    EXPECT_EQ(KM::GetSurfaceComplexKind(k, a->complexId), 1) << row.name;
    EXPECT_EQ(KM::GetSurfaceComplexReference(k, a->complexId), 3) << row.name;
    // The corners run round the quadrangle, up at the first point and down at the second. Listing
    // bottoms and then tops, as for a prism, would give a crossed outline.
    const std::vector<int> expected = {a->points[0]->bottom, a->points[0]->top, a->points[1]->top,
                                       a->points[1]->bottom};
    EXPECT_EQ(ComplexVertices(k, a->complexId, true), expected) << row.name;
  }
  EXPECT_EQ(KM::SurfaceComplexCount(k), before + made);
}

TEST(LayerExtractionGates, EdgeImprintOnAnExistingEdgeNeedsNoCollapse) {
  HandElements hand;
  kernel::Bridge& k = hand.K();
  kernel::MeshStore& m = k.mesh;
  // Two corners of one live tetrahedron are always joined by an edge, so taking them as bottom and
  // top gives an imprint whose edge is already in the mesh.
  int t = 1;
  while (kernel::IsTetraDeleted(m, t)) ++t;
  const int* tv = kernel::TetraVertices(m, t);
  const double up[3] = {0, 0, 1};
  OwnedPoint point(LayerPoint::Create(tv[0], up));
  point->bottom = tv[0];
  point->top = tv[1];
  point->status = volume::kPointInserted;
  LayerAction* a = LayerAction::Create(volume::kImprintEdge);
  a->points[0] = point.get();
  ASSERT_EQ(volume::AppendAction(&hand.Context(), a), 0);
  const int vertices = m.vertexCount, tetras = m.tetraCount, deleted = m.deletedVertexCount;
  ASSERT_EQ(volume::ExtractLayerElements(k, &hand.Context(), m.insideStamp), 0);
  EXPECT_NE(a->marks & volume::kActionExtracted, 0);
  EXPECT_EQ(a->marks & volume::kActionStopped, 0);
  // An edge imprint is marked as extracted without owning a complex, so a complexId of 0 does not
  // mean failure for this kind.
  EXPECT_EQ(a->complexId, 0);
  EXPECT_EQ(m.vertexCount, vertices);
  EXPECT_EQ(m.tetraCount, tetras);
  EXPECT_EQ(m.deletedVertexCount, deleted);
}

// ---- a real first layer ------------------------------------------------------------------------------

// The plate with a uniform layer of two on its top face, grown toward its interior, up to
// the insertion of layer 1 (states 2 to 7).
class PlateLayerOne {
 public:
  // The order matters: the layer is declared before meshing, the first layer is prepared on the
  // finished mesh, and the points are inserted last. Failures are reported with EXPECT because the
  // fatal ASSERT macros cannot be used in a constructor.
  PlateLayerOne() : setup_(PlateOff()) {
    const double up[3] = {0, 0, 1};
    setup_.AddUniform(TagOfNormal(setup_.Off(), up), kReversed, 0.002, 2, false);
    setup_.Mesh();
    setup_.PrepareLayerOne();
    kernel::Bridge& k = setup_.K();
    LayerContext& ctx = setup_.Context();
    EXPECT_EQ(volume::InsertLayerPoints(k, &ctx, 0, k.mesh.insideStamp, k.mesh.outsideStamp), 0);
    EXPECT_EQ(volume::InsertLayerPoints(k, &ctx, 2, k.mesh.insideStamp, k.mesh.outsideStamp), 0);
  }
  kernel::Bridge& K() { return setup_.K(); }
  LayerContext& Context() { return setup_.Context(); }

 private:
  LayerSetup setup_;
};

// A snapshot of one action, compared member by member, that shows whether a repeated call changed
// its marks, its complex or whether that complex still exists.
struct ActionState {
  std::uint8_t marks;
  int complexId;
  bool complexLive;
  bool operator==(const ActionState&) const = default;
};

std::vector<ActionState> States(const kernel::Kernel& k, const LayerContext& ctx) {
  std::vector<ActionState> out;
  for (int i = 0; i < ctx.actionCount; ++i) {
    const LayerAction* a = ctx.actions[i];
    const int c = a->complexId;
    // A quadrangle's id belongs to the surface complexes and the others to the volume complexes,
    // so each must be asked in its own table. The test for 0 comes first because an action without
    // a complex has no entry to look up.
    const bool live = c != 0 && (a->kind == volume::kImprintQuad ? !KM::IsSurfaceComplexDeleted(k, c)
                                                                  : !KM::IsComplexDeleted(k, c));
    out.push_back({a->marks, c, live});
  }
  return out;
}

TEST(LayerExtractionUndo, NeighboursOfARejectedPointLoseTheirComplexes) {
  PlateLayerOne plate;
  kernel::Bridge& k = plate.K();
  LayerContext& ctx = plate.Context();
  // A prism action in the middle of the top face, all of whose points were inserted, and
  // one of its points made rejected.
  LayerAction* failed = nullptr;
  for (int i = 0; i < ctx.actionCount && failed == nullptr; ++i) {
    LayerAction* a = ctx.actions[i];
    if (a->kind != volume::kExtrusionPrism || !volume::AllPointsInserted(k, a)) continue;
    bool inner = true;
    // A point used by at least six actions is taken as lying inside the face, so the chosen prism
    // has neighbours on all sides that can be undone.
    for (const LayerPoint* p : {a->points[0], a->points[1], a->points[2]}) inner = inner && p->actionCount >= 6;
    if (inner) failed = a;
  }
  ASSERT_NE(failed, nullptr);
  LayerPoint* rejected = failed->points[0];
  // Changed after the insertion has succeeded, so this is a failure made by hand, and the actions
  // through this point can no longer be extracted.
  rejected->status = volume::kPointRejected;
  ASSERT_EQ(volume::ExtractLayerElements(k, &ctx, k.mesh.insideStamp), 0);

  // The failed action and every action through the rejected point are stopped without
  // being extracted; every extracted action that shares a point with a stopped,
  // unextracted one was taken back in the same state (its complex deleted, stopped, mark
  // 2 kept), and every other extracted action kept its complex.
  auto shares = [](const LayerAction* a, const LayerAction* b) {
    // Compares the point objects, not vertex numbers: two actions are neighbours when they refer
    // to the same LayerPoint.
    for (int i = 0; i < volume::ActionPointCount(a); ++i) {
      for (int j = 0; j < volume::ActionPointCount(b); ++j) {
        if (a->points[i] == b->points[j]) return true;
      }
    }
    return false;
  };
  // Selects the actions that cause their neighbours to be undone: prisms, hexahedra and quadrangle
  // imprints without the extracted mark. Edge imprints are left out.
  auto undoes = [](const LayerAction* a) {
    return (a->kind == volume::kExtrusionPrism || a->kind == volume::kExtrusionHexa ||
            a->kind == volume::kImprintQuad) &&
           (a->marks & volume::kActionExtracted) == 0;
  };
  EXPECT_TRUE(undoes(failed));
  EXPECT_NE(failed->marks & volume::kActionStopped, 0);
  int undone = 0, kept = 0, undoneAroundFailed = 0;
  for (int i = 0; i < ctx.actionCount; ++i) {
    const LayerAction* a = ctx.actions[i];
    // An undone prism keeps its extracted mark although its complex is deleted, so this filter
    // lets both the undone and the kept ones through. For the same reason an undone prism does not
    // count as a failure and does not undo its own neighbours.
    if (a->kind != volume::kExtrusionPrism || (a->marks & volume::kActionExtracted) == 0) continue;
    bool besideFailure = false;
    for (int j = 0; j < ctx.actionCount && !besideFailure; ++j) {
      // Works out the expected result from the points alone, by searching all live failures for a
      // shared one. The marks and the complex are then held against it, so the test does not
      // repeat the kernel's own way of finding neighbours.
      besideFailure = undoes(ctx.actions[j]) && volume::IsActionLive(k, ctx.actions[j]) && shares(a, ctx.actions[j]);
    }
    ASSERT_GT(a->complexId, 0) << i;
    EXPECT_EQ((a->marks & volume::kActionStopped) != 0, besideFailure) << i;
    EXPECT_EQ(KM::IsComplexDeleted(k, a->complexId), besideFailure) << i;
    ++(besideFailure ? undone : kept);
    undoneAroundFailed += besideFailure && shares(a, failed) ? 1 : 0;
  }
  // Both outcomes must occur, or the comparisons in the loop would have tested one side only.
  EXPECT_GT(undoneAroundFailed, 0);
  EXPECT_GT(kept, 0);

  // No cascade, and nothing more on a second call in the same layer.
  const std::vector<ActionState> after = States(k, ctx);
  const int complexes = KM::ComplexCount(k);
  ASSERT_EQ(volume::ExtractLayerElements(k, &ctx, k.mesh.insideStamp), 0);
  // Calling the undo directly for every action, extracted or not, must also leave the snapshot as
  // it was.
  for (int i = 0; i < ctx.actionCount; ++i) ASSERT_EQ(volume::UndoNeighbourExtractions(k, ctx.actions[i], &ctx), 0);
  EXPECT_TRUE(States(k, ctx) == after);
  EXPECT_EQ(KM::ComplexCount(k), complexes);
  EXPECT_EQ(volume::UndoNeighbourExtractions(k, nullptr, &ctx), -1);
}

TEST(LayerComplexesRecovery, EveryPrismOfTheFirstLayerIsInserted) {
  PlateLayerOne plate;
  kernel::Bridge& k = plate.K();
  const kernel::MeshStore& m = k.mesh;
  LayerContext& ctx = plate.Context();
  ASSERT_EQ(volume::ExtractLayerElements(k, &ctx, m.insideStamp), 0);
  std::vector<volume::LayerPass> passes;
  ASSERT_EQ(volume::InsertLayerComplexes(k, &ctx, m.insideStamp, m.outsideStamp, &passes), 0);

  int prisms = 0, uninserted = 0;
  const kernel::Owned<kernel::IntList> tetras(kernel::IntList::Create(8));
  for (int c = 1; c <= KM::ComplexCount(k); ++c) {
    // The reference holds the layer number, so this picks the complexes of layer 1 and passes over
    // the deleted ones.
    if (KM::IsComplexDeleted(k, c) || KM::GetComplexReference(k, c) != 1) continue;
    ASSERT_EQ(KM::GetComplexKind(k, c), 2);
    ++prisms;
    // A complex can exist without being in the mesh. It then has no first tetrahedron, and it is
    // counted here instead of failing at the list below.
    if (KM::GetFirstTetraOfComplex(k, c) == 0) {
      ++uninserted;
      continue;
    }
    ASSERT_EQ(KM::GetComplexTetras(k, c, tetras.get()), 0);
    // A prism cannot be cut into fewer than three tetrahedra.
    ASSERT_GE(tetras->count, 3);
    for (int i = 1; i <= tetras->count; ++i) {
      const int t = kernel::IntList::At(tetras.get(), i);
      EXPECT_EQ(KM::GetTetraComplex(k, t), c);
      const int* tv = kernel::TetraVertices(m, t);
      // Checks the corner order as well as the size: an inverted tetrahedron would give a negative
      // volume and a flat one zero.
      EXPECT_GT(kernel::OrientedVolume(kernel::VertexPoint(m, tv[0]), kernel::VertexPoint(m, tv[1]),
                                       kernel::VertexPoint(m, tv[2]), kernel::VertexPoint(m, tv[3])),
                0.0);
    }
  }
  // Guards against an empty result, since with no prisms at all the count of uninserted ones would
  // be 0 too.
  EXPECT_GT(prisms, 100);
  EXPECT_EQ(uninserted, 0);
  EXPECT_MESH_VALID(k);

  // Layer 1 runs nothing on priority 0; the surface passes, with no quadrangle to try,
  // report 0 and end their loops at once: S(1, 0), S(1, 1), S(1, 2).
  int surface = 0;
  for (const volume::LayerPass& p : passes) {
    EXPECT_EQ(p.priority, 1) << p.engine << " s=" << p.strategy;
    if (p.engine != 'S') continue;
    // The surface passes must come in the order of strategies 0, 1, 2, so the running count
    // doubles as the next expected strategy.
    EXPECT_EQ(p.strategy, surface);
    EXPECT_EQ(p.progress, 0.0);
    ++surface;
  }
  EXPECT_EQ(surface, 3);
  ASSERT_GE(passes.size(), 6u);
  // The three surface passes take the places 0 to 2, so the volume passes begin at index 3. The
  // size check above keeps this access in range.
  EXPECT_EQ(passes[3].engine, 'V');
  EXPECT_EQ(passes[3].strategy, 0);
}

TEST(LayerComplexesRecovery, SecondLayerAlsoTriesThePreviousPriority) {
  HandElements hand;
  kernel::Bridge& k = hand.K();
  LayerContext& ctx = hand.Context();
  // Replaces the fixture's layer 3. With layer 2 the current priority is 2 and the previous one is
  // 1, and both have to appear among the passes.
  ctx.layer = 2;
  std::vector<volume::LayerPass> passes;
  ASSERT_EQ(volume::InsertLayerComplexes(k, &ctx, k.mesh.insideStamp, k.mesh.outsideStamp, &passes), 0);
  // Nothing to try anywhere: every loop runs once.
  std::vector<std::array<int, 3>> seen;
  for (const volume::LayerPass& p : passes) {
    // The engine letter is stored as its character code, so that a whole pass fits into three ints
    // and can be compared with the table below.
    seen.push_back({p.engine, p.priority, p.strategy});
    EXPECT_EQ(p.progress, 0.0);
  }
  // The order counts as well as the content. The surface passes turn to priority 1 once, just
  // before their last pass; the volume passes do so after their first pass and again in the
  // closing passes.
  const std::vector<std::array<int, 3>> expected = {
      {'S', 2, 0}, {'S', 2, 1}, {'S', 1, 2}, {'S', 2, 2}, {'V', 2, 0}, {'V', 1, 1}, {'V', 2, 2},
      {'V', 2, 3}, {'V', 2, 1}, {'V', 1, 2}, {'V', 1, 3}, {'V', 1, 1}};
  EXPECT_EQ(seen, expected);
}

// ---- imprinted faces ---------------------------------------------------------------------------------

TEST(LayerComplexesImprintedFaces, NoQuadrangleMarksNoFaceAndMemoryFailureFreesTheContext) {
  LayerSetup setup("cube.off");
  setup.Mesh();
  kernel::Bridge& k = setup.K();
  kernel::MeshStore& m = k.mesh;
  // Switched on so that an unchanged mesh comes from the absence of quadrangles and not from the
  // option being off.
  m.options.boundaryLayerImprinting = 1;
  LayerContext& ctx = setup.Context();
  const int vertices = m.vertexCount, triangles = m.triangleCount, tetras = m.tetraCount;
  EXPECT_EQ(volume::OptimizeImprintedFaces(k, &ctx), 0);
  EXPECT_EQ(m.vertexCount, vertices);
  EXPECT_EQ(m.triangleCount, triangles);
  EXPECT_EQ(m.tetraCount, tetras);

  // The allocations of a context, then the table's first one refused: -5, and the
  // sanitizer sees nothing of the context left behind.
  int contextAllocations = 0;
  {
    // The limit is far too high to be reached. The scope serves only to count the allocation
    // attempts, and the count is read before it ends.
    kernel::ScopedAllocFailure none(1 << 30);
    const kernel::so_scoped_context scoped(k);
    contextAllocations = kernel::AllocFailureInjector::Attempts();
  }
  ASSERT_GT(contextAllocations, 0);
  {
    // Refuses the first allocation after the context is complete. If a context takes 5
    // allocations, the sixth fails here, while the case below refuses the fifth, the last one of
    // the context itself.
    kernel::ScopedAllocFailure fail(contextAllocations + 1);
    EXPECT_EQ(volume::OptimizeImprintedFaces(k, &ctx), -5);
  }
  {
    kernel::ScopedAllocFailure fail(contextAllocations);
    EXPECT_EQ(volume::OptimizeImprintedFaces(k, &ctx), -5);
  }
  EXPECT_EQ(volume::OptimizeImprintedFaces(k, nullptr), -1);
  // A null action slot ends the call with -1.
  ASSERT_EQ(volume::AppendAction(&ctx, LayerAction::Create(volume::kImprintQuad)), 0);
  ctx.actions[ctx.actionCount - 1]->unlayeredFace = 1;
  LayerAction::Free(ctx.actions[ctx.actionCount - 1]);
  // The slot stays within actionCount, so the call meets the null while walking the actions. The
  // action is freed first because its only pointer is overwritten here.
  ctx.actions[ctx.actionCount - 1] = nullptr;
  EXPECT_EQ(volume::OptimizeImprintedFaces(k, &ctx), -1);
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::test
