#pragma once
// "Vertex-ArmorLvl3": the armor points of the box constraints. Its jobs do nothing yet.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::vertex {

template <class Sched>
class ArmorLvl3Algorithm : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Vertex-ArmorLvl3"; }
  unsigned GetWeight() const override { return 0; }
};

}  // namespace kyt::vertex
