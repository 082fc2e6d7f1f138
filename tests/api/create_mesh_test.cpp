// Running a job: CreateMesh with its failure rows and its timing, Reset and Sleep, the step
// switches, and whole runs on several processes with progress, worker messages and an
// interruption.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "engine/algorithm.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "support/message_capture.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using Sched = Core::HelperBlock::Sched;

// Set by the first test step on the master; the interrupt callback of the interruption
// test answers 1 once it is set.
std::atomic<bool> firstStepDone{false};

// A test step: every process logs "step <N>" on its own kernel.
template <int N>
class TestStep : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  // N indexes the table below, so it has to stay within 0 to 3; a further step needs its own entry
  // there.
  const char* GetName() const override { return names[N]; }
  void StartJob(Sched&) override {}
  void StopJob(Sched&) override {}
  void DoJob(Sched& s) override {
    // The lambda captures nothing: N is a template argument, and the kernel to log on arrives as
    // the task's parameter. That is why the same line later shows up under the prefix of each
    // process.
    s.NewTask<2>([](kernel::Kernel& k) { kernel::LogLine(k, 1, "step ", N); });
    this->ReportProgress(50.0);
    // The flag is atomic because the interrupt callback reads it while a job is running. Only step
    // 1 on the master sets it, which lets the interruption test expect step 1 in the log and step
    // 2 not.
    if (N == 1 && s.IsMaster()) firstStepDone = true;
  }

 private:
  static constexpr const char* names[] = {"Test-Step-0", "Test-Step-1", "Test-Step-2", "Test-Step-3"};
};

// What a host function does with the dispatch operations: register and queue the three
// steps on the mesher's workflow.
void PlanThreeSteps(Core& mesher) {
  Core::HelperBlock& block = *BlockOf(mesher);
  // Registering comes before queueing, and a type that is already in the bank makes this throw
  // "Key already set in factory". A repeated call without Reset therefore stops here, before any
  // step is queued.
  block.workflow.GetBank().LoadAlgo<TestStep<1>>();
  block.workflow.GetBank().LoadAlgo<TestStep<2>>();
  block.workflow.GetBank().LoadAlgo<TestStep<3>>();
  // Steps run in the order they are queued, which the interruption test relies on. The workflow
  // takes ownership of each step.
  block.workflow.Populate(std::make_unique<TestStep<1>>(&block.scheduler));
  block.workflow.Populate(std::make_unique<TestStep<2>>(&block.scheduler));
  block.workflow.Populate(std::make_unique<TestStep<3>>(&block.scheduler));
}

// Gives each test its own initialized mesher with a host recording what it sends. The messages
// from Init are dropped at the end of the constructor, so a test sees only those of its own calls.
class CreateMeshTest : public ::testing::Test {
 protected:
  CreateMeshTest() {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    host.Clear();
  }
  Core::HelperBlock& Block() { return *BlockOf(*mesher); }

  std::unique_ptr<Core> mesher;
  HostMessages host;
};

// One way for the plan function to fail, with the status and the final message CreateMesh must
// turn it into.
struct FailureRow {
  const char* name;
  std::function<void(Core&)> plan;  // null: an empty function is given
  QORMshStatus status;
  std::string message;  // without the process prefix
};

TEST_F(CreateMeshTest, EveryFailureBecomesAStatusAndAnErrorMessage) {
  // The generic lambda keeps the exception's concrete type, so each row is caught by the handler
  // for that type and not as a common base. Steps are queued before the throw so that the empty
  // queue checked below proves the failure cleared them.
  const auto queueThenThrow = [](auto exception) {
    return [exception](Core& m) {
      PlanThreeSteps(m);
      throw exception;
    };
  };
  // Only the memory row has a status of its own; the other five give QOR_E_FAIL and differ in the
  // message. The thrown 42 does not derive from std::exception, so it has no text to append.
  const std::vector<FailureRow> rows = {
      {"api exception", queueThenThrow(KYTCoreException("bad call")), QOR_E_FAIL,
       "A KYT API Exception has been thrown while generating the mesh\nKYTCore-Exception : bad call"},
      {"library exception", queueThenThrow(kernel::KernelException("bad step")), QOR_E_FAIL,
       "A KYT Exception has been thrown while generating the mesh\nKYTKernel-Exception : bad step"},
      {"memory", queueThenThrow(std::bad_alloc()), QOR_E_OUTOFMEMORY, "Not enough memory to generate the mesh"},
      {"standard exception", queueThenThrow(std::runtime_error("bad host")), QOR_E_FAIL,
       "An unknown exception has been thrown while generating the mesh\nbad host"},
      {"anything else", queueThenThrow(42), QOR_E_FAIL, "An unknwon error occurred while generating the mesh"},
      {"empty function", nullptr, QOR_E_FAIL,
       "An unknown exception has been thrown while generating the mesh\n" + std::string(std::bad_function_call().what())},
  };
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A new helper per row starts with a duration of 1.0, which the check against 1.0 below
    // depends on.
    Core::helper h(*mesher);
    host.Clear();
    std::function<void()> f;
    // With a null plan f stays empty; calling it throws std::bad_function_call, which is reported
    // like any other standard exception.
    if (row.plan) f = [&] { row.plan(*mesher); };
    EXPECT_EQ(h.CreateMesh(f), row.status);
    const std::vector<HostMessage> sent = host.Messages();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().description, Master(row.message));
    EXPECT_EQ(sent.back().code, 1);
    EXPECT_EQ(sent.back().severity, 2);
    EXPECT_FALSE(host.Has(Master("Initializing scheduler ...")));  // the workflow never ran
    EXPECT_EQ(Block().workflow.QueueSize(), 0u);
    EXPECT_NE(h.GetCreateMeshDuration(), 1.0);  // measured, not the value before any run
    EXPECT_GE(h.GetCreateMeshDuration(), 0.0);
    // Without this the next row's plan would fail on registration and report that error in place
    // of its own.
    EXPECT_EQ(mesher->Reset(), QOR_S_OK);  // the registry is emptied for the next row
  }
}

TEST_F(CreateMeshTest, ASecondDispatchWithoutResetFailsInTheRun) {
  Core::helper h(*mesher);
  // A successful run empties the queue but leaves the three types registered.
  EXPECT_EQ(h.CreateMesh([&] { PlanThreeSteps(*mesher); }), QOR_S_OK);
  host.Clear();
  EXPECT_EQ(h.CreateMesh([&] { PlanThreeSteps(*mesher); }), QOR_E_FAIL);
  // Comparing the whole list shows that the error is the only message: the plan throws at its
  // first registration, before the workflow logs anything.
  EXPECT_EQ(host.Descriptions(), std::vector<std::string>{Master(
                                     "A KYT Exception has been thrown while generating the mesh\n"
                                     "KYTKernel-Exception : Key already set in factory")});
  EXPECT_EQ(mesher->Reset(), QOR_S_OK);
  EXPECT_EQ(h.CreateMesh([&] { PlanThreeSteps(*mesher); }), QOR_S_OK);
}

// A failed run reports the time it took, as a successful one does.
TEST_F(CreateMeshTest, AFailedRunKeepsItsMeasuredDuration) {
  Core::helper h(*mesher);
  EXPECT_EQ(h.CreateMesh([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    throw std::runtime_error("late failure");
  }),
            QOR_E_FAIL);
  // The duration is in seconds, and the 40 ms sleep is a lower bound, so this holds on a slow
  // machine too.
  EXPECT_GE(h.GetCreateMeshDuration(), 0.04);
  EXPECT_NE(h.GetCreateMeshDuration(), 1.0);
}

TEST_F(CreateMeshTest, OutsideDebugModeTheTimeIsKeptButNotLogged) {
  Core::helper h(*mesher);
  // 1.0 is the value before any run; the empty job has to finish in under a second for the later
  // check to tell the two apart.
  EXPECT_EQ(h.GetCreateMeshDuration(), 1.0);
  EXPECT_EQ(h.CreateMesh([] {}), QOR_S_OK);
  EXPECT_GE(h.GetCreateMeshDuration(), 0.0);
  EXPECT_LT(h.GetCreateMeshDuration(), 1.0);
  for (const std::string& d : host.Descriptions()) EXPECT_EQ(d.find("TOTAL time"), std::string::npos) << d;
}

TEST_F(CreateMeshTest, InDebugModeTheTotalTimeIsLogged) {
  ScratchDirectory dir("api_create_debug");
  // The variable is set for a child process, so debug mode does not leak into the other tests. The
  // child cannot share objects with the parent, so it prints its findings and the parent parses
  // the report.
  const ChildResult r = RunInChild({{"QORMshKYTCoreForceDebug", ""}}, dir.path().string(), [](std::ostream& out) {
    Core mesher;
    HostMessages host;
    host.Install(mesher);
    Core::helper h(mesher);
    // Init has to run before CreateMesh; since C++17 the operands of chained << are evaluated left
    // to right.
    out << mesher.Init() << ' ' << h.CreateMesh([] {}) << '\n';
    const std::string lead = Master("TOTAL time spent in helper::CreateMesh ");
    int lines = 0;
    for (const std::string& d : host.Descriptions()) {
      if (d.rfind(lead, 0) != 0) continue;
      ++lines;
      // For "0.0012 seconds" the last eight characters are " seconds", and std::stod reads 0.0012
      // and stops at the space.
      const std::string rest = d.substr(lead.size());
      out << "seconds " << (rest.size() > 8 && rest.substr(rest.size() - 8) == " seconds") << ' '
          << std::stod(rest) - h.GetCreateMeshDuration() << '\n';
    }
    out << "lines " << lines << '\n';
  });
  EXPECT_EQ(r.exitCode, 0) << r.report;
  std::istringstream in(r.report);
  std::string statuses, word;
  std::getline(in, statuses);
  EXPECT_EQ(statuses, "0 0");
  int ending = 0;
  double difference = 1.0;
  in >> word >> ending >> difference;
  EXPECT_EQ(word, "seconds");
  EXPECT_EQ(ending, 1);
  EXPECT_NEAR(difference, 0.0, 1e-5);  // the line shows six significant digits
  in >> word >> ending;
  EXPECT_EQ(word, "lines");
  EXPECT_EQ(ending, 1);
}

TEST_F(CreateMeshTest, StepSwitchesResetAndSleepActOnTheMasterKernel) {
  Core::helper h(*mesher);
  // The values mix true and false, so a switch that ignores its argument would show.
  h.DebugDisableSurfaceInsertion(true);
  h.DebugDisableIdealization(false);
  h.DebugDisableSurfaceOptimization(true);
  h.DebugDisableVolume(true);
  h.DebugDisableBoundaryLayers(false);
  h.DebugDisableRegular(true);
  h.DebugDisableOptimization(true);
  const kernel::UserParams& p = Block().Master().params;
  EXPECT_TRUE(p.debugDisableSurfaceInsertion.Get("s"));
  EXPECT_FALSE(p.debugDisableIdealization.Get("s"));
  EXPECT_TRUE(p.debugDisableSurfaceOptimization.Get("s"));
  EXPECT_TRUE(p.debugDisableVolume.Get("s"));
  EXPECT_FALSE(p.debugDisableBoundaryLayers.Get("s"));
  EXPECT_TRUE(p.debugDisableRegular.Get("s"));
  EXPECT_TRUE(p.debugDisableOptimization.Get("s"));

  Block().workflow.GetBank().LoadAlgo<TestStep<1>>();
  Block().workflow.Populate(std::make_unique<TestStep<1>>(&Block().scheduler));
  EXPECT_EQ(mesher->Reset(), QOR_S_OK);
  EXPECT_EQ(Block().workflow.GetBank().Size(), 0u);
  // Reset empties the registry only, so a step queued before it is still pending.
  EXPECT_EQ(Block().workflow.QueueSize(), 1u);  // Reset leaves the queue
  mesher->Sleep();
  EXPECT_EQ(Block().workflow.QueueSize(), 1u);
}

// ---- whole runs

TEST(MesherRunTest, AHostRunsThreeStepsOnFourProcessesTwice) {
  ClearOverrideEnvironment();
  Core mesher;
  HostMessages host;
  ASSERT_EQ(mesher.SetMessageCallback(&HostMessages::Receive, &host), QOR_S_OK);
  ASSERT_EQ(mesher.Init(), QOR_S_OK);
  // Four processes are the master and three workers, whose message prefixes are listed below.
  BlockOf(mesher)->Master().params.maxNumberOfProcesses.Set(4);
  Core::helper& h = *api::MesherAccess::OwnHelper(mesher);

  EXPECT_EQ(h.CreateMesh([&] { PlanThreeSteps(mesher); }), QOR_S_OK);
  std::vector<double> progress;
  for (const HostMessage& m : host.Messages()) {
    // Messages with this code carry the progress as their single number.
    if (m.code == 9001) {
      ASSERT_EQ(m.doubles.size(), 1u);
      progress.push_back(m.doubles[0]);
    }
  }
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front(), 0.0);
  EXPECT_EQ(progress.back(), 100.0);
  // Strictly rising: a repeated percentage would fail as well as a falling one.
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i], progress[i - 1]);
  for (const char* worker : {"pid - 1-1-2 : ", "pid - 1-2-3 : ", "pid - 1-3-4 : "}) {
    SCOPED_TRACE(worker);
    for (int step = 1; step <= 3; ++step) EXPECT_TRUE(host.Has(worker + ("step " + std::to_string(step))));
  }
  for (int step = 1; step <= 3; ++step) EXPECT_TRUE(host.Has(Master("step " + std::to_string(step))));
  EXPECT_EQ(BlockOf(mesher)->workflow.QueueSize(), 0u);

  EXPECT_EQ(mesher.Reset(), QOR_S_OK);
  host.Clear();
  EXPECT_EQ(h.CreateMesh([&] { PlanThreeSteps(mesher); }), QOR_S_OK);
  EXPECT_TRUE(host.Has(Master("step 3")));
}

TEST(MesherRunTest, AnInterruptionAfterTheFirstStepEndsTheRun) {
  ClearOverrideEnvironment();
  // The flag outlives a test, and earlier runs of step 1 set it. Left true, it would interrupt
  // this run before its first step.
  firstStepDone = false;
  HostMessages host;
  {
    // The inner scope destroys the mesher before the host, so the host can still receive anything
    // sent during shutdown, and the checks after it read the complete record.
    Core mesher;
    host.Install(mesher);
    ASSERT_EQ(mesher.Init(), QOR_S_OK);
    BlockOf(mesher)->Master().params.maxNumberOfProcesses.Set(3);
    // The callback answers through its status argument, while its return value only says the call
    // itself succeeded. The lambda captures nothing so that it converts to a function pointer,
    // hence the flag at namespace scope.
    ASSERT_EQ(mesher.SetInterruptCallback(
                  [](std::int32_t& status, void*) -> QORMshStatus {
                    if (firstStepDone) status = 1;
                    return 0;
                  },
                  nullptr),
              QOR_S_OK);
    Core::helper h(mesher);
    // The interruption surfaces as a kernel exception, so it ends as an ordinary failure and the
    // steps not yet run are dropped from the queue.
    EXPECT_EQ(h.CreateMesh([&] { PlanThreeSteps(mesher); }), QOR_E_FAIL);
    EXPECT_EQ(BlockOf(mesher)->workflow.QueueSize(), 0u);
  }
  EXPECT_TRUE(host.Has(Master("A KYT Exception has been thrown while generating the mesh\n"
                              "KYTKernel-Exception : User interruption requested")));
  EXPECT_TRUE(host.Has(Master("step 1")));
  EXPECT_FALSE(host.Has(Master("step 2")));
}

}  // namespace
}  // namespace kyt::test
