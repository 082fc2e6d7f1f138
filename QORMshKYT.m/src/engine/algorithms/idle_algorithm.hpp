#pragma once
// The base of the algorithms whose work has not been written yet: registered, queued,
// posted and run like any other, with the name and weight of the real algorithm and
// jobs that do nothing, so that a whole run can be planned and executed end to end.
#include "engine/algorithm.hpp"

namespace kyt::kernel {

template <class Sched>
class IdleAlgorithm : public Algorithm<Sched> {
 public:
  using Algorithm<Sched>::Algorithm;
  void StartJob(Sched&) override {}
  void StopJob(Sched&) override {}
  void DoJob(Sched&) override {}
};

}  // namespace kyt::kernel
