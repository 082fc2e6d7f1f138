#pragma once
// The algorithm interface of the workflow: one named step run as StartJob, DoJob, StopJob
// on the scheduler it was built on, with a progress callback the workflow installs.
#include <exception>
#include <functional>
#include <utility>

#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {

template <class Sched>
class Algorithm {
 public:
  // Takes a percentage (0 to 100) of the algorithm's own work.
  using ProgressCallback = std::function<void(double)>;

  explicit Algorithm(Sched* scheduler) : scheduler_(scheduler) {}
  virtual ~Algorithm() = default;
  Algorithm(const Algorithm&) = delete;
  Algorithm& operator=(const Algorithm&) = delete;

  virtual void SetProgressCallback(ProgressCallback callback) { progressCallback_ = std::move(callback); }
  virtual const char* GetName() const = 0;
  virtual unsigned GetWeight() const { return 1; }
  virtual void StartJob(Sched& scheduler) = 0;
  virtual void StopJob(Sched& scheduler) = 0;
  virtual void DoJob(Sched& scheduler) = 0;

  // Runs the three jobs in order, then empties the progress callback. A library exception
  // leaving a job is rethrown wrapped with "An error occurred in the algorithm" (the later
  // jobs are skipped and the callback stays); other exceptions pass unchanged.
  void Execute() {
    try {
      StartJob(*scheduler_);
      DoJob(*scheduler_);
      StopJob(*scheduler_);
    } catch (const BaseException& caught) {
      throw KernelException::FromNested(caught, "An error occurred in the algorithm");
    }
    progressCallback_ = nullptr;
  }

  void ReportProgress(double percent) {
    if (progressCallback_) progressCallback_(percent);
  }

  Sched* GetScheduler() const { return scheduler_; }
  bool HasProgressCallback() const { return static_cast<bool>(progressCallback_); }

 protected:
  Sched* scheduler_;
  ProgressCallback progressCallback_;
};

}  // namespace kyt::kernel
