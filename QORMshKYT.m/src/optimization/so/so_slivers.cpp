// The sliver and short-edge pass of the surface-volume optimization.
#include "optimization/so/so_slivers.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/angles.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "optimization/so/so_log.hpp"
#include "optimization/so/so_pass_support.hpp"
#include "optimization/so/so_statistics.hpp"

namespace kyt::kernel {

namespace {

// Asked of every treatment except the short-edge collapses, which pass 0 because an edge that is
// too short has to go even without a gain in shape.
constexpr double kImprovement = 1.01;
// A needle: smallest angle at most this (degrees).
constexpr double kNeedleAngle = 0.02;
// The orthogonal treatment leaves alone triangles whose smallest angle is below this
// (degrees), and those whose short side is not short enough: |ab|^2 / |ac|^2 or
// |ab|^2 / |bc|^2 at least this ratio.
constexpr double kOrthogonalMinAngle = 0.01;
constexpr double kOrthogonalRatio = 0.5;
// A cap is split where its vertex projects inside this range of the opposite side.
constexpr double kCapLow = 0.01;
constexpr double kCapHigh = 0.99;
// Stages repeat while the sliver count drops by more than this percentage.
constexpr double kSliverProgress = 5.0;

// Which locks `keep` sets for a treatment.
enum KeepRule { kKeepAll, kKeepTopologyOnly, kKeepRidgesOnly };

// Translates keep into the operator's locks. For the short edges, folds and surface mode are on
// whatever keep says, and keep decides only on the topological edges. For the other two rules keep
// 0 sets no lock at all, and keep 1 sets folds and surface mode, with the topological edges only
// under kKeepAll. The flat angle is 0 in each case.
void Configure(so_context& c, double improvement, int strict, int keep, KeepRule rule) {
  so_reset_for_call(c, improvement, strict, 0.0);
  LocalRemesher& r = *c.remesher;
  if (rule == kKeepTopologyOnly) {
    if (keep != 0) r.respectTopoEdges = keep;
    r.foldLocksEdges = 1;
    r.surfaceMode = 1;
    return;
  }
  if (keep == 0) return;
  if (rule == kKeepAll) r.respectTopoEdges = keep;
  r.foldLocksEdges = keep;
  r.surfaceMode = keep;
}

// The three corner angles in degrees, at tv[0], tv[1], tv[2].
void CornerAngles(const MeshStore& m, const int* tv, double* angles) {
  for (int i = 0; i < 3; ++i) {
    // The corner itself is the middle argument and its two neighbours are the outer ones. Angle i
    // so lies opposite side i of so_triangle_sides.
    angles[i] = VectorAngle(VertexPoint(m, tv[(i + 1) % 3]), VertexPoint(m, tv[i]), VertexPoint(m, tv[(i + 2) % 3]));
  }
}

// Collapses (a, b) one way, then the other. done = 1 when one went.
int CollapseEitherWay(so_context& c, int a, int b, double improvement, int strict, int keep, KeepRule rule,
                      int* done) {
  *done = 0;
  // The two directions are different operations, as the first vertex is the one that goes. The
  // settings are made again for each attempt, since every operator call starts from a reset.
  for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
    Configure(c, improvement, strict, keep, rule);
    KYT_CHECK(so_collapse_pair(c, from, to, done));
    if (*done) return 0;
  }
  return 0;
}

// One treatment of one triangle (vertices tv, a copy): `removed` counts its successes,
// `failed` its failures.
using Treatment = int (*)(so_context& c, int t, const int* tv, int strict, int keep, int* removed, int* failed);

// Visits the live region triangles in id order: slivers only unless `every`.
int VisitTriangles(so_context& c, const char* name, bool every, Treatment treat, int strict, int keep, int* count) {
  if (count == nullptr) return kFailed;
  *count = 0;
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  // The bound belongs to the last sweep, like the region marks, so a sweep has to come before any
  // of these passes.
  const double b1 = c.statistics.srf.bounds[kSoSliver];
  int removed = 0, failed = 0;
  // Read once: triangles appended by the treatments wait for the next pass, while deleted ones are
  // turned away by the region test.
  const int triangles = m.triangleCount;
  for (int t = 1; t <= triangles; ++t) {
    if (!so_in_swept_region(c, t)) continue;
    // The treatments get a copy, as their collapses and insertions change the stored triangle
    // under them.
    const int tv[3] = {TriangleVertices(m, t)[0], TriangleVertices(m, t)[1], TriangleVertices(m, t)[2]};
    // Measured afresh, so a sliver that the treatment of a neighbour has already mended is passed
    // over. The short-edge pass skips this test because a well-shaped triangle can have short
    // sides too.
    if (!every && KernelMesh::TriangleShape(k, tv[0], tv[1], tv[2]) > b1) continue;
    KYT_CHECK(treat(c, t, tv, strict, keep, &removed, &failed));
  }
  *count = removed;
  so_log_pass_flags(k, name, removed, failed, strict, keep);
  return 0;
}

int MinEdges(so_context& c, int, const int* tv, int strict, int keep, int* removed, int* failed) {
  const MeshStore& m = c.kernel->mesh;
  int sides[3][3];
  so_triangle_sides(tv, sides);
  for (const int* side : sides) {
    // An edge exactly at the limit is still collapsed. With a minimum length of 0.5 the squared
    // limit is 0.25: a side of 0.5 is tried, one of 0.6 (0.36) is not.
    if (SquaredDistance3(VertexPoint(m, side[0]), VertexPoint(m, side[1])) > c.minEdgeLength2) continue;
    int done = 0;
    KYT_CHECK(CollapseEitherWay(c, side[0], side[1], 0.0, strict, keep, kKeepTopologyOnly, &done));
    // The first success ends the triangle, because its vertices no longer describe what is in the
    // mesh.
    if (done) {
      ++*removed;
      return 0;
    }
    ++*failed;
  }
  return 0;
}

int Flat(so_context& c, int, const int* tv, int strict, int keep, int* removed, int* failed) {
  double angles[3];
  CornerAngles(c.kernel->mesh, tv, angles);
  // Triangles with a larger smallest angle belong to the other treatments and count neither way.
  // Angles of 179.98, 0.01 and 0.01 pass as well, so very flat caps are treated here along with
  // the needles.
  if (*std::min_element(angles, angles + 3) > kNeedleAngle) return 0;
  int sides[3][3];
  so_triangle_sides(tv, sides);
  for (const int* side : sides) {
    int done = 0;
    KYT_CHECK(CollapseEitherWay(c, side[0], side[1], kImprovement, strict, keep, kKeepAll, &done));
    if (done) {
      ++*removed;
      return 0;
    }
  }
  // A single failure for the triangle after up to six collapse attempts, whereas the short-edge
  // treatment counts one for each side.
  ++*failed;
  return 0;
}

int Regular(so_context& c, int, const int* tv, int strict, int keep, int* removed, int* failed) {
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  int sides[3][3];
  so_triangle_sides(tv, sides);
  // Splits a side at the foot of the perpendicular from the opposite vertex, which puts a vertex
  // right beside the cap's tip. For a side from (0, 0) to (10, 0) and a tip at (5, 0.1), t is 0.5
  // and the new vertex goes to (5, 0).
  for (const int* side : sides) {
    double t = 0.0, p[3];
    KernelMesh::PointSegmentSquaredDistance(VertexPoint(m, side[2]), VertexPoint(m, side[0]), VertexPoint(m, side[1]),
                                            &t, p);
    // Feet near or beyond an end would create a tiny new edge, so such a side is skipped and not
    // counted as a failure.
    if (t < kCapLow || t > kCapHigh) continue;
    int tetra = 0, edge = 0;
    KYT_CHECK(so_edge_tetra(k, side[0], side[1], &tetra, &edge));
    if (tetra == 0) {
      ++*failed;
      continue;
    }
    double size[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    if (m.metric != nullptr) {
      // The size comes from the opposite vertex, the nearest one to the new point in a cap, and
      // not from the ends of the side. It is copied at once, before the append below can move the
      // storage.
      const double* sc = so_is_anisotropic(k) ? VertexMetric(m, side[2]) : &VertexIsoSize(m, side[2]);
      std::copy(sc, sc + (so_is_anisotropic(k) ? 6 : 1), size);
    }
    const int v = so_new_surface_vertex(k, p, size);
    if (v == 0) return kNoMemory;
    // With this rule the topological edges are not locked even when keep is set, matching the
    // insertions of the quality pass.
    Configure(c, kImprovement, strict, keep, kKeepRidgesOnly);
    int done = 0;
    KYT_CHECK(c.remesher->Insert(v, tetra, std::abs(edge), &done));
    if (done) {
      ++*removed;
      return 0;
    }
    // Taken back before the next side makes its own vertex, so a refusal leaves no unconnected
    // vertex behind.
    KernelMesh::RetireVertex(k, v);
    ++*failed;
  }
  return 0;
}

// The side of triangle `blocking` that avoids vertex `moving`, when both its ends are
// surface vertices; false otherwise.
bool BlockerSide(const MeshStore& m, int blocking, int moving, int* x, int* y) {
  // The id comes from the operator's list, so its range and liveness are checked before the mesh
  // is read with it.
  if (blocking < 1 || blocking > m.triangleCount || IsTriangleDeleted(m, blocking)) return false;
  const int* bv = TriangleVertices(m, blocking);
  int ends[3], n = 0;
  for (int i = 0; i < 3; ++i) {
    if (bv[i] != moving) ends[n++] = bv[i];
  }
  // Three ends remain when `moving` is no corner of the triangle; no side is then singled out. On
  // false the outputs keep their old values.
  if (n != 2 || !IsSurfaceVertex(m, ends[0]) || !IsSurfaceVertex(m, ends[1])) return false;
  *x = ends[0];
  *y = ends[1];
  return true;
}

// Removes a sliver with one short side ab by collapsing that side. When both directions are
// refused, it collapses a side of a triangle that stood in the way and then looks at the sliver
// again, which is why the work sits in a loop. Each new round follows a successful collapse, and a
// collapse takes a vertex out, so the loop ends.
int Orthogonal(so_context& c, int t, const int* first, int strict, int keep, int* removed, int* failed) {
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  const double b1 = c.statistics.srf.bounds[kSoSliver];
  int tv[3] = {first[0], first[1], first[2]};
  while (true) {
    double angles[3];
    CornerAngles(m, tv, angles);
    // The smallest angle faces the shortest side. With ci = 1, cv is tv[1] and the short side runs
    // from a = tv[2] to b = tv[0].
    const int ci = static_cast<int>(std::min_element(angles, angles + 3) - angles);
    if (angles[ci] < kOrthogonalMinAngle) return 0;
    const int a = tv[(ci + 1) % 3], b = tv[(ci + 2) % 3], cv = tv[ci];
    const double ab = SquaredDistance3(VertexPoint(m, a), VertexPoint(m, b));
    const double ac = SquaredDistance3(VertexPoint(m, a), VertexPoint(m, cv));
    const double bc = SquaredDistance3(VertexPoint(m, b), VertexPoint(m, cv));
    // Coincident corners would put a zero under the divisions below; such triangles are left
    // without a count.
    if (ab == 0.0 || ac == 0.0 || bc == 0.0) return 0;
    // These are ratios of squares, so 0.5 stands for a length ratio of about 0.71. With ab = 1, a
    // long side of 1.5 gives 0.44 and passes, one of 1.4 gives 0.51 and ends the treatment.
    if (ab / ac >= kOrthogonalRatio || ab / bc >= kOrthogonalRatio) return 0;

    // The collapse of ab, reporting what blocks it; each way's first blocking triangle.
    int blockers[2][2] = {{0, 0}, {0, 0}};
    // Indexed by direction: entry 0 belongs to a going onto b, entry 1 to b going onto a.
    bool blocked[2] = {false, false};
    int way = 0;
    for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
      Configure(c, kImprovement, strict, keep, kKeepAll);
      // Set after Configure, which resets the operator first; the refusal can then be traced to
      // the triangles in the second list.
      c.remesher->recordFlippedTriangles = 1;
      int done = 0;
      KYT_CHECK(so_collapse_pair(c, from, to, &done));
      if (done) {
        ++*removed;
        return 0;
      }
      if (c.remesher->SecondListSize() > 0) {
        // Read straight after the refused attempt, because the next direction runs on the same
        // remesher. Only the first listed triangle is used, with `from` as the vertex that was to
        // move.
        blocked[way] = BlockerSide(m, c.remesher->SecondListItem(1), from, &blockers[way][0], &blockers[way][1]);
      }
      ++way;
    }
    bool cleared = false;
    // One cleared blocker is enough: the sliver's own collapse is tried again in the next round
    // before a second blocker is touched.
    for (int w = 0; w < 2 && !cleared; ++w) {
      if (!blocked[w]) continue;
      int done = 0;
      KYT_CHECK(CollapseEitherWay(c, blockers[w][0], blockers[w][1], kImprovement, strict, keep, kKeepAll, &done));
      cleared = done != 0;
    }
    if (!cleared) {
      ++*failed;
      return 0;
    }
    // Clearing a blocker counts as a removal although the sliver may still be there, so one
    // triangle can add several successes.
    ++*removed;
    // The triangle may still be a sliver: it is treated anew, unless it went.
    if (IsTriangleDeleted(m, t)) return 0;
    // The vertices are read again because the blocker's collapse may have replaced one of them. A
    // triangle that has risen above the sliver bound needs no further round.
    for (int i = 0; i < 3; ++i) tv[i] = TriangleVertices(m, t)[i];
    if (KernelMesh::TriangleShape(k, tv[0], tv[1], tv[2]) > b1) return 0;
  }
}

// Moves v towards `target` through tetrahedron `tetra` holding it. Counted.
int MoveToward(so_context& c, int tetra, int v, const double* target, int strict, int keep, int* removed,
               int* failed) {
  // Shared by both move treatments. A tetrahedron that is not live, or does not hold v, leaves the
  // corner number at 0; the move is then counted as failed without calling the operator, so
  // callers may pass on a lookup that found nothing.
  const MeshStore& m = c.kernel->mesh;
  int local = 0;
  if (IsLiveTetra(m, tetra)) {
    for (int j = 0; j < 4; ++j) local = TetraVertices(m, tetra)[j] == v ? j + 1 : local;
  }
  int done = 0;
  if (local != 0) {
    Configure(c, kImprovement, strict, keep, kKeepAll);
    KYT_CHECK(c.remesher->Move(tetra, local, target, &done));
  }
  ++*(done ? removed : failed);
  return 0;
}

// The edges at v, copied: the moves may change the lists.
std::vector<int> EdgesAt(const Kernel& k, int v) {
  std::vector<int> edges;
  const int n = KernelMesh::CountVertexEdges(k, v);
  for (int i = 1; i <= n; ++i) edges.push_back(KernelMesh::GetVertexEdge(k, v, i));
  return edges;
}

// Tries, for each corner, the midpoint of every edge at it. A success does not end the search, so
// a vertex may move several times, each time only if the shape gains by the required factor.
int MoveToEdgeMidpoints(so_context& c, int, const int* tv, int strict, int keep, int* removed, int* failed) {
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  for (int i = 0; i < 3; ++i) {
    const int v = tv[i];
    for (const int e : EdgesAt(k, v)) {
      // The edge list was copied before the moves, so each id is checked again before use.
      if (e < 1 || e > m.edgeCount || IsEdgeDeleted(m, e)) continue;
      const int* ev = EdgeVertices(m, e);
      const int w = ev[0] == v ? ev[1] : ev[0];
      // The position is read inside the loop because an accepted move changes it: v at 0 with a
      // neighbour at 8 aims at 4, and once there, the next midpoint is taken from 4.
      const double* pv = VertexPoint(m, v);
      const double* pw = VertexPoint(m, w);
      const double target[3] = {(pv[0] + pw[0]) * 0.5, (pv[1] + pw[1]) * 0.5, (pv[2] + pw[2]) * 0.5};
      int tetra = 0, edge = 0;
      KYT_CHECK(so_edge_tetra(k, v, w, &tetra, &edge));
      KYT_CHECK(MoveToward(c, tetra, v, target, strict, keep, removed, failed));
    }
  }
  return 0;
}

// Pulls each corner towards the centroids of the triangles around it that are not slivers. Every
// triangle at v has two edges there and is thus reached twice, the second time with the positions
// the earlier moves left.
int MoveToGoodCentroids(so_context& c, int, const int* tv, int strict, int keep, int* removed, int* failed) {
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  const double b1 = c.statistics.srf.bounds[kSoSliver];
  for (int i = 0; i < 3; ++i) {
    const int v = tv[i];
    for (const int e : EdgesAt(k, v)) {
      if (e < 1 || e > m.edgeCount || IsEdgeDeleted(m, e)) continue;
      // Copied first, since the moves in the loop below may change the triangle lists.
      std::vector<int> around;
      const int n = KernelMesh::CountEdgeTriangles(k, e);
      for (int j = 1; j <= n; ++j) around.push_back(KernelMesh::GetEdgeTriangle(k, e, j));
      for (const int s : around) {
        if (s < 1 || s > m.triangleCount || IsTriangleDeleted(m, s)) continue;
        const int* sv = TriangleVertices(m, s);
        // Slivers are passed over as targets: the centroid of a nearly flat triangle would hardly
        // lead the vertex away from its present poor position.
        if (KernelMesh::TriangleShape(k, sv[0], sv[1], sv[2]) <= b1) continue;
        double g[3];
        for (int d = 0; d < 3; ++d) {
          g[d] = (VertexPoint(m, sv[0])[d] + VertexPoint(m, sv[1])[d] + VertexPoint(m, sv[2])[d]) / 3.0;
        }
        // The vertex's tetrahedron is looked up for each move instead of once per vertex, as an
        // accepted move may have changed it.
        KYT_CHECK(MoveToward(c, VertexTetra(m, v), v, g, strict, keep, removed, failed));
      }
    }
  }
  return 0;
}

// Short-edge rounds: at least two, then until one removes nothing.
int MinEdgeStage(so_context& c, int strict) {
  // The topological edges stay locked in these rounds whatever the strictness, since keep is
  // always 1.
  int repetitions = 0, n = 0;
  do {
    KYT_CHECK(so_statistics(c));
    KYT_CHECK(so_remove_min_edges(c, strict, 1, &n));
    ++repetitions;
  } while (repetitions < 2 || n != 0);
  return 0;
}

// Answers from the counts of the last sweep and does not look at the mesh, so it is only as recent
// as that sweep.
bool SliversRemain(const so_context& c) { return c.statistics.srf.counts[kSoSliver] != 0; }

}  // namespace

int so_sliver_stage(so_context& c, std::initializer_list<so_sliver_step> steps, so_sliver_stage_rule rule) {
  int repetitions = 0;
  bool goOn = true;
  do {
    KYT_CHECK(so_statistics(c));
    const so_class_group& srf = c.statistics.srf;
    // Decided before the steps run, so it judges the previous repetition. A count going from 40 to
    // 39 is a change of 2.5 percent: that ends a stage under kSoWhileProgress but continues it
    // under kSoWhileDropping, where any drop is enough.
    goOn = rule == kSoWhileProgress
               ? so_progress(srf.previousCounts[kSoSliver], srf.counts[kSoSliver]) > kSliverProgress
               : srf.counts[kSoSliver] < srf.previousCounts[kSoSliver];
    int n = 0;
    // The steps run in list order, each on the mesh the one before has left; their marks and
    // bounds are those of the sweep above. Their counts are not used.
    for (const so_sliver_step& s : steps) KYT_CHECK(s.pass(c, s.strict, s.keep, &n));
    ++repetitions;
  } while (repetitions < 2 || goOn);
  return 0;
}

int so_remove_min_edges(so_context& c, int strict, int keep, int* count) {
  if (count == nullptr) return kFailed;
  *count = 0;
  // The count of 0 set above lets the loops that repeat until nothing is removed come to an end.
  if (c.minEdgeLength == 0.0) return 0;
  return VisitTriangles(c, "remove_min_edges", true, MinEdges, strict, keep, count);
}
int so_remove_slivers_flat(so_context& c, int strict, int keep, int* count) {
  return VisitTriangles(c, "remove_slivers_flat", false, Flat, strict, keep, count);
}
int so_remove_slivers_regular(so_context& c, int strict, int keep, int* count) {
  return VisitTriangles(c, "remove_slivers_regular", false, Regular, strict, keep, count);
}
int so_remove_slivers_orthogonal(so_context& c, int strict, int keep, int* count) {
  return VisitTriangles(c, "remove_slivers_orthogonal", false, Orthogonal, strict, keep, count);
}
int so_remove_slivers_move(so_context& c, int strict, int keep, int* count) {
  return VisitTriangles(c, "remove_slivers_move", false, MoveToEdgeMidpoints, strict, keep, count);
}
int so_remove_slivers_move_ball(so_context& c, int strict, int keep, int* count) {
  return VisitTriangles(c, "remove_slivers_move", false, MoveToGoodCentroids, strict, keep, count);
}

// Works from the most careful treatment to the freest: strict collapses and splits, the same
// without the strict flag, then with vertex moves added, and finally with the locks given up. Each
// further stage is entered only while the last sweep still counted slivers.
int so_remove_slivers_and_min_edges(so_context& c) {
  Kernel& k = *c.kernel;
  Log(k, 1, "SO - Removing slivers and min edges");
  if (c.minEdgeLength != 0.0) KYT_CHECK(MinEdgeStage(c, 1));
  // A count of 0 may be out of date, as short edges were collapsed after it was taken, or no sweep
  // has run here at all when the minimum length is 0. A nonzero count needs no new sweep, because
  // the stage below starts with one.
  if (!SliversRemain(c)) KYT_CHECK(so_statistics(c));
  if (SliversRemain(c)) {
    KYT_CHECK(so_sliver_stage(c,
                          {{so_remove_slivers_flat, 1, 1},
                           {so_remove_slivers_regular, 1, 1},
                           {so_remove_slivers_orthogonal, 1, 1}},
                          kSoWhileProgress));
    if (SliversRemain(c)) {
      KYT_CHECK(so_sliver_stage(c,
                            {{so_remove_slivers_flat, 0, 1},
                             {so_remove_slivers_regular, 0, 1},
                             {so_remove_slivers_orthogonal, 0, 1}},
                            kSoWhileProgress));
    }
  }
  // The sliver treatments may have made new short edges, so the rounds are repeated, this time
  // without the strict flag. Their sweeps also renew the count tested next.
  if (c.minEdgeLength != 0.0) KYT_CHECK(MinEdgeStage(c, 0));
  if (SliversRemain(c)) {
    // The moves come first, so that slivers which can be mended by shifting a vertex are not
    // collapsed or split.
    KYT_CHECK(so_sliver_stage(c,
                          {{so_remove_slivers_move, 0, 1},
                           {so_remove_slivers_move_ball, 0, 1},
                           {so_remove_slivers_flat, 0, 1},
                           {so_remove_slivers_regular, 0, 1},
                           {so_remove_slivers_orthogonal, 0, 1}},
                          kSoWhileProgress));
    if (SliversRemain(c)) {
      // Only the splits and the orthogonal treatment lose their locks here; moves and needle
      // collapses still keep theirs. From this stage on, any drop in the count is enough to
      // continue.
      KYT_CHECK(so_sliver_stage(c,
                            {{so_remove_slivers_move, 0, 1},
                             {so_remove_slivers_move_ball, 0, 1},
                             {so_remove_slivers_flat, 0, 1},
                             {so_remove_slivers_regular, 0, 0},
                             {so_remove_slivers_orthogonal, 0, 0}},
                            kSoWhileDropping));
    }
    if (SliversRemain(c)) {
      // The last resort: no treatment sets a lock any more, and only the required gain in shape
      // still holds the operators back.
      KYT_CHECK(so_sliver_stage(c,
                            {{so_remove_slivers_move, 0, 0},
                             {so_remove_slivers_move_ball, 0, 0},
                             {so_remove_slivers_flat, 0, 0},
                             {so_remove_slivers_regular, 0, 0},
                             {so_remove_slivers_orthogonal, 0, 0}},
                            kSoWhileDropping));
    }
  }
  so_debug_export(c);
  return 0;
}

}  // namespace kyt::kernel
