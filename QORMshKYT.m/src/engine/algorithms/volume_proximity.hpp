#pragma once
// "Volume-Proximity": the surface sizes lowered where two surfaces face each other across
// a thin gap, on the master kernel only; it opens and closes like the box optimization.
#include "engine/algorithm.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "optimization/box_optimization_jobs.hpp"
#include "optimization/proximity/proximity_jobs.hpp"

namespace kyt::volume {

template <class Sched>
class ProximityAlgorithm : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Volume-Proximity"; }
  unsigned GetWeight() const override { return 1; }

  void StartJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&BoxOptimizationStartBody);
  }
  void DoJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>([this](kernel::Kernel& k) {
      ProximityJobs::DoJobTask(k, [this](Proximity::Context& c) { this->RepairSurface(c); });
    });
  }
  void StopJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&BoxOptimizationStopBody);
  }

  // The surface repair of the versions below 6; a test double sees or plants it.
  virtual void RepairSurface(Proximity::Context& context) { Proximity::OptimizeSurface(context); }
};

}  // namespace kyt::volume
