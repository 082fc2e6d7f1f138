#pragma once
// The procedural tetrahedral mesh store of one kernel.
//
// Ids are 1-based ints; 0 means none. A plain per-entity array holds entity i at index
// i - 1 and has `capacity` entries; a by-id array (marks, hash links) holds entity i at
// index i and has capacity + 1 entries. Each kind keeps a count (slots in use, live or
// deleted), a capacity and a deleted count. Vertices, edges and triangles are deleted by a
// flag bit; a tetrahedron by writing 0 as its first vertex id. Core arrays exist once a
// kind has capacity; optional arrays are null until requested, so every routine tests
// for presence first. All arrays come from the kernel allocator.
//
// The store holds the fields only. The routines over it are free functions of the open
// namespace `kyt::kernel::KernelMesh`, each concern declaring its own in its own header
// (foundation/mesh/mesh_storage.hpp, foundation/connectivity/*.hpp,
// kernel/operations/cavity/cavity_ops.hpp, ...): `KernelMesh::AppendVertex(kernel, kind)`.
// Each takes the kernel (which embeds this block as `kernel.mesh`) first and returns an
// int code (0, -1, -5) unless stated. A later subsystem adds its routines by opening the
// namespace in a header of its own; nothing here changes for it. A caller includes the
// header of each concern it calls.
#include <cstdint>

#include "foundation/mesh/kernel_options.hpp"
#include "foundation/mesh/mesh_constants.hpp"

namespace kyt::kernel {

struct IntList;
struct KeyTable1;
struct KeyTable2;
struct KeyTable3;
struct LegacyMultiMap;
struct VertexSizeRecord;
struct BucketGrid;
struct SurfaceBucketGrid;
struct BucketGridSearch;
struct ComplexTable;

// Chained hash over edge or triangle ids (buckets by the product of the vertex ids).
struct EntityHash {
  int size;    // bucket count; 0 when not built
  int* heads;  // size ints
  int* next;   // by id: capacity + 1 ints
};

// Singly linked lists with a free list: per owner (edge or vertex) a chain of entries
// holding triangle or edge ids. Entry i lives at index i - 1.
struct OwnerLists {
  int used;
  int capacity;
  int freeHead;
  int* heads;   // by owner id (owner capacity + 1 entries); exists exactly when the lists are built
  int* values;
  int* next;
};

// Hashed scratch sets of entities used by the steps.
struct KernelWorkSets {
  KeyTable3* triangles;
  KeyTable2* edges;
  KeyTable1* vertices;
};

struct MeshStore {
  KernelOptions options;

  // --- vertices
  double* coordinates;       // 3 per vertex
  int vertexCount;
  int vertexCapacity;
  int deletedVertexCount;
  double* metric;            // metricSize per vertex, optional
  double* backSizes;         // metricSize per vertex, optional: background size field
  double* vertexSizes;       // scalar size per vertex; grown with the core arrays
  int* vertexLayerTags;      // optional: boundary-layer tag
  int* vertexLayerOrigins;   // optional: vertex a layer vertex grew from
  std::uint8_t* vertexFlags; // core: kind in bits 0-2, see mesh_constants.hpp
  VertexSizeRecord* sizeRecords;  // optional, anisotropic only
  int* incidentTetraCounts;  // optional
  int largestIncidentCount;

  // --- edges
  int* edgeVertices;         // 2 per edge
  int* edgeSplitVertex;      // optional
  int* edgeSplitUseCount;    // optional
  std::uint8_t* edgeFlags;   // core
  int edgeCount;
  int edgeCapacity;
  int deletedEdgeCount;

  // --- triangles
  int* triangleVertices;     // 3 per triangle
  int* triangleLabels;       // optional
  std::uint8_t* triangleFlags;  // core
  int triangleCount;
  int triangleCapacity;
  int deletedTriangleCount;
  int* triangleSideDomains[2];   // optional: topological domain on each side
  int* triangleSurfaceComplex;   // optional: surface complex of each triangle, 0 for none

  // --- surface grid and its query buffer
  SurfaceBucketGrid* surfaceGrid;
  BucketGridSearch* surfaceGridSearch;

  // --- tetrahedra
  int* tetraVertices;        // 4 per tetra; first id 0 marks a free slot
  int* tetraDomains;         // optional: domain label
  int* tetraNeighbours;      // optional: 4 per tetra, across face k (table B), 0 on the hull
  int* tetraFaceTriangles;   // optional: 4 per tetra, stored triangle on face k, -1 unknown
  int faceCacheReady;        // 0: every face-cache entry must be reset before use
  int* vertexTetra;          // optional, per vertex: one live tetra holding it
  int tetraCount;
  int tetraCapacity;
  int deletedTetraCount;
  std::uint8_t* tetraFlags;  // optional: kTetraLocked
  double* circumcentres;     // optional: 3 per tetra, (0,0,0) when not computed
  double* circumradii2;      // optional: squared radius, -1.0 when not computed
  double* tetraVolumes;      // optional: -1e36 when not computed
  double* tetraQualities;    // optional: -2.0 when not computed

  // --- further fields
  int domainMode;            // kDomainModeNone / Brep / Tetra
  int domainsValid;
  int sizesRepresentation;   // 0 or 1: which size field `metric` holds (the other is in backSizes)
  ComplexTable* surfaceComplexes;
  ComplexTable* volumeComplexes;
  LegacyMultiMap* tessellationMaps[2];
  EntityHash edgeHash;
  EntityHash triangleHash;
  OwnerLists vertexEdges;     // vertex -> edge lists
  OwnerLists edgeTriangles;   // edge -> triangle lists
  int intersectingEdgeCount;
  int intersectingTriangleCount;

  // Normalised coordinates are input * factor + offset.
  double normOffset[3];
  double normFactor[3];      // 1.0 after construction
  double inputBoxOrigin[3];
  double inputBoxSize[3];
  double boxMin[3];          // kernel box: bounds every vertex
  double boxMax[3];

  BucketGrid* vertexGrid;
  BucketGridSearch* vertexGridSearch[2];  // range queries; nearest-point queries

  KeyTable3* triangleKeys;   // faces new tetrahedra must not receive
  KeyTable2* edgeKeys;       // edges new tetrahedra must not receive

  // --- marks and stamps: each stamp just before its array
  int vertexStamp;
  int* vertexMarks;
  int edgeStamp;
  int* edgeMarks;
  int triangleStamp;
  int* triangleMarks;
  int tetraStamp;
  int* tetraMarks;
  std::uint8_t tetraByteStamp;
  std::uint8_t insideStamp, outsideStamp, middleStamp;
  std::uint8_t* tetraByteStamps;
  std::uint8_t tetraByteMark;
  std::uint8_t* tetraByteMarks;
  std::uint8_t triangleByteMark;
  std::uint8_t* triangleByteMarks;
  std::uint8_t edgeByteMark;
  std::uint8_t* edgeByteMarks;

  IntList* scratchList;      // capacity 111, breadth-first queue of point location

  // Face swapping along a segment: two ratios and an iteration count.
  double faceSwapRatioA;     // 0.5
  double faceSwapRatioB;     // 0.25
  int faceSwapIterations;    // 11

  KernelWorkSets workSets;

  OperationCounters counters;
};

}  // namespace kyt::kernel
