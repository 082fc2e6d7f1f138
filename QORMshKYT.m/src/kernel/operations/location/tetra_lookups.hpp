#pragma once
// The tetrahedra around a vertex, an edge or a triangle: the first one found in a vertex's
// ball, the ones on either side of a triangle, and the appenders of a whole ball or shell.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IntList;

namespace KernelMesh {
// A tetrahedron holding a, b and c (FindTetraWithEdge: a and b), searched breadth-first
// through the ball of a from a's linked tetrahedron, 0 when there is none. With
// `exhaustive` set and a ball that meets the boundary, every live tetrahedron is
// scanned as well, which finds tetrahedra of a ball split at a non-manifold vertex.
// Needs the tetrahedron marks and neighbours, the vertex -> tetra link and the kernel's
// scratch list (left empty). 0; -1 for missing arrays, a null out-parameter or a vertex
// id out of range; -5 when the scratch list cannot grow (answer 0).
// Whether t is a live tetrahedron holding both a and b.
bool TetraHolds(const Kernel& k, int t, int a, int b);
int FindTetraWithVertices(Kernel& k, int a, int b, int c, int exhaustive, int* outTetra);
int FindTetraWithEdge(Kernel& k, int a, int b, int exhaustive, int* outTetra);
// The names the later steps use for the same searches.
inline int CollectVertexBall(Kernel& k, int a, int b, int c, int exhaustive, int* outTetra) {
  return FindTetraWithVertices(k, a, b, c, exhaustive, outTetra);
}
inline int FindTetraHoldingTriangle(Kernel& k, int a, int b, int c, int exhaustive, int* outTetra) {
  return FindTetraWithVertices(k, a, b, c, exhaustive, outTetra);
}
inline int CollectEdgeShell(Kernel& k, int a, int b, int exhaustive, int* outTetra) {
  return FindTetraWithEdge(k, a, b, exhaustive, outTetra);
}

// The tetrahedra on either side of triangle (a, b, c): the positive side is the one
// (b - a) x (c - a) points to; 0 for a side outside the mesh or when no tetrahedron
// holds the triangle. Codes as FindTetraWithVertices (-1 for a null out-parameter).
int FindTetraWithTriangle(Kernel& k, int a, int b, int c, int exhaustive, int* outPositive);
int FindTetrasOfTriangle(Kernel& k, int a, int b, int c, int exhaustive, int* outPositive,
                         int* outNegative);

// A tetrahedron holding x, y and z, turned around edge x-y from `start`, a tetrahedron
// holding the edge. kFound with it in `tetra`; kNone when the turn comes back to the start
// without one; kUndecided when it meets the boundary, a tetrahedron without the edge, or
// no neighbours first. On a mesh that is manifold at the edge every tetrahedron holding it
// is met, so kNone says that none holds the three. `tetra` is 0 unless kFound.
enum class AroundEdge { kFound, kNone, kUndecided };
AroundEdge FindTetraAroundEdge(const Kernel& k, int x, int y, int z, int start, int& tetra);

// Append to `list` the tetrahedra of the ball of v (of the shell of edge[0]-edge[1])
// whose mark is below `stamp`, marking them with it; `start` must hold the vertex (the
// edge). `outAdded` receives how many were appended; they are the list's last entries.
// The shell is turned in one sense and, when it meets the boundary, completed from its
// far end. 0; -1 for a null list, out count or edge, a start that is not a live
// tetrahedron holding the vertex (edge), or missing marks or neighbours; -5 when the
// list cannot grow (what was appended stays, and is counted).
int AppendVertexBall(Kernel& k, int v, int start, int stamp, IntList* list, int* outAdded);
int AppendEdgeShell(Kernel& k, const int* edge, int start, int stamp, IntList* list, int* outAdded);

// Entry of the triple (any order) in the kernel's triangle work set; 0 when absent or
// when the set does not exist.
int FindWorkSetTriangle(const Kernel& k, int a, int b, int c);
}  // namespace KernelMesh

}  // namespace kyt::kernel
