#pragma once
// Steps of the plain recovery whose work comes with later parts of the system: the
// EnforceNumericalResolution twins of the edge recovery and of the triangle generalised
// insertion, and the two closing steps of a run with ResilientInsertion on (the
// finalisation of the unrecovered domains by wrapping, and the removal of the entities
// that stay uninserted). Each is declared with its final signature and throws
// kyt::kernel::KernelException "Surface recovery step not built yet: " followed by its
// name, so that a run that needs one fails with a clear message instead of ending with
// entities silently missing. The two closing steps have nothing to do on a surface that
// was recovered whole: there they return at once, so that a resilient run whose surface
// the plain steps recovered goes on. Each moves to the header of its own concern when
// built.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface::Insertion {

struct Context;

inline constexpr const char* kStepNotBuiltText = "Surface recovery step not built yet: ";

// The finalisation of the domains that hold unrecovered entities (those of the
// context's missing set): a kernel code.
int FinalizeNru(kernel::Kernel& k, Context& context);
// Removes the triangles and edges that are still no part of the mesh.
void RemoveUninsertedEntities(kernel::Kernel& k);

}  // namespace kyt::surface::Insertion
