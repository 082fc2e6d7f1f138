#pragma once
// "Volume-ConsolidateSizes": before the volume is filled, the sizes of every vertex of the
// tetrahedral mesh are made usable: kept as background sizes (from kernel version 6),
// degenerate metrics repaired, the missing sizes completed tetrahedron by tetrahedron,
// then smoothed and bounded. Every job is a task on the master kernel. Every volume plan
// runs it first (after the import of volume meshes): it stops a run without an inside.
#include "engine/algorithm.hpp"
#include "engine/step_preparation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "vertex/volume_size_consolidation.hpp"

namespace kyt::volume {

template <class Sched>
class ConsolidateSizesAlgorithm : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Volume-ConsolidateSizes"; }
  unsigned GetWeight() const override { return 1; }
  void StartJob(Sched& scheduler) override {
    scheduler.template NewTask<0>([](kernel::Kernel& k) {
      RequireInside(k);
      ConsolidateSizes::PrepareKernel(k);
    });
  }
  void DoJob(Sched& scheduler) override { scheduler.template NewTask<0>(&ConsolidateSizes::Consolidate); }
  void StopJob(Sched& scheduler) override { scheduler.template NewTask<0>(&ConsolidateSizes::ExportAfter); }
};

}  // namespace kyt::volume
