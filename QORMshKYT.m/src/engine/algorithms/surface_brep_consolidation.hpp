#pragma once
// "Surface-Brep-Consolidation": the domain decomposition repaired after the surface
// insertion or the wrapping, on the master kernel only.
#include "engine/algorithm.hpp"
#include "surface/brep/consolidation_step.hpp"

namespace kyt::surface {

template <class Sched>
class BrepConsolidationAlgorithm : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Surface-Brep-Consolidation"; }
  unsigned GetWeight() const override { return 1; }
  void StartJob(Sched& scheduler) override {
    scheduler.template NewTask<0>(&BrepConsolidation::StartJob);
  }
  void StopJob(Sched& scheduler) override {
    scheduler.template NewTask<0>(&BrepConsolidation::StopJob);
  }
  void DoJob(Sched& scheduler) override {
    scheduler.template NewTask<0>(&BrepConsolidation::DoJob);
  }
};

}  // namespace kyt::surface
