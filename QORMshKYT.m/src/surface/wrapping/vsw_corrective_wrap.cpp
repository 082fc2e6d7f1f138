/*
 * Prepares the kernel and then starts the wrap core for one explicit domain, and tells which of
 * the resulting classes count as interior.
 */
#include "surface/wrapping/vsw_corrective_wrap.hpp"

#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "surface/wrapping/older/vsw_mode_runs.hpp"

namespace kyt::kernel {

bool VSWWrap::IsInteriorMode(const VSWWrapContext&, int cls) { return cls == 2 || cls == 3; }

int VSWWrap::CorrectiveWrapExplicitDomain(VSWWrapContext& context) {
  Kernel& k = context.GetKernel();
  // The steps run in the listed order and the first non-zero code ends the call, so the core
  // starts only when all eight have succeeded.
  for (int (*prepare)(Kernel&) :
       {&KernelMesh::BuildVertexToTetra, &KernelMesh::RequestTetraMarks, &KernelMesh::RequestFaceMarks,
        &KernelMesh::RequestVertexMarks, &KernelMesh::ResetTetraVolumeCache, &KernelMesh::ResetTetraQualityCache,
        &KernelMesh::RequestTetraFaceCache, &KernelMesh::RequestEdgeMarks}) {
    if (const int r = prepare(k); r != 0) return r;
  }
  Log(k, 1, "* Starting corrective wrap of explicit domain *");
  return RunCore(context);
}

}  // namespace kyt::kernel
