#pragma once
// The edge -> triangle and vertex -> edge lists: per owner a singly linked chain of
// entries in a shared pool with a free list (entry i at index i - 1, heads by owner id).
// Creation and removal of edges and triangles keep them exact while they exist.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// Lists of each edge's triangles (only sides whose two vertices are surface vertices
// and whose edge is hashed). 0 or -5 (then nothing is left); a no-op when built; with no
// edges nothing is built.
int BuildEdgeTriangleLists(Kernel& k);
// The entry, 0 when the pool cannot grow (or the lists are absent). Every list call
// ignores an owner outside 1..count (adds nothing, counts and reads 0).
int AddEdgeTriangle(Kernel& k, int e, int t);
void RemoveEdgeTriangle(Kernel& k, int e, int t);
int CountEdgeTriangles(const Kernel& k, int e);
// The k-th triangle (k < 2 gives the first), 0 past the end.
int GetEdgeTriangle(const Kernel& k, int e, int index);
bool HasEdgeTriangleLists(const Kernel& k);
void DestroyEdgeTriangleLists(Kernel& k);
inline void FreeEdgeTriangleLists(Kernel& k) { DestroyEdgeTriangleLists(k); }

int BuildVertexEdgeLists(Kernel& k);
int AddVertexEdge(Kernel& k, int v, int e);
void RemoveVertexEdge(Kernel& k, int v, int e);
int CountVertexEdges(const Kernel& k, int v);
int FirstVertexEdge(const Kernel& k, int v);
// The k-th edge (k < 2 gives the first), 0 past the end.
int GetVertexEdge(const Kernel& k, int v, int index);
bool HasVertexEdgeLists(const Kernel& k);
void DestroyVertexEdgeLists(Kernel& k);
inline void FreeVertexEdgeLists(Kernel& k) { DestroyVertexEdgeLists(k); }
}  // namespace KernelMesh

}  // namespace kyt::kernel
