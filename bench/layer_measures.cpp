// Cost of the shape measures that judge every candidate layer element: prism and
// hexahedron qualities with every factor on, the quadrangle corner-angle quality and the
// prism growth ratio, over clouds of jittered elements.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "volume/boundary_layers/measures/layer_element_measures.hpp"

namespace {

constexpr int kElementCount = 4096;

// kElementCount copies of the element with `n` corners, each corner jittered.
std::vector<double> Cloud(const double (*corners)[3], int n) {
  std::mt19937 rng(139);
  // Each coordinate moves by at most 0.15, so a unit edge keeps an extent between 0.7 and 1.3
  // along its own axis: shapes vary without its ends swapping places.
  std::uniform_real_distribution<double> jitter(-0.15, 0.15);
  std::vector<double> x(static_cast<std::size_t>(kElementCount) * n * 3);
  for (int e = 0; e < kElementCount; ++e) {
    for (int i = 0; i < n; ++i) {
      // An element's corners are contiguous, three doubles each: with n = 6, corner 2 of element 1
      // starts at (6 + 2) * 3 = 24. The benchmarks' strides of 18, 24 and 12 rely on this.
      for (int c = 0; c < 3; ++c) x[(e * n + i) * 3 + c] = corners[i][c] + jitter(rng);
    }
  }
  return x;
}

// Equilateral base of side 1 (height sqrt(3) / 2), then the top in the same order, so corner i + 3
// lies one unit above corner i.
constexpr double kPrism[6][3] = {{0, 0, 0}, {1, 0, 0}, {0.5, 0.8660254037844386, 0},
                                 {0, 0, 1}, {1, 0, 1}, {0.5, 0.8660254037844386, 1}};
constexpr double kHexa[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

void BM_PrismShapeQuality(benchmark::State& state) {
  const std::vector<double> x = Cloud(kPrism, 6);
  int e = 0;
  for (auto _ : state) {
    const double* p = x.data() + 18 * e;
    benchmark::DoNotOptimize(
        kyt::volume::PrismShapeQuality(p, p + 3, p + 6, p + 9, p + 12, p + 15, 1.0, 1.0, 1.0));
    e = (e + 1) % kElementCount;
  }
}
BENCHMARK(BM_PrismShapeQuality);

void BM_HexaShapeQuality(benchmark::State& state) {
  const std::vector<double> x = Cloud(kHexa, 8);
  int e = 0;
  for (auto _ : state) {
    const double* p = x.data() + 24 * e;
    benchmark::DoNotOptimize(kyt::volume::HexaShapeQuality(p, p + 3, p + 6, p + 9, p + 12, p + 15, p + 18, p + 21,
                                                           1.0, 1.0, 1.0));
    e = (e + 1) % kElementCount;
  }
}
BENCHMARK(BM_HexaShapeQuality);

void BM_QuadShapeQuality(benchmark::State& state) {
  // Takes only the first four hexahedron corners, the bottom square in ring order, so reordering
  // those rows would change this benchmark too. The jitter also moves z, so the quadrangles are
  // generally not planar.
  const std::vector<double> x = Cloud(kHexa, 4);
  int e = 0;
  for (auto _ : state) {
    const double* p = x.data() + 12 * e;
    benchmark::DoNotOptimize(kyt::volume::QuadShapeQuality(p, p + 3, p + 6, p + 9, 0.0, 1.0));
    e = (e + 1) % kElementCount;
  }
}
BENCHMARK(BM_QuadShapeQuality);

void BM_PrismGrowthRatio(benchmark::State& state) {
  const std::vector<double> x = Cloud(kPrism, 6);
  int e = 0;
  for (auto _ : state) {
    const double* p = x.data() + 18 * e;
    benchmark::DoNotOptimize(kyt::volume::PrismGrowthRatio(p, p + 3, p + 6, p + 9, p + 12, p + 15));
    // Visits all 4096 prisms before repeating: the last starts at 18 * 4095 = 73710 and ends at
    // 73728, the vector's size.
    e = (e + 1) % kElementCount;
  }
}
BENCHMARK(BM_PrismGrowthRatio);

}  // namespace
