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
#include "host/mesh/message.h"

namespace kyt::test {

using Sched = kernel::MainScheduler;

struct HostMessage {
  int code;
  int severity;
  int origin;
  std::string description;
  std::vector<int> ints;
  std::vector<double> doubles;
};

// Every message a kernel hands to its host callback, from any thread.
class HostLog {
 public:
  void Attach(kernel::Kernel& k) {
    k.params.messageCallback = &HostLog::Receive;
    k.params.messageUserData = this;
  }

  std::vector<HostMessage> Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  std::vector<std::string> Descriptions() const {
    std::vector<std::string> out;
    for (const HostMessage& m : Messages()) out.push_back(m.description);
    return out;
  }
  // How many messages have exactly this description.
  int Count(const std::string& description) const {
    const std::vector<std::string> all = Descriptions();
    return static_cast<int>(std::count(all.begin(), all.end(), description));
  }
  // The texts (after "pid - <pid> : ") of the messages of one process-id list, in order.
  std::vector<std::string> TextsOf(const std::string& pid) const {
    const std::string prefix = "pid - " + pid + " : ";
    std::vector<std::string> out;
    for (const std::string& d : Descriptions()) {
      if (d.compare(0, prefix.size(), prefix) == 0) out.push_back(d.substr(prefix.size()));
    }
    return out;
  }
  bool Has(const std::string& pid, const std::string& text) const {
    const std::vector<std::string> texts = TextsOf(pid);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
  }

 private:
  static QORMshStatus Receive(const QORMshMessage* message, void* user) {
    auto* self = static_cast<HostLog*>(user);
    HostMessage m{message->GetCode(), message->GetSeverity(), message->GetOrigin(), message->GetDescription(), {}, {}};
    std::int32_t count = 0;
    const std::int32_t* ints = nullptr;
    message->GetAttachedData(count, ints);
    if (count > 0) m.ints.assign(ints, ints + count);
    const double* doubles = nullptr;
    message->GetAttachedData(count, doubles);
    if (count > 0) m.doubles.assign(doubles, doubles + count);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->messages_.push_back(std::move(m));
    return 0;
  }

  mutable std::mutex mutex_;
  std::vector<HostMessage> messages_;
};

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

}  // namespace kyt::test
