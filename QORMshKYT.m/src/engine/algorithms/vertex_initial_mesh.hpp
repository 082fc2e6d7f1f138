#pragma once
// "Vertex-InitialMesh": the enlarged cube cut into five tetrahedra, the first mesh the
// input vertices are inserted into. Every job runs on the master kernel only.
#include "engine/algorithm.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "vertex/initial_mesh.hpp"

namespace kyt::vertex {

template <class Sched>
class InitialMeshAlgorithm : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Vertex-InitialMesh"; }
  unsigned GetWeight() const override { return 0; }
  void StartJob(Sched&) override {}
  void DoJob(Sched& scheduler) override {
    scheduler.template NewTask<0>([](kernel::Kernel& k) { kernel::CheckLegacyError(k, InitialMesh::BuildBoxMesh(k)); });
  }
  void StopJob(Sched& scheduler) override { scheduler.template NewTask<0>(&InitialMesh::StopJobTask); }
};

}  // namespace kyt::vertex
