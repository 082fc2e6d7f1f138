/*
 * Derives starting sizes from the lengths around each vertex, in two phases: accumulate over
 * triangles and edges, then divide and store per vertex. ComputeInitialSizes owns the flow and
 * shares the work arrays of SizeWork with the helpers; lengths are summed directly in vertexSizes
 * and their number in counts. The anisotropic branch also gathers the spread of the neighbours,
 * which SetTensorSize turns into a metric. The counts must be complete before the covariances are
 * built, since the means divide by them.
 */
#include "vertex/initial_sizes.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/containers/allocator.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/eigen_decomposition.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/size_metric.hpp"

namespace kyt::vertex {

namespace {

namespace KernelMesh = kernel::KernelMesh;
using kernel::Allocator;

constexpr double kEigenFactor = 2.01;
// These factors apply to squared sizes, so 1.01 lengthens the third size by only about 0.5 %.
constexpr double kThirdAboveFirst = 1.01;
constexpr double kThirdBelowSecond = 0.99;

// The per-vertex work arrays, by id (entry v for vertex v), released on the way out.
struct SizeWork {
  // A live triangle adds two to each of its corners, an edge one to each end; in the anisotropic
  // case this is also the number of neighbour terms.
  int* counts = nullptr;
  double* covariances = nullptr;  // six per vertex: xx, xy, yy, xz, yz, zz
  double* means = nullptr;        // three per vertex: the neighbour sums, then their mean
  SizeWork() = default;
  // The destructor frees the arrays, so a copy would release them twice.
  SizeWork(const SizeWork&) = delete;
  SizeWork& operator=(const SizeWork&) = delete;
  ~SizeWork() {
    Allocator::Free(counts);
    Allocator::Free(covariances);
    Allocator::Free(means);
  }
};


double Distance(const kernel::Kernel& k, int a, int b) {
  const double* p = VertexPoint(k.mesh, a);
  const double* q = VertexPoint(k.mesh, b);
  return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// Each vertex of a live triangle: the two sides at it.
void AddTriangleSides(kernel::Kernel& k, SizeWork& w) {
  kernel::MeshStore& m = k.mesh;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t)) continue;
    const int* tv = TriangleVertices(m, t);
    const int a = tv[0], b = tv[1], c = tv[2];
    const double ab = Distance(k, a, b), bc = Distance(k, b, c), ca = Distance(k, c, a);
    // A zero side is only logged: it still enters the sum and the count, and so lowers the mean.
    if (ab == 0 || bc == 0 || ca == 0) {
      KernelMesh::LogTextIntTextIntTextIntTextIntText(k, 2, "triangle ", t, " : (", a, ", ", b, ", ", c,
                                                      ") has zero length edge ");
    }
    // With ab = 3, bc = 4 and ca = 5, a receives 8, b 7 and c 9, each over a count of 2. A side
    // shared by two triangles is added once for each.
    VertexSize(m, a) += ab + ca;
    VertexSize(m, b) += bc + ab;
    VertexSize(m, c) += ca + bc;
    w.counts[a] += 2;
    w.counts[b] += 2;
    w.counts[c] += 2;
  }
}

// Used for isotropic sizes only: edges contribute no neighbour to the covariances, so counting
// them there would make the divisor too large.
void AddEdgeLengths(kernel::Kernel& k, SizeWork& w) {
  kernel::MeshStore& m = k.mesh;
  for (int e = 1; e <= m.edgeCount; ++e) {
    if (KernelMesh::IsEdgeDeleted(k, e)) continue;
    const int a = EdgeVertices(m, e)[0], b = EdgeVertices(m, e)[1];
    const double ab = Distance(k, a, b);
    if (ab == 0) KernelMesh::LogTextIntTextIntTextIntText(k, 2, "edge ", e, " : (", a, ", ", b, ") has zero length edge ");
    VertexSize(m, a) += ab;
    VertexSize(m, b) += ab;
    ++w.counts[a];
    ++w.counts[b];
  }
}

// The count test also protects the divisions by counts in the callers.
bool TakesASize(const kernel::Kernel& k, const SizeWork& w, int v) {
  return !KernelMesh::IsVertexDeleted(k, v) && KernelMesh::VertexKind(k, v) != kernel::kKindBoxCorner &&
         w.counts[v] >= 1;
}

// The covariance of the neighbours of every vertex around their mean, one term per
// incident triangle side.
void AddNeighbourCovariances(kernel::Kernel& k, SizeWork& w) {
  const kernel::MeshStore& m = k.mesh;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t)) continue;
    const int* tv = TriangleVertices(m, t);
    for (int i = 0; i < 3; ++i) {
      // The offsets 1 and 2 modulo 3 pick the other two corners: for i = 2 they are 0 and 1.
      for (int j = 1; j <= 2; ++j) {
        const double* q = VertexPoint(k.mesh, tv[(i + j) % 3]);
        for (int c = 0; c < 3; ++c) w.means[3L * tv[i] + c] += q[c];
      }
    }
  }
  // Up to here means holds sums, and the deviations below need the finished mean, hence two passes
  // over the triangles. Vertices skipped here still collect covariances around a raw sum, but
  // SetTensorSize is not called for them.
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!TakesASize(k, w, v)) continue;
    for (int c = 0; c < 3; ++c) w.means[3L * v + c] /= w.counts[v];
  }
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t)) continue;
    const int* tv = TriangleVertices(m, t);
    for (int i = 0; i < 3; ++i) {
      const double* mean = w.means + 3L * tv[i];
      double* s = w.covariances + 6L * tv[i];
      for (int j = 1; j <= 2; ++j) {
        const double* q = VertexPoint(k.mesh, tv[(i + j) % 3]);
        const double dx = q[0] - mean[0], dy = q[1] - mean[1], dz = q[2] - mean[2];
        s[0] += dx * dx;
        s[1] += dx * dy;
        s[2] += dy * dy;
        s[3] += dx * dz;
        s[4] += dy * dz;
        s[5] += dz * dz;
      }
    }
  }
}

// The anisotropic metric of v from its covariance; v keeps its metric unless all three
// squared sizes come out positive.
void SetTensorSize(kernel::Kernel& k, SizeWork& w, int v, double min, double max) {
  double* s = w.covariances + 6L * v;
  // Sample covariance: the divisor is one less than the number of terms, and a single term is left
  // undivided.
  if (w.counts[v] > 1) {
    for (int i = 0; i < 6; ++i) s[i] /= w.counts[v] - 1;
  }
  double e[3][3], l[3];
  kernel::SortedEigenDecomposition(s, e, l);
  // Rounding can push an eigenvalue slightly below zero; such a value, or a NaN, becomes 0 before
  // the clamp.
  for (double& x : l) x = x > 0 ? kEigenFactor * x : 0.0;
  const double lo = min * min, hi = max * max;
  for (int i = 0; i < 2; ++i) l[i] = std::max(std::min(l[i], hi), lo);
  // The third eigenvalue is dropped in favour of the first size. With l[0] = 4.02, l[1] = 2.01,
  // min 0.5 and max 1.5, the clamp to [0.25, 2.25] gives 2.25 and 2.01, and the third becomes
  // 2.2725, slightly above the squared maximum.
  l[2] = std::min(std::max(l[0], lo), hi);
  if (l[2] == l[0]) {
    l[2] = kThirdAboveFirst * l[0];
  } else if (l[2] == l[1]) {
    l[2] = kThirdBelowSecond * l[1];
  }
  // With a min of 0 a zero passes the clamp and ends here; the vertexSizes entry has already been
  // updated by then.
  if (!(l[0] > 0 && l[1] > 0 && l[2] > 0)) return;
  double metric[6];
  kernel::MetricFromSquaredSizes(e[0], e[1], e[2], l[0], l[1], l[2], metric);
  KernelMesh::SetVertexMetric(k, v, metric);
}

}  // namespace

int InitializeSizes::ComputeInitialSizes(kernel::Kernel& k) {
  kernel::MeshStore& m = k.mesh;
  // Read before anything is written, so an unset version leaves the mesh untouched.
  const bool fromVersion6 = k.params.IsVersionAtLeast(6);  // "No default for version" when unset
  const double min = fromVersion6 ? m.options.globalMinSize : m.options.volumeMinSize;
  const double max = fromVersion6 ? m.options.globalMaxSize : m.options.volumeMaxSize;
  const bool tensor = m.options.metricSize == 6;
  // Existing entries are not cleared, so whatever they hold becomes part of the sums.
  if (m.vertexSizes == nullptr && KernelMesh::RequestVertexHandles(k) != 0) return kNoMemory;
  if (KernelMesh::RequestVertexMetric(k) != 0) return kNoMemory;

  SizeWork w;
  // Ids start at 1, so entry 0 stays unused; the early returns below free the arrays through
  // SizeWork.
  const std::size_t n = static_cast<std::size_t>(m.vertexCount) + 1;
  w.counts = Allocator::AllocZeroed<int>(n);
  if (w.counts == nullptr) return kNoMemory;
  if (tensor) {
    w.covariances = Allocator::AllocZeroed<double>(6 * n);
    w.means = Allocator::AllocZeroed<double>(3 * n);
    if (w.covariances == nullptr || w.means == nullptr) return kNoMemory;
  }

  AddTriangleSides(k, w);
  if (!tensor) AddEdgeLengths(k, w);
  if (tensor) AddNeighbourCovariances(k, w);

  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!TakesASize(k, w, v)) continue;
    VertexSize(m, v) /= w.counts[v];
    if (tensor) {
      SetTensorSize(k, w, v, min, max);
    } else {
      // The minimum is applied last and wins if the bounds cross: a mean of 4 with max 1 and min 2
      // gives 2. Only the metric is bounded; vertexSizes keeps the plain mean.
      const double size = std::max(std::min(VertexSize(m, v), max), min);
      KernelMesh::SetVertexMetric(k, v, &size);
    }
  }
  KernelMesh::LogTextDouble(k, 1, "min_size : ", min);
  KernelMesh::LogTextDouble(k, 1, "max_size : ", max);
  return 0;
}

}  // namespace kyt::vertex
