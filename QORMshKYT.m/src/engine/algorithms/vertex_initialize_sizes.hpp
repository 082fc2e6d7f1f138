#pragma once
// "Vertex-InitializeSizes": the initial sizes of the vertices. Its jobs do nothing yet.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::vertex {

template <class Sched>
class InitializeSizesAlgorithm : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Vertex-InitializeSizes"; }
  unsigned GetWeight() const override { return 0; }
};

}  // namespace kyt::vertex
