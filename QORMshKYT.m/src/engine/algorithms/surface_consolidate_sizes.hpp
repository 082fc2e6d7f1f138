#pragma once
// "Surface-ConsolidateSizes": the consolidation of the surface sizes. Its jobs do nothing yet.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::surface {

template <class Sched>
class SurfaceConsolidateSizes : public kernel::IdleAlgorithm<Sched, kernel::StandIn::Skipped> {
 public:
  using kernel::IdleAlgorithm<Sched, kernel::StandIn::Skipped>::IdleAlgorithm;
  const char* GetName() const override { return "Surface-ConsolidateSizes"; }
};

}  // namespace kyt::surface
