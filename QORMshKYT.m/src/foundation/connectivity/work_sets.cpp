/*
 * Maintains two groups of hashed tables in the kernel's mesh, the work sets and the key tables,
 * and derives a volume tolerance from vertex positions. Adding to the work sets cascades
 * downwards: a triangle first adds its sides, and a side first adds its end vertices. Those sets
 * must exist before anything is added, while lookups and clears accept absent ones. The key tables
 * are instead created on demand by ResetKeyTables, which also sizes them from the current triangle
 * count.
 */
#include "foundation/connectivity/work_sets.hpp"

#include <algorithm>

#include "foundation/containers/key_table.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {
namespace {

// Keeps chains short: a set whose count passed its bucket count is rehashed first.
template <class Table>
int Insert(Table* t, const int* key) {
  if (t == nullptr) return kFailed;
  // With 20 buckets, a count of 20 is left alone and a count of 21 leads to 41 buckets. The test
  // precedes the search, so adding a key that is already stored can rehash too.
  if (t->count > t->bucketCount) KYT_CHECK(Table::Rehash(t, 2 * t->bucketCount + 1));
  return Table::FindOrInsert(t, key) != 0 ? kOk : kNoMemory;
}

// Takes the pointer by reference so that a new table lands in the mesh field. Clearing comes
// first, so the rehash meets an empty table.
template <class Table>
int ResetKeyTable(Table*& t, int buckets) {
  if (t == nullptr) {
    t = Table::Create(buckets, buckets);
    return t == nullptr ? kNoMemory : kOk;
  }
  Table::Clear(t);
  return Table::Rehash(t, buckets);
}

}  // namespace

int KernelMesh::CreateWorkSets(Kernel& k, int nv, int ne, int nt) {
  // The pointers are overwritten below, so sets from an earlier call have to be released first.
  FreeWorkSets(k);
  KernelWorkSets& w = k.mesh.workSets;
  // The floor of 10 keeps tables usable for zero or tiny counts: nv = 3 gives 20 buckets, nv = 50
  // gives 100.
  const int bv = 2 * std::max(nv, 10), be = 2 * std::max(ne, 10), bt = 2 * std::max(nt, 10);
  w.vertices = KeyTable1::Create(bv, bv);
  w.edges = KeyTable2::Create(be, be);
  w.triangles = KeyTable3::Create(bt, bt);
  // After a failure the sets that were made stay in the kernel until FreeWorkSets or the next
  // CreateWorkSets.
  return w.vertices && w.edges && w.triangles ? kOk : kNoMemory;
}

int KernelMesh::AddWorkSetVertex(Kernel& k, int v) { return Insert(k.mesh.workSets.vertices, &v); }

int KernelMesh::AddWorkSetEdge(Kernel& k, const int* pair) {
  if (pair == nullptr) return kFailed;
  // Nothing is taken back if a later step fails, so the vertices can be present without their
  // edge.
  KYT_CHECK(AddWorkSetVertex(k, pair[0]));
  KYT_CHECK(AddWorkSetVertex(k, pair[1]));
  return Insert(k.mesh.workSets.edges, pair);
}

int KernelMesh::AddWorkSetEdgeIds(Kernel& k, int a, int b) {
  const int pair[2] = {a, b};
  return AddWorkSetEdge(k, pair);
}

int KernelMesh::AddWorkSetTriangle(Kernel& k, const int* triple) {
  if (triple == nullptr) return kFailed;
  // The modulo closes the loop: {4, 7, 9} adds 4-7, 7-9 and 9-4. Each vertex is offered twice, and
  // the second time its existing entry is found.
  for (int s = 0; s < 3; ++s) KYT_CHECK(AddWorkSetEdgeIds(k, triple[s], triple[(s + 1) % 3]));
  return Insert(k.mesh.workSets.triangles, triple);
}

int KernelMesh::RemoveWorkSetEdge(Kernel& k, const int* pair) {
  if (k.mesh.workSets.edges == nullptr || pair == nullptr) return 0;
  // Only the pair leaves; its vertices and any triangle on this side stay in their sets.
  return KeyTable2::Remove(k.mesh.workSets.edges, pair);
}

int KernelMesh::FindPairInHashTable(const Kernel& k, const int* pair) {
  const KeyTable2* t = k.mesh.workSets.edges;
  return t != nullptr && pair != nullptr ? KeyTable2::Find(t, pair) : 0;
}

// Searches the same vertex set that AddWorkSetVertex fills, without inserting.
int KernelMesh::FindInExclusionTable(const Kernel& k, int v) {
  const KeyTable1* t = k.mesh.workSets.vertices;
  return t != nullptr ? KeyTable1::Find(t, &v) : 0;
}

int KernelMesh::FindTetraFaceInHashTable(const Kernel& k, int t, int face) {
  const KeyTable3* set = k.mesh.workSets.triangles;
  if (set == nullptr) return 0;
  const int* tv = TetraVertices(k.mesh, t);
  // The face table holds corner numbers counted from 1, hence the - 1; face itself is used as the
  // row index unshifted.
  const int key[3] = {tv[kFaceTableB[face][0] - 1], tv[kFaceTableB[face][1] - 1], tv[kFaceTableB[face][2] - 1]};
  return KeyTable3::Find(set, key);
}

void KernelMesh::ClearWorkSets(Kernel& k) {
  KernelWorkSets& w = k.mesh.workSets;
  if (w.vertices) KeyTable1::Clear(w.vertices);
  if (w.edges) KeyTable2::Clear(w.edges);
  if (w.triangles) KeyTable3::Clear(w.triangles);
}

void KernelMesh::FreeWorkSets(Kernel& k) {
  KernelWorkSets& w = k.mesh.workSets;
  KeyTable1::Free(w.vertices);
  KeyTable2::Free(w.edges);
  KeyTable3::Free(w.triangles);
  w.vertices = nullptr;
  w.edges = nullptr;
  w.triangles = nullptr;
}

int KernelMesh::AddEdgeKey(Kernel& k, const int* pair) {
  if (k.mesh.edgeKeys == nullptr || pair == nullptr) return kFailed;
  // Unlike Insert, this never rehashes: the bucket count stays as ResetKeyTables chose it.
  return KeyTable2::FindOrInsert(k.mesh.edgeKeys, pair) != 0 ? kOk : kNoMemory;
}

void KernelMesh::ClearKeyTables(Kernel& k) {
  if (k.mesh.edgeKeys) KeyTable2::Clear(k.mesh.edgeKeys);
  if (k.mesh.triangleKeys) KeyTable3::Clear(k.mesh.triangleKeys);
}

int KernelMesh::ResetKeyTables(Kernel& k) {
  // The + 1 leaves one bucket for a mesh without triangles; 200 triangles give 601.
  const int buckets = 3 * k.mesh.triangleCount + 1;
  KYT_CHECK(ResetKeyTable(k.mesh.edgeKeys, buckets));
  return ResetKeyTable(k.mesh.triangleKeys, buckets);
}

void KernelMesh::FreeKeyTables(Kernel& k) {
  KeyTable2::Free(k.mesh.edgeKeys);
  KeyTable3::Free(k.mesh.triangleKeys);
  k.mesh.edgeKeys = nullptr;
  k.mesh.triangleKeys = nullptr;
}

double KernelMesh::VertexListVolumeTolerance(const Kernel& k, const int* ids, int n) {
  double largest = 0.0;
  if (ids != nullptr && n > 0) {
    double lo[3], hi[3];
    for (int i = 0; i < n; ++i) {
      const double* p = VertexPoint(k.mesh, ids[i]);
      for (int a = 0; a < 3; ++a) {
        lo[a] = i == 0 ? p[a] : std::min(lo[a], p[a]);
        hi[a] = i == 0 ? p[a] : std::max(hi[a], p[a]);
      }
    }
    largest = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  }
  // An extent of 10 gives 1.0. Below an extent of 1 the floor takes over, as it does for an empty
  // list.
  return std::max(0.001, 0.001 * largest * largest * largest);
}

}  // namespace kyt::kernel
