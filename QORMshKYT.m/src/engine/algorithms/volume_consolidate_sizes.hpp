#pragma once
// "Volume-ConsolidateSizes": the consolidation of the volume sizes. Its jobs do nothing yet.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::volume {

template <class Sched>
class ConsolidateSizes : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Volume-ConsolidateSizes"; }
};

}  // namespace kyt::volume
