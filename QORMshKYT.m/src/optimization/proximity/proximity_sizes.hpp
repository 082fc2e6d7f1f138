#pragma once
// The volume proximity refinement: where two surfaces face each other across a thin gap,
// the sizes of the surface vertices are lowered so that the gap is filled with enough
// tetrahedra, from the geometric boundary-layer constraints (kernel versions below 6) and
// from "VolumeProximityLayers"; then the surface is repaired by the surface-volume
// optimization passes (below 6, surface not frozen).
//
// Lengths are in kernel units, except "VolumeProximityMaxDistance", which the kernel
// keeps in the caller's units. Every kernel code maps to an exception: -5 to
// std::bad_alloc, any other failure to KernelException "A KYT Legacy kernel error
// occurred"; an unset "version" throws "No default for version".
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {
struct IntList;
struct BoundaryLayerGeometricRecord;
}  // namespace kyt::kernel

namespace kyt::volume::Proximity {

// The work context of one refinement: its kernel and the list the walks fill with the
// tetrahedra they cross (not owned).
struct Context {
  kernel::Kernel& kernel;
  kernel::IntList* crossed;
};

// Side `side` of triangle t (>= 1: its stored order, else first, third, second vertex)
// under an active geometric layer record {h first height, q growth ratio, r scale, n
// layer count}: the stack of n layers must fit across the gap in front of that side
// (searched over 3 x the stack height in units of the longest edge L). 1 when the
// triangle's sizes were lowered, 0 when the side has no usable tetrahedron (none, an
// infinite or not-to-keep domain, a complex) or the size found is not in (0, L).
int RefineByLayerConstraint(Context& context, int t, int side, const kernel::BoundaryLayerGeometricRecord& record);

// The same side for "VolumeProximityLayers" P: a walk from the centroid along the side's
// normal over trunc(P + 0.5) x L; a surface met at distance d (not beyond a positive
// "VolumeProximityMaxDistance") gives the size that puts P layers across d, graded by
// "VolumeGradation" from version 5. 1 when the sizes were lowered, else 0.
int RefineByProximityLayers(Context& context, int t, int side);

// Lowers the sizes of a, b, c (triangle t's vertices in side order) to s: isotropic, the
// smaller of the two (below version 6 then bounded by the kernel's size range);
// anisotropic, intersected with the tensor of size s along the triangle's frame (with
// "SurfaceFrozen", s across the triangle and its longest side along it). A vertex
// without a size stops the routine.
void ApplyTriangleSize(Context& context, int t, double s, int a, int b, int c);

// The surface-volume passes over every live triangle outside a face that is not to be
// kept, ridges, explicit edges and topology kept, the surface sizes smoothed first.
void OptimizeSurface(Context& context);

}  // namespace kyt::volume::Proximity
