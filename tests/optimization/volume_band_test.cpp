// The quality-band optimisation read through its messages on perturbed lattices, and its
// tetrahedron worker's point insertion counted by the kernel's operation counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/kernel/kernel_random.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/volume_fixtures.hpp"
#include "optimization/volume_optimizer.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
using test::Lattice;
namespace KernelMesh = kernel::KernelMesh;

// The numbers of the band messages of one call.
struct BandMessage {
  double a = 0, b = 0;
  int m = 0, target = 0;
};

std::vector<BandMessage> CountingMessages(const Lattice& l) {
  std::vector<BandMessage> out;
  for (const std::string& text : test::Texts(l.capture)) {
    if (text.rfind("number of elements between ", 0) != 0) continue;
    BandMessage b;
    int vertices = 0;
    double r = 0, d = 0;
    EXPECT_EQ(std::sscanf(text.c_str(),
                          "number of elements between %lf and %lf: %d tetra, %d vertices (target = %d, "
                          "remaing_interval_ratio = %lf, max_reduction_ratio = %lf)",
                          &b.a, &b.b, &b.m, &vertices, &b.target, &r, &d),
              7)
        << text;
    out.push_back(b);
  }
  return out;
}

std::vector<std::string> OptimizationMessages(const Lattice& l) {
  std::vector<std::string> out;
  for (const std::string& text : test::Texts(l.capture)) {
    if (text.rfind("optimization between ", 0) == 0) out.push_back(text);
  }
  return out;
}

// The band of the "optimization between" message.
std::pair<double, double> FinalBand(const Lattice& l) {
  const std::vector<std::string> lines = OptimizationMessages(l);
  EXPECT_EQ(lines.size(), 1u);
  double a = -1, b = -1;
  if (!lines.empty()) {
    EXPECT_EQ(std::sscanf(lines[0].c_str(), "optimization between %lf and %lf", &a, &b), 2);
  }
  return {a, b};
}

int LiveTetraCount(const Kernel& k) { return test::LiveTetraCount(k); }

TEST(QualityBandTest, TheTargetFollowsTheEligibleCount) {
  for (const double factor : {0.001, 0.1}) {
    SCOPED_TRACE(factor);
    Lattice l(4, 0.3);
    l.k().params.verbose.Set(2);
    const int n = LiveTetraCount(l.k());
    const int expected = std::max(3, static_cast<int>(std::trunc(std::pow(n, 0.87) * factor)));
    VolumeOptimizer optimizer(l.k());
    EXPECT_EQ(optimizer.OptimizeQualityBand(0, 0.0, 0.1, factor, 1.0, 3.0, &PassBand), 0);
    const std::vector<BandMessage> messages = CountingMessages(l);
    ASSERT_FALSE(messages.empty());
    for (const BandMessage& m : messages) EXPECT_EQ(m.target, expected);
    EXPECT_MESH_VALID(l.k());
  }
}

TEST(QualityBandTest, GradationAndTheOpenEnds) {
  {
    Lattice l;
    l.k().params.verbose.Set(2);
    l.k().mesh.options.volumeGradation = 3.0;
    VolumeOptimizer optimizer(l.k());
    EXPECT_EQ(optimizer.OptimizeQualityBand(0, 0.0, 0.1, 0.001, 0.0, 3.0, &PassBand), 0);
    const std::vector<BandMessage> messages = CountingMessages(l);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].a, 0.0);
    EXPECT_EQ(messages[0].b, 0.05);
  }
  {
    // Bounds 1 and 0: every eligible tetrahedron is in the band.
    Lattice l;
    l.k().params.verbose.Set(2);
    const int n = LiveTetraCount(l.k());
    VolumeOptimizer optimizer(l.k());
    EXPECT_EQ(optimizer.OptimizeQualityBand(0, 0.0, 1.0, 100.0, 0.8, 1.0, &PassBand), 0);
    const std::vector<BandMessage> messages = CountingMessages(l);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].m, n);
    EXPECT_MESH_VALID(l.k());
  }
}

TEST(QualityBandTest, NarrowingStopsAtTheReductionRatio) {
  const struct {
    double factor, ratio;
    int maxCountingMessages;  // 0: more than one
    double smallestUpper;
  } cases[] = {
      {100.0, 1.0, 1, 1.0},  // the band holds fewer than the target: not narrowed
      {0.001, 0.0, 1, 1.0},  // ratio 0: the given band
      {0.001, 0.8, 0, 0.2},  // never below 20 % of its width
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.factor) + " " + std::to_string(c.ratio));
    Lattice l;
    l.k().params.verbose.Set(2);
    VolumeOptimizer optimizer(l.k());
    EXPECT_EQ(optimizer.OptimizeQualityBand(0, 0.0, 1.0, c.factor, c.ratio, 1.0, &PassBand), 0);
    const std::vector<BandMessage> messages = CountingMessages(l);
    if (c.maxCountingMessages == 1) {
      EXPECT_EQ(messages.size(), 1u);
    } else {
      EXPECT_GT(messages.size(), 1u);
    }
    const auto [a, b] = FinalBand(l);
    EXPECT_EQ(a, 0.0);
    if (c.smallestUpper == 1.0) {
      EXPECT_EQ(b, 1.0);
    } else {
      EXPECT_GE(b, c.smallestUpper - 1e-5);
      EXPECT_LT(b, 1.0);
    }
  }
}

TEST(QualityBandTest, TheOtherDomainStaysAndTheMinimumQualityDoesNotFall) {
  Lattice l(4, 0.35);
  Kernel& k = l.k();
  ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    double x = 0.0;
    for (int i = 0; i < 4; ++i) x += k.mesh.coordinates[3 * (k.mesh.tetraVertices[4 * (t - 1) + i] - 1)];
    k.mesh.tetraByteStamps[t] = x / 4.0 < 2.0 ? 1 : 2;
  }
  const auto own = test::TetraPositions(k, 1);
  const auto other = test::TetraPositions(k, 2);
  const double before = l.MinQuality();
  VolumeOptimizer optimizer(k);
  for (const double upper : {0.1, 0.4, 0.7}) {
    EXPECT_EQ(optimizer.OptimizeQualityBand(1, 0.0, upper, 0.1, 1.0, 11.0, &PassBand), 0);
  }
  EXPECT_EQ(test::TetraPositions(k, 2), other);
  EXPECT_NE(test::TetraPositions(k, 1), own);
  EXPECT_GE(l.MinQuality(), before);
  EXPECT_MESH_VALID(k);
  test::ExpectAllPositive(k);
}

// The tetra count and upper bound of the last "optimization between" message.
std::pair<int, double> LastBand(const Lattice& l) {
  const std::vector<std::string> lines = OptimizationMessages(l);
  double a = -1, b = -1;
  int m = -1;
  EXPECT_FALSE(lines.empty());
  if (!lines.empty()) {
    EXPECT_EQ(std::sscanf(lines.back().c_str(), "optimization between %lf and %lf: %d", &a, &b, &m), 3);
  }
  return {m, b};
}

TEST(QualityBandTest, ALinkedEmptyBandVouchesForTheBandsItCoversOnly) {
  Lattice l(4, 0.3);
  const double low = l.MinQuality() / 2.0;
  VolumeOptimizer optimizer(l.k());
  VolumeOptimizer::BandChain chain;
  EXPECT_EQ(optimizer.OptimizeQualityBand(0, 0.0, low, 0.1, 1.0, 3.0, &PassBand, &chain), 0);
  EXPECT_TRUE(chain.linked);
  EXPECT_TRUE(chain.empty);
  EXPECT_EQ(chain.b, low);
  EXPECT_EQ(LastBand(l).first, 0);
  // Trusted as given: a record of a band the caller says is empty skips the sweep even
  // where the mesh holds tetrahedra, so the cases below show where it is not used.
  const struct {
    VolumeOptimizer::BandChain record;
    int stamp;
    double upper;
    int verbose;
    bool skipped;
  } cases[] = {
      {{true, true, 0, 0.0, 1.0}, 0, 0.9, -1, true},    // covered: no sweep, no tetrahedron
      {{true, true, 0, 0.0, 0.5}, 0, 0.9, -1, false},   // a wider band sweeps
      {{true, true, 1, 0.0, 1.0}, 0, 0.9, -1, false},   // another stamp
      {{true, true, 0, 0.1, 1.0}, 0, 0.9, -1, false},   // another lower bound
      {{true, false, 0, 0.0, 1.0}, 0, 0.9, -1, false},  // the last band was not empty
      {{false, true, 0, 0.0, 1.0}, 0, 0.9, -1, false},  // not linked: the mesh may have changed
      {{true, true, 0, 0.0, 1.0}, 0, 0.9, 2, false},    // "verbose" 2 counts the eligible tetrahedra
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.record.linked << " " << c.record.empty << " " << c.record.stamp << " "
                                    << c.record.a << " " << c.record.b << " verbose " << c.verbose);
    Lattice fresh(4, 0.3);
    if (c.verbose >= 0) fresh.k().params.verbose.Set(c.verbose);
    VolumeOptimizer o(fresh.k());
    VolumeOptimizer::BandChain record = c.record;
    EXPECT_EQ(o.OptimizeQualityBand(c.stamp, 0.0, c.upper, 0.1, 1.0, 3.0, &PassBand, &record), 0);
    const int found = LastBand(fresh).first;
    EXPECT_TRUE(record.linked);  // the next band may follow this one
    if (c.skipped) {
      EXPECT_EQ(found, 0);
      EXPECT_TRUE(record.empty);
      EXPECT_EQ(record.b, 1.0);  // the record keeps the band it vouches for
      EXPECT_TRUE(CountingMessages(fresh).empty());
    } else {
      EXPECT_GT(found, 0);
      EXPECT_FALSE(record.empty);  // this band was not empty
    }
    EXPECT_MESH_VALID(fresh.k());
  }
}

// The same vertices at the same places, the same tetrahedra, and the same next random draw.
void ExpectSameMeshAndNextDraw(Lattice& a, Lattice& b) {
  const kernel::MeshStore& ma = a.k().mesh;
  const kernel::MeshStore& mb = b.k().mesh;
  ASSERT_EQ(ma.vertexCount, mb.vertexCount);
  ASSERT_EQ(ma.tetraCount, mb.tetraCount);
  EXPECT_TRUE(std::equal(ma.coordinates, ma.coordinates + 3L * ma.vertexCount, mb.coordinates));
  EXPECT_TRUE(std::equal(ma.tetraVertices, ma.tetraVertices + 4L * ma.tetraCount, mb.tetraVertices));
  EXPECT_EQ(KernelMesh::NextRandom(a.k()), KernelMesh::NextRandom(b.k()));
}

// The memo of failed operations, the reuse of sweeps, and linked bands that keep what the
// band before them found (its memo, its sweeps): the same mesh, and the same random draws,
// as bands that ask the mesh every time. In the second row of factors every other band has
// the floor target whatever its count (its first sweep does not count the eligible
// tetrahedra), so a band that needs the count follows one whose sweep has none.
TEST(QualityBandTest, TheMemoAndLinkedBandsGiveTheMeshOfBandsThatAskAgain) {
  const double uppers[] = {0.1, 0.4, 0.4, 0.7, 1e-6, 1e-6, 0.7, 0.5};
  const double rows[][2] = {{0.1, 0.1}, {1e-5, 0.1}};
  for (const auto& [n, perturb] : {std::pair{4, 0.35}, std::pair{5, 0.4}, std::pair{6, 0.3}}) {
    for (const auto& factors : rows) {
      SCOPED_TRACE(testing::Message() << n << " cubes a side, perturbed " << perturb << ", factors " << factors[0]);
      auto run = [&](bool linked) {
        auto l = std::make_unique<Lattice>(n, perturb);
        VolumeOptimizer optimizer(l->k());
        optimizer.UseFailureMemo(linked);
        optimizer.UseSweepMemo(linked);
        VolumeOptimizer::BandChain chain;
        int i = 0;
        for (const double upper : uppers) {
          const double factor = factors[i++ % 2];
          EXPECT_EQ(
              optimizer.OptimizeQualityBand(0, 0.0, upper, factor, 1.0, 11.0, &PassBand, linked ? &chain : nullptr), 0);
        }
        return l;
      };
      const auto a = run(true), b = run(false);
      ExpectSameMeshAndNextDraw(*a, *b);
      Lattice untouched(n, perturb);
      EXPECT_NE(test::TetraPositions(a->k(), 0), test::TetraPositions(untouched.k(), 0));  // the bands did work
      EXPECT_MESH_VALID(a->k());
    }
  }
}

// Linked bands that do not try again an insertion that failed in the same surroundings:
// fewer cavities, and here (where no repeat would have found a point) the mesh and the
// random draws of bands that try every insertion in full.
TEST(QualityBandTest, LinkedBandsSkipTheInsertionsThatFailedInTheSameSurroundings) {
  const double uppers[] = {0.4, 0.4, 0.4, 0.5, 0.5, 0.7};
  bool skipped = false;
  for (const auto& [n, perturb] : {std::pair{4, 0.35}, std::pair{5, 0.4}, std::pair{6, 0.3}}) {
    SCOPED_TRACE(testing::Message() << n << " cubes a side, perturbed " << perturb);
    auto run = [&](bool memo, int* cavities) {
      auto l = std::make_unique<Lattice>(n, perturb);
      VolumeOptimizer optimizer(l->k());
      optimizer.UseInsertionMemo(memo);
      VolumeOptimizer::BandChain chain;
      const int before = l->k().mesh.counters.cavityBuildTried;
      for (const double upper : uppers) {
        EXPECT_EQ(optimizer.OptimizeQualityBand(0, 0.0, upper, 0.1, 1.0, 11.0, &PassBand, &chain), 0);
      }
      *cavities = l->k().mesh.counters.cavityBuildTried - before;
      return l;
    };
    int withMemo = 0, without = 0;
    const auto a = run(true, &withMemo), b = run(false, &without);
    ExpectSameMeshAndNextDraw(*a, *b);
    EXPECT_LE(withMemo, without);
    skipped = skipped || withMemo < without;
    EXPECT_MESH_VALID(a->k());
  }
  EXPECT_TRUE(skipped);  // some band met a repeat
}

TEST(QualityBandTest, WithoutSettingsOrOutTheWorkersRefuse) {
  Lattice l(1, 0.0);
  VolumeOptimizer optimizer(l.k());
  int out = 7;
  EXPECT_EQ(optimizer.OptimizeVertex(1, 0, nullptr, &out), -1);
  EXPECT_EQ(optimizer.OptimizeVertex(1, 0, &PassBand, nullptr), -1);
  EXPECT_EQ(optimizer.OptimizeTetra(1, 0, nullptr, 3.0, &out), -1);
  EXPECT_EQ(optimizer.OptimizeTetra(1, 0, &PassBand, 3.0, nullptr), -1);
  EXPECT_EQ(optimizer.OptimizeQualityBand(0, 0.0, 1.0, 0.1, 1.0, 1.0, nullptr), -1);
  EXPECT_EQ(out, 7);
}

// ---- the tetrahedron worker's insertion

// Insertion alone: no re-star before it, no clean-up operator after it.
VolumePassSettings InsertionOnly() {
  VolumePassSettings s = PassBand;
  s.passOptions = kPassInsert;
  return s;
}

// The interior tetrahedron of the lattice's middle cube (its four vertices inner).
int MiddleTetra(const Kernel& k) {
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    bool inner = true;
    for (int i = 0; i < 4; ++i) {
      inner = inner && KernelMesh::VertexKind(k, k.mesh.tetraVertices[4 * (t - 1) + i]) != kernel::kKindSurface;
    }
    if (inner) return t;
  }
  return 0;
}

TEST(OptimizeTetraTest, ThreeProvisionalVerticesGetNoPoint) {
  Lattice l;
  Kernel& k = l.k();
  const int t = MiddleTetra(k);
  ASSERT_NE(t, 0);
  for (int i = 0; i < 3; ++i) {
    std::uint8_t& flags = k.mesh.vertexFlags[k.mesh.tetraVertices[4 * (t - 1) + i] - 1];
    flags = static_cast<std::uint8_t>((flags & ~kernel::kVertexKindMask) | kernel::kKindProvisional);
  }
  const auto before = test::TetraPositions(k, 0);
  const int vertices = k.mesh.vertexCount;
  const kernel::OperationCounters counters = k.mesh.counters;
  VolumePassSettings s = InsertionOnly();
  s.passOptions |= kPassMove | kPassCollapse;  // the clean-up would move and collapse
  VolumeOptimizer optimizer(k);
  int improved = 5;
  EXPECT_EQ(optimizer.OptimizeTetra(t, 0, &s, 71.0, &improved), 0);
  EXPECT_EQ(improved, 0);
  EXPECT_EQ(k.mesh.vertexCount, vertices);
  EXPECT_EQ(test::TetraPositions(k, 0), before);
  EXPECT_EQ(k.mesh.counters.ballBuildTried, counters.ballBuildTried);  // no clean-up
  EXPECT_EQ(k.mesh.counters.cavityBuildTried, counters.cavityBuildTried);
}

TEST(OptimizeTetraTest, AnIsolatedTetrahedronTriesItsCentroidOnceThenRandomly) {
  auto kernel = test::NewQuietKernel();
  Kernel& k = *kernel;
  k.params.version.Set(6);
  test::BuildSingleTetra(k, kernel::kKindSurface);
  test::PrepareOperatorArrays(k);
  test::AddHullTriangles(k);
  ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
  const auto before = test::TetraPositions(k, 0);
  VolumePassSettings s = InsertionOnly();
  s.insertion.qualityFloor = 2.0;  // every cavity refused
  const kernel::OperationCounters counters = k.mesh.counters;
  VolumeOptimizer optimizer(k);
  int improved = 5;
  EXPECT_EQ(optimizer.OptimizeTetra(1, 0, &s, 71.0, &improved), 0);
  EXPECT_EQ(improved, 0);
  EXPECT_EQ(k.mesh.counters.cavityBuildTried - counters.cavityBuildTried, 71);
  EXPECT_EQ(k.mesh.counters.cavityBuildDone, counters.cavityBuildDone);
  EXPECT_EQ(k.mesh.counters.shellBuildTried, counters.shellBuildTried);  // no edge split
  EXPECT_EQ(k.mesh.vertexCount, 4);
  EXPECT_EQ(test::TetraPositions(k, 0), before);
  EXPECT_MESH_VALID(k);
}

TEST(OptimizeTetraTest, AnInteriorTetrahedronHasElevenCandidates) {
  Lattice l;
  Kernel& k = l.k();
  const int t = MiddleTetra(k);
  ASSERT_NE(t, 0);
  VolumePassSettings s = InsertionOnly();
  s.insertion.qualityFloor = 2.0;
  const kernel::OperationCounters counters = k.mesh.counters;
  VolumeOptimizer optimizer(k);
  int improved = 0;
  EXPECT_EQ(optimizer.OptimizeTetra(t, 0, &s, 71.0, &improved), 0);
  const int cavities = k.mesh.counters.cavityBuildTried - counters.cavityBuildTried;
  const int shells = k.mesh.counters.shellBuildTried - counters.shellBuildTried;
  EXPECT_LE(shells, 6);
  EXPECT_GE(shells, 1);
  if (improved) {
    // An edge split succeeded after the eleven refused placements.
    EXPECT_EQ(cavities, 11);
  } else {
    EXPECT_EQ(shells, 6);
    EXPECT_EQ(cavities, 11 + 60);
  }
  EXPECT_MESH_VALID(k);
  test::ExpectAllPositive(k);
}

TEST(OptimizeTetraTest, ThePointInsertionReplacesABadTetrahedron) {
  Lattice l(3, 0.45);
  Kernel& k = l.k();
  // The worst tetrahedron.
  int worst = 0;
  double q = 2.0;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    const double x = KernelMesh::CachedTetraQualityFromVertices(k, t);
    if (x < q) {
      q = x;
      worst = t;
    }
  }
  const double before = l.MinQuality();
  VolumeOptimizer optimizer(k);
  int improved = 0;
  EXPECT_EQ(optimizer.OptimizeTetra(worst, 0, &PassBand, 11.0, &improved), 0);
  EXPECT_EQ(improved, 1);
  EXPECT_GE(l.MinQuality(), before);
  EXPECT_EQ(KernelMesh::CountVerticesOfKind(k, kernel::kKindProvisional) <= 1, true);
  EXPECT_MESH_VALID(k);
  test::ExpectAllPositive(k);
}

}  // namespace
}  // namespace kyt::volume
