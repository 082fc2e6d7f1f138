#pragma once
// "Volume-CartesianCore": the Cartesian hexahedral core. Its jobs do nothing yet.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::volume {

template <class Sched>
class CartesianCore : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Volume-CartesianCore"; }
};

}  // namespace kyt::volume
