// Slot functions of the measure set: vertex ids in, element measures out.
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // The largest differences per axis. (A running maximum from 0 gives the same values:
  // |d| >= +0, and a NaN difference makes v NaN, which fails the test below either way.)
  const double x = std::max(std::max(std::fabs(bx), std::fabs(cx)), std::fabs(dx));
  const double y = std::max(std::max(std::fabs(by), std::fabs(cy)), std::fabs(dy));
  const double z = std::max(std::max(std::fabs(bz), std::fabs(cz)), std::fabs(dz));
  if (std::fabs(v) > exact::kOrientBound * 6.0 * x * y * z) return v;
  const int sign = OrientationSign(a, b, c, d);
  return sign == 0 ? 0.0 : (sign > 0 ? std::fabs(v) : -std::fabs(v));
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
#if defined(__SSE2__)
  // The scalar form below two lanes at a time: lanes hold two edges or two faces, and each
  // lane runs SquaredDistance3 or TriangleAreaMeasure operation for operation (every lane
  // operation is the IEEE operation of the scalar form), so every value is the same.
  const __m128d axy = _mm_loadu_pd(pa), bxy = _mm_loadu_pd(pb), cxy = _mm_loadu_pd(pc), dxy = _mm_loadu_pd(pd);
  const double az = pa[2], bz = pb[2], cz = pc[2], dz = pd[2];
  // Per coordinate, the pair of points (p in lane 0, q in lane 1).
  auto xs = [](__m128d p, __m128d q) { return _mm_unpacklo_pd(p, q); };
  auto ys = [](__m128d p, __m128d q) { return _mm_unpackhi_pd(p, q); };
  auto zs = [](double p, double q) { return _mm_set_pd(q, p); };
  auto low = [](__m128d v) { return _mm_cvtsd_f64(v); };
  auto high = [](__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); };
  // SquaredDistance3(p, q) per lane.
  auto squared = [](__m128d px, __m128d py, __m128d pz, __m128d qx, __m128d qy, __m128d qz) {
    const __m128d dx = _mm_sub_pd(px, qx), dy = _mm_sub_pd(py, qy), dz = _mm_sub_pd(pz, qz);
    return _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
  };
  // Edges (a, b), (b, c); (c, a), (a, d); (b, d), (c, d).
  const __m128d l01 = squared(xs(axy, bxy), ys(axy, bxy), zs(az, bz), xs(bxy, cxy), ys(bxy, cxy), zs(bz, cz));
  const __m128d l23 = squared(xs(cxy, axy), ys(cxy, axy), zs(cz, az), xs(axy, dxy), ys(axy, dxy), zs(az, dz));
  const __m128d l45 = squared(xs(bxy, cxy), ys(bxy, cxy), zs(bz, cz), xs(dxy, dxy), ys(dxy, dxy), zs(dz, dz));
  // std::max over the list in its order, as nested pairs.
  const double lmax2 =
      std::max(std::max(std::max(std::max(std::max(low(l01), high(l01)), low(l23)), high(l23)), low(l45)), high(l45));
  // TriangleAreaMeasure(p, q, r) per lane.
  auto areas = [](__m128d px, __m128d py, __m128d pz, __m128d qx, __m128d qy, __m128d qz, __m128d rx, __m128d ry,
                  __m128d rz) {
    const __m128d nx = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(py, ry), qz), _mm_mul_pd(_mm_sub_pd(qy, py), rz)),
                                  _mm_mul_pd(_mm_sub_pd(ry, qy), pz));
    const __m128d ny = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(pz, rz), qx), _mm_mul_pd(_mm_sub_pd(qz, pz), rx)),
                                  _mm_mul_pd(_mm_sub_pd(rz, qz), px));
    const __m128d nz = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_sub_pd(px, rx), qy), _mm_mul_pd(_mm_sub_pd(qx, px), ry)),
                                  _mm_mul_pd(_mm_sub_pd(rx, qx), py));
    const __m128d s = _mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, nx), _mm_mul_pd(ny, ny)), _mm_mul_pd(nz, nz));
    // s > 0 ? sqrt(s) : 0 (a NaN compares false and gives 0 as well).
    return _mm_and_pd(_mm_cmpgt_pd(s, _mm_setzero_pd()), _mm_sqrt_pd(s));
  };
  // Faces (a, c, b), (a, d, c); (a, b, d), (b, c, d).
  const __m128d f01 = areas(xs(axy, axy), ys(axy, axy), zs(az, az), xs(cxy, dxy), ys(cxy, dxy), zs(cz, dz),
                            xs(bxy, cxy), ys(bxy, cxy), zs(bz, cz));
  const __m128d f23 = areas(xs(axy, bxy), ys(axy, bxy), zs(az, bz), xs(bxy, cxy), ys(bxy, cxy), zs(bz, cz),
                            xs(dxy, dxy), ys(dxy, dxy), zs(dz, dz));
  const double area = low(f01) + high(f01) + low(f23) + high(f23);
#else
  const double lmax2 = std::max({SquaredDistance3(pa, pb), SquaredDistance3(pb, pc), SquaredDistance3(pc, pa),
                                 SquaredDistance3(pa, pd), SquaredDistance3(pb, pd), SquaredDistance3(pc, pd)});
  const double area = TriangleAreaMeasure(pa, pc, pb) + TriangleAreaMeasure(pa, pd, pc) +
                      TriangleAreaMeasure(pa, pb, pd) + TriangleAreaMeasure(pb, pc, pd);
#endif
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
