// The whole wrap of a job on the wrap grid: which runs the plan starts, the progress it
// reports, what the core's result does to the run, and the debug switches.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/per_test_folder.hpp"
#include "surface/wrapping/cores/core_fixture.hpp"
#include "surface/wrapping/model/job_context.hpp"
#include "surface/wrapping/wrap_driver.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using kernel::NewWrapMode;
using kernel::NewWrap::JobContext;
using kernel::NewWrap::WrapContext;
namespace NewWrap = kernel::NewWrap;

// Drives a whole wrap job through RunWrapDriver and checks what the driver decides, logs and
// reports. A test builds a box grid, sets domain flags and size options on its kernel, then
// creates the JobContext and starts the driver; the options must be in place before that call.
// Where the decisions alone matter, a WrapModeSeam replaces the core: it records the call or fakes
// a result, and no wrapping is done. The real core runs where created triangles or the driver's
// debug files are examined.
const std::string kStart = "** Starting wrap process **";
const std::string kExternal = "* Starting external wrap *";
const std::string kCavity = "* Starting cavity extraction *";
const std::string kIdeal = "* Starting idealization of external domain *";
const std::string kFinal = " Finalizing wrap process";

// One job: first the inputs, then what must be seen. With the real core no runs are recorded, so
// the runs field is compared just for the rows whose core is replaced.
struct DriverRow {
  const char* name;
  int version;
  double hole;
  double externalGap;
  std::function<void(Kernel&, int inside)> domains;  // flags of the inside domain
  bool realCore;                                       // else a core that does nothing
  std::vector<std::string> lines;                      // the plan's lines, in order
  std::vector<std::pair<unsigned, int>> runs;          // (mode, domain: 1 the inside) of each core run
  std::vector<double> progress;
};

// Undoes the implicit and to-wrap flags that NewBoxGrid gives the inside, so no internal wrap
// starts and the size options alone decide whether the job has work.
void Plain(Kernel& k, int d) {
  kernel::TopoModel::Domain(k, d)->flags[kernel::kDomainImplicit] = 0;
  kernel::TopoModel::Domain(k, d)->flags[kernel::kDomainToWrap] = 0;
}

TEST(WrapDriverCases, PlanByVersionSizesAndDomains) {
  const auto keep = [](Kernel&, int) {};
  // Progress shows the stages passed: 3 once there is work, 80 with an external stage, 99 with an
  // internal run, 100 at the end. So the already wrapped domain gives {3, 100}, with start and
  // final lines but no run, while the infinite one gives {100} and no line at all.
  const DriverRow rows[] = {
      {"no size, no implicit or to-wrap domain: nothing", 6, 0, 0, Plain, false, {}, {}, {100}},
      {"v6 hole only: cavity extraction, no idealization", 6, 2, 0, Plain, true,
       {kStart, kCavity, kFinal}, {}, {3, 80, 100}},
      {"v5 hole only: the external wrap", 5, 2, 0, Plain, true, {kStart, kExternal, kFinal}, {}, {3, 80, 100}},
      {"v6 external gap: idealization", 6, 0, 0.5, Plain, false, {kStart, kIdeal, kFinal}, {{1, 0}},
       {3, 80, 100}},
      {"the implicit to-wrap inside is wrapped internally", 6, 0, 0, keep, false, {kStart, kFinal}, {{2, 1}},
       {3, 99, 100}},
      {"an explicit to-wrap inside: mode 3", 6, 0, 0, [](Kernel& k, int d) {
         kernel::TopoModel::Domain(k, d)->flags[kernel::kDomainImplicit] = 0;
       }, false, {kStart, kFinal}, {{3, 1}}, {3, 99, 100}},
      {"a wrapped domain is not wrapped again", 6, 0, 0, [](Kernel& k, int d) {
         kernel::TopoModel::Domain(k, d)->flags[kernel::kDomainWrapped] = 1;
       }, false, {kStart, kFinal}, {}, {3, 100}},
      {"an infinite to-wrap domain is never wrapped internally", 6, 0, 0, [](Kernel& k, int d) {
         kernel::TopoModel::Domain(k, d)->flags[kernel::kDomainInfinite] = 1;
       }, false, {}, {}, {100}},
  };
  for (const DriverRow& row : rows) {
    SCOPED_TRACE(row.name);
    BoxGrid grid = NewBoxGrid(row.version, true);
    Kernel& k = *grid.kernel;
    row.domains(k, grid.inside);
    k.mesh.options.holeSize = row.hole;
    k.mesh.options.externalGapSize = row.externalGap;
    k.mesh.options.internalGapSize = 0;
    k.mesh.options.wrapOptimizationEffort = 0;
    MessageCapture capture;
    capture.Attach(k);
    std::vector<double> progress;
    JobContext job(k, [&](double p) { progress.push_back(p); });
    std::vector<std::pair<unsigned, int>> runs;
    // The seam is called in place of the core with the context of the run; returning 0 lets the
    // driver go on as after a success.
    const NewWrap::WrapModeSeam seam{[&](WrapContext& w) {
      runs.emplace_back(static_cast<unsigned>(w.mode), w.domain);
      return 0;
    }};
    ASSERT_EQ(NewWrap::RunWrapDriver(job, row.realCore ? nullptr : &seam), 0);
    std::vector<std::string> lines;
    for (const std::string& t : capture.Texts()) {
      if (t == kStart || t == kExternal || t == kCavity || t == kIdeal || t == kFinal) lines.push_back(t);
    }
    EXPECT_EQ(lines, row.lines);
    if (!row.realCore) {
      // The domain number is known only once the grid is built, so the rows write 1 and it is
      // replaced here: {2, 1} becomes {2, grid.inside}. The 0 of an idealization run stays.
      std::vector<std::pair<unsigned, int>> expected = row.runs;  // domain 1 stands for the inside
      for (auto& run : expected) {
        if (run.second == 1) run.second = grid.inside;
      }
      EXPECT_EQ(runs, expected);
    }
    EXPECT_EQ(progress, row.progress);
    if (row.realCore) {
      // The external run wrapped the hole; the compressions leave no deleted slot.
      EXPECT_GT(job.createdTriangleTotal, 0);
      EXPECT_EQ(k.mesh.deletedTriangleCount, 0);
      EXPECT_EQ(k.mesh.deletedTetraCount, 0);
      EXPECT_MESH_VALID(k);
    }
  }
}

// Two failures, two outcomes: -5 turns into std::bad_alloc and ends the job, while -1 leaves a
// warning and the job still returns 0 and reaches progress 100. In version 5 a plain grid with a
// hole size starts the external wrap, which is why the warning names mode 0.
TEST(WrapDriverCases, CoreResultsReachTheCaller) {
  for (const int code : {-5, -1}) {
    SCOPED_TRACE(code);
    BoxGrid grid = NewBoxGrid(5, true);
    Kernel& k = *grid.kernel;
    Plain(k, grid.inside);
    k.mesh.options.holeSize = 2;
    MessageCapture capture;
    capture.Attach(k);
    std::vector<double> progress;
    JobContext job(k, [&](double p) { progress.push_back(p); });
    const NewWrap::WrapModeSeam seam{[code](WrapContext&) { return code; }};
    if (code == -5) {
      EXPECT_THROW(NewWrap::RunWrapDriver(job, &seam), std::bad_alloc);
      EXPECT_EQ(progress, (std::vector<double>{3})) << "no progress after the failure";
    } else {
      EXPECT_EQ(NewWrap::RunWrapDriver(job, &seam), 0);
      bool warned = false;
      for (const CapturedMessage& m : capture.Messages()) {
        // Searched for inside the description, which may carry an origin before the text.
        if (m.description.find("Wrap mode 0 stopped with code -1") != std::string::npos) {
          warned = m.severity == 1 && m.code == 1;
        }
      }
      EXPECT_TRUE(warned);
      // Guards the call of back(), which is undefined on an empty vector.
      ASSERT_FALSE(progress.empty());
      EXPECT_EQ(progress.back(), 100);
    }
  }
}

class WrapDriverDebug : public PerTestFolder {
 protected:
  WrapDriverDebug() : PerTestFolder("wrap_driver") {}
};

TEST_F(WrapDriverDebug, UnsetSwitchesThrow) {
  struct Row {
    const char* name;
    std::function<void(Kernel&)> set;
    const char* message;
  };
  // Each row spoils one switch of an otherwise runnable version 6 job: assigning {} takes away the
  // value the parameter had, and the last row turns debug on without giving a prefix.
  const Row rows[] = {
      {"no version", [](Kernel& k) { k.params.version = {}; }, "No default for version"},
      {"no debug", [](Kernel& k) { k.params.debug = {}; }, "No default for debug"},
      {"debug without prefix", [](Kernel& k) { k.params.debug.Set(true); }, "No default for debug prefix"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BoxGrid grid = NewBoxGrid(6, true);
    Kernel& k = *grid.kernel;
    k.mesh.options.holeSize = 2;
    row.set(k);
    MessageCapture capture;
    capture.Attach(k);
    JobContext job(k, {});
    try {
      NewWrap::RunWrapDriver(job);
      // ADD_FAILURE and not FAIL, so the remaining rows are still tried.
      ADD_FAILURE() << "no exception";
    } catch (const kernel::KernelException& e) {
      EXPECT_TRUE(IsKernelMessage(e.what(), row.message)) << e.what();
    }
    for (const std::string& t : capture.Texts()) EXPECT_EQ(t.find("Exporting mesh : "), std::string::npos) << t;
  }
}

TEST_F(WrapDriverDebug, DebugFilesOfTheDriver) {
  BoxGrid grid = NewBoxGrid(6, true);
  Kernel& k = *grid.kernel;
  Plain(k, grid.inside);
  k.mesh.options.holeSize = 2;
  k.mesh.options.wrapOptimizationEffort = 0;
  k.params.debug.Set(true);
  // The files are named dir_/run plus a suffix. A hole size with plain domains leads version 6 to
  // the cavity extraction, hence the after_CavityExtraction file in the list.
  k.params.debugPrefix.Set((dir_ / "run").string());
  MessageCapture capture;
  capture.Attach(k);
  JobContext job(k, {});
  ASSERT_EQ(NewWrap::RunWrapDriver(job), 0);
  // Existence is all that is asked here: other files may be written too, and the order is not
  // checked.
  for (const char* suffix :
       {"_NewWrap_TetraClassification_Input.meshb", "_NewWrap_VolumeTopologyMapping_Input.meshb",
        "_NewWrap_TetraClassification_after_CavityExtraction.meshb", "_NewWrap_exterior_TetraClassification_Result.meshb",
        "_NewWrap_exterior_VolumeTopologyMapping_Result.meshb", "_NewWrap_TetraClassification_Result.meshb",
        "_NewWrap_VolumeTopologyMapping_Result.meshb"}) {
    const std::string name = (dir_ / "run").string() + suffix;
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
  }
  for (const char* lead : {" -- idealization tolerance: ", " -- external gap size: ", " -- internal gap size: ",
                           " -- hole size: ", " -- chordal error: "}) {
    bool found = false;
    // Calling rfind with position 0 tests for a prefix without searching further, and found stays
    // true once set. The number after the lead is not checked.
    for (const std::string& t : capture.Texts()) found = found || t.rfind(lead, 0) == 0;
    EXPECT_TRUE(found) << lead;
  }
}

}  // namespace
}  // namespace kyt::test
