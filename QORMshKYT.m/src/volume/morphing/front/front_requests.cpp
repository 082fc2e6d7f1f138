// The front's move: every front vertex goes toward its target through the incremental
// morpher (the ends of an open front sliding on the boundary), and the paths become the
// morph engine's requests.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "volume/morphing/crack_front_context.hpp"
#include "volume/morphing/incremental_morpher.hpp"
#include "volume/morphing/tracing/front_tracer.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::volume {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// Above this |cos| the end's front edge runs along the surface normal (within 30 degrees).
constexpr double kAlongNormal = 0.866;
// Share of the front edge an end target may go along the face.
constexpr double kEndShare = 0.9;
// A request's ray reaches a little past the target.
constexpr double kRayReach = 1.03;
// A displacement shorter than this is no move.
constexpr double kNoMove = 1e-8;

}  // namespace

int CrackFrontContext::MorphFrontVertices(bool& optimizationApplied) {
  optimizationApplied = false;
  if (front.empty()) return kFailed;
  Kernel& k = *kernel;
  IncrementalMorpher morpher(k);
  const bool open = closedFront == 0;
  const std::size_t n = front.size();
  for (std::size_t i = 0; i < n; ++i) {
    const FrontTarget* record = front[i].get();
    if (record == nullptr) continue;
    double target[3] = {record->target[0], record->target[1], record->target[2]};
    if (open && n > 1) {
      // The results are not looked at: a normal that cannot be had leaves the target.
      if (i == 0 && front[1]) (void)LimitEndTarget(record, front[1].get(), target);
      if (i == n - 1 && front[n - 2]) (void)LimitEndTarget(record, front[n - 2].get(), target);
    }
    const double* x = kernel::VertexPoint(k.mesh, static_cast<int>(record->vertex));
    morpher.vertices.push_back(record->vertex);
    morpher.starts.insert(morpher.starts.end(), x, x + 3);
    morpher.targets.insert(morpher.targets.end(), target, target + 3);
  }
  if (open) {
    if (front.front()) morpher.endVertices.insert(front.front()->vertex);
    if (front.back()) morpher.endVertices.insert(front.back()->vertex);
  }
  morpher.errorWording = 1;
  morpher.edgeCollapses = 1;
  morpher.autoIncrements = 1;
  morpher.optimizeNearFailed[0] = morpher.optimizeNearFailed[1] = 1;
  morpher.markLateIterations = 1;
  morpher.referenceLength = meanFrontEdgeLength;
  int code = morpher.Run();
  if (code == kOk) code = BuildRequests(morpher);
  optimizationApplied = morpher.optimizationApplied != 0;
  return code;
}

int CrackFrontContext::LimitEndTarget(const FrontTarget* e, const FrontTarget* neighbour, double* target) {
  if (e == nullptr || neighbour == nullptr || target == nullptr) return kFailed;
  const kernel::MeshStore& m = kernel->mesh;
  const int ve = static_cast<int>(e->vertex), vn = static_cast<int>(neighbour->vertex);
  if (!kernel::IsLiveVertex(m, ve) || !kernel::IsLiveVertex(m, vn)) return kFailed;
  const double* xe = kernel::VertexPoint(m, ve);
  const double* xn = kernel::VertexPoint(m, vn);
  double d[3];
  kernel::Sub3(xn, xe, d);
  const double edge = std::sqrt(kernel::SquaredNorm3(d));
  kernel::Vector3Normalize(d);
  double normal[3];
  KYT_CHECK(VertexSurfaceNormal(ve, normal));
  if (std::fabs(kernel::Dot3(d, normal)) > kAlongNormal) return kOk;
  const double limit = kEndShare * edge;
  double move[3];
  kernel::Sub3(target, xe, move);
  const double length = std::sqrt(kernel::SquaredNorm3(move));
  if (limit > length) return kOk;
  for (int c = 0; c < 3; ++c) target[c] = xe[c] + limit * move[c] / length;
  return kOk;
}

int CrackFrontContext::VertexSurfaceNormal(int v, double* normal) {
  Kernel& k = *kernel;
  kernel::MeshStore& m = k.mesh;
  normal[0] = normal[1] = normal[2] = 0.0;
  if (!kernel::IsLiveVertex(m, v) || m.triangleMarks == nullptr) return kFailed;
  const int stamp = KernelMesh::NextTriangleStamp(k);
  int count = 0;
  const int edges = KernelMesh::CountVertexEdges(k, v);
  for (int i = 1; i <= edges; ++i) {
    const int e = KernelMesh::GetVertexEdge(k, v, i);
    const int nt = KernelMesh::CountEdgeTriangles(k, e);
    for (int j = 1; j <= nt; ++j) {
      const int t = KernelMesh::GetEdgeTriangle(k, e, j);
      if (t < 1 || kernel::TriangleMark(m, t) == stamp) continue;
      kernel::TriangleMark(m, t) = stamp;
      const int* tv = kernel::TriangleVertices(m, t);
      double n[3];
      // A degenerate triangle adds its zero normal.
      (void)kernel::TriangleUnitNormal(kernel::VertexPoint(m, tv[0]), kernel::VertexPoint(m, tv[1]),
                                       kernel::VertexPoint(m, tv[2]), n);
      for (int c = 0; c < 3; ++c) normal[c] += n[c];
      ++count;
    }
  }
  if (count == 0) return kFailed;
  for (int c = 0; c < 3; ++c) normal[c] /= count;
  kernel::Vector3Normalize(normal);
  return kOk;
}

int CrackFrontContext::BuildRequests(const IncrementalMorpher& morpher) {
  Kernel& k = *kernel;
  const int n = static_cast<int>(morpher.currentIds.size());
  for (int i = 0; i < n; ++i) {
    std::uint32_t v = 0;
    double target[3], origin[3];
    bool isEnd = false;
    KYT_CHECK(morpher.GetVertex(i, v, target, origin, isEnd));
    if (v == 0) continue;
    double d[3];
    kernel::Sub3(target, origin, d);
    const double length = std::sqrt(kernel::SquaredNorm3(d));
    // A vertex that was not asked to move has no path: no request, and the later vertices
    // still get theirs.
    if (length < kNoMove) continue;
    MorphRequest r;
    r.vertex = v;
    std::copy_n(origin, 3, r.origin);
    for (int c = 0; c < 3; ++c) r.direction[c] = d[c] / length;
    r.length = kRayReach * length;
    FrontTracer tracer(k);
    tracer.endMode = tracer.wideTolerance = isEnd ? 1 : 0;
    tracer.referenceLength = frontSize;
    if (tracer.Trace(r) != kOk) {
      // Stuck on a broken walk: step the vertex back along its path and try once more.
      double p[3];
      std::copy_n(kernel::VertexPoint(k.mesh, static_cast<int>(v)), 3, p);
      const double step = std::max(0.01, 0.01 * std::sqrt(kernel::SquaredDistance3(origin, p)));
      VertexMorphContext c(k);
      c.vertex = v;
      std::copy_n(p, 3, c.origin);
      for (int j = 0; j < 3; ++j) c.target[j] = p[j] - step * r.direction[j];
      c.report = c.finalIncrement = c.edgeCollapses = c.surfaceSwapCleanup = 1;
      c.slideOnSurface[0] = c.slideOnSurface[1] = isEnd ? 1 : 0;
      std::uint8_t failed = 0, notConverged = 0;
      std::uint32_t out = 0;
      KYT_CHECK(c.MorphVertex(failed, notConverged, out));
      if (out != 0) r.vertex = v = out;
      // Nothing of the failed walk is kept.
      const MorphRequest fresh = r;
      r = MorphRequest{};
      r.vertex = fresh.vertex;
      std::copy_n(fresh.origin, 3, r.origin);
      std::copy_n(fresh.direction, 3, r.direction);
      r.length = fresh.length;
      KYT_CHECK(tracer.Trace(r));
    }
    try {
      if (tracer.found != 0) {
        frontRequests.push_back(std::make_unique<MorphRequest>(r));
      } else if (std::find(morpher.failed.begin(), morpher.failed.end(), v) != morpher.failed.end()) {
        failedVertices.push_back(v);
      } else if (isEnd) {
        auto copy = std::make_unique<MorphRequest>(r);
        copy->placement = kPlacedAtVertex;
        copy->frontVertex = v;
        neighbourRequests.push_back(std::move(copy));
      }
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
  }
  return kOk;
}

}  // namespace kyt::volume
