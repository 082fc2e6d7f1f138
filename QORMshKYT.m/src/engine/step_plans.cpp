/*
 * Turns the state of the master kernel into an ordered series of calls to `run`, one function per
 * step of the mesher. Conditions are tested from top to bottom and an identifier is handed over as
 * soon as its condition holds, so the order of the statements is the order of the plan, and an
 * exception leaves the earlier identifiers already handed over. The functions keep no state
 * between calls and take the master as const; the helpers make an unset parameter count as off.
 */
#include "engine/step_plans.hpp"

#include "bridge/bridge.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/kernel/user_params.hpp"
#include "foundation/queries/entity_queries.hpp"

namespace {

using kyt::kernel::OptionalValue;
namespace KernelMesh = kyt::kernel::KernelMesh;

bool On(const OptionalValue<bool>& b) { return b.isSet && b.value; }
bool Positive(const OptionalValue<double>& d) { return d.isSet && d.value > 0.0; }
// Set and not 0; a value that is not a number is not 0.
bool NonZero(const OptionalValue<double>& d) { return d.isSet && d.value != 0.0; }

}  // namespace

void kyt::cad::PlanSteps(const kernel::Bridge& master, const std::function<void(DispatcherStep)>& run) {
  if (master.HasImportedBodies()) run(DispatcherStep::CreateHPNMesh);
}

void kyt::vertex::PlanSteps(const kernel::Bridge& master, const std::function<void(DispatcherStep)>& run) {
  if (!master.versionedKernelInitialized) run(DispatcherStep::Scaling);
  // A kernel that already holds a mesh skips this whole block, so a later run adds its imports to
  // the existing tetrahedra instead of starting from a new box.
  if (!KernelMesh::HasTetrahedra(master)) {
    run(DispatcherStep::InitialMesh);
    run(DispatcherStep::InitializeSizes);
    run(DispatcherStep::ArmorLvl1);
    run(DispatcherStep::ArmorLvl2);
    if (master.constraints.HasBoxConstraints()) run(DispatcherStep::ArmorLvl3);
  }
  if (!master.HasImports()) return;
  run(DispatcherStep::InitializeTopology);
  run(DispatcherStep::Insertion);
}

void kyt::surface::PlanSteps(const kernel::Bridge& master, const std::function<void(DispatcherStep)>& run) {
  const kernel::UserParams& p = master.params;
  const kernel::UserConstraints& c = master.constraints;

  if (master.HasImports() && !On(p.debugDisableSurfaceInsertion)) {
    if (KernelMesh::HasSurfaceComplexes(master)) run(DispatcherStep::ComplexPreInsertion);
    run(On(p.resilientInsertionNewENR) ? DispatcherStep::InsertionENR : DispatcherStep::Insertion);
    // Wrapping below queues the same consolidation again: with imports, resilientInsertion on and
    // holeSize 0.5, the plan is Insertion, BrepConsolidation, Wrapping, BrepConsolidation.
    if (On(p.resilientInsertion)) run(DispatcherStep::BrepConsolidation);
  }
  if (Positive(p.externalGapSize) || Positive(p.holeSize) || Positive(p.internalGapSize)) {
    run(On(p.newWrap) ? DispatcherStep::NewWrapping : DispatcherStep::Wrapping);
    run(DispatcherStep::BrepConsolidation);
  }
  if (Positive(p.idealizationTolerance) && !On(p.debugDisableIdealization)) run(DispatcherStep::Idealization);

  const bool fromVersion6 = p.IsVersionAtLeast(6);  // "No default for version" when unset
  if (fromVersion6) run(DispatcherStep::SurfaceConsolidateSizes);
  // Morphing constraints rule out the surface optimization but not the size consolidation, which
  // is already queued here.
  if (c.HasMorphingConstraints()) return;

  bool optimize = Positive(p.surfaceOptimizationSliver) || On(p.surfaceOptimizationDensity) ||
                  c.HasVertexSizeConstraints();
  // NonZero also accepts a negative layer count: from version 6, -1 layers ask for optimization,
  // while under version 5 they leave the choice to the three tests above.
  if (!optimize && fromVersion6) optimize = NonZero(p.volumeProximityLayers) || c.HasProximityLayerConstraints();
  if (!optimize || On(p.debugDisableSurfaceOptimization) || On(p.surfaceFrozen)) return;
  run(DispatcherStep::Optimization);
}

void kyt::volume::PlanSteps(const kernel::Bridge& master, const std::function<void(DispatcherStep)>& run) {
  const kernel::UserParams& p = master.params;
  const kernel::UserConstraints& c = master.constraints;

  if (On(p.debugDisableVolume)) return;
  if (KernelMesh::HasInputVolumes(master)) run(DispatcherStep::Import);
  run(DispatcherStep::ConsolidateSizes);
  if (c.HasBoxConstraints()) run(DispatcherStep::BoxOptimization);

  // From internal version 6 the surface step's optimization handles the proximity
  // layers, unless the surface is frozen.
  const bool proximity = p.IsVersionAtLeast(6)  // "No default for version" when unset
                             ? On(p.surfaceFrozen) && NonZero(p.volumeProximityLayers)
                             : NonZero(p.volumeProximityLayers) || c.HasProximityLayerConstraints();
  if (proximity) run(DispatcherStep::Proximity);
  if (c.HasMorphingConstraints()) run(DispatcherStep::CrackFrontMorphing);

  // Unset internal points count as wanted; only an explicit false selects the cleaning.
  if (p.internalPoints.isSet && !p.internalPoints.value) {
    run(DispatcherStep::Cleaning);
  } else {
    // Gathers the reasons to conformize, which must wait until the filling is queued. Without
    // surface complexes or boundary layers, an elementGeneration of 2 gives CartesianCore,
    // Regular, Conformization.
    bool conformize = KernelMesh::HasSurfaceComplexes(master);
    if (c.HasBoundaryLayerConstraints() && !On(p.debugDisableBoundaryLayers)) {
      run(DispatcherStep::BoundaryLayers);
      conformize = true;
    }
    if (p.elementGeneration.isSet && p.elementGeneration.value == 2) {  // "Cartesian"
      run(DispatcherStep::CartesianCore);
      conformize = true;
    }
    if (!On(p.debugDisableRegular)) run(DispatcherStep::Regular);
    if (conformize) run(DispatcherStep::Conformization);
  }

  // Follows the filling and the cleaning alike.
  if (!On(p.debugDisableOptimization)) run(DispatcherStep::Optimization);
}
