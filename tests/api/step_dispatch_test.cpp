// The four dispatch operations inside CreateMesh: whole runs on several processes, a
// step dispatched twice, and a plan that fails part-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "support/message_capture.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;

// The text of every master line that starts with `prefix`, without the prefix.
std::vector<std::string> MasterLinesAfter(const HostMessages& host, const std::string& prefix) {
  std::vector<std::string> out;
  // The match covers only the first full.size() characters, so a shorter description never matches
  // and substr returns just the tail. With the prefix "Running algorithm ", the master's stop line
  // comes back as "Stop ...".
  const std::string full = Master(prefix);
  for (const std::string& d : host.Descriptions()) {
    if (d.compare(0, full.size(), full) == 0) out.push_back(d.substr(full.size()));
  }
  return out;
}

// Gives each test a fresh, initialised mesher whose messages are captured in host. Tests set
// parameters on Block().Master() first and then dispatch inside Helper().CreateMesh, which runs
// the queue and turns a thrown kernel exception into QOR_E_FAIL plus a message.
class StepDispatchTest : public ::testing::Test {
 protected:
  StepDispatchTest() {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    // Installed before Init so that the messages of Init land in host too; the Clear below drops
    // them, and a test sees only what its own calls report.
    host.Install(*mesher);
    // EXPECT and not ASSERT, because googletest's fatal assertions return from the function and
    // cannot be used in a constructor.
    EXPECT_EQ(mesher->Init(), QOR_S_OK);  // public version 4, internal 5
    host.Clear();
  }
  Core::HelperBlock& Block() { return *BlockOf(*mesher); }
  Core::helper& Helper() { return *api::MesherAccess::OwnHelper(*mesher); }
  // Registers and queues the steps of all four stages in running order. It can succeed only once
  // per mesher until Reset, because a step that is still registered makes the next dispatch throw.
  void DispatchAll() {
    Helper().DispatchCADAlgorithms();
    Helper().DispatchVertexAlgorithms();
    Helper().DispatchSurfaceAlgorithms();
    Helper().DispatchVolumeAlgorithms();
  }

  std::unique_ptr<Core> mesher;
  HostMessages host;
};

TEST_F(StepDispatchTest, AWholeRunOnFourProcessesAndASecondOneAfterReset) {
  kernel::UserParams& p = Block().Master().params;
  // Four processes are the master and three workers, whose messages start with pid 1-1-2, 1-2-3
  // and 1-3-4 below.
  p.maxNumberOfProcesses.Set(4);
  p.numericalResolution.Set(1e-6);
  p.volumeMinSize.Set(0.1);
  p.volumeMaxSize.Set(1.0);
  const std::unique_ptr<QORMshMesh> model = ImportTetrahedronSurface(Block().Master());

  // The lambda only fills the queue; the algorithms run after it returns, still inside CreateMesh.
  ASSERT_EQ(Helper().CreateMesh([&] { DispatchAll(); }), QOR_S_OK);
  // The exact running order on this input. The whole sequence is compared, so an extra, missing or
  // moved step fails the test, and a change of the default plan has to be repeated here.
  const std::vector<std::string> ran = {
      "Vertex-Scaling",   "Vertex-InitialMesh",        "Vertex-InitializeSizes", "Vertex-ArmorLvl1",
      "Vertex-ArmorLvl2", "Vertex-InitializeTopology", "Vertex-Insertion",       "Surface-Insertion",
      "Volume-ConsolidateSizes", "Volume-Regular",     "Volume-Optimization"};
  std::vector<std::string> expected;
  for (const std::string& name : ran) expected.push_back(name + " ...");
  expected.push_back("Stop ...");
  EXPECT_EQ(MasterLinesAfter(host, "Running algorithm "), expected);
  // Every worker has to receive every job and then the stop request, not just a share of the jobs.
  for (const char* worker : {"pid - 1-1-2 : ", "pid - 1-2-3 : ", "pid - 1-3-4 : "}) {
    SCOPED_TRACE(worker);
    for (const std::string& name : ran) EXPECT_TRUE(host.Has(worker + ("New job received : " + name))) << name;
    EXPECT_TRUE(host.Has(worker + std::string("Stop needed")));
  }

  // Progress values come as code 9001 with a single double. They must rise strictly and end at
  // exactly 100, so a value sent twice fails as well.
  std::vector<double> progress;
  for (const HostMessage& m : host.Messages()) {
    if (m.code == 9001 && m.doubles.size() == 1) progress.push_back(m.doubles[0]);
  }
  // Fatal, since back() on an empty vector is undefined, and at least two values are needed for
  // the loop to compare anything.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.back(), 100.0);
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);

  const std::vector<std::string> all = host.Descriptions();
  // One initialisation in the whole run, although four processes took part.
  EXPECT_EQ(std::count(all.begin(), all.end(), Master("Initializing versionned kernel : 5")), 1);
  EXPECT_TRUE(Block().Master().versionedKernelInitialized);
  EXPECT_EQ(Block().workflow.QueueSize(), 0u);

  // Without this Reset the second DispatchAll would meet the registrations of the first run and
  // fail with "Key already set in factory".
  ASSERT_EQ(mesher->Reset(), QOR_S_OK);
  // Drops the first run's lines, so that front() and back() below belong to the second run.
  host.Clear();
  ASSERT_EQ(Helper().CreateMesh([&] { DispatchAll(); }), QOR_S_OK);
  const std::vector<std::string> second = MasterLinesAfter(host, "Running algorithm ");
  // The kernel keeps its normalisation and its tetrahedra: no vertex algorithm is queued.
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.front(), "Volume-ConsolidateSizes ...");
  // rfind with position 0 tests for a prefix: it returns 0 only if the name starts with "Vertex-".
  for (const std::string& name : second) EXPECT_NE(name.rfind("Vertex-", 0), 0u) << name;
  EXPECT_EQ(second.back(), "Stop ...");
}

TEST_F(StepDispatchTest, AStepDispatchedTwiceFailsTheRun) {
  // The second dispatch throws inside the lambda, before any algorithm starts. CreateMesh reports
  // the exception text and leaves the queue empty.
  EXPECT_EQ(Helper().CreateMesh([&] {
    Helper().DispatchVolumeAlgorithms();
    Helper().DispatchVolumeAlgorithms();
  }),
            QOR_E_FAIL);
  EXPECT_TRUE(host.Has(Master("A KYT Exception has been thrown while generating the mesh\n"
                              "KYTKernel-Exception : Key already set in factory")));
  EXPECT_EQ(Block().workflow.QueueSize(), 0u);
  EXPECT_FALSE(host.Has(Master("Running algorithm Volume-Regular ...")));

  // The registrations stay until Reset.
  EXPECT_EQ(Helper().CreateMesh([&] { Helper().DispatchVolumeAlgorithms(); }), QOR_E_FAIL);
  ASSERT_EQ(mesher->Reset(), QOR_S_OK);
  EXPECT_EQ(Helper().CreateMesh([&] { Helper().DispatchVolumeAlgorithms(); }), QOR_S_OK);
}

TEST_F(StepDispatchTest, AnUnsetVersionFailsThePlanAndEmptiesTheQueue) {
  kernel::Bridge& master = Block().Master();
  master.params.version.Unset();
  // The hole size puts Surface-Wrapping on the plan, so the missing version is met after a step
  // has been queued. The "Populating" message checked below proves that, and makes the empty queue
  // a real check of the clean-up.
  master.params.holeSize.Set(0.5);
  EXPECT_EQ(Helper().CreateMesh([&] { DispatchAll(); }), QOR_E_FAIL);
  EXPECT_TRUE(host.Has(Master("A KYT Exception has been thrown while generating the mesh\n"
                              "KYTKernel-Exception : No default for version")));
  EXPECT_TRUE(host.Has(Master("Populating KYT workflow with Surface-Wrapping")));
  EXPECT_EQ(Block().workflow.QueueSize(), 0u);
  EXPECT_TRUE(MasterLinesAfter(host, "Running algorithm ").empty());
}

TEST_F(StepDispatchTest, DispatchOperationsLetTheirFailuresPass) {
  Helper().DispatchCADAlgorithms();
  try {
    // The registrations of the first call are still there, so this one must throw. Reaching FAIL
    // means that it did not.
    Helper().DispatchCADAlgorithms();
    FAIL() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : Key already set in factory");
  }
  EXPECT_TRUE(host.Descriptions().empty()) << "nothing is reported outside CreateMesh";
}

// The exported setters drive the plans: a hole size queues the wrapping steps, Cartesian
// elements the Cartesian core, and the process count sizes the pool; in debug mode the
// master's log file shows the values the versioned kernel took.
TEST(StepDispatchSettersTest, SettersChooseTheStepsAndThePool) {
  ClearOverrideEnvironment();
  ScratchDirectory dir("api_dispatch_setters");
  const std::string prefix = dir.Prefix("run");
  // The mesher runs in a child process with the two debug variables set. Its findings come back as
  // text lines in r.report, which the parent then parses and checks.
  const ChildResult r = RunInChild(
      {{"QORMshKYTCoreForceDebug", ""}, {"QORMshKYTCoreForceDebugPrefix", prefix}}, "", [](std::ostream& out) {
        Core mesher;
        HostMessages host;
        host.Install(mesher);
        // A failure is thrown here, not asserted, and the parent sees it through the exit code.
        if (mesher.Init() != QOR_S_OK) throw std::runtime_error("Init failed");
        mesher.SetNumericalResolution(1e-6);
        mesher.SetVolumeMinSize(0.1);
        mesher.SetVolumeMaxSize(1.0);
        mesher.SetHoleSize(0.5);
        mesher.SetElementGeneration(QORMshKYTElementGenerationCartesian);
        // Three processes mean two workers, 1-1-2 and 1-2-3. The third name, 1-3-4, is probed
        // below to show that the pool is no larger.
        mesher.SetMaxNumberOfProcesses(3);
        const std::unique_ptr<QORMshMesh> model = ImportTetrahedronSurface(BlockOf(mesher)->Master());
        Core::helper helper(mesher);
        const QORMshStatus status = helper.CreateMesh([&] {
          helper.DispatchCADAlgorithms();
          helper.DispatchVertexAlgorithms();
          helper.DispatchSurfaceAlgorithms();
          helper.DispatchVolumeAlgorithms();
        });
        out << "status " << status << '\n';
        const std::string queued = Master("Populating KYT workflow with ");
        for (const std::string& d : host.Descriptions()) {
          if (d.compare(0, queued.size(), queued) == 0) out << "queued " << d.substr(queued.size()) << '\n';
        }
        const std::vector<std::string> all = host.Descriptions();
        for (const char* worker : {"1-1-2", "1-2-3", "1-3-4"}) {
          const std::string head = std::string("pid - ") + worker + " : New job received : ";
          const bool worked = std::any_of(all.begin(), all.end(),
                                          [&](const std::string& d) { return d.compare(0, head.size(), head) == 0; });
          // The bool prints as 1 or 0, which gives lines such as "worker 1-1-2 1" for the parent
          // to match whole.
          out << "worker " << worker << ' ' << worked << '\n';
        }
      });
  ASSERT_EQ(r.exitCode, 0) << r.report << r.errorText;
  std::vector<std::string> lines;
  std::istringstream in(r.report);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Guards front() below; the status is the first line the child writes.
  ASSERT_FALSE(lines.empty());
  // The wrap the hole size asks for runs, and the run goes on to the Cartesian core.
  EXPECT_EQ(lines.front(), "status 0");
  for (const char* step : {"Surface-Wrapping", "Surface-Brep-Consolidation", "Volume-CartesianCore",
                           "Volume-Conformization"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("queued ") + step), lines.end()) << step;
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), "worker 1-1-2 1"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "worker 1-2-3 1"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "worker 1-3-4 0"), lines.end());

  // Kernel 1 is the master. The log is searched by substring, so whatever precedes the setting on
  // its line does not matter.
  const std::vector<std::string> log = ReadLines(prefix + "_kernel_1.log");
  const auto holds = [&](const std::string& text) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(holds(" -> HoleSize : 0.5"));
  EXPECT_TRUE(holds(" -> ElementGeneration : Cartesian"));
}

}  // namespace
}  // namespace kyt::test
