// The vertex morph routine: moves, partial moves, relaxation when the vertex is blocked,
// the convergence test and the per-vertex report.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/mesh/tetra_local_vertices.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "volume/morphing/relaxation/relax_support.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::volume {

using kernel::Kernel;
using kernel::LocalRemesher;
namespace KernelMesh = kernel::KernelMesh;

namespace {

constexpr int kIterationLimit = 60;
constexpr int kPartialTargets = 9;            // w = 0.9, 0.8, ... 0.1
constexpr double kFirstIncrementRidge = 80.0;  // ridge limit of the partial moves of the first increment
constexpr double kCleanupAngle = 45.0;         // surface swap cleanup after a full move of a sliding vertex
constexpr double kConvergenceShare = 0.005;
constexpr double kConvergenceFloor = 1e-6;

// The context's target for the duration of one call: the operators read the (projected)
// target from the context, the caller gets its own back.
class TargetScope {
 public:
  // The caller's target is saved before s overwrites it; in the reverse order the destructor would
  // put the wrong point back.
  TargetScope(double* target, const double* s) : target_(target) {
    std::copy_n(target, 3, saved_);
    std::copy_n(s, 3, target);
  }
  // Runs on every way out of the routine, including the early returns when an operator hands up an
  // error code.
  ~TargetScope() { std::copy_n(saved_, 3, target_); }
  TargetScope(const TargetScope&) = delete;
  TargetScope& operator=(const TargetScope&) = delete;
  const double* saved() const { return saved_; }

 private:
  double* target_;
  double saved_[3];
};

}  // namespace

int VertexMorphContext::TryMove(LocalRemesher& r, int v, const double* s, bool& partlyMoved, bool& fullyMoved) {
  partlyMoved = fullyMoved = false;
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  // The ridge limit follows the sharpest surface edge at v, so that a vertex on a ridge may
  // move along it.
  double sharpest = 0.0;
  // Edges without exactly two triangles have no single dihedral angle and are left out, so a
  // vertex with none that qualify keeps sharpest at 0 and gets a limit of 30.
  for (const int e : relax::VertexEdges(k, v)) {
    if (kernel::IsEdgeDeleted(m, e) || KernelMesh::CountEdgeTriangles(k, e) != 2) continue;
    sharpest = std::max(sharpest, KernelMesh::TriangleDihedralAngle(k, KernelMesh::GetEdgeTriangle(k, e, 1),
                                                                   KernelMesh::GetEdgeTriangle(k, e, 2)));
  }
  // An edge of 20 degrees gives 50. One of 40 gives 70, which is cut to 55, and one of 80 gives
  // 110, then 95, and ends as 0.
  double limit = sharpest + 30.0;
  if (limit >= 60.0) limit = sharpest + 15.0;
  if (limit >= 90.0) limit = 0.0;

  auto move = [&](const double* p, double ridge, bool noRepair, int& done) {
    // The same remesher serves every try, so each one starts from a reset and sets all its options
    // again. After a failed TryMove it holds the state of the last try, the 0.1 target, and Relax
    // works from that; don't use r in between.
    r.Reset();
    r.minVolume = tolerance;
    r.ridgeAngle = ridge;
    r.singleMoveAttempt = 1;
    r.checkMetricLength = 1;
    r.recordFailedTetras = 1;
    r.recordFlippedTriangles = 1;
    r.noRepair = noRepair ? 1 : 0;
    const int t = kernel::VertexTetra(m, v);
    // Local vertex numbers start at 1, so 0 covers both a tetrahedron that is not live and one
    // that does not contain v.
    const int local = kernel::IsLiveTetra(m, t) ? kernel::LocalVertexOf(m, t, v) : 0;
    if (local == 0) return kFailed;
    return r.Move(t, local, p, &done);
  };
  int done = 0;
  // A blocked move is not an error: it returns kOk with done still 0, which leads on to the
  // partial targets.
  KYT_CHECK(move(s, limit, false, done));
  if (done != 0) {
    partlyMoved = fullyMoved = true;
    return kOk;
  }
  for (int i = 1; i <= kPartialTargets; ++i) {
    const double w = 1.0 - 0.1 * i;
    const double* x = kernel::VertexPoint(m, v);
    double p[3];
    // With x at 0 and s at 10 the tries go to 9, 8 and so on down to 1. The next iteration blends
    // from the new position, so repeated partial moves cover a share of what is left, not of the
    // whole way.
    for (int c = 0; c < 3; ++c) p[c] = (1.0 - w) * x[c] + w * s[c];
    // A straight blend of two surface points can leave a curved surface, so each partial target is
    // projected again. If that fails, the unprojected point is tried.
    if (slideOnSurface[0] != 0) {
      double projected[3];
      if (ProjectOnSurface(v, p, projected) == kOk) std::copy_n(projected, 3, p);
    }
    // Repair is switched off for the first eight targets and allowed again only for the last and
    // shortest.
    KYT_CHECK(move(p, firstIncrement ? kFirstIncrementRidge : limit, i < kPartialTargets, done));
    if (done != 0) {
      partlyMoved = true;
      return kOk;
    }
  }
  return kOk;
}

int VertexMorphContext::MorphVertex(std::uint8_t& failed, std::uint8_t& notConverged, std::uint32_t& vertexOut) {
  // Both flags start pessimistic, so an error return before the first successful move reports a
  // failed vertex.
  failed = 1;
  notConverged = 1;
  vertexOut = vertex;
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  // The starting id is kept apart because v changes when a collapse merges the vertex into another
  // one.
  const auto start = static_cast<int>(vertex);
  int v = start;
  relaxed = 0;
  swapMemory.clear();
  if (m.coordinates == nullptr || !kernel::IsLiveVertex(m, v)) return kFailed;
  std::unique_ptr<LocalRemesher> remesher;
  try {
    remesher = std::make_unique<LocalRemesher>(k);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  LocalRemesher& r = *remesher;

  // s is a copy because target itself is overwritten below. When the projection fails the routine
  // goes on with the unprojected target.
  double s[3] = {target[0], target[1], target[2]};
  if (slideOnSurface[0] != 0) {
    double projected[3];
    if (ProjectOnSurface(v, s, projected) == kOk) std::copy_n(projected, 3, s);
  }
  const TargetScope scope(target, s);

  int attempts = 0;
  bool converged = false;
  int iterations = 0;
  for (int iteration = 1; iteration <= kIterationLimit; ++iteration) {
    iterations = iteration;
    // Checked anew in each iteration, since the moves and relaxation of the previous one may have
    // changed the tetrahedra at v.
    const int t = kernel::VertexTetra(m, v);
    if (t < 1 || t > m.tetraCount) return kFailed;
    bool partly = false, fully = false;
    KYT_CHECK(TryMove(r, v, s, partly, fully));
    bool progress = false;
    if (partly || fully) {
      // Counts blocked iterations in a row: the first after any move passes 1 to Relax, the next
      // 2, which alternates its order of operators.
      attempts = 0;
      failed = 0;
      progress = true;
      // Runs after partial moves as well as full ones; whether it changed the mesh does not
      // influence the loop.
      if (slideOnSurface[0] != 0 && surfaceSwapCleanup != 0) {
        bool did = false;
        KYT_CHECK(SwapSurfaceAround(r, v, kCleanupAngle, did));
      }
      if (fully) {
        notConverged = 0;
        converged = true;
        break;
      }
    } else {
      ++attempts;
      bool did = false;
      int out = v;
      KYT_CHECK(Relax(r, v, attempts, did, out));
      // Nothing could be changed under the strict criteria, so the same attempt is repeated with
      // relaxed set. The routine does not clear it again before the next call, so later iterations
      // keep the looser criteria.
      if (!did) {
        relaxed = 1;
        kernel::LogLine(k, 1, "             Morphing vertex ", v, " relaxing smo quality criteria\n\n");
        KYT_CHECK(Relax(r, v, attempts, did, out));
      }
      if (did) {
        progress = true;
        // A different id means that a collapse replaced the vertex. Unless the morph ends here, v,
        // the member and vertexOut have to change together, or later steps would work on a deleted
        // vertex.
        if (out != v) {
          if (out == 0) {
            vertexOut = 0;
            return kOk;
          }
          if (protectedVertices.count(static_cast<std::uint32_t>(out)) != 0) {
            kernel::LogLine(k, 1, "             Morphing vertex", v, " original coords: (", origin[0], ", ", origin[1],
                            ", ", origin[2], ") was removed\n\n");
            if (!kernel::IsVertexDeleted(m, start)) vertexOut = 0;
            return kOk;
          }
          v = out;
          vertex = static_cast<std::uint32_t>(v);
          vertexOut = vertex;
        }
      }
    }
    // Converged when every axis has covered its distance from the origin, within half a
    // percent of the largest one.
    double largest = 0.0;
    for (int c = 0; c < 3; ++c) largest = std::max(largest, std::fabs(s[c] - origin[c]));
    // For distances of 2, 1 and 0 from the origin the tolerance is 0.01 on all three axes, so an
    // error of 0.008 on the second axis passes although it is 0.8 percent of that axis.
    const double tol = kConvergenceShare * largest;
    // Read only now, because v may have a new id and a new position since the top of the loop.
    const double* x = kernel::VertexPoint(m, v);
    bool within = true;
    for (int c = 0; c < 3; ++c) {
      const double e = std::fabs(std::fabs(x[c] - origin[c]) - std::fabs(s[c] - origin[c]));
      // The fixed floor is needed when the target equals the origin: the tolerance is then 0 and
      // no error could be below it.
      within = within && (e < tol || e < kConvergenceFloor);
    }
    if (within) {
      failed = 0;
      notConverged = 0;
      converged = true;
      break;
    }
    // Neither a move nor a relaxation changed anything, so another iteration would meet the same
    // mesh.
    if (!progress) break;
  }
  // A converged vertex is logged even when report is off; the flag matters only for the others.
  if (report != 0 || converged) {
    if (vertexOut == 0) {
      kernel::LogLine(k, 1, "INFO: Vertex ", v, "was condensed out\n");
    } else {
      // The report measures the error against the caller's target.
      std::copy_n(scope.saved(), 3, target);
      Report(v, converged, iterations, kIterationLimit);
      std::copy_n(s, 3, target);
    }
  }
  return kOk;
}

void VertexMorphContext::Report(int v, bool converged, int iterations, int limit) {
  Kernel& k = *kernel;
  if (converged) {
    kernel::LogLine(k, 1, "               Morphing vertex ", v, ", original coords (", origin[0], ", ", origin[1], ", ",
                    origin[2], "): converged after ", iterations, "\n\n");
    return;
  }
  if (quietReport != 0) {
    kernel::LogLine(k, 1, "              Morphing vertex ", v, " original coords(", origin[0], ", ", origin[1], ", ",
                    origin[2], ") ", iterations, " terations applied\n\n");
    return;
  }
  const double* x = kernel::VertexPoint(k.mesh, v);
  const double e[3] = {target[0] - x[0], target[1] - x[1], target[2] - x[2]};
  const bool error = errorWording != 0;
  // Fewer iterations than the limit means that the loop stopped for lack of progress; otherwise it
  // used them all up.
  if (iterations < limit) {
    const char* head = finalIncrement != 0
                           ? (error ? "ERROR failed morphing vertex " : "WARNING failed morphing vertex ")
                           : (error ? "ERROR (at non-final increment) failed morphing vertex "
                                    : "WARNING (at non-final increment) failed morphing vertex ");
    kernel::LogLine(k, 1, head, v, " after ", iterations, " iteration\n");
    kernel::LogLine(k, 1, "          Error:        (", e[0], ", ", e[1], ", ", e[2], ")\n\n");
    return;
  }
  const char* head = finalIncrement != 0
                         ? (error ? "ERROR: too many iterations applied at vertex "
                                  : "WARNING: too many iterations applied at vertex ")
                         : (error ? "ERROR (at non-final increment): too many iterations applied at vertex "
                                  : "WARNING (at non-final increment): too many iterations applied at vertex ");
  kernel::LogLine(k, 1, head, v, "\n");
  kernel::LogLine(k, 1, "           Error:        (", e[0], ", ", e[1], ", ", e[2], ")\n\n");
}

}  // namespace kyt::volume
