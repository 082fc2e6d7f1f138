// Starring a built cavity: its tetrahedra are replaced by the tetrahedra joining the
// vertex to every boundary face, all neighbours wired from the boundary edge map.
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_support.hpp"

namespace kyt::kernel {

using cavity::FaceIds;

int KernelMesh::StarCavity(Kernel& k, IndexMap& map, int* ok) {
  if (ok == nullptr) return kFailed;
  *ok = 0;
  MeshStore& m = k.mesh;
  ++m.counters.cavityStarTried;
  IntList* created = map.newTetras;
  if (created == nullptr) return kNoMemory;
  IntList::Clear(created);

  // Every allocation first, so that a failure leaves the mesh untouched.
  const IntList* list = map.cavity;
  IntList* spare = map.work;  // slots of cavity tetrahedra without a boundary face
  const int faces = map.boundaryFaceCount;
  auto reserve = [](IntList* l, int wanted) {
    if (l->capacity >= wanted) return true;
    int n = l->capacity;
    while (n < wanted) n = 2 * n + 11;
    return IntList::SetCapacity(l, n) == n;
  };
  if (spare == nullptr || !reserve(created, faces) || !reserve(spare, list->count)) return kNoMemory;
  KYT_CHECK(KernelMesh::ReserveTetrahedra(k, faces));

  const int v = map.vertex;
  const int boundaryStamp = map.boundaryVertexStamp;
  const int label = m.tetraDomains != nullptr && list->count > 0 ? TetraDomain(m, list->data[0]) : 0;
  // Incident counts, kept as KernelMesh::AddVertexTetraCount keeps them (the largest count
  // follows every raise).
  const bool hasCounts = m.incidentTetraCounts != nullptr;
  int largest = m.largestIncidentCount;

  // The boundary vertices' counts come net of the cavity tetrahedra with the local degrees.
  const bool net = map.pairedLocally && map.localDegreesNet;
  // Vertices strictly inside the cavity leave the mesh (none to look for when the
  // construction counted none).
  for (int i = map.enclosedVertexCount != 0 ? list->count - 1 : -1; i >= 0; --i) {
    const int* tv = TetraVertices(m, list->data[i]);
    for (int j = 0; j < 4; ++j) {
      const int w = tv[j];
      if (w == v || VertexMark(m, w) == boundaryStamp) continue;
      VertexTetra(m, w) = 0;
      VertexFlags(m, w) &= static_cast<std::uint8_t>(~kVertexUntouched);
      if (net && hasCounts) --IncidentTetraCount(m, w);
    }
  }

  // Cavity tetrahedra with only interior faces give their slots to the new tetrahedra
  // (after each boundary tetrahedron's own slot), so that a cavity of c tetrahedra with
  // f boundary faces grows the tetrahedron count by at most f - c.
  const std::uint8_t* boundaryMask = map.boundaryMasks;
  IntList::Clear(spare);
  for (int i = 0; i < list->count; ++i) {
    if (boundaryMask[i] != 0) continue;
    const int t = list->data[i];
    const int* tv = TetraVertices(m, t);
    if (hasCounts && !net) {
      for (int j = 0; j < 4; ++j) --IncidentTetraCount(m, tv[j]);
    }
    spare->data[spare->count++] = t;
  }
  int nextSpare = 0;
  // Whether a reused slot has any measure or face cache to reset.
  const bool anyCache = m.tetraVolumes != nullptr || m.tetraQualities != nullptr || m.circumradii2 != nullptr ||
                        m.circumcentres != nullptr || m.tetraFaceTriangles != nullptr;

  int face = 0;
  // The boundary edges were paired through local vertex numbers (no face records).
  const bool local = map.pairedLocally;
  // A vertex new to the mesh only gains tetrahedra: its count, link and flag are written
  // once after the loop (the largest count ends the same).
  const int firstOld = VertexTetra(m, v) == 0 ? 1 : 0;
  for (int i = 0; i < list->count; ++i) {
    // No boundary face: its slot is spare and may already hold a new tetrahedron.
    if (boundaryMask[i] == 0) continue;
    const int t = list->data[i];
    int old[4], around[4];
    const int* tv = TetraVertices(m, t);
    const int* tn = TetraNeighbours(m, t);
    for (int j = 0; j < 4; ++j) {
      old[j] = tv[j];
      around[j] = tn[j];
    }
    bool reused = false;
    for (unsigned bits = boundaryMask[i]; bits != 0; bits &= bits - 1) {  // boundary faces, ascending
      const int f = __builtin_ctz(bits) + 1;
      const int n = around[f - 1];
      if (!reused && !net) {
        // The first boundary face: t's vertices leave their counts once.
        for (int j = 0; j < 4 && hasCounts; ++j) --IncidentTetraCount(m, old[j]);
      }
      // Room was reserved for every face.
      // A fresh slot from NewTetra comes with its caches reset; a reused one is reset below.
      bool fresh = false;
      int id = t;
      if (reused) {
        if (nextSpare < spare->count) {
          id = spare->data[nextSpare++];
        } else {
          id = KernelMesh::NewReservedTetra(k);
          fresh = true;
        }
      }
      reused = true;
      ++face;
      created->data[created->count++] = id;
      if (!local) map.faces[face].newTetra = id;

      int ids[3];
      FaceIds(old, f, ids);
      int* nv = TetraVertices(m, id);
      nv[0] = v;
      nv[1] = ids[0];
      nv[2] = ids[1];
      nv[3] = ids[2];
      int* nn = TetraNeighbours(m, id);
      nn[0] = n;
      if (n != 0 && id != t) {
        // n's face toward the cavity is the one whose neighbour is t (n shares only this
        // face with t).
        int* xn = TetraNeighbours(m, n);
        for (int j = 0; j < 4; ++j) {
          if (xn[j] == t) xn[j] = id;
        }
      }
      // Locally paired, the face vertices are counted and linked once each after the loop.
      for (int j = local ? 4 : firstOld; j < 4; ++j) {
        const int w = nv[j];
        if (hasCounts && ++IncidentTetraCount(m, w) > largest) largest = IncidentTetraCount(m, w);
        VertexTetra(m, w) = id;
        VertexFlags(m, w) &= static_cast<std::uint8_t>(~kVertexUntouched);
      }
      if (!fresh && anyCache) KernelMesh::InvalidateTetra(k, id);
      if (map.byteTag != 0 && m.tetraByteStamps != nullptr) TetraByteStamp(m, id) = map.byteTag;
      if (map.byteMark != 0 && m.tetraByteMarks != nullptr) {
        const int first = KernelMesh::GetComplexFirstTetra(k, id);
        if (first != 0) TetraByteMark(m, first) = map.byteMark;
      }
      if (m.tetraDomains != nullptr) TetraDomain(m, id) = label;
    }
  }
  if (local) {
    // Each boundary vertex gains one tetrahedron per boundary face at it and links to the
    // last of them, as the loop above would have left it.
    const int* made = created->data;
    for (int n = 0; n < map.localVertexCount; ++n) {
      const int w = map.localVertices[n];
      if (hasCounts && (IncidentTetraCount(m, w) += map.localDegrees[n]) > largest) largest = IncidentTetraCount(m, w);
      VertexTetra(m, w) = made[map.localFaces[n]];
      VertexFlags(m, w) &= static_cast<std::uint8_t>(~kVertexUntouched);
    }
  }
  if ((firstOld == 1 || local) && face > 0) {
    if (hasCounts && (IncidentTetraCount(m, v) += face) > largest) largest = IncidentTetraCount(m, v);
    VertexTetra(m, v) = created->data[created->count - 1];
    VertexFlags(m, v) &= static_cast<std::uint8_t>(~kVertexUntouched);
  }
  // Slots left over when the cavity had more interior tetrahedra than extra faces.
  for (int i = nextSpare; i < spare->count; ++i) {
    TetraVertices(m, spare->data[i])[0] = 0;
    ++m.deletedTetraCount;
  }
  IntList::Clear(spare);

  m.largestIncidentCount = largest;

  // The new tetrahedra share the faces (v, a, b) of the boundary edges (a, b).
  if (local) {
    // Edges a -> b, b -> c, c -> a of face k lie opposite slots 4, 2 and 3 of (v, a, b, c).
    const int* twins = map.localTwins;
    const int* made = created->data;
    for (int f = 0; f < created->count; ++f) {
      int* nn = TetraNeighbours(m, made[f]);
      nn[3] = made[twins[3 * f]];
      nn[1] = made[twins[3 * f + 1]];
      nn[2] = made[twins[3 * f + 2]];
    }
  } else {
    for (int r = 1; r <= map.edgeCount; ++r) {
      const BoundaryEdgeRecord& e = map.edges[r];
      const int t1 = map.faces[e.face[0]].newTetra;
      if (e.face[1] == 0) {
        TetraNeighbours(m, t1)[e.slot[0] - 1] = 0;
        continue;
      }
      const int t2 = map.faces[e.face[1]].newTetra;
      TetraNeighbours(m, t1)[e.slot[0] - 1] = t2;
      TetraNeighbours(m, t2)[e.slot[1] - 1] = t1;
    }
  }
  map.pairedLocally = false;

  *ok = 1;
  ++m.counters.cavityStarDone;
  return 0;
}

}  // namespace kyt::kernel
