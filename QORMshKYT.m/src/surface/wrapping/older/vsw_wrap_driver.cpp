// The older engine's driver: the plan, the lists of start and outside tetrahedra built
// from the domains' triangles, the mode runs and the finishing steps.
#include <atomic>
#include <new>
#include <string>
#include <unordered_set>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/load_time_flags.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/system/env.h"
#include "kernel/operations/debug/volume_topology_file.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "surface/brep/artifact_removal.hpp"
#include "surface/brep/composition.hpp"
#include "surface/wrapping/connectivity.hpp"
#include "surface/wrapping/exports/classification_exports.hpp"
#include "surface/wrapping/gaps/partial_gap_edges.hpp"
#include "surface/wrapping/older/vsw_mode_runs.hpp"
#include "surface/wrapping/surface_entities.hpp"
#include "surface/wrapping/vsw_wrap_engine.hpp"
#include "surface/wrapping/wrap_driver_steps.hpp"
#include "surface/wrapping/wrap_step_support.hpp"

namespace kyt::kernel::VSWWrap {
namespace {

using WrapSteps::Append;
using WrapSteps::ListHandle;
using WrapSteps::DetachFromInfiniteDomains;
using WrapSteps::DomainCount;
using WrapSteps::IsInternalWrapDomain;
using WrapSteps::SideDomains;

constexpr int kListCapacity = 11111;
// Triangles without this flag are still listed for their domain, but ListDomainTriangles takes no
// outside tetrahedron from them.
constexpr std::uint8_t kSeedTriangleFlag = 0x10;

std::atomic<const WrapModeSeam*> testSeam{nullptr};

// The tetrahedron whose face lists the triangle's vertices in its own cyclic order
// (first), the other one (second); 0 when absent.
void TetrasOf(VSWWrapComponents& job, int f, int& first, int& second) {
  const int* tv = TriangleVertices(job.GetKernel().mesh, f);
  // Both start at 0, the value for no tetrahedron. Callers pair first with side 0 of the triangle
  // and second with side 1, and must keep that pairing when they read or clear side domains.
  first = second = 0;
  KernelMesh::FindTetrasOfTriangle(job.kernelRef, tv[0], tv[1], tv[2], 1, &first, &second);
}

enum class JobFile { Classes, VolumeTopology };

void ExportJobFile(VSWWrapComponents& job, JobFile kind, const char* suffix) {
  Kernel& k = job.GetKernel();
  WrapSteps::ExportDebugFile(k, suffix, [&](const char* name) {
    if (kind == JobFile::Classes) {
      ExportClassification(job, name);
    } else {
      KernelMesh::WriteVolumeTopologyMapping(k, name);
    }
  });
}

// Step 10: the triangles of the domains to wrap, and the outside list of the external
// runs (the tetrahedron on a to-wrap domain's side of its marked triangles).
void ListDomainTriangles(VSWWrapComponents& job, IntList* triangles, IntList* outside) {
  Kernel& k = job.GetKernel();
  const MeshStore& m = k.mesh;
  const int n = DomainCount(k);
  for (int d = 1; d <= n; ++d) {
    if (!IsInternalWrapDomain(k, d)) continue;
    // All triangles are walked once per domain, so a triangle between two domains to wrap is
    // listed twice. With sides 2 and 3 it is appended in the rounds for d = 2 and d = 3, and if
    // flagged it gives the outside list its first tetrahedron in one round and its second in the
    // other.
    for (int f = 1; f <= m.triangleCount; ++f) {
      if (IsTriangleDeleted(m, f)) continue;
      int p = 0, q = 0;
      SideDomains(m, f, p, q);
      if (p != d && q != d) continue;
      Append(triangles, f);
      if ((TriangleFlags(m, f) & kSeedTriangleFlag) == 0) continue;
      int first = 0, second = 0;
      if (p == d) {
        // With the same domain on both sides the triangle separates nothing, so neither
        // tetrahedron is outside.
        if (q == d) continue;
        TetrasOf(job, f, first, second);
        // The id may be 0 when no tetrahedron was found; the mode runs skip such entries when they
        // read the list.
        Append(outside, first);
      } else {
        TetrasOf(job, f, first, second);
        Append(outside, second);
      }
    }
  }
}

// Step 13.1: the start and outside lists of domain d from the listed triangles, last
// first. A side whose tetrahedron already lies in a wrapped region of an earlier run is
// detached (its side domain 0) instead of seeding.
void SeedInternalRun(VSWWrapComponents& job, int d, const IntList* triangles, IntList* start, IntList* outside) {
  Kernel& k = job.GetKernel();
  MeshStore& m = k.mesh;
  // The lists are reused from domain to domain. Clearing also drops the outside entries that
  // ListDomainTriangles made for the external runs, so those runs have to be finished by now.
  IntList::Clear(start);
  IntList::Clear(outside);
  const auto add = [](IntList* list, int t) {
    if (t > 0) Append(list, t);
  };
  // The side `side` of f toward tetrahedron t: detached when t is in a wrapped region,
  // else t seeds the run.
  const auto seed = [&](int f, int side, int t) {
    // A missing tetrahedron (0) is not a detachment: nothing is added to the start list, but the
    // result is true, so the caller still lists the opposite side as outside.
    if (t > 0 && IsDomainTetraClass(job.JobClass(t))) {
      KernelMesh::UnmarkTriangleTopology(k, f);
      TriangleSideDomain(m, f, side) = 0;
      return false;
    }
    add(start, t);
    return true;
  };
  for (int i = triangles->count; i >= 1; --i) {
    const int f = IntList::At(triangles, i);
    // The list was built before the mode runs, which may have deleted triangles since, so each
    // entry is checked again.
    if (f < 1 || f > m.triangleCount || IsTriangleDeleted(m, f)) continue;
    int p = 0, q = 0;
    SideDomains(m, f, p, q);
    int first = 0, second = 0;
    TetrasOf(job, f, first, second);
    if (p == d && q == d) {
      // Both sides belong to d, so each is judged on its own: one may be detached while the other
      // still seeds the run, and nothing goes to the outside list.
      seed(f, 0, first);
      seed(f, 1, second);
    } else if (p == d) {
      // Once this side is detached the triangle no longer bounds d there, so the far tetrahedron
      // is not held outside either.
      if (seed(f, 0, first)) add(outside, second);
    } else if (q == d) {
      if (seed(f, 1, second)) add(outside, first);
    } else {
      // The triangle bounds other domains only, and the tetrahedra on their sides must not be
      // taken by this run. With d = 2 and sides 3 and 4, both tetrahedra go to the outside list.
      if (TopoModel::IsValidTopoDomainIndex(k, p)) add(outside, first);
      if (TopoModel::IsValidTopoDomainIndex(k, q)) add(outside, second);
    }
  }
}

// Steps 13.2 to 13.4 for domain d. 0, or the mode run's non-zero result.
int WrapDomain(VSWWrapComponents& job, int d, const IntList* triangles, IntList* start, IntList* outside,
               const WrapModeSeam* seam) {
  Kernel& k = job.GetKernel();
  SeedInternalRun(job, d, triangles, start, outside);
  const bool implicit = TopoModel::IsDomainImplicit(k, d);
  if (start->count == 0) {
    // An implicit domain without a start is an error only when cavity extraction is enforced.
    // Otherwise a message is logged and 0 returned, so the driver goes on with the next domain.
    if (implicit && job.enforceCavityExtraction != 0) {
      throw surface::WrapperException("Missing or non suitable input for internal wrap of implicit domain!");
    }
    Message(k, 1, implicit ? "Missing or non suitable input for internal wrap of implicit domain!"
                           : "Missing or non suitable input for internal wrap of explicit domain!");
    return 0;
  }
  LogLine(k, 1,
          implicit ? "* Starting internal wrap for implicit domain with index "
                   : "* Starting internal wrap for explicit domain with index ",
          d);
  // Walks from the back so that removal by swapping stays correct: the last entry, moved into the
  // gap, has already been checked. With three entries and the second one rejected, the third takes
  // its place and the count drops to 2. At counts from 1 while data is indexed from 0, hence i -
  // 1.
  for (int i = start->count; i >= 1; --i) {
    if (!IsDomainTetraClass(job.JobClass(IntList::At(start, i)))) continue;
    Log(k, 1, " Indicated start tetra for internal wrap belongs to another domain!");
    start->data[i - 1] = start->data[start->count - 1];
    --start->count;
  }
  if (start->count == 0) {
    Message(k, 1, "Missing or non suitable input for internal wrap!");
    return 0;
  }
  job.ReportProgress(70);
  const int r = RunWrapMode(job, OldWrapMode::Internal, start, outside, d, seam);
  if (r != 0) return r;
  job.ReportProgress(90);
  return 0;
}

// Step 14's lid faces: the faces of the listed triangles with a valid implicit side
// domain, merged with the wrap triangles that continue them.
int MergeLids(VSWWrapComponents& job, const IntList* triangles) {
  Kernel& k = job.GetKernel();
  const MeshStore& m = k.mesh;
  for (int i = triangles->count; i >= 1; --i) {
    const int f = IntList::At(triangles, i);
    if (f < 1 || f > m.triangleCount || IsTriangleDeleted(m, f)) continue;
    int p = 0, q = 0;
    // Side domains are read again rather than remembered, because SeedInternalRun may have set
    // some of them to 0; a side detached that way no longer makes its face a lid.
    SideDomains(m, f, p, q);
    const auto implicitDomain = [&](int d) {
      return TopoModel::IsValidTopoDomainIndex(k, d) && TopoModel::IsDomainImplicit(k, d);
    };
    if (implicitDomain(p) || implicitDomain(q)) {
      // Find is called for what it leaves in the table, as its result is not used; the loop below
      // collects the keys from positions 1 to count.
      IntHashTable::Find(job.lidFaces, KernelMesh::GetTriangleTopoFace(k, f));
    }
  }
  std::unordered_set<int> lids;
  for (int e = 1; e <= job.lidFaces.count; ++e) lids.insert(job.lidFaces.keys[e]);
  return MergeWrapTrianglesIntoLids(k, lids);
}

// Steps 2 to 15; the caller reports progress 100.
int RunDriverSteps(VSWWrapComponents& job, surface::BrepConsolidation::Composition& composition, IntList* triangles,
                   IntList* start, IntList* outside, const WrapModeSeam* seam) {
  Kernel& k = job.GetKernel();
  const KernelOptions& o = k.mesh.options;
  const bool debug = k.params.IsDebug();
  if (debug) {
    LogLine(k, 1, " -- idealization tolerance: ", o.idealizationTolerance);
    LogLine(k, 1, " -- external gap size: ", o.externalGapSize);
    LogLine(k, 1, " -- internal gap size: ", o.internalGapSize);
    LogLine(k, 1, " -- hole size: ", o.holeSize);
  }
  // Either size alone is enough to ask for the external wrap; both must be 0 to leave it out.
  const bool externalWrap = o.externalGapSize != 0 || o.holeSize != 0;
  bool internalWraps = false;
  for (int d = 1; d <= DomainCount(k); ++d) {
    if (debug) TopoModel::LogDomainStatus(k, d);
    // A single finite, original domain that is implicit or marked to wrap turns the internal wraps
    // on. Which domains are then wrapped is decided by IsInternalWrapDomain.
    if (!TopoModel::IsDomainInfinite(k, d) && TopoModel::IsDomainOriginal(k, d) &&
        (TopoModel::IsDomainImplicit(k, d) || TopoModel::IsDomainToWrap(k, d))) {
      internalWraps = true;
    }
  }
  // Nothing to wrap counts as success, and the kernel's triangles and domains have not been
  // changed up to here.
  if (!externalWrap && !internalWraps) return 0;
  Log(k, 1, "** Starting wrap process **");
  if (externalWrap) DetachFromInfiniteDomains(k);
  job.InitClasses();
  ExportJobFile(job, JobFile::Classes, "_before_wrap.meshb");
  ExportJobFile(job, JobFile::VolumeTopology, "_before_wrap_volume_topology.meshb");
  Log(k, 1, " Optimizing connectivity");
  int r = OptimizeConnectivity(job);
  if (r != 0) return r;
  if (PreciseWrapGapRefinementOn()) {
    // The classes are set up again after the connectivity step, and grown after the split so that
    // they cover tetrahedra it may have added.
    job.InitClasses();
    if ((r = SplitPartialGapEdges(job)) != 0) return r;
    if ((r = job.GrowClasses()) != 0) return r;
  }
  job.ReportProgress(5);
  IntList::Clear(start);
  IntList::Clear(outside);
  if (internalWraps) {
    IntList::Clear(triangles);
    // Without internal wraps this is skipped and the external runs get an empty outside list.
    ListDomainTriangles(job, triangles, outside);
  }
  // The external wrap goes first because SeedInternalRun reads its merged classes: a side whose
  // tetrahedron the outside has already claimed is detached instead of seeding a domain.
  if (externalWrap) {
    Log(k, 1, "* Starting external wrap *");
    // This optional pass merges its classes before the external run, whose merge cannot turn a
    // domain entry back.
    if (o.wrapGuaranteeMaxHoleSizeClosures != 0) {
      if ((r = RunWrapMode(job, OldWrapMode::MaxHoleClosure, nullptr, outside, 0, seam)) != 0) return r;
      surface::BrepConsolidation::IdentifyArtifacts(composition);
      job.ReportProgress(40);
    }
    if ((r = RunWrapMode(job, OldWrapMode::External, nullptr, outside, 0, seam)) != 0) return r;
    job.ReportProgress(60);
  }
  ExportJobFile(job, JobFile::Classes, "_after_external_wrap.meshb");
  if (internalWraps) {
    // The domain count is taken again, as the external runs come between this loop and the earlier
    // one.
    const int n = DomainCount(k);
    for (int d = 1; d <= n; ++d) {
      if (!IsInternalWrapDomain(k, d)) continue;
      if ((r = WrapDomain(job, d, triangles, start, outside, seam)) != 0) return r;
    }
  }
  Log(k, 1, " Finalizing wrap process");
  // The triangle list is filled only when there are internal wraps, so the lids are merged only
  // then.
  if (internalWraps && (r = MergeLids(job, triangles)) != 0) return r;
  // Only the presence of the variable counts, so setting it to 0 switches this on as well.
  if (QORGetEnv("PreciseWrapGapFillWithoutIdealization") != nullptr) {
    surface::BrepConsolidation::IdentifyArtifacts(composition);
  }
  return WrapSteps::FinishWrapJob(
      k, [&job](const char* name) { ExportClassification(job, name); }, "_result_after_wrap.meshb",
      "_result_after_wrap_volume_topology.meshb");
}

}  // namespace

// The three lists belong to handles and are released on every way out, exceptions included.
// Progress 100 is reported for success and for error codes, but not when an exception leaves the
// steps.
int RunWrapProcess(VSWWrapComponents& components) {
  surface::BrepConsolidation::Composition composition(components.GetKernel());
  const ListHandle triangles = WrapSteps::NewList(kListCapacity);
  const ListHandle start = WrapSteps::NewList(kListCapacity);
  const ListHandle outside = WrapSteps::NewList(kListCapacity);
  // The seam is loaded once here and passed down, so a change during the job affects only later
  // calls.
  const int r = RunDriverSteps(components, composition, triangles.get(), start.get(), outside.get(), testSeam.load());
  components.ReportProgress(100);
  return r;
}

void SetWrapModeSeamForTesting(const WrapModeSeam* seam) { testSeam.store(seam); }

}  // namespace kyt::kernel::VSWWrap
