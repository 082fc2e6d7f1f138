#pragma once
// "Vertex-Insertion": the insertion of the input vertices. Its jobs do nothing yet.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::vertex {

template <class Sched>
class InsertionAlgorithm : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Vertex-Insertion"; }
};

}  // namespace kyt::vertex
