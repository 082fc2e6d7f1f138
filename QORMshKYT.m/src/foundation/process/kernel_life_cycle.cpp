// The life cycle of the per-process kernel: construction, fork, versioned initialisation
// and destruction with the release of everything its store may hold.
#include "foundation/kernel/single_kernel.hpp"

#include <new>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/work_capacities.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/process/mesh_release.hpp"

namespace kyt::kernel {

namespace {

// Breadth-first queue of point location; grown on demand beyond this.
constexpr int kScratchListCapacity = kLocalCapacity;

void WriteConstructionDefaults(MeshStore& m) {
  for (double& f : m.normFactor) f = 1.0;

  KernelOptions& o = m.options;
  o.metricSize = 0;  // no sizes until the versioned-kernel initialisation
  o.stateSwitch = 1;
  o.idealizationProcessExternalDomain = 1;
  o.idealizationRegularizeInternalSurfaces = 1;
  o.resilientInsertionSecond = 1;
  o.wrapGapHitAngleCos = -0.707;
  o.wrapAvoidExternalSurfacesEffort = 1.0;
  o.wrapCostFactorForBoundarySurfaceFace = 0.01;
  o.wrapAvoidExternalSurfaces = 1;
  o.wrapEnforceGapFilling = 1;
  o.wrapPreserveSurfaceGenus = 1;
  o.wrapOptimizationEffort = 1.0;
  o.wrapSmoothSurfaceAngle = 45.0;
  o.wrapSmoothSurfaceEffort = 1.0;

  m.domainMode = kDomainModeNone;
  m.faceSwapRatioA = 0.5;
  m.faceSwapRatioB = 0.25;
  m.faceSwapIterations = 11;
}

}  // namespace

template <class Traits>
SingleKernel<Traits>::SingleKernel() : mesh{} {
  WriteConstructionDefaults(mesh);
  mesh.scratchList = IntList::Create(kScratchListCapacity);
  if (mesh.scratchList == nullptr) throw std::bad_alloc();
}

template <class Traits>
SingleKernel<Traits>::~SingleKernel() {
  // The meshing-library objects, then every store array (grids first); the standard
  // members release themselves.
  if (tarnveltCad != nullptr) tarnvelt_cad_delete(tarnveltCad);
  if (tarnveltContext != nullptr) tarnvelt_context_delete(tarnveltContext);
  tarnveltCad = nullptr;
  tarnveltContext = nullptr;
  KernelMesh::FreeAll(*this);
}

template <class Traits>
std::unique_ptr<SingleKernel<Traits>> SingleKernel<Traits>::Fork() {
  LogNormal(*this, "Forking single kernel");
  auto child = std::make_unique<SingleKernel>();
  child->params = params;  // callbacks and every parameter with its flag
  child->mesh.options.rngState = mesh.options.rngState;
  child->processIds = processIds;
  ++forkCounter;
  child->processIds.push_back(forkCounter);
  LogNormal(*child, "Forked");  // dropped under minimal verbosity
  return child;
}

template class SingleKernel<DefaultKernelTraits>;

}  // namespace kyt::kernel
