// Validator checks of the derived connectivity structures: hashes, owner lists, vertex
// links, incident counts, tetra neighbours and the face triangle cache. Each structure is
// checked only when it exists, against a recount from the entities.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "support/mesh_validator.hpp"

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::test {
namespace {

using kernel::EntityHash;
using kernel::Kernel;
using kernel::MeshStore;
namespace KernelMesh = kernel::KernelMesh;
using kernel::OwnerLists;

// Streams the parts into one message and returns, so a check goes on after a failure and can add
// more.
template <class... Parts>
void Fail(ValidationReport& r, const Parts&... parts) {
  std::ostringstream out;
  (out << ... << parts);
  r.problems.push_back(out.str());
}

// Ids count from 1 while the flag arrays start at 0, so edge e is read at e - 1.
bool LiveEdge(const MeshStore& m, int e) { return !(m.edgeFlags[e - 1] & kernel::kEdgeDeleted); }
bool LiveTriangle(const MeshStore& m, int t) { return !(m.triangleFlags[t - 1] & kernel::kTriangleDeleted); }
// A deleted tetrahedron is known by a zero first vertex, not by a flag as edges and triangles are.
bool LiveTetra(const MeshStore& m, int t) { return TetraVertices(m, t)[0] != 0; }

// Every chained id is a live entity in its own bucket, once; every live entity is found.
void CheckHash(ValidationReport& r, const char* name, const Kernel& k, const EntityHash& h, int count, int width,
               const int* vertices, bool (*live)(const MeshStore&, int), int (*find)(const Kernel&, const int*)) {
  // One slot more than the count lets ids index directly; slot 0 stays unused.
  std::vector<int> seen(static_cast<std::size_t>(count) + 1, 0);
  for (int b = 0; b < h.size; ++b) {
    int steps = 0;
    for (int id = h.heads[b]; id != 0; id = h.next[id]) {
      // A sound chain holds at most count ids, so with 3 entities a fourth step proves a loop. The
      // break gives up this bucket and the next one is still walked.
      if (++steps > count) {
        Fail(r, name, ": bucket ", b, " chain longer than the count (cycle?)");
        break;
      }
      // Has to come before the lines below, which use id as an index into the flags, seen and the
      // vertex array.
      if (id < 1 || id > count) {
        Fail(r, name, ": bucket ", b, " holds id ", id, " outside 1..", count);
        break;
      }
      if (!live(k.mesh, id)) Fail(r, name, ": deleted id ", id, " still hashed");
      if (seen[id]++) Fail(r, name, ": id ", id, " hashed twice");
      // The vertices lie flat, width to an entity: with width 3, id 5 starts at 12. The bucket is
      // recomputed from them, so an entity whose vertices changed without being rehashed shows up
      // here.
      if (static_cast<int>(kernel::KeyBucketProduct(vertices + width * (id - 1), width, h.size)) != b) {
        Fail(r, name, ": id ", id, " chained in bucket ", b, " not its own");
      }
    }
  }
  // The chain walk cannot notice a live entity that is missing from the table, so the lookup is
  // tried from the entity side too. Two live entities with the same vertices also fail here, since
  // one lookup cannot return both ids.
  for (int id = 1; id <= count; ++id) {
    if (!live(k.mesh, id)) continue;
    const int found = find(k, vertices + width * (id - 1));
    if (found != id) Fail(r, name, ": live id ", id, " looks up as ", found);
  }
}

// The values of each owner's list equal `expected` (as multisets), and the pool is sound:
// list entries and free entries are distinct and together are the used entries.
void CheckOwnerLists(ValidationReport& r, const char* name, const OwnerLists& l, int owners,
                     std::vector<std::vector<int>> expected) {
  if (l.used < 0 || l.used > l.capacity) Fail(r, name, ": used ", l.used, " outside 0..capacity ", l.capacity);
  std::vector<char> taken(static_cast<std::size_t>(l.capacity) + 1, 0);
  int reached = 0;
  // Claims an entry for the list being walked and returns false to stop the walk. Because a second
  // visit is refused, a looping list ends by itself and needs no step counter.
  auto take = [&](int entry) {
    if (entry < 1 || entry > l.used) {
      Fail(r, name, ": entry ", entry, " outside 1..used ", l.used);
      return false;
    }
    if (taken[entry]) {
      Fail(r, name, ": entry ", entry, " reached twice");
      return false;
    }
    taken[entry] = 1;
    ++reached;
    return true;
  };
  // The heads are indexed by owner from 1, but next and values by entry - 1; mixing the two up
  // would read a neighbouring entry.
  for (int o = 1; o <= owners; ++o) {
    std::vector<int> values;
    for (int e = l.heads[o]; e != 0; e = l.next[e - 1]) {
      if (!take(e)) break;
      values.push_back(l.values[e - 1]);
    }
    // List order carries no meaning, so both sides are sorted. Repeats still count: {4, 4} differs
    // from {4}.
    std::sort(values.begin(), values.end());
    std::sort(expected[o].begin(), expected[o].end());
    if (values != expected[o]) {
      std::ostringstream got, want;
      for (int v : values) got << ' ' << v;
      for (int v : expected[o]) want << ' ' << v;
      Fail(r, name, ": owner ", o, " lists {", got.str(), " } but a recount gives {", want.str(), " }");
    }
  }
  // Free entries are chained through the same next array and marked in the same taken array, so an
  // entry that is both listed and free is reported as reached twice.
  for (int e = l.freeHead; e != 0; e = l.next[e - 1]) {
    if (!take(e)) break;
  }
  // Finds entries lost from both chains: with 10 used, 7 in owner lists and 2 free, one entry
  // belongs to nobody.
  if (reached != l.used) Fail(r, name, ": ", reached, " entries reachable but ", l.used, " used");
}

// Sorting gives the two tetrahedra on a shared face the same key, whichever order each lists its
// corners in. Faces run from 1 to 4.
std::array<int, 3> SortedFace(const int* tv, int face) {
  std::array<int, 3> f = {tv[kernel::kFaceTableB[face][0] - 1], tv[kernel::kFaceTableB[face][1] - 1],
                          tv[kernel::kFaceTableB[face][2] - 1]};
  std::sort(f.begin(), f.end());
  return f;
}

// Rebuilds the adjacency from tetrahedron vertices alone by grouping faces under their sorted
// corners, then compares it with the stored links from both sides of a face.
void CheckNeighbours(ValidationReport& r, const MeshStore& m) {
  std::map<std::array<int, 3>, std::vector<std::pair<int, int>>> faces;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!LiveTetra(m, t)) continue;
    for (int f = 1; f <= 4; ++f) faces[SortedFace(TetraVertices(m, t), f)].push_back({t, f});
  }
  for (const auto& [key, holders] : faces) {
    if (holders.size() > 2) continue;  // non-manifold: only the first two are linked
    for (std::size_t i = 0; i < holders.size(); ++i) {
      const auto [t, f] = holders[i];
      // With two holders, 1 - i picks the other one: if tetrahedra 5 and 9 share the face, 5 must
      // link 9 and 9 must link 5. A face with a single holder must link 0.
      const int expected = holders.size() == 2 ? holders[1 - i].first : 0;
      const int got = TetraNeighbours(m, t)[(f - 1)];
      if (got != expected) Fail(r, "tetra ", t, " face ", f, ": neighbour ", got, ", expected ", expected);
    }
  }
}

}  // namespace

void CheckConnectivity(const Kernel& k, ValidationReport& r) {
  const MeshStore& m = k.mesh;
  if (KernelMesh::HasEdgeHash(k)) {
    CheckHash(r, "edge hash", k, m.edgeHash, m.edgeCount, 2, m.edgeVertices, LiveEdge, KernelMesh::FindEdge);
  }
  if (KernelMesh::HasTriangleHash(k)) {
    CheckHash(r, "triangle hash", k, m.triangleHash, m.triangleCount, 3, m.triangleVertices, LiveTriangle,
              KernelMesh::FindTriangle);
  }

  if (KernelMesh::HasEdgeTriangleLists(k)) {
    std::vector<std::vector<int>> expected(static_cast<std::size_t>(m.edgeCount) + 1);
    for (int t = 1; t <= m.triangleCount; ++t) {
      if (!LiveTriangle(m, t)) continue;
      const int* tv = TriangleVertices(m, t);
      for (int s = 0; s < 3; ++s) {
        // The sides are (0, 1), (1, 2) and (2, 0), the modulo closing the loop. A side with no
        // stored edge returns 0 and is left out, as there is no owner to list the triangle under.
        const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, tv[s], tv[(s + 1) % 3]);
        if (e != 0) expected[e].push_back(t);
      }
    }
    CheckOwnerLists(r, "edge -> triangle lists", m.edgeTriangles, m.edgeCount, expected);
  }
  if (KernelMesh::HasVertexEdgeLists(k)) {
    std::vector<std::vector<int>> expected(static_cast<std::size_t>(m.vertexCount) + 1);
    for (int e = 1; e <= m.edgeCount; ++e) {
      if (!LiveEdge(m, e)) continue;
      // An edge belongs to the lists of both its end vertices.
      expected[EdgeVertices(m, e)[0]].push_back(e);
      expected[EdgeVertices(m, e)[1]].push_back(e);
    }
    CheckOwnerLists(r, "vertex -> edge lists", m.vertexEdges, m.vertexCount, expected);
  }

  // Incident counts and vertex links against the live tetrahedra.
  std::vector<int> holders(static_cast<std::size_t>(m.vertexCount) + 1, 0);
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!LiveTetra(m, t)) continue;
    // The magnitude is the vertex id, so a corner stored with a minus sign still counts for its
    // vertex.
    for (int i = 0; i < 4; ++i) ++holders[std::abs(TetraVertices(m, t)[i])];
  }
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (KernelMesh::IsVertexDeleted(k, v)) continue;
    if (m.incidentTetraCounts != nullptr) {
      if (m.incidentTetraCounts[v - 1] != holders[v]) {
        Fail(r, "vertex ", v, ": incident count ", m.incidentTetraCounts[v - 1], ", recount ", holders[v]);
      }
      // The largest count is checked as an upper bound: a value left too high after deletions
      // passes, one below a real count fails.
      if (m.largestIncidentCount < holders[v]) {
        Fail(r, "largest incident count ", m.largestIncidentCount, " below vertex ", v, "'s ", holders[v]);
      }
    }
    if (m.vertexTetra != nullptr) {
      const int t = m.vertexTetra[v - 1];
      // Zero means no link, which is right only for a vertex that no live tetrahedron holds.
      if (t == 0) {
        if (holders[v] != 0) Fail(r, "vertex ", v, ": no tetra link although ", holders[v], " live tetrahedra hold it");
      } else if (t < 1 || t > m.tetraCount || !LiveTetra(m, t)) {
        Fail(r, "vertex ", v, ": links tetra ", t, ", not a live tetra");
      } else {
        const int* tv = TetraVertices(m, t);
        // The link may be whichever live tetrahedron holds the vertex, so membership is tested
        // rather than one particular id.
        if (std::none_of(tv, tv + 4, [v](int x) { return std::abs(x) == v; })) {
          Fail(r, "vertex ", v, ": links tetra ", t, ", which does not hold it");
        }
      }
    }
  }

  if (m.tetraNeighbours != nullptr) CheckNeighbours(r, m);

  if (m.tetraFaceTriangles != nullptr && m.faceCacheReady != 0) {
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (!LiveTetra(m, t)) continue;
      for (int f = 1; f <= 4; ++f) {
        const int cached = TetraFaceTriangles(m, t)[(f - 1)];
        // -1 marks a slot that has not been filled, so there is nothing to compare. A cached 0 is
        // a real answer and is still held against the lookup.
        if (cached == -1) continue;
        const int* tv = TetraVertices(m, t);
        const int fv[3] = {tv[kernel::kFaceTableB[f][0] - 1], tv[kernel::kFaceTableB[f][1] - 1],
                           tv[kernel::kFaceTableB[f][2] - 1]};
        const int actual = KernelMesh::FindTriangleOfSurfaceVertexArray(k, fv);
        if (cached != actual) Fail(r, "tetra ", t, " face ", f, ": cached triangle ", cached, ", stored ", actual);
      }
    }
  }
}

}  // namespace kyt::test
