#pragma once
// The triangles around one surface vertex as the layers see them: the fan ordered and
// oriented around the vertex, the direction the layers grow along from it, and its
// tangent frame. Triangle lists are KeyTable3 tables used as plain arrays of vertex
// triples (no buckets), entries 1..count.
#include "foundation/containers/key_table.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::volume {

// The triangles of `triangles` in order around v, each oriented consistently with the
// one before it (the first as listed, rotated to start at v): fan entry i is (v, x_i,
// x_(i+1)). The fan is left empty when v is not a vertex of the first triangle, when
// the walk cannot go on to an unused triangle through the current edge at v, or when it
// ends without having used every triangle and come back to its first edge (an open fan,
// two fans touching at v). An edge through v that more than one unused triangle could
// continue from is non-manifold there, and leaves the fan empty as well (otherwise the
// walk could cross from one fan into the other and pass a non-manifold vertex off as
// one fan). 0, -1 for a missing list, -5 when the fan cannot grow.
int OrderFanAroundVertex(const kernel::KeyTable3* triangles, int v, kernel::KeyTable3* fan);

// The extrusion direction at v: the unit vector whose dot products with the fan's
// triangle normals (taken in the box-normalised frame, (x - normOffset) / normFactor,
// each the cross product of the two shorter sides) are closest to 1 in the least-squares
// sense over the well-conditioned eigen-directions of sum n n^T. A zero direction stays
// zero. 0, -1 when the fan or the output is missing.
int VertexLayerNormal(const kernel::Kernel& k, const kernel::KeyTable3* fan, int v, double* normal);

// Eigen-decomposition of the symmetric matrix of nine doubles by rows: the reader of
// kernel::AnalyticEigenDecomposition (its codes 1, 2, 3 and 0; values unsorted, the i-th
// vector of the i-th value).
int SymmetricEigen3(const double* matrix, double values[3], double vectors[3][3]);

// Over the fan triangles that are stored triangles of surface vertices, the unit
// vectors from v along their sides through v: t1 the one most nearly perpendicular to n
// (the first on a tie), t2 = n x t1 normalised, and `size` the shortest of those sides
// (kernel units). Nothing found: t1 = t2 = 0 and size 0.
void TangentFrameAtVertex(const kernel::Kernel& k, const kernel::KeyTable3* fan, int v, const double* n, double* t1,
                          double* t2, double* size);

}  // namespace kyt::volume
