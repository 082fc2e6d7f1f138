#pragma once
// "Volume-Import": the tetrahedra of an input volume mesh in place of the kernel's own,
// domain by domain, on the master kernel only.
#include "engine/algorithm.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "volume/import/imported_volume.hpp"

namespace kyt::volume {

template <class Sched>
class Import : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Volume-Import"; }
  unsigned GetWeight() const override { return 1; }

  void StartJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&PrepareVolumeImport);
  }
  void DoJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&ImportVolume);
  }
  void StopJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&FinishVolumeImport);
  }
};

}  // namespace kyt::volume
