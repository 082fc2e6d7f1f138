#pragma once
// "Volume-Optimization": the volume optimizer's fixed schedule over the whole tetrahedral
// mesh, on the master kernel only.
#include "engine/algorithm.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "optimization/optimization_jobs.hpp"
#include "optimization/volume_optimizer.hpp"

namespace kyt::volume {

template <class Sched>
class Optimization : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Volume-Optimization"; }
  unsigned GetWeight() const override { return 2; }

  void StartJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&OptimizationJobs::StartJobTask);
  }
  void DoJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>([this](kernel::Kernel& k) {
      OptimizationJobs::DoJobTask(k, [this](VolumeOptimizer& optimizer) { return this->Optimize(optimizer); });
    });
  }
  void StopJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&OptimizationJobs::StopJobTask);
  }

  // The schedule itself; a test double returns a planted code.
  virtual int Optimize(VolumeOptimizer& optimizer) { return optimizer.Optimize(); }
};

}  // namespace kyt::volume
