#pragma once
// Shared pieces of the engine tests: a thread-safe host message log that keeps attached
// data, a test algorithm that runs a given job, a pool of processes with its registry, and
// a bounded latch for ordering work across processes without sleeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/algorithm.hpp"
#include "engine/bank.hpp"
#include "engine/scheduler.hpp"
#include "engine/workflow.hpp"
#include "host/mesh/message.h"
#include "support/message_capture.hpp"

namespace kyt::test {

using Sched = kernel::MainScheduler;

// Every message a kernel hands to its host callback, from any thread.
using HostMessage = CapturedMessage;
using HostLog = MessageCapture;

// A one-shot signal with a bounded wait (a test that loses its partner fails instead of
// hanging).
class Latch {
 public:
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    condition_.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return condition_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  bool open_ = false;
};

using Job = std::function<void(Sched&)>;

// An algorithm whose DoJob runs the given job; the master's instance and every worker's
// rebuilt instance run the same job, as every algorithm does.
class ScriptedAlgorithm : public kernel::Algorithm<Sched> {
 public:
  ScriptedAlgorithm(Sched* s, std::string name, Job job, unsigned weight = 1)
      : kernel::Algorithm<Sched>(s), name_(std::move(name)), job_(std::move(job)), weight_(weight) {}

  const char* GetName() const override { return name_.c_str(); }
  unsigned GetWeight() const override { return weight_; }
  void StartJob(Sched&) override {}
  void StopJob(Sched&) override {}
  void DoJob(Sched& s) override {
    if (job_) job_(s);
  }

 private:
  std::string name_;
  Job job_;
  unsigned weight_;
};

// Sets what the kernel's sink needs before any fork and attaches the host log.
inline void PrepareMaster(kernel::Kernel& k, HostLog& log) {
  k.params.debug.Set(false);
  k.params.debugDeep.Set(false);
  log.Attach(k);
}

// A scheduler with its registry. The log outlives the workers; the registry outlives them
// too, since the scheduler (destroyed first) stops its workers.
struct Pool {
  HostLog log;
  std::map<std::string, Job> jobs;
  kernel::Bank<Sched> bank{&scheduler};
  Sched scheduler;

  Pool() { PrepareMaster(scheduler.MainKernel(), log); }

  // Registers a job under `name` for the workers to rebuild.
  void Register(const std::string& name, Job job) {
    jobs[name] = job;
    bank.Insert(name, [name, job](Sched& s, kernel::Bank<Sched>&) {
      return std::make_unique<ScriptedAlgorithm>(&s, name, job);
    });
  }
  // One registered job on every process: posted for the workers, run by the master's
  // own instance.
  void RunJob(const std::string& name) {
    ScriptedAlgorithm master(&scheduler, name, jobs.at(name));
    scheduler.PostJob(name);
    scheduler.NewAlgo(master, [](double) {});
  }
  // The end of a run: "Stop" for every worker, then the joins.
  void StopAndJoin() {
    scheduler.PostJob("Stop");
    scheduler.RunAndSynchronise([] {});
    scheduler.JoinAll();
  }
  std::string MasterPid() { return kernel::KernelMesh::GetPidString(scheduler.MainKernel()); }
};

// A master kernel with its workflow, as a mesher's helper block holds them.
struct Engine {
  HostLog log;
  Sched scheduler;
  kernel::Workflow<Sched> workflow{scheduler};
  kernel::Bridge& master = scheduler.MainKernel();
  Engine() { PrepareMaster(master, log); }

  // The master's messages without their process prefix, in order.
  std::vector<std::string> MasterTexts() const { return log.TextsOf("1"); }
  // Builds the step's dispatcher, plans, and gives the names queued.
  template <template <class> class Dispatcher>
  std::vector<std::string> Plan() {
    Dispatcher<Sched> dispatcher(workflow);
    dispatcher.Dispatch(master, scheduler);
    return workflow.QueuedNames();
  }
};

}  // namespace kyt::test
