/*
 * Joins nine groups of mesh operations into one type through inheritance, so that a single include
 * and a single base give access to hashes, lookups, lists, grids and work sets.
 */
#pragma once
// Every connectivity concern of the kernel mesh, gathered into one base of KernelMesh.
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/connectivity/work_sets.hpp"

namespace kyt::kernel {

// Inherits publicly and adds nothing of its own; a name declared in two of these bases would be
// ambiguous when looked up through this struct.
struct MeshConnectivityOps : MeshHashOps,
                             MeshSurfaceLookupOps,
                             MeshEntityOps,
                             MeshOwnerListOps,
                             MeshTetraLinkOps,
                             MeshTetraNeighbourOps,
                             MeshRegionOps,
                             MeshGridOps,
                             MeshWorkSetOps {};

}  // namespace kyt::kernel
