#pragma once
// Small queries over the kernel mesh and its topology: surface entities that no
// tetrahedron carries yet, imported-tag indices, size-locked vertices of an element and
// the cached quality of a tetrahedron. Routines of the namespace KernelMesh.
#include <cstdint>
#include <functional>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IntList;

namespace KernelMesh {
// Appends, in increasing id order, the live surface edges and triangles that no live
// tetrahedron carries (neither they nor a stored duplicate of the same vertices). An
// edge with a recorded split vertex and an element repeating a vertex never count.
// 0; -1 for a null list; -5 when memory ran out.
int CollectMissingEntities(Kernel& k, IntList* missingEdges, IntList* missingTriangles);
// The same pass with its two outputs as appenders: triangles first, then edges, each
// appender called with the ids in increasing order; one returning false ends the pass
// with -5. 0; -5.
int CollectMissingEntitiesInto(Kernel& k, const std::function<bool(int)>& addEdge,
                               const std::function<bool(int)>& addTriangle);
// 1 <= index <= number of imported-tag entries.
bool IsValidImportedTagIndex(const Kernel& k, int index);
// Appends the record (tag handle, input tag) to the imported-tag table, maps the handle to
// the record's 1-based number and returns that number, also written to `index`. A handle
// added again is mapped to its newest record.
int AddImportedTag(Kernel& k, int& index, int tagHandle, std::uint32_t tag);
// Every vertex of the element carries the size-locked flag.
bool AreTriangleVerticesMarked(const Kernel& k, int t);
bool AreTetraVerticesMarked(const Kernel& k, int t);
// The quality cache entry when computed; otherwise the installed tetrahedron quality
// for the given volume measure, stored in the cache when the cache exists.
double CachedTetraQuality(Kernel& k, int t, double volume);
}  // namespace KernelMesh

// Predicates of the kernel's domain description.
namespace KernelMesh {
bool IsBrepMode(const Kernel& k);
bool IsTetraMode(const Kernel& k);
// Some tetrahedron slot 1..count is live.
bool HasTetrahedra(const Kernel& k);
// Some triangle slot 1..count is live.
bool HasTriangles(const Kernel& k);
// The kernel holds volume elements of an imported mesh still to be brought in.
bool HasInputVolumes(const Kernel& k);
// A valid topological domain id (the first name is the one the domain steps use).
bool IsTopoDomainIndex(const Kernel& k, int d);
inline bool IsVertexIndex(const Kernel& k, int d) { return IsTopoDomainIndex(k, d); }
}  // namespace KernelMesh

}  // namespace kyt::kernel
