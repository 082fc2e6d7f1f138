// The edges and vertices of a new polyhedral face: each topological edge bounding the
// face becomes a polyhedral edge (made once for the body) added to the face along a line
// of the face mesh's vertices; each topological vertex inside the face away from its
// edges becomes a vertex of the face.
#include <new>
#include <string>
#include <unordered_set>

#include "cad/output/poly_body.hpp"
#include "cad/output/poly_body_support.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::cad {

using kernel::Kernel;
using kernel::MeshStore;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;
using poly_export::CheckHostResult;
using poly_export::EntitySet;
using poly_export::InternalError;
using poly_export::IsInsertedEdge;
using poly_export::IsInsertedVertex;
using poly_export::Made;
using poly_export::OtherEnd;

namespace {

// Whether some other edge of `edges` (by membership) than e has v as an end.
bool AnotherEdgeLeaves(const Kernel& k, int v, int e, const std::unordered_set<int>& edges) {
  // Tells whether the edge set goes on beyond v. When it does not, v is an end of the chain, which
  // is how OrderEdgeVertices finds its start.
  const int n = KernelMesh::CountVertexEdges(k, v);
  for (int i = 1; i <= n; ++i) {
    const int other = KernelMesh::GetVertexEdge(k, v, i);
    if (other != e && edges.contains(other)) return true;
  }
  return false;
}

int NewEdgeStamp(MeshStore& m) {
  if (m.edgeMarks == nullptr) return 0;
  // The marks are wiped before the counter restarts, since an old mark equal to a reused stamp
  // would make an edge look handled. The stamps given out start at 1; 0 stands for a missing
  // array.
  if (m.edgeStamp > kernel::kStampLimit) {
    for (int e = 0; e <= m.edgeCount; ++e) kernel::EdgeMark(m, e) = 0;
    m.edgeStamp = 0;
  }
  return ++m.edgeStamp;
}

}  // namespace

// Finds an edge with a free end, then repeatedly scans the set for an unmarked edge touching the
// current vertex. For the edges (1,2), (2,3), (3,4) the chain starts as [1] with 2 as current,
// grows to [1, 2] and [1, 2, 3], and the last push adds 4. The stamps left on the edges also tell
// AddFaceEdges that this topological edge is done.
std::vector<int> PolyBody::OrderEdgeVertices(Kernel& k, int x, int stamp) {
  MeshStore& m = k.mesh;
  const std::vector<int>& edges = EntitySet(k.topology.mapping.edgeEdges, x);
  if (edges.empty()) throw CadException("Unexpected closed edge");
  const std::unordered_set<int> members(edges.begin(), edges.end());
  std::vector<int> chain;
  int current = 0;
  for (const int e : edges) {
    const int* ev = kernel::EdgeVertices(m, e);
    for (int i = 0; i < 2 && current == 0; ++i) {
      if (AnotherEdgeLeaves(k, ev[i], e, members)) continue;
      chain.push_back(ev[i]);
      kernel::EdgeMark(m, e) = stamp;
      current = ev[1 - i];
    }
    if (current != 0) break;
  }
  // In a closed ring each vertex has another member edge leaving it, so no start is found.
  if (current == 0) throw CadException("Unexpected closed edge");
  // The chain holds one vertex per edge used so far, so equal sizes mean that all edges are used
  // and just the final vertex is left to add.
  while (chain.size() < edges.size()) {
    bool extended = false;
    for (const int e : edges) {
      if (kernel::IsEdgeDeleted(m, e) || kernel::EdgeMark(m, e) == stamp) continue;
      const int* ev = kernel::EdgeVertices(m, e);
      if (ev[0] != current && ev[1] != current) continue;
      kernel::EdgeMark(m, e) = stamp;
      chain.push_back(current);
      current = OtherEnd(m, e, current);
      extended = true;
      break;
    }
    // A branch or a gap: the set is no single open chain.
    if (!extended) InternalError();
  }
  chain.push_back(current);
  return chain;
}

// AddFaceVertices uses this to leave out vertices lying on the face's edges. One triangle of f at
// one such edge is enough, so the search stops at the first.
bool PolyBody::VertexTouchesFaceEdge(const Kernel& k, int v, int f) {
  const int edges = KernelMesh::CountVertexEdges(k, v);
  for (int i = 1; i <= edges; ++i) {
    const int e = KernelMesh::GetVertexEdge(k, v, i);
    if (!TopoModel::IsValidTopoEdgeIndex(k, KernelMesh::GetEdgeTopoEdge(k, e))) continue;
    const int n = KernelMesh::CountEdgeTriangles(k, e);
    for (int j = 1; j <= n; ++j) {
      if (KernelMesh::GetTriangleTopoFace(k, KernelMesh::GetEdgeTriangle(k, e, j)) == f) return true;
    }
  }
  return false;
}

// Keyed by topological vertex, so the faces and edges that meet at a vertex share one polyhedral
// vertex across the whole body.
QORPolyVertex* PolyBody::VertexCell(Kernel& k, const kernel::PolyRegistry& tables, int v) {
  const auto it = vertexCells_.find(v);
  if (it != vertexCells_.end()) return it->second;
  QORPolyVertex* vertex = Made(result_->MakeVertex());
  if (observer_ != nullptr) NotifyVertex(k, tables, v, vertex);
  vertexCells_[v] = vertex;
  return vertex;
}

void PolyBody::AddFaceEdges(Kernel& k, const kernel::PolyRegistry& tables, int f, QORPolyMeshImpl* mesh) {
  MeshStore& m = k.mesh;
  // A fresh stamp per face lets an edge shared by two faces be handled once for each of them.
  const int stamp = NewEdgeStamp(m);
  QORPolyFace* face = faceCells_.at(f);
  for (const int t : EntitySet(k.topology.mapping.faceTriangles, f)) {
    if (kernel::IsTriangleDeleted(m, t)) continue;
    for (const auto& side : poly_export::kTriangleSides) {
      const int pair[2] = {kernel::TriangleVertices(m, t)[side[0]], kernel::TriangleVertices(m, t)[side[1]]};
      if (!kernel::IsSurfaceVertex(m, pair[0]) || !kernel::IsSurfaceVertex(m, pair[1])) continue;
      const int e = KernelMesh::FindEdge(k, pair);
      // MakeEdgeVertexLine stamps the whole chain of x, so the other kernel edges of x are skipped
      // here and the face takes x once.
      if (e == 0 || kernel::EdgeMark(m, e) == stamp) continue;
      const int x = KernelMesh::GetEdgeTopoEdge(k, e);
      if (!IsInsertedEdge(k, x)) continue;
      // Counts how many triangles of this face meet at e: one means that the face ends there,
      // while two mean that it lies on both sides and the edge is added as inner. The count at e
      // stands for the whole of x.
      int around = 0;
      const int n = KernelMesh::CountEdgeTriangles(k, e);
      for (int i = 1; i <= n; ++i) around += KernelMesh::GetTriangleTopoFace(k, KernelMesh::GetEdgeTriangle(k, e, i)) == f;
      // The line indexes the vertices of this face's mesh, so each face needs its own, even when
      // the polyhedral edge was already made for another face.
      QORPolySurfaceVertexLine* line = Made(QORPolySurfaceVertexLine::New(mesh, 0, 0));
      struct Drop {
        QORPolySurfaceVertexLine* line;
        ~Drop() { line->Release(); }
      } drop{line};
      const auto [first, last] = MakeEdgeVertexLine(k, tables, x, line, stamp);
      auto made = edgeCells_.find(x);
      if (made == edgeCells_.end()) {
        const auto start = vertexCells_.find(first), end = vertexCells_.find(last);
        // MakeEdgeVertexLine has just made the cells of both ends, so a missing one means that the
        // tables disagree.
        if (start == vertexCells_.end() || end == vertexCells_.end()) InternalError();
        QORPolyEdge* edge = Made(result_->MakeEdge(start->second, end->second));
        if (observer_ != nullptr) NotifyEdge(k, tables, x, edge);
        made = edgeCells_.emplace(x, edge).first;
      }
      const int result = around != 1 ? result_->FaceAddEdge(face, made->second, line, Poly::Inner)
                                     : result_->FaceAddEdge(face, made->second, line, false);
      CheckHostResult(result, "PolyBody::FaceAddEdge");
    }
  }
}

// Depends on faceVertexIndices_ still describing the mesh behind `line`. Vertices are appended in
// chain order, and just the two ends get polyhedral vertices; those between are mere points of the
// line.
std::pair<int, int> PolyBody::MakeEdgeVertexLine(Kernel& k, const kernel::PolyRegistry& tables, int x,
                                                 QORPolySurfaceVertexLine* line, int stamp) {
  const std::vector<int> chain = OrderEdgeVertices(k, x, stamp);
  if (chain.empty()) InternalError();
  const int first = KernelMesh::GetVertexTopoVertex(k, chain.front());
  const int last = KernelMesh::GetVertexTopoVertex(k, chain.back());
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (i == 0 || i + 1 == chain.size()) {
      const int end = i == 0 ? first : last;
      if (!vertexCells_.contains(end)) VertexCell(k, tables, end);
    }
    const auto at = faceVertexIndices_.find(chain[i]);
    // Each chain vertex should already be a corner of one of the face's triangles; one without an
    // index cannot be placed on the mesh.
    if (at == faceVertexIndices_.end()) InternalError();
    CheckHostResult(line->AppendSurfaceVertex(at->second), "PolySurfaceVertexLine::AppendSurfaceVertex");
  }
  return {first, last};
}

void PolyBody::AddFaceVertices(Kernel& k, const kernel::PolyRegistry& tables, int f, QORPolyMeshImpl* mesh) {
  MeshStore& m = k.mesh;
  QORPolyFace* face = faceCells_.at(f);
  std::unordered_set<int> seen;
  for (const int t : EntitySet(k.topology.mapping.faceTriangles, f)) {
    if (kernel::IsTriangleDeleted(m, t)) continue;
    for (int c = 0; c < 3; ++c) {
      const int v = kernel::TriangleVertices(m, t)[c];
      // Neighbouring triangles share corners, so without this test a vertex would be added to the
      // face once per triangle around it.
      if (!seen.insert(v).second) continue;
      const int topoVertex = KernelMesh::GetVertexTopoVertex(k, v);
      if (!IsInsertedVertex(k, topoVertex) || VertexTouchesFaceEdge(k, v, f)) continue;
      QORPolyVertex* vertex = VertexCell(k, tables, topoVertex);
      const auto at = faceVertexIndices_.find(v);
      if (at == faceVertexIndices_.end()) InternalError();
      QORPolySurfaceVertex* surfaceVertex = Made(QORPolySurfaceVertex::New(mesh, at->second));
      const int result = result_->FaceAddVertex(face, vertex, surfaceVertex);
      // Released before the result is checked, because the check may throw and would then leave
      // this reference behind.
      surfaceVertex->Release();
      CheckHostResult(result, "PolyBody::FaceAddVertex");
    }
  }
}

}  // namespace kyt::cad
