/*
 * Reports the sizes of the kernel's edge and triangle work sets as the missing counts and leaves
 * the mesh untouched.
 */
#include "volume/regular_local_operation.hpp"

#include "foundation/containers/key_table.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::volume::Regular {

int LocalOperation(const RegularContext& context, int /*stamp*/, int* missingEdges, int* missingTriangles) {
  if (context.kernel == nullptr || missingEdges == nullptr || missingTriangles == nullptr) return -1;
  const kernel::KernelWorkSets& sets = context.kernel->mesh.workSets;
  // Both sets are checked before either output is written, so on -1 the caller's values stay
  // unchanged.
  if (sets.edges == nullptr || sets.triangles == nullptr) return -1;
  *missingEdges = sets.edges->count;
  *missingTriangles = sets.triangles->count;
  return 0;
}

}  // namespace kyt::volume::Regular
