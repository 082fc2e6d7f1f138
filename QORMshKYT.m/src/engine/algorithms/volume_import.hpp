#pragma once
// "Volume-Import": the import of the input volume elements. Not built yet:
// a run that plans it fails.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::volume {

template <class Sched>
class Import : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Volume-Import"; }
};

}  // namespace kyt::volume
