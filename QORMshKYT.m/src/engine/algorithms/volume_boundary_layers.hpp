#pragma once
// "Volume-BoundaryLayers": the growth of the boundary layers. Not built yet:
// a run that plans it fails.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::volume {

template <class Sched>
class BoundaryLayers : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Volume-BoundaryLayers"; }
};

}  // namespace kyt::volume
