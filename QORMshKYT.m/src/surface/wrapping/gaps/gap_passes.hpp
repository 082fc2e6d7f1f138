#pragma once
// The gap classification of the newer wrap engine: the passes that find where two parts of
// the surface come closer than the gap size, and the two drivers that chain them.
//
// From every source face (face_scan.hpp) the passes ask a face coverage query what lies
// near, in front of, or at a concave edge of the face, and record it in the run's classes:
// triangles near another part of the surface become PotentiallyGap, those facing a nearly
// parallel surface across the gap Gap, tetrahedra between such triangles InGap, tetrahedra
// the searches cross NonDomain. Distances are in normalised units. Each pass ends with its
// level-1 line and, in debug mode, a debug export of the whole-triangle classes named by
// the debug prefix followed by "_NewWrap_interior_" (modes 2 and 3) or "_NewWrap_exterior_"
// and the pass's suffix.
//
// Exceptions: std::bad_alloc; std::bad_function_call from a pass that reports progress
// when the context holds no progress function; KernelException "No default for debug
// prefix" in debug mode without a prefix, "No default for version" when the version is
// unset.
#include "surface/wrapping/model/wrap_context.hpp"

namespace kyt::kernel::NewWrap {

// Version 6 on, modes 1 to 3: MinDistance at g + 2 x chordal error, Concavity,
// OffsetTriangle at g (g the gap size, or the numerical resolution when it is not
// positive), then the sliver demotion and the NotGap finalisation. 0.
int ClassifyGaps(WrapContext& context);
// Below version 6, modes 2 and 3: the legacy MinDistance (concavity inline) and the legacy
// OffsetTriangle, the demotion and finalisation, then the OffsetTriangle's line and export.
// 0.
int ClassifyGapsLegacy(WrapContext& context);

// Every surface face within d of a source face (in front of it) and its crossed Domain
// tetrahedra: PotentiallyGap and NonDomain. Progress 62. 0.
int ClassifyByMinDistance(WrapContext& context, double d);
// The older form of the same, with a second search back from every hit and the concavity
// rule of each face inline.
int ClassifyByMinDistanceLegacy(WrapContext& context, double d);
// The surface faces at a concave edge of a source face: PotentiallyGap, and the Domain
// tetrahedra around the edge's ends NonDomain. Progress 62. The last ball build's result
// (0 without one).
int ClassifyByConcavity(WrapContext& context);
// The covering, nearly parallel triangles within g in front of a source face: the source
// Gap (PotentiallyGap when only slivers cover it), the hits PotentiallyGap, the tetrahedra
// between InGap. No progress. 0.
int ClassifyByOffsetTriangle(WrapContext& context, double g);
// The older form: no coverage filter, hits Gap as well, slivers decided by the source. Its
// counts go to `gapTriangles` and `inGapTetras` and it writes no line and no export (the
// legacy driver writes them after the finalisation).
int ClassifyByOffsetTriangleLegacy(WrapContext& context, double g, int& gapTriangles, int& inGapTetras);

// Every live Gap triangle that is a sliver and has no live Gap triangle across any of its
// edges (between surface vertices) becomes PotentiallyGap, on the whole and on each side
// that was Gap. Needs the edge-to-triangle lists.
void DemoteIsolatedGapSlivers(WrapContext& context);
// Every class of a live triangle (whole, first and second side) still Unclassified
// becomes NotGap.
void FinaliseNotGap(WrapContext& context);

}  // namespace kyt::kernel::NewWrap
