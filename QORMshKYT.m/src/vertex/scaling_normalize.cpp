#include "vertex/scaling_normalize.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::vertex {

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
// The largest target range is [0, 2^32).
constexpr int kLargestRangeExponent = 32;
// Offsets are rounded down to a multiple of 2^-27, so that the cube's lower corner lands in
// (-2^-27, 0] and the offsets themselves stay exact in later sums.
constexpr double kOffsetGrid = 134217728.0;  // 2^27

[[noreturn]] void ThrowBogusData() { throw VertexException("Input mesh contains bogus data"); }

}  // namespace

void Scaling::Normalize(kernel::Kernel& k, double resolution) {
  kernel::MeshStore& m = k.mesh;
  double* const xyz = m.coordinates;
  const int count = m.vertexCount;

  // The caller's coordinates of every vertex slot, deleted ones included: those the
  // caller gave where a record an earlier run left still maps onto them, the stored ones
  // converted back otherwise. They are what this run scales, and what the exports return.
  std::vector<double> caller(3 * static_cast<std::size_t>(count));
  for (int v = 1; v <= count; ++v) kernel::KernelMesh::VertexCallerPoint(k, v, &caller[3 * (static_cast<std::size_t>(v) - 1)]);

  // Box over them. A NaN would slip past both comparisons and leave the extent finite,
  // so it marks its axis instead.
  double lo[3], hi[3];
  bool nan[3] = {false, false, false};
  for (int i = 0; i < 3; ++i) {
    lo[i] = std::numeric_limits<double>::infinity();
    hi[i] = -std::numeric_limits<double>::infinity();
  }
  for (int v = 0; v < count; ++v) {
    for (int i = 0; i < 3; ++i) {
      const double x = caller[3 * static_cast<std::size_t>(v) + static_cast<std::size_t>(i)];
      if (std::isnan(x)) {
        nan[i] = true;
        continue;
      }
      lo[i] = std::min(lo[i], x);
      hi[i] = std::max(hi[i], x);
    }
  }

  double centre[3];
  double radius = 0.0;  // R: half the side of the enlarged cube
  for (int i = 0; i < 3; ++i) {
    const double extent = nan[i] ? std::numeric_limits<double>::quiet_NaN() : hi[i] - lo[i];
    if (!std::isfinite(extent)) ThrowBogusData();
    centre[i] = lo[i] + extent * 0.5;
    radius = std::max(radius, extent * kSqrt2);
  }
  // All vertices at one point leave no extent to scale by (and ln 0 below).
  if (!std::isfinite(radius) || !(radius > 0.0)) ThrowBogusData();

  // 2^(e-1) <= R < 2^e.
  const int modelExponent = static_cast<int>(std::floor(std::log(radius) / std::log(2.0))) + 1;
  const double rawExponent =
      resolution > 0.0 ? std::floor(std::log(2.0 * radius / resolution + 1.0) / std::log(2.0)) + 1.0 : 0.0;
  const int rangeExponent = rawExponent > 0.0 && rawExponent <= kLargestRangeExponent
                                ? static_cast<int>(rawExponent)
                                : kLargestRangeExponent;
  // Exact power of two; a vanishingly small model overflows it.
  const double scale = std::ldexp(1.0, rangeExponent - modelExponent - 1);
  if (!std::isfinite(scale)) ThrowBogusData();
  const double side = 2.0 * radius * scale;  // L, in [2^(E-1), 2^E)

  kernel::KernelMesh::LogTextDoubleSeries(k, 1, "Normalisation : ", static_cast<double>(rangeExponent), " (",
                                          rawExponent, ")  ", scale, " - ", side, " (", resolution, " - ",
                                          resolution * scale, ")");

  for (int i = 0; i < 3; ++i) {
    const double offset = std::floor(-scale * (centre[i] - radius) * kOffsetGrid) / kOffsetGrid;
    m.normFactor[i] = scale;
    m.normOffset[i] = offset;
    m.inputBoxOrigin[i] = 0.0;
    m.inputBoxSize[i] = scale * 2.0 * radius;
    m.boxMin[i] = lo[i] * scale + offset;
    m.boxMax[i] = hi[i] * scale + offset;
  }

  // Apply, keeping the caller's coordinates; the kernel box widens to whatever the
  // rounding of the products produced.
  for (int v = 0; v < count; ++v) {
    const double* from = &caller[3 * static_cast<std::size_t>(v)];
    for (int i = 0; i < 3; ++i) {
      double& x = xyz[3 * v + i];
      x = kernel::KernelMesh::NormalisedCoordinate(m, i, from[i]);
      if (x < m.boxMin[i]) m.boxMin[i] = x;
      if (x > m.boxMax[i]) m.boxMax[i] = x;
    }
    kernel::KernelMesh::KeepCallerPoint(k, v + 1, from);
  }
}

}  // namespace kyt::vertex
