/*
 * Releases the two kernel-allocated triangle class arrays; the edge bit sets are vectors and free
 * themselves.
 */
#include "surface/wrapping/model/gap_boundary_context.hpp"

#include "foundation/containers/allocator.hpp"

namespace kyt::kernel::NewWrap {

GapBoundaryContext::~GapBoundaryContext() {
  Allocator::Free(committedTriangleClasses);
  Allocator::Free(workingTriangleClasses);
}

}  // namespace kyt::kernel::NewWrap
