#pragma once
// Compression of the kernel mesh: removal of the holes that deleted vertices, edges,
// triangles and tetrahedra leave in their arrays, with every reference the kernel keeps
// to a moved entity fixed, and compaction of the complex tables.
//
// Conditional forms run only when the deleted count is above both limits of its kind
// (integer division):
//   vertices   > 10000 and > count / 25 (and never while the vertex grid exists)
//   edges      > 10000 and > count / 5
//   triangles  > 10000 and > count / 5
//   tetrahedra > 25000 and > count / 25
// Forced forms skip the limits. Edge and triangle workers never run with nothing deleted;
// the vertex worker never runs while the vertex grid exists, forced or not.
//
// Every routine returns 0, -5 (out of memory) or -1 (the debug parameters are unset, see
// the workers); a failure before the first slot move leaves the mesh as it was.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

// What a compression hands back. `map` holds oldCount + 1 ints (index 0 unused): map[i]
// is the new id of old entity i, 0 when i was removed. It is non-null exactly when
// entities were removed, and then belongs to the caller, who releases it with
// FreeCompressionMap (or Allocator::Free). `oldCount` is the count before the call in
// every case; the new count is the kernel's count after it.
struct CompressionOutput {
  int removed = 0;
  int oldCount = 0;
  int* map = nullptr;
};

// Releases out.map and sets it to null.
void FreeCompressionMap(CompressionOutput& out);

// Limits of the conditional forms.
inline constexpr int kVertexCompressionFloor = 10000;
inline constexpr int kVertexCompressionDivisor = 25;
inline constexpr int kEdgeCompressionFloor = 10000;
inline constexpr int kEdgeCompressionDivisor = 5;
inline constexpr int kTriangleCompressionFloor = 10000;
inline constexpr int kTriangleCompressionDivisor = 5;
inline constexpr int kTetraCompressionFloor = 25000;
inline constexpr int kTetraCompressionDivisor = 25;

// True when `deleted` exceeds both `floor` and count / divisor.
inline bool CompressionDue(int deleted, int count, int floor, int divisor) {
  return deleted > floor && deleted > count / divisor;
}

namespace KernelMesh {
// --- entry points
int CompressEdges(Kernel& k);                                  // forced
int CompressEdgesWithMap(Kernel& k, CompressionOutput* out);   // conditional
int CompressTriangles(Kernel& k);                              // forced
int CompressTrianglesWithMap(Kernel& k, CompressionOutput* out);
int CompressTetrahedra(Kernel& k);                             // forced
int CompressTetrahedraIfNeeded(Kernel& k);
int CompressTetrahedraWithMap(Kernel& k, CompressionOutput* out);
int CompressVertices(Kernel& k);                               // forced
int CompressVerticesIfNeeded(Kernel& k);
int CompressVerticesWithMap(Kernel& k, CompressionOutput* out);

// --- workers: `out` null asks for no map. Edges move the last live edge into the first
// hole (order not kept); triangles likewise; tetrahedra and vertices keep their order.
int CompressEdgeWorker(Kernel& k, bool forced, CompressionOutput* out);
int CompressTriangleWorker(Kernel& k, bool forced, CompressionOutput* out);
int CompressTetraWorker(Kernel& k, bool forced, CompressionOutput* out);
int CompressVertexWorker(Kernel& k, bool forced, CompressionOutput* out);

// --- slot copies: slot a into slot b (both within the count), a left unchanged.
// Edges: vertices, split vertex and use count, flags, marks, head of the triangle list,
// topological edge, aux label, tracking id.
void MoveEdgeSlot(Kernel& k, int a, int b);
// Triangles: vertices, label, flags, marks, surface complex id, side domains,
// topological face, aux label and bit, tracking id.
void MoveTriangleSlot(Kernel& k, int a, int b);
// Tetrahedra, all at once: every slot t of 1..count with map[t] != 0 moves to map[t]
// (the map increasing, map[t] <= t, 0 for a slot that goes). The slots before the first
// hole stay; from there the kept slots move as runs of consecutive slots, one block copy
// per run and array: vertices, flags, domain, face triangles, circumsphere, marks and
// stamps, complex id, cached measures, tracking id and element index, the neighbour rows;
// then every neighbour id from the first hole on is renumbered through the map (one that
// named a slot that went reads 0).
void CompactTetraSlots(Kernel& k, const int* map, int count);
// Vertices: coordinates, sizes, metric, size record, background sizes, vertex tetra,
// mark, flags, layer tag and origin, head of the edge list, incident count,
// topological vertex, tracking id.
void CopyVertexSlot(Kernel& k, int a, int b);

// --- complex tables. Element tables: once at least a share `threshold` of the
// elements is deleted, the live ones move down stably and their attached tetrahedra
// (triangles) follow; the vertex storage stays as it is. 0 (also without the table).
int CompactComplexTable(Kernel& k, double threshold);
int CompactSurfaceComplexTable(Kernel& k, double threshold);
// Element-table compaction at threshold 0: any deleted element triggers it.
int CompactComplexes(Kernel& k);
int CompactSurfaceComplexes(Kernel& k);
inline int CompactComplexTetraStorage(Kernel& k) { return CompactComplexes(k); }
inline int CompactSurfaceComplexTriangleStorage(Kernel& k) { return CompactSurfaceComplexes(k); }
}  // namespace KernelMesh

}  // namespace kyt::kernel
