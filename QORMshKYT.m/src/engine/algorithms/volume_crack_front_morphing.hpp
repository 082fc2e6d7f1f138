#pragma once
// "Volume-CrackFrontMorphing": the crack-front vertices moved to the targets of the vertex
// morphing constraints, on the master kernel only; the workers do nothing in this step.
#include "engine/algorithm.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "volume/morphing/driver/crack_front_jobs.hpp"
#include "volume/volume_stop_task.hpp"

namespace kyt::volume {

template <class Sched>
class CrackFrontMorphing : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Volume-CrackFrontMorphing"; }
  unsigned GetWeight() const override { return 1; }

  void StartJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&CrackFrontJobs::StartJobTask);
  }
  void DoJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&CrackFrontJobs::DoJobTask);
  }
  void StopJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&VolumeStopTask);
  }
};

}  // namespace kyt::volume
