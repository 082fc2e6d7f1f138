#pragma once
// The kernel-side bodies of the "Surface-Insertion-ENR" jobs (the algorithm class
// template in engine/algorithms/surface_insertion_enr.hpp runs them on the master kernel).
// They share the test hook of the plain jobs (Insertion::SetKernelCopiesForTesting).
// Kernel codes go through CheckLegacyError: -5 becomes std::bad_alloc, any other non-zero
// code KernelException "A KYT Legacy kernel error occurred".
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface::InsertionENR {

struct Context;

// StartJob: stale marks freed (edge int marks, tetrahedron byte stamps, face and edge
// byte marks), vertex marks and tetrahedron byte marks requested, the three work sets
// (211), the checked volume measures, with ResilientInsertion on the BREP domain mode and
// the domains invalidated, the split tables and triangle labels, the triangles, edges and
// tetrahedra compressed (forced).
void PrepareKernel(kernel::Kernel& k);

// The driver's iteration cap for the kernel's SurfaceInsertionEffort: 8 for 0 or 1 (and
// below), 50 for 2, 1111 for 3 and above.
int IterationCapFor(int effort);

// The closing steps of the task once `success` (all processes) is known: with
// ResilientInsertion on the finalisation and the removal of the uninserted entities,
// otherwise, on failure, the missing-entity report. Leaves the owner lists that the
// entity reporter walks built when something is to be reported.
void CloseRecovery(Context& context, bool success);

// StopJob: the four entity arrays compressed (forced); when an intersection counter is
// positive, "Intersecting elements remain" (an error of level 1) and SurfaceException
// "Cannot insert all surface elements"; otherwise the split tables, the triangle labels
// and the tetrahedron byte marks freed.
void FinishKernel(kernel::Kernel& k);

}  // namespace kyt::surface::InsertionENR
