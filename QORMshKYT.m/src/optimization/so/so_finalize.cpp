// The finalizing sequence of the surface-volume optimization.
#include "optimization/so/so_finalize.hpp"

#include <algorithm>
#include <utility>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "optimization/so/so_log.hpp"
#include "optimization/so/so_pass_support.hpp"
#include "optimization/so/so_quality.hpp"
#include "optimization/so/so_slivers.hpp"
#include "optimization/so/so_statistics.hpp"
#include "optimization/so/so_volume_passes.hpp"

namespace kyt::kernel {

namespace {

// The flat angle of the detail collapses, as a fraction of the ridge angle.
constexpr double kDetailFlatFraction = 0.95;
// Two border triangles whose areas differ by less than this factor are left alone.
constexpr double kDetailAreaFactor = 10.0;
// The progress thresholds (percent) of the two quality stages.
constexpr double kStageAThreshold = 5.0;
// Lower than the first stage's value, so smaller changes keep the second stage going: a class that
// falls from 100 to 97 triangles changed by 3 percent, which repeats a stage here but would end
// one at 5.
constexpr double kStageBThreshold = 2.0;

double Area(const MeshStore& m, int t) {
  const int* tv = TriangleVertices(m, t);
  return TriangleArea(VertexPoint(m, tv[0]), VertexPoint(m, tv[1]), VertexPoint(m, tv[2]));
}

// The collapses of one border edge (a, b) and of the sides of its smaller triangle s, in
// order; done = 1 at the first that goes.
int CollapseDetail(so_context& c, int a, int b, int s, double flatAngle, int* done) {
  *done = 0;
  // The corners are copied so that the pairs below do not read through a pointer into the mesh
  // storage while the collapse operator works on it.
  const int* sv = TriangleVertices(c.kernel->mesh, s);
  const int tv[3] = {sv[0], sv[1], sv[2]};
  int sides[3][3];
  so_triangle_sides(tv, sides);
  // The border edge goes first. It is also a side of s, so it comes up again among the sides when
  // the earlier attempts are refused; with both directions of each pair this makes at most eight
  // collapse calls.
  const std::pair<int, int> pairs[4] = {{a, b}, {sides[0][0], sides[0][1]}, {sides[1][0], sides[1][1]},
                                        {sides[2][0], sides[2][1]}};
  for (const auto& [x, y] : pairs) {
    for (const auto& [from, to] : {std::pair{x, y}, std::pair{y, x}}) {
      so_reset_for_call(c, 0.0, 0, flatAngle);
      // The improvement ratio passed above is 0, so the call asks for no gain; what it gets
      // instead is an absolute floor, the sliver bound of the "srf" classes. It is set anew after
      // each reset.
      c.remesher->minSurfaceQuality = c.statistics.srf.bounds[kSoSliver];
      KYT_CHECK(so_collapse_pair(c, from, to, done));
      if (*done) return 0;
    }
  }
  return 0;
}

// Short-edge rounds while one removes something.
int MinEdgeLoop(so_context& c) {
  // Each round opens with a sweep because the removal pass picks its triangles by the marks and
  // stamps of the last one. There is no minimum number of rounds: a first round without a removal
  // ends the loop.
  int n = 0;
  do {
    KYT_CHECK(so_statistics(c));
    KYT_CHECK(so_remove_min_edges(c, 0, 0, &n));
  } while (n != 0);
  return 0;
}

// Runs the steps in order and returns the first nonzero code. The volume is repaired before the
// surface operators run, since these reach every edge and vertex through a tetrahedron.
int FinalizeSteps(so_context& c) {
  Kernel& k = *c.kernel;
  Log(k, 1, "SO - Finalizing");
  KYT_CHECK(so_statistics(c));
  int n = 0;
  KYT_CHECK(so_optimise_volume_armor(c, &n));
  KYT_CHECK(so_optimise_volume_topology(c, &n));
  KYT_CHECK(so_optimise_volume_armor_connectivity(c, &n));
  // A minimum length of 0 switches short-edge removal off. so_remove_min_edges tests this too, but
  // the loop would still pay for a sweep.
  if (c.minEdgeLength != 0.0) KYT_CHECK(MinEdgeLoop(c));
  // Only the moves are strict here. The detail pass opens each repetition, so the four quality
  // operations work on what its collapses leave.
  KYT_CHECK(so_quality_stage(c, so_quality_stage_flags{{0, 0}, {0, 0}, {0, 0}, {1, 0}}, kStageAThreshold, 2,
                             &so_finalize_details));
  // The second stage is confined to artificial and implicit faces for all four operations, has no
  // opening pass and may end after one repetition.
  KYT_CHECK(so_quality_stage(c, so_quality_stage_flags{{0, 1}, {0, 1}, {0, 1}, {0, 1}}, kStageBThreshold, 1));
  if (c.minEdgeLength != 0.0) KYT_CHECK(MinEdgeLoop(c));
  // The count is that of the latest sweep, taken before the operations of the round it opened. The
  // sliver stage sweeps again before its first step.
  if (c.statistics.srf.counts[kSoSliver] != 0) {
    KYT_CHECK(so_sliver_stage(c,
                              {{so_remove_slivers_move, 0, 0},
                               {so_remove_slivers_move_ball, 0, 0},
                               {so_remove_slivers_flat, 0, 0},
                               {so_remove_slivers_regular, 0, 0},
                               {so_remove_slivers_orthogonal, 0, 0}},
                              kSoWhileDropping));
  }
  return 0;
}

}  // namespace

int so_finalize_details(so_context& c, int* count) {
  if (count == nullptr) return kFailed;
  *count = 0;
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  const double flatAngle = kDetailFlatFraction * k.params.GetSurfaceRidgeAngle();
  int removed = 0, failed = 0;
  // The bound is read once, so ids appended during the pass are not visited. Edges that earlier
  // collapses deleted are still met, and the region test turns them away.
  const int edges = m.edgeCount;
  for (int e = 1; e <= edges; ++e) {
    // With one triangle, or three and more, there is no single pair of faces to compare.
    if (!so_edge_in_swept_region(c, e) || KernelMesh::CountEdgeTriangles(k, e) != 2) continue;
    const int t1 = KernelMesh::GetEdgeTriangle(k, e, 1);
    const int t2 = KernelMesh::GetEdgeTriangle(k, e, 2);
    if (KernelMesh::GetTriangleTopoFace(k, t1) == KernelMesh::GetTriangleTopoFace(k, t2)) continue;
    const double a1 = Area(m, t1), a2 = Area(m, t2);
    // Areas 1 and 8 are skipped, since 8 is below 10 x 1; areas 1 and 10 are treated. A zero area
    // fails the first tests and is therefore treated whatever the other one is.
    if (a1 > 0.0 && a2 > 0.0 && std::max(a1, a2) < kDetailAreaFactor * std::min(a1, a2)) continue;
    const int smaller = a2 < a1 ? t2 : t1;
    const int a = EdgeVertices(m, e)[0];
    const int b = EdgeVertices(m, e)[1];
    int done = 0;
    KYT_CHECK(CollapseDetail(c, a, b, smaller, flatAngle, &done));
    // One count per edge, however many of its pairs and directions were tried.
    ++*(done ? &removed : &failed);
  }
  *count = removed;
  so_log_counter2(k, 1, "  finalize_details n_removed : ", removed, ", n_failed : ", failed);
  return 0;
}

int so_finalize(so_context& c) {
  // The code is kept in a variable because KYT_CHECK would return before the export.
  const int code = FinalizeSteps(c);
  so_debug_export(c);
  return code;
}

}  // namespace kyt::kernel
