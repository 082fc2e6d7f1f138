/*
 * Runs one wrap pass on a context of its own. RunWrapMode builds the context, hands it to RunCore
 * and brings the result into the job. RunCore works on one array, context.classes, indexed by
 * tetrahedron id: seeds and a flood through the faces fix the definite classes, voxels, gaps or an
 * internal flood settle the open ones, and the optimizer then rewrites the array. The order
 * matters, because later steps read what earlier ones wrote. A core result of -5 becomes
 * std::bad_alloc; other non-zero codes are only reported.
 */
#include "surface/wrapping/older/vsw_mode_runs.hpp"

#include <algorithm>
#include <new>
#include <string>

#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/load_time_flags.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/debug/volume_topology_file.hpp"
#include "surface/wrapping/class_operations.hpp"
#include "surface/wrapping/components.hpp"
#include "surface/wrapping/domain_components.hpp"
#include "surface/wrapping/exports/classification_exports.hpp"
#include "surface/wrapping/gaps/gap_rays.hpp"
#include "surface/wrapping/surface_entities.hpp"
#include "surface/wrapping/surface_wrapper_context.hpp"
#include "surface/wrapping/voxel_classification.hpp"
#include "surface/wrapping/wrap_step_support.hpp"

namespace kyt::kernel::VSWWrap {
namespace {

namespace TC = WrapTetraClass;
using WrapSteps::Append;
using WrapSteps::ListHandle;

bool IsExternalRun(OldWrapMode mode) { return mode == OldWrapMode::MaxHoleClosure || mode == OldWrapMode::External; }

// Entry 0 stands for the outside and may be written, so the valid range is 0 through classCount.
// Ids past the count, such as those of tetrahedra added after the array was sized, are silently
// dropped.
void SetClass(VSWWrapContext& c, int t, int cls) {
  if (c.classes != nullptr && t >= 0 && t <= c.classCount) c.classes[t] = cls;
}

// Ids count from 1, so a 0 that a list holds for a missing tetrahedron is filtered out here.
bool IsTetraId(const MeshStore& m, int t) { return t >= 1 && t <= m.tetraCount; }

ListHandle NewTetraList(const Kernel& k) { return WrapSteps::NewList(k.mesh.tetraCount / 4 + 11); }

// The live tetrahedra of a list (which may be absent).
template <class F>
void ForLiveEntries(const MeshStore& m, const IntList* list, F&& f) {
  if (list == nullptr) return;
  for (int i = 1; i <= list->count; ++i) {
    const int t = IntList::At(list, i);
    if (IsTetraId(m, t) && IsLiveTetra(m, t)) f(t);
  }
}

void ExportClasses(VSWWrapContext& context, const char* suffix) {
  Kernel& k = context.GetKernel();
  if (!k.params.IsDebug()) return;
  const std::string name = k.params.GetDebugPrefix() + suffix;
  LogTextString(k, 1, "Exporting mesh : ", name);
  ExportTetraClassification(TetraClassSource{k, context.classCount, context.classes}, name.c_str());
}

void ExportVolumeTopology(VSWWrapContext& context, const char* suffix) {
  Kernel& k = context.GetKernel();
  if (!k.params.IsDebug()) return;
  const std::string name = k.params.GetDebugPrefix() + suffix;
  LogTextString(k, 1, "Exporting mesh : ", name);
  KernelMesh::WriteVolumeTopologyMapping(k, name.c_str());
}

// Filled anew for each step that needs it, so that it carries the context's present class array
// and count. Results such as createdTriangleCount stay in the returned copy, and the caller has to
// add them to the context.
WrapRunFields RunFieldsOf(VSWWrapContext& context) {
  WrapRunFields run;
  run.kernel = &context.GetKernel();
  run.tetraClasses = context.classes;
  run.tetraClassCount = context.classCount;
  run.mode = context.mode;
  run.domain = context.domain;
  run.skipArtificialTriangles = context.skipArtificialTriangles != 0;
  return run;
}

// The gap length of the run's mode, as the precise wrap reads it.
double RunGapSize(const VSWWrapContext& context) {
  // The corrective mode takes the internal gap size too, as it is not an external run.
  return IsExternalRun(context.mode) ? context.externalGapSize : context.internalGapSize;
}

int ClassifyByVoxels(VSWWrapContext& context) {
  const VoxelWrapSizes sizes{context.voxelSize, context.holeSize, context.penetrationDepth,
                             context.minimumPenetrationDepth, context.externalGapSize};
  return ClassifyByVoxelShrinkWrap(context.GetKernel(), sizes, context.skipArtificialTriangles != 0,
                                   context.classes, context.classCount, VoxelWrapEngine::Older);
}

int CollectGaps(VSWWrapContext& context) {
  const GapRayContext rays{context.GetKernel(),     context.domain,          context.classes,
                           context.classCount,      context.mode,            context.holeSize,
                           context.externalGapSize, context.internalGapSize, context.gapHitAngleCos,
                           context.skipDomainFaces};
  return CollectGapTetras(rays);
}

// The internal mode's flood from the start list over the classes (gap tetrahedra left
// out): the NonDomain tetrahedra it reaches become Domain.
int FloodFromStart(VSWWrapContext& context) {
  Kernel& k = context.GetKernel();
  const MeshStore& m = k.mesh;
  const ListHandle list = NewTetraList(k);
  ForLiveEntries(m, context.start, [&](int t) { Append(list.get(), t); });
  // The flood adds what it reaches to the same list, so the loop below sees the seeds and the
  // reached tetrahedra alike.
  const int r = FloodTetraComponent(k, list.get(), nullptr, context.classes, 0, 0, 0, true,
                                    context.skipArtificialTriangles != 0);
  if (r != 0) return r;
  for (int i = 1; i <= list->count; ++i) {
    const int t = IntList::At(list.get(), i);
    // Only NonDomain gives way here; gap classes and the definite classes of the earlier steps
    // keep their value.
    if (IsLiveTetra(m, t) && context.ClassOf(t) == TC::NonDomain) SetClass(context, t, TC::Domain);
  }
  return 0;
}

// The exact wrap: the optimizer's classes copied back over the context's.
int ExactWrap(VSWWrapContext& context) {
  Kernel& k = context.GetKernel();
  // Written as a negated comparison so that a NaN effort skips the optimizer just as zero or a
  // negative one does.
  if (!(context.optimizationEffort > 0.0)) return 0;
  SurfaceWrapperSource source;
  source.tetraClasses = context.classes;
  source.tetraClassCount = context.classCount;
  source.gapSize = RunGapSize(context);
  source.gapHitAngleCos = context.gapHitAngleCos;
  source.externalSurfaceEffort = context.avoidExternalSurfacesEffort;
  source.costFactor = context.boundaryFaceCostFactor;
  source.avoidExternalSurfaces = context.avoidExternalSurfaces;
  source.enforceGapFilling = context.enforceGapFilling;
  source.preserveSurfaceGenus = context.preserveSurfaceGenus;
  source.optimizationEffort = context.optimizationEffort;
  source.skipArtificialTriangles = context.skipArtificialTriangles != 0;
  source.mode = static_cast<int>(context.mode);
  SurfaceWrapperContext optimizer(k, &source);
  // An optimizer that ran out of memory did not do its work.
  if (optimizer.Optimize() == -5) throw std::bad_alloc();
  // Brings the context's array up to the kernel's present size before the copy. The smaller of the
  // two counts then bounds the loop, so it stays inside the array.
  if (const int r = context.GrowClasses(); r != 0) return r;
  const int count = std::min(k.mesh.tetraCount, context.classCount);
  for (int t = 0; t <= count; ++t) {
    // Entry 0 and ids the optimizer does not hold become Unclassified. With 100 tetrahedra in the
    // optimizer and 120 in both the kernel and the context, entries 1 to 100 are copied and 101 to
    // 120 are reset.
    context.classes[t] = t == 0 || t > optimizer.tetraCount ? TC::Unclassified : optimizer.saved.tetraClasses[t];
  }
  return 0;
}

}  // namespace

int MarkDomainSeeds(VSWWrapContext& context) {
  Kernel& k = context.GetKernel();
  const MeshStore& m = k.mesh;
  if (IsExternalRun(context.mode)) {
    SetClass(context, 0, TC::DomainDefinitely);
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (IsLiveTetra(m, t) && TouchesWrapBox(k, t)) SetClass(context, t, TC::DomainDefinitely);
    }
  } else {
    ForLiveEntries(m, context.start, [&](int t) { SetClass(context, t, TC::DomainDefinitely); });
  }
  return 0;
}

int MarkUnreachable(VSWWrapContext& context) {
  Kernel& k = context.GetKernel();
  const MeshStore& m = k.mesh;
  const ListHandle list = NewTetraList(k);
  if (IsExternalRun(context.mode)) {
    for (int t = 1; t <= m.tetraCount; ++t) {
      // The external seeds are recognised by their class, so MarkDomainSeeds must have run before
      // this function.
      if (IsLiveTetra(m, t) && context.ClassOf(t) == TC::DomainDefinitely) Append(list.get(), t);
    }
  } else {
    ForLiveEntries(m, context.start, [&](int t) { Append(list.get(), t); });
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (IsLiveTetra(m, t) && TouchesWrapBox(k, t)) SetClass(context, t, TC::NonDomainDefinitely);
    }
  }
  if (KernelMesh::RequestTetraMarks(k) != 0) throw std::bad_alloc();
  // No class array is passed, so unlike the flood in FloodFromStart this one is held back by
  // triangles alone, not by classes set so far.
  const int r = FloodTetraComponent(k, list.get(), nullptr, nullptr, 0, 0, 0, false,
                                    context.skipArtificialTriangles != 0);
  if (r != 0) return r;
  // A fresh stamp tells this flood's tetrahedra from marks left by earlier walks, without clearing
  // the marks first.
  const int reached = KernelMesh::NewTetraStamp(k);
  for (int i = 1; i <= list->count; ++i) TetraMark(k.mesh, IntList::At(list.get(), i)) = reached;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (IsLiveTetra(m, t) && TetraMark(m, t) != reached && context.ClassOf(t) != TC::DomainDefinitely) {
      SetClass(context, t, TC::NonDomainDefinitely);
    }
  }
  // Comes last because it also overrides tetrahedra that the flood did reach; only seeds withstand
  // the outside list.
  ForLiveEntries(m, context.outside, [&](int t) {
    if (context.ClassOf(t) != TC::DomainDefinitely) SetClass(context, t, TC::NonDomainDefinitely);
  });
  return r;
}

// Domain claims win and are kept. A job entry NonDomain with a run class Domain becomes Domain,
// while a job entry Domain with a run class NonDomain stays Domain. The order of the runs
// therefore counts: once a run has claimed a tetrahedron, a later one cannot take it back through
// this merge.
int MergeIntoJob(Kernel& k, VSWWrapComponents& job, const VSWWrapContext& context) {
  const MeshStore& m = k.mesh;
  const bool refinement = PreciseWrapGapRefinementOn();
  const auto nonDomain = [refinement](int c) {
    return c == TC::NonDomain || c == TC::GapAdjacent || c == TC::NonDomainDefinitely ||
           (refinement && c == TC::InGap);
  };
  for (int t = 1; t <= m.tetraCount; ++t) {
    // Slots past the job's count have no entry to write, which is why RunWrapMode grows the job
    // classes before it merges.
    if (!IsLiveTetra(m, t) || t > job.jobClassCount) continue;
    const int run = context.ClassOf(t);
    int& entry = job.jobClasses[t];
    if (entry == TC::Unclassified) {
      entry = run;
    } else if (nonDomain(entry) && IsDomainTetraClass(run)) {
      entry = run;
    }
  }
  return 0;
}

int RunCore(VSWWrapContext& context) {
  Kernel& k = context.GetKernel();
  const MeshStore& m = k.mesh;
  const OldWrapMode mode = context.mode;
  Log(k, 1, " Initializing classification");
  // The count is 0 while the array is being replaced, so a failed allocation does not leave a
  // count that promises entries.
  context.classCount = 0;
  RenewClassArray(context.classes, m.tetraCount);
  if (context.classes == nullptr) throw std::bad_alloc();
  context.classCount = m.tetraCount;

  int r = MarkDomainSeeds(context);
  if (r == 0) r = MarkUnreachable(context);
  if (r != 0) return r;
  // What is still Unclassified was reached by the flood but is no seed. It starts as NonDomain,
  // the class that FloodFromStart can turn into Domain.
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (IsLiveTetra(m, t) && context.ClassOf(t) == TC::Unclassified) SetClass(context, t, TC::NonDomain);
  }

  // The corrective mode takes neither branch: it goes to the exact wrap with just the classes from
  // seeds, flood and outside list.
  if (IsExternalRun(mode)) {
    Log(k, 1, " Classifying using voxel shrink wrap");
    if ((r = ClassifyByVoxels(context)) != 0) return r;
    Log(k, 1, " Classifying gaps");
    if ((r = CollectGaps(context)) != 0) return r;
  } else if (mode == OldWrapMode::Internal) {
    // Gaps have to be classified before the flood below, which reads the classes to stay out of
    // them. Without a positive gap size the flood runs over the NonDomain tetrahedra unhindered.
    if (context.internalGapSize > 0) {
      Log(k, 1, " Classifying gaps");
      if ((r = CollectGaps(context)) != 0) return r;
      ExportClasses(context, "_initialization_internal_wrap.mesh");
    }
    if ((r = FloodFromStart(context)) != 0) return r;
  }

  if ((r = KernelMesh::ChangeKindOneToTwo(k)) != 0) return r;
  if (mode == OldWrapMode::Corrective) ExportClasses(context, "_initialization_component_wrapping.mesh");
  if (mode == OldWrapMode::External) ExportClasses(context, "_initialization_external_wrapping.mesh");
  if (mode == OldWrapMode::Internal) ExportClasses(context, "_initialization_internal_wrapping.meshb");

  Log(k, 1, " Performing exact wrap");
  if ((r = ExactWrap(context)) != 0) return r;
  if ((r = remove_volumes_enclosed_by_created_faces(k, context.classes, context.classCount, mode)) != 0) return r;
  if (context.createSurfaceEntities != 0) {
    Log(k, 1, " Creating surface entitities");
    WrapRunFields run = RunFieldsOf(context);
    r = CreateSurfaceEntities(run);
    // Added before the result is checked, so triangles created ahead of a failure still reach the
    // job's total.
    context.createdTriangleCount += run.createdTriangleCount;
    if (r != 0) return r;
  }
  if (mode == OldWrapMode::Internal) {
    WrapRunFields run = RunFieldsOf(context);
    // The result is kept while the debug file is written, so the file also appears when this step
    // fails, and the code is returned afterwards.
    r = ClassifyDomainComponents(run);
    ExportVolumeTopology(context, "_after_internal_wrap_volume_topology.meshb");
  }
  return r;
}

int RunWrapMode(VSWWrapComponents& job, OldWrapMode mode, const IntList* start, const IntList* outside, int domain,
                const WrapModeSeam* seam) {
  Kernel& k = job.GetKernel();
  VSWWrapContext context(job, mode, start, outside, domain, true);
  // For an explicit domain the artificial triangles count as walls: with the flag at 0 the floods
  // no longer pass through them.
  if (TopoModel::IsValidTopoDomainIndex(k, domain) && !TopoModel::IsDomainImplicit(k, domain)) {
    context.skipArtificialTriangles = 0;
  }
  // A seam whose function is empty falls back to RunCore, so setting a seam alone does not replace
  // the core.
  const int core = seam != nullptr && seam->core ? seam->core(context) : RunCore(context);
  // A core that ran out of memory leaves half-made classes and triangles: never merged.
  if (core == -5) throw std::bad_alloc();
  if (core != 0) {
    Message(k, 1, "Wrap mode " + std::to_string(static_cast<int>(mode)) + " stopped with code " +
                      std::to_string(core));
  }
  job.createdTriangleTotal += context.createdTriangleCount;
  // The run may have added tetrahedra, and the merge ignores ids past the job's count, so the
  // growth has to come first. The corrective mode still grows the array but leaves the classes to
  // its caller.
  int r = job.GrowClasses();
  if (r == 0 && mode != OldWrapMode::Corrective) r = MergeIntoJob(k, job, context);
  return r;
}

}  // namespace kyt::kernel::VSWWrap
