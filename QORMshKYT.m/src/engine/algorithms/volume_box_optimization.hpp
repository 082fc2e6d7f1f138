/*
 * Posts a start body, the optimization and a stop body as three separate tasks, with no fields of
 * its own to link them. A library exception leaving one job makes Execute skip the rest, so the
 * stop body is then not posted.
 */
#pragma once
// "Volume-BoxOptimization": the surface-volume optimization of the box-constrained faces'
// triangles, on the master kernel only.
#include "engine/algorithm.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "optimization/box_optimization_jobs.hpp"

namespace kyt::volume {

template <class Sched>
class BoxOptimization : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Volume-BoxOptimization"; }
  unsigned GetWeight() const override { return 1; }

  void StartJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&BoxOptimizationStartBody);
  }
  void DoJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    // Posted by address, the task gets no pointer to this algorithm and so cannot call its
    // ReportProgress.
    scheduler.template NewTask<0>(&BoxOptimizationJobs::DoJobTask);
  }
  void StopJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&BoxOptimizationStopBody);
  }
};

}  // namespace kyt::volume
