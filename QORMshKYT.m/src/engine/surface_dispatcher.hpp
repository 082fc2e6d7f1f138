/*
 * Binds each surface step identifier to its algorithm at construction, then at dispatch lets the
 * surface plan choose which of them run. The registration order has no bearing on the execution
 * order, which comes from the plan alone. Through the decorator, each algorithm's StartJob is
 * preceded by the surface common start and its StopJob followed by the common stop, both on the
 * master kernel.
 */
#pragma once
// The dispatcher of the surface step: all nine algorithms in the surface decorator,
// registered in the order 1, 0, 2, 7, 8, 3, 6, 5, 4.
#include "engine/algorithms/surface_brep_consolidation.hpp"
#include "engine/algorithms/surface_complex_pre_insertion.hpp"
#include "engine/algorithms/surface_consolidate_sizes.hpp"
#include "engine/algorithms/surface_idealization.hpp"
#include "engine/algorithms/surface_insertion.hpp"
#include "engine/algorithms/surface_insertion_enr.hpp"
#include "engine/algorithms/surface_optimization.hpp"
#include "engine/algorithms/surface_wrapping.hpp"
#include "engine/dispatcher.hpp"
#include "engine/step_decorator.hpp"
#include "engine/step_plans.hpp"

namespace kyt::surface {

template <class Sched>
class Dispatcher : public kernel::BaseDispatcher<kernel::Workflow<Sched>, DispatcherStep> {
 public:
  explicit Dispatcher(kernel::Workflow<Sched>& workflow)
      : kernel::BaseDispatcher<kernel::Workflow<Sched>, DispatcherStep>(workflow) {
    // Decorator is found in this namespace, so it is the surface one, with a common stop. The
    // `this->template` form is required because LoadAlgo is a template member of a base that
    // depends on Sched.
    this->template LoadAlgo<Decorator, InsertionENRAlgorithm<Sched>>(DispatcherStep::InsertionENR);
    this->template LoadAlgo<Decorator, InsertionAlgorithm<Sched>>(DispatcherStep::Insertion);
    this->template LoadAlgo<Decorator, ComplexPreInsertionAlgorithm<Sched>>(DispatcherStep::ComplexPreInsertion);
    this->template LoadAlgo<Decorator, SurfaceConsolidateSizesAlgorithm<Sched>>(DispatcherStep::SurfaceConsolidateSizes);
    this->template LoadAlgo<Decorator, Optimization<Sched>>(DispatcherStep::Optimization);
    this->template LoadAlgo<Decorator, BrepConsolidationAlgorithm<Sched>>(DispatcherStep::BrepConsolidation);
    this->template LoadAlgo<Decorator, Idealization<Sched>>(DispatcherStep::Idealization);
    // Both wrap engines are registered because newWrap is read only at dispatch; a plan names at
    // most one of them.
    this->template LoadAlgo<Decorator, tmpSurface::NewWrappingAlgorithm<Sched>>(DispatcherStep::NewWrapping);
    this->template LoadAlgo<Decorator, WrappingAlgorithm<Sched>>(DispatcherStep::Wrapping);
  }

  // The scheduler is left unnamed since the plan reads the master alone.
  void Dispatch(kernel::Bridge& master, Sched&) override {
    PlanSteps(master, [this](DispatcherStep step) { this->RunStep(step); });
  }
};

}  // namespace kyt::surface
