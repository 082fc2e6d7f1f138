/*
 * Builds the context's work areas in a fixed order, ball bundle, shell, cavity and then the
 * kernel's work sets, and frees the bundle by hand.
 */
#include "kernel/operations/remeshing/wrap_operator_context.hpp"

#include "foundation/connectivity/work_sets.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"

namespace kyt::kernel::NewWrap {

OperatorContext::OperatorContext(Kernel& k) : kernel(&k), records(kMapBuckets) {
  records.max_load_factor(1.0f);
  KernelWorkLists::Create(bundle, &k, kCapacity);
  // A constructor that throws does not run its own destructor, so the bundle is freed here; the
  // unique_ptr members release themselves.
  try {
    shell = std::make_unique<ShellSwapper>(k, kCapacity);
    cavity = std::make_unique<IndexMap>(k, kCapacity);
    ReleaseWrapWorkingData(k);
    const MeshStore& m = k.mesh;
    CheckLegacyError(
        KernelMesh::CreateWorkSets(k, m.vertexCount / 100 + 10, m.edgeCount / 10 + 10, m.triangleCount / 100 + 10));
  } catch (...) {
    KernelWorkLists::Free(bundle);
    throw;
  }
  state = 0;
  records.clear();
}

OperatorContext::~OperatorContext() { KernelWorkLists::Free(bundle); }

void OperatorContext::ReleaseWrapWorkingData(Kernel& /*kernel*/) {}

}  // namespace kyt::kernel::NewWrap
