#pragma once
// "Surface-ComplexPreInsertion": before the recovery, the surface complexes whose
// triangles the mesh lacks take the other diagonal when the mesh holds its triangles.
// Both jobs act on the master only; a worker process does nothing.
#include "engine/algorithm.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "surface/insertion/preinsertion/complex_pre_insertion.hpp"

namespace kyt::surface {

template <class Sched>
class ComplexPreInsertionAlgorithm : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Surface-ComplexPreInsertion"; }
  unsigned GetWeight() const override { return 1; }

  // The rewritten triangles and edge leave the owner lists stale: they are destroyed.
  void StartJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.template NewTask<2>([](kernel::Kernel& k) {
      kernel::KernelMesh::DestroyEdgeTriangleLists(k);
      kernel::KernelMesh::DestroyVertexEdgeLists(k);
    });
  }
  void StopJob(Sched&) override {}
  void DoJob(Sched& scheduler) override {
    scheduler.template NewTask<0>([](kernel::Kernel& k) { ComplexPreInsertion::ReverseSurfaceComplexes(k); });
  }
};

}  // namespace kyt::surface
