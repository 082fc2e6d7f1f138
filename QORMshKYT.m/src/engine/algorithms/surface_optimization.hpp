#pragma once
// "Surface-Optimization": the optimization of the surface-volume mesh. Its jobs do nothing yet.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::surface {

template <class Sched>
class Optimization : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Surface-Optimization"; }
};

}  // namespace kyt::surface
