// The volume optimizer's schedule: the preparation of its settings copies, the steps run
// at each level and the repair cycles, read from the messages at verbosity maximal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/mesh/mesh_storage.hpp"
#include "foundation/topology/topo_records.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/volume_fixtures.hpp"
#include "volume/volume_optimizer.hpp"
#include "volume/volume_schedule.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
using test::Lattice;
namespace KernelMesh = kernel::KernelMesh;

// Checks the volume optimizer's schedule in two ways: the settings copies from PrepareSettings are
// compared bit by bit with their inputs, and whole runs are judged by the messages they print.
// ScheduleLattice sets up a small mesh with fixed options and turns its captured messages into a
// list of steps, which the level tests compare with lists built by Repeat and Join. Options and
// verbosity have to be set before the optimizer runs, since the messages are the only record of
// the steps. The last test instead compares the geometry of two domains before and after a run.
bool Has(std::uint32_t word, std::uint32_t bits) { return (word & bits) == bits; }
// Not the negation of Has for a mask of several bits: with word 1 and bits 3 both return false, so
// a half-set mask fails whichever state is expected.
bool None(std::uint32_t word, std::uint32_t bits) { return (word & bits) == 0; }

TEST(ScheduleSettingsTest, PreparedCopiesCarryExactlyTheirBits) {
  // Five switches give 32 combinations, one mask bit each: mask 18 (2 + 16) turns on b and f and
  // leaves a, d and e off.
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
        // The expected a, b and d bits vanish when cycle1 is true, whatever the inputs say; e and
        // f are checked without regard to it.
        const bool a = in.a && !cycle1, b = in.b && !cycle1, d = in.d && !cycle1;
        // An input that is off demands cleared bits, so a bit already set in the source settings
        // must be removed, not merely left alone.
        auto bit = [](bool on, std::uint32_t word, std::uint32_t bits) { return on ? Has(word, bits) : None(word, bits); };
        for (const BallOperatorCriteria* r : {&s.insertion, &s.restar}) {
          EXPECT_TRUE(bit(a, r->options, kCavityOverconstrainedA));
          EXPECT_TRUE(bit(b, r->options, kCavityOverconstrainedB));
        }
        EXPECT_TRUE(bit(d, s.insertion.options, kCavityEdgeLengthBounds));
        // The restar criteria keep the source's edge length bit whatever d is, unlike the
        // insertion criteria above.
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
        // With f off only kPassInsert is stripped; with f on the source's options pass through
        // unchanged, so the bit is not added to a source that lacks it.
        EXPECT_EQ(s.passOptions, in.f ? source->passOptions : source->passOptions & ~kPassInsert);
        EXPECT_EQ(s.move.qualityFactor, source->move.qualityFactor);
      }
    }
  }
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
  // "run" for each pass loop, "band <upper>" for each band call.
  std::vector<std::string> Steps() const {
    std::vector<std::string> out;
    // True from the first count message of a band until its "optimization between" message.
    // Further count messages in that span are ignored, so the band keeps the upper bound read
    // first.
    bool open = false;
    double upper = 0.0;
    for (const std::string& text : test::Texts(capture)) {
      double a = 0.0, b = 0.0;
      // Matches at the start of the text and only for pass 1, so a loop of several passes still
      // adds a single "run".
      if (text.rfind("pass 1 : ", 0) == 0) out.push_back("run");
      if (!open && std::sscanf(text.c_str(), "number of elements between %lf and %lf", &a, &b) == 2) {
        open = true;
        upper = b;
      }
      if (text.rfind("optimization between ", 0) == 0) {
        char number[32];
        // The %g form has to agree with the literals in the expected lists: 0.000001 becomes
        // "1e-06" and 0.5 stays "0.5".
        std::snprintf(number, sizeof number, "%g", upper);
        out.push_back(std::string("band ") + number);
        open = false;
      }
    }
    return out;
  }
};

// Keeps the order inside the part: two bands repeated 7 times give 14 alternating entries, not 7
// of one followed by 7 of the other.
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
  // Level 4 begins with the 5 steps of level 2, then adds 1 + 3 + 1 + 6 + 14 + 7 + 1 = 33 more, 38
  // in all.
  const std::vector<std::string> level4 =
      Join({level2, {"band 1e-06"}, Repeat({"band 0.1"}, 3), {"run"}, Repeat({"band 0.1"}, 6),
            Repeat({"band 0.4", "band 0.5"}, 7), Repeat({"band 1e-06"}, 7), {"run"}});
  const struct {
    int level;
    std::vector<std::string> steps;
  } cases[] = {{0, {}}, {7, {}}, {1, {"run"}}, {2, level2}, {4, level4}};
  // Each level gets a fresh lattice, so neither the mesh nor the messages of one case reach the
  // next. Levels 0 and 7 must succeed without any step.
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
  // Only the last 2 + 1 + 9 + 1 = 13 steps are fixed here; what comes before them is not compared.
  const std::vector<std::string> tail =
      Join({{"run", "run", "band 0.5"}, Repeat({"band 0.7"}, 9), {"run"}});
  // Has to stop the test on a short list, because stepping 13 entries back from the end would
  // otherwise leave the vector.
  ASSERT_GE(steps.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(steps.end() - static_cast<long>(tail.size()), steps.end()), tail);
  EXPECT_MESH_VALID(l.k());
}

int PassRuns(const test::MessageCapture& capture) {
  int n = 0;
  for (const std::string& text : test::Texts(capture)) n += text.rfind("pass 1 : ", 0) == 0;
  return n;
}

TEST(ScheduleTest, RepairCyclesRepeatWhileARepairFails) {
  {
    // Every edge of the five tetrahedra is a surface edge: the split finds no candidate.
    auto kernel = test::NewQuietKernel();
    Kernel& k = *kernel;
    k.params.version.Set(6);
    test::MessageCapture capture;
    capture.Attach(k);
    test::BuildCubeFiveTets(k);
    for (int v = 1; v <= 8; ++v) k.mesh.vertexFlags[v - 1] = kernel::kKindSurface;
    test::PrepareOperatorArrays(k);
    test::AddHullTriangles(k);
    k.params.verbose.Set(2);
    // Level 0 alone gives no pass run, as the level test shows, so the one run counted below comes
    // from this repair request.
    k.mesh.options.overconstrainedElementA = 1;
    k.mesh.options.optimizationLevel = 0;
    k.mesh.options.internalPoints = 1;
    VolumeOptimizer optimizer(k);
    EXPECT_EQ(optimizer.Optimize(), 0);
    EXPECT_EQ(PassRuns(capture), 1);
    EXPECT_MESH_VALID(k);
  }
  {
    // A minimum edge length above every edge: the collapses around surface vertices keep failing.
    ScheduleLattice l(0, 2);
    l.k().mesh.options.volumeMinEdgeLength = 10.0;
    // The square is stored separately and has to match the length: 10 * 10 = 100.
    l.k().mesh.options.volumeMinEdgeLength2 = 100.0;
    VolumeOptimizer optimizer(l.k());
    EXPECT_EQ(optimizer.Optimize(), 0);
    // Again at level 0, so all four runs belong to the repair cycles, against one in the block
    // above.
    EXPECT_EQ(PassRuns(l.capture), 4);
    EXPECT_MESH_VALID(l.k());
  }
  {
    // Neither: the first run is the single pass of step 3.
    ScheduleLattice l(1, 2);
    VolumeOptimizer optimizer(l.k());
    EXPECT_EQ(optimizer.Optimize(), 0);
    EXPECT_EQ(PassRuns(l.capture), 1);
  }
}

TEST(ScheduleTest, TetrahedraOfADomainNotToKeepAreLeftAlone) {
  ScheduleLattice l(2, 3);
  Kernel& k = l.k();
  const int keep = kernel::TopoModel::NewTopoDomain(k, nullptr, nullptr, true, false, false);
  const int drop = kernel::TopoModel::NewTopoDomain(k, nullptr, nullptr, false, false, false);
  // Sized by capacity rather than count, so tetrahedra appended within that capacity have an entry
  // too.
  k.mesh.tetraDomains = kernel::Allocator::AllocZeroed<int>(static_cast<std::size_t>(k.mesh.tetraCapacity));
  ASSERT_NE(k.mesh.tetraDomains, nullptr);
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    double x = 0.0;
    for (int i = 0; i < 4; ++i) x += k.mesh.coordinates[3 * (k.mesh.tetraVertices[4 * (t - 1) + i] - 1)];
    // Splits by the mean x of the corners: 1, 1, 1, 2 gives 1.25 and goes to drop, 1, 2, 2, 2
    // gives 1.75 and goes to keep. A mean of exactly 1.5 is kept.
    k.mesh.tetraDomains[t - 1] = x / 4.0 < 1.5 ? drop : keep;
  }
  // The counter past 252 restarts: the schedule's stamp is 1.
  ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
  k.mesh.tetraByteStamp = 253;
  // Describes a domain by its corner coordinates instead of indices, so renumbering does not count
  // as a change while any moved corner does. The multiset also notices a tetrahedron that appears
  // twice.
  auto ofDomain = [&](int d) {
    std::multiset<std::vector<double>> out;
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      if (KernelMesh::IsTetraDeleted(k, t) || k.mesh.tetraDomains[t - 1] != d) continue;
      std::vector<std::vector<double>> corners;
      for (int i = 0; i < 4; ++i) {
        const double* p = &k.mesh.coordinates[3 * (k.mesh.tetraVertices[4 * (t - 1) + i] - 1)];
        corners.push_back({p[0], p[1], p[2]});
      }
      // Sorting makes the order of the corners irrelevant, so orientation is not compared.
      std::sort(corners.begin(), corners.end());
      std::vector<double> flat;
      for (const auto& c : corners) flat.insert(flat.end(), c.begin(), c.end());
      out.insert(flat);
    }
    return out;
  };
  const auto dropped = ofDomain(drop);
  const auto kept = ofDomain(keep);
  VolumeOptimizer optimizer(k);
  EXPECT_EQ(optimizer.Optimize(), 0);
  EXPECT_EQ(k.mesh.tetraByteStamp, 1);
  EXPECT_EQ(ofDomain(drop), dropped);
  // Without this, a run that changed nothing at all would pass the check on the dropped domain.
  EXPECT_NE(ofDomain(keep), kept);
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t)) continue;
    // The stamps are indexed by t itself, the domains by t - 1. Live tetrahedra outside the
    // dropped domain must carry the restarted stamp 1, the dropped ones 0.
    EXPECT_EQ(k.mesh.tetraByteStamps[t], k.mesh.tetraDomains[t - 1] == drop ? 0 : 1) << t;
  }
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::volume
