#pragma once
// "Volume-HexCoreV2": the frame-field hexahedral core, on the master kernel only. No plan
// selects it; a workflow reaches it by name or as step 8 of the volume dispatcher.
#include "engine/algorithm.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "optimization/volume_optimizer.hpp"
#include "volume/hexcore/hex_core_builder.hpp"

namespace kyt::volume {

template <class Sched>
class HexCoreV2 : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Volume-HexCoreV2"; }
  unsigned GetWeight() const override { return 1; }

  void StartJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&HexCoreJobs::StartTask);
  }
  void DoJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>([this](kernel::Kernel& k) {
      HexCoreJobs::DoTask(k, [this](VolumeOptimizer& optimizer) { return this->Optimize(optimizer); });
    });
  }
  void StopJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&HexCoreJobs::StopTask);
  }

  // The optimisation of the background mesh; a test double returns a planted code.
  virtual int Optimize(VolumeOptimizer& optimizer) { return optimizer.Optimize(); }
};

}  // namespace kyt::volume
