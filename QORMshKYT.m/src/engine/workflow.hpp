#pragma once
// The workflow: the ordered queue of named algorithms that one meshing run executes. The
// step dispatchers fill it through Populate; Run sizes the pool of processes, runs every
// queued algorithm on every process (the master's instance here, each worker's instance
// rebuilt by name from the registry), reports weighted progress to the host, checks for an
// interruption after each algorithm and stops the workers.
//
// The queue, the total weight and the progress are touched by the master only.
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/algorithm.hpp"
#include "engine/bank.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

// The kernel side of the two tasks, shared by every scheduler type.
struct WorkflowKernelTasks {
  // Frees the rebuildable arrays (caches, links, marks, byte marks and stamps, owner
  // lists, work sets, face triangles, incident counts) and the mapping tables. Counts,
  // capacities and stamps stay.
  static void Sleep(Kernel& k);
  // Releases the mapping tables, clears the item vector and marks every vertex
  // size-locked.
  static void Reset(Kernel& k);
};

// The last job of every run: it does nothing, and its name "Stop" ends every worker's loop.
template <class Sched>
class StopAlgorithm : public Algorithm<Sched> {
 public:
  using Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Stop"; }
  unsigned GetWeight() const override { return 0; }
  void StartJob(Sched&) override {}
  void StopJob(Sched&) override {}
  void DoJob(Sched&) override {}
};

template <class Sched>
class Workflow {
 public:
  using AlgorithmPtr = std::unique_ptr<Algorithm<Sched>>;

  static constexpr int kProgressCode = 9001;

  // The progress callback of the master's instance of one algorithm: maps the algorithm's
  // own percentage onto its share [start, end] of the run.
  struct ProgressMapper {
    Workflow* workflow;
    double start;
    double end;
    void operator()(double percent) const {
      const double q = percent / 100.0;
      workflow->ReportProgress(q * end + (1.0 - q) * start);
    }
  };

  explicit Workflow(Sched& scheduler) : scheduler_(scheduler), bank_(&scheduler) {}
  Workflow(const Workflow&) = delete;
  Workflow& operator=(const Workflow&) = delete;

  // Queues `algorithm` behind the others and adds its weight to the total. Neither the
  // registry nor duplicates are checked.
  void Populate(AlgorithmPtr algorithm) {
    if (!algorithm) return;
    LogLine(scheduler_.MainKernel(), 1, "Populating KYT workflow with ", algorithm->GetName());
    totalWeight_ += algorithm->GetWeight();
    queue_.push_back(std::move(algorithm));
  }

  // Runs the queue, then the sentinel "Stop", on the number of processes of
  // "MaxNumberOfProcesses" (1 when unset). A library failure while an algorithm is posted,
  // executed or awaited is rethrown wrapped with "An error occurred in the workflow". On
  // every exit the workers are stopped and joined; when Run throws, the algorithms still
  // queued are discarded, so that the next run starts from what is populated after it.
  void Run() {
    try {
      RunQueue();
    } catch (...) {
      scheduler_.StopWorkers();
      DiscardQueue();
      throw;
    }
    scheduler_.StopWorkers();
  }

  // Destroys every queued algorithm and sets the total weight to 0.
  void DiscardQueue() {
    queue_.clear();
    totalWeight_ = 0;
  }

  // Empties the registry, clears the master's imports and resets the calling process's
  // kernel. The queue stays as it is.
  void Reset() {
    bank_.Clear();
    scheduler_.MainKernel().ClearImports();
    OnCallerKernel(&ResetTask);
  }

  // Frees the rebuildable working memory of the calling process's kernel.
  void Sleep() { OnCallerKernel(&SleepTask); }

  // Sends the progress `value` truncated to a whole percent (code 9001, "Progress", the
  // value attached) when it is above the last value sent; values that do not rise, and
  // values that are not finite, send nothing. The last value is kept for the workflow's
  // life.
  void ReportProgress(double value) {
    if (!std::isfinite(value)) return;
    const double whole = std::trunc(value) + 0.0;  // + 0.0 turns -0 into 0
    if (!(whole > lastProgress_)) return;
    lastProgress_ = whole;
    SendMessageWithValue(scheduler_.MainKernel(), kProgressCode, Severity::Log, "Progress", whole);
  }

  Sched& GetScheduler() { return scheduler_; }
  Bank<Sched>& GetBank() { return bank_; }
  std::size_t QueueSize() const { return queue_.size(); }
  // The names of the queued algorithms, in queue order.
  std::vector<std::string> QueuedNames() const {
    std::vector<std::string> names;
    for (const AlgorithmPtr& algorithm : queue_) names.emplace_back(algorithm->GetName());
    return names;
  }
  std::uint32_t TotalWeight() const { return totalWeight_; }
  double LastProgress() const { return lastProgress_; }

  static void SleepTask(Kernel& k) { WorkflowKernelTasks::Sleep(k); }
  static void ResetTask(Kernel& k) { WorkflowKernelTasks::Reset(k); }

 private:
  void RunQueue() {
    Kernel& master = scheduler_.MainKernel();
    const int processes = master.params.maxNumberOfProcesses.GetOr(1);
    if (processes == 0) throw KernelException("Cannot initialize scheduler with 0 process");
    LogLine(master, 1, "Initializing scheduler ...");
    scheduler_.Resize(bank_, processes);

    if (scheduler_.IsMaster()) {
      LogLine(master, 1, "Processing KYT workflow ...");
      ReportProgress(0.0);
      queue_.push_back(std::make_unique<StopAlgorithm<Sched>>(&scheduler_));

      const double total = totalWeight_;
      while (!queue_.empty()) {
        Algorithm<Sched>& algorithm = *queue_.front();
        const std::uint32_t weight = algorithm.GetWeight();
        const double done = total - static_cast<double>(totalWeight_);  // weight of the algorithms run
        double start = 0.0;
        double end = 0.0;
        if (total != 0.0) {
          start = done / total * 100.0;
          end = (done + weight) / total * 100.0;
        }
        try {
          LogLine(master, 1, "Running algorithm ", algorithm.GetName(), " ...");
          scheduler_.PostJob(algorithm.GetName());
          scheduler_.NewAlgo(algorithm, ProgressMapper{this, start, end});
        } catch (const BaseException& caught) {
          throw KernelException::FromNested(caught, "An error occurred in the workflow");
        }
        totalWeight_ -= weight;
        ReportProgress(end);
        queue_.pop_front();
        CheckInterruption(master);
      }
      ReportProgress(100.0);
    }

    LogLine(master, 1, "Stopping scheduler ...");
    scheduler_.JoinAll();
  }

  // Through the caller's own kernel when several processes are asked for, through the
  // master's otherwise; from the host's thread both reach the master kernel only.
  template <class Task>
  void OnCallerKernel(Task task) {
    const OptionalValue<int>& processes = scheduler_.MainKernel().params.maxNumberOfProcesses;
    if (processes.isSet && processes.value != 1) {
      scheduler_.template NewTask<2>(task);
    } else {
      scheduler_.template NewTask<0>(task);
    }
  }

  Sched& scheduler_;
  std::deque<AlgorithmPtr> queue_;  // in the order of Populate
  Bank<Sched> bank_;
  std::uint32_t totalWeight_ = 0;  // of the algorithms queued and not yet run
  double lastProgress_ = -1.0;
};

}  // namespace kyt::kernel
