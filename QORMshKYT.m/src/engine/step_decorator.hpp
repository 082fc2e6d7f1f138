#pragma once
// The decorator of a step: an algorithm that holds the step's algorithm X by value and
// runs the step's common start before X's StartJob and its common stop after X's
// StopJob, both on the master kernel only (a worker runs X's jobs alone). Everything
// else is X's: the name and the weight it is queued, logged and posted under (so a
// worker that rebuilds it by name gets the decorated form too), the progress callback,
// DoJob.
//
// `Preparation` gives `static void Start(Kernel&)`, `static void Stop(Kernel&)` and
// `static constexpr bool kHasStop`.
#include <utility>

#include "engine/algorithm.hpp"
#include "engine/step_preparation.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

template <class X, class Sched, class Preparation>
class StepDecorator : public Algorithm<Sched> {
 public:
  using ProgressCallback = typename Algorithm<Sched>::ProgressCallback;

  explicit StepDecorator(Sched* scheduler) : Algorithm<Sched>(scheduler), wrapped_(scheduler) {}

  // The decorator keeps none: X reports its own progress.
  void SetProgressCallback(ProgressCallback callback) override { wrapped_.SetProgressCallback(std::move(callback)); }
  const char* GetName() const override { return wrapped_.GetName(); }
  unsigned GetWeight() const override { return wrapped_.GetWeight(); }

  // A failing common start leaves X's StartJob uncalled on the master.
  void StartJob(Sched& scheduler) override {
    scheduler.template NewTask<0>([](Kernel& k) { Preparation::Start(k); });
    wrapped_.StartJob(scheduler);
  }
  // A failing X StopJob leaves the common stop unrun.
  void StopJob(Sched& scheduler) override {
    wrapped_.StopJob(scheduler);
    if constexpr (Preparation::kHasStop) {
      scheduler.template NewTask<0>([](Kernel& k) { Preparation::Stop(k); });
    }
  }
  void DoJob(Sched& scheduler) override { wrapped_.DoJob(scheduler); }

  X& Wrapped() { return wrapped_; }
  const X& Wrapped() const { return wrapped_; }

 private:
  X wrapped_;  // destroyed before the decorator's own algorithm part
};

}  // namespace kyt::kernel

namespace kyt::vertex {

struct StepPreparation {
  static void Start(kernel::Kernel& k) { CommonStart(k); }
  static void Stop(kernel::Kernel&) {}
  static constexpr bool kHasStop = false;
};

// Wraps "Vertex-Insertion" alone; no common stop.
template <class X, class Sched>
using Decorator = kernel::StepDecorator<X, Sched, StepPreparation>;

}  // namespace kyt::vertex

namespace kyt::surface {

struct StepPreparation {
  static void Start(kernel::Kernel& k) { CommonStart(k); }
  static void Stop(kernel::Kernel& k) { CommonStop(k); }
  static constexpr bool kHasStop = true;
};

template <class X, class Sched>
using Decorator = kernel::StepDecorator<X, Sched, StepPreparation>;

}  // namespace kyt::surface

namespace kyt::volume {

struct StepPreparation {
  static void Start(kernel::Kernel& k) { CommonStart(k); }
  static void Stop(kernel::Kernel& k) { CommonStop(k); }
  static constexpr bool kHasStop = true;
};

template <class X, class Sched>
using Decorator = kernel::StepDecorator<X, Sched, StepPreparation>;

}  // namespace kyt::volume
