// The memo of failed shell searches: a swapper given one answers every search exactly as
// one without (result, chosen triangulation, generator state) while points move, bars and
// modes change; refusals by the rest of the mesh are never remembered.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/connectivity/work_sets.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/shells/shell_fixture.hpp"
#include "kernel/operations/shells/shell_search_memo.hpp"

namespace kyt::kernel::shelltest {
namespace {

int g_volumeCalls = 0;
double CountingVolume(Kernel& k, int a, int b, int c, int d) {
  ++g_volumeCalls;
  return OrientedVolume(P(k, a), P(k, b), P(k, c), P(k, d));
}

// The shell's cached measures after its points moved.
void Refresh(ShellKernel& s) {
  for (int t = 1; t <= s.k().mesh.tetraCount; ++t) {
    KernelMesh::ComputeCachedTetraMeasure(s.k(), t);
    KernelMesh::ComputeCachedTetraQuality(s.k(), t);
  }
}

struct Outcome {
  int found, chosen;
  std::uint32_t rng;
  int volumeCalls;
};

Outcome SearchWith(ShellKernel& s, ShellSwapper& swapper, const ShellSwapOptions& o, std::uint32_t rng) {
  s.k().mesh.options.rngState = rng;
  swapper.Reset();
  swapper.a = 1;
  swapper.b = 2;
  int built = 0;
  EXPECT_EQ(swapper.BuildShell(&built), 0);
  EXPECT_EQ(built, 1);
  g_volumeCalls = 0;
  int found = -1;
  EXPECT_EQ(swapper.SearchTriangulation(&o, &found), 0);
  return {found, swapper.chosenTriangulation, s.k().mesh.options.rngState, g_volumeCalls};
}

TEST(ShellSearchMemo, AnswersAsTheSearchWhilePointsMoveAndBarsChange) {
  int hits = 0, failures = 0, successes = 0;
  for (int n = 4; n <= 8; ++n) {
    ShellKernel s;
    std::mt19937 rng(31 * n);
    BuildClosedShell(s.k(), n, rng);
    Prepare(s.k());
    s.Bind();
    s.k().measures.volume = &CountingVolume;
    ShellSearchMemo memo;
    ShellSwapper memoed(s.k(), 11);
    memoed.searchMemo = &memo;
    // Each ring vertex sits at its own place or pulled onto the axis (a concave ring where
    // many triangulations fold); both places come back, so the memo is asked again.
    std::vector<std::array<double, 3>> home, pulled;
    for (int v = 3; v < 3 + n; ++v) {
      const double* p = P(s.k(), v);
      home.push_back({p[0], p[1], p[2]});
      pulled.push_back({0.05 * p[0], 0.05 * p[1], p[2]});
    }
    const ShellSwapOptions options[] = {
        {.qualityFactor = 0.01, .maxRing = 11, .flags = kShellFirstAcceptableFromRandom},
        {.qualityFactor = 1.01, .maxRing = 11, .flags = kShellFirstAcceptableFromRandom},
        {.qualityFactor = 3.0, .maxRing = 11},
        {.volumeFloor = 0.05, .maxRing = 11, .flags = kShellFirstAcceptable},
    };
    for (int step = 0; step < 120; ++step) {
      const int v = static_cast<int>(rng() % n);
      const auto& to = rng() % 2 != 0 ? home[v] : pulled[v];
      double* p = VertexPoint(s.k().mesh, 3 + v);
      for (int j = 0; j < 3; ++j) p[j] = to[j];
      Refresh(s);
      const ShellSwapOptions& o = options[rng() % 4];
      const std::uint32_t state = rng() & 0x7fffffffu;
      const Outcome plain = SearchWith(s, *s.swapper, o, state);
      const Outcome fast = SearchWith(s, memoed, o, state);
      ASSERT_EQ(fast.found, plain.found) << "n " << n << " step " << step;
      ASSERT_EQ(fast.chosen, plain.chosen) << "n " << n << " step " << step;
      ASSERT_EQ(fast.rng, plain.rng) << "n " << n << " step " << step;
      hits += fast.volumeCalls == 0 && plain.volumeCalls > 0 ? 1 : 0;
      (plain.found != 0 ? successes : failures) += 1;
    }
  }
  // Not a vacuous comparison: both answers occur, and failures were answered unmeasured.
  EXPECT_GT(successes, 50);
  EXPECT_GT(failures, 50);
  EXPECT_GT(hits, 20);
}

// A failure caused by the key edges of the rest of the mesh is not remembered: once the
// keys are gone the same search finds its triangulation.
TEST(ShellSearchMemo, RefusalsByForbiddenEdgesAreNotRemembered) {
  ShellKernel s;
  std::mt19937 rng(5);
  BuildClosedShell(s.k(), 5, rng);
  Prepare(s.k());
  s.Bind();
  ShellSearchMemo memo;
  s.swapper->searchMemo = &memo;
  const ShellSwapOptions o{.qualityFactor = 1e-3, .maxRing = 11, .flags = kShellRefuseKeyEdge};
  ASSERT_EQ(s.Build(), 1);
  ASSERT_EQ(s.Search(o), 1);
  // Every diagonal of the pentagon forbidden: no triangulation is left.
  const std::vector<int> ring = Ring(*s.swapper);
  ASSERT_EQ(KernelMesh::ResetKeyTables(s.k()), 0);
  for (int i = 0; i < 5; ++i) {
    const int pair[2] = {ring[i], ring[(i + 2) % 5]};
    ASSERT_EQ(KernelMesh::AddEdgeKey(s.k(), pair), 0);
  }
  ASSERT_EQ(s.Build(), 1);
  EXPECT_EQ(s.Search(o), 0);
  EXPECT_EQ(memo.Size(), 0);
  ASSERT_EQ(KernelMesh::ResetKeyTables(s.k()), 0);
  ASSERT_EQ(s.Build(), 1);
  EXPECT_EQ(s.Search(o), 1);
}

}  // namespace
}  // namespace kyt::kernel::shelltest
