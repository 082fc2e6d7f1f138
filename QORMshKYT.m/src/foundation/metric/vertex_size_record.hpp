#pragma once
// Per-vertex size record of an anisotropic kernel: a metric tensor together with its
// principal directions and sizes; either form may be stale and is rebuilt on demand.
#include <cstdint>

namespace kyt::kernel {

struct VertexSizeRecord {
  double tensor[6];  // xx, xy, yy, xz, yz, zz
  double e1[3], e2[3], e3[3];
  double h[3];       // sizes along e1, e2, e3, increasing
  std::uint8_t flags;  // kTensorValid | kEigenValid

  static constexpr std::uint8_t kTensorValid = 1;
  static constexpr std::uint8_t kEigenValid = 2;

  static void Clear(VertexSizeRecord* r);
  static void SetMetric(VertexSizeRecord* r, const double* tensor);
  // Writes the tensor (rebuilt from the eigen form when stale) into `out` six doubles.
  static void GetMetric(VertexSizeRecord* r, double* out);
  static void EnsureMetric(VertexSizeRecord* r);
};

}  // namespace kyt::kernel
