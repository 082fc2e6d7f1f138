#pragma once
// "Surface-Idealization": the idealization of corrupted domains and surfaces. Its jobs do nothing yet.
#include "engine/algorithms/idle_algorithm.hpp"

namespace kyt::surface {

template <class Sched>
class Idealization : public kernel::IdleAlgorithm<Sched> {
 public:
  using kernel::IdleAlgorithm<Sched>::IdleAlgorithm;
  const char* GetName() const override { return "Surface-Idealization"; }
};

}  // namespace kyt::surface
