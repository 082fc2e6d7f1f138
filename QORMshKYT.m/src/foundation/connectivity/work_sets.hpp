#pragma once
// The kernel's hashed scratch sets of vertices, edges and triangles, the edge and
// triangle key tables that new tetrahedra must not receive, and a volume tolerance.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// Frees the three sets and creates them with 2 x max(n, 10) buckets and entries. 0 or -5.
int CreateWorkSets(Kernel& k, int nv, int ne, int nt);
// Each 0, -1 when the set is absent, -5 when an insertion fails.
int AddWorkSetVertex(Kernel& k, int v);
int AddWorkSetEdge(Kernel& k, const int* pair);  // both vertices, then the pair
int AddWorkSetEdgeIds(Kernel& k, int a, int b);
int AddWorkSetTriangle(Kernel& k, const int* triple);  // three sides, then it
int RemoveWorkSetEdge(Kernel& k, const int* pair);
// Entries, 0 when absent or when the set does not exist.
int FindPairInHashTable(const Kernel& k, const int* pair);
int FindInExclusionTable(const Kernel& k, int v);
int FindTetraFaceInHashTable(const Kernel& k, int t, int face);
void ClearWorkSets(Kernel& k);
void FreeWorkSets(Kernel& k);

// 0, -1 without the table, -5.
int AddEdgeKey(Kernel& k, const int* pair);
void ClearKeyTables(Kernel& k);
// Empties both key tables and rehashes them to 3 x triangle count + 1 buckets, creating
// absent ones. -5 when a creation fails, else the rehash code.
int ResetKeyTables(Kernel& k);
void FreeKeyTables(Kernel& k);

// max(0.001, 0.001 L^3), L the largest extent of the listed vertices' box.
double VertexListVolumeTolerance(const Kernel& k, const int* ids, int n);
}  // namespace KernelMesh

}  // namespace kyt::kernel
