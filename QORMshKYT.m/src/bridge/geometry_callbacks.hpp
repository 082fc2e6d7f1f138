#pragma once
// The callbacks that the CAD description hands to the meshing library, called back while
// the surface mesher works on the CAD object, on whichever thread runs the cad step. They
// keep no state and touch only the host objects given as their data, which the bridge
// keeps alive (Bridge::DescribeFace and its kin).
//
// The evaluators follow the library's evaluator types (host/tarnvelt/tarnvelt.h): an
// output pointer may be null when that value is not wanted, and they return 0, or -1 when
// their data is null, writing nothing then.
#include "host/tarnvelt/tarnvelt.h"

namespace kyt::kernel {

// Data: the host surface (a QORSurface). Evaluates with the point, first and second
// derivatives asked of the host (flags 11) and reads only the parts that are wanted: both
// first derivatives when either is, all three second derivatives when any is.
int EvalFaceSurface(const double uv[2], double xyz[3], double du[3], double dv[3], double duu[3], double duv[3],
                    double dvv[3], void* data);

// Data: an EdgeCurveRecord. The (u, v) of the edge's p-curve at the parameter t of its
// curve, with its first and second derivatives in t. A curve without a reference curve
// answers 0 and writes nothing.
int EvalEdgeCurveOnFace(double t, double uv[2], double dt[2], double dtt[2], void* data);

// Data: the host curve (a QORCurve) of a wire edge, evaluated with flags 7.
int EvalWireCurve(double t, double xyz[3], double dt[3], double dtt[3], void* data);

// The tessellator of an exact face; data: a FaceTessellationRecord. The angle and the
// reserved pointer of the request are not used.
int TessellateFace(double sag, double step, double angle, void* reserved, tarnvelt_mesh_t* mesh, void* data);

// Fills `mesh` with the host tessellation of the face of `data` (sag, step, a quarter of
// pi as angle), every triangle reversed from the host tessellator's order. A null data
// or mesh, or a tessellation that fails, is an empty BaseException. Returns 0.
int TessellateFaceWithHost(double sag, double step, tarnvelt_mesh_t* mesh, void* data);

}  // namespace kyt::kernel
