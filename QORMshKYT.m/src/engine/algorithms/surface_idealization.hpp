#pragma once
// "Surface-Idealization": the parts of subdomains thinner than "IdealizationTolerance"
// handed over to their neighbours, on the master kernel only.
#include "engine/algorithm.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "surface/idealization/volume_idealization.hpp"

namespace kyt::surface {

template <class Sched>
class Idealization : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Surface-Idealization"; }
  unsigned GetWeight() const override { return 1; }

  void StartJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&kernel::KernelMesh::PrepareIdealization);
  }
  void DoJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&Run);
  }
  void StopJob(Sched&) override {}

 private:
  static void Run(kernel::Kernel& k) { kernel::CheckLegacyError(k, kernel::KernelMesh::IdealizeVolumeComponents(k)); }
};

}  // namespace kyt::surface
