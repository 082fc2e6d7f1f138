// Box zones of the surface-geometric size constraints on CAD edges and faces: each
// constrained topo edge (face) gives the box of the mesh edges (triangles) it holds,
// flooded from its first seed.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/id_hashes.hpp"
#include "foundation/kernel/constraint_generators.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/constraint_lookup.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "vertex/size_zones.hpp"

namespace kyt::kernel {

namespace {

// The hash fixes the iteration order of the containers below, and so which constrained entity is
// found first when a mesh edge or triangle lies in several.
struct IdHash {
  std::size_t operator()(int id) const noexcept { return static_cast<std::size_t>(Fnv1a64(static_cast<std::uint32_t>(id))); }
};
using IdSet = std::unordered_set<int, IdHash>;

struct Box {
  double lower[3], upper[3];
  // Must come before Widen, since the bounds are otherwise uninitialised.
  void Start(const double* p) {
    for (int i = 0; i < 3; ++i) lower[i] = upper[i] = p[i];
  }
  void Widen(const double* p) {
    for (int i = 0; i < 3; ++i) {
      lower[i] = std::min(lower[i], p[i]);
      upper[i] = std::max(upper[i], p[i]);
    }
  }
};


// The set must not be empty. The id is copied out before the erase, which invalidates the
// iterator.
int TakeOne(IdSet& set) {
  const auto it = set.begin();
  const int id = *it;
  set.erase(it);
  return id;
}

// The edges of v's vertex-to-edge list.
std::vector<int> VertexEdges(const Kernel& k, int v) {
  std::vector<int> out;
  const OwnerLists& l = k.mesh.vertexEdges;
  if (l.heads == nullptr || v < 1 || v > k.mesh.vertexCount) return out;
  // Entries are numbered from 1 and 0 ends the chain, while the arrays are indexed from 0. If
  // heads[v] is 3, the first edge is values[2] and the next entry is next[2].
  for (int entry = l.heads[v]; entry != 0; entry = l.next[entry - 1]) out.push_back(l.values[entry - 1]);
  return out;
}

// The side (a, b) of a triangle as a mesh edge, 0 unless both are surface vertices and
// the edge exists.
int SurfaceSide(const Kernel& k, int a, int b) {
  if (KernelMesh::VertexKind(k, a) != kKindSurface || KernelMesh::VertexKind(k, b) != kKindSurface) return 0;
  const int pair[2] = {a, b};
  return KernelMesh::FindEdge(k, pair);
}

}  // namespace

namespace SizeField {

// Floods from vertex to vertex. It needs the vertex-to-edge lists built and marks requested just
// before, because an edge already carrying the current stamp is taken as visited. From seed (1, 2)
// with a further edge (2, 3) on the same topo edge, vertex 3 widens the box and becomes pending in
// turn.
void EdgeChainBox(Kernel& k, int seed, int c, double* lower, double* upper) {
  MeshStore& m = k.mesh;
  const int stamp = m.edgeStamp;
  const int a = EdgeVertices(m, seed)[0], b = EdgeVertices(m, seed)[1];
  Box box;
  box.Start(VertexPoint(k.mesh, a));
  box.Widen(VertexPoint(k.mesh, b));
  EdgeMark(m, seed) = stamp;
  IdSet pending{a, b};
  while (!pending.empty()) {
    const int v = TakeOne(pending);
    for (int f : VertexEdges(k, v)) {
      if (EdgeMark(m, f) == stamp) continue;
      // Stamped before the topology test, so a rejected edge is not tested again from its other
      // end. As each edge is stamped once, the flood ends even on a closed loop.
      EdgeMark(m, f) = stamp;
      const int t = KernelMesh::GetEdgeTopoEdge(k, f);
      if (t == 0 || !TopoModel::TopoEdgeContains(k, t, c)) continue;
      const int* ends = EdgeVertices(m, f);
      const int w = ends[0] == v ? ends[1] : ends[0];
      box.Widen(VertexPoint(k.mesh, w));
      // A vertex may become pending again after it was taken; its stamped edges are then simply
      // passed over.
      pending.insert(w);
    }
  }
  std::copy(box.lower, box.lower + 3, lower);
  std::copy(box.upper, box.upper + 3, upper);
}

// Floods across edges rather than vertices, so triangles that touch the patch at a single vertex
// are not reached through it. It needs the edge-to-triangle lists and freshly requested triangle
// marks.
void FacePatchBox(Kernel& k, int seed, int c, double* lower, double* upper) {
  MeshStore& m = k.mesh;
  const int stamp = m.triangleStamp;
  const int* s = TriangleVertices(m, seed);
  Box box;
  box.Start(VertexPoint(k.mesh, s[0]));
  box.Widen(VertexPoint(k.mesh, s[1]));
  box.Widen(VertexPoint(k.mesh, s[2]));
  TriangleMark(m, seed) = stamp;
  IdSet pending;
  for (int j = 0; j < 3; ++j) {
    if (const int e = SurfaceSide(k, s[j], s[(j + 1) % 3]); e != 0) pending.insert(e);
  }
  while (!pending.empty()) {
    const int e = TakeOne(pending);
    const int ea = EdgeVertices(m, e)[0], eb = EdgeVertices(m, e)[1];
    const int n = KernelMesh::CountEdgeTriangles(k, e);
    for (int i = 1; i <= n; ++i) {
      const int t = KernelMesh::GetEdgeTriangle(k, e, i);
      if (t == 0 || TriangleMark(m, t) == stamp) continue;
      // Marking before the topo face test means a triangle outside the face is examined once,
      // however many patch edges it borders.
      TriangleMark(m, t) = stamp;
      const int f = KernelMesh::GetTriangleTopoFace(k, t);
      if (f == 0 || !TopoModel::TopoFaceContains(k, f, c)) continue;
      const int* tv = TriangleVertices(m, t);
      for (int j = 0; j < 3; ++j) {
        const int a = tv[j], b = tv[(j + 1) % 3];
        // The shared edge may run either way round in the neighbour, so both directions are
        // compared. Its ends are already in the box, which leaves only the opposite vertex to add:
        // in triangle (7, 8, 9) entered through (8, 9), j is 1 and the opposite index is (1 + 2) %
        // 3 = 0, vertex 7.
        if ((a == ea && b == eb) || (a == eb && b == ea)) {
          box.Widen(VertexPoint(k.mesh, tv[(j + 2) % 3]));
          continue;
        }
        // The remaining sides carry the flood onward; a side without a surface edge stops it
        // there.
        if (const int side = SurfaceSide(k, a, b); side != 0) pending.insert(side);
      }
    }
  }
  std::copy(box.lower, box.lower + 3, lower);
  std::copy(box.upper, box.upper + 3, upper);
}

void ApplySurfaceGeometricZones(SizeZoneState& s) {
  Kernel& k = s.kernel;
  MeshStore& m = k.mesh;
  // Edges: constrained topo edge -> zone size (the record's minimum size).
  {
    TopoIdMap ids;
    TopoModel::MapTopoEdgeIds(k, ids);
    std::unordered_map<int, double, IdHash> sizes;
    Generator<ConstraintEntry<EdgeKey, SurfaceGeometricRecord>> g = TopoGenerator::Make1(k);
    g.resume();
    while (!g.done()) {
      const auto& e = g.value();
      const int t = TopoConstraints::FindRecordOrWarn(k, ids, e.key.key.id, "Size constraint on unknown edge");
      // When several records resolve to the same topo edge, the last one read sets its size.
      if (t != 0) sizes[t] = e.record.thirdReal;
      g.resume();
    }
    // The lists are built only when there is a constraint to place. If building fails the edges
    // are passed over, but the faces below are still handled.
    if (!sizes.empty() && m.edgeVertices != nullptr && KernelMesh::BuildVertexEdgeLists(k) == 0) {
      for (int e = 1; e <= m.edgeCount && !sizes.empty(); ++e) {
        if (KernelMesh::IsEdgeDeleted(k, e)) continue;
        const int t = KernelMesh::GetEdgeTopoEdge(k, e);
        if (t == 0) continue;
        // A mesh edge seeds at most one constrained topo edge; another that also holds it waits
        // for a later mesh edge.
        auto c = sizes.begin();
        while (c != sizes.end() && !TopoModel::TopoEdgeContains(k, t, c->first)) ++c;
        if (c == sizes.end()) continue;
        // Marks are requested for each flood, so that edges visited for one constrained topo edge
        // can be visited again for another. A failure here ends the whole routine, faces included.
        if (KernelMesh::RequestEdgeMarks(k) != 0) return;
        double lower[3], upper[3];
        EdgeChainBox(k, e, c->first, lower, upper);
        // The corners come from stored vertex points and need no conversion here, while the size
        // is scaled inside AddBoxZone.
        AddBoxZone(s, lower, upper, c->second);
        // Removing the entry gives each constrained topo edge a single flood and lets the loop
        // stop once none are left.
        sizes.erase(c);
      }
    }
  }
  // Faces: the same over triangles.
  TopoIdMap ids;
  TopoModel::MapTopoFaceIds(k, ids);
  std::unordered_map<int, double, IdHash> sizes;
  Generator<ConstraintEntry<FaceKey, SurfaceGeometricRecord>> g = TopoGenerator::Make2(k);
  g.resume();
  while (!g.done()) {
    const auto& e = g.value();
    const int f = TopoConstraints::FindRecordOrWarn(k, ids, e.key.key.handle.id, "Size constraint on unknown face");
    if (f != 0) sizes[f] = e.record.thirdReal;
    g.resume();
  }
  // With no constrained face the edge-to-triangle lists are not built at all.
  if (sizes.empty() || m.triangleVertices == nullptr) return;
  if (KernelMesh::BuildEdgeTriangleLists(k) != 0) return;
  for (int t = 1; t <= m.triangleCount && !sizes.empty(); ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t)) continue;
    const int f = KernelMesh::GetTriangleTopoFace(k, t);
    if (f == 0) continue;
    auto c = sizes.begin();
    while (c != sizes.end() && !TopoModel::TopoFaceContains(k, f, c->first)) ++c;
    if (c == sizes.end()) continue;
    // As for the edges, each patch needs its own marks; the zones already added stay when this
    // fails.
    if (KernelMesh::RequestFaceMarks(k) != 0) return;
    double lower[3], upper[3];
    FacePatchBox(k, t, c->first, lower, upper);
    AddBoxZone(s, lower, upper, c->second);
    sizes.erase(c);
  }
}

}  // namespace SizeField

}  // namespace kyt::kernel
