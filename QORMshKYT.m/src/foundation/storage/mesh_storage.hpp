#pragma once
// Slot appending, growth, optional arrays, metric access, stamps and per-entity
// attributes of the kernel mesh.
#include <cstddef>

#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"

namespace kyt::kernel {

struct VertexSizeRecord;

// Reallocation of one kernel array (the runtime's realloc through the kernel allocator).
struct LegacyArray {
  // Reallocates `*array` to n elements of `elementSize` bytes and returns the new block;
  // null on failure, the old block staying in place (and in *array). n = 0 frees the
  // array and stores null. The old count is not used.
  static void* Realloc(Kernel& k, void** array, int oldCount, int n, std::size_t elementSize);
};

namespace KernelMesh {
// Appending: the new id, or 0 when the storage cannot grow (nothing changed then).
int AppendVertex(Kernel& k, int kind);
int AppendEdge(Kernel& k);
int AppendTriangle(Kernel& k);
int NewTetra(Kernel& k);
// NewTetra after a ReserveTetrahedra that left room for it (no growth check).
int NewReservedTetra(Kernel& k);
// Retires vertex v: the last slot is dropped (one vertex fewer), any other slot gets the
// deleted bit and counts as one more deleted vertex. Nothing when v is already deleted.
void RetireVertex(Kernel& k, int v);

// Cached measures of tetrahedron t: volume -1e36, quality -2.0, squared circumradius
// -1.0 and centre (0, 0, 0), each when its array exists. InvalidateTetra also resets
// t's four face-triangle cache entries to -1. Operators call it for every tetrahedron
// they create or change (in line: every star and move calls them per tetrahedron).
inline void InvalidateTetraCaches(Kernel& k, int t) {
  MeshStore& m = k.mesh;
  if (m.tetraVolumes) TetraVolume(m, t) = kVolumeNotComputed;
  if (m.tetraQualities) TetraQuality(m, t) = kQualityNotComputed;
  if (m.circumradii2) TetraCircumradius2(m, t) = kRadiusNotComputed;
  if (m.circumcentres) {
    double* c = TetraCircumcentre(m, t);
    c[0] = c[1] = c[2] = 0.0;
  }
}
inline void InvalidateTetra(Kernel& k, int t) {
  InvalidateTetraCaches(k, t);
  MeshStore& m = k.mesh;
  if (m.tetraFaceTriangles) {
    int* f = TetraFaceTriangles(m, t);
    f[0] = f[1] = f[2] = f[3] = -1;
  }
}

// Room for n more entities of a kind: 0 or -5.
int ReserveVertices(Kernel& k, int n);
int ReserveEdges(Kernel& k, int n);
int ReserveFaces(Kernel& k, int n);
int ReserveTetrahedra(Kernel& k, int n);
// Resizes every existing array of each kind whose new size is non-zero; -1 (nothing
// changed) for a size below the kind's count or below 1.
int ReallocEntities(Kernel& k, int nv, int ne, int nf, int nt);

// Per-entity attributes kept beside the block.
int SetTriangleLabel(Kernel& k, int t, int label);
int CopyEdgeAttributes(Kernel& k, int a, int b);
inline int CopyVertexAttributes(Kernel& k, int a, int b) { return CopyEdgeAttributes(k, a, b); }
int CopyTriangleAttributes(Kernel& k, int s, int t);
void SetVertexTopoVertex(Kernel& k, int v, int value);
void SetEdgeTopoEdge(Kernel& k, int e, int value);
void SetTriangleTopoFace(Kernel& k, int t, int value);
void SetEdgeElementIndex(Kernel& k, int e, int value);
void SetTriangleElementIndex(Kernel& k, int t, int value);
void SetVertexElementIndex(Kernel& k, int v, int value);
void SetTetraPersistentId(Kernel& k, int t, int value);
int GetVertexTopoVertex(const Kernel& k, int v);
// The topo edge of edge e and the topo face of triangle t (0 when not set); in line, as
// the recovery and the consolidations read them by the hundred thousand.
inline int GetEdgeTopoEdge(const Kernel& k, int e) {
  const std::vector<int>& v = k.vectors.topoEdge;
  return e >= 1 && static_cast<std::size_t>(e) <= v.size() ? v[e - 1] : 0;
}
inline int GetTriangleTopoFace(const Kernel& k, int t) {
  const std::vector<int>& v = k.vectors.topoFace;
  return t >= 1 && static_cast<std::size_t>(t) <= v.size() ? v[t - 1] : 0;
}
// The index a vertex had in the host mesh it was imported from, for messages that name
// vertices as the caller knows them (0: none, or a vertex the mesher made).
void SetVertexInputNumber(Kernel& k, int v, int number);
int GetVertexInputNumber(const Kernel& k, int v);
// The tracking handles set above (0: none yet, or past the end of the vector).
int GetVertexElementIndex(const Kernel& k, int v);
int GetEdgeElementIndex(const Kernel& k, int e);
int GetTriangleElementIndex(const Kernel& k, int t);
void SetEdgeAuxLabel(Kernel& k, int e, int value);
void SetTriangleAuxLabel(Kernel& k, int t, int value);
void SetTriangleFlagBit(Kernel& k, int t, bool on);
int GetEdgeAuxLabel(const Kernel& k, int e);
int GetTriangleAuxLabel(const Kernel& k, int t);
bool GetTriangleFlagBit(const Kernel& k, int t);
// The caller's coordinates of a vertex. The scaling keeps those it was given for every
// vertex it maps (KeepCallerPoint); VertexCallerPoint returns them bit for bit while they
// still map onto the stored coordinates, and otherwise (a vertex the mesher made or moved)
// converts the stored coordinates back, (stored - offset) / factor on each axis. Every
// coordinate the library reports or writes in the caller's units goes through it; the
// computations keep the stored, normalised ones.
void KeepCallerPoint(Kernel& k, int v, const double* xyz);
void VertexCallerPoint(const Kernel& k, int v, double* xyz);
// The normalised value of a caller coordinate on one axis: x * factor + offset.
inline double NormalisedCoordinate(const MeshStore& m, int axis, double x) {
  return x * m.normFactor[axis] + m.normOffset[axis];
}

// Optional arrays: each request returns 0 or -5.
int RequestVertexMarks(Kernel& k);
int RequestEdgeMarks(Kernel& k);
void FreeEdgeMarks(Kernel& k);
int RequestFaceMarks(Kernel& k);
void FreeFaceMarks(Kernel& k);
int RequestTetraMarks(Kernel& k);
int RequestEdgeByteMarks(Kernel& k);
void FreeEdgeByteMarks(Kernel& k);
int RequestFaceByteMarks(Kernel& k);
void FreeFaceByteMarks(Kernel& k);
int RequestTetraByteMarks(Kernel& k);
void FreeTetraByteMarks(Kernel& k);
int RequestTetraByteStamps(Kernel& k);
void FreeTetraByteStamps(Kernel& k);
int RequestEdgeSplitTables(Kernel& k);
void FreeEdgeSplitTables(Kernel& k);
int RequestTriangleLabels(Kernel& k);
void FreeTriangleLabels(Kernel& k);
int RequestTetraFlags(Kernel& k);
int RequestTetraFaceCache(Kernel& k);
void FreeTetraFaceCache(Kernel& k);
int ResetTetraVolumeCache(Kernel& k);
void FreeTetraVolumeCache(Kernel& k);
int ResetTetraQualityCache(Kernel& k);
void FreeTetraQualityCache(Kernel& k);
int BuildTetraCircumsphereCache(Kernel& k);
void FreeTetraCircumsphereCache(Kernel& k);
int RequestVertexSizes(Kernel& k);
void FreeVertexSizes(Kernel& k);
inline int RequestVertexHandles(Kernel& k) { return RequestVertexSizes(k); }
inline void FreeVertexHandles(Kernel& k) { FreeVertexSizes(k); }
int RequestVertexLayerTags(Kernel& k);
int RequestVertexLayerOrigins(Kernel& k);
inline int RequestVertexWorkArrayA(Kernel& k) { return RequestVertexLayerTags(k); }
inline int RequestVertexWorkArrayB(Kernel& k) { return RequestVertexLayerOrigins(k); }
int RequestVertexMetric(Kernel& k);
int RequestMetricCopy(Kernel& k);
int RequestEnrichedMetric(Kernel& k);
int SyncMetricFromSizeRecords(Kernel& k);
void ResetByteStamps(Kernel& k);

// Metric access.
// GetVertexMetric points *out at v's size (one double) or, on a kernel of metric size 6,
// at its tensor (refreshed from its size record when the records exist); 0, or -1 for
// no metric or an id out of range. The size case is in line (the fill reads sizes by
// the hundred thousand); GetVertexMetricTensor is the tensor case, for an id checked so.
int GetVertexMetricTensor(Kernel& k, int v, double** out);
inline int GetVertexMetric(Kernel& k, int v, double** out) {
  MeshStore& m = k.mesh;
  if (out == nullptr || m.metric == nullptr || v < 1 || v > m.vertexCount) return kFailed;
  // Before initialisation (metric size 0) the array holds one double per vertex.
  if (m.options.metricSize != 6) {
    *out = &VertexIsoSize(m, v);
    return 0;
  }
  return GetVertexMetricTensor(k, v, out);
}
int GetVertexSizeRecord(Kernel& k, int v, VertexSizeRecord** out);
int UpdateBackSizes(Kernel& k);

// Vertex kinds.
int CountVerticesOfKind(const Kernel& k, int kind);
void RelabelKind7Vertices(Kernel& k, int kind);
// Every vertex of kind 1 (armor point outside the input bounds) takes kind 2, its other
// flag bits kept; 0. The new wrap engine's name is ChangeKindOneToTwo.
int ConvertKind1VerticesToKind2(Kernel& k);
inline int ChangeKindOneToTwo(Kernel& k) { return ConvertKind1VerticesToKind2(k); }

// Stamps: the new stamp, 0 when the mark array is absent; past 2,000,000,000 the stamp
// restarts at 0 with the marks 0 to count cleared, then it is incremented and returned.
// The vertex and tetrahedron stamps are in line: every ball and cavity takes one.
int AdvanceStamp(int* marks, int& stamp, int count);
inline int NewVertexStamp(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.vertexMarks == nullptr) return 0;
  return m.vertexStamp > kStampLimit ? AdvanceStamp(m.vertexMarks, m.vertexStamp, m.vertexCount) : ++m.vertexStamp;
}
inline int NewTetraStamp(Kernel& k) {
  MeshStore& m = k.mesh;
  if (m.tetraMarks == nullptr) return 0;
  return m.tetraStamp > kStampLimit ? AdvanceStamp(m.tetraMarks, m.tetraStamp, m.tetraCount) : ++m.tetraStamp;
}
// The triangle stamp: 0 without triangle marks; past 2,000,000,000 the stamp restarts at 0
// with the marks of triangles 0 to T cleared; then it is incremented and returned.
int NextTriangleStamp(Kernel& k);
// The edge stamp likewise over the edge marks.
int NextEdgeStamp(Kernel& k);
int SetTetraStamp(Kernel& k, int n);

void PrintOperationCounts(Kernel& k, int level);

// Accessors used by every operator.
inline int VertexKind(const Kernel& k, int v) { return kernel::VertexKind(k.mesh, v); }
inline bool IsVertexDeleted(const Kernel& k, int v) { return kernel::IsVertexDeleted(k.mesh, v); }
inline bool IsEdgeDeleted(const Kernel& k, int e) { return kernel::IsEdgeDeleted(k.mesh, e); }
inline bool IsTriangleDeleted(const Kernel& k, int t) { return kernel::IsTriangleDeleted(k.mesh, t); }
inline bool IsTetraDeleted(const Kernel& k, int t) { return kernel::IsTetraDeleted(k.mesh, t); }
}  // namespace KernelMesh

}  // namespace kyt::kernel
