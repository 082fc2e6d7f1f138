/*
 * Registers the vertex algorithms under their identifiers and, at dispatch, forwards each
 * identifier chosen by the vertex plan to RunStep. Scaling, the box mesh, the sizes, the armor
 * levels and the topology are registered without a decorator, so no common start precedes them;
 * the insertion has one because it relies on freshly counted tetrahedra per vertex.
 */
#pragma once
// The dispatcher of the vertex step: identifiers 0 to 6 plain, "Vertex-Insertion" in the
// vertex decorator.
#include "engine/algorithms/vertex_armor_lvl1.hpp"
#include "engine/algorithms/vertex_armor_lvl2.hpp"
#include "engine/algorithms/vertex_armor_lvl3.hpp"
#include "engine/algorithms/vertex_initial_mesh.hpp"
#include "engine/algorithms/vertex_initialize_sizes.hpp"
#include "engine/algorithms/vertex_initialize_topology.hpp"
#include "engine/algorithms/vertex_insertion.hpp"
#include "engine/algorithms/vertex_scaling.hpp"
#include "engine/dispatcher.hpp"
#include "engine/step_decorator.hpp"
#include "engine/step_plans.hpp"

namespace kyt::vertex {

template <class Sched>
class Dispatcher : public kernel::BaseDispatcher<kernel::Workflow<Sched>, DispatcherStep> {
 public:
  explicit Dispatcher(kernel::Workflow<Sched>& workflow)
      : kernel::BaseDispatcher<kernel::Workflow<Sched>, DispatcherStep>(workflow) {
    this->template LoadAlgo<ScalingAlgorithm<Sched>>(DispatcherStep::Scaling);
    this->template LoadAlgo<InitialMeshAlgorithm<Sched>>(DispatcherStep::InitialMesh);
    this->template LoadAlgo<InitializeSizesAlgorithm<Sched>>(DispatcherStep::InitializeSizes);
    this->template LoadAlgo<ArmorLvl1Algorithm<Sched>>(DispatcherStep::ArmorLvl1);
    this->template LoadAlgo<ArmorLvl2Algorithm<Sched>>(DispatcherStep::ArmorLvl2);
    // Registered unconditionally, although the plan asks for it only with a box constraint and no
    // tetrahedra yet.
    this->template LoadAlgo<ArmorLvl3Algorithm<Sched>>(DispatcherStep::ArmorLvl3);
    this->template LoadAlgo<InitializeTopologyAlgorithm<Sched>>(DispatcherStep::InitializeTopology);
    // The vertex decorator has no common stop, so nothing follows the insertion's own StopJob.
    this->template LoadAlgo<Decorator, InsertionAlgorithm<Sched>>(DispatcherStep::Insertion);
  }

  // An exception from the plan or from RunStep passes through to the caller and ends the dispatch.
  void Dispatch(kernel::Bridge& master, Sched&) override {
    PlanSteps(master, [this](DispatcherStep step) { this->RunStep(step); });
  }
};

}  // namespace kyt::vertex
