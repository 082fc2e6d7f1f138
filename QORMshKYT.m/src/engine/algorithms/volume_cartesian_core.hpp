#pragma once
// "Volume-CartesianCore": a block of hexahedral complexes of step VolumeMaxSize in the
// middle of the domain, on the master kernel only.
#include "engine/algorithm.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "volume/filling/cartesian_core.hpp"

namespace kyt::volume {

template <class Sched>
class CartesianCore : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Volume-CartesianCore"; }
  unsigned GetWeight() const override { return 1; }

  void StartJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&CartesianCoreJobs::StartTask);
  }
  void DoJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&CartesianCoreJobs::DoTask);
  }
  void StopJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&CartesianCoreJobs::StopTask);
  }
};

}  // namespace kyt::volume
