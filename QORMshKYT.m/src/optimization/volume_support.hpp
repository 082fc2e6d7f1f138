#pragma once
// Small helpers shared by the quality-band and the repair routines of the volume
// optimizer: the arrays the cavity and ball operators need, vertex tests, and the point
// insertion through a cavity grown from one tetrahedron.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {
struct BallOperatorCriteria;
struct IndexMap;
}  // namespace kyt::kernel

namespace kyt::volume::support {

// Tetrahedron neighbours, vertex -> tetrahedron links, incident tetrahedron counts and
// the vertex and tetrahedron int marks (each a no-op when present). 0 or the first code.
int EnsureOperatorArrays(kernel::Kernel& k);

// A vertex with a non-zero boundary-layer attribute.
bool IsLayerVertex(const kernel::Kernel& k, int v);

// Gives v the mean metric of `ids` when the kernel holds a metric; 0 otherwise.
int AverageMetricOf(kernel::Kernel& k, int v, const int* ids, int n);

// The repairs' insertion: a vertex of `kind` at `p`, its cavity grown from tetrahedron t
// with `criteria` (domain stamp `stamp`, the new tetrahedra marked `newMark`), the mean
// metric of t's four vertices, and the star. A vertex that was not inserted is removed
// again. `inserted` receives 1 on success. 0, -5 (no room for the vertex) or the code of
// a failing operator.
int InsertPointFromTetra(kernel::Kernel& k, kernel::IndexMap& cavity, int t, const double* p, int kind, int stamp,
                         int newMark, const kernel::BallOperatorCriteria* criteria, int* inserted);

// True when t is live, in no complex, of domain stamp `stamp` (when non-zero) and, with
// a non-zero `lowestMark`, its pass mark (of its complex's first tetrahedron; 0 without
// the pass-mark array) is at least that value.
bool IsRepairCandidate(const kernel::Kernel& k, int t, int stamp, int lowestMark);

}  // namespace kyt::volume::support
