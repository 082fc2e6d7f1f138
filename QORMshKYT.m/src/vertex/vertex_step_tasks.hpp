#pragma once
// Tasks several vertex-step algorithms queue as they are.
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::vertex {

// The incident-tetrahedron counts the cavity builder reads; a failure is a legacy error.
inline void BuildTetraCountsTask(kernel::Kernel& k) {
  kernel::CheckLegacyError(k, kernel::KernelMesh::BuildVertexTetraCounts(k));
}

}  // namespace kyt::vertex
