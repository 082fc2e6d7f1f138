#pragma once
// The reusable workspace of vertex insertion: the cavity of the vertex being inserted,
// the tetrahedra that re-fill it, the entities it swallows, and the boundary edge map
// that lets the starring wire every new neighbour without a search.
//
// One workspace per caller, built once and reused for many insertions; its tables keep
// their room between insertions and grow with the largest cavity met.
#include <cstdint>

#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IntList;
struct KeyTable1;
struct KeyTable2;

// One edge of the cavity boundary with the (at most) two boundary faces that hold it.
// Face i of the record is boundary face face[i], whose third vertex (the one off the
// edge) is third[i] and sits at local position slot[i] (2, 3 or 4) of the new tetrahedron
// (v, a, b, c) built on that face. Ten ints.
struct BoundaryEdgeRecord {
  int a, b;
  int third[2];
  int face[2];
  int slot[2];
  int next;  // not used by the open-addressing map (kept 0)
  int uses;  // boundary faces seen holding the edge
};

// One boundary face: its component label and the next face of that component (for the
// connectivity test), and the new tetrahedron the starring built on it.
struct BoundaryFaceRecord {
  int label;
  int next;
  int newTetra;
};

// Refusal reasons of the cavity builder (IndexMap::reason).
enum CavityReason : int {
  kCavityReasonNone = 0,
  kCavityReasonNotLocated = 1,
  kCavityReasonLocatedByteTag = 2,
  kCavityReasonLocatedVertex = 3,
  kCavityReasonLocatedEdge = 4,
  kCavityReasonLocatedTriangle = 5,
  kCavityReasonLocatedLocked = 6,
  kCavityReasonLocatedLabel = 7,
  kCavityReasonLocatedComplex = 8,
  kCavityReasonGivenByteTag = 9,
  kCavityReasonGivenVertex = 10,
  kCavityReasonGivenEdge = 11,
  kCavityReasonGivenTriangle = 12,
  kCavityReasonGivenLocked = 13,
  kCavityReasonGivenLabel = 14,
  kCavityReasonGivenComplex = 15,
  kCavityReasonTooManyFaces = 16,
  kCavityReasonUnrepairable = 17,
  kCavityReasonSeedCutOff = 18,
  kCavityReasonDuplicatePoint = 19,  // the point coincides with a vertex of the mesh
  kCavityReasonStaleCounts = 20,
};

// Bounds of the local pairing of the boundary edges.
inline constexpr int kLocalFaces = 128;
inline constexpr int kLocalVertices = 64;

// Bits of IndexMap::optionsA and optionsB.
inline constexpr std::uint8_t kCavityMetricInSphere = 0x01;        // optionsA
inline constexpr std::uint8_t kCavityCollectSwallowed = 0x01;      // optionsB
inline constexpr std::uint8_t kCavityRecordRejectedFaces = 0x02;   // optionsB

struct IndexMap {
  // Allocates the lists and tables with room for n entries (they grow on demand). n < 1
  // throws KernelException "INM invalid size"; a failed allocation releases everything
  // and throws std::bad_alloc.
  IndexMap(Kernel& kernel, int n);
  ~IndexMap();
  IndexMap(const IndexMap&) = delete;
  IndexMap& operator=(const IndexMap&) = delete;

  Kernel* kernel;
  IntList* cavity;       // the cavity's tetrahedra
  IntList* newTetras;    // filled by the starring, in boundary-face order
  IntList* work;         // location queue, star-shaping re-check stack, connectivity walk
  KeyTable2* edgeKeys;   // 89 buckets; kept for the callers, not used by the cavity
  KeyTable1* swallowedVertices;
  KeyTable1* swallowedEdges;
  KeyTable1* swallowedTriangles;
  KeyTable2* rejectedFaces;  // ordered (tetrahedron, local face) pairs

  int cavityStamp;          // output: tetra mark of every cavity tetrahedron
  int boundaryVertexStamp;  // output: vertex mark of every cavity boundary vertex
  int vertex;               // input: the vertex to insert, already appended
  int initialSize;          // outputs
  int cavitySize;
  int boundaryFaceCount;
  int boundaryEdgeCount;
  int boundaryVertexCount;
  int startTetra;           // input: where point location starts, 0 = anywhere
  double volumeScale;       // input: multiplies the criteria's relative volume
  std::uint8_t byteTag;     // input: only tetrahedra of this byte stamp enter (0 = any)
  std::uint8_t byteMark;    // input: written into the new tetrahedra's byte marks (0 = none)

  // Boundary edge map: records and face records numbered from 1. The map is an
  // open-addressing table of record numbers (0 = empty) of bucketCount slots, a power of
  // two sized per cavity, in an array of bucketCapacity slots.
  int bucketCount;
  int bucketCapacity;
  int edgeCount;
  int edgeCapacity;
  int* buckets;
  BoundaryEdgeRecord* edges;
  int faceCount;
  int faceCapacity;
  BoundaryFaceRecord* faces;

  // Per cavity tetrahedron (in list order), bit f - 1 set when its face f is a boundary
  // face: written by the construction's boundary step, read by the starring.
  std::uint8_t* boundaryMasks;
  int boundaryMaskCapacity;
  // Vertices of the cavity that are on no boundary face (they leave the mesh with it),
  // other than the vertex itself; -1 when the construction did not count them. Written
  // by the boundary step, read by the starring.
  int enclosedVertexCount;

  // Local pairing of the boundary edges. InsertVertex, which stars right after the
  // construction and asks the map nothing in between, sets pairLocally; the construction
  // may then pair the edges of a boundary of at most kLocalFaces faces and kLocalVertices
  // vertices through the local numbers of its vertices instead of filling the edge map
  // (pairedLocally says it did; the edge map is then empty). localTwins[3 k + e] is the
  // boundary face (from 0) across edge e of boundary face k (edges a -> b, b -> c, c -> a
  // of its outward vertices), read by the starring. pairTable holds kLocalVertices^2
  // entries stamped with pairGeneration in their high bits. localVertices holds the
  // boundary vertices by local number (localVertexCount of them), localDegrees the number
  // of boundary faces at each, localFaces the last such face (from 0). With
  // localDegreesNet a degree is less the number of cavity tetrahedra holding the vertex:
  // the change of its incident count, so that the starring takes back the counts of the
  // cavity tetrahedra only at the enclosed vertices.
  bool pairLocally;
  bool pairedLocally;
  bool localDegreesNet;
  std::uint32_t pairGeneration;
  std::uint32_t* pairTable;
  int* localTwins;
  int localVertexCount;
  int* localVertices;
  int* localDegrees;
  int* localFaces;

  int reason;               // output: CavityReason of the last refused construction
  std::uint8_t optionsA;
  std::uint8_t optionsB;

  // Empties the three lists and the four tables of swallowed entities and rejected
  // faces; clears both option bytes, the byte tag, the byte mark and the start tetrahedron.
  static void Clear(IndexMap& map);

  // Registers boundary edge (a, b) of boundary face `face`, whose third vertex sits at
  // `slot` of the new tetrahedron. `fresh` is 1 when the edge was recorded for this face,
  // 0 when the boundary is not a closed manifold at this edge (a third face, or a second
  // face on the same three vertices). 0, -1 (null out-parameter), -5 (growth failed).
  static inline int AddBoundaryEdge(IndexMap& map, int a, int b, int third, int face, int slot, int* fresh);
  // The record number (1-based) of edge (a, b) in either order, 0 when absent.
  static int FindBoundaryEdge(const IndexMap& map, int a, int b);
  // Writes 1 when the boundary faces form one edge-connected component, else 0. Returns 0.
  static int IsBoundaryConnected(IndexMap& map, int* one);

  // First slot probed for the pair (a, b), in either order.
  static int BoundaryBucket(const IndexMap& map, int a, int b) {
    const auto lo = static_cast<std::uint32_t>(a < b ? a : b), hi = static_cast<std::uint32_t>(a < b ? b : a);
    const std::uint64_t h = (lo * 0x9e3779b97f4a7c15ull) ^ (hi * 0xc2b2ae3d27d4eb4full);
    return static_cast<int>((h >> 32) & static_cast<std::uint32_t>(map.bucketCount - 1));
  }
  // Room for one more edge record and for face records up to `face`: each array grows by
  // at least 10000 records at a time; the table doubles when it would pass 3/4 full.
  // 0 or -5.
  static int GrowBoundaryRecords(IndexMap& map, int face);
  // Room for the records of `faces` boundary faces (3 x faces / 2 edges) and the face
  // records 1..faces set up (own label, no next, no new tetrahedron), after a
  // ResetBoundaryMap sized for them: AddReservedEdge may then be used. 0 or -5.
  static int ReserveBoundary(IndexMap& map, int faces);
  // AddBoundaryEdge without the growth and the face-record steps: true when fresh.
  static inline bool AddReservedEdge(IndexMap& map, int a, int b, int third, int face, int slot);
  // Pairs the boundary faces along their edges in two passes, for boundary faces in
  // outward orientation, so that each edge shows up once in each direction. Directed
  // edges are five ints (from, to, third, face, slot): `rising` holds `up` of them with
  // from < to, `falling` holds `down` with from > to. The first pass records the rising
  // ones; the second finds each falling edge's twin. False when an edge has a second
  // face in the same direction, a third face, or no twin (the boundary is then not one
  // closed oriented surface). After a ResetBoundaryMap and a ReserveBoundary for the
  // faces; records as AddReservedEdge makes them.
  static bool PairHalfEdges(IndexMap& map, const int* rising, int up, const int* falling, int down);
  // Empties the map for a cavity of `tetraCount` tetrahedra (the table: the power of two
  // at or above 8 x count + 8 slots). 0 or -5.
  static int ResetBoundaryMap(IndexMap& map, int tetraCount);
};

inline int IndexMap::AddBoundaryEdge(IndexMap& m, int a, int b, int third, int face, int slot, int* fresh) {
  if (fresh == nullptr) return kFailed;
  *fresh = 0;
  if (m.edgeCount >= m.edgeCapacity || face > m.faceCapacity || 4 * (m.edgeCount + 1) > 3 * m.bucketCount) {
    if (GrowBoundaryRecords(m, face) != 0) return kNoMemory;
  }
  while (m.faceCount < face) {
    const int f = ++m.faceCount;
    m.faces[f].label = f;
    m.faces[f].next = 0;
    m.faces[f].newTetra = 0;
  }
  *fresh = AddReservedEdge(m, a, b, third, face, slot) ? 1 : 0;
  return 0;
}

inline bool IndexMap::AddReservedEdge(IndexMap& m, int a, int b, int third, int face, int slot) {
  const int mask = m.bucketCount - 1;
  int at = BoundaryBucket(m, a, b);
  for (int r = m.buckets[at]; r != 0; at = (at + 1) & mask, r = m.buckets[at]) {
    BoundaryEdgeRecord& e = m.edges[r];
    if (!((e.a == a && e.b == b) || (e.a == b && e.b == a))) continue;
    if (++e.uses > 2) return false;
    // Two faces on the same three vertices: the cavity is flat there.
    if (e.third[0] == third) return false;
    e.third[1] = third;
    e.face[1] = face;
    e.slot[1] = slot;
    return true;
  }
  const int r = ++m.edgeCount;
  BoundaryEdgeRecord& e = m.edges[r];
  e.a = a;
  e.b = b;
  e.third[0] = third;
  e.third[1] = 0;
  e.face[0] = face;
  e.face[1] = 0;
  e.slot[0] = slot;
  e.slot[1] = 0;
  e.uses = 1;
  e.next = 0;
  m.buckets[at] = r;
  return true;
}

// The operator workspace of the later steps is this workspace.
using OperatorWorkspace = IndexMap;

// Entry of the ordered pair (key[0], key[1]) in `table` (unlike KeyTable2::FindOrInsert,
// (x, y) and (y, x) are different keys), appended when absent; 0 when growth fails.
int FindOrInsertOrderedPair(KeyTable2* table, const int* key);

}  // namespace kyt::kernel
