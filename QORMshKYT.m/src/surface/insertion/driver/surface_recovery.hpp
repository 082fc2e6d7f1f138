#pragma once
// The plain surface recovery driver: hands the missing boundary edges and triangles to
// the recovery steps until none is missing, or an iteration cap or the intersection
// cut-off ends the pass.
//
// A pass is a state machine over the steps below. Every step compresses the mesh,
// refreshes the missing-entity set, flags the triangles whose sides cross the input,
// logs its line and runs its state (Insertion::RecoveryState, recovery_states.hpp):
//   12  iteration change (cap and cut-off tests, parameters for the next iteration)
//    1  memory probe
//    2  EnforceEdge               3  EnforceTriangle
//    4  EnforceEdgeRepairing      5  EnforceTriangleRepairing
//    6  RecoverEdge               7  InsertTriangleGeneralised
//       (their resolution twins with EnforceNumericalResolution on)
//    8  Steiner pairs             9  Steiner ball optimisation
//   10  RemoveSteinerVertices    11  OptimiseMissingEntityVertices
// A small problem runs per iteration 12, 1, 2..7, then 11, 8, 9 and 10, each followed by
// 2..7 when it hands over to 2; a problem of more than 100000 missing entities in its
// first ten iterations 12, 1, 2..7, 10, 2..7.
//
// The caps of the first pass, of the second and the intersection cut-off come from the
// kernel's SurfaceInsertionEffort (0 to 4). The second pass runs only with the kernel's
// ResilientInsertion on and entities still missing after the first.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface {
class EntitySet;
}

namespace kyt::surface::Insertion {

struct Context;

// 0 when the call ended normally, whether or not everything was recovered (`recovered`
// tells, false on entry), kFailed for a null flag, else the first non-zero code of a kernel
// operation or of a step. Entities still missing end the pass with message 5501.
// Exceptions of the steps, of the interruption check and of the memory probe pass.
int RecoverSurface(kernel::Kernel& k, Context& context, bool* recovered);

// Compresses the vertices when the kernel's conditions call for it, releases the id map
// and returns the compression's code.
int CompressVertices(kernel::Kernel& k, Context& context);
int CompressVertices(kernel::Kernel& k);

// The area of the live triangles (no 0x08 flag) that the context lists as missing over
// the area of all of them; 1.0 when that total is not positive.
double MissingSurfaceAreaRatio(kernel::Kernel& k, Context& context);
// The same over the triangles that `listed` holds.
double MissingSurfaceAreaRatio(kernel::Kernel& k, EntitySet& listed);

// The iteration cap of a pass and the intersection cut-off, by SurfaceInsertionEffort
// (values outside 0..4 read as 2).
struct RecoveryCaps {
  int cap = 0;
  int intersectionCutOff = 0;
};
RecoveryCaps RecoveryCapsFor(int effort, bool secondPass, bool enforceNumericalResolution);

}  // namespace kyt::surface::Insertion
