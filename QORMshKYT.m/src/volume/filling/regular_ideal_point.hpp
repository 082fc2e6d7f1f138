#pragma once
// The ideal point of a front face and the tetrahedron now standing on the face's front
// side.
#include "foundation/metric/flagged_size_record.hpp"
#include "volume/filling/regular_context.hpp"

namespace kyt::volume::Regular {

// The point at the right distance from the face (a, b, c) on its front side (the side
// its right-hand normal points to), with its size: the centroid moved along the unit
// normal by the mean size of the three vertices (isotropic, times sqrt(2/3); anisotropic,
// the mean of 1 / |n|_M) times the kernel's volume gradation, then relaxed (at most 3
// steps isotropic, 4 anisotropic, 0.7 of the way each) toward unit metric lengths to the
// three vertices, the kernel's positive scaled maximum and minimum volume edge lengths
// bounding those lengths. 1 when a point and its size were produced; 0 when a vertex has
// no metric or the size at the point cannot be computed. `near` (0: none), a tetrahedron
// the point likely lies in or near, only shortens the size look-ups' walks.
int ComputeIdealPoint(const RegularContext& context, int a, int b, int c, double* point,
                      kernel::FlaggedSizeRecord* size, int near = 0);

// The tetrahedron on the front side of the record's face and its vertex opposite the
// face: across the outside tetrahedron's outside face when the record has one, else the
// face's positive side (`KernelMesh::FindTetraWithTriangle`). Both 0 when the face is not
// in the mesh. 0, -1 for a missing out argument, or the triangle lookup's code.
int LocateFrontFace(const RegularContext& context, const FrontRecord& record, int* tetra, int* apex);

}  // namespace kyt::volume::Regular
