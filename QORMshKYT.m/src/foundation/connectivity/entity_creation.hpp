#pragma once
// Creation, registration and removal of edges and triangles, keeping every derived
// structure that exists (hashes, vertex -> edge and edge -> triangle lists, surface grid,
// face triangle cache) exact; the edge-split records; the triangle domain predicates.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// Append and register one edge (no side edges are ever made here). 0, -1 for a null
// argument or an id outside the vertices, -5; the out id is the new edge, 0 on failure
// (then nothing is kept).
int NewEdge(Kernel& k, const int* pair, int* outId);
int NewEdgeFromIds(Kernel& k, int a, int b, int* outId);
// Append a triangle, create its missing sides as implicit edges (0x04 | 0x08, frozen bit
// copied to the edge's 0x02) and register it. 0, -1, -5; out id 0 on failure, when the
// triangle and the sides made for it are taken back with their registrations.
int NewTriangle(Kernel& k, const int* triple, int* outId);
int NewTriangleFromIds(Kernel& k, int a, int b, int c, int* outId);

// Edge hash, vertex -> edge lists of both ends, surface grid (kind 2): 0 or -5.
int RegisterEdge(Kernel& k, int e);
void UnregisterEdge(Kernel& k, int e);
// Triangle hash, triangle lists of its surface side edges, surface grid (kind 3).
void UnregisterTriangle(Kernel& k, int t);

// Deletes an edge (clearing its topological edge's inserted flag, releasing its triangle
// list). 0, -1 for an id that is not a live edge.
int RemoveEdge(Kernel& k, int e);
// Deletes a triangle with its surface complex and those implicit side edges that no
// longer serve (no triangle left, no split on or through them); explicit sides lose
// 0x08. Needs the edge -> triangle lists: -1 without them or for a dead id, else 0.
int RemoveTriangle(Kernel& k, int t);

int ClearEdgeSplit(Kernel& k, int e);
// -1 without the split tables.
int RecordEdgeSplit(Kernel& k, int e, int v);
int GetEdgeSplitVertex(const Kernel& k, int e);

// A stored surface triangle whose in-range side domains are all all-artificial (at
// least one in range). False without the side-domain arrays.
bool IsTriangleValid(const Kernel& k, int t);
bool IsTriangleOnDomain(const Kernel& k, int t, int d);
}  // namespace KernelMesh

}  // namespace kyt::kernel
