#pragma once
// The background tessellation: the frozen copy of the surface that the surface-volume
// optimization builds at its start (TopoModel::CreateBackgroundTessellation and
// TopoModel::CreateTessellationGrid, declared with the topology in topo_model.hpp; the
// arrays in BackgroundTessellation, tessellation_grids.hpp), and the boxes its grids and
// the kernel's surface grid read.
#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// The box of a surface-grid item {id, kind} (kind 2 an edge, else a triangle); nothing is
// written for a null argument or an id out of range.
inline void SurfaceItemBoundingBox(const Kernel& k, const int* item, double* lower, double* upper) {
  SurfaceGridItemBox(k, item, lower, upper);
}
}  // namespace KernelMesh

}  // namespace kyt::kernel
