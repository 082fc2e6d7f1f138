#pragma once
// "Vertex-InitializeTopology": the topology of the input vertices. Its jobs do nothing yet.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::vertex {

template <class Sched>
class InitializeTopology : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Vertex-InitializeTopology"; }
  unsigned GetWeight() const override { return 0; }
};

}  // namespace kyt::vertex
