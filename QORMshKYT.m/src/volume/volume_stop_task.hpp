#pragma once
// The stop task the volume steps share: the kernel compacted after the step changed it.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::volume {

// Forced compression of the tetrahedra, triangles, edges and vertices, in this order, then
// the face byte marks freed. A failed compression throws: std::bad_alloc for -5,
// kernel::KernelException "A KYT Legacy kernel error occurred" for any other code (the
// face byte marks are then left as they are).
void VolumeStopTask(kernel::Kernel& k);

}  // namespace kyt::volume
