/*
 * Supplies the steps that a wrap driver puts around its mode runs: domain tests, side-domain
 * access, detachment, debug files and the finish. They keep no state of their own and work
 * directly on the kernel's mesh and topology. Detachment belongs before the runs and FinishWrapJob
 * after the last one.
 */
#include "surface/wrapping/wrap_driver_steps.hpp"

#include <string>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/debug/volume_topology_file.hpp"
#include "surface/wrapping/wrap_step_support.hpp"

namespace kyt::kernel::WrapSteps {

// There is no validity test here, so callers pass numbers from 1 to DomainCount.
bool IsInternalWrapDomain(const Kernel& k, int d) {
  return !TopoModel::IsDomainInfinite(k, d) && TopoModel::IsDomainToWrap(k, d) && !TopoModel::IsDomainWrapped(k, d);
}

int DomainCount(const Kernel& k) { return static_cast<int>(k.topology.topoDomains.size()); }

void SideDomains(const MeshStore& m, int f, int& positive, int& negative) {
  const bool sides = HasSideDomains(m);
  positive = sides ? TriangleSideDomain(m, f, 0) : 0;
  negative = sides ? TriangleSideDomain(m, f, 1) : 0;
}

void DetachFromInfiniteDomains(Kernel& k) {
  MeshStore& m = k.mesh;
  // Without both side arrays there is nothing to clear, and the writable access below has no
  // fallback like the one in SideDomains.
  if (!HasSideDomains(m)) return;
  for (int f = 1; f <= m.triangleCount; ++f) {
    if (IsTriangleDeleted(m, f)) continue;
    for (const int side : {1, 0}) {
      int& d = TriangleSideDomain(m, f, side);
      if (!TopoModel::IsValidTopoDomainIndex(k, d) || !TopoModel::IsDomainInfinite(k, d)) continue;
      KernelMesh::UnmarkTriangleTopology(k, f);
      TopoModel::Domain(k, d)->inserted = false;
      d = 0;
    }
  }
}

void ExportDebugFile(Kernel& k, const char* suffix, const std::function<void(const char*)>& write) {
  // Returning first also means that an unset debug prefix matters only in debug mode.
  if (!k.params.IsDebug()) return;
  const std::string name = k.params.GetDebugPrefix() + suffix;
  LogTextString(k, 1, "Exporting mesh : ", name);
  // The name lives only until this call returns, so the writer must not keep the pointer.
  write(name.c_str());
}

int FinishWrapJob(Kernel& k, const std::function<void(const char*)>& writeClasses, const char* classesSuffix,
                  const char* topologySuffix) {
  if (k.params.IsDebug()) {
    for (int d = 1; d <= DomainCount(k); ++d) TopoModel::LogDomainStatus(k, d);
  }
  ExportDebugFile(k, classesSuffix, writeClasses);
  ExportDebugFile(k, topologySuffix, [&k](const char* name) { KernelMesh::WriteVolumeTopologyMapping(k, name); });
  // The files are written before this point because job classes are looked up by tetrahedron
  // number, which compression can change. A failing compression stops those after it, but the
  // earlier ones stay done.
  int r = KernelMesh::CompressVertices(k);
  if (r == 0) r = KernelMesh::CompressEdges(k);
  if (r == 0) r = KernelMesh::CompressTriangles(k);
  if (r == 0) r = KernelMesh::CompressTetrahedra(k);
  return r;
}

}  // namespace kyt::kernel::WrapSteps
