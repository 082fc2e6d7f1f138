#pragma once
// "Volume-CartesianCore": the Cartesian hexahedral core. Not built yet:
// a run that plans it fails.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::volume {

template <class Sched>
class CartesianCore : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Volume-CartesianCore"; }
};

}  // namespace kyt::volume
