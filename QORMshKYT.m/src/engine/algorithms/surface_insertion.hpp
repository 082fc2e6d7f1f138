#pragma once
// "Surface-Insertion": the recovery of the boundary edges and triangles. Its jobs do nothing yet.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::surface {

template <class Sched>
class InsertionAlgorithm : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Surface-Insertion"; }
  unsigned GetWeight() const override { return 2; }
};

}  // namespace kyt::surface
