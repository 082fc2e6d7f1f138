// The quality pass of the surface-volume optimization.
#include "optimization/so/so_quality.hpp"

#include <cmath>
#include <cstdlib>

#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/metric/metric_lengths.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "optimization/so/so_log.hpp"
#include "optimization/so/so_pass_support.hpp"
#include "optimization/so/so_statistics.hpp"
#include "optimization/so/so_volume_passes.hpp"

namespace kyt::kernel {

namespace {

// The required gain per operation: a smallest shape of 0.100 has to reach 0.101. Without it,
// operations that change nothing worthwhile would count as successes.
constexpr double kImprovement = 1.01;
constexpr double kSwapFlatAngle = 1.0;

// The operation each pass runs on one triangle.
enum QualityOperation { kQualityCollapse, kQualitySwap, kQualityInsert, kQualityMove };

// The face a topology-only pass works in: the triangle's when artificial or implicit,
// else 0 (the triangle is skipped).
int WorkFace(const Kernel& k, int t) {
  const int face = KernelMesh::GetTriangleTopoFace(k, t);
  if (face == 0) return 0;
  // Face 0 stands for "no face" throughout this pass, which is why other faces are mapped to it
  // here and QualityPass skips on 0.
  return TopoModel::IsTopoFaceArtificial(k, face) || TopoModel::IsTopoFaceImplicit(k, face) ? face : 0;
}

// The settings of one operator call.
void Configure(so_context& c, QualityOperation op, int strict, int face) {
  // Swaps use their own flat angle of 1 instead of the context's. A pass confined to a face
  // overrides both with 0.
  const double flat = op == kQualitySwap ? kSwapFlatAngle : c.flatAngle;
  so_reset_for_call(c, kImprovement, strict, face != 0 ? 0.0 : flat);
  LocalRemesher& r = *c.remesher;
  if (c.minEdgeLength != 0.0) r.minSquaredLength = c.minEdgeLength2;
  // A face and the locks exclude each other: with a face the operator is told where to stay and
  // the function returns, otherwise the fold and surface settings apply, plus the topological
  // edges except for insertions.
  if (face != 0) {
    r.topoFace = face;
    return;
  }
  if (op != kQualityInsert) r.respectTopoEdges = 1;
  r.foldLocksEdges = 1;
  r.surfaceMode = 1;
}

int CollapseShortestSide(so_context& c, const int* tv, int strict, int face, int* successes, int* failures) {
  int sides[3][3];
  so_triangle_sides(tv, sides);
  const MeshStore& m = c.kernel->mesh;
  int shortest = 0;
  double best = 0.0;
  for (int s = 0; s < 3; ++s) {
    const double l2 = SquaredDistance3(VertexPoint(m, sides[s][0]), VertexPoint(m, sides[s][1]));
    // The strict comparison keeps the first of equal sides: squared lengths 4, 1, 1 select side 1.
    // Testing s == 0 seeds the minimum, so the initial value of best does not matter.
    if (s == 0 || l2 < best) {
      best = l2;
      shortest = s;
    }
  }
  Configure(c, kQualityCollapse, strict, face);
  int done = 0;
  // One attempt in one direction: the side's first vertex goes onto its second. Unlike the sliver
  // treatments, the opposite direction is not tried.
  KYT_CHECK(so_collapse_pair(c, sides[shortest][0], sides[shortest][1], &done));
  ++*(done ? successes : failures);
  return 0;
}

int SwapFirstSide(so_context& c, const int* tv, int strict, int face, int* successes, int* failures) {
  int sides[3][3];
  so_triangle_sides(tv, sides);
  // Each side refused, or without a tetrahedron, adds a failure, so one triangle can log up to
  // three. The first success returns because the swap has changed the triangles the remaining
  // sides were taken from.
  for (const int* side : sides) {
    int t = 0, edge = 0;
    KYT_CHECK(so_edge_tetra(*c.kernel, side[0], side[1], &t, &edge));
    int done = 0;
    if (t != 0) {
      Configure(c, kQualitySwap, strict, face);
      KYT_CHECK(c.remesher->Swap(t, std::abs(edge), &done));
    }
    if (done) {
      ++*successes;
      return 0;
    }
    ++*failures;
  }
  return 0;
}

int InsertMidpoint(so_context& c, const int* tv, int strict, int face, int* successes, int* failures) {
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  int sides[3][3];
  so_triangle_sides(tv, sides);
  for (const int* side : sides) {
    int t = 0, edge = 0;
    KYT_CHECK(so_edge_tetra(k, side[0], side[1], &t, &edge));
    // Tested before a vertex is made, so a side that no tetrahedron holds leaves nothing to
    // retire.
    if (t == 0) {
      ++*failures;
      continue;
    }
    // Both pointers are used up before so_new_surface_vertex below, whose append may move the
    // arrays they point into.
    const double* pa = VertexPoint(m, side[0]);
    const double* pb = VertexPoint(m, side[1]);
    const double p[3] = {(pa[0] + pb[0]) * 0.5, (pa[1] + pb[1]) * 0.5, (pa[2] + pb[2]) * 0.5};
    // The zeros are passed on when the kernel has no metric; the size is not stored then.
    double size[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    if (m.metric != nullptr) {
      if (so_is_anisotropic(k)) {
        MidPoint(VertexMetric(m, side[0]), VertexMetric(m, side[1]), size);
      } else {
        size[0] = (VertexIsoSize(m, side[0]) + VertexIsoSize(m, side[1])) * 0.5;
      }
    }
    const int v = so_new_surface_vertex(k, p, size);
    // Running out of vertex storage ends the whole pass, whereas a refused insertion only leads on
    // to the next side.
    if (v == 0) return kNoMemory;
    Configure(c, kQualityInsert, strict, face);
    int done = 0;
    KYT_CHECK(c.remesher->Insert(v, t, std::abs(edge), &done));
    if (done) {
      ++*successes;
      return 0;
    }
    // The vertex is retired before the next side is tried, which makes its own. Otherwise every
    // refusal would leave an unconnected vertex in the mesh.
    KernelMesh::RetireVertex(k, v);
    ++*failures;
  }
  return 0;
}

int MoveVertices(so_context& c, const int* tv, int strict, int face, int* successes, int* failures) {
  const MeshStore& m = c.kernel->mesh;
  const int corners[3] = {tv[0], tv[1], tv[2]};
  for (const int v : corners) {
    // The operator wants a tetrahedron and the 1-based corner of v in it. The corner stays 0 when
    // the stored tetrahedron is not live or does not hold v, and the vertex is then counted as a
    // failure without a call.
    const int t = VertexTetra(m, v);
    int local = 0;
    if (IsLiveTetra(m, t)) {
      for (int j = 0; j < 4; ++j) local = TetraVertices(m, t)[j] == v ? j + 1 : local;
    }
    int done = 0;
    if (local != 0) {
      Configure(c, kQualityMove, strict, face);
      // No target is given, so the operator chooses the position itself. All three corners are
      // tried, whether or not an earlier one moved, and one triangle can thus add three successes.
      KYT_CHECK(c.remesher->Move(t, local, nullptr, &done));
    }
    ++*(done ? successes : failures);
  }
  return 0;
}

// The common frame of the four operations: it picks the poor triangles of the region, hands copies
// of their vertices to one operation and logs the totals. It needs a sweep beforehand, which
// supplies both the region marks and the class bounds.
int QualityPass(so_context& c, QualityOperation op, const char* name, int strict, int topologyOnly, int* count) {
  if (count == nullptr) return kFailed;
  *count = 0;
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  const double b3 = c.statistics.srf.bounds[kSoIntermediate];
  int successes = 0, failures = 0;
  // Read once, so triangles appended by the insertions are not visited before the next pass.
  const int triangles = m.triangleCount;
  for (int t = 1; t <= triangles; ++t) {
    if (!so_in_swept_region(c, t)) continue;
    // Face 0 has two meanings here: without the topology flag it means no restriction, with it the
    // triangle is to be skipped, hence the second test.
    const int face = topologyOnly ? WorkFace(k, t) : 0;
    if (topologyOnly && face == 0) continue;
    // Copied because the operations rewrite the triangle storage while they still use these
    // vertices.
    const int tv[3] = {TriangleVertices(m, t)[0], TriangleVertices(m, t)[1], TriangleVertices(m, t)[2]};
    // The shape is measured now and not taken from the sweep, so a triangle that an earlier
    // operation of this pass has already improved past the bound is left alone. A shape equal to
    // the bound is still treated.
    if (KernelMesh::TriangleShape(k, tv[0], tv[1], tv[2]) > b3) continue;
    switch (op) {
      case kQualityCollapse:
        KYT_CHECK(CollapseShortestSide(c, tv, strict, face, &successes, &failures));
        break;
      case kQualitySwap:
        KYT_CHECK(SwapFirstSide(c, tv, strict, face, &successes, &failures));
        break;
      case kQualityInsert:
        KYT_CHECK(InsertMidpoint(c, tv, strict, face, &successes, &failures));
        break;
      case kQualityMove:
        KYT_CHECK(MoveVertices(c, tv, strict, face, &successes, &failures));
        break;
    }
  }
  *count = successes;
  so_log_pass_flags(k, name, successes, failures, strict, topologyOnly);
  return 0;
}

}  // namespace

int so_enhance_quality_collapse(so_context& c, int strict, int topologyOnly, int* count) {
  return QualityPass(c, kQualityCollapse, "enhance_quality_collapse", strict, topologyOnly, count);
}
int so_enhance_quality_swap(so_context& c, int strict, int topologyOnly, int* count) {
  return QualityPass(c, kQualitySwap, "enhance_quality_swap", strict, topologyOnly, count);
}
int so_enhance_quality_insert(so_context& c, int strict, int topologyOnly, int* count) {
  return QualityPass(c, kQualityInsert, "enhance_quality_insert", strict, topologyOnly, count);
}
int so_enhance_quality_move(so_context& c, int strict, int topologyOnly, int* count) {
  return QualityPass(c, kQualityMove, "enhance_quality_move", strict, topologyOnly, count);
}

// Both progress values are fixed right after the sweep and before the operations, so they measure
// what happened between the last two sweeps. The gain of a repetition therefore shows only in the
// next one. With a threshold of 5, poor counts of 200 then 180 (10 percent) allow another
// repetition; 180 then 178 (1.1 percent) make the current one the last, if the intermediate class
// is as quiet and the minimum is reached.
int so_quality_stage(so_context& c, const so_quality_stage_flags& f, double threshold, int minimum,
                     so_quality_opening_pass opening) {
  int repetitions = 0;
  double sliverBad = 0.0, intermediate = 0.0;
  do {
    KYT_CHECK(so_statistics(c));
    const so_class_group& srf = c.statistics.srf;
    // Slivers and bad triangles are summed, so a triangle that merely rises from the one class to
    // the other does not count as change.
    sliverBad = so_progress(srf.previousCounts[kSoSliver] + srf.previousCounts[kSoBad],
                            srf.counts[kSoSliver] + srf.counts[kSoBad]);
    intermediate = so_progress(srf.previousCounts[kSoIntermediate], srf.counts[kSoIntermediate]);
    // The passes' counts are dropped: the class counts of the sweeps decide, not the number of
    // successful operations.
    int n = 0;
    if (opening != nullptr) KYT_CHECK(opening(c, &n));
    KYT_CHECK(so_enhance_quality_collapse(c, f.collapse[0], f.collapse[1], &n));
    KYT_CHECK(so_enhance_quality_swap(c, f.swap[0], f.swap[1], &n));
    KYT_CHECK(so_enhance_quality_insert(c, f.insert[0], f.insert[1], &n));
    KYT_CHECK(so_enhance_quality_move(c, f.move[0], f.move[1], &n));
    ++repetitions;
  } while (repetitions < minimum || sliverBad > threshold || intermediate > threshold);
  return 0;
}

int so_enhance_quality(so_context& c) {
  Kernel& k = *c.kernel;
  Log(k, 1, "SO - Enhancing quality");
  KYT_CHECK(so_statistics(c));
  int n = 0;
  KYT_CHECK(so_optimise_volume_armor(c, &n));
  KYT_CHECK(so_optimise_volume_topology(c, &n));
  KYT_CHECK(so_optimise_volume_armor_connectivity(c, &n));
  // The stages relax step by step: first all operations strict, then only the moves, and last the
  // non-strict operations within artificial and implicit faces, with the lower threshold of 2
  // percent.
  KYT_CHECK(so_quality_stage(c, so_quality_stage_flags{{1, 0}, {1, 0}, {1, 0}, {1, 0}}, 5.0, 2));
  KYT_CHECK(so_quality_stage(c, so_quality_stage_flags{{0, 0}, {0, 0}, {0, 0}, {1, 0}}, 5.0, 1));
  KYT_CHECK(so_quality_stage(c, so_quality_stage_flags{{0, 1}, {0, 1}, {0, 1}, {0, 1}}, 2.0, 1));
  so_debug_export(c);
  return 0;
}

}  // namespace kyt::kernel
