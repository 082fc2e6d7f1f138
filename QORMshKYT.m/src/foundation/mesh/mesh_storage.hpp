#pragma once
// Slot appending, growth, optional arrays, metric access, stamps and per-entity
// attributes of the kernel mesh.
#include <cstddef>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct VertexSizeRecord;

// Reallocation of one kernel array (the runtime's realloc through the kernel allocator).
struct LegacyArray {
  // Reallocates `*array` to n elements of `elementSize` bytes and returns the new block;
  // null on failure, the old block staying in place (and in *array). n = 0 frees the
  // array and stores null. The old count is not used.
  static void* Realloc(Kernel& k, void** array, int oldCount, int n, std::size_t elementSize);
};

struct MeshStorageOps {
  // Appending: the new id, or 0 when the storage cannot grow (nothing changed then).
  static int AppendVertex(Kernel& k, int kind);
  static int AppendEdge(Kernel& k);
  static int AppendTriangle(Kernel& k);
  static int NewTetra(Kernel& k);

  // Cached measures of tetrahedron t: volume -1e36, quality -2.0, squared circumradius
  // -1.0 and centre (0, 0, 0), each when its array exists. InvalidateTetra also resets
  // t's four face-triangle cache entries to -1. Operators call it for every tetrahedron
  // they create or change.
  static void InvalidateTetraCaches(Kernel& k, int t);
  static void InvalidateTetra(Kernel& k, int t);

  // Room for n more entities of a kind: 0 or -5.
  static int ReserveVertices(Kernel& k, int n);
  static int ReserveEdges(Kernel& k, int n);
  static int ReserveFaces(Kernel& k, int n);
  static int ReserveTetrahedra(Kernel& k, int n);
  // Resizes every existing array of each kind whose new size is non-zero; -1 (nothing
  // changed) for a size below the kind's count or below 1.
  static int ReallocEntities(Kernel& k, int nv, int ne, int nf, int nt);

  // Per-entity attributes kept beside the block.
  static int SetTriangleLabel(Kernel& k, int t, int label);
  static int CopyEdgeAttributes(Kernel& k, int a, int b);
  static int CopyVertexAttributes(Kernel& k, int a, int b) { return CopyEdgeAttributes(k, a, b); }
  static int CopyTriangleAttributes(Kernel& k, int s, int t);
  static void SetVertexTopoVertex(Kernel& k, int v, int value);
  static void SetEdgeTopoEdge(Kernel& k, int e, int value);
  static void SetTriangleTopoFace(Kernel& k, int t, int value);
  static void SetEdgeElementIndex(Kernel& k, int e, int value);
  static void SetTriangleElementIndex(Kernel& k, int t, int value);
  static void SetVertexElementIndex(Kernel& k, int v, int value);
  static void SetTetraPersistentId(Kernel& k, int t, int value);
  static int GetVertexTopoVertex(const Kernel& k, int v);
  static int GetEdgeTopoEdge(const Kernel& k, int e);
  static int GetTriangleTopoFace(const Kernel& k, int t);
  static void SetEdgeAuxLabel(Kernel& k, int e, int value);
  static void SetTriangleAuxLabel(Kernel& k, int t, int value);
  static void SetTriangleFlagBit(Kernel& k, int t, bool on);
  static int GetEdgeAuxLabel(const Kernel& k, int e);
  static int GetTriangleAuxLabel(const Kernel& k, int t);
  static bool GetTriangleFlagBit(const Kernel& k, int t);

  // Optional arrays: each request returns 0 or -5.
  static int RequestVertexMarks(Kernel& k);
  static int RequestEdgeMarks(Kernel& k);
  static void FreeEdgeMarks(Kernel& k);
  static int RequestFaceMarks(Kernel& k);
  static void FreeFaceMarks(Kernel& k);
  static int RequestTetraMarks(Kernel& k);
  static int RequestEdgeByteMarks(Kernel& k);
  static void FreeEdgeByteMarks(Kernel& k);
  static int RequestFaceByteMarks(Kernel& k);
  static void FreeFaceByteMarks(Kernel& k);
  static int RequestTetraByteMarks(Kernel& k);
  static void FreeTetraByteMarks(Kernel& k);
  static int RequestTetraByteStamps(Kernel& k);
  static void FreeTetraByteStamps(Kernel& k);
  static int RequestEdgeSplitTables(Kernel& k);
  static void FreeEdgeSplitTables(Kernel& k);
  static int RequestTriangleLabels(Kernel& k);
  static void FreeTriangleLabels(Kernel& k);
  static int RequestTetraFlags(Kernel& k);
  static int RequestTetraFaceCache(Kernel& k);
  static void FreeTetraFaceCache(Kernel& k);
  static int ResetTetraVolumeCache(Kernel& k);
  static void FreeTetraVolumeCache(Kernel& k);
  static int ResetTetraQualityCache(Kernel& k);
  static void FreeTetraQualityCache(Kernel& k);
  static int BuildTetraCircumsphereCache(Kernel& k);
  static void FreeTetraCircumsphereCache(Kernel& k);
  static int RequestVertexSizes(Kernel& k);
  static void FreeVertexSizes(Kernel& k);
  static int RequestVertexHandles(Kernel& k) { return RequestVertexSizes(k); }
  static void FreeVertexHandles(Kernel& k) { FreeVertexSizes(k); }
  static int RequestVertexLayerTags(Kernel& k);
  static int RequestVertexLayerOrigins(Kernel& k);
  static int RequestVertexWorkArrayA(Kernel& k) { return RequestVertexLayerTags(k); }
  static int RequestVertexWorkArrayB(Kernel& k) { return RequestVertexLayerOrigins(k); }
  static int RequestVertexMetric(Kernel& k);
  static int RequestMetricCopy(Kernel& k);
  static int RequestEnrichedMetric(Kernel& k);
  static int SyncMetricFromSizeRecords(Kernel& k);
  static void ResetByteStamps(Kernel& k);

  // Metric access.
  static int GetVertexMetric(Kernel& k, int v, double** out);
  static int GetVertexSizeRecord(Kernel& k, int v, VertexSizeRecord** out);
  static int UpdateBackSizes(Kernel& k);

  // Vertex kinds.
  static int CountVerticesOfKind(const Kernel& k, int kind);
  static void RelabelKind7Vertices(Kernel& k, int kind);

  // Stamps: the new stamp, 0 when the mark array is absent.
  static int NewVertexStamp(Kernel& k);
  static int NewTetraStamp(Kernel& k);
  static int SetTetraStamp(Kernel& k, int n);

  static void PrintOperationCounts(Kernel& k, int level);

  // Accessors used by every operator.
  static int VertexKind(const Kernel& k, int v);
  static bool IsVertexDeleted(const Kernel& k, int v);
  static bool IsEdgeDeleted(const Kernel& k, int e);
  static bool IsTriangleDeleted(const Kernel& k, int t);
  static bool IsTetraDeleted(const Kernel& k, int t);
};

}  // namespace kyt::kernel
