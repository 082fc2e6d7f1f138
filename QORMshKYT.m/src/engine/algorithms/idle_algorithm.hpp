#pragma once
// The base of the algorithms whose work has not been written yet: registered, queued,
// posted and run like any other, with the name and weight of the real algorithm, so that a
// whole run can be planned end to end. Nothing may pass for work that was not done:
//  - a step that a user's parameters or constraints put in the plan (`StandIn::Refused`)
//    fails the run on the master with "<name> is not built yet";
//  - a step that the default plans run and whose absence leaves a valid mesh
//    (`StandIn::Skipped`) warns once per run, "<name> is not built yet: skipped" (code 1).
#include <string>

#include "engine/algorithm.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

enum class StandIn { Refused, Skipped };

// The failure of a step the user asked for that does not exist yet.
[[noreturn]] inline void RefuseUnbuiltStep(const char* name) {
  throw KernelException(std::string(name) + " is not built yet");
}

template <class Sched, StandIn form = StandIn::Refused>
class IdleAlgorithm : public Algorithm<Sched> {
 public:
  using Algorithm<Sched>::Algorithm;
  void StartJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    const char* name = this->GetName();
    scheduler.template NewTask<0>([name](Kernel& k) {
      if constexpr (form == StandIn::Refused) {
        RefuseUnbuiltStep(name);
      } else {
        Message(k, 1, std::string(name) + " is not built yet: skipped");
      }
    });
  }
  void StopJob(Sched&) override {}
  void DoJob(Sched&) override {}
};

}  // namespace kyt::kernel
