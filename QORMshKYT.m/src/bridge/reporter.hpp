#pragma once
// The entity reporter: tells the caller about kernel vertices, edges and triangles an
// algorithm could not place. Each report sends, through the kernel of the calling process,
// the entity (8500 / 8501 / 8502), its handle (8520 / 8521 / 8522, when it has one), its
// topological entity (8610 / 8611 / 8612, when that record exists) and that entity's
// handle (8523 / 8524 / 8525), then the entities connected to it, reported in turn: a
// vertex's edges (8710 before each), an edge's triangles (8720 before each). An entity
// with a handle is reported once per reporter; one without a handle (handle 0) on every
// call. At the end ReportFromAllToMain hands every handle met to the master's association
// reports.
//
// Locking: the six sets may be shared by the processes of a job, so their membership tests
// and inserts run under the driver's serialising mutex. Only those take it, never a whole
// report: the reports recurse, and the mutex is not recursive.
//
// Before AddVertexToReport the kernel's vertex-to-edge lists must exist, before
// AddEdgeToReport (also reached from a vertex) its edge-to-triangle lists
// (KernelMesh::BuildVertexEdgeLists, BuildEdgeTriangleLists).
#include <cstdint>
#include <unordered_set>

#include "bridge/bridge.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/kernel/handle.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {

// The messages of one report, over the kernel of the calling process. An id outside the
// mesh sends nothing (the "Send" forms) or reads 0.
namespace EntityReport {
// 8500 with the coordinates in the caller's frame, then 8520 when `h` > 0.
void SendVertex(Kernel& k, int v, int h);
// 8501, then 8521 when `h` > 0.
void SendEdge(Kernel& k, int e, int h);
// 8502, then 8522 when `h` > 0.
void SendTriangle(Kernel& k, int t, int h);
// The entity's topological record when it exists (1 .. record count), after sending 8610 /
// 8611 / 8612; 0, with nothing sent, otherwise.
int SendTopoVertexOf(Kernel& k, int v);
int SendTopoEdgeOf(Kernel& k, int e);
int SendTopoFaceOf(Kernel& k, int t);
// The handle a topological record holds (its original id); 0 for a record that does not
// exist.
int TopoVertexHandle(const Kernel& k, int tv);
int TopoEdgeHandle(const Kernel& k, int te);
int TopoFaceHandle(const Kernel& k, int tf);
// 8523 / 8524 / 8525.
void SendTopoVertex(Kernel& k, int tv, int h);
void SendTopoEdge(Kernel& k, int te, int h);
void SendTopoFace(Kernel& k, int tf, int h);
// 8710 and 8720.
void SendVertexEdge(Kernel& k, int v, int e);
void SendEdgeTriangle(Kernel& k, int e, int t);
}  // namespace EntityReport

template <class Sched>
class Reporter {
 public:
  using HandleSet = std::unordered_set<Handle<int>>;

  explicit Reporter(Sched& sched) : sched_(&sched) {}

  void AddVertexToReport(Kernel& k, std::int32_t v) {
    const int h = KernelMesh::GetVertexElementIndex(k, v);
    if (v < 1 || v > k.mesh.vertexCount || Reported(vertices_, h)) return;
    EntityReport::SendVertex(k, v, h);
    if (const int tv = EntityReport::SendTopoVertexOf(k, v); tv != 0) AddTopoVertexToReport(k, tv);
    Remember(vertices_, h);
    for (int i = 1, n = KernelMesh::CountVertexEdges(k, v); i <= n; ++i) {
      const int e = KernelMesh::GetVertexEdge(k, v, i);
      EntityReport::SendVertexEdge(k, v, e);
      AddEdgeToReport(k, e);
    }
  }

  void AddEdgeToReport(Kernel& k, std::int32_t e) {
    const int h = KernelMesh::GetEdgeElementIndex(k, e);
    if (e < 1 || e > k.mesh.edgeCount || Reported(edges_, h)) return;
    EntityReport::SendEdge(k, e, h);
    if (const int te = EntityReport::SendTopoEdgeOf(k, e); te != 0) AddTopoEdgeToReport(k, te);
    Remember(edges_, h);
    for (int i = 1, n = KernelMesh::CountEdgeTriangles(k, e); i <= n; ++i) {
      const int t = KernelMesh::GetEdgeTriangle(k, e, i);
      EntityReport::SendEdgeTriangle(k, e, t);
      AddTriangleToReport(k, t);
    }
  }

  void AddTriangleToReport(Kernel& k, std::int32_t t) {
    const int h = KernelMesh::GetTriangleElementIndex(k, t);
    if (t < 1 || t > k.mesh.triangleCount || Reported(triangles_, h)) return;
    EntityReport::SendTriangle(k, t, h);
    if (const int tf = EntityReport::SendTopoFaceOf(k, t); tf != 0) AddTopoFaceToReport(k, tf);
    Remember(triangles_, h);
  }

  void AddTopoVertexToReport(Kernel& k, std::int32_t tv) {
    const int h = EntityReport::TopoVertexHandle(k, tv);
    if (h < 1 || Reported(topoVertices_, h)) return;
    EntityReport::SendTopoVertex(k, tv, h);
    Remember(topoVertices_, h);
  }

  void AddTopoEdgeToReport(Kernel& k, std::int32_t te) {
    const int h = EntityReport::TopoEdgeHandle(k, te);
    if (h < 1 || Reported(topoEdges_, h)) return;
    EntityReport::SendTopoEdge(k, te, h);
    Remember(topoEdges_, h);
  }

  void AddTopoFaceToReport(Kernel& k, std::int32_t tf) {
    const int h = EntityReport::TopoFaceHandle(k, tf);
    if (h < 1 || Reported(topoFaces_, h)) return;
    EntityReport::SendTopoFace(k, tf, h);
    Remember(topoFaces_, h);
  }

  // On the master: each set in turn, in field order, handed to the master's gathering
  // and association reports under the serialising mutex. On a worker: nothing.
  void ReportFromAllToMain() {
    if (!sched_->IsMaster()) return;
    Gather(vertices_, &Bridge::GatherVertex);
    Gather(edges_, &Bridge::GatherEdge);
    Gather(triangles_, &Bridge::GatherTriangle);
    Gather(topoVertices_, &Bridge::ReportTopoVertexAssociation);
    Gather(topoEdges_, &Bridge::ReportTopoEdgeAssociation);
    Gather(topoFaces_, &Bridge::ReportTopoFaceAssociation);
  }

  const HandleSet& Vertices() const { return vertices_; }
  const HandleSet& Edges() const { return edges_; }
  const HandleSet& Triangles() const { return triangles_; }
  const HandleSet& TopoVertices() const { return topoVertices_; }
  const HandleSet& TopoEdges() const { return topoEdges_; }
  const HandleSet& TopoFaces() const { return topoFaces_; }

 private:
  // Whether an entity with handle `h` was reported; one without a handle never was.
  bool Reported(const HandleSet& set, int h) {
    if (h <= 0) return false;
    bool found = false;
    sched_->ExecuteSafe([&] { found = set.contains(Handle<int>{h}); });
    return found;
  }
  void Remember(HandleSet& set, int h) {
    sched_->ExecuteSafe([&] { set.insert(Handle<int>{h}); });
  }
  void Gather(const HandleSet& set, void (Bridge::*report)(int)) {
    sched_->GatherDataOnMainPublicKernel(
        set, [report](auto& master, const Handle<int>& h) { (static_cast<Bridge&>(master).*report)(h.id); });
  }

  Sched* sched_;
  HandleSet vertices_;
  HandleSet edges_;
  HandleSet triangles_;
  HandleSet topoVertices_;
  HandleSet topoEdges_;
  HandleSet topoFaces_;
};

}  // namespace kyt::kernel
