#pragma once
// Every point-location concern of the kernel mesh, gathered into one base of KernelMesh.
#include "kernel/operations/location/entity_location.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/location/tolerant_location.hpp"

namespace kyt::kernel {

struct MeshLocationOps : MeshPointWalkOps, MeshTolerantLocationOps, MeshEntityLocationOps, MeshTetraLookupOps {};

}  // namespace kyt::kernel
