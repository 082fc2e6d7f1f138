#pragma once
// "Vertex-Scaling": maps the model into the kernel's normalised units (one power-of-two
// factor, a cube around the model onto [0, L]), then, once per master kernel, copies the
// parameters into the kernel's options in those units (the versioned kernel
// initialisation). Every job runs on the master kernel only.
#include "engine/algorithm.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "vertex/scaling_jobs.hpp"

namespace kyt::vertex {

template <class Sched>
class ScalingAlgorithm : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Vertex-Scaling"; }
  unsigned GetWeight() const override { return 0; }
  void StartJob(Sched& scheduler) override { scheduler.template NewTask<0>(&Scaling::StartJobTask); }
  void DoJob(Sched& scheduler) override { scheduler.template NewTask<0>(&Scaling::DoJobTask); }
  void StopJob(Sched& scheduler) override { scheduler.template NewTask<0>(&Scaling::StopJobTask); }
};

}  // namespace kyt::vertex
