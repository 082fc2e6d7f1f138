#pragma once
// "Vertex-ArmorLvl3": the third armor, a lattice around the surface triangles that no box
// constraint covers, between two debug exports. Every job runs on the master kernel only.
#include "engine/algorithm.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "vertex/armor_points.hpp"

namespace kyt::vertex {

template <class Sched>
class ArmorLvl3Algorithm : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Vertex-ArmorLvl3"; }
  unsigned GetWeight() const override { return 0; }
  void StartJob(Sched& scheduler) override { scheduler.template NewTask<0>(&ArmorLvl3::ExportBefore); }
  void DoJob(Sched& scheduler) override {
    scheduler.template NewTask<0>([](kernel::Kernel& k) { kernel::CheckLegacyError(k, ArmorLvl3::InsertThirdArmor(k)); });
  }
  void StopJob(Sched& scheduler) override { scheduler.template NewTask<0>(&ArmorLvl3::ExportAfter); }
};

}  // namespace kyt::vertex
