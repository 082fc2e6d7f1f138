/*
 * Registers the single algorithm of the cad step on construction, then queues it through RunStep
 * for the steps that PlanSteps hands back.
 */
#pragma once
// The dispatcher of the cad step: "Cad-CreateHPNMesh", not decorated.
#include "cad/create_hpn_mesh.hpp"
#include "engine/dispatcher.hpp"
#include "engine/step_plans.hpp"

namespace kyt::cad {

template <class Sched>
class Dispatcher : public kernel::BaseDispatcher<kernel::Workflow<Sched>, DispatcherStep> {
 public:
  explicit Dispatcher(kernel::Workflow<Sched>& workflow)
      : kernel::BaseDispatcher<kernel::Workflow<Sched>, DispatcherStep>(workflow) {
    this->template LoadAlgo<CreateHPNMesh<Sched>>(DispatcherStep::CreateHPNMesh);
  }

  void Dispatch(kernel::Bridge& master, Sched&) override {
    // CreateHPNMesh is the only step registered here, so RunStep throws if the plan yields another
    // one.
    PlanSteps(master, [this](DispatcherStep step) { this->RunStep(step); });
  }
};

}  // namespace kyt::cad
