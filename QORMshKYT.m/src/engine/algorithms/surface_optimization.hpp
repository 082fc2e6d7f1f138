#pragma once
// "Surface-Optimization": the surface triangles of the master kernel improved together
// with the tetrahedra touching them (every triangle outside the box-constrained faces),
// by the surface-volume optimization passes of the chosen effort.
#include "engine/algorithm.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "optimization/so/so_density.hpp"
#include "surface/optimization/optimization_jobs.hpp"

namespace kyt::surface {

template <class Sched>
class Optimization : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Surface-Optimization"; }
  unsigned GetWeight() const override { return 1; }

  void StartJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&OptimizationJobs::StartJobTask);
  }
  void DoJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    // The flags are read on the master before the task is posted.
    flags_ = OptimizationJobs::ComputeRunFlags(scheduler.MainKernel());
    scheduler.template NewTask<0>([this](kernel::Kernel& k) {
      OptimizationJobs::DoJobTask(k, flags_, [this](kernel::so_context& c) { return this->AdjustDensity(c); });
    });
  }
  void StopJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&OptimizationJobs::StopJobTask);
  }

  // The density pass; a test double returns a planted code.
  virtual int AdjustDensity(kernel::so_context& context) { return kernel::so_adjust_density(context); }

 private:
  OptimizationJobs::RunFlags flags_;
};

}  // namespace kyt::surface
