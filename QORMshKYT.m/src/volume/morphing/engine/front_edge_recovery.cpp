// The new front edges: consecutive new front vertices, and each moving end vertex and its
// new position, joined by mesh edges through the shell edge operator, with the push of a
// nearly aligned surface vertex that keeps the operator from making an edge; and the
// feature check at a fixed end of an open front.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/point_segment_distance.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "volume/morphing/morph_context.hpp"
#include "volume/morphing/relaxation/relax_support.hpp"
#include "volume/morphing/tracing/front_tracer.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::volume {

using kernel::Kernel;
using kernel::LocalRemesher;
namespace KernelMesh = kernel::KernelMesh;

namespace {

constexpr double kRecoveryTolerance = 1e-12;
constexpr double kRelaxAngle = 0.261799;   // radians: 15 degrees
constexpr int kRelaxRetries = 5;           // after the first attempt
constexpr double kFeatureCheckAngle = 45.0;  // degrees
constexpr double kAlignedDistance = 1e-6;  // a vertex this close to the segment is not pushed
constexpr double kPushMargin = 1.001;
constexpr double kPushTangency = 0.9;

// Some incident edge of v holds a surface triangle.
bool TouchesSurface(const Kernel& k, int v) {
  for (const int e : relax::VertexEdges(k, v)) {
    if (KernelMesh::CountEdgeTriangles(k, e) > 0) return true;
  }
  return false;
}

}  // namespace

int MorphContext::RecoverFrontEdges(LocalRemesher& remesher, FrontChain* chain) {
  if (chain == nullptr) return kFailed;
  Kernel& k = *kernel;
  const std::size_t n = chain->vertices.size();
  if (n <= 1) return kOk;
  auto recover = [&](std::uint32_t a, std::uint32_t b) {
    remesher.Reset();
    remesher.minVolume = kRecoveryTolerance;
    bool recovered = false;
    KYT_CHECK(RecoverEdge(remesher, static_cast<int>(a), static_cast<int>(b), recovered));
    return recovered ? kOk : kFailed;
  };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (i + 1 >= workingRequests.size() || workingRequests[i] == nullptr || workingRequests[i + 1] == nullptr) {
      return kFailed;
    }
    const MorphRequest& r1 = *workingRequests[i];
    const MorphRequest& r2 = *workingRequests[i + 1];
    const std::uint32_t v1 = r1.vertex, v2 = r2.vertex, n1 = r1.frontVertex, n2 = r2.frontVertex;
    const bool last = i + 2 == n;
    if (i == 0 && IsEndVertex(v1) && v1 != n1) KYT_CHECK(recover(v1, n1));

    // A fixed end whose boundary path to its neighbour's new front vertex crosses a
    // feature line: the sweep leaves that new front edge alone.
    std::uint32_t from = 0, toward = 0;
    if (i == 0 && IsEndVertex(v1)) {
      if (v1 == n1) {
        from = v1;
        toward = n2;
      }
    } else if (last && IsEndVertex(v2) && v2 == n2) {
      from = v2;
      toward = n1;
    }
    if (from != 0 && toward != 0) {
      FrontTracer tracer(k);
      tracer.endMode = 1;
      tracer.referenceLength = referenceLength;
      bool crosses = false;
      (void)tracer.CrossesFeatureLine(static_cast<int>(from), static_cast<int>(toward), kFeatureCheckAngle, crosses);
      if (crosses) (i == 0 ? chain->firstEdgeCrossesFeature : chain->lastEdgeCrossesFeature) = 1;
    }

    KYT_CHECK(recover(n1, n2));
    if (last && IsEndVertex(v2) && v2 != n2) KYT_CHECK(recover(v2, n2));
  }
  return kOk;
}

int MorphContext::RecoverEdge(LocalRemesher& remesher, int a, int b, bool& recovered, int* attempts) {
  recovered = false;
  if (attempts != nullptr) *attempts = 0;
  auto shell = [&]() {
    remesher.Reset();
    remesher.minVolume = kRecoveryTolerance;
    if (attempts != nullptr) ++*attempts;
    int done = 0;
    KYT_CHECK(remesher.ShellEdgeOperator(a, b, &done));
    recovered = done != 0;
    return kOk;
  };
  bool moved = false;
  KYT_CHECK(RelaxAroundEdge(a, b, kRelaxAngle, moved));
  KYT_CHECK(shell());
  if (recovered || !moved) return kOk;
  for (int retry = 0; retry < kRelaxRetries; ++retry) {
    KYT_CHECK(RelaxAroundEdge(a, b, kRelaxAngle, moved));
    if (!moved) return kOk;
    KYT_CHECK(shell());
    if (recovered) return kOk;
  }
  return kOk;
}

int MorphContext::RelaxAroundEdge(int a, int b, double alpha, bool& moved) {
  moved = false;
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  if (m.coordinates == nullptr || !kernel::IsLiveVertex(m, a) || !kernel::IsLiveVertex(m, b)) return kFailed;
  VertexMorphContext w(k);
  const double cosine = std::cos(alpha), tangent = std::tan(alpha);
  std::vector<int> lookedAt{b};
  double e[3];
  if (!relax::UnitVector(k, a, b, e)) return kFailed;
  for (const int edge : relax::VertexEdges(k, a)) {
    if (KernelMesh::CountEdgeTriangles(k, edge) != 2) continue;
    const int x = relax::OtherEnd(k, edge, a);
    if (x == 0 || std::find(lookedAt.begin(), lookedAt.end(), x) != lookedAt.end()) continue;
    lookedAt.push_back(x);
    double u[3];
    if (!relax::UnitVector(k, a, x, u) || !(kernel::Dot3(e, u) > cosine)) continue;
    const double* pa = kernel::VertexPoint(m, a);
    const double* pb = kernel::VertexPoint(m, b);
    double px[3];
    std::copy_n(kernel::VertexPoint(m, x), 3, px);
    double f[3];
    kernel::PointSegmentDistance(px, pa, pb, nullptr, f);
    const double h = std::min(std::sqrt(kernel::SquaredDistance3(f, pa)), std::sqrt(kernel::SquaredDistance3(f, pb))) *
                     tangent;
    const double d = std::sqrt(kernel::SquaredDistance3(f, px));
    if (d < kAlignedDistance) continue;
    const double scale = h / d;
    if (scale <= kPushMargin) continue;
    // Where x sees the segment at alpha from its nearer end.
    w.vertex = static_cast<std::uint32_t>(x);
    std::copy_n(px, 3, w.origin);
    for (int i = 0; i < 3; ++i) w.target[i] = f[i] + scale * (px[i] - f[i]);
    const std::uint8_t slide = TouchesSurface(k, x) ? 1 : 0;
    w.slideOnSurface[0] = w.slideOnSurface[1] = slide;
    w.surfaceSwapCleanup = 0;
    w.tangencyLimit = kPushTangency;
    std::uint8_t failed = 0, notConverged = 0;
    std::uint32_t out = 0;
    KYT_CHECK(w.MorphVertex(failed, notConverged, out));
    if (failed != 0) continue;
    moved = true;
    return kOk;
  }
  return kOk;
}

}  // namespace kyt::volume
