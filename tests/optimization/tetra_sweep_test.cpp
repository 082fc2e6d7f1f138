// The sweeps' scans of the cached qualities: the tetrahedron each finds is the one a
// plain walk one by one finds, from every start, whatever the runs of qualities above
// the bound, the bound met exactly and NaN (never above the bound) among them.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "optimization/tetra_sweep.hpp"

namespace kyt::volume {
namespace {

TEST(TetraSweepTest, QualityScansFindWhatAWalkOneByOneFinds) {
  std::mt19937 random(11);
  const double hi = 0.5;
  for (const double share : {0.0, 0.02, 0.3, 1.0}) {  // of the qualities not above hi
    SCOPED_TRACE(share);
    std::vector<double> q(83);
    std::bernoulli_distribution low(share);
    std::uniform_int_distribution<int> kind(0, 3);
    for (double& x : q) {
      const int k = kind(random);
      x = !low(random) ? 0.9 : k == 0 ? std::nan("") : k == 1 ? hi : 0.1;
    }
    kernel::MeshStore m{};
    m.tetraQualities = q.data();
    const int count = static_cast<int>(q.size());
    for (int from = 0; from <= count + 1; ++from) {
      int next = std::max(from, 1);
      while (next <= count && q[next - 1] > hi) ++next;
      if (from >= 1) {
        EXPECT_EQ(sweep::NextQualityNotAbove(m, from, count, hi), next) << from;
      }
      int previous = std::min(from, count);
      while (previous >= 1 && q[previous - 1] > hi) --previous;
      if (from <= count) {
        EXPECT_EQ(sweep::PreviousQualityNotAbove(m, from, hi), previous) << from;
      }
    }
  }
}

}  // namespace
}  // namespace kyt::volume
