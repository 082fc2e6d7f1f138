#pragma once
// "Volume-HexCoreV2": the frame-field hexahedral core. Not built yet:
// a run that plans it fails.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::volume {

template <class Sched>
class HexCoreV2 : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Volume-HexCoreV2"; }
};

}  // namespace kyt::volume
