#pragma once
// The idealization of the volume components of a boundary-conforming mesh: every region
// of one label (tetrahedra joined through faces without stored triangle) treated from the
// smallest volume to the largest, its thin parts handed over to the labels beyond and
// what remains split into pieces; subdomains with nothing left lose their inserted flag.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// Frees the marks the idealization does not use, installs the checked volume measures,
// makes the vertex marks, work sets, tetrahedron flags and owner lists, and brings the
// domains to TETRA mode, consolidated and invalidated. Throws std::bad_alloc, or
// KernelException "A KYT Legacy kernel error occurred" for any other failure.
void PrepareIdealization(Kernel& k);

// The driver. The exterior is the region around the first box corner (kind 0); without
// one nothing is treated. In debug mode the final check and the summary follow. Edges and
// triangles are compacted however it ends; the result is the first failure's code, else
// the triangle compaction's.
int IdealizeVolumeComponents(Kernel& k);
}  // namespace KernelMesh

}  // namespace kyt::kernel
