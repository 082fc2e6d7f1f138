/*
 * Fills the context's action list from the surface mesh: prisms on single triangles, hexahedra on
 * triangle pairs that form a surface complex, and imprints where side triangles fold towards each
 * other. The prism and hexahedron builders walk the mesh triangles and make one action per side,
 * while the imprint builders share a walk over the closed sides of the layer vertices. New actions
 * are handed to the list through AppendAction, and lookup tables keep a triangle pair or edge from
 * being handled twice. A triangle height of 0 stands for no layer there.
 */
#include "volume/boundary_layers/topology/layer_actions.hpp"

#include <cmath>
#include <memory>

#include "foundation/containers/owned.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "volume/boundary_layers/topology/layer_vertices.hpp"
#include "volume/boundary_layers/topology/layer_wireframe.hpp"

namespace kyt::volume {

using kernel::KeyTable1;
using kernel::KeyTable2Map;
using kernel::KeyTable3;
using kernel::KeyTable3Map;
using kernel::KeyTable5Map;
namespace KM = kernel::KernelMesh;

namespace {


// Two vertices are stored per entry, so entry 3 starts at keys[6].
const int* EdgePair(const LayerVertex* lv, int e) { return lv->edges->keys + 2 * e; }

double Height(const LayerContext& ctx, const int* t) { return ctx.heights.TriangleHeight(t[0], t[1], t[2]).height; }

// Appends the action and registers it under each oriented triangle given.
int AppendRegistered(LayerContext* ctx, LayerAction* action, KeyTable3Map* table, const int* t1, const int* t2) {
  // The append comes first because the tables store the one-based list index, which equals
  // actionCount only after it.
  KYT_CHECK(AppendAction(ctx, action));
  if (KeyTable3Map::InsertOriented(table, t1, ctx->actionCount) == 0) return kNoMemory;
  if (t2 != nullptr && KeyTable3Map::InsertOriented(table, t2, ctx->actionCount) == 0) return kNoMemory;
  return kOk;
}

// Whether the two side triangles of an edge fold and close in on each other on this side.
bool IsConcaveFold(kernel::Kernel& k, const int* t1, const int* t2) {
  if (KM::TriangleFoldTest(k, t1, t2) == 0) return false;
  const kernel::MeshStore& m = k.mesh;
  auto p = [&](int v) { return kernel::VertexPoint(m, v); };
  const double seen = CentroidOffsetRatio(p(t1[0]), p(t1[1]), p(t1[2]), p(t2[0]), p(t2[1]), p(t2[2]));
  // Swapping the last two vertices flips both normals. For centroids 2 apart whose unit normals
  // point at each other, the ratio seen is 0 and the reversed one is 4 / 2 = 2, so the fold is
  // concave on this side.
  const double reversed = CentroidOffsetRatio(p(t1[0]), p(t1[2]), p(t1[1]), p(t2[0]), p(t2[2]), p(t2[1]));
  return seen < reversed;
}

int FaceOf(kernel::Kernel& k, const int* t) {
  // A triangle that is not in the surface gets face 0 instead of an error.
  const int id = KM::FindTriangleOfSurfaceVertexArray(k, t);
  return id == 0 ? 0 : KM::GetTriangleTopoFace(k, id);
}

// Whether b follows a in the cyclic order of t.
bool FollowsInCycle(const int* t, int a, int b) {
  // The last vertex is followed by the first: in (5, 8, 3), 5 follows 3. A vertex a that is not in
  // t gives false.
  for (int i = 0; i < 3; ++i) {
    if (t[i] == a) return t[(i + 1) % 3] == b;
  }
  return false;
}

// The end of the shared pair from which t runs along it in its cyclic order.
int SharedEdgeStart(const int* t, const int* pair) { return FollowsInCycle(t, pair[0], pair[1]) ? pair[0] : pair[1]; }

bool IsUnlayeredFace(const LayerContext& ctx, int f) { return KeyTable1::Find(ctx.unlayeredFaces, &f) != 0; }

// Calls visit(lv, side, edge entry, t1, t2) for every side edge with two side triangles
// of every side that closes into a fan; a non-zero code of visit ends the walk.
template <class Visit>
int ForEachFanSideEdge(LayerContext* ctx, Visit&& visit) {
  if (ctx == nullptr) return kFailed;
  // One table serves as the work space for all sides, which saves creating one per side.
  const kernel::Owned<KeyTable3> fan(KeyTable3::Create(0, 10));
  if (fan == nullptr) return kNoMemory;
  for (int i = 0; i < ctx->layerVertexCount; ++i) {
    const LayerVertex* lv = ctx->layerVertices[i];
    if (lv == nullptr) return kFailed;
    for (int side = 1; side <= lv->sideCount; ++side) {
      int rc = 0;
      const bool closed = SideClosesIntoFan(lv, side, fan.get(), &rc);
      // The code is tested before the answer, so a failed fan test is not taken for an open side.
      KYT_CHECK(rc);
      // The visitor runs once per closed side and walks the side's edges itself, so it can keep
      // counts across the whole side.
      if (closed) KYT_CHECK(visit(lv, side));
    }
  }
  return kOk;
}

}  // namespace

double CentroidOffsetRatio(const double* a0, const double* a1, const double* a2, const double* b0, const double* b1,
                           const double* b2) {
  double na[3], nb[3], ca[3], cb[3];
  kernel::TriangleUnitNormal(a0, a1, a2, na);
  kernel::TriangleUnitNormal(b0, b1, b2, nb);
  double shifted = 0.0, plain = 0.0;
  for (int i = 0; i < 3; ++i) {
    ca[i] = (a0[i] + a1[i] + a2[i]) / 3.0;
    cb[i] = (b0[i] + b1[i] + b2[i]) / 3.0;
    // The distance is taken between the centroids after each has moved one unit along its normal.
    // Equal normals leave it unchanged and give a ratio of 1, normals leaning together give less,
    // and normals leaning apart give more.
    const double d = (cb[i] + nb[i]) - (ca[i] + na[i]);
    shifted += d * d;
    plain += (cb[i] - ca[i]) * (cb[i] - ca[i]);
  }
  // Coinciding centroids would divide by zero; the shifted distance is then returned as it is.
  const double denominator = plain > 0.0 ? std::sqrt(plain) : 1.0;
  return std::sqrt(shifted) / denominator;
}

int BuildPrismActions(kernel::Kernel& k, LayerContext* ctx) {
  if (ctx == nullptr) return kFailed;
  const kernel::MeshStore& m = k.mesh;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if ((kernel::TriangleFlags(m, t) & kernel::kTriangleDeleted) != 0) continue;
    // Triangles in a surface complex are left to BuildHexaActions, which in turn skips those
    // without one.
    if (KM::GetTriangleSurfaceComplex(k, t) != 0) continue;
    const int* tv = kernel::TriangleVertices(m, t);
    if (Height(*ctx, tv) == 0.0) continue;
    // The two vertex orders stand for the two sides of the triangle, and each gets its own action
    // and table entry.
    const int reversed[3] = {tv[0], tv[2], tv[1]};
    for (const int* triangle : {tv, static_cast<const int*>(reversed)}) {
      LayerAction* action = LayerAction::CreatePrism(triangle);
      if (action == nullptr) return kNoMemory;
      KYT_CHECK(AppendRegistered(ctx, action, ctx->trianglePrismActions, triangle, nullptr));
    }
  }
  return kOk;
}

int BuildHexaActions(kernel::Kernel& k, LayerContext* ctx) {
  if (ctx == nullptr) return kFailed;
  const kernel::MeshStore& m = k.mesh;
  const kernel::Owned<kernel::IntList> list(kernel::IntList::Create(10));
  if (list == nullptr) return kNoMemory;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if ((kernel::TriangleFlags(m, t) & kernel::kTriangleDeleted) != 0) continue;
    const int c = KM::GetTriangleSurfaceComplex(k, t);
    if (c == 0) continue;
    KYT_CHECK(KM::GetSurfaceComplexTriangles(k, c, list.get()));
    // Only a complex of exactly two triangles can form a quadrangle.
    if (list->count != 2) continue;
    const int* first = kernel::TriangleVertices(m, kernel::IntList::At(list.get(), 1));
    // The loop meets a quadrangle once through each of its triangles. All four oriented triangles
    // are registered on the first visit, so the second one stops here.
    if (KeyTable3Map::FindOriented(ctx->triangleHexaActions, first) != 0) continue;
    const int* other = kernel::TriangleVertices(m, kernel::IntList::At(list.get(), 2));
    int pair[2] = {0, 0};
    if (KM::CompareTriangleVertices(first, other, pair) != 1) continue;
    // Oriented alike across the shared edge: the second runs the edge the other way.
    const int x = SharedEdgeStart(first, pair);
    const int y = pair[0] == x ? pair[1] : pair[0];
    // For first = (1, 2, 3) and other = (2, 3, 4) the shared edge runs from 2 to 3 in both. The
    // swap makes second (2, 4, 3), which runs it from 3 to 2.
    int second[3] = {other[0], other[1], other[2]};
    if (FollowsInCycle(other, x, y)) {
      second[1] = other[2];
      second[2] = other[1];
    }
    const int a[3] = {first[0], first[1], first[2]};
    const int ar[3] = {first[0], first[2], first[1]};
    const int dr[3] = {second[0], second[2], second[1]};
    // Both triangles are reversed together for the other side, so the shared edge still runs in
    // opposite directions in the two halves.
    for (const auto& [h1, h2] : {std::pair<const int*, const int*>{a, second}, {ar, dr}}) {
      LayerAction* action = LayerAction::CreateHexa(h1, h2);
      if (action == nullptr) return kNoMemory;
      KYT_CHECK(AppendRegistered(ctx, action, ctx->triangleHexaActions, h1, h2));
    }
  }
  return kOk;
}

int BuildImprintEdgeActions(kernel::Kernel& k, LayerContext* ctx) {
  return ForEachFanSideEdge(ctx, [&](const LayerVertex* lv, int side) {
    // The counts cover one whole side: an edge imprint needs exactly two folds between a layered
    // and an unlayered triangle and one fold between two unlayered ones.
    int borders = 0, candidates = 0;
    int candidate = 0, faces[2] = {0, 0};
    Wire* wire = nullptr;
    for (const int e : SideEdges(lv, side)) {
      int t1[3], t2[3];
      if (SideEdgeTriangles(lv, side, e, t1, t2) != 2 || !IsConcaveFold(k, t1, t2)) continue;
      // An edge that already has an imprint is passed over before the counting, so it is neither
      // border nor candidate.
      if (KeyTable2Map::Find(ctx->edgeImprintActions, EdgePair(lv, e)) != 0) continue;
      const double h1 = Height(*ctx, t1), h2 = Height(*ctx, t2);
      // Heights 0.2 and 0 make a border, 0 and 0 a candidate; two positive heights count as
      // neither.
      if ((h1 > 0.0 && h2 == 0.0) || (h2 > 0.0 && h1 == 0.0)) {
        ++borders;
      } else if (h1 == 0.0 && h2 == 0.0) {
        candidate = e;
        // Wire and faces are overwritten by each candidate, which is harmless because a side with
        // more than one is turned down below.
        wire = WireFind(ctx, EdgePair(lv, e), t1);
        faces[0] = FaceOf(k, t1);
        faces[1] = FaceOf(k, t2);
        ++candidates;
      }
    }
    // A side that does not fit is no error: kOk lets the walk go on to the next side.
    if (borders != 2 || candidates != 1 || wire == nullptr) return kOk;
    if (!IsUnlayeredFace(*ctx, faces[0]) || !IsUnlayeredFace(*ctx, faces[1])) return kOk;
    LayerAction* action = LayerAction::Create(kImprintEdge);
    if (action == nullptr) return kNoMemory;
    const int* pair = EdgePair(lv, candidate);
    action->wire = wire;
    action->vertex = lv->vertex;
    action->edge[0] = pair[0];
    action->edge[1] = pair[1];
    action->edgeFaces[0] = faces[0];
    action->edgeFaces[1] = faces[1];
    KYT_CHECK(AppendAction(ctx, action));
    return KeyTable2Map::Insert(ctx->edgeImprintActions, pair, ctx->actionCount) == 0 ? kNoMemory : kOk;
  });
}

int BuildImprintQuadActions(kernel::Kernel& k, LayerContext* ctx) {
  return ForEachFanSideEdge(ctx, [&](const LayerVertex* lv, int side) {
    for (const int e : SideEdges(lv, side)) {
      int t1[3], t2[3];
      if (SideEdgeTriangles(lv, side, e, t1, t2) != 2 || !IsConcaveFold(k, t1, t2)) continue;
      const double h1 = Height(*ctx, t1), h2 = Height(*ctx, t2);
      // Exactly one of the two triangles must have a height; with two layered or two unlayered
      // ones there is no quadrangle to imprint.
      const int* layered = h1 > 0.0 && h2 == 0.0 ? t1 : h2 > 0.0 && h1 == 0.0 ? t2 : nullptr;
      if (layered == nullptr) continue;
      const int* unlayered = layered == t1 ? t2 : t1;
      const int* pair = EdgePair(lv, e);
      // The unlayered triangle is part of the key, so one edge can carry a separate imprint for
      // each unlayered triangle that meets it.
      int key[5] = {pair[0], pair[1], unlayered[0], unlayered[1], unlayered[2]};
      if (KeyTable5Map::Find(ctx->quadImprintActions, key) != 0) continue;
      if (KM::FindTriangleOfSurfaceVertexArray(k, unlayered) == 0) continue;
      const int face = FaceOf(k, unlayered);
      if (!IsUnlayeredFace(*ctx, face)) continue;
      LayerAction* action = LayerAction::Create(kImprintQuad);
      if (action == nullptr) return kNoMemory;
      int shared[2] = {0, 0};
      KM::CompareTriangleVertices(layered, unlayered, shared);
      for (int i = 0; i < 3; ++i) {
        action->layeredTriangle[i] = layered[i];
        action->unlayeredTriangle[i] = unlayered[i];
      }
      action->sharedEdge[0] = shared[0];
      action->sharedEdge[1] = shared[1];
      action->unlayeredFace = face;
      // The key is stored with the shared edge as the triangle comparison reports it, the same
      // pair that the action keeps. The value 1 only marks presence and is not a list index.
      key[0] = shared[0];
      key[1] = shared[1];
      if (KeyTable5Map::Insert(ctx->quadImprintActions, key, 1) == 0) {
        // The action is not in the list yet, so it has to be freed here; from AppendAction on, the
        // list owns it.
        LayerAction::Free(action);
        return kNoMemory;
      }
      KYT_CHECK(AppendAction(ctx, action));
    }
    return kOk;
  });
}

}  // namespace kyt::volume
