#pragma once
// Lookups of edges and triangles restricted to surface vertices (kind 3), the per-tetra
// cache of face triangles, and tetra-local predicates built on them.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// Each returns 0 unless every given vertex is a live-range id of kind 3.
int FindEdgeOfSurfaceVertices(const Kernel& k, int a, int b);
int FindEdgeOfSurfaceVertexArray(const Kernel& k, const int* pair);
int FindTriangleOfSurfaceVertices(const Kernel& k, int a, int b, int c);
int FindTriangleOfSurfaceVertexArray(const Kernel& k, const int* triple);
// The surface edge of the pair, 0 when a split vertex is recorded on it.
int FindUnmarkedEdgeOfSurfaceVertices(const Kernel& k, const int* pair);

// The stored triangle on local face k (face table B) of tetra t, or 0. Uses and fills
// the face triangle cache when it exists (resetting it first when not ready).
int GetTetraFaceTriangle(Kernel& k, int t, int face);
bool HasTetraFaceCache(const Kernel& k);
// Neither a stored triangle nor in the triangle work set.
bool IsTetraFaceFree(Kernel& k, int t, int face);
// +1 / -1 for the parity of (pos a, pos b, pos c, pos of the fourth) among t's
// vertices; 0 when a, b, c are not all vertices of t.
int TetraLocalPermutation(const Kernel& k, int t, int a, int b, int c);
// Before triangle t changes: clears the inserted flag of its topological face and of the
// topological edges of its sides whose two vertices are surface vertices (the side's edge
// found through the edge hash).
void UnmarkTriangleTopology(Kernel& k, int t);
}  // namespace KernelMesh

}  // namespace kyt::kernel
