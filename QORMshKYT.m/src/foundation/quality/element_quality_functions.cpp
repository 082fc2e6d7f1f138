// Slot functions of the measure set: vertex ids in, element measures out.
#include <algorithm>
#include <cmath>

#include "foundation/geometry/exact_predicates.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/metric/size_metric.hpp"
#include "foundation/quality/element_measures.hpp"
#include "foundation/quality/element_quality_functions.hpp"

namespace kyt::kernel {

namespace {

// 2 sqrt(6): volume measure / (face area sum x longest edge) of the regular tetrahedron,
// inverted.
constexpr double kInradiusConstant = 4.898979485566356;


// The oriented volume with its sign made exact where rounding could have decided it. At
// the kernel's scale (coordinates of 1e6 and more) the rounding error of the determinant
// reaches units, far above the operators' volume floors, so four coplanar input vertices
// would otherwise measure a small positive volume about every other time and a flat
// tetrahedron pass every floor. Within the error bound the value keeps its magnitude with
// the exact sign, and exactly coplanar points measure 0.
double RobustOrientedVolume(const double* a, const double* b, const double* c, const double* d) {
  // OrientedVolume's differences serve the error bound too.
  const double bx = b[0] - a[0], by = b[1] - a[1], bz = b[2] - a[2];
  const double cx = c[0] - a[0], cy = c[1] - a[1], cz = c[2] - a[2];
  const double dx = d[0] - a[0], dy = d[1] - a[1], dz = d[2] - a[2];
  const double v = bx * (cy * dz - cz * dy) + by * (cz * dx - cx * dz) + bz * (cx * dy - cy * dx);
  const double x = std::max(std::max(std::max(0.0, std::fabs(bx)), std::fabs(cx)), std::fabs(dx));
  const double y = std::max(std::max(std::max(0.0, std::fabs(by)), std::fabs(cy)), std::fabs(dy));
  const double z = std::max(std::max(std::max(0.0, std::fabs(bz)), std::fabs(cz)), std::fabs(dz));
  if (std::fabs(v) > exact::kOrientBound * 6.0 * x * y * z) return v;
  const int sign = OrientationSign(a, b, c, d);
  return sign == 0 ? 0.0 : (sign > 0 ? std::fabs(v) : -std::fabs(v));
}

// TriangleAreaMeasure(a, b, c) over the differences u = a - c, w = a - b, r = b - c and the
// signs that turn them into that function's c - a... terms: each component is
// u_j b_k - w_j c_k + r_j a_k with the same products summed in the same order (negating a
// difference or a product is exact), so the value is the same to the bit.
inline double AreaFromDifferences(const double* a, const double* b, const double* c, const double (&u)[3],
                                  const double (&w)[3], const double (&r)[3], bool negateThird) {
  double n[3];
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, l = (i + 2) % 3;
    const double first = u[j] * b[l] - w[j] * c[l];
    n[i] = negateThird ? first - r[j] * a[l] : first + r[j] * a[l];
  }
  const double s = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  return s > 0.0 ? std::sqrt(s) : 0.0;
}

// The six-double tensor of vertex v, or null when the kernel holds no tensors.
inline const double* Tensor(const Kernel& k, int v) {
  const MeshStore& m = k.mesh;
  return m.metric && m.options.metricSize == 6 ? VertexMetric(m, v) : nullptr;
}

template <int N>
void GatherPoints(const Kernel& k, const int* v, const double* (&p)[N]) {
  for (int i = 0; i < N; ++i) p[i] = VertexPoint(k.mesh, v[i]);
}

// Mean tensor of the N vertices into `out`; returns `out`, or null (unit metric) when the
// kernel holds no tensors.
template <int N>
const double* MeanTensor(const Kernel& k, const int* v, double* out) {
  const double* t[N];
  for (int i = 0; i < N; ++i) {
    t[i] = Tensor(k, v[i]);
    if (!t[i]) return nullptr;
  }
  if constexpr (N == 4) MeanMetric4(t, out);
  else if constexpr (N == 5) MeanMetric5(t, out);
  else if constexpr (N == 6) MeanMetric6(t, out);
  else MeanMetric8(t, out);
  return out;
}

struct Exponents {
  double e0, e1, e2, e3, e4, e5;
};

double Tetra(const Kernel& k, const int (&v)[4], const double* metric, double volume, const Exponents& e) {
  const double* p[4];
  GatherPoints(k, v, p);
  return TetraQualityMeasure(p, metric, volume, e.e0, e.e1, e.e2, e.e3, e.e4);
}

double Pyramid(const Kernel& k, const int* v, const double* metric, const Exponents& e) {
  const double* p[5];
  GatherPoints(k, v, p);
  return PyramidQualityMeasure(p, metric, e.e0, e.e1, e.e2, e.e3, e.e4, e.e5);
}

double Prism(const Kernel& k, const int* v, const double* metric, const Exponents& e) {
  const double* p[6];
  GatherPoints(k, v, p);
  return PrismQualityMeasure(p, metric, e.e0, e.e1, e.e2, e.e3, e.e4, e.e5);
}

double Hex(const Kernel& k, const int* v, const double* metric, const Exponents& e) {
  const double* p[8];
  GatherPoints(k, v, p);
  return HexQualityMeasure(p, metric, e.e0, e.e1, e.e2, e.e3, e.e4, e.e5);
}

constexpr Exponents kTetraAlternate{1, 0, 0, 0, 1, 0};
constexpr Exponents kTetraMetric{0, 0.7, 0.3, 0, 0, 0};
constexpr Exponents kTetraMixed{1, 0, 0, 1, 0, 0};
constexpr Exponents kPyramidIsotropic{1, 0, 0, 0, 1, 1};
constexpr Exponents kPyramidMixed{0, 0, 0, 1, 1, 1};
constexpr Exponents kPrismIsotropic{1, 0, 0, 0, 3, 3};
constexpr Exponents kHexIsotropic{2, 0, 0, 0, 4, 2};
constexpr Exponents kMixedAnisotropic{0, 1, 1, 0, 1.4, 1};  // pyramid, prism and hexahedron
constexpr Exponents kMixedMixed{0, 0, 1, 1, 1, 1};          // prism and hexahedron

}  // namespace

double KernelMesh::TetraVolume(Kernel& k, int a, int b, int c, int d) {
  return RobustOrientedVolume(VertexPoint(k.mesh, a), VertexPoint(k.mesh, b), VertexPoint(k.mesh, c), VertexPoint(k.mesh, d));
}

double KernelMesh::CheckedTetraVolume(Kernel& k, int a, int b, int c, int d) {
  const double* pa = VertexPoint(k.mesh, a);
  const double* pb = VertexPoint(k.mesh, b);
  const double* pc = VertexPoint(k.mesh, c);
  const double* pd = VertexPoint(k.mesh, d);
  const double v = RobustOrientedVolume(pa, pb, pc, pd);
  const KernelOptions& o = k.mesh.options;
  if (o.enforceNumericalResolution && v > 0.0)
    return IsTetraResolvable(pa, pb, pc, pd, v, o.numericalResolution, 1.0) ? v : 0.0;
  return v;
}

double KernelMesh::TetraQualityIsotropic(Kernel& k, int a, int b, int c, int d, double volume) {
  const double* pa = VertexPoint(k.mesh, a);
  const double* pb = VertexPoint(k.mesh, b);
  const double* pc = VertexPoint(k.mesh, c);
  const double* pd = VertexPoint(k.mesh, d);
  // The six edge differences, shared by the squared lengths and the four face areas
  // (the values of SquaredDistance3 and TriangleAreaMeasure, bit for bit).
  double ab[3], ac[3], ad[3], bc[3], bd[3], cd[3];
  for (int i = 0; i < 3; ++i) {
    ab[i] = pa[i] - pb[i];
    ac[i] = pa[i] - pc[i];
    ad[i] = pa[i] - pd[i];
    bc[i] = pb[i] - pc[i];
    bd[i] = pb[i] - pd[i];
    cd[i] = pc[i] - pd[i];
  }
  auto square = [](const double (&e)[3]) { return e[0] * e[0] + e[1] * e[1] + e[2] * e[2]; };
  const double lmax2 = std::max({square(ab), square(bc), square(ac), square(ad), square(bd), square(cd)});
  // Faces (a, c, b), (a, d, c), (a, b, d), (b, c, d) in TriangleAreaMeasure's argument order.
  const double area = AreaFromDifferences(pa, pc, pb, ab, ac, bc, false) +
                      AreaFromDifferences(pa, pd, pc, ac, ad, cd, false) +
                      AreaFromDifferences(pa, pb, pd, ad, ab, bd, true) +
                      AreaFromDifferences(pb, pc, pd, bd, bc, cd, true);
  const double den = area * std::sqrt(lmax2);
  if (den == 0.0) return 0.0;
  return std::clamp(kInradiusConstant * volume / den, -1.0, 1.0);
}

double KernelMesh::TetraQualityAlternate(Kernel& k, int a, int b, int c, int d, double volume) {
  return Tetra(k, {a, b, c, d}, nullptr, volume, kTetraAlternate);
}

double KernelMesh::TetraQualityAnisotropic(Kernel& k, int a, int b, int c, int d, double volume) {
  const int v[4] = {a, b, c, d};
  double mean[6];
  return Tetra(k, v, MeanTensor<4>(k, v, mean), volume, kTetraMetric);
}

double KernelMesh::TetraQualityMetricIsotropic(Kernel& k, int a, int b, int c, int d, double volume) {
  const int v[4] = {a, b, c, d};
  const double* sizes = k.mesh.options.metricSize == 1 ? k.mesh.metric : nullptr;
  if (!sizes) return Tetra(k, v, nullptr, volume, kTetraMetric);
  double inverseSum = 0.0, sum = 0.0;
  bool allPositive = true;
  for (int i : v) {
    const double h = sizes[i - 1];
    allPositive = allPositive && h > 0.0;
    if (h > 0.0) inverseSum += 1.0 / h;
    sum += h;
  }
  const double h = allPositive ? 1.0 / (inverseSum / 4.0) : sum / 4.0;
  double tensor[6];
  SizeMetric::SetIsotropic(tensor, h);
  return Tetra(k, v, tensor, volume, kTetraMetric);
}

double KernelMesh::TetraQualityMixed(Kernel& k, int a, int b, int c, int d, double volume) {
  // The exponents read no metric, so the mean tensor is not formed.
  return Tetra(k, {a, b, c, d}, nullptr, volume, kTetraMixed);
}

double KernelMesh::PyramidQualityIsotropic(Kernel& k, const int* v) {
  return Pyramid(k, v, nullptr, kPyramidIsotropic);
}

double KernelMesh::PyramidQualityAnisotropic(Kernel& k, const int* v) {
  double mean[6];
  return Pyramid(k, v, MeanTensor<5>(k, v, mean), kMixedAnisotropic);
}

double KernelMesh::PyramidQualityMixed(Kernel& k, const int* v) {
  return Pyramid(k, v, nullptr, kPyramidMixed);
}

double KernelMesh::PrismQualityIsotropic(Kernel& k, const int* v) {
  return Prism(k, v, nullptr, kPrismIsotropic);
}

double KernelMesh::PrismQualityAnisotropic(Kernel& k, const int* v) {
  double mean[6];
  return Prism(k, v, MeanTensor<6>(k, v, mean), kMixedAnisotropic);
}

double KernelMesh::PrismQualityMixed(Kernel& k, const int* v) {
  double mean[6];
  return Prism(k, v, MeanTensor<6>(k, v, mean), kMixedMixed);
}

double KernelMesh::HexQualityIsotropic(Kernel& k, const int* v) {
  return Hex(k, v, nullptr, kHexIsotropic);
}

double KernelMesh::HexQualityAnisotropic(Kernel& k, const int* v) {
  double mean[6];
  return Hex(k, v, MeanTensor<8>(k, v, mean), kMixedAnisotropic);
}

double KernelMesh::HexQualityMixed(Kernel& k, const int* v) {
  double mean[6];
  return Hex(k, v, MeanTensor<8>(k, v, mean), kMixedMixed);
}

}  // namespace kyt::kernel
