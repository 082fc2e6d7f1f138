#pragma once
// "Volume-Optimization": the optimization of the volume mesh. Its jobs do nothing yet.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::volume {

template <class Sched>
class Optimization : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Volume-Optimization"; }
  unsigned GetWeight() const override { return 2; }
};

}  // namespace kyt::volume
