/*
 * Finds edges and triangles by their vertex ids through two chained hash tables kept in the mesh
 * store, and builds those tables from the stored entities. A lookup turns the ids into a bucket,
 * then follows the chain of entity ids until the vertices match or the id is 0. The build fills
 * the tables while it searches them, which is how duplicates come to light. Its order matters:
 * edges are merged first, then triangles, then missing faces are made, and last the missing sides
 * of all live triangles. Owner lists that already exist are updated along the way.
 */
#include "foundation/connectivity/edge_face_hashes.hpp"

#include <algorithm>
#include <new>
#include <vector>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/topology/composite_records.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel {
namespace {

bool Usable(const EntityHash& h) { return h.size >= 1 && h.heads != nullptr && h.next != nullptr; }

// The bucket comes from the product of the ids, so it doesn't depend on their order: (3,7) and
// (7,3) both give 21 and, with 122 buckets, land in bucket 21. So does (1,21), which is why
// lookups still compare the vertices.
int Bucket(const int* key, int width, int size) { return static_cast<int>(KeyBucketProduct(key, width, size)); }

bool EdgeMatches(const int* ev, const int* pair) {
  return (ev[0] == pair[0] && ev[1] == pair[1]) || (ev[0] == pair[1] && ev[1] == pair[0]);
}

// Same ints in any order (a triple of distinct ids, or any multiset).
bool TriangleMatches(const int* tv, const int* key) {
  int a = key[0], b = key[1], c = key[2];
  int x = tv[0], y = tv[1], z = tv[2];
  // Pairs x with one equal key entry and compares the other two in both orders. Stopping at the
  // first equal entry is enough even with repeats: (5,2,5) against key (5,5,2) takes a, then finds
  // y == c and z == b.
  if (x == a) return (y == b && z == c) || (y == c && z == b);
  if (x == b) return (y == a && z == c) || (y == c && z == a);
  if (x == c) return (y == a && z == b) || (y == b && z == a);
  return false;
}

void FreeHash(EntityHash& h) {
  Allocator::Free(h.heads);
  Allocator::Free(h.next);
  // Null pointers and size 0 make Usable false, so later lookups return 0 and inserts do nothing
  // instead of following released arrays.
  h.heads = nullptr;
  h.next = nullptr;
  h.size = 0;
}

// The link is stored under the entity's own id, so an id can be in one chain only once. Pushing an
// id that is already the head would make next[id] point to itself, and a walk along the chain
// would not end.
void Push(EntityHash& h, int bucket, int id) {
  h.next[id] = h.heads[bucket];
  h.heads[bucket] = id;
}

void Unlink(EntityHash& h, int bucket, int id) {
  // A prev of 0 means that cur is still the head, as 0 is no entity id. With the chain 9, 4, 2,
  // removing 4 sets next[9] to 2 and next[4] to 0; removing 9 moves the head to 4.
  int prev = 0;
  for (int cur = h.heads[bucket]; cur != 0; prev = cur, cur = h.next[cur]) {
    if (cur != id) continue;
    if (prev == 0) {
      h.heads[bucket] = h.next[cur];
    } else {
      h.next[prev] = h.next[cur];
    }
    h.next[cur] = 0;
    return;
  }
}

// Allocates one hash afresh; false (and nothing kept) when memory runs out.
bool AllocateHash(EntityHash& h, long buckets, long entries) {
  FreeHash(h);
  h.heads = Allocator::AllocZeroed<int>(static_cast<std::size_t>(buckets));
  h.next = Allocator::AllocZeroed<int>(static_cast<std::size_t>(entries));
  if (h.heads == nullptr || h.next == nullptr) {
    FreeHash(h);
    return false;
  }
  h.size = static_cast<int>(buckets);
  return true;
}

// The last slot is given back by lowering the count; a slot further down is only flagged and
// counted, so that the ids of the other edges stay as they are. Loops over edges must therefore
// test kEdgeDeleted.
void DeleteEdgeSlot(MeshStore& m, int e) {
  if (e == m.edgeCount) {
    --m.edgeCount;
  } else {
    ++m.deletedEdgeCount;
    EdgeFlags(m, e) |= kEdgeDeleted;
  }
}

void DeleteTriangleSlot(MeshStore& m, int t) {
  if (t == m.triangleCount) {
    --m.triangleCount;
  } else {
    ++m.deletedTriangleCount;
    TriangleFlags(m, t) |= kTriangleDeleted;
  }
}

// The "ref" of the domain record a tetra's label names, 0 when the label names none.
int DomainRef(const Kernel& k, int t) {
  if (k.mesh.tetraDomains == nullptr) return 0;
  const TopoRecord* d = TopoModel::Domain(k, TetraDomain(k.mesh, t));
  return d ? d->ref : 0;
}

// A duplicate found by the builder leaves every list that exists without it.
void DropDuplicateEdgeFromLists(Kernel& k, int survivor, int dup) {
  MeshStore& m = k.mesh;
  const int* ev = EdgeVertices(m, dup);
  // The survivor has the same two end vertices, so here only the entries of the duplicate have to
  // go.
  if (KernelMesh::HasVertexEdgeLists(k)) {
    KernelMesh::RemoveVertexEdge(k, ev[0], dup);
    KernelMesh::RemoveVertexEdge(k, ev[1], dup);
  }
  if (KernelMesh::HasEdgeTriangleLists(k)) {
    // Entry 1 is read again after each removal, so the loop ends when the duplicate's list is
    // empty. Each triangle moves to the survivor unless it is listed there already, which keeps a
    // triangle from being counted twice on one edge.
    while (int t = KernelMesh::GetEdgeTriangle(k, dup, 1)) {
      KernelMesh::RemoveEdgeTriangle(k, dup, t);
      bool present = false;
      for (int i = 1, n = KernelMesh::CountEdgeTriangles(k, survivor); i <= n && !present; ++i) {
        present = KernelMesh::GetEdgeTriangle(k, survivor, i) == t;
      }
      if (!present && KernelMesh::AddEdgeTriangle(k, survivor, t) == 0) throw std::bad_alloc();
    }
  }
}

// Relies on the edges having been merged before: the triangle entries of duplicate edges have by
// then moved to the surviving edge, and the entry for this triangle is taken out there.
void DropDuplicateTriangleFromLists(Kernel& k, int dup) {
  if (!KernelMesh::HasEdgeTriangleLists(k)) return;
  const int* tv = TriangleVertices(k.mesh, dup);
  for (int s = 1; s <= 3; ++s) {
    const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, tv[kTriangleSides[s][0] - 1], tv[kTriangleSides[s][1] - 1]);
    if (e != 0) KernelMesh::RemoveEdgeTriangle(k, e, dup);
  }
}

// Tallies for the two log lines of the build; no decision depends on them.
struct BuildCounts {
  int duplicateEdges = 0;
  int duplicateFaces = 0;
  int implicitEdges = 0;
  int implicitFaces = 0;
};

// Looks each edge up before hashing it, so the lowest id of a vertex pair is the one that stays.
// If edge 2 is (5,8) and edge 6 is (8,5), the lookup for 6 returns 2, and 6 is merged into it and
// deleted. The loop reads edgeCount afresh each time because deleting the last slot lowers it.
void MergeDuplicateEdges(Kernel& k, BuildCounts& n) {
  MeshStore& m = k.mesh;
  for (int e = 1; e <= m.edgeCount; ++e) {
    if (EdgeFlags(m, e) & kEdgeDeleted) continue;
    // Cleared on every live edge here and set again by CreateImplicitEdges, so that a mark left
    // from triangles that are gone doesn't last.
    EdgeFlags(m, e) &= static_cast<std::uint8_t>(~kEdgeTriangleSide);
    const int f = KernelMesh::FindEdge(k, EdgeVertices(m, e));
    if (f == 0) {
      KernelMesh::HashEdge(k, e);
      continue;
    }
    ++n.duplicateEdges;
    KernelMesh::MergeEdgeTopoEdges(k, f, e);
    // One explicit copy is enough to make the survivor explicit, whichever of the two came first.
    if ((EdgeFlags(m, f) & kEdgeImplicit) && !(EdgeFlags(m, e) & kEdgeImplicit)) {
      EdgeFlags(m, f) &= static_cast<std::uint8_t>(~kEdgeImplicit);
    }
    DropDuplicateEdgeFromLists(k, f, e);
    DeleteEdgeSlot(m, e);
  }
}

void MergeDuplicateTriangles(Kernel& k, BuildCounts& n) {
  MeshStore& m = k.mesh;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (TriangleFlags(m, t) & kTriangleDeleted) continue;
    const int f = KernelMesh::FindTriangle(k, TriangleVertices(m, t));
    if (f == 0) {
      KernelMesh::HashTriangle(k, t);
      continue;
    }
    ++n.duplicateFaces;
    KernelMesh::MergeTriangleTopoFaces(k, f, t);
    if ((TriangleFlags(m, f) & kTriangleImplicit) && !(TriangleFlags(m, t) & kTriangleImplicit)) {
      TriangleFlags(m, f) &= static_cast<std::uint8_t>(~kTriangleImplicit);
    }
    // In this mode the survivor's side domains become 0 whatever the two copies held;
    // IsTriangleValid treats 0 as no domain.
    if (m.domainMode == kDomainModeBrep) {
      if (m.triangleSideDomains[0]) TriangleSideDomain(m, f, 0) = 0;
      if (m.triangleSideDomains[1]) TriangleSideDomain(m, f, 1) = 0;
    }
    DropDuplicateTriangleFromLists(k, t);
    DeleteTriangleSlot(m, t);
  }
}

// TETRA mode: every face between tetrahedra of different domain refs, and every hull
// face, becomes an implicit triangle unless it is stored already or touches a box corner.
void CreateImplicitFaces(Kernel& k, BuildCounts& n) {
  MeshStore& m = k.mesh;
  if (m.tetraNeighbours == nullptr) CheckLegacyError(k, KernelMesh::BuildTetraNeighbours(k));
  for (int t = 1; t <= m.tetraCount; ++t) {
    const int* tv = TetraVertices(m, t);
    if (tv[0] == 0) continue;
    for (int face = 1; face <= 4; ++face) {
      const int other = TetraNeighbours(m, t)[face - 1];
      // A neighbour of 0 is the hull and always goes on. Otherwise the refs are compared, not the
      // domain labels: two different domains that both have ref 7 get no face between them.
      if (other != 0 && DomainRef(k, t) == DomainRef(k, other)) continue;
      // Local face k is opposite vertex k in both tables, so the neighbour across table
      // B's face k is the neighbour across table A's face k.
      const int fv[3] = {tv[kFaceTableA[face][0] - 1], tv[kFaceTableA[face][1] - 1], tv[kFaceTableA[face][2] - 1]};
      // An interface is met once from each of its two tetrahedra. The triangle made at the first
      // visit is hashed at once below, so that the second visit can find it.
      if (KernelMesh::FindTriangleOfSurfaceVertexArray(k, fv) != 0) continue;
      if (KernelMesh::VertexKind(k, fv[0]) == kKindBoxCorner || KernelMesh::VertexKind(k, fv[1]) == kKindBoxCorner ||
          KernelMesh::VertexKind(k, fv[2]) == kKindBoxCorner) {
        continue;
      }
      ++n.implicitFaces;
      const int nt = KernelMesh::AppendTriangle(k);
      if (nt == 0) throw std::bad_alloc();
      // Read again after the append; fv holds copies of the ids and needs no such care.
      tv = TetraVertices(m, t);
      for (int i = 0; i < 3; ++i) {
        TriangleVertices(m, nt)[i] = fv[i];
        std::uint8_t& flags = VertexFlags(m, fv[i]);
        // Replaces only the kind bits of the vertex and keeps its other flags.
        flags = static_cast<std::uint8_t>((flags & ~kVertexKindMask) | kKindSurface);
      }
      TriangleFlags(m, nt) |= kTriangleImplicit;
      KernelMesh::HashTriangle(k, nt);
    }
  }
}

// Triangles from `firstNew` on were made by this build: lists that exist must learn them.
void CreateImplicitEdges(Kernel& k, BuildCounts& n, int firstNew) {
  MeshStore& m = k.mesh;
  const bool lists = KernelMesh::HasEdgeTriangleLists(k);
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (TriangleFlags(m, t) & kTriangleDeleted) continue;
    for (int s = 1; s <= 3; ++s) {
      const int* tv = TriangleVertices(m, t);
      const int pair[2] = {tv[kTriangleSides[s][0] - 1], tv[kTriangleSides[s][1] - 1]};
      // A side shared by two triangles is created and hashed at the first one and found at the
      // second, so one edge serves both, even if they run along it in opposite directions.
      int e = KernelMesh::FindEdge(k, pair);
      if (e == 0) {
        ++n.implicitEdges;
        e = KernelMesh::AppendEdge(k);
        if (e == 0) throw std::bad_alloc();
        EdgeVertices(m, e)[0] = pair[0];
        EdgeVertices(m, e)[1] = pair[1];
        // A new edge starts unfrozen; the line further down freezes it as soon as one live
        // triangle on it is frozen.
        EdgeFlags(m, e) = static_cast<std::uint8_t>((EdgeFlags(m, e) | kEdgeImplicit) & ~kEdgeFrozen);
        KernelMesh::HashEdge(k, e);
        if (KernelMesh::HasVertexEdgeLists(k)) {
          if (KernelMesh::AddVertexEdge(k, pair[0], e) == 0 || KernelMesh::AddVertexEdge(k, pair[1], e) == 0) {
            throw std::bad_alloc();
          }
        }
      }
      EdgeFlags(m, e) |= kEdgeTriangleSide;
      if (TriangleFlags(m, t) & kTriangleFrozen) EdgeFlags(m, e) |= kEdgeFrozen;
      // Only triangles made by this build are added, since older ones would otherwise be entered a
      // second time.
      if (lists && t >= firstNew && KernelMesh::AddEdgeTriangle(k, e, t) == 0) throw std::bad_alloc();
    }
  }
}

}  // namespace

bool KernelMesh::HasEdgeHash(const Kernel& k) { return Usable(k.mesh.edgeHash); }
bool KernelMesh::HasTriangleHash(const Kernel& k) { return Usable(k.mesh.triangleHash); }

// Entries are pushed at the head, so if two hashed edges have the same vertices the later one is
// returned: after edge 4 and then edge 9 on the same pair, the answer is 9, and 4 again once 9 is
// unhashed.
int KernelMesh::FindEdge(const Kernel& k, const int* pair) {
  const MeshStore& m = k.mesh;
  if (pair == nullptr || !Usable(m.edgeHash)) return 0;
  for (int e = m.edgeHash.heads[Bucket(pair, 2, m.edgeHash.size)]; e != 0; e = m.edgeHash.next[e]) {
    if (EdgeMatches(EdgeVertices(m, e), pair)) return e;
  }
  return 0;
}

int KernelMesh::FindEdgeByIds(const Kernel& k, int a, int b) {
  const int pair[2] = {a, b};
  return FindEdge(k, pair);
}

int KernelMesh::FindTriangle(const Kernel& k, const int* triple) {
  const MeshStore& m = k.mesh;
  if (triple == nullptr || !Usable(m.triangleHash)) return 0;
  for (int t = m.triangleHash.heads[Bucket(triple, 3, m.triangleHash.size)]; t != 0; t = m.triangleHash.next[t]) {
    if (TriangleMatches(TriangleVertices(m, t), triple)) return t;
  }
  return 0;
}

// The vertices must be stored before this call, as the bucket is computed from them.
void KernelMesh::HashEdge(Kernel& k, int e) {
  EntityHash& h = k.mesh.edgeHash;
  if (!Usable(h)) return;
  Push(h, Bucket(EdgeVertices(k.mesh, e), 2, h.size), e);
}

void KernelMesh::HashTriangle(Kernel& k, int t) {
  EntityHash& h = k.mesh.triangleHash;
  if (!Usable(h)) return;
  Push(h, Bucket(TriangleVertices(k.mesh, t), 3, h.size), t);
}

// The bucket is computed from the vertices stored now. Call this before changing them, or the
// search runs through another chain and the old entry stays behind.
void KernelMesh::UnhashEdge(Kernel& k, int e) {
  EntityHash& h = k.mesh.edgeHash;
  if (!Usable(h)) return;
  Unlink(h, Bucket(EdgeVertices(k.mesh, e), 2, h.size), e);
}

void KernelMesh::UnhashTriangle(Kernel& k, int t) {
  EntityHash& h = k.mesh.triangleHash;
  if (!Usable(h)) return;
  Unlink(h, Bucket(TriangleVertices(k.mesh, t), 3, h.size), t);
}

void KernelMesh::FreeEdgeFaceHashes(Kernel& k) {
  FreeHash(k.mesh.edgeHash);
  FreeHash(k.mesh.triangleHash);
}

int KernelMesh::BuildEdgeFaceHashes(Kernel& k) {
  MeshStore& m = k.mesh;
  // Only the edge hash is tested. It is allocated after the triangle hash, so when it is usable
  // the triangle hash was allocated too.
  if (Usable(m.edgeHash)) return 0;
  // Buckets follow the present counts, and the constant keeps them above 0 for an empty mesh: 1000
  // triangles and 1500 edges give 2122 and 6122. Links follow the capacity, so entities appended
  // within it have a slot; the extra one is there because ids start at 1.
  if (!AllocateHash(m.triangleHash, 2L * m.triangleCount + 122, m.triangleCapacity + 1L) ||
      !AllocateHash(m.edgeHash, 3L * m.triangleCount + 2L * m.edgeCount + 122, m.edgeCapacity + 1L)) {
    FreeEdgeFaceHashes(k);
    throw std::bad_alloc();
  }
  // A build cut short must not leave a usable edge hash behind: the next call would take
  // the partial tables for complete ones.
  try {
    BuildCounts n;
    MergeDuplicateEdges(k, n);
    MergeDuplicateTriangles(k, n);
    LogLine(k, 1, "Merged ", n.duplicateEdges, " duplicate edges and ", n.duplicateFaces, " duplicate faces");
    // Taken after merging and before any face is made: with triangleCount at 40 it is 41. Outside
    // TETRA mode no triangle reaches it, so no list entries are added.
    const int firstNew = m.triangleCount + 1;
    if (m.domainMode == kDomainModeTetra) CreateImplicitFaces(k, n);
    CreateImplicitEdges(k, n, firstNew);
    LogLine(k, 1, "Implicit ", n.implicitEdges, " edges and ", n.implicitFaces, " faces created");
  } catch (...) {
    FreeEdgeFaceHashes(k);
    throw;
  }
  // Merging and face creation change which triangles exist, so cached face triangles can no longer
  // be relied on.
  if (m.tetraFaceTriangles != nullptr) m.faceCacheReady = 0;
  return 0;
}

int KernelMesh::RebuildEdgeFaceTables(Kernel& k) {
  // Both answers must be read before the lists are destroyed. The hashes are freed as well,
  // because the build returns at once while the edge hash is usable. If it fails, the lists stay
  // destroyed.
  const bool hadVertexEdges = KernelMesh::HasVertexEdgeLists(k);
  const bool hadEdgeTriangles = KernelMesh::HasEdgeTriangleLists(k);
  KernelMesh::DestroyVertexEdgeLists(k);
  KernelMesh::DestroyEdgeTriangleLists(k);
  FreeEdgeFaceHashes(k);
  KYT_CHECK(CatchToLegacyCode([&] { return BuildEdgeFaceHashes(k); }));
  if (hadVertexEdges) KYT_CHECK(KernelMesh::BuildVertexEdgeLists(k));
  if (hadEdgeTriangles) KYT_CHECK(KernelMesh::BuildEdgeTriangleLists(k));
  return 0;
}

}  // namespace kyt::kernel
