/*
 * Drives the consolidation over one composition: open components are first resolved from their
 * surroundings, equal neighbours are then merged, the remaining open ones fold into neighbours,
 * and what is still open becomes a new domain. The order matters: merging compares decided sets,
 * so it needs the resolving sweeps behind it, and the {0} fallback leaves nothing open, so it has
 * to come last. The passes hand their results on through the Composition, which lives for one
 * DoJob; the three jobs share the kernel.
 */
#include "surface/brep/consolidation_step.hpp"

#include <cstdint>
#include <string>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/debug/volume_topology_file.hpp"
#include "surface/brep/component_identification.hpp"
#include "surface/brep/component_merge.hpp"
#include "surface/brep/component_resolution.hpp"
#include "surface/brep/domain_terms.hpp"
#include "surface/brep/priorities.hpp"
#include "surface/wrapping/wrap_stop_job.hpp"

namespace kyt::surface::BrepConsolidation {

namespace KernelMesh = kernel::KernelMesh;
using kernel::CheckLegacyError;
using kernel::TopoModel;

namespace {

// Ids are positions in the component vector, so inactive entries stay there and have to be
// skipped. The outside, id 0, is made resolved and is therefore never open.
bool IsOpen(const Component& comp) { return comp.active && !comp.resolved; }

int ResolveSweeps(Composition& c) {
  int total = 0;
  // A component resolved late in a sweep can give an earlier id what it lacked, hence the
  // repetition. If 1 depends on 2, the first sweep resolves 2, the second resolves 1, the third
  // finds nothing and ends the loop with a total of 2.
  for (bool progress = true; progress;) {
    progress = false;
    for (int id = 0; id < c.componentCount; ++id) {
      if (!IsOpen(c.components[id])) continue;
      ResolveComponent(c, id);
      if (c.components[id].resolved) {
        ++total;
        progress = true;
      }
    }
  }
  return total;
}

bool SameDomains(const Component& a, const Component& b) {
  // Comparing sizes first spares building two sorted keys for sets that cannot match. The keys
  // drop insertion order, so {3, 5} equals {5, 3}.
  return a.domains.size() == b.domains.size() && DomainSetKeyOf(a.domains) == DomainSetKeyOf(b.domains);
}

int MergeEqualNeighbours(Composition& c) {
  Kernel& k = c.kernel;
  int merged = 0;
  for (int T = 1; T <= k.mesh.triangleCount; ++T) {
    const int a = ComponentOnSide(c, T, 1), b = ComponentOnSide(c, T, -1);
    // The outside stays what it is: folding it into a component would take the outside
    // from every component around it.
    if (a == b || a == 0 || b == 0) continue;
    const Component& ca = c.components[a];
    const Component& cb = c.components[b];
    if (!ca.resolved || !cb.resolved || ca.domains.empty() || !SameDomains(ca, cb)) continue;
    // Testing side a is enough: both components are resolved with equal sets here, so b's working
    // set holds the same domains.
    if (HasPendingWrapDomain(c, a)) continue;
    if (!IsMergeAllowedByFacePriorities(c, a, b)) {
      if (k.params.IsDebug() && k.params.verbose.isSet && k.params.verbose.value > 1) {
        kernel::SendMessage(k, 0, kernel::Severity::Log, "  Components merge not allowed by face priorities");
      }
      continue;
    }
    if (cb.volume < ca.volume) {
      MergeComponents(c, b, a);
    } else {
      MergeComponents(c, a, b);
    }
    ++merged;
  }
  return merged;
}

int ReduceSweeps(Composition& c) {
  int reduced = 0;
  // Once relaxed, the sweeps never return to strict mode, even after a relaxed merge. A strict
  // sweep merging two, an empty one, a relaxed sweep merging one and another empty one end the
  // loop with 3. Termination relies on each merge leaving its source no longer open.
  bool relaxed = false;
  for (;;) {
    bool merged = false;
    for (int id = 0; id < c.componentCount; ++id) {
      if (!IsOpen(c.components[id])) continue;
      int target = 0;
      if (!FindReductionTarget(c, id, relaxed, target)) continue;
      MergeComponents(c, id, target);
      ++reduced;
      merged = true;
    }
    if (merged) continue;
    if (relaxed) break;
    relaxed = true;
  }
  return reduced;
}

void ExportVolumeTopology(Kernel& k, const char* suffix) {
  if (!k.params.IsDebug()) return;
  // Asking for the prefix throws when none is set, so the debug test has to come first; runs
  // outside debug mode need no prefix.
  const std::string name = k.params.GetDebugPrefix() + suffix;  // "No default for debug prefix"
  kernel::LogTextString(k, 1, "Exporting volume topology : ", name);
  KernelMesh::WriteVolumeTopologyMapping(k, name.c_str());
}

}  // namespace

void ResolveComposition(Composition& c) {
  Kernel& k = c.kernel;
  int open = 0;
  unsigned artifacts = 0;
  for (const Component& comp : c.components) {
    open += IsOpen(comp) ? 1 : 0;
    artifacts += comp.active && comp.potentialArtifact ? 1u : 0u;
  }
  KernelMesh::LogTextIntTextIntText2(k, 1, "Domain composition identified ", open, " components to resolve for ",
                                     static_cast<int>(k.topology.topoDomains.size()), " domains");
  kernel::LogTextUIntText(k, 1, "Domain composition identified ", artifacts, " components that are potential artifacts");

  const int resolved = ResolveSweeps(c);
  KernelMesh::LogTextIntText(k, 1, "Domain composition resolved ", resolved, " components");

  const int merged = MergeEqualNeighbours(c);
  KernelMesh::LogTextIntText(k, 1, "Domain composition merged ", merged, " components");

  const int reduced = ReduceSweeps(c);
  KernelMesh::LogTextIntText(k, 1, "Domain composition reduced ", reduced, " components");

  int fresh = 0;
  for (Component& comp : c.components) {
    if (!IsOpen(comp)) continue;
    // With the flag set, the working set switches from the seen domains to this {0}, the request
    // for a domain to create.
    comp.resolved = 1;
    comp.domains = {0};
    ++fresh;
  }
  KernelMesh::LogTextIntText(k, 1, "Domain composition resolved ", fresh, " components as new domains");
}

void ConsolidateBrep(Composition& c) {
  Kernel& k = c.kernel;
  const int records = static_cast<int>(k.topology.topoDomains.size());
  if (k.params.IsDebug()) {
    int explicitCount = 0, implicitCount = 0, artificialCount = 0;
    for (int d = 1; d <= records; ++d) {
      if (TopoModel::IsDomainInfinite(k, d)) continue;
      const bool implicit = TopoModel::IsDomainImplicit(k, d), artificial = TopoModel::IsDomainArtificial(k, d);
      explicitCount += !implicit && !artificial ? 1 : 0;
      // Implicit and artificial are counted independently: a domain that is both adds one to each
      // count, so the three numbers can sum to more than the finite records.
      implicitCount += implicit ? 1 : 0;
      artificialCount += artificial ? 1 : 0;
    }
    kernel::LogLine(k, 1, "TOPO DOMAINS : EXPLICIT ", explicitCount, " IMPLICIT ", implicitCount, " ARTIFICIEL ",
                    artificialCount);
  }
  bool anyExplicit = false;
  for (int d = 1; d <= records && !anyExplicit; ++d) {
    // An artificial domain that is not implicit is enough to go on, although the debug count above
    // does not list it as explicit.
    anyExplicit = !TopoModel::IsDomainInfinite(k, d) && !TopoModel::IsDomainImplicit(k, d);
  }
  if (!anyExplicit) return;
  IdentifyComponents(c);
  ResolveComposition(c);
  FinalizeComposition(c);
}

void StartJob(Kernel& k) {
  KernelMesh::UseCheckedVolumeMeasures(k);
  TopoModel::SwitchToDomainBrepMode(k);
  TopoModel::InvalidateDomains(k);
}

void DoJob(Kernel& k) {
  ExportVolumeTopology(k, "_before_brep.meshb");
  {
    // The inner block destroys the composition and its tables before the second export, which
    // reads the kernel alone.
    Composition c(k);
    ConsolidateBrep(c);
  }
  ExportVolumeTopology(k, "_after_brep.meshb");
}

void StopJob(Kernel& k) {
  tmpSurface::NewWrapping::StopJob(k);
  // A kernel error is thrown from the check, so a failed compression keeps the later ones from
  // running.
  CheckLegacyError(k, KernelMesh::CompressTetrahedra(k));
  CheckLegacyError(k, KernelMesh::CompressTriangles(k));
  CheckLegacyError(k, KernelMesh::CompressEdges(k));
  CheckLegacyError(k, KernelMesh::CompressVertices(k));
}

}  // namespace kyt::surface::BrepConsolidation
