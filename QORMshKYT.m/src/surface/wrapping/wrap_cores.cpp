/*
 * Runs one wrap from fresh triangle and tetrahedron classes to the final domain components. Both
 * entry points share one staged routine: seeds and unreachable parts are marked, the mode picks
 * how the remaining tetrahedra get a first class, and then the precise wrap, the component
 * clean-up and the optional surface entities follow. The stages communicate through the class
 * arrays of the wrap context, so their order matters, and the first non-zero code ends the run. In
 * debug mode the classes are also written to files between stages.
 */
#include "surface/wrapping/wrap_cores.hpp"

#include <string>

#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/debug/volume_topology_file.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "surface/wrapping/class_operations.hpp"
#include "surface/wrapping/components.hpp"
#include "surface/wrapping/domain_components.hpp"
#include "surface/wrapping/exports/classification_exports.hpp"
#include "surface/wrapping/gap_boundary_optimizer.hpp"
#include "surface/wrapping/gaps/gap_passes.hpp"
#include "surface/wrapping/gaps/gap_rays.hpp"
#include "surface/wrapping/model/gap_boundary_context.hpp"
#include "surface/wrapping/precise/surface_wrapper_optimizer.hpp"
#include "surface/wrapping/surface_entities.hpp"
#include "surface/wrapping/voxel_classification.hpp"

namespace kyt::kernel::NewWrap {
namespace {

namespace TC = WrapTetraClass;
namespace FC = WrapTriangleClass;

enum class ExportKind { Tetra, Triangle, VolumeTopology };

// In debug mode: "Exporting mesh : " and the name (the debug prefix, then `suffix`), then
// the file.
void ExportRunFile(WrapContext& context, ExportKind kind, const std::string& suffix) {
  Kernel& k = context.GetKernel();
  // Outside debug mode nothing is logged or written, so callers can request exports
  // unconditionally.
  if (!k.params.IsDebug()) return;
  const std::string name = k.params.GetDebugPrefix() + suffix;
  LogTextString(k, 1, "Exporting mesh : ", name);
  switch (kind) {
    case ExportKind::Tetra:
      ExportTetraClassification(context, name.c_str());
      break;
    case ExportKind::Triangle:
      ExportTriangleClassification(context, name.c_str());
      break;
    case ExportKind::VolumeTopology:
      KernelMesh::WriteVolumeTopologyMapping(k, name.c_str());
      break;
  }
}

bool IsInternalMode(NewWrapMode mode) {
  return mode == NewWrapMode::InternalImplicit || mode == NewWrapMode::InternalExplicit;
}

// The stem of the gap-path files: interior for the internal wraps, exterior_ideal for
// the idealization.
std::string GapPathStem(const WrapContext& context) {
  return IsInternalMode(context.mode) ? "_NewWrap_interior_" : "_NewWrap_exterior_ideal_";
}

// Serves the whole-triangle array and both side arrays, which share one count. The result is null
// when the array is absent or f is out of range, so callers test the pointer before reading a
// class.
int* SideEntry(int* sides, const WrapContext& context, int f) {
  return sides != nullptr && f >= 0 && f <= context.triangleClassCount ? sides + f : nullptr;
}
// Unlike the triangle lookup this one rejects 0, so a tetrahedron id left at 0 gives null and that
// side is skipped.
int* TetraEntry(WrapContext& context, int t) {
  return context.tetraClasses != nullptr && t >= 1 && t <= context.tetraClassCount ? context.tetraClasses + t
                                                                                   : nullptr;
}

// The optimized gap boundary back into the run's classes: a committed OptimizedGap
// triangle becomes Gap as a whole, its PotentiallyGap sides OptimizedGap and the
// tetrahedra behind them (unless definite) InGap; a NotGap triangle makes the Domain
// tetrahedra behind its NotGap sides DomainDefinitely.
void CopyGapBoundaryBack(WrapContext& context, const GapBoundaryContext& boundary) {
  // Triangles are handled in id order, and the first one to change a Domain tetrahedron decides.
  // If triangle 5 is NotGap and makes it DomainDefinitely, an optimized triangle 9 leaves it
  // alone; if the optimized triangle comes first, the tetrahedron is InGap and the later NotGap
  // triangle no longer finds Domain.
  Kernel& k = context.GetKernel();
  MeshStore& m = k.mesh;
  for (int f = 1; f <= m.triangleCount; ++f) {
    if (IsTriangleDeleted(m, f)) continue;
    // The boundary has its own triangle count, so the id is checked against it before its array is
    // read.
    const bool optimized = f <= boundary.triangleCount && boundary.committedTriangleClasses != nullptr &&
                           boundary.committedTriangleClasses[f] == FC::OptimizedGap;
    int* whole = SideEntry(context.triangleClasses, context, f);
    // Triangles that are neither optimized nor NotGap change nothing, so they are dropped before
    // the tetrahedron lookup.
    if (!optimized && (whole == nullptr || *whole != FC::NotGap)) continue;
    const int* tv = TriangleVertices(m, f);
    int tetras[2] = {0, 0};
    // The order of the two results matters: tetras[s] is taken as the tetrahedron behind sides[s]
    // in the loops below.
    KernelMesh::FindTetrasOfTriangle(context.kernelRef, tv[0], tv[1], tv[2], 1, &tetras[0], &tetras[1]);
    int* sides[2] = {SideEntry(context.firstSideClasses, context, f),
                     SideEntry(context.secondSideClasses, context, f)};
    if (optimized) {
      if (whole != nullptr) *whole = FC::Gap;
      for (int s = 0; s < 2; ++s) {
        // A side with any other class keeps it, and the tetrahedron behind it is not touched, even
        // though the triangle as a whole is now Gap.
        if (sides[s] == nullptr || *sides[s] != FC::PotentiallyGap) continue;
        *sides[s] = FC::OptimizedGap;
        int* tetra = TetraEntry(context, tetras[s]);
        if (tetra != nullptr && *tetra != TC::DomainDefinitely && *tetra != TC::NonDomainDefinitely) {
          *tetra = TC::InGap;
        }
      }
    } else {
      for (int s = 0; s < 2; ++s) {
        if (sides[s] == nullptr || *sides[s] != FC::NotGap) continue;
        int* tetra = TetraEntry(context, tetras[s]);
        if (tetra != nullptr && *tetra == TC::Domain) *tetra = TC::DomainDefinitely;
      }
    }
  }
}

// The gap path of the idealization and the internal wraps.
int RunGapPath(WrapContext& context, bool legacy) {
  Kernel& k = context.GetKernel();
  // The gap path starts from Domain and lets the gap steps carve out of it, whereas the other
  // paths of the core fill with NonDomain.
  int r = FillUnclassified(context, TC::Domain);
  if (r != 0) return r;
  // Without a positive gap size only the gap classification is left out; the boundary optimization
  // and the steps after it still run.
  if (context.gapSize > 0) {
    Log(k, 1, " Classifying gaps");
    r = legacy ? ClassifyGapsLegacy(context) : ClassifyGaps(context);
    if (r != 0) return r;
  }
  context.ReportProgress(66);
  const std::string stem = GapPathStem(context);
  ExportRunFile(context, ExportKind::Triangle, stem + "TriangleClassification_BeforeOptimizeGapBoundary.meshb");
  ExportRunFile(context, ExportKind::Tetra, stem + "TetraClassification_BeforeOptimizeGapBoundary.meshb");
  {
    // The optimizer's result stays in the boundary object until it is copied back, so the copy has
    // to happen before this block ends. Isolated potential gaps are reset before the copy, because
    // the copy acts on sides that are still PotentiallyGap.
    GapBoundaryContext boundary(k, &context);
    OptimizeGapBoundary(boundary);
    ResetIsolatedPotentialGaps(context);
    CopyGapBoundaryBack(context, boundary);
  }
  context.ReportProgress(68);
  ExportRunFile(context, ExportKind::Tetra, stem + "TetraClassification_AfterOptimizeGapBoundary.meshb");
  ExportRunFile(context, ExportKind::Triangle, stem + "TriangleClassification_AfterOptimizeGapBoundary.meshb");
  r = PropagateSideClasses(context);
  if (r != 0) return r;
  GrowDefiniteDomain(context);
  const MeshStore& m = k.mesh;
  // Plain NonDomain becomes Domain again for live tetrahedra within the class count, while
  // NonDomainDefinitely and InGap stay as they are, so those two are what remains excluded before
  // the precise wrap.
  for (int t = 1; t <= m.tetraCount; ++t) {
    int* entry = TetraEntry(context, t);
    if (entry != nullptr && IsLiveTetra(m, t) && *entry == TC::NonDomain) *entry = TC::Domain;
  }
  ExportRunFile(context, ExportKind::Tetra, stem + "TetraClassification_Initialization.meshb");
  return 0;
}

int RunCoreOf(WrapContext& context, bool legacy) {
  Kernel& k = context.GetKernel();
  const NewWrapMode mode = context.mode;
  Log(k, 1, " Initializing classification");
  InitTriangleClasses(context);
  int r = InitTetraClasses(context);
  // Each step runs only if the one before returned 0, and the single check below passes on the
  // first failure.
  if (r == 0) r = MarkDomainSeeds(context);
  if (r == 0) r = MarkUnreachable(context);
  if (r != 0) return r;

  // IdealizeExternal takes the gap path only in the non-legacy run; in the legacy run it falls to
  // the last branch and merely has its unclassified tetrahedra filled with NonDomain.
  const bool gapPath = legacy ? IsInternalMode(mode) : (mode == NewWrapMode::IdealizeExternal || IsInternalMode(mode));
  if (mode == NewWrapMode::External) {
    r = FillUnclassified(context, TC::NonDomain);
    if (r != 0) return r;
    Log(k, 1, " Classifying using voxel shrink wrap");
    r = ClassifyWithVoxelShrinkWrap(context);
    if (r != 0) return r;
    if (legacy) {
      Log(k, 1, " Classifying gaps");
      // Comes after the voxel step, which would otherwise overwrite any class here that is not
      // definite.
      r = CollectGapTetras(context);
      if (r != 0) return r;
    }
    ExportRunFile(context, ExportKind::Tetra, "_NewWrap_exterior_TetraClassification_Initialization.meshb");
  } else if (gapPath) {
    r = RunGapPath(context, legacy);
    if (r != 0) return r;
  } else {
    r = FillUnclassified(context, TC::NonDomain);
    if (r != 0) return r;
  }

  // The three branches meet here, and the precise wrap below works on whatever classes they left.
  r = KernelMesh::ChangeKindOneToTwo(k);
  if (r != 0) return r;
  Log(k, 1, " Performing precise wrap");
  r = PerformPreciseWrap(context);
  if (r != 0) return r;
  if (IsInternalMode(mode)) context.ReportProgress(95);
  if (!legacy && mode == NewWrapMode::External) {
    ExportRunFile(context, ExportKind::Tetra, "_NewWrap_exterior_TetraClassification_Result_before_postProcess.meshb");
  }

  r = RemoveUndesiredDomainComponents(context);
  if (r != 0) return r;
  if (context.createSurfaceEntities != 0) {
    Log(k, 1, " Creating surface entitities");
    r = CreateSurfaceEntities(context);
    if (r != 0) return r;
  }
  // NoGapWork ends without component classes, though its undesired components have been removed
  // like those of the other modes.
  if (mode != NewWrapMode::NoGapWork) {
    r = ClassifyDomainComponents(context);
    if (r != 0) return r;
  }

  if (IsInternalMode(mode)) {
    ExportRunFile(context, ExportKind::Tetra, "_NewWrap_interior_TetraClassification_Result.meshb");
    ExportRunFile(context, ExportKind::VolumeTopology, "_NewWrap_interior_VolumeTopologyMapping_Result.meshb");
  } else if (!legacy && mode == NewWrapMode::External) {
    // The legacy external run writes no result files; its only tetrahedron export in this routine
    // is the one after initialization.
    ExportRunFile(context, ExportKind::Tetra, "_NewWrap_exterior_TetraClassification_Result.meshb");
    ExportRunFile(context, ExportKind::VolumeTopology, "_NewWrap_exterior_VolumeTopologyMapping_Result.meshb");
  }
  return 0;
}

}  // namespace

int RunCore(WrapContext& context) { return RunCoreOf(context, false); }
int RunCoreLegacy(WrapContext& context) { return RunCoreOf(context, true); }

}  // namespace kyt::kernel::NewWrap
