#pragma once
// The second group of size-field operations: completion of missing sizes in the volume,
// the anisotropy limit of the surface sizes, the two size shocks and the volume size
// smoothing. The surface forms of the completion and of the smoothing are members of
// SurfaceSizeContext (size_zones.hpp). All lengths are in normalised units.
#include "vertex/size_zones.hpp"

namespace kyt::kernel {

namespace SizeField {
// Completes the missing (zero or invalid) sizes of the vertices of the tetrahedra, zone
// by zone from the model's centre outward, tetrahedra of infinite domains left out. The
// vertices of box-constraint faces are recomputed from the volume and then keep the
// smaller of that and their former size. Below kernel version 6 the completed sizes are
// bounded by the limits of their vertex kind. 0, or the code of a failed request (-5).
// Throws KernelException "No default for version" at the first completed vertex when
// the version is unset.
int CompleteMissingSizes(VertexSizeClamp& c);

// Anisotropic kind only: every present, valid metric of a linked surface vertex whose
// smallest over largest size is at most r gets the smallest size h3 x r, the middle one
// at least that. Raises a failed metric read as CheckLegacyError does.
void LimitAnisotropy(SizeZoneState& s, double r);

// "Applying VolumeSizeShock : " f, then, anisotropic kind, multiplies by f the sizes of
// the vertices on the boundary of the region of region label L (the tetrahedron byte
// stamps) whose largest over smallest size is at least 1.2. An isotropic size never has
// that ratio: on an isotropic kernel only the line is logged.
void ApplyVolumeSizeShock(VertexSizeClamp& c, double f, int L);
// With a positive volumeSizeShock, every vertex of a live triangle, once: the isotropic
// size of its largest size times the shock (an isotropic size is multiplied). Always 0.
int ApplySurfaceSizeShock(VertexSizeClamp& c);

// Smooths the sizes of the non-surface vertices next to the sized ones so that they vary
// no faster than the volume gradation; a larger effort e runs fewer iterations. The
// dispatcher picks the form by the metric kind and raises a failed smoothing as
// CheckLegacyError does; the forms return the code (the anisotropic one 0 at once below
// kernel version 6, and throws "No default for version" when the version is unset).
void SmoothSizes(VertexSizeClamp& c, double e);
int SmoothIsotropicSizes(VertexSizeClamp& c, double e);
int SmoothAnisotropicSizes(VertexSizeClamp& c, double e);
}  // namespace SizeField

}  // namespace kyt::kernel
