#pragma once
// "Surface-Wrapping" and "Surface-NewWrapping": wrap the domains with gaps and holes by
// the older (voxel shrink-wrap by components) or the newer engine. Every job works on
// the master kernel only, as a main-kernel task; a worker process does nothing.
#include "engine/algorithm.hpp"
#include "engine/step_preparation.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "surface/wrapping/new_wrap_engine.hpp"
#include "surface/wrapping/vsw_wrap_engine.hpp"
#include "surface/wrapping/wrap_stop_job.hpp"

namespace kyt::surface {

// The jobs the two engines share: the kernel prepared for wrapping before, the inserted
// flags of the surface topology cleared after.
template <class Sched>
class WrapAlgorithmBase : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  void StartJob(Sched& scheduler) override { scheduler.template NewTask<0>(&PrepareWrapping); }
  void StopJob(Sched& scheduler) override { scheduler.template NewTask<0>(&tmpSurface::NewWrapping::StopJob); }
};

template <class Sched>
class WrappingAlgorithm : public WrapAlgorithmBase<Sched> {
 public:
  using WrapAlgorithmBase<Sched>::WrapAlgorithmBase;
  const char* GetName() const override { return "Surface-Wrapping"; }

  // The engine's progress reaches the workflow through ReportProgress; its code goes
  // through CheckLegacyError; the component table is freed whatever happens.
  void DoJob(Sched& scheduler) override {
    scheduler.template NewTask<0>([this](kernel::Kernel& k) {
      kernel::VSWWrapComponents components(k, [this](double percent) { this->ReportProgress(percent); });
      kernel::CheckLegacyError(k, kernel::VSWWrap::RunWrapProcess(components));
    });
  }
};

namespace tmpSurface {

template <class Sched>
class NewWrappingAlgorithm : public WrapAlgorithmBase<Sched> {
 public:
  using WrapAlgorithmBase<Sched>::WrapAlgorithmBase;
  const char* GetName() const override { return "Surface-NewWrapping"; }
  unsigned GetWeight() const override { return 2; }

  // As the older engine's, with the newer engine's job context.
  void DoJob(Sched& scheduler) override {
    scheduler.template NewTask<0>([this](kernel::Kernel& k) {
      kernel::NewWrap::JobContext context(k, [this](double percent) { this->ReportProgress(percent); });
      kernel::CheckLegacyError(k, kernel::NewWrap::RunWrapProcess(context));
    });
  }
};

}  // namespace tmpSurface

}  // namespace kyt::surface
