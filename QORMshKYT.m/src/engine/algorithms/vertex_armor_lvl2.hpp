#pragma once
// "Vertex-ArmorLvl2": the second level of armor points. Its jobs do nothing yet.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::vertex {

template <class Sched>
class ArmorLvl2Algorithm : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Vertex-ArmorLvl2"; }
  unsigned GetWeight() const override { return 0; }
};

}  // namespace kyt::vertex
