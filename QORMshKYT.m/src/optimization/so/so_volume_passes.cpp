// The volume armor, armor connectivity and volume topology passes of the surface-volume
// optimization.
#include "optimization/so/so_volume_passes.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/storage/tetra_faces.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "kernel/operations/shell_swap_options.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "optimization/so/so_log.hpp"

namespace kyt::kernel {

namespace {

// The geometric tolerance of these passes: the volume floor of every new tetrahedron.
constexpr double kGeometricTolerance = 1e-8;
// The shell swaps must raise the shell's worst quality by this factor.
constexpr double kImprovement = 1.01;
// An armor point is wanted when an apex edge is at least this many times the triangle's
// longest side; the walk in front of the triangle looks this many longest sides ahead.
constexpr double kLongApexFactor = 3.0;
constexpr double kWalkFactor = 2.0;

// The cavity of an armor point: volume floor only, the surface and the work sets kept.
// The point lies off the surface on purpose, so its location does not backtrack.
BallOperatorCriteria ArmorCavityCriteria() {
  return BallOperatorCriteria{.minVolume = kGeometricTolerance,
                              .maxRemovals = INT_MAX,
                              .maxAdditions = INT_MAX,
                              .options = kCavityProtectVertices | kCavityProtectSurfaceVertices |
                                         kCavityProtectSurfaceEdges | kCavityProtectSurfaceTriangles |
                                         kCavityProtectWorkSetVertices | kCavityProtectWorkSetEdges |
                                         kCavityProtectWorkSetTriangles};
}

// The shell swaps of the connectivity and topology passes: the best re-triangulation that
// improves the worst quality; a shell with a surface triangle around its edge, or whose
// edge is in the kernel's edge work set, is left alone.
ShellSwapOptions PassShellOptions() {
  return ShellSwapOptions{.volumeFloor = kGeometricTolerance,
                          .qualityFactor = kImprovement,
                          .minRing = 3,
                          .maxRing = kShellMaxRingLimit,
                          .flags = kShellBestTriangulation | kShellRefuseSurfaceFace | kShellRefuseWorkSetEdge};
}

// The removal of an armor point: the worst quality of its ball may not drop.
BallOperatorCriteria ArmorCollapseCriteria() {
  return BallOperatorCriteria{.minVolume = kGeometricTolerance,
                              .qualityFactor = 1.0,
                              .options = kBallRefuseSurfaceCentre | kBallRefuseFrozenCentre};
}

// Builds the shell of (a, b) from `seed` (0: looked up) and swaps it. 0 or a code.
int SwapEdge(ShellSwapper& shell, int a, int b, int seed, const ShellSwapOptions& options, bool* built,
             bool* swapped) {
  *built = false;
  *swapped = false;
  shell.Reset();
  shell.a = a;
  shell.b = b;
  shell.seedTetra = seed;
  int ok = 0;
  KYT_CHECK(shell.BuildShell(&ok));
  if (!ok) return 0;
  *built = true;
  int done = 0;
  KYT_CHECK(shell.SwapShell(&options, &done));
  *swapped = done != 0;
  return 0;
}

// The ball of v into the bundle; `built` tells whether it was built.
int BuildVertexBall(KernelWorkLists& ball, int v, bool* built) {
  KernelWorkLists::Clear(ball);
  ball.vertex = v;
  ball.startTetra = 0;
  int ok = 0;
  KYT_CHECK(KernelMesh::BuildBall(ball, nullptr, &ok));
  *built = ok != 0;
  return 0;
}

// Inserts one armor point in front of triangle side (a, b, c) (its tetrahedron on the
// side its normal points to), at most half the longest side s away. `tried` tells
// whether the side asked for a point; `inserted` whether it went in.
int ArmorSide(so_context& c, const int* side, double s, bool* tried, bool* inserted) {
  *tried = false;
  *inserted = false;
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  int t = 0;
  KYT_CHECK(KernelMesh::FindTetraWithTriangle(k, side[0], side[1], side[2], 0, &t));
  if (t == 0) return 0;
  const int* tv = TetraVertices(m, t);
  const int face = TetFaceOfTriangle(tv, side);
  if (face == 0) return 0;
  const int d = tv[kFaceTableA[face][3] - 1];
  const double* pd = VertexPoint(m, d);
  const double longApex2 = kLongApexFactor * kLongApexFactor * s * s;
  bool longApex = false;
  for (int i = 0; i < 3; ++i) longApex = longApex || SquaredDistance3(pd, VertexPoint(m, side[i])) >= longApex2;
  if (!longApex) return 0;
  *tried = true;

  const double* p0 = VertexPoint(m, side[0]);
  const double* p1 = VertexPoint(m, side[1]);
  const double* p2 = VertexPoint(m, side[2]);
  double g[3], n[3];
  for (int i = 0; i < 3; ++i) g[i] = (p0[i] + p1[i] + p2[i]) / 3.0;
  TriangleUnitNormal(p0, p1, p2, n);
  int hitTetra = 0, hitFace = 0;
  double hit[3], dot = 0.0;
  KYT_CHECK(KernelMesh::WalkTowardPoint(k, t, face, g, n, kWalkFactor * s, 0, 0, &hitTetra, &hitFace, hit, &dot));
  double h = 0.5 * s;
  if (hitTetra != 0) h = std::min(h, 0.5 * std::sqrt(SquaredDistance3(g, hit)));

  const int v = KernelMesh::AppendVertex(k, kKindProvisional);
  if (v == 0) return kNoMemory;
  double* p = VertexPoint(m, v);
  for (int i = 0; i < 3; ++i) p[i] = g[i] + h * n[i];
  if (m.metric != nullptr) KYT_CHECK(AverageMetric(k, v, side, 3));

  IntList* start = c.lists[0];
  IntList::Clear(start);
  if (IntList::Append(start, t) == 0) return kNoMemory;
  IndexMap& cavity = *c.cavities[0];
  IndexMap::Clear(cavity);
  cavity.vertex = v;
  cavity.startTetra = t;
  const BallOperatorCriteria criteria = ArmorCavityCriteria();
  int ok = 0;
  KYT_CHECK(KernelMesh::BuildCavity(k, cavity, start, &criteria, &ok));
  if (!ok) return 0;
  int starred = 0;
  KYT_CHECK(KernelMesh::StarCavity(k, cavity, &starred));
  *inserted = starred != 0;
  return 0;
}

}  // namespace

int so_optimise_volume_armor(so_context& c, int* count) {
  if (count == nullptr) return kFailed;
  *count = 0;
  if (c.lists[0] == nullptr || c.cavities[0] == nullptr) return kFailed;
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  if (m.triangleByteMarks == nullptr) return kFailed;
  IndexMap::Clear(*c.cavities[0]);
  const double shapeBound = c.statistics.srf.bounds[kSoIntermediate];
  int inserted = 0, failed = 0;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (IsTriangleDeleted(m, t) || TriangleByteMark(m, t) < c.mark) continue;
    const int* tv = TriangleVertices(m, t);
    const int tri[3] = {tv[0], tv[1], tv[2]};
    if (KernelMesh::TriangleShape(k, tri[0], tri[1], tri[2]) > shapeBound) continue;
    const double s = std::sqrt(
        TriangleLongestSideSquared(VertexPoint(m, tri[0]), VertexPoint(m, tri[1]), VertexPoint(m, tri[2])));
    // Both sides, each with the vertex order whose normal points into it.
    const int sides[2][3] = {{tri[0], tri[1], tri[2]}, {tri[0], tri[2], tri[1]}};
    for (const int* side : sides) {
      bool tried = false, ok = false;
      KYT_CHECK(ArmorSide(c, side, s, &tried, &ok));
      if (!tried) continue;
      if (ok) {
        ++inserted;
      } else {
        ++failed;
      }
    }
  }
  *count = inserted;
  so_log_pass(k, "optimise_volume_armor", inserted, failed);
  return 0;
}

int so_optimise_volume_armor_connectivity(so_context& c, int* count) {
  if (count == nullptr) return kFailed;
  *count = 0;
  if (c.shells[1] == nullptr) return kFailed;
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  if (m.vertexTetra == nullptr) return kFailed;
  KernelWorkLists& ball = c.bundles[0];
  KernelWorkLists::Clear(ball);
  ShellSwapper& shell = *c.shells[1];
  shell.Reset();
  const ShellSwapOptions options = PassShellOptions();
  const BallOperatorCriteria collapse = ArmorCollapseCriteria();
  int swaps = 0, swapFailures = 0, removals = 0, refusals = 0;
  std::vector<int> ends, seeds;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!IsLiveVertex(m, v) || VertexTetra(m, v) <= 0 || VertexKind(m, v) != kKindProvisional) continue;
    bool built = false;
    KYT_CHECK(BuildVertexBall(ball, v, &built));
    if (built && ball.ballVertices->count > 0) {
      // The swaps change the ball: keep its edges and their first tetrahedra.
      ends.assign(ball.ballVertices->data, ball.ballVertices->data + ball.ballVertices->count);
      seeds.assign(ball.firstSeenTetras->data, ball.firstSeenTetras->data + ball.firstSeenTetras->count);
      for (std::size_t i = 0; i < ends.size(); ++i) {
        const int w = ends[i];
        const int seed = seeds[i];
        const bool holds = IsLiveTetra(m, seed) && KernelMesh::TetraHolds(k, seed, v, w);
        bool shellBuilt = false, swapped = false;
        KYT_CHECK(SwapEdge(shell, v, w, holds ? seed : 0, options, &shellBuilt, &swapped));
        if (swapped) {
          ++swaps;
        } else {
          ++swapFailures;
        }
      }
    }
    KYT_CHECK(BuildVertexBall(ball, v, &built));
    if (!built || ball.ballVertices->count == 0) continue;
    int kept = 0;
    KYT_CHECK(KernelMesh::CollapseBallDefault(ball, &collapse, &kept));
    if (kept != 0) {
      // The collapse leaves the centre without tetrahedra.
      KernelMesh::RetireVertex(k, v);
      ++removals;
    } else {
      ++refusals;
    }
  }
  LogLine(k, 1, "  optimise_volume_armor_connectivity : ", swaps, " (", swapFailures, ") & ", removals, " (",
          refusals, ")");
  return 0;
}

int so_optimise_volume_topology(so_context& c, int* count) {
  if (count == nullptr) return kFailed;
  *count = 0;
  if (c.shells[0] == nullptr) return kFailed;
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  if (m.triangleByteMarks == nullptr) return kFailed;
  ShellSwapper& shell = *c.shells[0];
  shell.Reset();
  const ShellSwapOptions options = PassShellOptions();
  const double qualityBound = c.statistics.vol.bounds[kSoBad];
  int swaps = 0, failures = 0;
  // The tetrahedra the swaps create are left to the next pass.
  const int tetras = m.tetraCount;
  for (int t = 1; t <= tetras; ++t) {
    bool swapped = false;
    for (int face = 1; face <= 4 && !swapped && IsLiveTetra(m, t); ++face) {
      const int tri = KernelMesh::GetTetraFaceTriangle(k, t, face);
      if (tri == 0 || TriangleByteMark(m, tri) < c.mark) continue;
      if (KernelMesh::CachedTetraQualityFromVertices(k, t) > qualityBound) continue;
      const int d = TetraVertices(m, t)[face - 1];
      const int* tv = TriangleVertices(m, tri);
      const int corners[3] = {tv[0], tv[1], tv[2]};
      for (const int p : corners) {
        if (IsSurfaceVertex(m, p) && IsSurfaceVertex(m, d) && KernelMesh::FindEdgeByIds(k, p, d) != 0) continue;
        bool built = false;
        KYT_CHECK(SwapEdge(shell, p, d, t, options, &built, &swapped));
        if (swapped) break;
      }
      if (swapped) {
        ++swaps;
      } else {
        ++failures;
      }
    }
  }
  *count = swaps;
  so_log_pass(k, "optimise_volume_topology", swaps, failures);
  return 0;
}

}  // namespace kyt::kernel
