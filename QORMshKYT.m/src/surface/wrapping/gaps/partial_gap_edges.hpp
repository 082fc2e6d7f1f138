#pragma once
// The gap refinement of the older wrap engine ("PreciseWrapGapRefinement"): rays from the
// faces of the input surface find the gaps as the gap collection does, move the
// tetrahedra they cross into the gap, and mark the surface edges of the faces where a gap
// ends part-way across (some rays hit an opposite surface, others miss it); every marked
// edge long enough is then split at its midpoint, so that the wrap surface can follow the
// gap's border more closely.
#include "surface/wrapping/model/vsw_wrap_components.hpp"

namespace kyt::kernel::VSWWrap {

// 0 at once without "PreciseWrapGapRefinement" (set at load). Otherwise: the ray phase
// over the live tetrahedra (in decreasing id order) and their faces carrying a
// non-artificial triangle, the crossed tetrahedra becoming InGap in the job classes and
// the edges of the partial-gap faces taking the components' edge mark; then the split
// phase over the marked edges (decreasing id order, deleted ones skipped) at least twice
// the scaled "SurfaceMinSize" and ten numerical resolutions long: a surface vertex at the
// midpoint, kept in the components' vertex table, its two half edges marked; a split
// that cannot be made takes its vertex back. " Splitted " S " edges that lie partially in
// gap" in debug mode, then "  classified " G " tetrahedra involved in gaps (" D
// " triangles and 0 tetra f-events)". 0; the ray walk's or the class growth's code; -5
// when the vertex table cannot grow. std::bad_alloc when a list or a vertex cannot be had.
int SplitPartialGapEdges(VSWWrapComponents& components);

}  // namespace kyt::kernel::VSWWrap
