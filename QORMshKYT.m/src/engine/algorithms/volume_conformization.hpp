#pragma once
// "Volume-Conformization": the mixed elements made conformal (complexes, surface quads,
// the purge of empty complexes), on the master kernel only.
#include "engine/algorithm.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "optimization/volume_optimizer.hpp"
#include "volume/conformity/conformization.hpp"

namespace kyt::volume {

template <class Sched>
class Conformization : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Volume-Conformization"; }
  unsigned GetWeight() const override { return 1; }

  void StartJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&PrepareConformization);
  }
  void DoJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>([this](kernel::Kernel& k) {
      ConformizeMesh(k, [this](VolumeOptimizer& optimizer) { return this->Optimize(optimizer); });
    });
  }
  void StopJob(Sched&) override {}

  // The last chance's schedule; a test double returns a planted code.
  virtual int Optimize(VolumeOptimizer& optimizer) { return optimizer.Optimize(); }
};

}  // namespace kyt::volume
