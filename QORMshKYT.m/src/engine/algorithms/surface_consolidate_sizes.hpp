#pragma once
// "Surface-ConsolidateSizes": once the boundary is in the tetrahedral mesh, the sizes of
// the surface vertices are bounded, completed and fitted to the vertex size constraints,
// the surface gradation and the proximity of facing surfaces. Every job is a task on
// the master kernel; the gates are computed on the master when the job starts.
#include "engine/algorithm.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "vertex/surface_size_consolidation.hpp"

namespace kyt::surface {

template <class Sched>
class SurfaceConsolidateSizesAlgorithm : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Surface-ConsolidateSizes"; }
  unsigned GetWeight() const override { return 1; }
  void StartJob(Sched& scheduler) override { scheduler.template NewTask<0>(&SurfaceConsolidateSizes::PrepareKernel); }
  void DoJob(Sched& scheduler) override {
    scheduler.template NewTask<0>([this](kernel::Kernel& k) {
      gates_ = SurfaceConsolidateSizes::ComputeGates(k);
      SurfaceConsolidateSizes::Consolidate(k, gates_);
    });
  }
  void StopJob(Sched& scheduler) override { scheduler.template NewTask<0>(&SurfaceConsolidateSizes::ExportAfter); }

 private:
  SurfaceConsolidateSizes::Gates gates_;
};

}  // namespace kyt::surface
