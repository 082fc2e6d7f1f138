#pragma once
// The dispatcher of one step: a short-lived object that registers every algorithm of its
// step in the workflow's registry under the algorithm's name (so that the workers can
// rebuild it from the posted name) and in its own map under the step identifier, then,
// in Dispatch, plans which of them run from the parameters, the constraints and the
// master kernel as they are before the run, and queues them through RunStep.
//
// The registrations outlive the dispatcher until the workflow's Reset empties the
// registry, so each step can be dispatched once between two resets: a second
// dispatcher of the same step fails in its constructor with "Key already set in
// factory". Built, planned and destroyed on the host's thread before the run.
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

#include "bridge/bridge.hpp"
#include "engine/algorithm.hpp"
#include "engine/workflow.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {

template <class WorkflowT, class Step>
class BaseDispatcher;

template <class Sched, class Step>
class BaseDispatcher<Workflow<Sched>, Step> {
 public:
  using WorkflowType = Workflow<Sched>;
  // Builds a new algorithm, or the step's decorator on it, on the scheduler it is given.
  using Factory = std::function<std::unique_ptr<Algorithm<Sched>>(Sched&)>;

  explicit BaseDispatcher(WorkflowType& workflow) : workflow_(&workflow) {}
  // The registrations in the registry stay.
  virtual ~BaseDispatcher() = default;
  BaseDispatcher(const BaseDispatcher&) = delete;
  BaseDispatcher& operator=(const BaseDispatcher&) = delete;

  // The step's plan, read from `master` at dispatch time.
  virtual void Dispatch(Bridge& master, Sched& scheduler) = 0;

  // Builds the algorithm of `step` on the workflow's scheduler and queues it. "Key does
  // not match in factory" for an identifier that was not registered; when queueing
  // fails, the algorithm is destroyed.
  void RunStep(const Step& step) {
    const auto found = steps_.find(step);
    if (found == steps_.end()) throw KernelException("Key does not match in factory");
    std::unique_ptr<Algorithm<Sched>> algorithm = found->second(workflow_->GetScheduler());
    workflow_->Populate(std::move(algorithm));
  }

 protected:
  // Registers X under its name in the registry, then under `step` in the step map; either
  // already present fails with "Key already set in factory".
  template <class X>
  void LoadAlgo(Step step) {
    workflow_->GetBank().template LoadAlgo<X>();
    Factory factory = [](Sched& scheduler) -> std::unique_ptr<Algorithm<Sched>> {
      return std::make_unique<X>(&scheduler);
    };
    if (!steps_.emplace(step, std::move(factory)).second) throw KernelException("Key already set in factory");
  }
  // The same for X wrapped in the step's decorator.
  template <template <class, class> class Decorator, class X>
  void LoadAlgo(Step step) {
    LoadAlgo<Decorator<X, Sched>>(step);
  }

 private:
  std::unordered_map<Step, Factory> steps_;
  WorkflowType* workflow_;
};

}  // namespace kyt::kernel
