#pragma once
// "Vertex-Scaling": fixes the scale factor between the model's units and the kernel's,
// then, once per master kernel, copies the parameters into the kernel's options (the
// versioned kernel initialisation). The scale factor stays 1 until the normalisation of
// the model is written.
#include "engine/algorithm.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::vertex {

namespace Scaling {
// The task of the scaling StopJob, posted to the master kernel: the versioned kernel
// initialisation, unless `k` already had it.
void StopJobTask(kernel::Kernel& k);
}  // namespace Scaling

template <class Sched>
class ScalingAlgorithm : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Vertex-Scaling"; }
  unsigned GetWeight() const override { return 0; }
  void StartJob(Sched&) override {}
  void DoJob(Sched& scheduler) override {
    scheduler.template NewTask<2>([](kernel::Kernel& k) {
      for (double& factor : k.mesh.normFactor) factor = 1.0;
    });
  }
  void StopJob(Sched& scheduler) override { scheduler.template NewTask<0>(&Scaling::StopJobTask); }
};

}  // namespace kyt::vertex
