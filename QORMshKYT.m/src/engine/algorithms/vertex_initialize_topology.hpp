#pragma once
// "Vertex-InitializeTopology": the edge and triangle lookups, the surface topology and
// the domain constraints of the imported surface. Every job runs on the master kernel
// only.
#include "engine/algorithm.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "vertex/topology_initialization.hpp"
#include "vertex/vertex_step_tasks.hpp"

namespace kyt::vertex {

template <class Sched>
class InitializeTopologyAlgorithm : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Vertex-InitializeTopology"; }
  unsigned GetWeight() const override { return 0; }
  void StartJob(Sched& scheduler) override {
    scheduler.template NewTask<0>(&BuildTetraCountsTask);
  }
  void DoJob(Sched& scheduler) override { scheduler.template NewTask<0>(&InitializeTopology::Run); }
  void StopJob(Sched& scheduler) override { scheduler.template NewTask<0>([](kernel::Kernel&) {}); }
};

}  // namespace kyt::vertex
