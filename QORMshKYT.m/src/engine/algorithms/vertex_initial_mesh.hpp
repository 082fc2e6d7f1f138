#pragma once
// "Vertex-InitialMesh": the initial mesh of the bounding box. Its jobs do nothing yet.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::vertex {

template <class Sched>
class InitialMeshAlgorithm : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Vertex-InitialMesh"; }
  unsigned GetWeight() const override { return 0; }
};

}  // namespace kyt::vertex
