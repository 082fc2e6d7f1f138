#pragma once
// The one way into the arrays of the mesh store.
//
// Index convention. Entity ids are 1-based ints, 0 meaning none. Every accessor takes the
// store and an entity id and hides where that id's entries sit:
//   - a per-entity array keeps entity i at index i - 1 (`capacity` entries): the
//     coordinates, flags, sizes and links of vertices, the vertices and flags of edges and
//     triangles, the vertices, neighbours, domains and caches of tetrahedra;
//   - a by-id array keeps entity i at index i (`capacity + 1` entries; index 0 unused):
//     the int marks and byte marks of the four kinds, the byte stamps of tetrahedra and
//     the links of the edge and triangle hashes.
// A row accessor (`TetraVertices`, `TetraNeighbours`, `VertexPoint`, ...) returns a pointer
// to the entity's first entry; the entries of a row are 0-based slots (vertex j, face j of
// table B, coordinate j). A scalar accessor returns a reference to the entity's entry.
// Optional arrays may be null: an accessor reads no presence, the caller tests the array
// first as before. The accessors are found by argument-dependent lookup from any
// namespace: `TetraVertices(k.mesh, t)[j]`.
//
// Only the store's growth and release code and this header spell out the index arithmetic.
#include <cstdint>

#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/mesh/mesh_store.hpp"

namespace kyt::kernel {

// --- vertices (per entity)
inline double* VertexPoint(MeshStore& m, int v) { return m.coordinates + 3L * (v - 1); }
inline const double* VertexPoint(const MeshStore& m, int v) { return m.coordinates + 3L * (v - 1); }
inline std::uint8_t& VertexFlags(MeshStore& m, int v) { return m.vertexFlags[v - 1]; }
inline std::uint8_t VertexFlags(const MeshStore& m, int v) { return m.vertexFlags[v - 1]; }
// metricSize doubles per vertex (1 isotropic, 6 anisotropic).
inline double* VertexMetric(MeshStore& m, int v) { return m.metric + static_cast<long>(m.options.metricSize) * (v - 1); }
inline const double* VertexMetric(const MeshStore& m, int v) {
  return m.metric + static_cast<long>(m.options.metricSize) * (v - 1);
}
// The isotropic size of v: the metric array with one double per vertex (metric size 1,
// and any size other than 6 before the versioned initialisation).
inline double& VertexIsoSize(MeshStore& m, int v) { return m.metric[v - 1]; }
inline double VertexIsoSize(const MeshStore& m, int v) { return m.metric[v - 1]; }
inline double* VertexBackSize(MeshStore& m, int v) { return m.backSizes + static_cast<long>(m.options.metricSize) * (v - 1); }
inline const double* VertexBackSize(const MeshStore& m, int v) {
  return m.backSizes + static_cast<long>(m.options.metricSize) * (v - 1);
}
inline double& VertexSize(MeshStore& m, int v) { return m.vertexSizes[v - 1]; }
inline double VertexSize(const MeshStore& m, int v) { return m.vertexSizes[v - 1]; }
inline int& VertexLayerTag(MeshStore& m, int v) { return m.vertexLayerTags[v - 1]; }
inline int VertexLayerTag(const MeshStore& m, int v) { return m.vertexLayerTags[v - 1]; }
inline int& VertexLayerOrigin(MeshStore& m, int v) { return m.vertexLayerOrigins[v - 1]; }
inline int VertexLayerOrigin(const MeshStore& m, int v) { return m.vertexLayerOrigins[v - 1]; }
// The record type is complete only above this floor: the pointer arithmetic is made where
// the accessor is used.
template <class Store>
inline auto VertexSizeRecordOf(Store& m, int v) -> decltype(m.sizeRecords) { return m.sizeRecords + (v - 1); }
inline int& IncidentTetraCount(MeshStore& m, int v) { return m.incidentTetraCounts[v - 1]; }
inline int IncidentTetraCount(const MeshStore& m, int v) { return m.incidentTetraCounts[v - 1]; }
// One live tetrahedron holding the vertex, 0 for none.
inline int& VertexTetra(MeshStore& m, int v) { return m.vertexTetra[v - 1]; }
inline int VertexTetra(const MeshStore& m, int v) { return m.vertexTetra[v - 1]; }

// --- edges (per entity)
inline int* EdgeVertices(MeshStore& m, int e) { return m.edgeVertices + 2L * (e - 1); }
inline const int* EdgeVertices(const MeshStore& m, int e) { return m.edgeVertices + 2L * (e - 1); }
inline std::uint8_t& EdgeFlags(MeshStore& m, int e) { return m.edgeFlags[e - 1]; }
inline std::uint8_t EdgeFlags(const MeshStore& m, int e) { return m.edgeFlags[e - 1]; }
inline int& EdgeSplitVertex(MeshStore& m, int e) { return m.edgeSplitVertex[e - 1]; }
inline int EdgeSplitVertex(const MeshStore& m, int e) { return m.edgeSplitVertex[e - 1]; }
inline int& EdgeSplitUseCount(MeshStore& m, int e) { return m.edgeSplitUseCount[e - 1]; }
inline int EdgeSplitUseCount(const MeshStore& m, int e) { return m.edgeSplitUseCount[e - 1]; }

// --- triangles (per entity)
inline int* TriangleVertices(MeshStore& m, int t) { return m.triangleVertices + 3L * (t - 1); }
inline const int* TriangleVertices(const MeshStore& m, int t) { return m.triangleVertices + 3L * (t - 1); }
inline std::uint8_t& TriangleFlags(MeshStore& m, int t) { return m.triangleFlags[t - 1]; }
inline std::uint8_t TriangleFlags(const MeshStore& m, int t) { return m.triangleFlags[t - 1]; }
inline int& TriangleLabel(MeshStore& m, int t) { return m.triangleLabels[t - 1]; }
inline int TriangleLabel(const MeshStore& m, int t) { return m.triangleLabels[t - 1]; }
// The topological domain on side 0 (positive) or 1 of the triangle.
inline int& TriangleSideDomain(MeshStore& m, int t, int side) { return m.triangleSideDomains[side][t - 1]; }
inline int TriangleSideDomain(const MeshStore& m, int t, int side) { return m.triangleSideDomains[side][t - 1]; }
inline int& TriangleSurfaceComplex(MeshStore& m, int t) { return m.triangleSurfaceComplex[t - 1]; }
inline int TriangleSurfaceComplex(const MeshStore& m, int t) { return m.triangleSurfaceComplex[t - 1]; }

// --- tetrahedra (per entity)
inline int* TetraVertices(MeshStore& m, int t) { return m.tetraVertices + 4L * (t - 1); }
inline const int* TetraVertices(const MeshStore& m, int t) { return m.tetraVertices + 4L * (t - 1); }
// Across face j (table B), 0 on the hull.
inline int* TetraNeighbours(MeshStore& m, int t) { return m.tetraNeighbours + 4L * (t - 1); }
inline const int* TetraNeighbours(const MeshStore& m, int t) { return m.tetraNeighbours + 4L * (t - 1); }
// The stored triangle on face j, -1 unknown.
inline int* TetraFaceTriangles(MeshStore& m, int t) { return m.tetraFaceTriangles + 4L * (t - 1); }
inline const int* TetraFaceTriangles(const MeshStore& m, int t) { return m.tetraFaceTriangles + 4L * (t - 1); }
inline int& TetraDomain(MeshStore& m, int t) { return m.tetraDomains[t - 1]; }
inline int TetraDomain(const MeshStore& m, int t) { return m.tetraDomains[t - 1]; }
inline std::uint8_t& TetraFlags(MeshStore& m, int t) { return m.tetraFlags[t - 1]; }
inline std::uint8_t TetraFlags(const MeshStore& m, int t) { return m.tetraFlags[t - 1]; }
inline double* TetraCircumcentre(MeshStore& m, int t) { return m.circumcentres + 3L * (t - 1); }
inline const double* TetraCircumcentre(const MeshStore& m, int t) { return m.circumcentres + 3L * (t - 1); }
inline double& TetraCircumradius2(MeshStore& m, int t) { return m.circumradii2[t - 1]; }
inline double TetraCircumradius2(const MeshStore& m, int t) { return m.circumradii2[t - 1]; }
inline double& TetraVolume(MeshStore& m, int t) { return m.tetraVolumes[t - 1]; }
inline double TetraVolume(const MeshStore& m, int t) { return m.tetraVolumes[t - 1]; }
inline double& TetraQuality(MeshStore& m, int t) { return m.tetraQualities[t - 1]; }
inline double TetraQuality(const MeshStore& m, int t) { return m.tetraQualities[t - 1]; }

// --- marks and stamps (by id)
inline int& VertexMark(MeshStore& m, int v) { return m.vertexMarks[v]; }
inline int VertexMark(const MeshStore& m, int v) { return m.vertexMarks[v]; }
inline int& EdgeMark(MeshStore& m, int e) { return m.edgeMarks[e]; }
inline int EdgeMark(const MeshStore& m, int e) { return m.edgeMarks[e]; }
inline int& TriangleMark(MeshStore& m, int t) { return m.triangleMarks[t]; }
inline int TriangleMark(const MeshStore& m, int t) { return m.triangleMarks[t]; }
inline int& TetraMark(MeshStore& m, int t) { return m.tetraMarks[t]; }
inline int TetraMark(const MeshStore& m, int t) { return m.tetraMarks[t]; }
inline std::uint8_t& EdgeByteMark(MeshStore& m, int e) { return m.edgeByteMarks[e]; }
inline std::uint8_t EdgeByteMark(const MeshStore& m, int e) { return m.edgeByteMarks[e]; }
inline std::uint8_t& TriangleByteMark(MeshStore& m, int t) { return m.triangleByteMarks[t]; }
inline std::uint8_t TriangleByteMark(const MeshStore& m, int t) { return m.triangleByteMarks[t]; }
inline std::uint8_t& TetraByteMark(MeshStore& m, int t) { return m.tetraByteMarks[t]; }
inline std::uint8_t TetraByteMark(const MeshStore& m, int t) { return m.tetraByteMarks[t]; }
inline std::uint8_t& TetraByteStamp(MeshStore& m, int t) { return m.tetraByteStamps[t]; }
inline std::uint8_t TetraByteStamp(const MeshStore& m, int t) { return m.tetraByteStamps[t]; }
// Asks the caches for what a walk reads of t's neighbours next: their vertex and neighbour
// records, and their marks and byte stamps when asked for (and kept). A hull side (0)
// only fetches a line that is never read.
inline void PrefetchNeighbourRecords(const MeshStore& m, int t, bool marks, bool stamps) {
  const int* around = TetraNeighbours(m, t);
  for (int f = 0; f < 4; ++f) {
    const int n = around[f];
    __builtin_prefetch(TetraVertices(m, n));
    __builtin_prefetch(TetraNeighbours(m, n));
    if (marks) __builtin_prefetch(m.tetraMarks + n);
    if (stamps && m.tetraByteStamps != nullptr) __builtin_prefetch(m.tetraByteStamps + n);
  }
}

// --- deletion and kinds
inline int VertexKind(const MeshStore& m, int v) { return m.vertexFlags[v - 1] & kVertexKindMask; }
inline bool IsVertexDeleted(const MeshStore& m, int v) { return (m.vertexFlags[v - 1] & kVertexDeleted) != 0; }
inline bool IsEdgeDeleted(const MeshStore& m, int e) { return (m.edgeFlags[e - 1] & kEdgeDeleted) != 0; }
inline bool IsTriangleDeleted(const MeshStore& m, int t) { return (m.triangleFlags[t - 1] & kTriangleDeleted) != 0; }
// A free tetrahedron slot holds 0 as its first vertex.
inline bool IsTetraDeleted(const MeshStore& m, int t) { return m.tetraVertices[4L * (t - 1)] == 0; }
inline bool IsSurfaceVertex(const MeshStore& m, int v) { return VertexKind(m, v) == kKindSurface; }
inline bool IsFrozenVertex(const MeshStore& m, int v) { return (m.vertexFlags[v - 1] & kVertexFrozen) != 0; }
// A locked tetrahedron; none is locked without the flag array.
inline bool IsLockedTetra(const MeshStore& m, int t) {
  return m.tetraFlags != nullptr && (m.tetraFlags[t - 1] & kTetraLocked) != 0;
}
// A live entity: an id in the kind's range whose slot is not deleted (0 and ids past the
// count, as a lookup or a neighbour slot may give, are not live).
inline bool IsLiveVertex(const MeshStore& m, int v) { return v >= 1 && v <= m.vertexCount && !IsVertexDeleted(m, v); }
inline bool IsLiveTetra(const MeshStore& m, int t) { return t >= 1 && t <= m.tetraCount && !IsTetraDeleted(m, t); }
inline bool IsLiveEdge(const MeshStore& m, int e) { return e >= 1 && e <= m.edgeCount && !IsEdgeDeleted(m, e); }
inline bool IsLiveTriangle(const MeshStore& m, int t) {
  return t >= 1 && t <= m.triangleCount && !IsTriangleDeleted(m, t);
}

}  // namespace kyt::kernel
