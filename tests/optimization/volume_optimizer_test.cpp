// The volume optimizer: its construction, the settings templates and the copies the entry
// points make, the phase thresholds, the pass loop on a perturbed lattice, the quality
// statistics and the insertion entry point under memory exhaustion.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/volume_fixtures.hpp"
#include "optimization/volume_optimizer.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
using kernel::ScopedAllocFailure;
using test::Lattice;
using test::TetraPositions;
namespace KernelMesh = kernel::KernelMesh;

// ---- construction

TEST(VolumeOptimizerTest, EveryFailingAllocationOfTheConstructorThrowsAndLeaksNothing) {
  // Built before any failure is armed, so the allocations of the lattice are not among those made
  // to fail.
  Lattice l(1, 0.0);
  int failures = 0;
  // Fails the first allocation of the constructor, then the second, and so on. The first k that
  // throws nothing lies past the last allocation, so the loop ends there with failures equal to k
  // - 1; 2000 only caps the search.
  for (int k = 1; k < 2000; ++k) {
    bool threw = false;
    {
      ScopedAllocFailure fail(k);
      try {
        // When a constructor throws, the object's own destructor does not run: what was allocated
        // up to then is left to the members already built.
        VolumeOptimizer optimizer(l.k());
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    if (!threw) break;
    ++failures;
  }
  EXPECT_GT(failures, 10);
}

// ---- settings

bool AllBits(const VolumePassSettings& s, std::uint32_t cavity, std::uint32_t shell, std::uint32_t ball) {
  // Compares with the whole mask rather than with zero, so a mask of several bits counts as
  // present only when all of them are set. One cavity mask covers insertion and restar, one ball
  // mask covers move, layerMove and collapse.
  return (s.insertion.options & cavity) == cavity && (s.restar.options & cavity) == cavity &&
         (s.swap.flags & shell) == shell && (s.move.options & ball) == ball &&
         (s.layerMove.options & ball) == ball && (s.collapse.options & ball) == ball;
}
// Not the negation of AllBits: settings where only some operators carry the bits fail both checks,
// so a partial update is caught whichever way a test expects it to go.
bool NoBits(const VolumePassSettings& s, std::uint32_t cavity, std::uint32_t shell, std::uint32_t ball) {
  return (s.insertion.options & cavity) == 0 && (s.restar.options & cavity) == 0 && (s.swap.flags & shell) == 0 &&
         (s.move.options & ball) == 0 && (s.layerMove.options & ball) == 0 && (s.collapse.options & ball) == 0;
}
bool HasA(const VolumePassSettings& s) {
  return AllBits(s, kCavityOverconstrainedA, kShellOverconstrainedA, kBallOverconstrainedA);
}
bool HasB(const VolumePassSettings& s) {
  return AllBits(s, kCavityOverconstrainedB, kShellOverconstrainedB, kBallOverconstrainedB);
}
bool LacksA(const VolumePassSettings& s) {
  return NoBits(s, kCavityOverconstrainedA, kShellOverconstrainedA, kBallOverconstrainedA);
}
bool LacksB(const VolumePassSettings& s) {
  return NoBits(s, kCavityOverconstrainedB, kShellOverconstrainedB, kBallOverconstrainedB);
}

TEST(VolumePassSettingsTest, OverconstrainedBitsFollowTheLowBits) {
  // Starts with both groups on, so that a case expecting a group off shows that the call clears
  // bits and does not merely add them.
  VolumePassSettings both = PassSmooth;
  SetOverconstrainedBits(both, 1, 1);
  ASSERT_TRUE(HasA(both) && HasB(both));
  // The parity of each argument decides. In the last row 2 is even and turns A off although it is
  // not zero, while 3 is odd and leaves B on.
  const struct {
    int a, b;
    bool a_on, b_on;
  } cases[] = {{1, 0, true, false}, {0, 1, false, true}, {2, 3, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
    VolumePassSettings s = both;
    SetOverconstrainedBits(s, c.a, c.b);
    EXPECT_TRUE(c.a_on ? HasA(s) : LacksA(s));
    EXPECT_TRUE(c.b_on ? HasB(s) : LacksB(s));
    // Nothing else changes.
    VolumePassSettings back = s;
    // Turning both groups on again must give back the starting words. Had the call above disturbed
    // another bit of these words, the comparisons below would show it.
    SetOverconstrainedBits(back, 1, 1);
    EXPECT_EQ(back.insertion.options, both.insertion.options);
    EXPECT_EQ(back.swap.flags, both.swap.flags);
    EXPECT_EQ(back.collapse.options, both.collapse.options);
  }
}

TEST(VolumePassSettingsTest, TheEntryPointsCopiesCarryTheirBits) {
  const VolumePassSettings wrap = VolumeOptimizer::WrapSettings();
  EXPECT_EQ(wrap.insertion.options, 0x313f8u);
  EXPECT_TRUE(HasA(wrap) && LacksB(wrap));
  EXPECT_EQ(wrap.passOptions, PassWrap.passOptions);
  const VolumePassSettings subset = VolumeOptimizer::SubsetSettings();
  EXPECT_TRUE(HasA(subset) && HasB(subset));
  EXPECT_EQ(subset.passOptions, 0x9b);
  EXPECT_EQ(subset.move.qualityFactor, PassSmooth.move.qualityFactor);
  // Compares addresses, not contents: this accessor hands out the shared template itself, whereas
  // the wrap and subset settings above are held as separate objects with bits of their own.
  EXPECT_EQ(&VolumeOptimizer::InsertionSettings(), &PassInsertion);
  // PassInsertion itself: the template's own words (A and B as the templates have them).
  EXPECT_EQ(PassInsertion.insertion.options, 0x303f8u);
  EXPECT_EQ(PassInsertion.swap.flags, 0x301cu);
  EXPECT_EQ(PassInsertion.move.options, 0xc3fu);
}

TEST(VolumePassSettingsTest, TemplatesHoldTheirRows) {
  // A few rows read back field by field, and the common fields.
  EXPECT_EQ(PassBand.insertion.minVolume, 1e-12);
  EXPECT_EQ(PassStart.insertion.minVolume, 1e-8);
  EXPECT_EQ(PassRepair.swap.maxRing, 12);
  EXPECT_EQ(PassRepair.swap.qualityTarget, 0.1);
  EXPECT_EQ(PassSmooth5Aniso.insertion.qualityFactor, 2.0);
  EXPECT_EQ(PassSmooth5Aniso.insertion.qualitySkipBound, 0.9);
  EXPECT_EQ(PassClosing4Aniso.passOptions, 0x13);
  EXPECT_EQ(PassWrap.move.qualityFactor, 1.05);
  EXPECT_EQ(PassInsertion.swap.qualityFactor, 10.0);
  EXPECT_EQ(PassInsertion.swap.qualityTarget, 0.001);
  // These four templates stand for the fields expected to be equal across them; a template that
  // needs another value for one of these fields has to leave this list.
  for (const VolumePassSettings* s : {&PassStart, &PassBand, &PassComplexesAniso, &PassInsertion}) {
    EXPECT_EQ(s->restar.qualityFactor, 1.01);
    EXPECT_EQ(s->restar.qualitySkipBound, 0.0);
    EXPECT_EQ(s->insertion.growthQualityBound, 1.0);
    EXPECT_EQ(s->insertion.maxRemovals, 2147483647);
    EXPECT_EQ(s->insertion.maxBoundaryFaces, 0);
    EXPECT_EQ(s->swap.minRing, 3);
    EXPECT_EQ(s->swap.volumeFloor, 1e-8);
    EXPECT_EQ(s->collapse.growthQualityBound, 0.0);
    EXPECT_EQ(s->layerMove.options, 0xc3fu);
  }
}

// A value of zero or below gives 1, whatever the gradation. A positive value comes back unchanged
// at gradations 1.05 and 2, and 0.5 becomes 0.25 at gradation 3. These expected values are exact
// in binary, so plain equality is enough.
TEST(VolumePassSettingsTest, PhaseThresholds) {
  const struct {
    double value, gradation, expected;
  } cases[] = {{0.0, 1.05, 1.0}, {-1.0, 3.0, 1.0}, {0.5, 3.0, 0.25}, {0.5, 2.0, 0.5}, {0.5, 1.05, 0.5}};
  for (const auto& c : cases) EXPECT_EQ(PhaseThreshold(c.value, c.gradation), c.expected) << c.value << " " << c.gradation;
}

// ---- the pass loop

TEST(VolumePassesTest, OnePassOfPassStartNeverLowersTheMinimumQuality) {
  Lattice l;
  const double before = l.MinQuality();
  VolumeOptimizer optimizer(l.k());
  EXPECT_EQ(optimizer.RunPasses(0, PassStart, 1), 0);
  // Equality is allowed because the worst tetrahedron may be one that no operation could improve.
  EXPECT_GE(l.MinQuality(), before);
  EXPECT_MESH_VALID(l.k());
  test::ExpectAllPositive(l.k());
}

TEST(VolumePassesTest, UntouchedTetrahedraAreNoCandidatesAndAPassWithoutSuccessEndsTheLoop) {
  Lattice l;
  l.k().params.verbose.Set(2);
  // Adds the flag with an OR, since the same byte also holds the vertex kind, which has to
  // survive.
  for (int v = 1; v <= l.k().mesh.vertexCount; ++v) l.k().mesh.vertexFlags[v - 1] |= kernel::kVertexUntouched;
  VolumeOptimizer optimizer(l.k());
  // Five passes are allowed but just one line is expected below: the first pass tries nothing,
  // hence succeeds at nothing, and the loop stops there.
  EXPECT_EQ(optimizer.RunPasses(0, PassBand, 5), 0);
  EXPECT_EQ(l.PassLines(), (std::vector<std::string>{
                               "pass 1 : restar 0 - 0  | swap 0 - 0 | move 0 - 0 | collapse 0 - 0 | insert 0 - 0"}));
  EXPECT_MESH_VALID(l.k());
}

TEST(VolumePassesTest, TheOtherDomainStampIsLeftAlone) {
  Lattice l;
  Kernel& k = l.k();
  ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
  // Two domains stamped apart: below and above the middle plane x = 1.5.
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    // Sums the x of the four corners; the division by 4 below gives the centroid. Vertex and
    // tetrahedron ids start at 1, so the coordinate and corner arrays are read at id - 1, while
    // tetraByteStamps is indexed by the id itself.
    double x = 0.0;
    for (int i = 0; i < 4; ++i) x += k.mesh.coordinates[3 * (k.mesh.tetraVertices[4 * (t - 1) + i] - 1)];
    k.mesh.tetraByteStamps[t] = x / 4.0 < 1.5 ? 1 : 2;
  }
  // Taken after the stamping, because the positions are selected by stamp.
  const auto own = TetraPositions(k, 1);
  const auto other = TetraPositions(k, 2);
  VolumeOptimizer optimizer(k);
  EXPECT_EQ(optimizer.RunPasses(1, PassSmooth5, 3), 0);
  EXPECT_EQ(TetraPositions(k, 2), other);
  EXPECT_NE(TetraPositions(k, 1), own);  // the passes did work on their own domain
  EXPECT_MESH_VALID(k);
}

// Tetrahedron t's vertex ids and their coordinates, in slot order.
std::vector<double> Corners(const Kernel& k, int t) {
  std::vector<double> out;
  for (int i = 0; i < 4; ++i) {
    const int v = k.mesh.tetraVertices[4 * (t - 1) + i];
    // The id goes in front of its three coordinates, which makes 16 numbers per tetrahedron. Two
    // results are equal only if ids, places and slot order all agree, so the same four corners in
    // another order count as a change.
    out.push_back(v);
    out.insert(out.end(), &k.mesh.coordinates[3 * (v - 1)], &k.mesh.coordinates[3 * v]);
  }
  return out;
}
// Keyed by tetrahedron id, so a slot can be compared with itself later. Deleted slots are left
// out, and a lookup must therefore check that the id is present.
std::map<int, std::vector<double>> TetraPositionsAll(const Kernel& k) {
  std::map<int, std::vector<double>> out;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!KernelMesh::IsTetraDeleted(k, t)) out[t] = Corners(k, t);
  }
  return out;
}

TEST(VolumePassesTest, ACounterNearTheByteLimitClearsTheMarks) {
  Lattice l;
  Kernel& k = l.k();
  ASSERT_EQ(KernelMesh::RequestTetraByteMarks(k), 0);
  // A byte holds at most 255, so a counter at 250 has little room left for the passes. The old
  // marks of 200 are recognisable afterwards: any that was not cleared fails the range check
  // below.
  k.mesh.tetraByteMark = 250;
  std::fill_n(k.mesh.tetraByteMarks, k.mesh.tetraCount + 1, std::uint8_t{200});
  const auto before = TetraPositionsAll(k);
  VolumePassSettings s = PassStart;
  // Compression could renumber the tetrahedra, and the comparison of slot t before and after
  // relies on ids that stay.
  s.passOptions |= kPassNoCompression;
  VolumeOptimizer optimizer(k);
  EXPECT_EQ(optimizer.RunPasses(0, s, 5), 0);
  int untouched = 0;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t)) continue;
    const int mark = k.mesh.tetraByteMarks[t];
    EXPECT_TRUE(mark == 0 || (mark >= 2 && mark <= 7)) << "tetrahedron " << t << " mark " << mark;
    // A live slot is not enough to call a tetrahedron untouched, since a freed slot may have been
    // filled by another one; its corners must match too.
    if (before.count(t) != 0 && before.at(t) == Corners(k, t)) {
      EXPECT_EQ(mark, 2) << "tetrahedron " << t;
      ++untouched;
    }
  }
  EXPECT_GT(untouched, 0);
  EXPECT_GT(std::count_if(k.mesh.tetraByteMarks + 1, k.mesh.tetraByteMarks + k.mesh.tetraCount + 1,
                          [](std::uint8_t mark) { return mark > 2; }),
            0);  // the passes replaced some
  // A counter that had only gone up from 250 could not end at 6, so this shows that it was
  // restarted together with the marks.
  EXPECT_EQ(k.mesh.tetraByteMark, 6);
  EXPECT_MESH_VALID(k);
}

// The surface vertices' ids and coordinates.
std::vector<std::vector<double>> SurfaceVertices(const Kernel& k) {
  std::vector<std::vector<double>> out;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    if (KernelMesh::VertexKind(k, v) != kernel::kKindSurface) continue;
    // The id is part of each row, so equal lists mean that every surface vertex kept both its
    // number and its place.
    out.push_back({static_cast<double>(v), k.mesh.coordinates[3 * (v - 1)], k.mesh.coordinates[3 * (v - 1) + 1],
                   k.mesh.coordinates[3 * (v - 1) + 2]});
  }
  return out;
}

// PassBand swaps, moves, collapses and inserts; with 0x80 nothing is compressed.
TEST(VolumePassesTest, NoCompressionKeepsEveryIdAndTheDeletedSlots) {
  for (const bool stable : {true, false}) {
    SCOPED_TRACE(stable ? "0x80" : "compressing");
    Lattice l;
    Kernel& k = l.k();
    k.params.verbose.Set(2);
    const auto surface = SurfaceVertices(k);
    const int vertices = k.mesh.vertexCount;
    VolumePassSettings s = PassBand;
    if (stable) s.passOptions |= kPassNoCompression;
    VolumeOptimizer optimizer(k);
    EXPECT_EQ(optimizer.RunPasses(0, s, 3), 0);
    ASSERT_FALSE(l.PassLines().empty());
    if (stable) {
      EXPECT_EQ(SurfaceVertices(k), surface);
      // Centroids that were not inserted went again: no vertex was added for good.
      EXPECT_LE(k.mesh.vertexCount, vertices);
      EXPECT_GT(k.mesh.deletedTetraCount, 0);  // slots the swaps freed
    } else {
      EXPECT_EQ(k.mesh.deletedVertexCount, 0);
      EXPECT_EQ(k.mesh.deletedTetraCount, 0);
    }
    EXPECT_MESH_VALID(k);
    test::ExpectAllPositive(k);
  }
}

TEST(VolumePassesTest, TheEntryPointsRelabelProvisionalVertices) {
  for (const bool wrap : {true, false}) {
    SCOPED_TRACE(wrap ? "wrap" : "insertion");
    Lattice l;
    Kernel& k = l.k();
    int provisional = 0;
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      if (KernelMesh::VertexKind(k, v) != kernel::kKindVolume) continue;
      // Replaces only the kind field: the mask clears the old kind, the OR writes the new one, and
      // the other flags in the byte stay.
      k.mesh.vertexFlags[v - 1] = static_cast<std::uint8_t>((k.mesh.vertexFlags[v - 1] & ~kernel::kVertexKindMask) |
                                                            kernel::kKindProvisional);
      ++provisional;
    }
    // Without at least one relabelled vertex, the zero count checked after the passes would prove
    // nothing.
    ASSERT_GT(provisional, 0);
    VolumeOptimizer optimizer(k);
    if (wrap) {
      EXPECT_EQ(optimizer.RunPassesForWrap(0), 0);
    } else {
      optimizer.RunPassesForInsertion();
    }
    EXPECT_EQ(KernelMesh::CountVerticesOfKind(k, kernel::kKindProvisional), 0);
    // Together with the zero above, this shows that provisional vertices were turned into volume
    // vertices rather than all removed.
    EXPECT_GT(KernelMesh::CountVerticesOfKind(k, kernel::kKindVolume), 0);
    EXPECT_FALSE(l.capture.Count("pid - 1 : Volume optimization ended early (code -5)"));
    EXPECT_MESH_VALID(k);
  }
}

// Memory running out inside the insertion entry point is not swallowed.
TEST(VolumePassesTest, OutOfMemoryInThePassesForInsertionThrows) {
  int thrown = 0;
  for (int n = 1; n < 400; ++n) {
    // A fresh lattice for every n, because a run cut short may leave the mesh changed. Lattice and
    // optimizer are both built before the failure is armed, so n counts only allocations made by
    // the passes.
    Lattice l(2, 0.3);
    VolumeOptimizer optimizer(l.k());
    const int tetras = l.k().mesh.tetraCount;
    bool threw = false, failed = false;
    {
      ScopedAllocFailure fail(n);
      try {
        optimizer.RunPassesForInsertion();
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      // Read while the failure is still armed. It tells whether the n-th allocation was reached at
      // all, which separates a swallowed failure from a run that needed fewer allocations.
      failed = kernel::AllocFailureInjector::Attempts() >= n;
    }
    if (!failed) {
      EXPECT_FALSE(threw);
      break;
    }
    EXPECT_TRUE(threw) << "allocation " << n;
    ++thrown;
    if (l.k().mesh.tetraCount == tetras) EXPECT_MESH_VALID(l.k());
  }
  EXPECT_GT(thrown, 5);
  // Without the failure: nothing thrown, no warning.
  Lattice l(2, 0.3);
  VolumeOptimizer optimizer(l.k());
  EXPECT_NO_THROW(optimizer.RunPassesForInsertion());
  for (const std::string& d : l.capture.Descriptions()) EXPECT_EQ(d.find("ended early"), std::string::npos) << d;
  EXPECT_MESH_VALID(l.k());
}

// ---- statistics

TEST(VolumeStatisticsTest, TheTwoLinesOnlyInDebugDeepMode) {
  auto k = test::NewQuietKernel();
  test::MessageCapture capture;
  capture.Attach(*k);
  test::BuildCubeFiveTets(*k);
  test::PrepareOperatorArrays(*k);
  VolumeOptimizer optimizer(*k);
  optimizer.PrintQualityStatistics(0);
  EXPECT_TRUE(capture.Messages().empty());

  // With no value set, reading the parameter throws, which shows that the statistics look it up on
  // each call instead of keeping what the first call saw.
  k->params.debugDeep.Unset();
  try {
    optimizer.PrintQualityStatistics(0);
    ADD_FAILURE() << "expected a failure";
  } catch (const kernel::KernelException& e) {
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : No default for debug deep");
  }

  test::ScratchDirectory dir("volume_statistics");
  k->params.debugPrefix.Set(dir.Prefix("run"));  // debug mode also writes the log file
  k->params.debugDeep.Set(true);
  std::vector<double> q;
  for (int t = 1; t <= 5; ++t) q.push_back(KernelMesh::CachedTetraQualityFromVertices(*k, t));
  const double low = *std::min_element(q.begin(), q.end()), high = *std::max_element(q.begin(), q.end());
  ASSERT_GE(low, 0.5);  // every quality in the first bin
  double mean = 0.0;
  // Running mean: the old mean is weighted by i / (i + 1) and the new value by 1 / (i + 1).
  // Qualities 0.6 and 0.8 give 0.6, then 0.6 * 1 / 2 + 0.8 / 2 = 0.7.
  for (int i = 0; i < 5; ++i) mean = mean * i / (i + 1) + q[i] / (i + 1);
  std::ostringstream first;
  first << "q min/avg/max : " << low << " / " << mean << " / " << high;
  optimizer.PrintQualityStatistics(0);
  std::vector<std::string> texts;
  // Cuts the prefix at the first " : ". The statistics line contains another one after "max", so
  // searching from the end would cut away the label as well.
  for (const std::string& d : capture.Descriptions()) texts.push_back(d.substr(d.find(" : ") + 3));
  EXPECT_EQ(texts, (std::vector<std::string>{first.str(),
                                             "   h 2,3,4,5,10,100,1e3,1e4,0,-  :  5 0 0 0 | 0 | 0 | 0 | 0 | 0 || 0"}));

  // The five tetrahedra as one hexahedron: one value, the complex's quality.
  const int corners[8] = {1, 2, 4, 3, 5, 6, 8, 7};
  const int c = KernelMesh::NewComplex(*k, 3, corners, 8);
  ASSERT_NE(c, 0);
  const int tetras[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(KernelMesh::SetComplexTetras(*k, c, tetras, 5), 0);
  const double hex = KernelMesh::EvaluateComplexQuality(*k, c);
  // Drops the lines of the first call, so that the count of two below concerns this call alone.
  capture.Clear();
  optimizer.PrintQualityStatistics(0);
  const std::vector<std::string> lines = capture.Descriptions();
  ASSERT_EQ(lines.size(), 2u);
  std::ostringstream one;
  // The complex is counted in place of its five tetrahedra, so a single value serves as minimum,
  // mean and maximum.
  one << "q min/avg/max : " << hex << " / " << hex << " / " << hex;
  EXPECT_EQ(lines[0].substr(lines[0].find(" : ") + 3), one.str());
  // The label in front of the counts contains numbers of its own, so reading starts after the last
  // "  :  ", which is five characters long.
  std::istringstream counts(lines[1].substr(lines[1].rfind("  :  ") + 5));
  int total = 0;
  for (std::string word; counts >> word;) {
    if (word != "|" && word != "||") total += std::stoi(word);
  }
  // The bins must add up to the one complex, not to five tetrahedra. A quality below -1 is
  // expected in no bin, and the total is then 0.
  EXPECT_EQ(total, hex >= -1.0 ? 1 : 0);
}

}  // namespace
}  // namespace kyt::volume
