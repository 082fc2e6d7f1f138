// The volume optimizer's schedule: the preparation of its settings copies, the steps run
// at each level and the repair cycles, read from the messages at verbosity maximal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"
#include "support/volume_mesh_checks.hpp"
#include "optimization/optimization_jobs.hpp"
#include "volume/volume_fixtures.hpp"
#include "optimization/volume_optimizer.hpp"
#include "optimization/volume_schedule.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
using test::Lattice;
namespace KernelMesh = kernel::KernelMesh;

bool Has(std::uint32_t word, std::uint32_t bits) { return (word & bits) == bits; }
bool None(std::uint32_t word, std::uint32_t bits) { return (word & bits) == 0; }

TEST(ScheduleSettingsTest, PreparedCopiesCarryExactlyTheirBits) {
  for (int mask = 0; mask < 32; ++mask) {
    ScheduleInputs in;
    in.a = mask & 1;
    in.b = mask & 2;
    in.d = mask & 4;
    in.e = mask & 8;
    in.f = mask & 16;
    SCOPED_TRACE(mask);
    for (const VolumePassSettings* source : {&PassRepair, &PassBand}) {
      for (const bool cycle1 : {false, true}) {
        const VolumePassSettings s = PrepareSettings(*source, in, cycle1);
        const bool a = in.a && !cycle1, b = in.b && !cycle1, d = in.d && !cycle1;
        auto bit = [](bool on, std::uint32_t word, std::uint32_t bits) { return on ? Has(word, bits) : None(word, bits); };
        for (const BallOperatorCriteria* r : {&s.insertion, &s.restar}) {
          EXPECT_TRUE(bit(a, r->options, kCavityOverconstrainedA));
          EXPECT_TRUE(bit(b, r->options, kCavityOverconstrainedB));
        }
        EXPECT_TRUE(bit(d, s.insertion.options, kCavityEdgeLengthBounds));
        EXPECT_EQ(s.restar.options & kCavityEdgeLengthBounds, source->restar.options & kCavityEdgeLengthBounds);
        EXPECT_TRUE(bit(a, s.swap.flags, kShellOverconstrainedA));
        EXPECT_TRUE(bit(b, s.swap.flags, kShellOverconstrainedB));
        EXPECT_TRUE(bit(d, s.swap.flags, kShellEdgeLengthBounds));
        for (const BallOperatorCriteria* r : {&s.move, &s.layerMove, &s.collapse}) {
          EXPECT_TRUE(bit(a, r->options, kBallOverconstrainedA));
          EXPECT_TRUE(bit(b, r->options, kBallOverconstrainedB));
          EXPECT_TRUE(bit(d, r->options, kBallEdgeLengthBounds));
        }
        EXPECT_TRUE(bit(in.e, s.move.options, kBallKeepComplexes));
        EXPECT_TRUE(bit(in.e, s.layerMove.options, kBallKeepComplexes));
        EXPECT_EQ(s.collapse.options & kBallKeepComplexes, source->collapse.options & kBallKeepComplexes);
        // Every collapse of the schedule keeps to the vertices' sizes; the moves have no such bound.
        EXPECT_TRUE(Has(s.collapse.options, kernel::kBallSizeBoundedEdges));
        EXPECT_TRUE(None(s.move.options | s.layerMove.options, kernel::kBallSizeBoundedEdges));
        EXPECT_EQ(s.passOptions, in.f ? source->passOptions : source->passOptions & ~kPassInsert);
        EXPECT_EQ(s.move.qualityFactor, source->move.qualityFactor);
      }
    }
  }
}

// The five-tetrahedron cube with its eight corners surface vertices, the operator arrays
// and its hull triangles.
void BuildSurfaceCube(Kernel& k) {
  test::BuildCubeFiveTets(k);
  for (int v = 1; v <= 8; ++v) k.mesh.vertexFlags[v - 1] = kernel::kKindSurface;
  test::PrepareOperatorArrays(k);
  test::AddHullTriangles(k);
}

// A lattice with the schedule's kernel settings: isotropic, no complexes, no repairs.
struct ScheduleLattice : Lattice {
  explicit ScheduleLattice(int level, int n = 3) : Lattice(n, 0.3) {
    kernel::KernelOptions& o = k().mesh.options;
    o.optimizationLevel = level;
    o.internalPoints = 1;
    o.volumeGradation = 1.05;
    k().params.verbose.Set(2);
  }
  std::vector<std::string> Steps() const;
};

// "run" for each pass loop (its "pass 1 : " message), "band <upper>" for each band call
// (its closing "optimization between " message, its upper bound from the first "number of
// elements between " message of the call).
std::vector<std::string> Steps(const test::MessageCapture& capture) {
  std::vector<std::string> out;
  bool open = false;
  double upper = 0.0;
  for (const std::string& text : test::Texts(capture)) {
    double a = 0.0, b = 0.0;
    if (text.rfind("pass 1 : ", 0) == 0) out.push_back("run");
    if (!open && std::sscanf(text.c_str(), "number of elements between %lf and %lf", &a, &b) == 2) {
      open = true;
      upper = b;
    }
    if (text.rfind("optimization between ", 0) == 0) {
      char number[32];
      std::snprintf(number, sizeof number, "%g", upper);
      out.push_back(std::string("band ") + number);
      open = false;
    }
  }
  return out;
}
std::vector<std::string> ScheduleLattice::Steps() const { return volume::Steps(capture); }

std::vector<std::string> Repeat(const std::vector<std::string>& part, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}
std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(ScheduleTest, TheLevelCutsTheStepsShort) {
  const std::vector<std::string> level2 = Join({{"run"}, Repeat({"band 0.01"}, 3), {"run"}});
  const std::vector<std::string> level4 =
      Join({level2, {"band 1e-06"}, Repeat({"band 0.1"}, 3), {"run"}, Repeat({"band 0.1"}, 6),
            Repeat({"band 0.4", "band 0.5"}, 7), Repeat({"band 1e-06"}, 7), {"run"}});
  const struct {
    int level;
    std::vector<std::string> steps;
  } cases[] = {{0, {}}, {7, {}}, {1, {"run"}}, {2, level2}, {4, level4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    ScheduleLattice l(c.level, 2);
    VolumeOptimizer optimizer(l.k());
    EXPECT_EQ(optimizer.Optimize(), 0);
    EXPECT_EQ(l.Steps(), c.steps);
    EXPECT_EQ(KernelMesh::CountVerticesOfKind(l.k(), kernel::kKindProvisional), 0);
    EXPECT_MESH_VALID(l.k());
    test::ExpectAllPositive(l.k());
  }
}

TEST(ScheduleTest, LevelFiveAddsTheLastSteps) {
  ScheduleLattice l(5, 2);
  VolumeOptimizer optimizer(l.k());
  EXPECT_EQ(optimizer.Run(), 0);
  const std::vector<std::string> steps = l.Steps();
  const std::vector<std::string> tail =
      Join({{"run", "run", "band 0.5"}, Repeat({"band 0.7"}, 9), {"run"}});
  ASSERT_GE(steps.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(steps.end() - static_cast<long>(tail.size()), steps.end()), tail);
  EXPECT_MESH_VALID(l.k());
}

// The filled cube's size h = 0.5 as a metric: 1 / h^2 on the diagonal.
void UseMetricOfHalfSize(Kernel& k) {
  kernel::Allocator::Release(k.mesh.metric);
  k.mesh.options.metricSize = 6;
  ASSERT_EQ(KernelMesh::RequestVertexMetric(k), 0);
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    double* m = VertexMetric(k.mesh, v);
    m[0] = m[2] = m[5] = 4.0;
    m[1] = m[3] = m[4] = 0.0;
  }
}

// The steps at each level on a cube filled by the regular fill, the level set on the
// kernel directly; an anisotropic metric adds step 4's run, a volume complex step 14's.
TEST(ScheduleTest, StepCoverageOnAFilledCube) {
  const std::vector<std::string> level2 = Join({{"run"}, Repeat({"band 0.01"}, 3), {"run"}});
  const std::vector<std::string> level4 =
      Join({level2, {"band 1e-06"}, Repeat({"band 0.1"}, 3), {"run"}, Repeat({"band 0.1"}, 6),
            Repeat({"band 0.4", "band 0.5"}, 7), Repeat({"band 1e-06"}, 7), {"run"}});
  const std::vector<std::string> level5 = Join({level4, {"run", "band 0.5"}, Repeat({"band 0.7"}, 9), {"run"}});
  std::vector<std::string> withComplex = level4;
  withComplex.insert(withComplex.end() - 1, "run");
  enum Variant { kIsotropic, kAnisotropic, kComplex };
  const struct {
    int level;
    Variant variant;
    std::vector<std::string> steps;
  } cases[] = {{0, kIsotropic, {}},           {7, kIsotropic, {}},      {1, kIsotropic, {"run"}},
               {2, kIsotropic, level2},       {4, kIsotropic, level4},  {5, kIsotropic, level5},
               {1, kAnisotropic, {"run", "run"}}, {4, kComplex, withComplex}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " variant " << c.variant);
    test::FilledCube cube;
    Kernel& k = cube.k();
    ASSERT_GT(test::LiveTetraCount(k), 100) << "the fill ran";
    k.mesh.options.optimizationLevel = c.level;
    if (c.variant == kAnisotropic) {
      ASSERT_NO_FATAL_FAILURE(UseMetricOfHalfSize(k));
    }
    if (c.variant == kComplex) {
      int t = 1;
      while (KernelMesh::IsTetraDeleted(k, t)) ++t;
      const int c4 = KernelMesh::NewComplex(k, 0, &k.mesh.tetraVertices[4 * (t - 1)], 4);
      ASSERT_NE(c4, 0);
      ASSERT_EQ(KernelMesh::SetComplexTetras(k, c4, &t, 1), 0);
    }
    OptimizationJobs::StartJobTask(k);
    VolumeOptimizer optimizer(k);
    EXPECT_EQ(optimizer.Optimize(), 0);
    EXPECT_EQ(Steps(cube.capture), c.steps);
    EXPECT_MESH_VALID(k);
    test::ExpectAllPositive(k);
  }
}

// The cached volumes and qualities of the live tetrahedra outside complexes that differ
// from a fresh evaluation in any bit; `cached` receives how many are cached.
int StaleMeasures(Kernel& k, int* cached) {
  const kernel::MeshStore& m = k.mesh;
  int stale = 0;
  *cached = 0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t) || KernelMesh::GetTetraComplex(k, t) != 0) continue;
    const int* v = TetraVertices(m, t);
    const double volume = k.measures.volume(k, v[0], v[1], v[2], v[3]);
    const double quality = k.measures.tetraQuality(k, v[0], v[1], v[2], v[3], volume);
    const double cv = TetraVolume(m, t), cq = TetraQuality(m, t);
    if (cv != kernel::kVolumeNotComputed) {
      ++*cached;
      stale += std::memcmp(&cv, &volume, sizeof volume) != 0;
    }
    if (cq != kernel::kQualityNotComputed) {
      ++*cached;
      stale += std::memcmp(&cq, &quality, sizeof quality) != 0;
    }
  }
  return stale;
}

// The schedule's pass runs keep the measure caches that its pass runs and bands left
// instead of evaluating every tetrahedron again: each of them must leave every cached
// value exactly current, on the isotropic and on the anisotropic measures.
TEST(ScheduleTest, PassRunsAndBandsLeaveTheMeasureCachesCurrent) {
  for (const bool anisotropic : {false, true}) {
    SCOPED_TRACE(anisotropic ? "anisotropic" : "isotropic");
    test::FilledCube cube;
    Kernel& k = cube.k();
    k.mesh.options.optimizationLevel = 5;
    if (anisotropic) {
      ASSERT_NO_FATAL_FAILURE(UseMetricOfHalfSize(k));
    }
    OptimizationJobs::StartJobTask(k);
    VolumeOptimizer optimizer(k);
    const ScheduleInputs in = ReadScheduleInputs(k);
    int cached = 0;
    ASSERT_EQ(optimizer.RunPasses(0, PrepareSettings(PassSmooth, in), 5), 0);
    EXPECT_EQ(StaleMeasures(k, &cached), 0) << "after a pass run";
    EXPECT_GT(cached, 100);
    const VolumePassSettings band = PrepareSettings(PassBand, in);
    ASSERT_EQ(optimizer.OptimizeQualityBand(0, 0.0, 0.5, 0.02, 1.0, 71, &band), 0);
    EXPECT_EQ(StaleMeasures(k, &cached), 0) << "after a band";
    ASSERT_EQ(optimizer.Optimize(), 0);
    EXPECT_EQ(StaleMeasures(k, &cached), 0) << "after the schedule";
    EXPECT_GT(cached, 100);
    EXPECT_MESH_VALID(k);
  }
}

int PassRuns(const test::MessageCapture& capture) {
  int n = 0;
  for (const std::string& text : test::Texts(capture)) n += text.rfind("pass 1 : ", 0) == 0;
  return n;
}

// The kernel's copy of the parameters, "OverconstrainedElement" set to `value`.
void InitializeWithOverconstrainedElement(Kernel& k, int value) {
  k.params.version.Set(6);
  k.params.numericalResolution.Set(0.0);
  k.params.volumeMinSize.Set(0.1);
  k.params.volumeMaxSize.Set(1.0);
  k.params.overconstrainedElement.Set(value);
  k.mesh.normFactor[0] = 1.0;
  k.InitializeVersionedKernel();
}

// Step 1's cycles, counted by the "pass 1 : " messages of their PassStart runs (the level
// 0 ends the schedule after step 1); the flags come from the public values through the
// versioned initialisation.
TEST(ScheduleTest, RepairCyclesRepeatWhileARepairFails) {
  {
    // "OverconstrainedElement" 1 is the edge flag. Every edge of the five tetrahedra is a
    // surface edge: the split finds no candidate and fails nowhere, so one cycle.
    auto kernel = test::NewQuietKernel();
    Kernel& k = *kernel;
    test::MessageCapture capture;
    capture.Attach(k);
    BuildSurfaceCube(k);
    InitializeWithOverconstrainedElement(k, 1);
    ASSERT_EQ(k.mesh.options.overconstrainedElementA, 1);
    ASSERT_EQ(k.mesh.options.overconstrainedElementB, 0);
    ASSERT_EQ(k.mesh.triangleCount, 12);
    ASSERT_EQ(k.mesh.edgeCount, 18);
    k.params.verbose.Set(2);
    k.mesh.options.optimizationLevel = 0;
    k.mesh.options.internalPoints = 1;
    const int tetras = test::LiveTetraCount(k);
    VolumeOptimizer optimizer(k);
    EXPECT_EQ(optimizer.Optimize(), 0);
    EXPECT_EQ(PassRuns(capture), 1);
    EXPECT_EQ(test::LiveTetraCount(k), tetras);
    EXPECT_MESH_VALID(k);
  }
  {
    // A minimum edge length above every edge of a filled cube: the collapses around
    // surface vertices keep failing, four cycles and no more.
    test::FilledCube cube;
    Kernel& k = cube.k();
    k.mesh.options.optimizationLevel = 0;
    k.mesh.options.volumeMinEdgeLength = 10.0;
    k.mesh.options.volumeMinEdgeLength2 = 100.0;
    OptimizationJobs::StartJobTask(k);
    VolumeOptimizer optimizer(k);
    EXPECT_EQ(optimizer.Optimize(), 0);
    EXPECT_EQ(PassRuns(cube.capture), 4);
    EXPECT_MESH_VALID(k);
  }
  {
    // Neither: no step 1, the first run is the single pass of step 3.
    test::FilledCube cube;
    Kernel& k = cube.k();
    k.mesh.options.optimizationLevel = 1;
    OptimizationJobs::StartJobTask(k);
    VolumeOptimizer optimizer(k);
    EXPECT_EQ(optimizer.Optimize(), 0);
    const std::vector<std::string> texts = test::Texts(cube.capture);
    const auto first = std::find_if(texts.begin(), texts.end(),
                                    [](const std::string& t) { return t.rfind("pass 1 : ", 0) == 0; });
    ASSERT_NE(first, texts.end());
    EXPECT_EQ(PassRuns(cube.capture), 1);
  }
}

// With F false (no internal points) every prepared copy has the insertion option clear,
// while the split of over-constrained tetrahedra still inserts its points.
TEST(ScheduleTest, WithoutInternalPointsTheSplitStillInserts) {
  ScheduleInputs in;
  in.b = true;
  in.f = false;
  for (const VolumePassSettings* source : {&PassStart, &PassRepair, &PassBand, &PassSmooth, &PassComplexes,
                                           &PassClosing4, &PassSmooth5, &PassClosing5}) {
    EXPECT_EQ(PrepareSettings(*source, in).passOptions & kPassInsert, 0);
    EXPECT_EQ(PrepareSettings(*source, in, true).passOptions & kPassInsert, 0);
  }
  // The four corner tetrahedra of the five-tetrahedron cube have three faces on the
  // surface: over-constrained for the tetrahedron flag B ("OverconstrainedElement" 2).
  auto kernel = test::NewQuietKernel();
  Kernel& k = *kernel;
  BuildSurfaceCube(k);
  InitializeWithOverconstrainedElement(k, 2);
  ASSERT_EQ(k.mesh.options.overconstrainedElementB, 1);
  k.mesh.options.internalPoints = 0;
  k.mesh.options.optimizationLevel = 0;
  const int vertices = k.mesh.vertexCount;
  VolumeOptimizer optimizer(k);
  EXPECT_EQ(optimizer.Optimize(), 0);
  EXPECT_GT(k.mesh.vertexCount, vertices) << "the split inserted a point";
  EXPECT_MESH_VALID(k);
}

// Memory running out anywhere in the schedule ends it with -5 and a valid mesh (the
// relabelling skipped); leaks are the sanitizer's to find. The allocations of a clean run
// are counted first and failed one at a time, every few when there are many.
TEST(ScheduleTest, AFailedAllocationEndsTheScheduleWithMinusFive) {
  int allocations = 0;
  {
    ScheduleLattice l(2, 2);
    VolumeOptimizer optimizer(l.k());
    kernel::AllocFailureInjector::Arm(1 << 30);
    const int code = optimizer.Optimize();
    allocations = kernel::AllocFailureInjector::Attempts();
    kernel::AllocFailureInjector::Disarm();
    ASSERT_EQ(code, 0);
  }
  ASSERT_GT(allocations, 0);
  const int stride = std::max(1, allocations / 150);
  int failures = 0;
  for (int n = 1; n <= allocations; n += stride) {
    SCOPED_TRACE(n);
    ScheduleLattice l(2, 2);
    VolumeOptimizer optimizer(l.k());
    int code = 0;
    {
      kernel::ScopedAllocFailure fail(n);
      code = optimizer.Optimize();
    }
    EXPECT_TRUE(code == 0 || code == -5) << code;
    failures += code == -5;
    EXPECT_MESH_VALID(l.k());
  }
  EXPECT_GT(failures, 0);
}

TEST(ScheduleTest, TetrahedraOfADomainNotToKeepAreLeftAlone) {
  ScheduleLattice l(2, 3);
  Kernel& k = l.k();
  const int keep = kernel::TopoModel::NewTopoDomain(k, nullptr, nullptr, true, false, false);
  const int drop = kernel::TopoModel::NewTopoDomain(k, nullptr, nullptr, false, false, false);
  k.mesh.tetraDomains = kernel::Allocator::AllocZeroed<int>(static_cast<std::size_t>(k.mesh.tetraCapacity));
  ASSERT_NE(k.mesh.tetraDomains, nullptr);
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    double x = 0.0;
    for (int i = 0; i < 4; ++i) x += k.mesh.coordinates[3 * (k.mesh.tetraVertices[4 * (t - 1) + i] - 1)];
    k.mesh.tetraDomains[t - 1] = x / 4.0 < 1.5 ? drop : keep;
  }
  // The counter past 252 restarts: the schedule's stamp is 1.
  ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
  k.mesh.tetraByteStamp = 253;
  auto ofDomain = [&](int d) {
    return test::TetraPositionsWhere(k, [&](int t) { return k.mesh.tetraDomains[t - 1] == d; });
  };
  const auto dropped = ofDomain(drop);
  const auto kept = ofDomain(keep);
  VolumeOptimizer optimizer(k);
  EXPECT_EQ(optimizer.Optimize(), 0);
  EXPECT_EQ(k.mesh.tetraByteStamp, 1);
  EXPECT_EQ(ofDomain(drop), dropped);
  EXPECT_NE(ofDomain(keep), kept);
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t)) continue;
    EXPECT_EQ(k.mesh.tetraByteStamps[t], k.mesh.tetraDomains[t - 1] == drop ? 0 : 1) << t;
  }
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::volume
