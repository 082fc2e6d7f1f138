#pragma once
// "Vertex-InitializeSizes": the local size and the metric of every input vertex from its
// incident triangle sides. Every job runs on the master kernel only.
#include "engine/algorithm.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "vertex/initial_sizes.hpp"
#include "vertex/vertex_step_tasks.hpp"

namespace kyt::vertex {

template <class Sched>
class InitializeSizesAlgorithm : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Vertex-InitializeSizes"; }
  unsigned GetWeight() const override { return 0; }
  void StartJob(Sched& scheduler) override {
    scheduler.template NewTask<0>(&BuildTetraCountsTask);
  }
  void DoJob(Sched& scheduler) override {
    scheduler.template NewTask<0>(
        [](kernel::Kernel& k) { kernel::CheckLegacyError(k, InitializeSizes::ComputeInitialSizes(k)); });
  }
  void StopJob(Sched&) override {}
};

}  // namespace kyt::vertex
