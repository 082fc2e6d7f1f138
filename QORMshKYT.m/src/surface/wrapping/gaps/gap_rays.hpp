#pragma once
// Gap tetrahedra by ray sampling: from 36 points of every surface face of the wrapped
// region, rays along the face's unit normal (into its tetrahedron) up to the gap distance;
// a ray that meets a surface face facing back at it (cosine at most the gap hit angle
// cosine) moves the tetrahedra it crossed between the two faces into the gap. A crossed
// tetrahedron other than the two end ones with a vertex more than 1e-6 behind either
// face's plane is left alone and counted as an f-event.
//
// Both members log "  classified " G " tetrahedra involved in gaps (" D " triangles and "
// F " tetra f-events)" at level 1 (G assignments, D degenerate faces met) and return 0, or
// the ray walk's failure code (-1, -5) at once. std::bad_alloc when a list cannot be made.
#include <cstdint>

#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/wrapping/model/wrap_classes.hpp"
#include "surface/wrapping/model/wrap_context.hpp"

namespace kyt::kernel {

namespace NewWrap {
// The older newer-engine core's mode 0: gap tetrahedra become InGap. A face is examined
// from the tetrahedron that sees its triangle in the triangle's own order, unless its
// first side is NotGap (the other one only when its second side is NotGap); a hit face
// whose side seen from it is NotGap is no hit. The distance is the gap size, or the
// numerical resolution when that is not positive.
int CollectGapTetras(WrapContext& context);
}  // namespace NewWrap

namespace VSWWrap {
// What the older engine's wrap context gives the collection.
struct GapRayContext {
  Kernel& kernel;
  int domain;
  int*& tetraClasses;  // tetraClassCount + 1 entries
  int& tetraClassCount;
  OldWrapMode mode;
  double holeSize;
  double externalGapSize;
  double internalGapSize;
  double gapHitAngleCos;
  std::uint8_t skipDomainFaces;  // set by the context's constructor
};
// Gap tetrahedra become GapAdjacent; with "PreciseWrapGapRefinement" set at load, InGap,
// and a face whose rays missed at most twice and no more often than they hit demotes the
// InGap tetrahedra its rays crossed to GapAdjacent. No side classes are read. The distance
// by mode: the external gap (External), the larger of the hole size and the external gap
// (MaxHoleClosure, never replaced), the internal gap otherwise; outside MaxHoleClosure a
// distance not positive is replaced by the numerical resolution.
int CollectGapTetras(const GapRayContext& context);
}  // namespace VSWWrap

}  // namespace kyt::kernel
