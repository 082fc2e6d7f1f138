#pragma once
// "Surface-Brep-Consolidation": the consolidation of the B-rep topology. Not built yet:
// a run that plans it fails.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::surface {

template <class Sched>
class BrepConsolidationAlgorithm : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Surface-Brep-Consolidation"; }
};

}  // namespace kyt::surface
