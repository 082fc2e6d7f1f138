#pragma once
// "Volume-Regular": the frontal filling of the domains. Its jobs do nothing yet.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::volume {

template <class Sched>
class RegularAlgorithm : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Volume-Regular"; }
};

}  // namespace kyt::volume
