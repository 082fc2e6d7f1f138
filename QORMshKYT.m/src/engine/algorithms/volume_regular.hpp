/*
 * Hands the start, fill and stop functions of Regular to the scheduler, one task per job phase,
 * and lets the fill reach its vertex insertion through a virtual method that a subclass can
 * replace.
 */
#pragma once
// "Volume-Regular": the frontal-Delaunay filling of the domains to keep, on the master
// kernel only.
#include "engine/algorithm.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "volume/filling/regular_fill.hpp"
#include "volume/filling/regular_step.hpp"

namespace kyt::volume {

template <class Sched>
class RegularAlgorithm : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Volume-Regular"; }
  unsigned GetWeight() const override { return 1; }

  void StartJob(Sched& scheduler) override {
    // Workers rebuild this algorithm from the posted job name and execute it too, so without this
    // return each of them would create its own task.
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&Regular::StartTask);
  }
  void DoJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    // Read before the task is created and captured by value; the task also captures this, so the
    // algorithm must outlive it.
    const bool hasShapeConstraints = scheduler.MainKernel().constraints.HasShapeSizeConstraints();
    scheduler.template NewTask<0>([this, hasShapeConstraints](kernel::Kernel& k) {
      Regular::FillTask(k, hasShapeConstraints,
                        [this](const Regular::RegularContext& c) { return this->InsertVolumeVertices(c); });
    });
  }
  void StopJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<0>(&Regular::StopTask);
  }

  // The fill itself; a test double returns a planted code.
  virtual int InsertVolumeVertices(const Regular::RegularContext& context) {
    return Regular::InsertVolumeVertices(context);
  }
};

}  // namespace kyt::volume
