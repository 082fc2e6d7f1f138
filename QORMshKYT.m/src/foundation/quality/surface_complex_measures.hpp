#pragma once
// Shape and boundary of surface complexes: groups of triangles standing for one triangle
// (kind 0), quadrilateral (kind 1) or polygon (kind 2) of a surface. They read the
// kernel's surface complex table, which must exist, and take a live complex id c.
// Routines of the namespace KernelMesh: KernelMesh::SurfaceComplexShape(kernel, c).
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// Triangle: its shape measure; quadrilateral: QuadShapeMeasure with corner-angle and
// planarity exponents 1 (negative when folded or not convex); polygon: 0.
double SurfaceComplexShape(Kernel& k, int c);
// 1 when (a, b) is a side of c's boundary cycle in the cycle's direction, -1 when it is
// a side in the opposite direction, 0 otherwise.
int SurfaceComplexEdgeOrientation(const Kernel& k, int c, const int* pair);
// The vertices of c's local edge e (from 1) into pair: for a triangle edge e is opposite
// vertex e ((2, 3), (3, 1), (1, 2)); for a quadrilateral (1, 2), (2, 3), (3, 4), (4, 1);
// for a polygon, or an edge number out of range, (0, 0). Returns 0.
int GetSurfaceComplexEdge(const Kernel& k, int c, int e, int* pair);
// 3 for a triangle, 4 for a quadrilateral, 0 for a polygon.
int SurfaceComplexEdgeCount(const Kernel& k, int c);
}  // namespace KernelMesh

}  // namespace kyt::kernel
