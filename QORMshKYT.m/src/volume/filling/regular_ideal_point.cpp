#include "volume/filling/regular_ideal_point.hpp"

#include <cmath>
#include <limits>

#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_lengths.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "vertex/point_sizes.hpp"

namespace kyt::volume::Regular {

namespace {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

constexpr double kSqrtTwoThirds = 0.816496580927726;
constexpr double kLengthTolerance = 0.02;
constexpr double kRelaxation = 0.7;


double Distance2(const double* p, const double* q) {
  const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return dx * dx + dy * dy + dz * dz;
}

// The size at p and, unless `lengths` is null, the three lengths from p to the face's
// vertices (on an isotropic kernel `ends` holds their sizes). False on failure.
// `sources` carries the size's sources from one look-up to the next (the mesh does not
// change in between).
// The size look-up locates p from the tetrahedron of the face's first vertex; `guess`
// (0: none) is a tetrahedron p likely lies in or near, and receives where the look-up
// ended: the walk from it is kept when it ends in a tetrahedron holding p with a margin,
// where the usual walk ends too. A fixed size (KernelMesh::IsPointSizeFixed) is
// looked up without walking: the walk would only move the guess.
// Inlined into its two calls, which drops a call with ten arguments per look-up.
[[gnu::always_inline]] inline bool SizeAndLengths(Kernel& k, const double* p, const int* face,
                                                  double* const* metrics, kernel::IsoSize* ends,
                                                  kernel::PointSizeSources* sources, bool fixed,
                                                  kernel::FlaggedSizeRecord* size, double* lengths, int* guess) {
  // A guess that is no live tetrahedron fails the walk, which leaves `within` false.
  int tetra = 0;
  bool within = false;
  if (*guess != 0 && !fixed) {
    if (KernelMesh::LocatePointWithin(k, p, *guess, &tetra, &within) != 0) within = false;
  }
  const double g = std::numeric_limits<double>::infinity();
  int code = 0;
  if (within) {
    code = KernelMesh::ComputePointSizeIn(k, p, size, face, 3, tetra, g, sources);
  } else {
    tetra = k.mesh.vertexTetra != nullptr ? VertexTetra(k.mesh, face[0]) : 0;
    code = KernelMesh::SizeAtPoint(k, p, size, face, 3, &tetra, g);
  }
  if (code != 0) return false;
  *guess = tetra;
  if (lengths == nullptr) return true;
  const bool isotropic = k.mesh.options.metricSize != 6;
  // An isotropic size is its first coefficient (CopyVertexSize's form).
  double form[6];
  if (isotropic) {
    form[0] = size->record.tensor[0];
  } else {
    KernelMesh::CopyVertexSize(k, size, form);
  }
  kernel::IsoEdgeLengths from(form[0]);
  const double maxLength = k.mesh.options.volumeMaxEdgeLength;
  const double minLength = k.mesh.options.volumeMinEdgeLength;
  for (int i = 0; i < 3; ++i) {
    const double* x = VertexPoint(k.mesh, face[i]);
    const double d2 = Distance2(p, x);
    // The isotropic case is MetricEdgeLength's with ln of each size taken once.
    if (isotropic) {
      lengths[i] = from.Of(std::sqrt(d2), ends[i]);
    } else if (KernelMesh::MetricEdgeLength(k, p, form, x, metrics[i], 1.0, &lengths[i], 1) != 0) {
      return false;
    }
    if (maxLength > 0.0) {
      const double r = d2 / (maxLength * maxLength);
      if (r > 1.0) lengths[i] = r;
    }
    if (minLength > 0.0) {
      const double r = d2 / (minLength * minLength);
      if (r < 1.0) lengths[i] = r;
    }
  }
  return true;
}

}  // namespace

int ComputeIdealPoint(const RegularContext& context, int a, int b, int c, double* point,
                      kernel::FlaggedSizeRecord* size, int near) {
  if (context.kernel == nullptr || point == nullptr || size == nullptr) return 0;
  Kernel& k = *context.kernel;
  const int face[3] = {a, b, c};
  double* metrics[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (KernelMesh::GetVertexMetric(k, face[i], &metrics[i]) != 0 || metrics[i] == nullptr) return 0;
  }
  const double* x[3] = {VertexPoint(k.mesh, a), VertexPoint(k.mesh, b), VertexPoint(k.mesh, c)};
  double n[3];
  kernel::TriangleUnitNormal(x[0], x[1], x[2], n);
  const bool isotropic = k.mesh.options.metricSize == 1;
  double h = 0.0;
  if (isotropic) {
    h = (metrics[0][0] + metrics[1][0] + metrics[2][0]) / 3.0 * kSqrtTwoThirds;
  } else {
    for (double* m : metrics) {
      const double l = KernelMesh::MetricLength(k, n, m);
      if (l > 0.0) h += 1.0 / l;
    }
    h /= 3.0;
  }
  h *= k.mesh.options.volumeGradation;
  double p[3];
  for (int d = 0; d < 3; ++d) p[d] = (x[0][d] + x[1][d] + x[2][d]) / 3.0 + h * n[d];

  double lengths[3];
  // The face's sizes on an isotropic kernel (the first coefficient otherwise, unread),
  // with their logarithms shared by the steps.
  kernel::IsoSize ends[3] = {kernel::IsoSize(metrics[0][0]), kernel::IsoSize(metrics[1][0]),
                             kernel::IsoSize(metrics[2][0])};
  int guess = near;  // then where the last size look-up ended
  kernel::PointSizeSources sources;
  const bool fixed = KernelMesh::IsPointSizeFixed(k);
  if (!SizeAndLengths(k, p, face, metrics, ends, &sources, fixed, size, lengths, &guess)) return 0;
  const int steps = isotropic ? 3 : 4;
  for (int s = 0; s < steps; ++s) {
    bool fits = true;
    for (double l : lengths) fits = fits && std::fabs(l - 1.0) <= kLengthTolerance;
    if (fits) break;
    double target[3] = {};
    for (int i = 0; i < 3; ++i) {
      const double w = lengths[i] > 0.0 ? 1.0 / lengths[i] : 1.0;
      for (int d = 0; d < 3; ++d) target[d] += (x[i][d] + (p[d] - x[i][d]) * w) / 3.0;
    }
    for (int d = 0; d < 3; ++d) p[d] += kRelaxation * (target[d] - p[d]);
    // After the last step only the size is read.
    if (!SizeAndLengths(k, p, face, metrics, ends, &sources, fixed, size, s + 1 < steps ? lengths : nullptr,
                        &guess))
      return 0;
  }
  for (int d = 0; d < 3; ++d) point[d] = p[d];
  return 1;
}

int LocateFrontFace(const RegularContext& context, const FrontRecord& record, int* tetra, int* apex) {
  if (tetra == nullptr || apex == nullptr || context.kernel == nullptr) return kFailed;
  Kernel& k = *context.kernel;
  *tetra = 0;
  *apex = 0;
  if (record.outsideTetra != 0 && record.outsideFace >= 1 && record.outsideFace <= 4 &&
      k.mesh.tetraNeighbours != nullptr) {
    const int o = record.outsideTetra;
    const int t = TetraNeighbours(k.mesh, o)[record.outsideFace - 1];
    if (t == 0) return 0;
    for (int j = 0; j < 4; ++j) {
      if (TetraNeighbours(k.mesh, t)[j] == o) {
        *tetra = t;
        *apex = TetraVertices(k.mesh, t)[j];
        return 0;
      }
    }
    return 0;
  }
  int t = 0;
  const int code = KernelMesh::FindTetraWithTriangle(k, record.a, record.b, record.c, 0, &t);
  if (code != 0) return code;
  if (t == 0) return 0;
  for (int j = 0; j < 4; ++j) {
    const int v = TetraVertices(k.mesh, t)[j];
    if (v != record.a && v != record.b && v != record.c) {
      *tetra = t;
      *apex = v;
      return 0;
    }
  }
  return 0;
}

}  // namespace kyt::volume::Regular
