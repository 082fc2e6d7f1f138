#pragma once
// "Volume-Cleaning": the removal of the internal points, in place of the filling when the
// caller asked for a mesh without them, on the master kernel only.
#include "engine/algorithm.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "volume/cleaning/cleaning_work.hpp"

namespace kyt::volume {

template <class Sched>
class Cleaning : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Volume-Cleaning"; }
  unsigned GetWeight() const override { return 1; }

  void StartJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&PrepareCleaning);
  }
  void DoJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&CleanInternalPoints);
  }
  void StopJob(Sched&) override {}
};

}  // namespace kyt::volume
