#pragma once
// "Surface-ComplexPreInsertion": the pre-insertion of the surface complexes. Its jobs do nothing yet.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::surface {

template <class Sched>
class ComplexPreInsertionAlgorithm : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Surface-ComplexPreInsertion"; }
};

}  // namespace kyt::surface
