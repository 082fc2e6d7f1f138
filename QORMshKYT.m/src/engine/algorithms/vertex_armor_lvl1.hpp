#pragma once
// "Vertex-ArmorLvl1": the primary armor, a lattice on the faces of a box around the input.
// Every job runs on the master kernel only.
#include "engine/algorithm.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "vertex/armor_points.hpp"
#include "vertex/vertex_step_tasks.hpp"

namespace kyt::vertex {

template <class Sched>
class ArmorLvl1Algorithm : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Vertex-ArmorLvl1"; }
  unsigned GetWeight() const override { return 0; }
  void StartJob(Sched& scheduler) override {
    scheduler.template NewTask<0>(&BuildTetraCountsTask);
  }
  void DoJob(Sched& scheduler) override {
    scheduler.template NewTask<0>([](kernel::Kernel& k) { kernel::CheckLegacyError(k, ArmorLvl1::InsertPrimaryArmor(k)); });
  }
  void StopJob(Sched&) override {}
};

}  // namespace kyt::vertex
