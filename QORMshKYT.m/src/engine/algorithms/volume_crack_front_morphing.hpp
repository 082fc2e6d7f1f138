#pragma once
// "Volume-CrackFrontMorphing": the crack-front morphing. Not built yet:
// a run that plans it fails.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::volume {

template <class Sched>
class CrackFrontMorphing : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Volume-CrackFrontMorphing"; }
};

}  // namespace kyt::volume
