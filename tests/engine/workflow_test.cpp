// The workflow: weighted progress, the sentinel, the pool size, failure wrapping and the
// clean-up of failed or interrupted runs, the registry, Reset and Sleep, and whole runs on
// several processes.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/param_setters.hpp"
#include "engine/workflow.hpp"
#include "engine_fixture.hpp"
#include "foundation/containers/key_table.hpp"

namespace kyt::test {
namespace {

using Flow = kernel::Workflow<Sched>;

// What one test step does: its weight, the progress its instances report (percentages of
// its own work, from every process's instance) and a job run on every process.
struct StepScript {
  // Counts against the sum of all queued weights: with weights 1, 2 and 1 the middle step covers
  // the range from 25 to 75 percent.
  unsigned weight = 1;
  std::vector<double> reports;
  // May be empty; DoJob tests it before the call.
  Job job;
};

// Start and stop do nothing, so whatever a test observes comes from DoJob. The script is held by
// value, which gives each instance its own copy of the reports and the job.
class TestStep : public kernel::Algorithm<Sched> {
 public:
  TestStep(Sched* s, std::string name, StepScript script)
      : kernel::Algorithm<Sched>(s), name_(std::move(name)), script_(std::move(script)) {}
  const char* GetName() const override { return name_.c_str(); }
  unsigned GetWeight() const override { return script_.weight; }
  void StartJob(Sched&) override {}
  void StopJob(Sched&) override {}
  void DoJob(Sched& s) override {
    // The reports go out before the job, so a job that throws has already made its progress known.
    for (double r : script_.reports) ReportProgress(r);
    if (script_.job) script_.job(s);
  }

 private:
  std::string name_;
  StepScript script_;
};

// A master kernel, its scheduler and the workflow on it.
struct FlowFixture {
  HostLog log;
  Sched scheduler;
  Flow workflow{scheduler};

  // With 0 the parameter stays unset, which is not the same as a parameter set to 0: an unset one
  // runs on a single process, while a 0 makes Run fail.
  explicit FlowFixture(int processes = 0) {
    PrepareMaster(scheduler.MainKernel(), log);
    if (processes != 0) scheduler.MainKernel().params.maxNumberOfProcesses.Set(processes);
  }
  // Registers the step for the workers and queues the master's instance.
  void Add(const std::string& name, const StepScript& script = {}) {
    // The bank keeps the name and the script as constructor arguments, from which a worker builds
    // its own instance. The name must be new to the bank, as a second registration throws.
    workflow.GetBank().LoadAlgo<TestStep>(name, script);
    Queue(name, script);
  }
  // Enough by itself when only the master runs, or when the name is registered already. With
  // workers and no registration the run fails, because they cannot build the step.
  void Queue(const std::string& name, const StepScript& script = {}) {
    workflow.Populate(std::make_unique<TestStep>(&scheduler, name, script));
  }
  // Collects the values of the progress messages and checks their form on the way. The expectation
  // on the size does not stop the function, hence the separate test for an empty vector before the
  // first element is read.
  std::vector<double> Progress() const {
    std::vector<double> values;
    for (const HostMessage& m : log.Messages()) {
      if (m.code != 9001) continue;
      EXPECT_EQ(m.description, "pid - 1 : Progress");
      EXPECT_EQ(m.severity, 0);
      EXPECT_TRUE(m.ints.empty());
      EXPECT_EQ(m.doubles.size(), 1u);
      if (!m.doubles.empty()) values.push_back(m.doubles[0]);
    }
    return values;
  }
  // The names of the "Running algorithm " lines, in order.
  std::vector<std::string> Ran() const {
    const std::string head = "Running algorithm ";
    std::vector<std::string> names;
    for (const std::string& t : log.TextsOf("1")) {
      // Cuts off the head and the closing " ...", which is the 4. "Running algorithm Stop ..." has
      // 26 characters, less 18 for the head and 4 for the tail, which leaves the 4 of "Stop".
      if (t.compare(0, head.size(), head) == 0) names.push_back(t.substr(head.size(), t.size() - head.size() - 4));
    }
    return names;
  }
};

// Whether `expected` appears within `texts` in this order (other lines may come between).
bool InOrder(const std::vector<std::string>& texts, const std::vector<std::string>& expected) {
  auto at = texts.begin();
  for (const std::string& e : expected) {
    // Taking the earliest match leaves the longest rest for the texts still to come, so a valid
    // order is not missed. The step past the match makes a text that is expected twice need two
    // lines.
    at = std::find(at, texts.end(), e);
    if (at == texts.end()) return false;
    ++at;
  }
  return true;
}

TEST(WorkflowTest, ProgressIsWeightedTruncatedAndOnlyRises) {
  // The first case has a total weight of 4, so the steps end at 1/4, 3/4 and 4/4. In the second,
  // half of the middle step gives 25 + 50 / 2 = 50. In the third, 12.9 and 12.2 both truncate to
  // 12, which is sent once. In the last, 30 is below 40 and NaN is no number, so both are dropped,
  // and 41.5 is sent as 41.
  const struct {
    const char* name;
    std::vector<StepScript> steps;
    std::vector<double> expected;
  } runs[] = {
      {"weights 1, 2, 1", {{1, {}, {}}, {2, {}, {}}, {1, {}, {}}}, {0, 25, 75, 100}},
      {"half of the second share", {{1, {}, {}}, {2, {50.0}, {}}, {1, {}, {}}}, {0, 25, 50, 75, 100}},
      {"12.9 then 12.2", {{1, {12.9, 12.2}, {}}}, {0, 12, 100}},
      {"falling and non-finite values", {{1, {40.0, 30.0, std::nan(""), 41.5}, {}}}, {0, 40, 41, 100}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    FlowFixture f;
    // Queue is sufficient here: the number of processes is unset, so no worker has to build the
    // steps.
    for (std::size_t i = 0; i < run.steps.size(); ++i) f.Queue("Test-" + std::to_string(i), run.steps[i]);
    f.workflow.Run();
    EXPECT_EQ(f.Progress(), run.expected);
    EXPECT_EQ(f.workflow.TotalWeight(), 0u);
    EXPECT_EQ(f.workflow.QueueSize(), 0u);

    // The last value, 100, lasts as long as the workflow.
    f.log.Clear();
    // A report of 60 lies below the 100 already reached, so the second run sends no progress,
    // although its steps do run.
    f.Queue("Test-again", {1, {60.0}, {}});
    f.workflow.Run();
    EXPECT_TRUE(f.Progress().empty());
    EXPECT_EQ(f.Ran(), (std::vector<std::string>{"Test-again", "Stop"}));
  }
}

TEST(WorkflowTest, AnEmptyRunStillRunsTheSentinelOnOneProcess) {
  FlowFixture f;  // "MaxNumberOfProcesses" unset
  f.workflow.Run();
  // "Progress" is expected twice, before the sentinel and after the synchronisation; these are the
  // values 0 and 100 checked next.
  EXPECT_TRUE(InOrder(f.log.TextsOf("1"),
                      {"Initializing scheduler ...", "Resizing processes from 1 to 1 ...", "Processing KYT workflow ...",
                       "Progress", "Running algorithm Stop ...", "Waiting for synchronisation", "Processes synchronised",
                       "Progress", "Stopping scheduler ..."}));
  EXPECT_EQ(f.Progress(), (std::vector<double>{0, 100}));
  EXPECT_EQ(f.scheduler.NumberOfProcesses(), 1);
  EXPECT_EQ(f.log.Count("pid - 1 : Forking single kernel"), 0);
}

TEST(WorkflowTest, ZeroProcessesFailBeforeTheRunAndEmptyTheQueue) {
  FlowFixture f;
  f.scheduler.MainKernel().params.maxNumberOfProcesses.Set(0);  // what the public setter refuses
  f.Add("Volume-Regular");
  // Shows that something was queued, so the zeros at the end of the test come from the failed Run.
  EXPECT_EQ(f.workflow.TotalWeight(), 1u);
  // Drops what was logged so far. The empty log expected below then means that Run failed before
  // its first message, "Initializing scheduler ...".
  f.log.Clear();
  try {
    f.workflow.Run();
    ADD_FAILURE() << "expected a failure";
  } catch (const kernel::KernelException& e) {
    // The message is a single line: this failure does not get the "An error occurred in the
    // workflow" line that a failing algorithm gets.
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : Cannot initialize scheduler with 0 process");
  }
  EXPECT_TRUE(f.log.Messages().empty());
  EXPECT_EQ(f.workflow.QueueSize(), 0u);
  EXPECT_EQ(f.workflow.TotalWeight(), 0u);
}

TEST(WorkflowTest, FailuresOfAnAlgorithmLeaveRunWrappedOrUnchanged) {
  const struct {
    const char* name;
    Job job;
    const char* library;  // the whole message of the wrapped failure; null when unchanged
  } cases[] = {
      {"library", [](Sched&) { throw kernel::BridgeException("Mesh not imported"); },
       "KYTKernelBridge-Exception : Mesh not imported\n"
       "KYTKernel-Exception : An error occurred in the algorithm\n"
       "KYTKernel-Exception : An error occurred in the workflow"},
      {"out of memory", [](Sched&) { throw std::bad_alloc(); }, nullptr},
      {"standard", [](Sched&) { throw std::out_of_range("plain"); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlowFixture f;
    f.Queue("Test-Failing", {1, {}, c.job});
    // A step that has to be dropped. The checks below want only "Test-Failing" to have run, so
    // neither this step nor the sentinel may follow a failure, and nothing may stay in the queue.
    f.Queue("Test-Behind");
    try {
      f.workflow.Run();
      ADD_FAILURE() << "expected a failure";
    } catch (const kernel::KernelException& e) {
      // Fails when a standard exception arrives converted into a library one, and keeps a null
      // pointer out of the string comparison that follows.
      ASSERT_NE(c.library, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.library);
    } catch (const std::bad_alloc&) {
      EXPECT_EQ(c.library, nullptr);
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(c.library, nullptr);
      EXPECT_STREQ(e.what(), "plain");
    }
    EXPECT_EQ(f.Ran(), std::vector<std::string>{"Test-Failing"});
    EXPECT_EQ(f.workflow.QueueSize(), 0u);
    EXPECT_EQ(f.workflow.TotalWeight(), 0u);
  }
}

TEST(WorkflowTest, TheRegistryKeepsTheFirstFactoryAndMatchesNamesExactly) {
  FlowFixture f;
  kernel::Bank<Sched>& bank = f.workflow.GetBank();
  std::vector<std::string> ran;
  bank.LoadAlgo<TestStep>(std::string("Volume-Regular"), StepScript{1, {}, [&ran](Sched&) { ran.push_back("first"); }});
  try {
    bank.LoadAlgo<TestStep>(std::string("Volume-Regular"), StepScript{1, {}, [&ran](Sched&) { ran.push_back("second"); }});
    ADD_FAILURE() << "expected a failure";
  } catch (const kernel::KernelException& e) {
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : Key already set in factory");
  }
  // Runs the registered step directly, without the queue. The result has to be "first", so the
  // refused second registration must leave the earlier factory in place.
  bank.Run("Volume-Regular");
  EXPECT_EQ(ran, std::vector<std::string>{"first"});

  // Near misses: another case, a trailing space, a missing last letter and the empty name. None of
  // them may fall back to the registered step.
  for (const char* near : {"volume-regular", "Volume-Regular ", "Volume-Regula", ""}) {
    try {
      bank.Run(near);
      ADD_FAILURE() << "expected a failure for '" << near << "'";
    } catch (const kernel::KernelException& e) {
      EXPECT_STREQ(e.what(), "KYTKernel-Exception : Key does not match in factory");
    }
  }

  bank.Clear();
  EXPECT_EQ(bank.Size(), 0u);
  // The same name was refused above as already set, so this registration succeeds only because
  // Clear removed it.
  bank.LoadAlgo<TestStep>(std::string("Volume-Regular"), StepScript{});
  EXPECT_TRUE(bank.Contains("Volume-Regular"));
}

TEST(WorkflowTest, AJobNoWorkerCanBuildFailsTheRunWithoutAnAlgorithmLine) {
  FlowFixture f(2);
  // Queued for the master but not registered, so the one worker of this pool of two has no factory
  // for the name.
  f.Queue("Test-Unregistered");
  try {
    f.workflow.Run();
    ADD_FAILURE() << "expected a failure";
  } catch (const kernel::KernelException& e) {
    // Compared with a failing step, the middle line "An error occurred in the algorithm" is
    // absent, as it was the building of the step that failed and not its job.
    EXPECT_STREQ(e.what(),
                 "KYTKernel-Exception : Key does not match in factory\n"
                 "KYTKernel-Exception : An error occurred in the workflow");
  }
  EXPECT_EQ(f.log.Count("pid - 1 : Process 2 had to interrupt"), 1);
  EXPECT_EQ(f.workflow.QueueSize(), 0u);
}

TEST(WorkflowTest, ProgressOfTheWorkersInstancesGoesNowhere) {
  FlowFixture f(3);
  // Each instance reports ten times its process number: the master 10, the workers 20, 30.
  class Reporting : public TestStep {
   public:
    using TestStep::TestStep;
    void DoJob(Sched&) override { ReportProgress(10.0 * Sched::ThisProcess()); }
  };
  f.workflow.GetBank().LoadAlgo<Reporting>(std::string("Test-Report"), StepScript{});
  f.workflow.Populate(std::make_unique<Reporting>(&f.scheduler, "Test-Report", StepScript{}));
  f.workflow.Run();
  // The workers' 20 and 30 are higher than the master's 10. The rule that progress only rises
  // would let them through, so their absence shows that they are not forwarded at all.
  EXPECT_EQ(f.Progress(), (std::vector<double>{0, 10, 100}));
  // Makes sure that the workers did receive the job. In these pids the middle number counts the
  // forks and the last one is the process number.
  for (const char* pid : {"1-1-2", "1-2-3"}) EXPECT_TRUE(f.log.Has(pid, "New job received : Test-Report")) << pid;
}

TEST(WorkflowTest, AFailedRunLeavesNothingForTheNextRun) {
  FlowFixture f(4);
  f.Add("Test-Failing", {1, {}, [](Sched& s) {
                           // Only the master throws. The workers finish the step normally and have
                           // to be stopped by the clean-up of the run.
                           if (s.IsMaster()) throw kernel::KernelException("master step failed");
                         }});
  f.Add("Test-Behind");
  EXPECT_THROW(f.workflow.Run(), kernel::KernelException);
  EXPECT_EQ(f.workflow.QueueSize(), 0u);
  EXPECT_EQ(f.workflow.TotalWeight(), 0u);

  f.log.Clear();
  f.Add("Test-After");
  f.workflow.Run();
  EXPECT_EQ(f.Ran(), (std::vector<std::string>{"Test-After", "Stop"}));
  // The first run forked workers 1 to 3, so the new pool continues with 4, 5 and 6 for the
  // processes 2, 3 and 4.
  for (const char* pid : {"1-4-2", "1-5-3", "1-6-4"}) {
    EXPECT_TRUE(InOrder(f.log.TextsOf(pid), {"New job received : Test-After", "Job done", "Stop needed"})) << pid;
    // "Test-Behind" is still registered in the bank, so only its removal from the queue keeps it
    // from reaching the new workers.
    EXPECT_FALSE(f.log.Has(pid, "New job received : Test-Behind")) << pid;
  }
}

// Answers "stop" from its first question on.
struct Interrupter {
  int questions = 0;
  // The user pointer leads back to the counter. The wish to stop travels in status, while the
  // return value stays 0.
  static QORMshStatus Ask(std::int32_t& status, void* user) {
    ++static_cast<Interrupter*>(user)->questions;
    status = 1;
    return 0;
  }
};

TEST(WorkflowTest, AnInterruptedRunStopsAndJoinsItsWorkers) {
  // Declared outside the block because the last two checks read lines that are written while the
  // fixture is being destroyed; the fixture's own log would be gone by then.
  HostLog log;
  Interrupter interrupter;
  {
    FlowFixture f(3);
    f.scheduler.MainKernel().params.interruptCallback = &Interrupter::Ask;
    f.scheduler.MainKernel().params.interruptUserData = &interrupter;
    log.Attach(f.scheduler.MainKernel());  // outlives the fixture
    f.Add("Test-First");
    f.Add("Test-Second");
    try {
      f.workflow.Run();
      ADD_FAILURE() << "expected the interruption";
    } catch (const kernel::KernelException& e) {
      EXPECT_STREQ(e.what(), "KYTKernel-Exception : User interruption requested");
    }
    // A single question ends the run. The workers have completed "Test-First" by then and are told
    // to stop before "Test-Second" is handed out.
    EXPECT_EQ(interrupter.questions, 1);
    for (const char* pid : {"1-1-2", "1-2-3"}) {
      EXPECT_TRUE(InOrder(log.TextsOf(pid), {"New job received : Test-First", "Job done", "Stop needed"})) << pid;
    }
    EXPECT_EQ(log.Count("pid - 1 : Running algorithm Test-Second ..."), 0);
    EXPECT_EQ(f.workflow.QueueSize(), 0u);

    // Every worker has been joined: the next pool is forked anew.
    log.Clear();
    f.scheduler.Resize(f.workflow.GetBank(), 3);
    EXPECT_EQ(log.Count("pid - 1 : Resizing processes from 1 to 3 ..."), 1);
  }  // the workflow and the scheduler (with its second pool still waiting) go
  // The interrupted pool used the forks 1 and 2, so the second pool has 3 and 4. Nothing was run
  // on that pool, and its "Stop needed" lines come from the destructors.
  EXPECT_TRUE(log.Has("1-3-2", "Stop needed"));
  EXPECT_TRUE(log.Has("1-4-3", "Stop needed"));
}

TEST(WorkflowTest, ResetAndSleepWorkOnTheMasterKernelOnly) {
  const struct {
    const char* name;
    int processes;  // 0: unset
  } settings[] = {{"unset", 0}, {"one", 1}, {"four", 4}};
  for (const auto& setting : settings) {
    SCOPED_TRACE(setting.name);
    FlowFixture f(setting.processes);
    kernel::Bridge& master = f.scheduler.MainKernel();
    // Puts one entry into the bank and one into the queue, so the checks can tell which of the two
    // Reset empties.
    f.Add("Volume-Regular");

    master.topology.tracker.done = true;  // both tasks end with the mapping releases
    master.importedVolumeElements.assign(2, kernel::ImportedVolumeElement{{1, 2, 3, 4}, 1});
    f.workflow.Reset();
    EXPECT_EQ(f.workflow.GetBank().Size(), 0u);
    EXPECT_EQ(f.workflow.QueueSize(), 1u);  // the queue is not the reset's
    EXPECT_TRUE(master.importedVolumeElements.empty());
    EXPECT_FALSE(master.topology.tracker.done);

    // Set a second time because Reset has just cleared it; otherwise the check after Sleep would
    // prove nothing.
    master.topology.tracker.done = true;
    master.mesh.workSets.vertices = kernel::KeyTable1::Create(8, 8);
    f.workflow.Sleep();
    EXPECT_EQ(master.mesh.workSets.vertices, nullptr);
    EXPECT_FALSE(master.topology.tracker.done);
    EXPECT_EQ(f.workflow.QueueSize(), 1u);
  }
}

// The parameter block travels to every worker by value at the fork, whatever the setters
// accepted or refused before it; the imports go with Reset while handles keep counting.
TEST(WorkflowTest, WorkersReadTheMastersParametersAndResetClearsTheImports) {
  FlowFixture f(4);
  kernel::Bridge& master = f.scheduler.MainKernel();
  master.params.debugPrefix.Set("before");
  kernel::SetValidatedParam(master, master.params.volumeMinSize, "VolumeMinSize", 0.25,
                            kernel::ParamRule::GreaterThanZero);
  kernel::SetValidatedParam(master, master.params.volumeMaxSize, "VolumeMaxSize", -1.0,
                            kernel::ParamRule::GreaterThanZero);  // refused, stays unset
  ASSERT_TRUE(master.params.volumeMinSize.isSet);
  ASSERT_FALSE(master.params.volumeMaxSize.isSet);

  f.Add("Test-Params", {1, {}, [](Sched& s) {
          // The task runs on the kernel of the process that calls it. The three conditions are
          // stored as ints, so a worker with the right parameters ends up with {1, 1, 1}.
          s.NewTask<2>([](kernel::Kernel& k) {
            k.vectors.edgeAuxLabels.push_back(k.params.volumeMinSize.isSet && k.params.volumeMinSize.value == 0.25);
            k.vectors.edgeAuxLabels.push_back(!k.params.volumeMaxSize.isSet);
            k.vectors.edgeAuxLabels.push_back(k.params.GetDebugPrefix() == "before");
          });
        }});
  f.workflow.Run();
  // Changed only after the fork. The workers' kernels can still be read after the run and must
  // keep "before", which shows that they hold a copy.
  master.params.debugPrefix.Set("after");
  for (int p = 2; p <= 4; ++p) {
    EXPECT_EQ(f.scheduler.GetKernel(p).vectors.edgeAuxLabels, (std::vector<int>{1, 1, 1})) << p;
    EXPECT_EQ(f.scheduler.GetKernel(p).params.GetDebugPrefix(), "before") << p;
  }
  EXPECT_EQ(master.params.GetDebugPrefix(), "after");

  int body = 0;
  // The address of a local serves as a distinct key that is not null; the test itself does not
  // read through it.
  master.cad.bodies.push_back(reinterpret_cast<QORBody*>(&body));
  master.cad.bodyIndices[reinterpret_cast<QORBody*>(&body)] = 1;
  const int last = master.NextHandle();
  f.workflow.Reset();
  EXPECT_TRUE(master.cad.bodies.empty());
  EXPECT_TRUE(master.cad.bodyIndices.empty());
  // Handles go on rising after Reset, so one given out earlier cannot turn up again for a new
  // object.
  EXPECT_GT(master.NextHandle(), last);
}

TEST(WorkflowTest, TwoWholeRunsOnFourProcesses) {
  FlowFixture f(4);
  // Each process appends its own number to its own kernel, so after three steps the master holds
  // {1, 1, 1} and process 3 holds {3, 3, 3}.
  const Job mark = [](Sched& s) {
    s.NewTask<2>([](kernel::Kernel& k) { k.vectors.edgeAuxLabels.push_back(Sched::ThisProcess()); });
  };
  const std::vector<std::pair<std::string, unsigned>> steps = {{"Test-A", 1}, {"Test-B", 2}, {"Test-C", 1}};
  for (const auto& [name, weight] : steps) f.Add(name, {weight, {}, mark});
  f.workflow.Run();

  EXPECT_EQ(f.Ran(), (std::vector<std::string>{"Test-A", "Test-B", "Test-C", "Stop"}));
  EXPECT_EQ(f.Progress(), (std::vector<double>{0, 25, 75, 100}));
  EXPECT_EQ(f.scheduler.MainKernel().vectors.edgeAuxLabels, (std::vector<int>{1, 1, 1}));
  for (int p = 2; p <= 4; ++p) {
    EXPECT_EQ(f.scheduler.GetKernel(p).vectors.edgeAuxLabels, (std::vector<int>{p, p, p})) << p;
  }
  // "Job done" stands in the list three times, and InOrder wants a separate line for each, placed
  // between the right jobs.
  const std::vector<std::string> perWorker = {"New job received : Test-A", "Job done", "New job received : Test-B",
                                              "Job done", "New job received : Test-C", "Job done", "Stop needed"};
  for (const char* pid : {"1-1-2", "1-2-3", "1-3-4"}) EXPECT_TRUE(InOrder(f.log.TextsOf(pid), perWorker)) << pid;

  f.log.Clear();
  // Add would throw here, since the names are still in the bank after the first run.
  for (const auto& [name, weight] : steps) f.Queue(name, {weight, {}, mark});  // still registered
  f.workflow.Run();
  EXPECT_EQ(f.Ran(), (std::vector<std::string>{"Test-A", "Test-B", "Test-C", "Stop"}));
  // The first run reached 100 on this workflow, so the second has no higher value to send.
  EXPECT_TRUE(f.Progress().empty());
  for (const char* pid : {"1-4-2", "1-5-3", "1-6-4"}) EXPECT_TRUE(InOrder(f.log.TextsOf(pid), perWorker)) << pid;
}

}  // namespace
}  // namespace kyt::test
