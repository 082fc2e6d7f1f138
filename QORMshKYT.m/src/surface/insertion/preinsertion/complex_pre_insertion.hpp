#pragma once
// The pre-insertion of the surface complexes: a complex whose first two triangles the
// mesh lacks, while it holds the two triangles of the quadrilateral's other diagonal, has
// its diagonal flipped in place (triangle and edge ids kept, so every attribute kept by
// id stays with them).
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface::ComplexPreInsertion {

// For each surface complex with two triangles or more: when neither of its first two
// triangles is a face of the mesh, it is a candidate; when they share exactly one side
// (p, q) and the mesh holds both triangles over the other diagonal (o1, o2), the two
// triangles become (x, y, p) and (y, x, q), (x, y) = (o1, o2) when the first runs
// p -> o1 -> q, else (o2, o1), and the kernel edge (p, q) of two surface vertices, when
// there is one, becomes (x, y). Logs "Reversing : " reversed " / " candidates
// " surface complex" at level 1. A failed search throws std::bad_alloc (-5) or
// KernelException "A KYT Legacy kernel error occurred"; what was reversed stays.
void ReverseSurfaceComplexes(kernel::Kernel& k);

}  // namespace kyt::surface::ComplexPreInsertion
