/*
 * Carries a wrap job from its sizes and domains to the final compressions. The driver works out
 * which runs are needed, prepares the job classes and the connectivity, runs the external modes on
 * domain 0 and then one internal mode for each domain still to wrap. A run has its own wrap
 * context: seeds come from the triangles' side domains, a core works from them, and the result is
 * merged into the shared job classes. The order matters, because the classes left by the external
 * runs decide which triangles lose their side domains before the internal runs read those same
 * sides.
 */
#include "surface/wrapping/wrap_driver.hpp"

#include <algorithm>
#include <new>
#include <string>

#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "kernel/operations/debug/volume_topology_file.hpp"
#include "surface/wrapping/class_operations.hpp"
#include "surface/wrapping/connectivity.hpp"
#include "surface/wrapping/exports/classification_exports.hpp"
#include "surface/wrapping/surface_entities.hpp"
#include "surface/wrapping/wrap_cores.hpp"
#include "surface/wrapping/wrap_driver_steps.hpp"
#include "surface/wrapping/wrap_step_support.hpp"

namespace kyt::kernel::NewWrap {
namespace {

using WrapSteps::DetachFromInfiniteDomains;
using WrapSteps::DomainCount;
using WrapSteps::IsInternalWrapDomain;
using WrapSteps::SideDomains;

// Only the external modes test this bit: a triangle without it gives them no seed, while the
// internal modes take seeds whether it is set or not.
constexpr std::uint8_t kSeedTriangleFlag = 0x10;

bool IsInternalMode(NewWrapMode mode) {
  return mode == NewWrapMode::InternalImplicit || mode == NewWrapMode::InternalExplicit;
}

// The validity test stands first so that the other queries are asked only about an existing
// domain.
bool IsWrapEligible(const Kernel& k, int d) {
  return TopoModel::IsValidTopoDomainIndex(k, d) && !TopoModel::IsDomainInfinite(k, d) &&
         TopoModel::IsDomainToWrap(k, d) && !TopoModel::IsDomainWrapped(k, d);
}

// Tetrahedra are numbered from 1, so a 0 means that no tetrahedron was found on that side and is
// dropped. Duplicates stay: a tetrahedron behind two seed triangles is listed twice.
void AddSeed(std::vector<int>& seeds, int t) {
  if (t > 0) seeds.push_back(t);
}

// Clears side `side` of live triangle f: the triangle's topology unmarked, the domain's
// inserted flag cleared when it is a valid id, the side 0.
void DetachSide(Kernel& k, int f, int side) {
  KernelMesh::UnmarkTriangleTopology(k, f);
  // d refers to the stored side itself, so it is zeroed last: its old value is still needed to
  // find the domain record.
  int& d = TriangleSideDomain(k.mesh, f, side);
  if (TopoModel::IsValidTopoDomainIndex(k, d)) TopoModel::Domain(k, d)->inserted = false;
  d = 0;
}

// Every live triangle whose two tetrahedra lie within the job classes with a domain class
// loses both side domains.
void DetachEnclosedTriangles(JobContext& job) {
  Kernel& k = job.GetKernel();
  MeshStore& m = k.mesh;
  if (!WrapSteps::HasSideDomains(m)) return;
  for (int f = 1; f <= m.triangleCount; ++f) {
    if (IsTriangleDeleted(m, f)) continue;
    const int* tv = TriangleVertices(m, f);
    int first = 0, second = 0;
    KernelMesh::FindTetrasOfTriangle(job.kernelRef, tv[0], tv[1], tv[2], 1, &first, &second);
    // The range test must precede the class lookup. A missing neighbour (0) or a tetrahedron
    // beyond the class count is not enclosed, and the triangle then keeps both sides.
    const auto enclosed = [&](int t) { return t >= 1 && t <= job.jobClassCount && IsDomainTetraClass(job.JobClass(t)); };
    if (!enclosed(first) || !enclosed(second)) continue;
    DetachSide(k, f, 1);
    DetachSide(k, f, 0);
  }
}

enum class JobFile { Classes, VolumeTopology };

void ExportJobFile(JobContext& job, JobFile kind, const char* suffix) {
  Kernel& k = job.GetKernel();
  WrapSteps::ExportDebugFile(k, suffix, [&](const char* name) {
    if (kind == JobFile::Classes) {
      ExportJobClassification(job, name);
    } else {
      KernelMesh::WriteVolumeTopologyMapping(k, name);
    }
  });
}


// Steps up to the compressions; the caller reports progress 100.
int RunDriverSteps(JobContext& job, const WrapModeSeam* seam) {
  Kernel& k = job.GetKernel();
  const KernelOptions& o = k.mesh.options;
  const bool debug = k.params.IsDebug();
  const bool debugDeep = k.params.IsDebugDeep();
  if (debug) {
    LogLine(k, 1, " -- idealization tolerance: ", o.idealizationTolerance);
    LogLine(k, 1, " -- external gap size: ", o.externalGapSize);
    LogLine(k, 1, " -- internal gap size: ", o.internalGapSize);
    LogLine(k, 1, " -- hole size: ", o.holeSize);
    LogLine(k, 1, " -- chordal error: ", o.chordalError);
  }
  const bool v6 = k.params.IsVersionAtLeast(6);
  // From version 6 the hole size no longer asks for the external wrap but for a cavity extraction
  // of its own. With gap size 0 and hole size 5, version 6 extracts cavities and skips the
  // idealization, while an earlier version runs its single external wrap.
  const bool externalWrap = v6 ? o.externalGapSize != 0 : (o.externalGapSize != 0 || o.holeSize != 0);
  const bool cavityExtraction = v6 && o.holeSize != 0;
  bool internalWraps = false;
  for (int d = 1; d <= DomainCount(k); ++d) {
    if (debug || debugDeep) TopoModel::LogDomainStatus(k, d);
    // This test differs from the one that picks the internal runs below: an original implicit
    // domain counts here even when it is not marked to wrap, so the flag can be true without an
    // internal run following.
    if (!TopoModel::IsDomainInfinite(k, d) && TopoModel::IsDomainOriginal(k, d) &&
        (TopoModel::IsDomainImplicit(k, d) || TopoModel::IsDomainToWrap(k, d))) {
      internalWraps = true;
    }
  }
  // With nothing to do the job ends here, before a side domain, class array or connectivity is
  // touched, and no compression takes place.
  if (!cavityExtraction && !externalWrap && !internalWraps) return 0;
  Log(k, 1, "** Starting wrap process **");
  // From version 6 an idealization without a hole size leaves the triangles attached to infinite
  // domains; before, either external size detaches them.
  if (v6 ? cavityExtraction : externalWrap) DetachFromInfiniteDomains(k);

  RenewClassArray(job.jobClasses, k.mesh.tetraCount);
  // The count has to match the renewed array, since DetachEnclosedTriangles bounds its lookups
  // with it.
  job.jobClassCount = k.mesh.tetraCount;
  ExportJobFile(job, JobFile::Classes, "_NewWrap_TetraClassification_Input.meshb");
  ExportJobFile(job, JobFile::VolumeTopology, "_NewWrap_VolumeTopologyMapping_Input.meshb");
  Log(k, 1, " Optimizing connectivity");
  int r = OptimizeConnectivity(job);
  if (r != 0) return r;
  job.ReportProgress(3);

  bool externalRan = false;
  if (!v6) {
    if (externalWrap) {
      Log(k, 1, "* Starting external wrap *");
      r = RunWrapMode(job, NewWrapMode::External, 0, seam);
      if (r != 0) return r;
      externalRan = true;
    }
  } else {
    if (cavityExtraction) {
      Log(k, 1, "* Starting cavity extraction *");
      RunWrapMode(job, NewWrapMode::External, 0, seam);
      ExportJobFile(job, JobFile::Classes, "_NewWrap_TetraClassification_after_CavityExtraction.meshb");
      externalRan = true;
    }
    if (externalWrap) {
      Log(k, 1, "* Starting idealization of external domain *");
      r = RunWrapMode(job, NewWrapMode::IdealizeExternal, 0, seam);
      if (r != 0) return r;
      externalRan = true;
    }
  }
  if (externalRan) {
    // Progress stops at 56 when internal runs with a positive gap size are still expected,
    // otherwise it moves straight to 80.
    job.ReportProgress(internalWraps && o.internalGapSize > 0 ? 56 : 80);
    // This has to wait for the external runs, whose merged classes tell which triangles are
    // enclosed, and has to precede the internal runs, which read the side domains it clears.
    DetachEnclosedTriangles(job);
  }
  ExportJobFile(job, JobFile::Classes, "_NewWrap_exterior_TetraClassification_Result.meshb");
  ExportJobFile(job, JobFile::VolumeTopology, "_NewWrap_exterior_VolumeTopologyMapping_Result.meshb");

  if (internalWraps) {
    // The count is taken once, so domains added during the runs are not visited.
    const int n = DomainCount(k);
    for (int d = 1; d <= n; ++d) {
      // Asked afresh for each domain, so one that has been marked as wrapped in the meantime is
      // passed over.
      if (!IsInternalWrapDomain(k, d)) continue;
      const NewWrapMode mode = TopoModel::IsDomainImplicit(k, d) ? NewWrapMode::InternalImplicit
                                                                 : NewWrapMode::InternalExplicit;
      r = RunWrapMode(job, mode, d, seam);
      if (r != 0) return r;
      job.ReportProgress(99);
    }
  }

  Log(k, 1, " Finalizing wrap process");
  return WrapSteps::FinishWrapJob(
      k, [&job](const char* name) { ExportJobClassification(job, name); }, "_NewWrap_TetraClassification_Result.meshb",
      "_NewWrap_VolumeTopologyMapping_Result.meshb");
}

}  // namespace

int RunWrapDriver(JobContext& job, const WrapModeSeam* seam) {
  // Early exits and failure codes also reach the report of 100; an exception passes it by.
  const int r = RunDriverSteps(job, seam);
  job.ReportProgress(100);
  return r;
}

bool CollectSeeds(WrapContext& context) {
  Kernel& k = context.GetKernel();
  const MeshStore& m = k.mesh;
  const NewWrapMode mode = context.mode;
  if (!IsExternalMode(mode) && !IsInternalMode(mode)) return true;
  const auto tetrasOf = [&](int f, int& first, int& second) {
    const int* tv = TriangleVertices(m, f);
    first = second = 0;
    KernelMesh::FindTetrasOfTriangle(context.kernelRef, tv[0], tv[1], tv[2], 1, &first, &second);
  };
  if (IsExternalMode(mode)) {
    for (int f = 1; f <= m.triangleCount; ++f) {
      if (IsTriangleDeleted(m, f)) continue;
      int p = 0, q = 0;
      SideDomains(m, f, p, q);
      // Equal sides mean that the triangle separates nothing, which includes the case of no domain
      // on either side.
      if (p == q) continue;
      const bool marked = (TriangleFlags(m, f) & kSeedTriangleFlag) != 0;
      int first = 0, second = 0;
      // The positive side has priority: when both domains are eligible, only the tetrahedron on
      // the side of p becomes a seed. The first tetrahedron goes with side 0 and the second with
      // side 1.
      if (IsWrapEligible(k, p)) {
        if (!marked) continue;
        tetrasOf(f, first, second);
        AddSeed(context.nonDomainSeeds, first);
      } else if (IsWrapEligible(k, q)) {
        if (!marked) continue;
        tetrasOf(f, first, second);
        AddSeed(context.nonDomainSeeds, second);
      }
    }
    return true;
  }

  const int d = context.domain;
  // Walking downwards puts the tetrahedra of the highest triangle numbers first in both seed
  // lists.
  for (int f = m.triangleCount; f >= 1; --f) {
    if (IsTriangleDeleted(m, f)) continue;
    int p = 0, q = 0;
    SideDomains(m, f, p, q);
    int first = 0, second = 0;
    tetrasOf(f, first, second);
    if (p == d && q == d) {
      AddSeed(context.domainSeeds, first);
      AddSeed(context.domainSeeds, second);
    } else if (p == d) {
      AddSeed(context.domainSeeds, first);
      AddSeed(context.nonDomainSeeds, second);
    } else if (q == d) {
      AddSeed(context.domainSeeds, second);
      AddSeed(context.nonDomainSeeds, first);
    } else {
      // A triangle away from the run's domain is judged side by side, and a side without a valid
      // domain gives no seed.
      if (TopoModel::IsValidTopoDomainIndex(k, p)) AddSeed(context.nonDomainSeeds, first);
      if (TopoModel::IsValidTopoDomainIndex(k, q)) AddSeed(context.nonDomainSeeds, second);
    }
  }
  if (!context.domainSeeds.empty()) return true;
  const char* text = " Missing or non suitable input for internal wrap!";
  if (context.enforceCavityExtraction != 0) {
    Error(k, 1, text);
    return true;
  }
  Message(k, 1, text);
  return false;
}

int RunWrapMode(JobContext& job, NewWrapMode mode, int domain, const WrapModeSeam* seam) {
  Kernel& k = job.GetKernel();
  WrapContext wrap(k, mode, domain, true, [&job](double percent) { job.ReportProgress(percent); });
  if (IsInternalMode(mode)) {
    const int r = job.GrowClasses();
    if (r != 0) return r;
    wrap.domainFaces.clear();
    const MeshStore& m = k.mesh;
    for (int f = m.triangleCount; f >= 1; --f) {
      if (IsTriangleDeleted(m, f)) continue;
      int p = 0, q = 0;
      SideDomains(m, f, p, q);
      if (p != domain && q != domain) continue;
      const int face = KernelMesh::GetTriangleTopoFace(k, f);
      // Many triangles share a topo face, so the search keeps each face in the list once.
      if (std::find(wrap.domainFaces.begin(), wrap.domainFaces.end(), face) == wrap.domainFaces.end()) {
        wrap.domainFaces.push_back(face);
      }
    }
    // Leaving here skips the core and the merge, and the driver goes on with the next domain.
    if (!CollectSeeds(wrap)) return 0;
  } else {
    if (!CollectSeeds(wrap)) return 0;
    InitTriangleClasses(wrap);
  }
  // Only an explicit domain switches this off; the external runs' domain 0 and implicit domains
  // keep the context's own setting.
  if (TopoModel::IsValidTopoDomainIndex(k, domain) && !TopoModel::IsDomainImplicit(k, domain)) {
    wrap.skipArtificialTriangles = 0;
  }

  int core = 0;
  if (seam != nullptr && seam->core) {
    core = seam->core(wrap);
  } else {
    core = k.params.IsVersionAtLeast(6) ? RunCore(wrap) : RunCoreLegacy(wrap);
  }
  // A core that ran out of memory leaves half-made classes and triangles: never merged.
  if (core == -5) throw std::bad_alloc();
  // Such a code is not returned: the merges below still run on what the core left behind.
  if (core != 0) {
    Message(k, 1, "Wrap mode " + std::to_string(static_cast<unsigned>(mode)) + " stopped with code " +
                      std::to_string(core));
  }

  job.createdTriangleTotal += wrap.createdTriangleCount;
  // The lid merge works on the context's own triangles, and its failure ends the run before the
  // classes reach the job.
  if (IsInternalMode(mode)) {
    const int r = MergeWrapTrianglesIntoLids(wrap);
    if (r != 0) return r;
  }
  int r = job.GrowClasses();
  // The merge needs a successful growth first; a NoGapWork run ends with the growth alone.
  if (r == 0 && mode != NewWrapMode::NoGapWork) r = MergeIntoJob(job, &wrap);
  return r;
}

}  // namespace kyt::kernel::NewWrap
