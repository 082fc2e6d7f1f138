// The kernel's pseudo-random draws.
#include <gtest/gtest.h>

#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {
namespace {

// The recurrence in 64-bit arithmetic: next = (12345 - s * 1043968403) mod 2^32, then
// bit 31 cleared (2^32 * 1043968403 is added to stay positive).
std::uint32_t Next(std::uint32_t s) {
  const std::uint64_t a = 1043968403ull;
  // Nothing wraps in 64 bits: the factor is below 2^30, so the shifted term and the product are
  // both below 2^62. The added multiple of 2^32 vanishes in the modulo.
  const std::uint64_t wide = 12345ull + (a << 32) - static_cast<std::uint64_t>(s) * a;
  return static_cast<std::uint32_t>(wide % (1ull << 32)) & 0x7fffffffu;
}

TEST(KernelRandomTest, DrawsFollowTheRecurrence) {
  Kernel k;
  // From state 0 the product is zero, which leaves the constant 12345 as the first draw.
  EXPECT_EQ(KernelMesh::NextRandom(k), 12345u);
  EXPECT_EQ(k.mesh.options.rngState, 12345u);
  std::uint32_t s = 12345u;
  for (int i = 0; i < 1000; ++i) {
    s = Next(s);
    ASSERT_EQ(KernelMesh::NextRandom(k), s);
    ASSERT_LT(s, 0x80000000u);
  }
}

TEST(KernelRandomTest, BoundaryProbabilitiesAndTinyRangesDoNotDraw) {
  Kernel k;
  // Any draw would overwrite this state, so finding 99 at the end proves that none of the calls
  // drew.
  k.mesh.options.rngState = 99;
  EXPECT_EQ(KernelMesh::RandomAccept(k, 0.0), 0);
  EXPECT_EQ(KernelMesh::RandomAccept(k, -3.0), 0);
  EXPECT_EQ(KernelMesh::RandomAccept(k, 1.0), 1);
  EXPECT_EQ(KernelMesh::RandomAccept(k, 7.0), 1);
  EXPECT_EQ(KernelMesh::RandomIndex(k, 1), 0);
  EXPECT_EQ(KernelMesh::RandomIndex(k, 0), 0);
  EXPECT_EQ(KernelMesh::RandomIndex(k, -4), 0);
  EXPECT_EQ(k.mesh.options.rngState, 99u);
}

TEST(KernelRandomTest, AcceptanceComparesWithTheDrawnFraction) {
  // From state 0 the draw is 12345: fraction 0.012345.
  struct Row {
    double p;
    int accepted;
  };
  // An equal fraction is accepted and 0.0123, just below it, is refused. Each row gets a new
  // kernel so that its draw is 12345 again.
  for (const Row& row : {Row{0.5, 1}, Row{0.012345, 1}, Row{0.0123, 0}, Row{0.01, 0}}) {
    Kernel k;
    EXPECT_EQ(KernelMesh::RandomAccept(k, row.p), row.accepted) << row.p;
    EXPECT_EQ(k.mesh.options.rngState, 12345u);
  }
  // Over many draws the answer of 0.5 is exactly "fraction at most 0.5".
  Kernel k;
  std::uint32_t s = 0;
  for (int i = 0; i < 500; ++i) {
    s = Next(s);
    ASSERT_EQ(KernelMesh::RandomAccept(k, 0.5), (s % 1000000u) / 1e6 <= 0.5 ? 1 : 0);
  }
}

TEST(KernelRandomTest, IndexIsTheDrawModuloN) {
  Kernel k;
  // 12345 % 1000 = 345; the next draw then continues from state 12345.
  EXPECT_EQ(KernelMesh::RandomIndex(k, 1000), 345);
  const std::uint32_t s = Next(12345u);
  EXPECT_EQ(KernelMesh::RandomIndex(k, 7), static_cast<int>(s % 7));
}

TEST(KernelRandomTest, ForkDrawsFromItsOwnCopy) {
  Kernel master;
  KernelMesh::PushProcessId(master, 1);
  master.params.verbose.Set(0);
  // Two draws move the state off zero; a fork that started afresh would draw 12345 and fail the
  // comparison below.
  KernelMesh::NextRandom(master);
  KernelMesh::NextRandom(master);
  auto fork = master.Fork();
  const std::uint32_t fromFork = KernelMesh::NextRandom(*fork);
  EXPECT_EQ(KernelMesh::NextRandom(master), fromFork);
  // The extra draw advances the fork alone, so the two states part.
  KernelMesh::NextRandom(*fork);
  EXPECT_NE(fork->mesh.options.rngState, master.mesh.options.rngState);
}

}  // namespace
}  // namespace kyt::kernel
