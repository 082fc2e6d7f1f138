/*
 * Ties the volume step's algorithms to the workflow. Construction hands the base dispatcher one
 * algorithm type per DispatcherStep key, each with the Decorator. Dispatch then gives PlanSteps
 * the bridge and a callback, and every step that comes back through the callback goes to RunStep.
 * Which steps run, and in which order, is therefore settled in PlanSteps, while the loads here fix
 * only what stands behind each key.
 */
#pragma once
// The dispatcher of the volume step: all twelve algorithms in the volume decorator,
// "Volume-HexCoreV2" included (registered for the workers, never planned).
#include "engine/algorithms/volume_boundary_layers.hpp"
#include "engine/algorithms/volume_box_optimization.hpp"
#include "engine/algorithms/volume_cartesian_core.hpp"
#include "engine/algorithms/volume_cleaning.hpp"
#include "engine/algorithms/volume_conformization.hpp"
#include "engine/algorithms/volume_consolidate_sizes.hpp"
#include "engine/algorithms/volume_crack_front_morphing.hpp"
#include "engine/algorithms/volume_hex_core_v2.hpp"
#include "engine/algorithms/volume_import.hpp"
#include "engine/algorithms/volume_optimization.hpp"
#include "engine/algorithms/volume_proximity.hpp"
#include "engine/algorithms/volume_regular.hpp"
#include "engine/dispatcher.hpp"
#include "engine/step_decorator.hpp"
#include "engine/step_plans.hpp"

namespace kyt::volume {

template <class Sched>
class Dispatcher : public kernel::BaseDispatcher<kernel::Workflow<Sched>, DispatcherStep> {
 public:
  explicit Dispatcher(kernel::Workflow<Sched>& workflow)
      : kernel::BaseDispatcher<kernel::Workflow<Sched>, DispatcherStep>(workflow) {
    // The base class depends on Sched, so its member template is reachable only through
    // this->template. The order of the loads does not set the order of execution.
    this->template LoadAlgo<Decorator, Import<Sched>>(DispatcherStep::Import);
    this->template LoadAlgo<Decorator, ConsolidateSizesAlgorithm<Sched>>(DispatcherStep::ConsolidateSizes);
    this->template LoadAlgo<Decorator, BoxOptimization<Sched>>(DispatcherStep::BoxOptimization);
    this->template LoadAlgo<Decorator, ProximityAlgorithm<Sched>>(DispatcherStep::Proximity);
    this->template LoadAlgo<Decorator, BoundaryLayers<Sched>>(DispatcherStep::BoundaryLayers);
    this->template LoadAlgo<Decorator, CartesianCore<Sched>>(DispatcherStep::CartesianCore);
    this->template LoadAlgo<Decorator, HexCoreV2<Sched>>(DispatcherStep::HexCoreV2);
    this->template LoadAlgo<Decorator, RegularAlgorithm<Sched>>(DispatcherStep::Regular);
    this->template LoadAlgo<Decorator, Conformization<Sched>>(DispatcherStep::Conformization);
    this->template LoadAlgo<Decorator, Cleaning<Sched>>(DispatcherStep::Cleaning);
    this->template LoadAlgo<Decorator, Optimization<Sched>>(DispatcherStep::Optimization);
    this->template LoadAlgo<Decorator, CrackFrontMorphing<Sched>>(DispatcherStep::CrackFrontMorphing);
  }

  // The scheduler argument stays unnamed because nothing here uses it. The callback captures this,
  // so it must not outlive the dispatcher.
  void Dispatch(kernel::Bridge& master, Sched&) override {
    PlanSteps(master, [this](DispatcherStep step) { this->RunStep(step); });
  }
};

}  // namespace kyt::volume
