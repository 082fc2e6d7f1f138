#include "volume/conformity/complex_conformity.hpp"

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::volume {

void EnforceComplexConformity(kernel::Kernel& k) {
  namespace KernelMesh = kernel::KernelMesh;
  for (int c = 1; c <= KernelMesh::ComplexCount(k); ++c) {
    if (!KernelMesh::IsComplexDeleted(k, c) && KernelMesh::GetFirstTetraOfComplex(k, c) != 0) {
      throw kernel::KernelException("Conformization step not built yet: EnforceComplexConformity");
    }
  }
}

}  // namespace kyt::volume
