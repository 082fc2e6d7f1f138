#pragma once
// "Surface-Insertion-ENR": the resilient recovery of the boundary. Not built yet:
// a run that plans it fails.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::surface {

template <class Sched>
class InsertionENRAlgorithm : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Surface-Insertion-ENR"; }
  unsigned GetWeight() const override { return 2; }
};

}  // namespace kyt::surface
