// The mode runs of the driver on the wrap grid: the seeds each mode collects, the runs
// without a domain seed, and what a run does with its core's result.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/region_fixtures.hpp"
#include "support/wrap_fixtures.hpp"
#include "surface/wrapping/cores/core_fixture.hpp"
#include "surface/wrapping/model/job_context.hpp"
#include "surface/wrapping/model/wrap_context.hpp"
#include "surface/wrapping/wrap_driver.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using kernel::NewWrapMode;
using kernel::NewWrap::JobContext;
using kernel::NewWrap::WrapContext;
namespace NewWrap = kernel::NewWrap;
namespace TC = kernel::WrapTetraClass;

// Calls CollectSeeds and RunWrapMode one at a time, below the level of the whole driver. A mode
// run collects the seeds for its context, may stop there when its domain has none, runs the core
// and merges the created triangle count and the tetrahedron classes into the job. Fake cores
// passed as a seam make these steps visible; the last test uses the real core.
const std::string kMissing = " Missing or non suitable input for internal wrap!";

// The box is the surface NewBoxGrid builds, [1, 4]^3, so true means the tetrahedron lies on the
// inside domain's side.
bool InsideBox(const Kernel& k, int t) {
  const std::vector<int> inside = TetrahedraInside(k, {1, 1, 1, 4, 4, 4});
  return std::find(inside.begin(), inside.end(), t) != inside.end();
}

// The messages of one text, as (severity, code) pairs.
std::vector<std::pair<int, int>> Sent(const MessageCapture& capture, const std::string& text) {
  std::vector<std::pair<int, int>> out;
  for (const CapturedMessage& m : capture.Messages()) {
    // Strips the origin up to the first " : "; a description without one is compared whole. What
    // remains must equal the text exactly.
    const std::size_t at = m.description.find(" : ");
    const std::string body = at == std::string::npos ? m.description : m.description.substr(at + 3);
    if (body == text) out.emplace_back(m.severity, m.code);
  }
  return out;
}

TEST(WrapDriverCases, SeedsByMode) {
  BoxGrid grid = NewBoxGrid(6, false);
  Kernel& k = *grid.kernel;
  // External modes: only triangles flagged 0x10 give a seed, on the to-wrap side.
  kernel::TriangleFlags(k.mesh, grid.triangles[0]) |= 0x10;
  // Two of the box's triangles are flagged, hence exactly two seeds below. The flags stay set for
  // the later modes, where they must not matter.
  kernel::TriangleFlags(k.mesh, grid.triangles[5]) |= 0x10;
  for (const NewWrapMode mode : {NewWrapMode::External, NewWrapMode::IdealizeExternal}) {
    WrapContext w(k, mode, 0, true, {});
    EXPECT_TRUE(NewWrap::CollectSeeds(w));
    EXPECT_TRUE(w.domainSeeds.empty());
    ASSERT_EQ(w.nonDomainSeeds.size(), 2u);
    for (const int t : w.nonDomainSeeds) EXPECT_TRUE(InsideBox(k, t)) << "the to-wrap inside gives the seed";
  }
  // Internal modes on the inside: every triangle gives one seed of each kind.
  for (const NewWrapMode mode : {NewWrapMode::InternalImplicit, NewWrapMode::InternalExplicit}) {
    WrapContext w(k, mode, grid.inside, true, {});
    EXPECT_TRUE(NewWrap::CollectSeeds(w));
    // The count is per triangle: a tetrahedron behind two box triangles has to appear twice, and
    // removing duplicates would break the equality.
    EXPECT_EQ(w.domainSeeds.size(), grid.triangles.size());
    EXPECT_EQ(w.nonDomainSeeds.size(), grid.triangles.size());
    for (const int t : w.domainSeeds) EXPECT_TRUE(InsideBox(k, t));
    for (const int t : w.nonDomainSeeds) EXPECT_FALSE(InsideBox(k, t));
  }
  // The no-gap-work mode collects nothing.
  WrapContext none(k, NewWrapMode::NoGapWork, grid.inside, true, {});
  // Empty lists are no failure in this mode: the result is still true, although a domain is given
  // and two triangles are flagged.
  EXPECT_TRUE(NewWrap::CollectSeeds(none));
  EXPECT_TRUE(none.domainSeeds.empty() && none.nonDomainSeeds.empty());
}

TEST(WrapDriverCases, RunsWithoutDomainSeed) {
  for (const bool enforce : {false, true}) {
    SCOPED_TRACE(enforce ? "enforced" : "not enforced");
    BoxGrid grid = NewBoxGrid(6, false);
    Kernel& k = *grid.kernel;
    k.mesh.options.wrapEnforceCavityExtraction = enforce ? 1 : 0;
    // With no triangle on this domain there is nothing to take a domain seed from, which brings
    // about the missing input case.
    const int lonely = AddWrapDomain(k, {3, false, true, false});  // on no triangle
    MessageCapture capture;
    capture.Attach(k);
    JobContext job(k, {});
    int coreRuns = 0;
    const NewWrap::WrapModeSeam seam{[&](WrapContext&) {
      ++coreRuns;
      return 0;
    }};
    // The result is 0 in both cases, so the message and the number of core runs are what tell them
    // apart.
    EXPECT_EQ(NewWrap::RunWrapMode(job, NewWrapMode::InternalExplicit, lonely, &seam), 0);
    const std::vector<std::pair<int, int>> sent = Sent(capture, kMissing);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::make_pair(enforce ? 2 : 1, 1)) << "error when enforced, else a warning; code 1";
    EXPECT_EQ(coreRuns, enforce ? 1 : 0) << "the run goes on only when enforced";
  }
}

TEST(WrapDriverCases, CoreResults) {
  struct Row {
    const char* name;
    int code;
  };
  for (const Row& row : {Row{"out of memory", -5}, Row{"failed", -1}}) {
    SCOPED_TRACE(row.name);
    BoxGrid grid = NewBoxGrid(6, false);
    Kernel& k = *grid.kernel;
    MessageCapture capture;
    capture.Attach(k);
    JobContext job(k, {});
    const int marked = TetrahedraInside(k, {2, 2, 2, 3, 3, 3})[0];
    const NewWrap::WrapModeSeam seam{[&](WrapContext& w) {
      // Has to come first, because it prepares the class array that the next line writes to. The
      // class Domain and the count 7 are marks to be looked for in the job afterwards.
      EXPECT_EQ(NewWrap::InitTetraClasses(w), 0);
      w.tetraClasses[marked] = TC::Domain;
      w.createdTriangleCount = 7;
      return row.code;
    }};
    const std::string warning = "Wrap mode 0 stopped with code " + std::to_string(row.code);
    // With -5 the throw comes before the merge, so the job keeps total 0 and the class
    // Unclassified; with -1 the run warns and still merges, giving 7 and Domain.
    if (row.code == -5) {
      EXPECT_THROW(NewWrap::RunWrapMode(job, NewWrapMode::External, 0, &seam), std::bad_alloc);
      EXPECT_EQ(job.createdTriangleTotal, 0);
      EXPECT_EQ(job.JobClass(marked), TC::Unclassified) << "nothing of the run is merged";
      EXPECT_TRUE(Sent(capture, warning).empty());
    } else {
      EXPECT_EQ(NewWrap::RunWrapMode(job, NewWrapMode::External, 0, &seam), 0);
      EXPECT_EQ(Sent(capture, warning), (std::vector<std::pair<int, int>>{{1, 1}}));
      EXPECT_EQ(job.createdTriangleTotal, 7);
      EXPECT_EQ(job.JobClass(marked), TC::Domain) << "the run's classes are merged";
    }
  }
}

TEST(WrapDriverCases, ExternalRunClosesTheHoleAndMerges) {
  for (const int version : {5, 6}) {
    SCOPED_TRACE(version);
    BoxGrid grid = NewBoxGrid(version, true);
    Kernel& k = *grid.kernel;
    k.mesh.options.holeSize = 2;
    k.mesh.options.wrapOptimizationEffort = 0;
    JobContext job(k, {});
    const int before = LiveTriangleCount(k);
    // No seam is passed, so the real core of each version runs. Hole size 2 is larger than the 1 x
    // 1 opening, so triangles must appear.
    ASSERT_EQ(NewWrap::RunWrapMode(job, NewWrapMode::External, 0), 0);
    EXPECT_GT(job.createdTriangleTotal, 0);
    EXPECT_EQ(LiveTriangleCount(k), before + job.createdTriangleTotal);
    // Checked before the loop, since JobClass is then read for numbers up to tetraCount.
    ASSERT_GE(job.jobClassCount, k.mesh.tetraCount);
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      if (kernel::IsLiveTetra(k.mesh, t)) {
        ASSERT_NE(job.JobClass(t), TC::Unclassified) << t;
      }
    }
    EXPECT_MESH_VALID(k);
  }
}

}  // namespace
}  // namespace kyt::test
