#pragma once
// The size update before the layers grow: at every surface vertex with a layered
// triangle the vertex metric becomes the anisotropic one of the first layer, its size
// across the surface (along the layer normal) the smallest layer-1 height of the vertex's
// triangles, its tangential size fitted to the surface mesh (half the span of a straight
// ridge through the vertex, else its shortest side). Vertices whose triangles do not
// close into one fan get no frame; they, and ridge corners when imprinting, are only
// lowered along their axes to the sizes of the layered triangles' far vertices.
//
// Needs an anisotropic metric (metric size 6; VolumeException "Isotropic metric not
// supported for boundary layer insertion" otherwise) and what the layer heights need.
// A container that cannot be made or grown throws std::bad_alloc; another kernel code
// KernelException "A KYT Legacy kernel error occurred"; the kernel version must be set
// ("No default for version"). Sizes already written keep their values on a throw.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::volume {

void UpdateSizesForBoundaryLayers(kernel::Kernel& k);

}  // namespace kyt::volume
