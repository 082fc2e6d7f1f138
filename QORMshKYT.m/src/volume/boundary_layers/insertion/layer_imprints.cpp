/*
 * Places the top vertices of imprint points on existing surfaces, on a wire edge or on a surface
 * triangle. Both paths run alike: the base vertex is labelled, a target is searched from the
 * bottom by walking balls of tetrahedra, a size is computed, a surface vertex is appended, and the
 * remesher splits the mesh at the target. The work lists hold one ball at a time, so each new ball
 * replaces the one before. A point's final status follows from whether its vertex ended up
 * connected to a tetrahedron, not from the remesher's answer alone.
 */
#include "volume/boundary_layers/insertion/layer_imprints.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/metric/flagged_size_record.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "vertex/point_sizes.hpp"
#include "volume/boundary_layers/bookkeeping/layer_predicates.hpp"
#include "volume/boundary_layers/insertion/layer_point_insertion.hpp"

namespace kyt::volume {

using kernel::IntList;
namespace KM = kernel::KernelMesh;

namespace {

constexpr double kPi = 3.14159265359;
constexpr int kMaxProjectionSteps = 50;
// Bound of the swap-and-retry loop of a quadrangle imprint point.
constexpr int kMaxImprintRetries = 64;

double Distance(const double* a, const double* b) {
  double d = 0.0;
  for (int i = 0; i < 3; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(d);
}

// An appended vertex has a number and a position but no incident tetrahedron until an operator
// joins it to the mesh, so a non-zero incident tetrahedron is the test for a successful insertion.
// Without the incidence array nothing counts as connected.
bool IsConnected(const kernel::MeshStore& m, int v) {
  return v >= 1 && v <= m.vertexCount && !kernel::IsVertexDeleted(m, v) && m.vertexTetra != nullptr &&
         kernel::VertexTetra(m, v) != 0;
}

// Origin 0 marks a vertex that belongs to no layer; before the array is requested that holds for
// every vertex.
int Origin(const kernel::MeshStore& m, int v) {
  return m.vertexLayerOrigins != nullptr ? kernel::VertexLayerOrigin(m, v) : 0;
}

// The ball of a surface vertex over every tetrahedron (an open ball accepted).
int BuildOpenBall(kernel::KernelWorkLists& lists, int v, bool* built) {
  kernel::KernelWorkLists::Clear(lists);
  lists.vertex = v;
  lists.startTetra = 0;
  lists.stampFilter = 0;
  const std::uint8_t saved = lists.flags;
  lists.flags |= kernel::kBallMayBeOpen;
  int ok = 0;
  const int rc = KM::BuildBall(lists, nullptr, &ok);
  // Only the open-ball bit goes back to its saved value, and this happens before the code is
  // checked, so that a failing build does not leave the bit set for the next user of the lists.
  lists.flags = static_cast<std::uint8_t>((lists.flags & ~kernel::kBallMayBeOpen) | (saved & kernel::kBallMayBeOpen));
  KYT_CHECK(rc);
  *built = ok != 0 && lists.ballTetras != nullptr && lists.ballTetras->count > 0;
  return kOk;
}

// Wire edges are numbered from 1 and scanned linearly, so the cost per call grows with the length
// of the wire.
bool IsWireEnd(const Wire* wire, int v) {
  const int n = Wire::EdgeCount(wire);
  for (int i = 1; i <= n; ++i) {
    int edge[2] = {0, 0}, first[3], second[3];
    WireEdge(wire, i, edge, first, second);
    if (edge[0] == v || edge[1] == v) return true;
  }
  return false;
}

bool InList(const IntList* list, int v) {
  for (int i = 1; i <= list->count; ++i) {
    if (IntList::At(list, i) == v) return true;
  }
  return false;
}

// The common start of both imprints: false when the point is rejected (height 0);
// otherwise the growth exponent, and the base vertex gets layer 0 and itself as base.
int StartImprintPoint(kernel::Kernel& k, LayerPoint* point, double* g, bool* go) {
  *go = false;
  // Rejection returns kOk with go still false; the caller must test go before it uses the
  // exponent.
  if (point->height == 0.0) {
    point->status = kPointRejected;
    return kOk;
  }
  *g = LayerGrowthExponent(point);
  kernel::MeshStore& m = k.mesh;
  if (m.vertexLayerTags == nullptr) KYT_CHECK(KM::RequestVertexLayerTags(k));
  if (m.vertexLayerOrigins == nullptr) KYT_CHECK(KM::RequestVertexLayerOrigins(k));
  kernel::VertexLayerTag(m, point->base) = 0;
  // A base that carries its own number as origin is recognised as a layer vertex. The wire walk
  // relies on this: it skips vertices with a non-zero origin and so does not turn back to the
  // base.
  kernel::VertexLayerOrigin(m, point->base) = point->base;
  *go = true;
  return kOk;
}

// A new surface vertex for the point's top, at the target with size s.
int AppendImprintVertex(kernel::Kernel& k, LayerPoint* point, const LayerContext* ctx, int* out) {
  kernel::MeshStore& m = k.mesh;
  const int v = KM::AppendVertex(k, kernel::kKindSurface);
  if (v == 0) return kNoMemory;
  kernel::VertexLayerTag(m, v) = ctx != nullptr ? ctx->layer : 0;
  kernel::VertexLayerOrigin(m, v) = point->base;
  // The top is stored before the vertex is part of the mesh. The uninserted status tells this
  // state apart from an unused point, and a second vertex is not appended for the point on a
  // retry.
  point->top = v;
  point->status = kPointUninserted;
  *out = v;
  return kOk;
}

void PlaceVertex(kernel::Kernel& k, int v, const double* target, const kernel::FlaggedSizeRecord* size) {
  double* x = kernel::VertexPoint(k.mesh, v);
  for (int i = 0; i < 3; ++i) x[i] = target[i];
  KM::SetVertexSizeRecord(k, v, size);
}

// The remesher set for an imprint: its repairs neither collapse nor move a layer vertex
// (keepLayerVertices, read by the collapse and the move the edge split and the face split
// repair with) and keep to the topological edges (respectTopoEdges), so that the new
// vertex stays on its wire or face.
void PrepareRemesher(kernel::LocalRemesher& remesher) {
  remesher.Reset();
  remesher.keepLayerVertices = 1;
  remesher.respectTopoEdges = 1;
}

}  // namespace

// Measures length along the wire by hopping from ball centre to ball centre. With d = 2.5 and
// edges of length 1, two hops give a = 2, the third edge is not passed since 2.5 > 3 is false, and
// s = (2.5 - 2) / 1 = 0.5 puts the target at its middle.
int WalkWireToDistance(kernel::Kernel& k, const LayerPoint* point, const Wire* wire, kernel::KernelWorkLists& lists,
                       IntList* visited, double d, double* target, int* tetra, int* edge) {
  if (point == nullptr || visited == nullptr || target == nullptr || tetra == nullptr || edge == nullptr) {
    return kFailed;
  }
  *tetra = 0;
  *edge = 0;
  IntList::Clear(visited);
  const kernel::MeshStore& m = k.mesh;
  const int b = point->bottom;
  if (b < 1 || b > m.vertexCount) return kFailed;
  int c = b;
  double a = 0.0;
  double found[3] = {0.0, 0.0, 0.0};
  int foundTetra = 0;
  int pair[2] = {0, 0};
  bool built = false;
  KYT_CHECK(BuildOpenBall(lists, c, &built));
  // The walk ends because every hop first enters its vertex in the visited list and a listed
  // vertex is not taken again.
  while (built) {
    bool moved = false;
    const int n = lists.ballVertices->count;
    for (int i = 1; i <= n; ++i) {
      const int u = IntList::At(lists.ballVertices, i);
      if (!kernel::IsSurfaceVertex(m, u) || !IsWireEnd(wire, u) || Origin(m, u) != 0 || InList(visited, u)) continue;
      if (IntList::Append(visited, u) == 0) return kNoMemory;
      const double* pc = kernel::VertexPoint(m, c);
      const double* pu = kernel::VertexPoint(m, u);
      const double l = Distance(pc, pu);
      if (d > a + l) {
        c = u;
        a += l;
        // The ball of the new centre overwrites the lists being scanned, so the scan must be left
        // at once and started anew.
        KYT_CHECK(BuildOpenBall(lists, c, &built));
        moved = true;
        break;
      }
      const double s = l > 0.0 ? (d - a) / l : 0.0;
      for (int j = 0; j < 3; ++j) found[j] = pc[j] + s * (pu[j] - pc[j]);
      int t = 0;
      KYT_CHECK(KM::CollectEdgeShell(k, c, u, 0, &t));
      foundTetra = t;
      pair[0] = c;
      pair[1] = u;
    }
    if (!moved) break;
  }
  // Written as a negation so that a NaN distance is refused too; it also keeps the division by d
  // below away from zero.
  if (foundTetra == 0 || !(d > 0.0)) return kOk;
  // Refuses targets behind a bend. For d = 2 with a right-angled corner after length 1, the target
  // lies sqrt(2) = 1.414 from the bottom, the deviation is 1 - 0.707 = 0.293, and nothing is
  // written.
  if (std::fabs(1.0 - Distance(found, kernel::VertexPoint(m, b)) / d) > 0.01) return kOk;
  const int e = kernel::TetEdgeOfVertexPair(kernel::TetraVertices(m, foundTetra), pair);
  if (e == 0) return kOk;
  for (int j = 0; j < 3; ++j) target[j] = found[j];
  *tetra = foundTetra;
  *edge = e;
  return kOk;
}

// The start step must come before the walk because it labels the base. No vertex is appended until
// the walk has found an edge, so a rejection here leaves no stray vertex behind.
int InsertImprintEdgePoint(kernel::Kernel& k, LayerPoint* point, const LayerContext* ctx, const Wire* wire,
                           kernel::KernelWorkLists& lists, IntList* visited, kernel::LocalRemesher& remesher) {
  if (point == nullptr) return kFailed;
  double g = 0.0;
  bool go = false;
  KYT_CHECK(StartImprintPoint(k, point, &g, &go));
  if (!go) return kOk;
  const double d = point->factor * point->height;
  double target[3];
  int t = 0, e = 0;
  KYT_CHECK(WalkWireToDistance(k, point, wire, lists, visited, d, target, &t, &e));
  if (t == 0) {
    point->status = kPointRejected;
    return kOk;
  }
  kernel::FlaggedSizeRecord size{};
  KYT_CHECK(AnisotropicPointSize(k, point, g, target, &size));
  int v = 0;
  KYT_CHECK(AppendImprintVertex(k, point, ctx, &v));
  PlaceVertex(k, v, target, &size);
  PrepareRemesher(remesher);
  int done = 0;
  KYT_CHECK(remesher.Insert(v, t, e, &done));
  if (done != 0) {
    KYT_CHECK(KM::InsertVertexInGrid(k, v));
  } else {
    point->marks |= kPointWarning;
  }
  // Without a connection the point keeps the uninserted status set when its vertex was appended,
  // next to the warning mark.
  if (IsConnected(k.mesh, v)) point->status = kPointInserted;
  return kOk;
}

// Descends over the surface: the ball of c is scanned for the triangle nearest to the ideal
// position, then c moves to an end of that triangle's far edge. Each accepted triangle must be
// strictly nearer than the last, so the walk cannot cycle.
int ProjectTargetOnSurface(kernel::Kernel& k, const LayerPoint* point, const LayerContext* ctx, const double* normal,
                           double height, kernel::KernelWorkLists& lists, double* target, int* tetra, int* face) {
  (void)ctx;
  if (point == nullptr || normal == nullptr || target == nullptr || tetra == nullptr || face == nullptr) {
    return kFailed;
  }
  *tetra = 0;
  *face = 0;
  kernel::MeshStore& m = k.mesh;
  const int b = point->bottom;
  if (b < 1 || b > m.vertexCount) return kFailed;
  double ideal[3];
  for (int j = 0; j < 3; ++j) ideal[j] = kernel::VertexPoint(m, b)[j];
  KYT_CHECK(LayerPointTarget(k, point, height, ideal));
  double best[3];
  for (int j = 0; j < 3; ++j) best[j] = kernel::VertexPoint(m, b)[j];
  const double ridge = m.options.surfaceRidgeAngle;
  int c = b;
  int bestTri = 0, bestTetra = 0, bestFace = 0;
  double bestDelta = 0.0;
  for (int step = 0; step < kMaxProjectionSteps; ++step) {
    bool built = false;
    KYT_CHECK(BuildOpenBall(lists, c, &built));
    if (!built) break;
    bool improved = false;
    int next = c;
    for (int i = 1; i <= lists.ballTetras->count; ++i) {
      const int t = IntList::At(lists.ballTetras, i);
      const int* tv = kernel::TetraVertices(m, t);
      for (int f = 1; f <= 4; ++f) {
        const int tri[3] = {tv[kernel::kFaceTableA[f][0] - 1], tv[kernel::kFaceTableA[f][1] - 1],
                            tv[kernel::kFaceTableA[f][2] - 1]};
        if (tri[0] != c && tri[1] != c && tri[2] != c) continue;
        // A cheap filter ahead of the triangle lookup. Three surface vertices can still span an
        // interior face, which is why an id of 0 is skipped as well.
        if (!kernel::IsSurfaceVertex(m, tri[0]) || !kernel::IsSurfaceVertex(m, tri[1]) ||
            !kernel::IsSurfaceVertex(m, tri[2])) {
          continue;
        }
        const int id = KM::FindTriangle(k, tri);
        if (id == 0 || id == bestTri) continue;
        const double* p0 = kernel::VertexPoint(m, tri[0]);
        const double* p1 = kernel::VertexPoint(m, tri[1]);
        const double* p2 = kernel::VertexPoint(m, tri[2]);
        double n[3];
        kernel::TriangleUnitNormal(p0, p1, p2, n);
        // The absolute value makes the orientation of the triangle irrelevant: normals 170 degrees
        // apart count as 10. The clamp to 1 keeps rounding from pushing acos out of its domain.
        // With a ridge angle of 40 degrees, a dot of 0.866 (30 degrees) passes and 0.5 (60
        // degrees) does not.
        const double dot = std::fabs(n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2]);
        if (std::acos(std::min(1.0, dot)) * 180.0 / kPi > ridge) continue;
        double closest[3];
        const double delta = KM::PointTriangleSquaredDistance(ideal, p0, p1, p2, closest);
        if (bestTri != 0 && !(delta < bestDelta)) continue;
        bestTri = id;
        bestTetra = t;
        bestFace = f;
        bestDelta = delta;
        for (int j = 0; j < 3; ++j) best[j] = closest[j];
        // The edge opposite c: its end nearer to the new target (the first on a tie).
        int ends[2], n2 = 0;
        for (const int w : tri) {
          if (w != c && n2 < 2) ends[n2++] = w;
        }
        const double d0 = Distance(kernel::VertexPoint(m, ends[0]), best);
        const double d1 = Distance(kernel::VertexPoint(m, ends[1]), best);
        next = d1 < d0 ? ends[1] : ends[0];
        improved = true;
      }
    }
    if (!improved) break;
    c = next;
  }
  const double* pb = kernel::VertexPoint(m, b);
  // An exact comparison: a nearest point equal to the bottom would put the new vertex on top of an
  // existing one.
  if (bestTetra == 0 || (best[0] == pb[0] && best[1] == pb[1] && best[2] == pb[2])) return kOk;
  for (int j = 0; j < 3; ++j) target[j] = best[j];
  *tetra = bestTetra;
  *face = bestFace;
  return kOk;
}

// Alternates between splitting the target triangle and swapping one edge at the bottom until the
// split succeeds, no edge swaps or the retries run out. A point that already has a top only gets
// its status refreshed.
int InsertImprintQuadPoint(kernel::Kernel& k, LayerPoint* point, const LayerContext* ctx, const double* normal,
                           kernel::KernelWorkLists& lists, kernel::LocalRemesher& remesher) {
  if (point == nullptr) return kFailed;
  kernel::MeshStore& m = k.mesh;
  if (point->top != 0) {
    if (IsConnected(m, point->top)) point->status = kPointInserted;
    return kOk;
  }
  double g = 0.0;
  bool go = false;
  KYT_CHECK(StartImprintPoint(k, point, &g, &go));
  if (!go) return kOk;
  const int b = point->bottom;
  double target[3];
  int t = 0, f = 0;
  KYT_CHECK(ProjectTargetOnSurface(k, point, ctx, normal, point->height, lists, target, &t, &f));
  int v = point->top;
  for (int round = 0; round < kMaxImprintRetries; ++round) {
    if (t == 0) {
      point->status = kPointRejected;
      return kOk;
    }
    kernel::FlaggedSizeRecord size{};
    KYT_CHECK(AnisotropicPointSize(k, point, g, target, &size));
    // Appends in the first round only; later rounds move the same vertex to the new target.
    if (point->status == kPointUnused || v == 0) KYT_CHECK(AppendImprintVertex(k, point, ctx, &v));
    PlaceVertex(k, v, target, &size);
    PrepareRemesher(remesher);
    int done = 0;
    KYT_CHECK(remesher.SurfaceEdgeOperator(v, t, f, &done));
    if (done != 0) break;
    // Swap the surface edges at the bottom, then project again.
    bool built = false;
    KYT_CHECK(BuildOpenBall(lists, b, &built));
    if (!built) {
      point->status = kPointRejected;
      return kOk;
    }
    bool swapped = false;
    // Stops at the first successful swap, since the tetrahedra noted in the lists may no longer
    // exist after it.
    for (int i = 1; i <= lists.ballVertices->count && !swapped; ++i) {
      const int u = IntList::At(lists.ballVertices, i);
      const int tu = IntList::At(lists.firstSeenTetras, i);
      if (!kernel::IsSurfaceVertex(m, b) || !kernel::IsSurfaceVertex(m, u)) continue;
      const int pair[2] = {b, u};
      if (KM::FindEdge(k, pair) == 0) continue;
      const int e = kernel::TetEdgeOfVertexPair(kernel::TetraVertices(m, tu), pair);
      if (e == 0) continue;
      PrepareRemesher(remesher);
      // These two settings must follow PrepareRemesher, which begins with a reset.
      remesher.minVolume = 1e-8;
      remesher.ballQualityFactor = 1.01;
      int ok = 0;
      KYT_CHECK(remesher.Swap(tu, e, &ok));
      swapped = ok != 0;
    }
    if (!swapped) break;
    // The swap changed the tetrahedra around the bottom, so the old tetrahedron and face numbers
    // must not be used again. If nothing is found now, t is 0 and the next round rejects the
    // point.
    KYT_CHECK(ProjectTargetOnSurface(k, point, ctx, normal, point->height, lists, target, &t, &f));
  }
  if (v != 0 && IsConnected(m, v)) {
    KYT_CHECK(KM::InsertVertexInGrid(k, v));
    point->status = kPointInserted;
  } else {
    point->marks |= kPointWarning;
  }
  return kOk;
}

}  // namespace kyt::volume
