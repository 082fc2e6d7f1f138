// The fourteen element quality functions of the measure sets, through the kernel: ideal
// elements, inverted and flat ones, bounds, invariance and the metric readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/geometry/exact_predicates.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/element_measures.hpp"
#include "foundation/quality/element_quality_functions.hpp"
#include "quality_fixture.hpp"

namespace kyt::kernel::test {
namespace {

enum Kind { kTetra, kPyramid, kPrism, kHex };

struct QualityFunction {
  const char* name;
  Kind kind;
  TetraQualityFunction tetra;      // kTetra
  ElementQualityFunction element;  // the others
  int metricSize;                  // the kernel the function belongs to
  bool readsMetric;                // false: invariant under uniform scaling too
  bool hasShapeFactor;             // flat elements score exactly 0
  double ideal;                    // value on the ideal element with the unit metric
};

// The equal-edge pyramid is not the ideal of the shape factor: 0.9758 to four digits.
constexpr double kPyramidShape = 0.97580;

const QualityFunction kFunctions[] = {
    {"TetraQualityIsotropic", kTetra, KernelMesh::TetraQualityIsotropic, nullptr, 1, false, true, 1.0},
    {"TetraQualityAlternate", kTetra, KernelMesh::TetraQualityAlternate, nullptr, 1, false, true, 1.0},
    {"TetraQualityMetricIsotropic", kTetra, KernelMesh::TetraQualityMetricIsotropic, nullptr, 1, true, true, 1.0},
    {"TetraQualityAnisotropic", kTetra, KernelMesh::TetraQualityAnisotropic, nullptr, 6, true, true, 1.0},
    {"TetraQualityMixed", kTetra, KernelMesh::TetraQualityMixed, nullptr, 6, false, true, 1.0},
    {"PyramidQualityIsotropic", kPyramid, nullptr, KernelMesh::PyramidQualityIsotropic, 1, false, true, kPyramidShape},
    {"PyramidQualityAnisotropic", kPyramid, nullptr, KernelMesh::PyramidQualityAnisotropic, 6, true, true,
     kPyramidShape},
    {"PyramidQualityMixed", kPyramid, nullptr, KernelMesh::PyramidQualityMixed, 6, false, false, 1.0},
    {"PrismQualityIsotropic", kPrism, nullptr, KernelMesh::PrismQualityIsotropic, 1, false, true, 1.0},
    {"PrismQualityAnisotropic", kPrism, nullptr, KernelMesh::PrismQualityAnisotropic, 6, true, true, 1.0},
    {"PrismQualityMixed", kPrism, nullptr, KernelMesh::PrismQualityMixed, 6, true, false, 1.0},
    {"HexQualityIsotropic", kHex, nullptr, KernelMesh::HexQualityIsotropic, 1, false, true, 1.0},
    {"HexQualityAnisotropic", kHex, nullptr, KernelMesh::HexQualityAnisotropic, 6, true, true, 1.0},
    {"HexQualityMixed", kHex, nullptr, KernelMesh::HexQualityMixed, 6, true, false, 1.0},
};

Points IdealElement(Kind kind) {
  switch (kind) {
    case kTetra: return RegularTetra();
    case kPyramid: return EqualEdgePyramid();
    case kPrism: return RightPrism();
    default: return UnitCube();
  }
}

// The function on `points` in a kernel whose every vertex has the unit metric (size 1,
// or the identity tensor). A tetrahedron function receives the plain volume measure.
double Evaluate(const QualityFunction& f, const Points& points) {
  ElementKernel ek(f.metricSize);
  const std::vector<int> v = ek.Add(points);
  const double unit[6] = {1, 0, 1, 0, 0, 1};
  ek.SetUniformMetric(unit);
  if (f.kind != kTetra) return f.element(ek.k(), v.data());
  const double volume = KernelMesh::TetraVolume(ek.k(), v[0], v[1], v[2], v[3]);
  return f.tetra(ek.k(), v[0], v[1], v[2], v[3], volume);
}

TEST(QualityFunctions, IdealMirroredAndFlatElements) {
  for (const QualityFunction& f : kFunctions) {
    SCOPED_TRACE(f.name);
    const Points ideal = IdealElement(f.kind);
    EXPECT_NEAR(Evaluate(f, ideal), f.ideal, f.ideal == 1.0 ? 1e-12 : 5e-5);
    EXPECT_LT(Evaluate(f, Mirror(ideal)), 0.0);
    const double flat = Evaluate(f, Flatten(ideal));
    if (f.hasShapeFactor) {
      EXPECT_EQ(flat, 0.0);
    } else {
      EXPECT_LE(flat, 0.0);
    }
  }
}

// Mirror images of the regular tetrahedron score exactly -1 with the inradius formula.
TEST(QualityFunctions, MirroredRegularTetraIsMinusOne) {
  EXPECT_NEAR(Evaluate(kFunctions[0], Mirror(RegularTetra())), -1.0, 1e-12);
}

// Heavily distorted elements (many inverted or folded) stay within [-1, 1]; for the
// tetrahedron functions the sign follows the volume, and for every function the mirror
// image of a positive element is negative.
TEST(QualityFunctions, DistortedElementsStayBoundedAndSigned) {
  std::mt19937 rng(20261226);
  for (const QualityFunction& f : kFunctions) {
    SCOPED_TRACE(f.name);
    int negative = 0;
    for (int trial = 0; trial < 300; ++trial) {
      const Points p = Jitter(IdealElement(f.kind), 0.45, rng);
      const double q = Evaluate(f, p);
      ASSERT_TRUE(std::isfinite(q));
      ASSERT_GE(q, -1.0);
      ASSERT_LE(q, 1.0);
      if (q < 0.0) ++negative;
      if (f.kind == kTetra && std::fabs(q) > 1e-9) {
        ElementKernel ek(1);
        const std::vector<int> v = ek.Add(p);
        EXPECT_EQ(q > 0.0, KernelMesh::TetraVolume(ek.k(), v[0], v[1], v[2], v[3]) > 0.0);
      }
      if (q > 1e-9) {
        EXPECT_LT(Evaluate(f, Mirror(p)), 0.0);
      }
    }
    EXPECT_GT(negative, 0) << "the distortion should invert some elements";
  }
}

TEST(QualityFunctions, InvariantUnderRigidMotionAndScaling) {
  std::mt19937 rng(7);
  const Point axis = {2.0 / 7, 3.0 / 7, 6.0 / 7};
  for (const QualityFunction& f : kFunctions) {
    SCOPED_TRACE(f.name);
    for (int trial = 0; trial < 20; ++trial) {
      const Points p = Jitter(IdealElement(f.kind), 0.2, rng);
      const double q = Evaluate(f, p);
      EXPECT_NEAR(Evaluate(f, Move(p, axis, 1.1, {5, -3, 2})), q, 1e-9);
      if (!f.readsMetric) {
        EXPECT_NEAR(Evaluate(f, Move(p, axis, -0.4, {0, 0, 0}, 1e-3)), q, 1e-9);
        EXPECT_NEAR(Evaluate(f, Move(p, axis, 2.5, {1, 1, 1}, 250.0)), q, 1e-9);
      }
    }
  }
}

// The isotropic metric quality reads the four vertex sizes: their harmonic mean when all
// are positive, their plain mean otherwise. A regular tetrahedron of edge 2 is ideal
// exactly when that mean is 2.
TEST(QualityFunctions, MetricIsotropicUsesTheMeanSize) {
  struct Case {
    const char* name;
    double sizes[4];
    bool ideal;
  };
  const Case cases[] = {
      {"equal sizes", {2, 2, 2, 2}, true},
      {"harmonic mean 2", {1, 2, 4, 4}, true},  // the plain mean 2.75 would not be ideal
      {"a zero size: plain mean 2", {0, 8.0 / 3, 8.0 / 3, 8.0 / 3}, true},
      {"sizes too small", {1, 1, 1, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElementKernel ek(1);
    const std::vector<int> v = ek.Add(Move(RegularTetra(), {0, 0, 1}, 0.0, {0, 0, 0}, 2.0));
    KernelMesh::RequestVertexMetric(ek.k());
    for (int i = 0; i < 4; ++i) ek.mesh().metric[v[i] - 1] = c.sizes[i];
    const double volume = KernelMesh::TetraVolume(ek.k(), v[0], v[1], v[2], v[3]);
    const double q = KernelMesh::TetraQualityMetricIsotropic(ek.k(), v[0], v[1], v[2], v[3], volume);
    if (c.ideal) {
      EXPECT_NEAR(q, 1.0, 1e-12);
    } else {
      EXPECT_LT(q, 0.9);
    }
  }
}

// A tetrahedron stretched three times along x is ideal in the metric that shrinks x by
// three (mean of the vertex tensors) and poor in the Euclidean measures.
TEST(QualityFunctions, AnisotropicQualityMeasuresInTheMeanTensor) {
  Points p = RegularTetra();
  for (Point& q : p) q[0] *= 3.0;
  ElementKernel ek(6);
  const std::vector<int> v = ek.Add(p);
  KernelMesh::RequestVertexMetric(ek.k());
  // Vertex tensors that differ but average to diag(1/9, 1, 1).
  const double xx[4] = {0.5 / 9, 1.5 / 9, 0.8 / 9, 1.2 / 9};
  for (int i = 0; i < 4; ++i) {
    double* m = ek.mesh().metric + 6 * (v[i] - 1);
    const double t[6] = {xx[i], 0, 1, 0, 0, 1};
    for (int c = 0; c < 6; ++c) m[c] = t[c];
  }
  const double volume = KernelMesh::TetraVolume(ek.k(), v[0], v[1], v[2], v[3]);
  EXPECT_NEAR(KernelMesh::TetraQualityAnisotropic(ek.k(), v[0], v[1], v[2], v[3], volume), 1.0, 1e-12);
  EXPECT_LT(KernelMesh::TetraQualityIsotropic(ek.k(), v[0], v[1], v[2], v[3], volume), 0.8);
  EXPECT_LT(KernelMesh::TetraQualityMixed(ek.k(), v[0], v[1], v[2], v[3], volume), 0.8);
}

// Each function grades with its own exponent vector and, when it reads the metric, the
// mean of its vertices' tensors: checked against the element measure on a distorted
// element whose vertices carry different tensors.
TEST(QualityFunctions, ExponentsAndMeanTensorPerFunction) {
  struct Case {
    const char* name;
    Kind kind;
    TetraQualityFunction tetra;
    ElementQualityFunction element;
    bool meanTensor;
    double e[6];
  };
  namespace K = KernelMesh;
  const Case cases[] = {
      {"TetraQualityAlternate", kTetra, K::TetraQualityAlternate, nullptr, false, {1, 0, 0, 0, 1, 0}},
      {"TetraQualityAnisotropic", kTetra, K::TetraQualityAnisotropic, nullptr, true, {0, 0.7, 0.3, 0, 0, 0}},
      {"TetraQualityMixed", kTetra, K::TetraQualityMixed, nullptr, false, {1, 0, 0, 1, 0, 0}},
      {"PyramidQualityIsotropic", kPyramid, nullptr, K::PyramidQualityIsotropic, false, {1, 0, 0, 0, 1, 1}},
      {"PyramidQualityAnisotropic", kPyramid, nullptr, K::PyramidQualityAnisotropic, true, {0, 1, 1, 0, 1.4, 1}},
      {"PyramidQualityMixed", kPyramid, nullptr, K::PyramidQualityMixed, false, {0, 0, 0, 1, 1, 1}},
      {"PrismQualityIsotropic", kPrism, nullptr, K::PrismQualityIsotropic, false, {1, 0, 0, 0, 3, 3}},
      {"PrismQualityAnisotropic", kPrism, nullptr, K::PrismQualityAnisotropic, true, {0, 1, 1, 0, 1.4, 1}},
      {"PrismQualityMixed", kPrism, nullptr, K::PrismQualityMixed, true, {0, 0, 1, 1, 1, 1}},
      {"HexQualityIsotropic", kHex, nullptr, K::HexQualityIsotropic, false, {2, 0, 0, 0, 4, 2}},
      {"HexQualityAnisotropic", kHex, nullptr, K::HexQualityAnisotropic, true, {0, 1, 1, 0, 1.4, 1}},
      {"HexQualityMixed", kHex, nullptr, K::HexQualityMixed, true, {0, 0, 1, 1, 1, 1}},
  };
  std::mt19937 rng(99);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Points p = Jitter(IdealElement(c.kind), 0.2, rng);
    ElementKernel ek(6);
    const std::vector<int> v = ek.Add(p);
    KernelMesh::RequestVertexMetric(ek.k());
    double mean[6] = {0, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < v.size(); ++i) {
      const double s = 0.6 + 0.2 * static_cast<double>(i);
      const double t[6] = {1.0 / (s * s), 0.1, 1.2, 0.0, -0.05, 0.9};
      for (int a = 0; a < 6; ++a) {
        ek.mesh().metric[6 * (v[i] - 1) + a] = t[a];
        mean[a] += t[a] / static_cast<double>(v.size());
      }
    }
    const double* metric = c.meanTensor ? mean : nullptr;
    const auto ptr = Pointers(p);
    const double* const* pts = ptr.data();
    const double* e = c.e;
    double expected = 0.0, actual = 0.0;
    switch (c.kind) {
      case kTetra: {
        const double volume = KernelMesh::TetraVolume(ek.k(), v[0], v[1], v[2], v[3]);
        expected = TetraQualityMeasure(pts, metric, volume, e[0], e[1], e[2], e[3], e[4]);
        actual = c.tetra(ek.k(), v[0], v[1], v[2], v[3], volume);
        break;
      }
      case kPyramid: expected = PyramidQualityMeasure(pts, metric, e[0], e[1], e[2], e[3], e[4], e[5]); break;
      case kPrism: expected = PrismQualityMeasure(pts, metric, e[0], e[1], e[2], e[3], e[4], e[5]); break;
      case kHex: expected = HexQualityMeasure(pts, metric, e[0], e[1], e[2], e[3], e[4], e[5]); break;
    }
    if (c.kind != kTetra) actual = c.element(ek.k(), v.data());
    EXPECT_NEAR(actual, expected, 1e-12);
    EXPECT_GT(std::fabs(expected), 1e-3) << "the element should not be degenerate";
  }
}

// The isotropic quality and the plain volume share their coordinate differences between
// terms, and so do the two measured together; the meshes written depend on every bit of
// both, so they must equal the defining formulas (TriangleAreaMeasure, SquaredDistance3,
// OrientedVolume with its error bound) to the bit. Coordinates from a small set make
// repeated, opposite and zero differences (signed zeros included), flat and collapsed
// elements, and far offsets.
TEST(QualityFunctions, IsotropicQualityAndVolumeMatchTheirFormulasToTheBit) {
  auto volumeFormula = [](const double* a, const double* b, const double* c, const double* d) {
    const double v = OrientedVolume(a, b, c, d);
    double x = 0.0, y = 0.0, z = 0.0;
    for (const double* p : {b, c, d}) {
      x = std::max(x, std::fabs(p[0] - a[0]));
      y = std::max(y, std::fabs(p[1] - a[1]));
      z = std::max(z, std::fabs(p[2] - a[2]));
    }
    if (std::fabs(v) > exact::kOrientBound * 6.0 * x * y * z) return v;
    const int sign = OrientationSign(a, b, c, d);
    return sign == 0 ? 0.0 : (sign > 0 ? std::fabs(v) : -std::fabs(v));
  };
  auto qualityFormula = [](const double* pa, const double* pb, const double* pc, const double* pd, double volume) {
    const double lmax2 = std::max({SquaredDistance3(pa, pb), SquaredDistance3(pb, pc), SquaredDistance3(pc, pa),
                                   SquaredDistance3(pa, pd), SquaredDistance3(pb, pd), SquaredDistance3(pc, pd)});
    const double area = TriangleAreaMeasure(pa, pc, pb) + TriangleAreaMeasure(pa, pd, pc) +
                        TriangleAreaMeasure(pa, pb, pd) + TriangleAreaMeasure(pb, pc, pd);
    const double den = area * std::sqrt(lmax2);
    if (den == 0.0) return 0.0;
    return std::clamp(4.898979485566356 * volume / den, -1.0, 1.0);
  };
  const double values[] = {0.0, -0.0, 1.0, -1.0, 0.5, 3.0, 1e-8, 1e6, 1e6 + 0.5, -2.5e5, 0.1, 1.0 / 3.0};
  std::mt19937 rng(20261230);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(values)) - 1);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  int checked = 0, flat = 0;
  for (int trial = 0; trial < 6000; ++trial) {
    Points p(4);
    for (Point& q : p)
      for (double& x : q) x = values[pick(rng)];
    if (trial % 3 == 1) {
      // Near-regular elements far from the origin: rounding in every difference.
      const double offset = values[pick(rng)];
      p = RegularTetra();
      for (Point& q : p)
        for (double& x : q) x = offset + x + jitter(rng);
    }
    ElementKernel ek(1);
    const std::vector<int> v = ek.Add(p);
    const double* x[4] = {p[0].data(), p[1].data(), p[2].data(), p[3].data()};
    const double volume = KernelMesh::TetraVolume(ek.k(), v[0], v[1], v[2], v[3]);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(volume), std::bit_cast<std::uint64_t>(volumeFormula(x[0], x[1], x[2], x[3])))
        << "trial " << trial;
    const double q = KernelMesh::TetraQualityIsotropic(ek.k(), v[0], v[1], v[2], v[3], volume);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(q), std::bit_cast<std::uint64_t>(qualityFormula(x[0], x[1], x[2], x[3], volume)))
        << "trial " << trial;
    // Both measured together, from one set of differences: the same two values.
    double together = 0.0;
    const double both = KernelMesh::TetraVolumeAndQualityIsotropic(ek.k(), v[0], v[1], v[2], v[3], &together);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(both), std::bit_cast<std::uint64_t>(volume)) << "trial " << trial;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(together), std::bit_cast<std::uint64_t>(q)) << "trial " << trial;
    ++checked;
    flat += volume == 0.0 ? 1 : 0;
  }
  EXPECT_EQ(checked, 6000);
  EXPECT_GT(flat, 20) << "the table should make flat elements";
}

}  // namespace
}  // namespace kyt::kernel::test
