// The cascade stages that insert Steiner vertices: a point lifted off the failing surface
// edge, and candidate points beside and beyond the surface triangles around the touched
// vertices.
#include <cmath>
#include <limits>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "kernel/operations/remeshing/remesher_operator_support.hpp"

namespace kyt::kernel {

using remeshops::SquaredDistance;

namespace {

// A zero vector is left as it is, which avoids dividing by zero; (3, 0, 4) becomes (0.6, 0, 0.8).
void Normalize(double* v) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (n > 0.0) {
    v[0] /= n;
    v[1] /= n;
    v[2] /= n;
  }
}

// Stores `value` under the oriented triple (equal up to rotation), the value array
// following the key table. The entry, 0 when the map cannot grow.
int InsertOrientedTriple(KeyTable3Map* map, const int* key, int value) {
  const int e = KeyTable3::FindOrInsertCopy(map->keyTable, key);
  if (e == 0) return 0;
  // Keys and values share the entry number, so the value array is grown to the key table's
  // capacity before entry e is written.
  if (e > map->valueCapacity && KeyTable3Map::ResizeNoThrow2(map, 0, map->keyTable->capacity) != 0) return 0;
  map->values[e] = value;
  return e;
}

// The tetrahedron on the side of the oriented triangle (x, y, z) that its normal points
// to; 0 when none holds it.
int TetraOnPositiveSide(Kernel& k, int x, int y, int z, int* code) {
  // The order of the corners selects the side: passing (x, z, y) instead of (x, y, z) asks for the
  // tetrahedron on the other side.
  int t = 0;
  *code = KernelMesh::FindTetraWithTriangle(k, x, y, z, 0, &t);
  return t;
}

}  // namespace

// Tries up to twenty points along the reference normal, ten on its positive side and then ten on
// the other, and stops at the first whose cavity can be starred. The code is 0 with or without an
// insertion; a success shows only as a new entry in steinerVertices.
int LocalRemesher::InsertOffsetPoint() {
  if (triedTriangles->count == 0) return 0;
  Kernel& k = *kernel;
  MeshStore& m = k.mesh;
  IndexMap& cavity = *cavities[kCavityCandidates];
  IntList* seeds = seedLists[0];
  const BallOperatorCriteria criteria = RepairCavityCriteria(ballQualityFactor, true);
  for (const double side : {1.0, -1.0}) {
    for (int i = 0; i < 10; ++i) {
      // The factor runs 1.0, 0.9, down to 0.1, so the farthest point is tried first and the factor
      // never reaches 0.
      const double f = (10 - i) / 10.0;
      double p[3];
      for (int c = 0; c < 3; ++c) p[c] = referencePoint[c] + side * f * referenceLength * referenceNormal[c];
      const int q = AppendSteinerVertex(p);
      if (q == 0) return kNoMemory;
      if (m.metric != nullptr && referenceVertex != 0) KYT_CHECK(AverageMetric(k, q, &referenceVertex, 1));
      // Seeds on q's side of every tried triangle.
      IntList::Clear(seeds);
      for (int e = 1; e <= triedTriangles->count; ++e) {
        // Entries count from 1, so entry e occupies the three ints from 3 * e on.
        const int* key = triedTriangles->keys + 3L * e;
        int rc = 0;
        const int t = side > 0 ? TetraOnPositiveSide(k, key[0], key[1], key[2], &rc)
                               : TetraOnPositiveSide(k, key[0], key[2], key[1], &rc);
        KYT_CHECK(rc);
        if (t != 0 && IntList::Append(seeds, t) == 0) return kNoMemory;
      }
      if (seeds->count == 0) continue;
      IndexMap::Clear(cavity);
      cavity.vertex = q;
      cavity.startTetra = IntList::At(seeds, 1);
      cavity.byteTag = static_cast<std::uint8_t>(tagFilter);
      cavity.byteMark = static_cast<std::uint8_t>(tetraLabel);
      int ok = 0;
      KYT_CHECK(KernelMesh::BuildCavity(k, cavity, seeds, &criteria, &ok));
      if (!ok) continue;
      int starred = 0;
      KYT_CHECK(KernelMesh::StarCavity(k, cavity, &starred));
      if (starred) return KeyTable1::FindOrInsert(steinerVertices, &q) != 0 ? kOk : kNoMemory;
    }
  }
  return 0;
}

// Works in two passes: it first gathers the surface triangles around the touched vertices, then
// makes points on both sides of each. The points are only appended and stored by key here; the
// insertion stages put them into the mesh.
int LocalRemesher::MakeCandidatePoints() {
  Kernel& k = *kernel;
  MeshStore& m = k.mesh;
  KeyTable3::Clear(candidateTriangles);
  if (m.vertexEdges.heads == nullptr) return 0;
  for (int i = 1; i <= touchedVertices->count; ++i) {
    const int v = touchedVertices->keys[i];
    if (v < 1 || v > m.vertexCount) continue;
    // Entry numbers count from 1 with 0 ending the chain, while the arrays count from 0: entry 5
    // reads values[4] and continues at next[4].
    for (int entry = m.vertexEdges.heads[v]; entry != 0; entry = m.vertexEdges.next[entry - 1]) {
      const int edge = m.vertexEdges.values[entry - 1];
      const int n = KernelMesh::CountEdgeTriangles(k, edge);
      for (int j = 1; j <= n; ++j) {
        const int tri = KernelMesh::GetEdgeTriangle(k, edge, j);
        // A triangle is reached through more than one of its edges, and the table keeps it once.
        if (KeyTable3::FindOrInsert(candidateTriangles, TriangleVertices(m, tri)) == 0) return kNoMemory;
      }
    }
  }

  for (int e = 1; e <= candidateTriangles->count; ++e) {
    int tri[3];
    for (int j = 0; j < 3; ++j) tri[j] = candidateTriangles->keys[3L * e + j];
    const double* p[3] = {VertexPoint(k.mesh, tri[0]), VertexPoint(k.mesh, tri[1]), VertexPoint(k.mesh, tri[2])};
    // The normal over the two sides at the corner opposite the longest side.
    int corner = 0;
    double longest = -1.0;
    for (int s = 0; s < 3; ++s) {
      // Index s names the corner opposite this side. For squared sides 9, 16 and 25 opposite
      // corners 0, 1 and 2, corner becomes 2 and longest 25, so h below is 2.5.
      const double l = SquaredDistance(p[(s + 1) % 3], p[(s + 2) % 3]);
      if (l > longest) {
        longest = l;
        corner = s;
      }
    }
    const double* o = p[corner];
    // Taking the other two corners in cyclic order keeps the normal's direction the same whichever
    // corner was chosen.
    const double* u = p[(corner + 1) % 3];
    const double* w = p[(corner + 2) % 3];
    const double du[3] = {u[0] - o[0], u[1] - o[1], u[2] - o[2]};
    const double dw[3] = {w[0] - o[0], w[1] - o[1], w[2] - o[2]};
    double n[3] = {du[1] * dw[2] - du[2] * dw[1], du[2] * dw[0] - du[0] * dw[2], du[0] * dw[1] - du[1] * dw[0]};
    // A triangle without area keeps a zero normal, and both of its side points then fall on the
    // centroid.
    Normalize(n);
    double c[3];
    for (int j = 0; j < 3; ++j) c[j] = (p[0][j] + p[1][j] + p[2][j]) / 3.0;
    const double h = 0.5 * std::sqrt(longest);

    for (const double side : {1.0, -1.0}) {
      // Swapping the last two corners for the negative side makes the key's own normal point
      // toward the candidate, which InsertTriangleCandidates relies on to find its seed
      // tetrahedron.
      const int key[3] = {tri[0], side > 0 ? tri[1] : tri[2], side > 0 ? tri[2] : tri[1]};
      const double q[3] = {c[0] + side * h * n[0], c[1] + side * h * n[1], c[2] + side * h * n[2]};
      const int v = AppendSteinerVertex(q);
      if (v == 0) return kNoMemory;
      if (m.metric != nullptr) KYT_CHECK(AverageMetric(k, v, key, 3));
      if (InsertOrientedTriple(candidateTrianglePoints, key, v) == 0) return kNoMemory;

      // Beyond each side that avoids the touched vertices, on the same side of the surface.
      for (int s = 0; s < 3; ++s) {
        const int a = key[(s + 1) % 3], b = key[(s + 2) % 3];
        // Both ends must be untouched. The triangle was gathered from a touched corner, so at most
        // the side opposite that corner passes.
        if (KeyTable1::Find(touchedVertices, &a) != 0 || KeyTable1::Find(touchedVertices, &b) != 0) continue;
        double mid[3], d[3], dir[3];
        for (int j = 0; j < 3; ++j) {
          // Points are read again through VertexPoint, so that no pointer taken before
          // AppendSteinerVertex is used after it.
          mid[j] = 0.5 * (VertexPoint(k.mesh, a)[j] + VertexPoint(k.mesh, b)[j]);
          d[j] = mid[j] - c[j];
        }
        Normalize(d);
        // d lies in the triangle's plane and n is perpendicular to it, both of unit length, so the
        // point leaves the side's midpoint at 45 degrees. With h = 2.5 it lands about 1.77 outward
        // and 1.77 off the plane.
        for (int j = 0; j < 3; ++j) dir[j] = d[j] + side * n[j];
        Normalize(dir);
        const double r[3] = {mid[0] + h * dir[0], mid[1] + h * dir[1], mid[2] + h * dir[2]};
        const int ev = AppendSteinerVertex(r);
        if (ev == 0) return kNoMemory;
        const int ends[2] = {a, b};
        if (m.metric != nullptr) KYT_CHECK(AverageMetric(k, ev, ends, 2));
        // The side comes first, then the oriented triangle, so points made for the two sides of
        // the surface get different keys.
        const int key5[5] = {a, b, key[0], key[1], key[2]};
        if (KeyTable5Map::Insert(candidateEdgePoints, key5, ev) == 0) return kNoMemory;
      }
    }
  }
  return 0;
}

// Inserts candidate v through a cavity seeded by `seeds` (none: v is located), falling
// back on the nearest movable vertex of the refused cavity. inserted = the vertex
// inserted, 0 when none.
static int InsertCandidate(LocalRemesher& r, int v, IntList* seeds, int* inserted) {
  *inserted = 0;
  Kernel& k = *r.kernel;
  IndexMap& cavity = *r.cavities[kCavityCandidates];
  const BallOperatorCriteria criteria = r.RepairCavityCriteria(r.ballQualityFactor, false);
  // Used for the candidate and again for its replacement, with the same seeds. Each call clears
  // the cavity, so the tetrahedra of a refused one must be read before the second call.
  auto build = [&](int vertex, int* ok) {
    IndexMap::Clear(cavity);
    cavity.vertex = vertex;
    cavity.startTetra = IntList::IsNotEmpty(seeds) ? IntList::At(seeds, 1) : 0;
    cavity.byteTag = static_cast<std::uint8_t>(r.tagFilter);
    cavity.byteMark = static_cast<std::uint8_t>(r.tetraLabel);
    return KernelMesh::BuildCavity(k, cavity, seeds, &criteria, ok);
  };
  int ok = 0;
  KYT_CHECK(build(v, &ok));
  int vertex = v;
  if (!ok) {
    // The nearest auxiliary, free or Steiner vertex of the tetrahedra tried.
    int nearest = 0;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 1; i <= cavity.cavity->count; ++i) {
      const int t = IntList::At(cavity.cavity, i);
      if (KernelMesh::IsTetraDeleted(k, t)) continue;
      for (int j = 0; j < 4; ++j) {
        const int w = TetraVertices(k.mesh, t)[j];
        const int kind = KernelMesh::VertexKind(k, w);
        // Restricting the kinds keeps vertices of the surface from being picked as the
        // replacement.
        if (w == v || (kind != kKindAuxiliary && kind != kKindFreePoint && kind != kKindProvisional)) continue;
        const double d = SquaredDistance(VertexPoint(k.mesh, w), VertexPoint(k.mesh, v));
        if (d < best) {
          best = d;
          nearest = w;
        }
      }
    }
    if (nearest == 0) return 0;
    KYT_CHECK(build(nearest, &ok));
    if (!ok) return 0;
    vertex = nearest;
  }
  int starred = 0;
  KYT_CHECK(KernelMesh::StarCavity(k, cavity, &starred));
  // After the fallback this is the nearest vertex and not v, so callers register what was really
  // inserted.
  if (starred) *inserted = vertex;
  return 0;
}

int LocalRemesher::InsertTriangleCandidates(int* count) {
  if (count == nullptr) return kFailed;
  *count = 0;
  Kernel& k = *kernel;
  IntList* seeds = seedLists[0];
  KeyTable3* keys = candidateTrianglePoints->keyTable;
  for (int e = 1; e <= keys->count; ++e) {
    const int* key = keys->keys + 3L * e;
    const int v = candidateTrianglePoints->values[e];
    // A candidate that already has a tetrahedron is in the mesh, and a deleted one must not be
    // used.
    if (VertexTetra(k.mesh, v) != 0 || (VertexFlags(k.mesh, v) & kVertexDeleted)) continue;
    int rc = 0;
    const int t = TetraOnPositiveSide(k, key[0], key[1], key[2], &rc);
    KYT_CHECK(rc);
    // Earlier insertions and swaps may have left no tetrahedron on this side of the triangle; the
    // candidate is then passed over without an error.
    if (t == 0) continue;
    IntList::Clear(seeds);
    if (IntList::Append(seeds, t) == 0) return kNoMemory;
    int inserted = 0;
    KYT_CHECK(InsertCandidate(*this, v, seeds, &inserted));
    if (inserted == 0) continue;
    ++*count;
    // The vertex may already be registered when the fallback chose it, and FindOrInsert keeps one
    // entry for it.
    if (KeyTable1::FindOrInsert(steinerVertices, &inserted) == 0) return kNoMemory;
  }
  return 0;
}

// Relies on the points MakeCandidatePoints stored in an earlier stage. These lie beyond a side and
// not directly over a triangle, so no seed is given and the cavity has to locate the point.
int LocalRemesher::InsertEdgeCandidates(int* count) {
  if (count == nullptr) return kFailed;
  *count = 0;
  Kernel& k = *kernel;
  KeyTable5* keys = candidateEdgePoints->keyTable;
  for (int e = 1; e <= keys->count; ++e) {
    const int v = candidateEdgePoints->values[e];
    if (VertexTetra(k.mesh, v) != 0 || (VertexFlags(k.mesh, v) & kVertexDeleted)) continue;
    int inserted = 0;
    KYT_CHECK(InsertCandidate(*this, v, nullptr, &inserted));
    if (inserted == 0) continue;
    ++*count;
    if (KeyTable1::FindOrInsert(steinerVertices, &inserted) == 0) return kNoMemory;
  }
  return 0;
}

}  // namespace kyt::kernel
