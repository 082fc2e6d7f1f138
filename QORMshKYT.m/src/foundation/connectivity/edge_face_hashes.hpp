#pragma once
// The edge and triangle hash tables of the kernel mesh: chained by id, bucketed by the
// product of the vertex ids (a 0 counts as 1; 32-bit wrapping product, modulo the bucket
// count, bit 31 cleared), new entries at the head of their chain. An edge matches a pair in
// either order, a triangle a triple in any order. Both hashes exist from
// BuildEdgeFaceHashes until FreeEdgeFaceHashes, and creation and removal keep them exact.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// 0 when the key pointer is null, the hash is not usable or nothing matches.
int FindEdge(const Kernel& k, const int* pair);
int FindEdgeByIds(const Kernel& k, int a, int b);
int FindTriangle(const Kernel& k, const int* triple);

// Insert at the head of the bucket when the hash arrays exist.
void HashEdge(Kernel& k, int e);
void HashTriangle(Kernel& k, int t);
// Unlink from the chain; an id not in its chain leaves the chain unchanged.
void UnhashEdge(Kernel& k, int e);
void UnhashTriangle(Kernel& k, int t);

bool HasEdgeHash(const Kernel& k);
bool HasTriangleHash(const Kernel& k);

// Builds both hashes from the stored entities, merging duplicate edges and triangles
// (the first holder of a key survives, explicit when either copy was), creating the
// implicit boundary and interface triangles in TETRA mode (building the tetra neighbours
// when absent) and the implicit side edges.
// A no-op returning 0 when the edge hash is usable. Throws std::bad_alloc when memory
// runs out, and then leaves both hashes unbuilt.
int BuildEdgeFaceHashes(Kernel& k);
void FreeEdgeFaceHashes(Kernel& k);
// Destroys the hashes and the vertex -> edge and edge -> triangle lists, rebuilds the
// hashes and then the lists that existed. 0 or -5.
int RebuildEdgeFaceTables(Kernel& k);
}  // namespace KernelMesh

}  // namespace kyt::kernel
