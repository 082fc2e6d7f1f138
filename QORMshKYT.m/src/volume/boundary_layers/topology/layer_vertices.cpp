/*
 * Turns the surface vertices that touch tetrahedra into layer vertices and gives them the points
 * from which layers can grow. For one vertex the data is built in a fixed order: triangles, then
 * edges that refer to triangle positions, then edge classes, then sides, then points and their
 * fold mark; each step reads what the earlier ones stored in the same record. A vertex whose
 * triangles order into one fan gets two mirrored sides, while other vertices get theirs by walking
 * the surrounding tetrahedra. Entries, sides and point indices count from 1, with 0 meaning not
 * found or not stored. The census afterwards reads the finished records and changes nothing in
 * them.
 */
#include "volume/boundary_layers/topology/layer_vertices.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "foundation/containers/owned.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/keyed_multimaps.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "volume/boundary_layers/layer_fans.hpp"

namespace kyt::volume {

using kernel::KeyTable1;
using kernel::KeyTable2;
using kernel::KeyTable3;
using kernel::KeyTable3Map;
namespace KM = kernel::KernelMesh;

namespace {

// Degrees per radian as the factor of the ridge angle is computed.
constexpr double kDegreesPerPi = 180.0 / 3.14159265359;


// Entries start at 1, so entry e lies at keys[3e] to keys[3e + 2]; entry 2, for instance, is read
// from keys[6], keys[7] and keys[8].
const int* Triple(const KeyTable3* list, int e) { return list->keys + 3 * e; }
const int* EdgePair(const LayerVertex* lv, int e) { return lv->edges->keys + 2 * e; }

bool HasVertex(const int* t, int v) { return t[0] == v || t[1] == v || t[2] == v; }

// The angle-weighted factor of one pair of triangles: 1 when flat, sqrt 2 at 90 degrees.
double FoldFactor(const kernel::MeshStore& m, const int* t1, const int* t2) {
  double n1[3], n2[3];
  kernel::TriangleUnitNormal(kernel::VertexPoint(m, t1[0]), kernel::VertexPoint(m, t1[1]),
                             kernel::VertexPoint(m, t1[2]), n1);
  kernel::TriangleUnitNormal(kernel::VertexPoint(m, t2[0]), kernel::VertexPoint(m, t2[1]),
                             kernel::VertexPoint(m, t2[2]), n2);
  // The absolute value makes the result independent of how the two triangles are oriented, so
  // normals 120 degrees apart count as 60. The cap at 1 keeps a rounding excess such as
  // 1.0000000002 from making acos return NaN.
  const double dot = std::min(1.0, std::fabs(n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2]));
  const double a = std::acos(dot) * kDegreesPerPi;
  // Linear blend between 1 and sqrt 2 over 0 to 90 degrees: at 45 degrees it gives 0.5 * 1.4142 +
  // 0.5 = 1.207.
  return (a / 90.0) * std::sqrt(2.0) + (1.0 - a / 90.0);
}

// The two triangles of v's triangle list on edge entry e (as stored); false unless it
// holds at least two.
bool EdgeTrianglePair(const LayerVertex* lv, int e, const int** t1, const int** t2) {
  const std::vector<int> positions = RowValues(lv->edgeTriangles, e);
  if (positions.size() < 2) return false;
  *t1 = Triple(lv->triangles, positions[0]);
  *t2 = Triple(lv->triangles, positions[1]);
  return true;
}

// Reaches the triangles through the edges at v. A triangle hangs on two edges through v and so
// turns up twice; the lookup before the insertion keeps one copy. The position a triangle gets
// here is what the edge rows store later, so the list must be complete before RegisterEdges runs.
int GatherTriangles(kernel::Kernel& k, LayerVertex* lv, int v) {
  const kernel::MeshStore& m = k.mesh;
  const int edges = KM::CountVertexEdges(k, v);
  for (int i = 1; i <= edges; ++i) {
    const int e = KM::GetVertexEdge(k, v, i);
    const int n = KM::CountEdgeTriangles(k, e);
    for (int j = 1; j <= n; ++j) {
      const int t = KM::GetEdgeTriangle(k, e, j);
      if (t < 1 || t > m.triangleCount || kernel::IsTriangleDeleted(m, t)) continue;
      const int* tv = kernel::TriangleVertices(m, t);
      if (KeyTable3::Find(lv->triangles, tv) != 0) continue;
      if (KeyTable3::Insert(lv->triangles, tv) == 0) return kNoMemory;
    }
  }
  return kOk;
}

// Stores an edge as (v, w) with v first, and under its entry the positions of the triangles that
// hold it. A triangle (v, a, b) adds its position to the rows of (v, a) and (v, b); its third edge
// (a, b) does not pass through v and is left out.
int RegisterEdges(LayerVertex* lv, int v) {
  for (int p = 1; p <= lv->triangles->count; ++p) {
    const int* t = Triple(lv->triangles, p);
    for (int i = 0; i < 3; ++i) {
      if (t[i] != v) continue;
      for (const int w : {t[(i + 1) % 3], t[(i + 2) % 3]}) {
        const int pair[2] = {v, w};
        const int e = KeyTable2::FindOrInsert(lv->edges, pair);
        if (e == 0 || kernel::RowHashTable::Insert(lv->edgeTriangles, e, p) == 0) return kNoMemory;
      }
    }
  }
  return kOk;
}

// Sorts edges by how many of v's triangles share them. An edge with two triangles that do not fold
// is smooth and goes into no list. The lists hold entry numbers of lv->edges, not vertex pairs, so
// readers go through keys[r] to reach the edge itself.
int ClassifyEdges(kernel::Kernel& k, LayerVertex* lv) {
  for (int e = 1; e <= lv->edges->count; ++e) {
    const std::vector<int> positions = RowValues(lv->edgeTriangles, e);
    KeyTable1* list = nullptr;
    if (positions.size() >= 3) {
      list = lv->nonManifoldEdges;
    } else if (positions.size() == 2) {
      if (KM::TriangleFoldTest(k, Triple(lv->triangles, positions[0]), Triple(lv->triangles, positions[1])) != 0) {
        list = lv->ridgeEdges;
      }
    } else if (positions.size() == 1) {
      list = lv->freeEdges;
    }
    if (list != nullptr && KeyTable1::FindOrInsert(list, &e) == 0) return kNoMemory;
  }
  return kOk;
}

// The sides of a vertex whose triangles do not close into one fan: one per sector of
// tetrahedra around v that the stored triangles cut its ball into. Each boundary face
// through v joins its sector oriented with its normal into the sector (face table A).
int SidesFromBall(kernel::Kernel& k, LayerVertex* lv, int v) {
  // Flood fill over the ball of v: a walk starts at each tetrahedron not yet visited, spreads
  // through shared faces and stops at surface triangles. What one walk reaches is one side.
  kernel::MeshStore& m = k.mesh;
  try {
    kernel::OwnedWorkLists owned(k, 100);
    kernel::KernelWorkLists& ball = owned.lists;
    ball.vertex = v;
    ball.flags |= kernel::kBallMayBeOpen;
    int built = 0;
    KYT_CHECK(KM::BuildBall(ball, nullptr, &built));
    if (built == 0 || ball.ballTetras == nullptr) return kFailed;
    const int n = ball.ballTetras->count;
    const int* tetras = ball.ballTetras->data;
    // Index of a tetrahedron in the ball, or -1 when it lies outside; this is what confines the
    // walk to tetrahedra around v. The search is linear, so the cost grows with the square of the
    // ball size.
    auto position = [&](int t) {
      const int* at = std::find(tetras, tetras + n, t);
      return at == tetras + n ? -1 : static_cast<int>(at - tetras);
    };
    std::vector<char> visited(static_cast<std::size_t>(n), 0);
    std::vector<int> stack;
    for (int start = 0; start < n; ++start) {
      if (visited[start] != 0) continue;
      // A new side is opened per walk, before its triangles are known, so a side can end up with
      // no closed fan; CreateLayerPoints then skips it.
      const int side = LayerVertex::AddSide(lv);
      if (side == 0) return kNoMemory;
      // Tetrahedra are marked when pushed, not when popped, so one that is reachable through
      // several faces enters the stack once.
      visited[start] = 1;
      stack.assign(1, tetras[start]);
      while (!stack.empty()) {
        const int t = stack.back();
        stack.pop_back();
        const int* tv = kernel::TetraVertices(m, t);
        for (int f = 1; f <= 4; ++f) {
          // The face table holds corner numbers from 1 to 4, hence the -1 into the vertex array.
          // Face f pairs with neighbour slot f - 1 below.
          const int face[3] = {tv[kernel::kFaceTableA[f][0] - 1], tv[kernel::kFaceTableA[f][1] - 1],
                               tv[kernel::kFaceTableA[f][2] - 1]};
          // A surface face blocks the walk whether or not it touches v, but joins the side only if
          // it contains v. A triangle with tetrahedra on both sides is met once from each, with
          // opposite orientation, which is how the two sides get their own copies.
          if (KM::FindTriangleOfSurfaceVertexArray(k, face) != 0) {
            if (HasVertex(face, v)) KYT_CHECK(AddTriangleToSide(k, lv, side, face));
            continue;
          }
          const int next = kernel::TetraNeighbours(m, t)[f - 1];
          const int at = next > 0 ? position(next) : -1;
          if (at < 0 || visited[at] != 0) continue;
          visited[at] = 1;
          stack.push_back(next);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // The vectors above report lack of memory by throwing; it is turned into the result code that
    // callers test.
    return kNoMemory;
  }
  return kOk;
}

}  // namespace

// A false result covers both an open side and a failed ordering, so callers test rc before they
// act on it. With bad arguments rc is left untouched, which is why callers set it to 0 first. The
// content of fan belongs to the side ordered last.
bool SideClosesIntoFan(const LayerVertex* lv, int side, KeyTable3* fan, int* rc) {
  if (lv == nullptr || side < 1 || side > lv->sideCount || fan == nullptr) return false;
  const int code = OrderFanAroundVertex(lv->sides[side - 1], lv->vertex, fan);
  if (rc != nullptr) *rc = code;
  return code == 0 && fan->count > 0;
}

std::vector<int> SideEdges(const LayerVertex* lv, int side) {
  return lv == nullptr ? std::vector<int>{} : RowValues(lv->sideEdges, side);
}

// The return value counts beyond two, while t1 and t2 receive at most the first two matches and
// stay unwritten when there are fewer. Callers therefore require exactly 2 before reading them.
int SideEdgeTriangles(const LayerVertex* lv, int side, int edge, int* t1, int* t2) {
  if (lv == nullptr || side < 1 || side > lv->sideCount || edge < 1 || edge > lv->edges->count) return 0;
  const KeyTable3* list = lv->sides[side - 1];
  const int* pair = EdgePair(lv, edge);
  int found = 0;
  for (int e = 1; e <= list->count; ++e) {
    const int* t = Triple(list, e);
    if (!HasVertex(t, pair[0]) || !HasVertex(t, pair[1])) continue;
    int* out = found == 0 ? t1 : found == 1 ? t2 : nullptr;
    if (out != nullptr) {
      for (int i = 0; i < 3; ++i) out[i] = t[i];
    }
    ++found;
  }
  return found;
}

// Needs lv->edges filled beforehand, since edges are looked up here and not created. The oriented
// map entry lets the wireframe step tell from a triangle's orientation which side it belongs to.
int AddTriangleToSide(kernel::Kernel& k, LayerVertex* lv, int side, const int* triple) {
  (void)k;
  if (lv == nullptr || side < 1 || side > lv->sideCount) return kFailed;
  if (KeyTable3::Insert(lv->sides[side - 1], triple) == 0) return kNoMemory;
  if (KeyTable3Map::InsertOriented(lv->triangleSides, triple, side) == 0) return kNoMemory;
  for (int i = 0; i < 3; ++i) {
    const int pair[2] = {triple[i], triple[(i + 1) % 3]};
    // The edge opposite v is not in lv->edges, so its lookup gives 0 and it is skipped. For (v, a,
    // b) the pairs tried are (v, a), (a, b) and (b, v), and the first and last are kept.
    const int e = KeyTable2::Find(lv->edges, pair);
    if (e != 0 && kernel::RowHashTable::Insert(lv->sideEdges, side, e) == 0) return kNoMemory;
  }
  return kOk;
}

int CreateLayerPoints(kernel::Kernel& k, LayerVertex* lv) {
  if (lv == nullptr) return kFailed;
  if (lv->sideCount < 2) return kOk;
  const kernel::MeshStore& m = k.mesh;
  const kernel::Owned<KeyTable3> fan(KeyTable3::Create(0, 10));
  if (fan == nullptr) return kNoMemory;
  for (int side = 1; side <= lv->sideCount; ++side) {
    int rc = 0;
    const bool closed = SideClosesIntoFan(lv, side, fan.get(), &rc);
    // The code is tested before the closed flag, otherwise a failed ordering would pass for an
    // open side and be skipped silently.
    KYT_CHECK(rc);
    if (!closed) continue;
    double direction[3] = {0.0, 0.0, 0.0};
    KYT_CHECK(VertexLayerNormal(k, fan.get(), lv->vertex, direction));
    // The factor: the mean fold factor over v's ridge edges, else over the non-manifold
    // edges along which this side has exactly two triangles.
    double sum = 0.0;
    int count = 0;
    // Ridge edges belong to the vertex as a whole, so with ridges present the points of all its
    // sides get the same factor. The non-manifold branch depends on the side and can give
    // different ones.
    if (lv->ridgeEdges->count > 0) {
      for (int r = 1; r <= lv->ridgeEdges->count; ++r) {
        const int *t1 = nullptr, *t2 = nullptr;
        if (!EdgeTrianglePair(lv, lv->ridgeEdges->keys[r], &t1, &t2)) continue;
        sum += FoldFactor(m, t1, t2);
        ++count;
      }
    } else {
      for (int r = 1; r <= lv->nonManifoldEdges->count; ++r) {
        int t1[3], t2[3];
        if (SideEdgeTriangles(lv, side, lv->nonManifoldEdges->keys[r], t1, t2) != 2) continue;
        sum += FoldFactor(m, t1, t2);
        ++count;
      }
    }
    LayerPoint* point = LayerPoint::Create(lv->vertex, direction);
    if (point == nullptr) return kNoMemory;
    // With no contributing edge the point keeps the factor it was created with. Ridges at 90 and
    // 45 degrees give (1.414 + 1.207) / 2 = 1.311.
    if (count > 0) point->factor = sum / count;
    const int index = LayerVertex::AppendPoint(lv, point);
    // A point that could not be appended has no owner yet and is freed here; once appended it
    // belongs to lv, so the failure below does not free it.
    if (index == 0) {
      LayerPoint::Free(point);
      return kNoMemory;
    }
    if (kernel::LegacyIntMap::Insert(lv->sidePoints, side, index) == 0) return kNoMemory;
  }
  return kOk;
}

// Works on points that already exist, so it must follow CreateLayerPoints. One folding edge on one
// closed side is enough to mark the points of the other sides too, and the search ends there.
int MarkFoldedPoints(kernel::Kernel& k, LayerVertex* lv) {
  if (lv == nullptr) return kFailed;
  const kernel::Owned<KeyTable3> fan(KeyTable3::Create(0, 10));
  if (fan == nullptr) return kNoMemory;
  bool folded = false;
  for (int side = 1; side <= lv->sideCount && !folded; ++side) {
    int rc = 0;
    const bool closed = SideClosesIntoFan(lv, side, fan.get(), &rc);
    KYT_CHECK(rc);
    if (!closed) continue;
    for (const int e : SideEdges(lv, side)) {
      int t1[3], t2[3];
      if (SideEdgeTriangles(lv, side, e, t1, t2) == 2 && KM::TriangleFoldTest(k, t1, t2) != 0) {
        folded = true;
        break;
      }
    }
  }
  if (folded) {
    for (int p = 0; p < lv->pointCount; ++p) lv->points[p]->marks |= kPointFoldedSide;
  }
  return kOk;
}

int ClassifyLayerVertex(kernel::Kernel& k, LayerVertex* lv, int v) {
  if (lv == nullptr || v < 1 || v > k.mesh.vertexCount) return kFailed;
  // Set first because the later steps order the sides around lv->vertex.
  lv->vertex = v;
  KYT_CHECK(GatherTriangles(k, lv, v));
  KYT_CHECK(RegisterEdges(lv, v));
  KYT_CHECK(ClassifyEdges(k, lv));
  const kernel::Owned<KeyTable3> fan(KeyTable3::Create(0, 10));
  if (fan == nullptr) return kNoMemory;
  KYT_CHECK(OrderFanAroundVertex(lv->triangles, v, fan.get()));
  // A non-empty fan means the triangles form one closed fan, so the two sides follow directly and
  // the ball need not be built.
  if (fan->count > 0) {
    const int front = LayerVertex::AddSide(lv);
    const int back = front == 0 ? 0 : LayerVertex::AddSide(lv);
    if (back == 0) return kNoMemory;
    for (int e = 1; e <= fan->count; ++e) {
      const int* t = Triple(fan.get(), e);
      // Swapping the last two corners flips the normal and keeps the first corner: (5, 7, 9)
      // becomes (5, 9, 7).
      const int reversed[3] = {t[0], t[2], t[1]};
      KYT_CHECK(AddTriangleToSide(k, lv, front, t));
      KYT_CHECK(AddTriangleToSide(k, lv, back, reversed));
    }
  } else {
    KYT_CHECK(SidesFromBall(k, lv, v));
  }
  KYT_CHECK(CreateLayerPoints(k, lv));
  return MarkFoldedPoints(k, lv);
}

int BuildLayerVertices(kernel::Kernel& k, LayerContext* ctx) {
  if (ctx == nullptr) return kFailed;
  const kernel::MeshStore& m = k.mesh;
  if (m.vertexTetra == nullptr) return kFailed;
  for (int v = 1; v <= m.vertexCount; ++v) {
    // A surface vertex without a tetrahedron has no volume beside it and gets no layer vertex.
    if (kernel::IsVertexDeleted(m, v) || kernel::VertexTetra(m, v) == 0 || !kernel::IsSurfaceVertex(m, v)) continue;
    LayerVertex* lv = LayerVertex::Create();
    if (lv == nullptr) return kNoMemory;
    if (const int rc = ClassifyLayerVertex(k, lv, v); rc != 0) {
      // The context does not hold the record yet, so it has to be freed here before the code is
      // passed on.
      LayerVertex::Free(lv);
      return rc;
    }
    KYT_CHECK(AppendLayerVertex(ctx, lv));
  }
  return kOk;
}

// Neighbouring layer vertices repeat each other's entries: a triangle can be listed at its three
// corners and an edge at both ends. Collecting them in sets makes the totals count distinct ones.
// Points and corners belong to one vertex and are summed directly.
int TopologyCensus(kernel::Kernel& k, const LayerContext* ctx, TopologyCounts* counts) {
  if (ctx == nullptr || counts == nullptr) return kFailed;
  *counts = TopologyCounts{};
  const int nt = k.mesh.triangleCount;
  struct Sets {
    KeyTable3* triangles = nullptr;
    KeyTable2* edges = nullptr;
    KeyTable2* nonManifold = nullptr;
    KeyTable2* ridges = nullptr;
    // Runs on each return below, so the early exits need no cleanup of their own.
    ~Sets() {
      KeyTable3::Free(triangles);
      KeyTable2::Free(edges);
      KeyTable2::Free(nonManifold);
      KeyTable2::Free(ridges);
    }
  } sets;
  sets.triangles = KeyTable3::Create(nt / 2 + 1, nt / 2 + 1);
  sets.edges = KeyTable2::Create(nt + 1, nt + 1);
  sets.nonManifold = KeyTable2::Create(nt / 4 + 1, nt / 4 + 1);
  sets.ridges = KeyTable2::Create(nt / 4 + 1, nt / 4 + 1);
  if (sets.triangles == nullptr || sets.edges == nullptr || sets.nonManifold == nullptr || sets.ridges == nullptr) {
    return kNoMemory;
  }
  for (int i = 0; i < ctx->layerVertexCount; ++i) {
    const LayerVertex* lv = ctx->layerVertices[i];
    if (lv == nullptr) return kFailed;
    ++counts->points;
    ++counts->nonOrient;
    counts->ve += lv->pointCount;
    // Three or more ridge edges make a corner, the same test by which IsCircularWire rejects a
    // wire.
    if (lv->ridgeEdges->count > 2) ++counts->corner;
    for (int t = 1; t <= lv->triangles->count; ++t) {
      if (KeyTable3::FindOrInsert(sets.triangles, Triple(lv->triangles, t)) == 0) return kNoMemory;
    }
    for (int e = 1; e <= lv->edges->count; ++e) {
      if (KeyTable2::FindOrInsert(sets.edges, EdgePair(lv, e)) == 0) return kNoMemory;
    }
    for (int r = 1; r <= lv->nonManifoldEdges->count; ++r) {
      if (KeyTable2::FindOrInsert(sets.nonManifold, EdgePair(lv, lv->nonManifoldEdges->keys[r])) == 0) {
        return kNoMemory;
      }
    }
    for (int r = 1; r <= lv->ridgeEdges->count; ++r) {
      if (KeyTable2::FindOrInsert(sets.ridges, EdgePair(lv, lv->ridgeEdges->keys[r])) == 0) return kNoMemory;
    }
  }
  counts->triangles = sets.triangles->count;
  counts->edges = sets.edges->count;
  counts->edgeNonManifold = sets.nonManifold->count;
  counts->edgeRidge = sets.ridges->count;
  return kOk;
}

}  // namespace kyt::volume
