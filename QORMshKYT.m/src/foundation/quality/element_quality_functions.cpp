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

// The rounding error bound of the volume measure from the largest coordinate differences
// per axis, (bound x y) z: the first two axes' part, then the whole.
inline double VolumeErrorBound(double x, double y) { return exact::kOrientBound * 6.0 * x * y; }
inline double VolumeErrorBound(double x, double y, double z) { return VolumeErrorBound(x, y) * z; }

// The volume measure v of (a, b, c, d) that the error bound could not decide: its
// magnitude with the exact sign, 0 for coplanar points. Rare, and kept out of the callers'
// lines.
[[gnu::noinline, gnu::cold]] double ExactSignVolume(double v, const double* a, const double* b, const double* c,
                                                    const double* d) {
  const int sign = OrientationSign(a, b, c, d);
  return sign == 0 ? 0.0 : (sign > 0 ? std::fabs(v) : -std::fabs(v));
}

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
  return std::fabs(v) > VolumeErrorBound(x, y, z) ? v : ExactSignVolume(v, a, b, c, d);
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

#if defined(__SSE2__)
// The two lanes exchanged.
inline __m128d Swapped(__m128d v) { return _mm_shuffle_pd(v, v, 1); }
// |v| per lane.
inline __m128d Magnitude(__m128d v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }

// TetraQualityIsotropic of the points with the given volume measure, or with kWithVolume
// of the volume measure TetraVolume gives, which it writes to `volume`, taken from the
// same differences. Lanes hold two edges or two faces, and every lane operation is the
// IEEE operation of the scalar forms (TetraQualityIsotropic's below, RobustOrientedVolume)
// on the same operands.
template <bool kWithVolume>
inline double IsotropicQuality(const double* pa, const double* pb, const double* pc, const double* pd,
                               double* volume) {
  // The face normals take their differences from the edges': a difference that a face
  // reads reversed (c - a for a - c) is the exact negative, so such a face's component is
  // formed with every term negated, which gives the exact negative of its sum; the
  // squares, and so the areas, are the same bit for bit (a zero's sign is all that may
  // differ, and squaring drops it).
  const __m128d axy = _mm_loadu_pd(pa), bxy = _mm_loadu_pd(pb), cxy = _mm_loadu_pd(pc), dxy = _mm_loadu_pd(pd);
  auto low = [](__m128d v) { return _mm_cvtsd_f64(v); };
  auto high = [](__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); };
  auto add = [](__m128d u, __m128d v) { return _mm_add_pd(u, v); };
  auto mul = [](__m128d u, __m128d v) { return _mm_mul_pd(u, v); };
  auto bcOf = [](__m128d ab, __m128d cd) { return _mm_shuffle_pd(ab, cd, 1); };
  // One coordinate's differences from its pairs (a, b) and (c, d): the edges (a-b, b-c),
  // (c-a, a-d), (b-d, c-d) and the pairs (a-b, c-a), (b-c, d-c), (d-a, d-b) that the face
  // normals read.
  struct Differences {
    __m128d e01, e23, e45, abca, bcdc, dadb;
  };
  auto differences = [&](__m128d ab, __m128d cd) {
    const __m128d bc = bcOf(ab, cd), dd = _mm_unpackhi_pd(cd, cd);
    Differences e;
    e.e01 = _mm_sub_pd(ab, bc);
    e.e23 = _mm_sub_pd(_mm_unpacklo_pd(cd, ab), _mm_shuffle_pd(ab, cd, 2));
    e.e45 = _mm_sub_pd(bc, dd);
    e.abca = _mm_unpacklo_pd(e.e01, e.e23);
    e.bcdc = _mm_shuffle_pd(e.e01, _mm_sub_pd(dd, cd), 1);
    e.dadb = _mm_sub_pd(dd, ab);
    return e;
  };
  // A normal component of the two face pairs from one coordinate's differences and the
  // next coordinate's points: component i of TriangleAreaMeasure's normal of (p, q, r) is
  // (p - r) q + (q - p) r + (r - q) p in coordinates i + 1 (differences) and i + 2 (points).
  // Faces (a, c, b): (a-b) c + (c-a) b + (b-c) a, and (a, d, c) negated: (c-a) d + (a-d) c + (d-c) a.
  auto component01 = [&](const Differences& e, __m128d ab, __m128d cd) {
    return add(add(mul(e.abca, cd), mul(e.e23, bcOf(ab, cd))), mul(e.bcdc, _mm_unpacklo_pd(ab, ab)));
  };
  // Faces (a, b, d) negated: (d-a) b + (a-b) d + (b-d) a, and (b, c, d) negated: (d-b) c + (b-c) d + (c-d) b.
  auto component23 = [&](const Differences& e, __m128d ab, __m128d cd) {
    return add(add(mul(e.dadb, bcOf(ab, cd)), mul(e.e01, _mm_unpackhi_pd(cd, cd))), mul(e.e45, ab));
  };
  // Per coordinate, the pairs (a, b) and (c, d).
  const __m128d abx = _mm_unpacklo_pd(axy, bxy), cdx = _mm_unpacklo_pd(cxy, dxy);
  const __m128d aby = _mm_unpackhi_pd(axy, bxy), cdy = _mm_unpackhi_pd(cxy, dxy);
  const Differences ex = differences(abx, cdx);
  // SquaredDistance3 per lane: edges (a, b), (b, c); (c, a), (a, d); (b, d), (c, d).
  __m128d l01 = mul(ex.e01, ex.e01), l23 = mul(ex.e23, ex.e23), l45 = mul(ex.e45, ex.e45);
  const __m128d z01 = component01(ex, aby, cdy), z23 = component23(ex, aby, cdy);
  const Differences ey = differences(aby, cdy);
  // The volume's pieces that need x and y: (a-b) in x and y, the z component of
  // (c-a) x (a-d) and the error bound's part from the largest differences in x and y.
  __m128d abxy = _mm_setzero_pd();
  double cross3 = 0.0, boundXY = 0.0;
  if constexpr (kWithVolume) {
    abxy = _mm_unpacklo_pd(ex.e01, ey.e01);
    const __m128d r = mul(ex.e23, Swapped(ey.e23));
    cross3 = low(r) - high(r);
    const __m128d largest = _mm_max_pd(_mm_max_pd(Magnitude(abxy), Magnitude(_mm_unpacklo_pd(ex.e23, ey.e23))),
                                       Magnitude(_mm_unpackhi_pd(ex.e23, ey.e23)));
    boundXY = VolumeErrorBound(low(largest), high(largest));
  }
  l01 = add(l01, mul(ey.e01, ey.e01));
  l23 = add(l23, mul(ey.e23, ey.e23));
  l45 = add(l45, mul(ey.e45, ey.e45));
  const __m128d abz = _mm_loadh_pd(_mm_load_sd(pa + 2), pb + 2), cdz = _mm_loadh_pd(_mm_load_sd(pc + 2), pd + 2);
  const __m128d x01 = component01(ey, abz, cdz), x23 = component23(ey, abz, cdz);
  const Differences ez = differences(abz, cdz);
  if constexpr (kWithVolume) {
    // RobustOrientedVolume's differences b - a, c - a, d - a are -(a-b), c-a, -(a-d): each
    // of its three products holds two of the negated ones, so every product, the sum and
    // the bound come out the same from (a-b, c-a, a-d) (a zero's sign aside, which the
    // bound's test and the exact sign both drop).
    const __m128d p = mul(ey.e23, Swapped(ez.e23)), q = mul(ez.e23, Swapped(ex.e23));
    const __m128d cross12 = _mm_sub_pd(_mm_unpacklo_pd(p, q), _mm_unpackhi_pd(p, q));
    const __m128d terms = mul(abxy, cross12);
    const double v = (low(terms) + high(terms)) + low(ez.e01) * cross3;
    const double z = std::max(std::max(std::fabs(low(ez.e01)), std::fabs(low(ez.e23))), std::fabs(high(ez.e23)));
    *volume = std::fabs(v) > boundXY * z ? v : ExactSignVolume(v, pa, pb, pc, pd);
  }
  l01 = add(l01, mul(ez.e01, ez.e01));
  l23 = add(l23, mul(ez.e23, ez.e23));
  l45 = add(l45, mul(ez.e45, ez.e45));
  const __m128d y01 = component01(ez, abx, cdx), y23 = component23(ez, abx, cdx);
  // std::max over the list in its order, as nested pairs.
  const double lmax2 =
      std::max(std::max(std::max(std::max(std::max(low(l01), high(l01)), low(l23)), high(l23)), low(l45)), high(l45));
  // s > 0 ? sqrt(s) : 0 per lane (a NaN compares false and gives 0 as well).
  auto root = [](__m128d s) { return _mm_and_pd(_mm_cmpgt_pd(s, _mm_setzero_pd()), _mm_sqrt_pd(s)); };
  auto norm = [&](__m128d nx, __m128d ny, __m128d nz) { return root(add(add(mul(nx, nx), mul(ny, ny)), mul(nz, nz))); };
  const __m128d f01 = norm(x01, y01, z01);
  const __m128d f23 = norm(x23, y23, z23);
  const double area = low(f01) + high(f01) + low(f23) + high(f23);
  // sqrtsd rounds as std::sqrt does, without its error branch (lmax2 is never negative).
  const double longest = _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(lmax2)));
  const double den = area * longest;
  if (den == 0.0) return 0.0;
  return std::clamp(kInradiusConstant * *volume / den, -1.0, 1.0);
}
#endif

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
  return IsotropicQuality<false>(pa, pb, pc, pd, &volume);
#else
  const double lmax2 = std::max({SquaredDistance3(pa, pb), SquaredDistance3(pb, pc), SquaredDistance3(pc, pa),
                                 SquaredDistance3(pa, pd), SquaredDistance3(pb, pd), SquaredDistance3(pc, pd)});
  const double area = TriangleAreaMeasure(pa, pc, pb) + TriangleAreaMeasure(pa, pd, pc) +
                      TriangleAreaMeasure(pa, pb, pd) + TriangleAreaMeasure(pb, pc, pd);
  const double den = area * std::sqrt(lmax2);
  if (den == 0.0) return 0.0;
  return std::clamp(kInradiusConstant * volume / den, -1.0, 1.0);
#endif
}

double KernelMesh::TetraVolumeAndQualityIsotropic(Kernel& k, int a, int b, int c, int d, double* quality) {
  const double* pa = VertexPoint(k.mesh, a);
  const double* pb = VertexPoint(k.mesh, b);
  const double* pc = VertexPoint(k.mesh, c);
  const double* pd = VertexPoint(k.mesh, d);
#if defined(__SSE2__)
  double volume = 0.0;
  *quality = IsotropicQuality<true>(pa, pb, pc, pd, &volume);
#else
  const double volume = RobustOrientedVolume(pa, pb, pc, pd);
  *quality = TetraQualityIsotropic(k, a, b, c, d, volume);
#endif
  return volume;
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
