#pragma once
// "Volume-BoxOptimization": the optimization inside the box constraints. Not built yet:
// a run that plans it fails.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::volume {

template <class Sched>
class BoxOptimization : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Volume-BoxOptimization"; }
};

}  // namespace kyt::volume
