/*
 * Posts the start, work and stop tasks of the layer step in the order set by the base's Execute;
 * the class adds no fields, so nothing passes from one job to the next through this object.
 */
#pragma once
// "Volume-BoundaryLayers": the growth of the boundary layers, on the master kernel only.
#include "engine/algorithm.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "volume/boundary_layers/driver/layer_step.hpp"

namespace kyt::volume {

template <class Sched>
class BoundaryLayers : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Volume-BoundaryLayers"; }
  unsigned GetWeight() const override { return 1; }

  void StartJob(Sched& scheduler) override {
    // Each job tests this for itself, because Execute calls all three whatever the process.
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&BoundaryLayerStep::StartTask);
  }
  void DoJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&BoundaryLayerStep::JobTask);
  }
  void StopJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&BoundaryLayerStep::StopTask);
  }
};

}  // namespace kyt::volume
