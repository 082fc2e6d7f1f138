// The insertion workspace: construction, reset and the boundary edge map.
#include "kernel/operations/cavity/index_map.hpp"

#include <algorithm>
#include <cstdint>
#include <new>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"

namespace kyt::kernel {

namespace {

// Builds the reusable workspace and runs its boundary map, an open-addressing table whose slots
// hold the numbers of edge records. Numbers start at 1, so 0 can mean an empty slot, no face or no
// result. ResetBoundaryMap has to size and clear the slots before edges are entered;
// ReserveBoundary then makes room for a known number of faces, which PairHalfEdges relies on,
// while GrowBoundaryRecords serves edges added one by one. FindBoundaryEdge and
// IsBoundaryConnected read the resulting records. Growth failures come back as kNoMemory, and only
// the constructor throws.
constexpr int kFirstBuckets = 1024;
constexpr int kEdgeKeyBuckets = 89;
constexpr int kRejectedFaceSize = 101;
// A construction swallows a few hundred vertices, edges or triangles at most: past this
// many buckets a table only costs the clearing of a larger array when the map is made.
constexpr int kMostSwallowedBuckets = 4096;
// Records grow by at least this many at a time.
constexpr int kRecordGrowth = 10000;

// Index 0 is unused, hence one element more than the capacity. From capacity 1000 with 1001
// needed, the new capacity is 11000. Pointer and capacity change only once the resize has
// succeeded.
template <class T>
bool GrowRecords(T*& records, int& capacity, int needed) {
  const int n = std::max(needed, capacity + kRecordGrowth);
  T* grown = Allocator::Resize(records, static_cast<std::size_t>(n) + 1);
  if (grown == nullptr) return false;
  records = grown;
  capacity = n;
  return true;
}

// Shared by the destructor and the constructor's failure path, where some pointers may still be
// null. localDegrees and localFaces are missing because they point into the localVertices block;
// the kernel is not owned.
void ReleaseAll(IndexMap& m) {
  IntList::Free(m.cavity);
  IntList::Free(m.newTetras);
  IntList::Free(m.work);
  KeyTable2::Free(m.edgeKeys);
  KeyTable1::Free(m.swallowedVertices);
  KeyTable1::Free(m.swallowedEdges);
  KeyTable1::Free(m.swallowedTriangles);
  KeyTable2::Free(m.rejectedFaces);
  Allocator::Free(m.buckets);
  Allocator::Free(m.edges);
  Allocator::Free(m.faces);
  Allocator::Free(m.boundaryMasks);
  Allocator::Free(m.pairTable);
  Allocator::Free(m.localTwins);
  Allocator::Free(m.localVertices);
}

}  // namespace

IndexMap::IndexMap(Kernel& k, int n)
    : kernel(&k),
      cavity(nullptr),
      newTetras(nullptr),
      work(nullptr),
      edgeKeys(nullptr),
      swallowedVertices(nullptr),
      swallowedEdges(nullptr),
      swallowedTriangles(nullptr),
      rejectedFaces(nullptr),
      cavityStamp(0),
      boundaryVertexStamp(0),
      vertex(0),
      initialSize(0),
      cavitySize(0),
      boundaryFaceCount(0),
      boundaryEdgeCount(0),
      boundaryVertexCount(0),
      startTetra(0),
      volumeScale(0.0),
      byteTag(0),
      byteMark(0),
      bucketCount(0),
      bucketCapacity(kFirstBuckets),
      edgeCount(0),
      edgeCapacity(0),
      buckets(nullptr),
      edges(nullptr),
      faceCount(0),
      faceCapacity(0),
      faces(nullptr),
      boundaryMasks(nullptr),
      boundaryMaskCapacity(0),
      enclosedVertexCount(-1),
      pairLocally(false),
      pairedLocally(false),
      localDegreesNet(false),
      pairGeneration(0),
      pairTable(nullptr),
      localTwins(nullptr),
      localVertexCount(0),
      localVertices(nullptr),
      localDegrees(nullptr),
      localFaces(nullptr),
      reason(0),
      optionsA(0),
      optionsB(0) {
  if (n < 1) throw KernelException("INM invalid size");
  // The slots are not cleared here: each construction clears the ones it uses.
  buckets = Allocator::Alloc<int>(kFirstBuckets);
  edges = Allocator::Alloc<BoundaryEdgeRecord>(static_cast<std::size_t>(n) + 1);
  faces = Allocator::Alloc<BoundaryFaceRecord>(static_cast<std::size_t>(n) + 1);
  cavity = IntList::Create(n);
  newTetras = IntList::Create(n);
  work = IntList::Create(n);
  edgeKeys = KeyTable2::Create(kEdgeKeyBuckets, kEdgeKeyBuckets);
  // Only the bucket count is capped: n = 100000 gives 4096 buckets, while n itself is still passed
  // as the second argument.
  const int swallowedBuckets = std::min(n, kMostSwallowedBuckets);
  swallowedVertices = KeyTable1::Create(swallowedBuckets, n);
  swallowedEdges = KeyTable1::Create(swallowedBuckets, n);
  swallowedTriangles = KeyTable1::Create(swallowedBuckets, n);
  rejectedFaces = KeyTable2::Create(kRejectedFaceSize, kRejectedFaceSize);
  pairTable = Allocator::Alloc<std::uint32_t>(static_cast<std::size_t>(kLocalVertices) * kLocalVertices);
  localTwins = Allocator::Alloc<int>(3 * static_cast<std::size_t>(kLocalFaces));
  // One block of 3 x 64 = 192 ints, cut into vertices, degrees and faces by the two offsets below.
  localVertices = Allocator::Alloc<int>(3 * static_cast<std::size_t>(kLocalVertices));
  if (pairTable != nullptr) std::fill(pairTable, pairTable + kLocalVertices * kLocalVertices, 0u);
  if (localVertices != nullptr) {
    localDegrees = localVertices + kLocalVertices;
    localFaces = localDegrees + kLocalVertices;
  }
  if (pairTable == nullptr || localTwins == nullptr || localVertices == nullptr || buckets == nullptr || edges == nullptr || faces == nullptr || cavity == nullptr || newTetras == nullptr ||
      work == nullptr || edgeKeys == nullptr || swallowedVertices == nullptr || swallowedEdges == nullptr ||
      swallowedTriangles == nullptr || rejectedFaces == nullptr) {
    // A constructor that throws never gets its destructor run, so whatever was obtained must be
    // released here.
    ReleaseAll(*this);
    throw std::bad_alloc();
  }
  edgeCapacity = n;
  faceCapacity = n;
}

IndexMap::~IndexMap() { ReleaseAll(*this); }

// Leaves the boundary map, edgeKeys, volumeScale and the vertex as they are; the map is emptied by
// ResetBoundaryMap.
void IndexMap::Clear(IndexMap& m) {
  IntList::Clear(m.cavity);
  IntList::Clear(m.newTetras);
  IntList::Clear(m.work);
  if (m.swallowedVertices) KeyTable1::Clear(m.swallowedVertices);
  if (m.swallowedEdges) KeyTable1::Clear(m.swallowedEdges);
  if (m.swallowedTriangles) KeyTable1::Clear(m.swallowedTriangles);
  if (m.rejectedFaces) KeyTable2::Clear(m.rejectedFaces);
  m.optionsA = 0;
  m.optionsB = 0;
  m.byteTag = 0;
  m.byteMark = 0;
  m.startTetra = 0;
}

namespace {

// Room for n slots in the table array (its contents are not kept).
bool ReserveBuckets(IndexMap& m, long n) {
  if (n <= m.bucketCapacity) return true;
  // 2^30 is the largest power of two an int holds, and bucketCount must be both.
  if (n > (1L << 30)) return false;
  int* grown = Allocator::Alloc<int>(static_cast<std::size_t>(n));
  if (grown == nullptr) return false;
  // The old array goes only after the new one exists, so a failure leaves the current table
  // usable. On success the caller must fill the slots again.
  Allocator::Free(m.buckets);
  m.buckets = grown;
  m.bucketCapacity = static_cast<int>(n);
  return true;
}

}  // namespace

int IndexMap::ResetBoundaryMap(IndexMap& m, int tetraCount) {
  // A tetrahedron has 4 faces, so n of them bound at most 4n faces and 6n edges, which stays under
  // 3/4 of 8n + 8 slots. For 10 tetrahedra, 88 are wanted and 128 taken; a negative count is
  // treated as 0.
  const long wanted = 8L * std::max(tetraCount, 0) + 8;
  long slots = 16;
  while (slots < wanted) slots *= 2;
  m.edgeCount = 0;
  m.faceCount = 0;
  if (!ReserveBuckets(m, slots)) {
    // With no slots, FindBoundaryEdge answers 0 at once instead of probing stale numbers.
    m.bucketCount = 0;
    return kNoMemory;
  }
  m.bucketCount = static_cast<int>(slots);
  // Clears just the slots in use, so a small cavity does not pay for the largest one met earlier.
  std::fill(m.buckets, m.buckets + m.bucketCount, 0);
  return 0;
}

int IndexMap::GrowBoundaryRecords(IndexMap& m, int face) {
  if (m.edgeCount >= m.edgeCapacity && !GrowRecords(m.edges, m.edgeCapacity, m.edgeCount + 1)) return kNoMemory;
  if (face > m.faceCapacity && !GrowRecords(m.faces, m.faceCapacity, face)) return kNoMemory;
  // Probing stops only at an empty slot, so the table must never fill up. With 16 slots the 12th
  // record still fits (48 > 48 is false); the 13th doubles the table.
  if (4L * (m.edgeCount + 1) > 3L * m.bucketCount) {
    // Twice the slots (16 for a map never reset), every record placed again.
    const long slots = m.bucketCount > 0 ? 2L * m.bucketCount : 16;
    if (!ReserveBuckets(m, slots)) return kNoMemory;
    m.bucketCount = static_cast<int>(slots);
    std::fill(m.buckets, m.buckets + m.bucketCount, 0);
    const int mask = m.bucketCount - 1;
    // Slots depend on the mask and must be recomputed, but records keep their numbers. As they are
    // distinct edges, the first empty slot will do without comparing keys.
    for (int r = 1; r <= m.edgeCount; ++r) {
      int slot = BoundaryBucket(m, m.edges[r].a, m.edges[r].b);
      while (m.buckets[slot] != 0) slot = (slot + 1) & mask;
      m.buckets[slot] = r;
    }
  }
  return 0;
}

int IndexMap::ReserveBoundary(IndexMap& m, int faces) {
  // In a closed triangulated surface each edge is shared by two faces: 4 faces have 6 edges, and 7
  // records are reserved. The slots are not enlarged here.
  const int edges = 3 * faces / 2 + 1;
  if (edges > m.edgeCapacity && !GrowRecords(m.edges, m.edgeCapacity, edges)) return kNoMemory;
  if (faces > m.faceCapacity && !GrowRecords(m.faces, m.faceCapacity, faces)) return kNoMemory;
  // Face records already counted keep their contents.
  for (int f = m.faceCount + 1; f <= faces; ++f) m.faces[f] = BoundaryFaceRecord{f, 0, 0};
  if (faces > m.faceCount) m.faceCount = faces;
  return 0;
}

// Capacity is not checked in either pass. A false return leaves the records made so far in the
// map, so it needs a reset before reuse.
bool IndexMap::PairHalfEdges(IndexMap& m, const int* rising, int up, const int* falling, int down) {
  const int mask = m.bucketCount - 1;
  for (int i = 0; i < up; ++i) {
    const int* h = rising + 5 * i;
    int at = BoundaryBucket(m, h[0], h[1]);
    // When no match is found, the loop ends with `at` on the empty slot where the new record's
    // number goes.
    for (int r = m.buckets[at]; r != 0; at = (at + 1) & mask, r = m.buckets[at]) {
      const BoundaryEdgeRecord& e = m.edges[r];
      if (e.a == h[0] && e.b == h[1]) return false;  // the same direction twice
    }
    const int r = ++m.edgeCount;
    m.edges[r] = BoundaryEdgeRecord{h[0], h[1], {h[2], 0}, {h[3], 0}, {h[4], 0}, 0, 1};
    m.buckets[at] = r;
  }
  for (int i = 0; i < down; ++i) {
    const int* h = falling + 5 * i;
    int at = BoundaryBucket(m, h[0], h[1]);
    int r = m.buckets[at];
    // The twin is stored with its ends swapped: falling (7, 3) looks for record (3, 7). Both start
    // at the same slot because BoundaryBucket orders the pair first.
    while (r != 0 && !(m.edges[r].a == h[1] && m.edges[r].b == h[0])) {
      at = (at + 1) & mask;
      r = m.buckets[at];
    }
    if (r == 0) return false;  // no twin
    BoundaryEdgeRecord& e = m.edges[r];
    // Two uses mean the twin is already taken; an equal third vertex means both faces lie on the
    // same three vertices.
    if (e.uses >= 2 || e.third[0] == h[2]) return false;
    e.uses = 2;
    e.third[1] = h[2];
    e.face[1] = h[3];
    e.slot[1] = h[4];
  }
  return true;
}

int IndexMap::FindBoundaryEdge(const IndexMap& m, int a, int b) {
  if (m.bucketCount <= 0) return 0;
  const int mask = m.bucketCount - 1;
  for (int slot = BoundaryBucket(m, a, b), r = m.buckets[slot]; r != 0; slot = (slot + 1) & mask, r = m.buckets[slot]) {
    const BoundaryEdgeRecord& e = m.edges[r];
    if ((e.a == a && e.b == b) || (e.a == b && e.b == a)) return r;
  }
  return 0;
}

// Merges faces across shared edges, overwriting label and next but not newTetra. No faces at all
// counts as not connected.
int IndexMap::IsBoundaryConnected(IndexMap& m, int* one) {
  if (one == nullptr) return kFailed;
  BoundaryFaceRecord* f = m.faces;
  for (int i = 1; i <= m.faceCount; ++i) {
    f[i].label = i;
    f[i].next = 0;
  }
  // Each component is a list headed by its label face; joining relabels the larger
  // label's faces and splices its list behind the smaller label's head.
  for (int r = 1; r <= m.edgeCount; ++r) {
    const BoundaryEdgeRecord& e = m.edges[r];
    // An edge with a single face joins nothing.
    if (e.face[1] == 0) continue;
    int lo = f[e.face[0]].label, hi = f[e.face[1]].label;
    if (lo == hi) continue;
    if (lo > hi) std::swap(lo, hi);
    int last = hi;
    for (int x = hi; x != 0; x = f[x].next) {
      f[x].label = lo;
      last = x;
    }
    // With lists 1 -> 4 and 2 -> 5, joining gives 1 -> 2 -> 5 -> 4. The smaller label stays at the
    // head, so a label is always the lowest face number of its component.
    f[last].next = f[lo].next;
    f[lo].next = hi;
  }
  int components = 0;
  // Just the head of a component has its own number as label, so this counts components.
  for (int i = 1; i <= m.faceCount; ++i) components += f[i].label == i ? 1 : 0;
  *one = components == 1 ? 1 : 0;
  return 0;
}

// Null arguments also return 0, the same answer as failed growth.
int FindOrInsertOrderedPair(KeyTable2* table, const int* key) {
  if (table == nullptr || key == nullptr) return 0;
  // Either order shares a bucket, so the ordered match is a walk of the chain.
  if (table->bucketCount > 0 && table->heads != nullptr) {
    for (int e = table->heads[KeyBucketProduct(key, 2, table->bucketCount)]; e != 0; e = table->next[e]) {
      if (table->keys[2 * e] == key[0] && table->keys[2 * e + 1] == key[1]) return e;
    }
  } else {
    // Without buckets, the entries are scanned in order; entry e keeps its key at 2e and 2e + 1.
    for (int e = 1; e <= table->count; ++e) {
      if (table->keys[2 * e] == key[0] && table->keys[2 * e + 1] == key[1]) return e;
    }
  }
  // Reached only when the exact order is absent: a stored (5, 3) does not stop (3, 5) from being
  // added.
  return KeyTable2::InsertNoThrow(table, key);
}

}  // namespace kyt::kernel
