/*
 * Appends edges and triangles to the mesh and enters them in the hashes, owner lists and surface
 * grid, as far as these exist. A creation checks the vertex ids, reserves room, appends a slot,
 * stores the vertices and only then registers, because each registration reads the stored
 * vertices. When a step after the append fails, the registrations are undone and the counts set
 * back, so the out id is set only on success. The unregister functions also serve removal, and
 * leave slots and counts to their callers.
 */
#include "foundation/connectivity/entity_creation.hpp"

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_grid_items.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {
namespace {

void StoreEdge(MeshStore& m, int e, int a, int b) {
  EdgeVertices(m, e)[0] = a;
  EdgeVertices(m, e)[1] = b;
}

// Every id names a vertex of the mesh: the lists, hashes and grid index by them.
bool AreVertices(const MeshStore& m, const int* ids, int n) {
  for (int i = 0; i < n; ++i) {
    if (ids[i] < 1 || ids[i] > m.vertexCount) return false;
  }
  return true;
}

// Takes back what a failed creation appended: the edges from `firstEdge` on and, when
// `t` is not 0, triangle t, all in the last slots, with every registration they got.
// Removing an absent entry from a hash, a list or the grid changes nothing.
void TakeBackCreation(Kernel& k, int t, int firstEdge) {
  MeshStore& m = k.mesh;
  // The triangle goes first: its list entries are reached by looking up its sides, which the loop
  // below takes out of the hash.
  if (t != 0) KernelMesh::UnregisterTriangle(k, t);
  // Runs downwards to firstEdge: with 12 edges and firstEdge 11, edges 12 and 11 are unregistered
  // and the count becomes 10.
  for (int e = m.edgeCount; e >= firstEdge; --e) KernelMesh::UnregisterEdge(k, e);
  m.edgeCount = firstEdge - 1;
  if (t != 0) m.triangleCount = t - 1;
}

}  // namespace

// Stops at the first failure and keeps what was entered so far; the caller has to undo it, as
// NewEdge does through TakeBackCreation.
int KernelMesh::RegisterEdge(Kernel& k, int e) {
  MeshStore& m = k.mesh;
  KernelMesh::HashEdge(k, e);
  if (KernelMesh::HasVertexEdgeLists(k)) {
    const int* ev = EdgeVertices(m, e);
    if (KernelMesh::AddVertexEdge(k, ev[0], e) == 0 || KernelMesh::AddVertexEdge(k, ev[1], e) == 0) return kNoMemory;
  }
  return InsertSurfaceGridItem(k, e, kSurfaceItemEdge);
}

// Needs the edge's vertices still in place, since the lists, the hash and the grid are all
// searched by them. The edge's own triangle list is not touched here.
void KernelMesh::UnregisterEdge(Kernel& k, int e) {
  const int* ev = EdgeVertices(k.mesh, e);
  if (KernelMesh::HasVertexEdgeLists(k)) {
    KernelMesh::RemoveVertexEdge(k, ev[0], e);
    KernelMesh::RemoveVertexEdge(k, ev[1], e);
  }
  KernelMesh::UnhashEdge(k, e);
  RemoveSurfaceGridItem(k, e, kSurfaceItemEdge);
}

void KernelMesh::UnregisterTriangle(Kernel& k, int t) {
  KernelMesh::UnhashTriangle(k, t);
  if (KernelMesh::HasEdgeTriangleLists(k)) {
    const int* tv = TriangleVertices(k.mesh, t);
    for (int s = 0; s < 3; ++s) {
      const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, tv[s], tv[(s + 1) % 3]);
      if (e != 0) KernelMesh::RemoveEdgeTriangle(k, e, t);
    }
  }
  RemoveSurfaceGridItem(k, t, kSurfaceItemTriangle);
}

// Makes a new edge even if one already joins the pair; look it up first where a pair must have a
// single edge.
int KernelMesh::NewEdge(Kernel& k, const int* pair, int* outId) {
  if (outId != nullptr) *outId = 0;
  if (pair == nullptr || outId == nullptr || !AreVertices(k.mesh, pair, 2)) return kFailed;
  KYT_CHECK(KernelMesh::ReserveEdges(k, 1));
  const int e = KernelMesh::AppendEdge(k);
  if (e == 0) return kNoMemory;
  StoreEdge(k.mesh, e, pair[0], pair[1]);
  if (const int rc = RegisterEdge(k, e); rc != 0) {
    TakeBackCreation(k, 0, e);
    return rc;
  }
  *outId = e;
  return 0;
}

int KernelMesh::NewEdgeFromIds(Kernel& k, int a, int b, int* outId) {
  const int pair[2] = {a, b};
  return NewEdge(k, pair, outId);
}

int KernelMesh::NewTriangle(Kernel& k, const int* triple, int* outId) {
  if (outId != nullptr) *outId = 0;
  if (triple == nullptr || outId == nullptr || !AreVertices(k.mesh, triple, 3)) return kFailed;
  MeshStore& m = k.mesh;
  // Room for the triangle and for up to three sides is reserved before anything is appended, so a
  // failure here leaves nothing to take back.
  KYT_CHECK(KernelMesh::ReserveFaces(k, 1));
  KYT_CHECK(KernelMesh::ReserveEdges(k, 3));
  const int t = KernelMesh::AppendTriangle(k);
  if (t == 0) return kNoMemory;
  const int firstEdge = m.edgeCount + 1;
  // Gathers every failure after the append into one code, so that a single place below undoes the
  // triangle and its new sides.
  const int rc = [&] {
    int* tv = TriangleVertices(m, t);
    for (int i = 0; i < 3; ++i) tv[i] = triple[i];
    for (int s = 0; s < 3; ++s) {
      const int a = tv[s], b = tv[(s + 1) % 3];
      // Sides that exist are reused in either direction: for (1,2,3) with edge (2,1) stored, only
      // (2,3) and (3,1) are made.
      if (KernelMesh::FindEdgeByIds(k, a, b) != 0) continue;
      const int e = KernelMesh::AppendEdge(k);
      if (e == 0) return kNoMemory;
      StoreEdge(m, e, a, b);
      EdgeFlags(m, e) |= kEdgeImplicit | kEdgeTriangleSide;
      if (TriangleFlags(m, t) & kTriangleFrozen) EdgeFlags(m, e) |= kEdgeFrozen;
      KYT_CHECK(RegisterEdge(k, e));
    }
    KernelMesh::HashTriangle(k, t);
    if (KernelMesh::HasEdgeTriangleLists(k)) {
      // A separate pass, because reused sides need the triangle in their lists just as new ones
      // do.
      for (int s = 0; s < 3; ++s) {
        const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, tv[s], tv[(s + 1) % 3]);
        if (e != 0 && KernelMesh::AddEdgeTriangle(k, e, t) == 0) return kNoMemory;
      }
    }
    return InsertSurfaceGridItem(k, t, kSurfaceItemTriangle);
  }();
  if (rc != 0) {
    TakeBackCreation(k, t, firstEdge);
    return rc;
  }
  if (m.tetraFaceTriangles != nullptr) m.faceCacheReady = 0;
  *outId = t;
  return 0;
}

int KernelMesh::NewTriangleFromIds(Kernel& k, int a, int b, int c, int* outId) {
  const int triple[3] = {a, b, c};
  return NewTriangle(k, triple, outId);
}

}  // namespace kyt::kernel
