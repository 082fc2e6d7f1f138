#pragma once
// The distance from a surface triangle to the boundary it faces across the tetrahedral
// mesh, which the surface proximity sizes (SurfaceSizeContext::ApplyProximitySizes and its
// helpers, size_zones.hpp) and the volume proximity refinement cap sizes by. All lengths
// are in normalised units.
#include "vertex/size_zones.hpp"

namespace kyt::kernel {

// The start of a walk from one side of a surface triangle.
struct ProximityStart {
  int a = 0, b = 0, c = 0;  // the triangle's vertices in side order
  int tetra = 0;            // the tetrahedron on the side (b - a) x (c - a) points to
  int face = 0;             // its local face on (a, b, c), kFaceTableA numbering
  double longest = 0.0;     // the triangle's longest edge
  double normal[3] = {};    // the unit normal of (a, b, c), pointing into `tetra`
};

namespace SizeField {

// One side of triangle t (side > 0: its stored order, any other value: first, third,
// second): true with the start filled when a tetrahedron lies on that side and is neither
// in a valid domain that is infinite or not to keep, nor in a complex. The tetrahedron
// search's code raises as CheckLegacyError does.
bool FindProximityStart(Kernel& k, int t, int side, ProximityStart* start);

// The smallest positive distance at which walks from 36 points inside the triangle of
// vertices a, b, c (weights i/10, j/10 and the rest, i, j = 1..9, i + j <= 9, i outer)
// along `direction` over at most `maxDistance`, each from `tetra` entered through its
// local face `face`, meet a stored surface triangle; the hit tetrahedron and its local
// face of that distance (the first sample wins a tie). 0, the outputs untouched, when no
// walk hits. A hit whose face normal makes a cosine below `minAbsCosine` in absolute
// value with `direction` (a unit vector) is ignored. A walk's code raises as
// CheckLegacyError does. The first argument is not read (either size state may be
// passed, or null).
double ProximitySize(const SizeZoneState* unread, Kernel& k, int a, int b, int c, int tetra, int face,
                     const double* direction, double maxDistance, int* outTetra, int* outFace,
                     double minAbsCosine = 0.0);

}  // namespace SizeField

}  // namespace kyt::kernel
