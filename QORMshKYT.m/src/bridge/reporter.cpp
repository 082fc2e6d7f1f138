/*
 * Turns one mesh or topological entity at a time into a numbered log message: the text is
 * assembled here, and the same ids, handles or coordinates go along as separate values. The
 * functions keep no state and remember nothing sent, so avoiding repeats and walking to neighbours
 * is the job of the Reporter template. The functions that look up a topological record return its
 * id, which the Reporter passes to the matching handle lookup and then to the message for that
 * handle.
 */
#include "bridge/reporter.hpp"

#include <cstdio>
#include <string>

#include "foundation/diagnostics/entity_messages.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel::EntityReport {
namespace {

std::string Str(int i) { return std::to_string(i); }

// "%f": six decimals.
std::string Fixed(double x) {
  // A value such as 1e60 needs more than 63 characters in this format; snprintf cuts the text
  // there and still terminates it. The message's numeric coordinates are passed separately and
  // keep full precision.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", x);
  return buffer;
}

template <class Record>
int HandleOf(const std::vector<Record>& records, int id) {
  // Ids count from 1 and the vector from 0, so id 3 reads records[2]. Testing the lower bound
  // first keeps a negative id from becoming a huge unsigned value in the cast.
  return id >= 1 && static_cast<std::size_t>(id) <= records.size() ? records[id - 1].originalId : 0;
}

void SendHandle(Kernel& k, int code, const char* what, int id, int h) {
  // The number is joined directly to `what`, which must therefore end with a space: "Edge " with 7
  // and 42 gives "Edge 7 can be handled with 42".
  SendPidMessageInts2(k, code, Severity::Log, what + Str(id) + " can be handled with " + Str(h), id, h);
}

void SendCorrespondence(Kernel& k, int code, const char* what, int id, const char* topo, int topoId) {
  SendPidMessageInts2(k, code, Severity::Log, what + Str(id) + " is corresponding with " + topo + Str(topoId), id,
                      topoId);
}

}  // namespace

void SendVertex(Kernel& k, int v, int h) {
  if (v < 1 || v > k.mesh.vertexCount) return;
  double xyz[3];
  KernelMesh::VertexCallerPoint(k, v, xyz);
  SendVertexMessage(k, 8500, Severity::Log,
                    "Vertex " + Str(v) + " " + Fixed(xyz[0]) + " " + Fixed(xyz[1]) + " " + Fixed(xyz[2]), v, xyz[0],
                    xyz[1], xyz[2]);
  if (h > 0) SendHandle(k, 8520, "Vertex ", v, h);
}

void SendEdge(Kernel& k, int e, int h) {
  if (e < 1 || e > k.mesh.edgeCount) return;
  const int a = EdgeVertices(k.mesh, e)[0];
  const int b = EdgeVertices(k.mesh, e)[1];
  SendEdgeMessage(k, 8501, Severity::Log, "Edge " + Str(e) + " corresponds to : " + Str(a) + " " + Str(b), e, a, b);
  if (h > 0) SendHandle(k, 8521, "Edge ", e, h);
}

void SendTriangle(Kernel& k, int t, int h) {
  if (t < 1 || t > k.mesh.triangleCount) return;
  const int* v = TriangleVertices(k.mesh, t);
  SendTriangleMessage(k, 8502, Severity::Log,
                      "Triangle " + Str(t) + " corresponds to : " + Str(v[0]) + " " + Str(v[1]) + " " + Str(v[2]), t,
                      v[0], v[1], v[2]);
  if (h > 0) SendHandle(k, 8522, "Triangle ", t, h);
}

int SendTopoVertexOf(Kernel& k, int v) {
  const int tv = KernelMesh::GetVertexTopoVertex(k, v);
  // The id stored for the vertex need not name an existing record, so it is tested before use;
  // returning 0 makes the Reporter skip the topological step.
  if (!TopoModel::IsValidTopoVertexIndex(k, tv)) return 0;
  SendCorrespondence(k, 8610, "Vertex ", v, "topo vertex ", tv);
  return tv;
}

int SendTopoEdgeOf(Kernel& k, int e) {
  const int te = KernelMesh::GetEdgeTopoEdge(k, e);
  if (!TopoModel::IsValidTopoEdgeIndex(k, te)) return 0;
  SendCorrespondence(k, 8611, "Edge ", e, "topo edge ", te);
  return te;
}

int SendTopoFaceOf(Kernel& k, int t) {
  const int tf = KernelMesh::GetTriangleTopoFace(k, t);
  if (!TopoModel::IsValidTopoFaceIndex(k, tf)) return 0;
  SendCorrespondence(k, 8612, "Triangle ", t, "topo face ", tf);
  return tf;
}

int TopoVertexHandle(const Kernel& k, int tv) { return HandleOf(k.topology.topoVertices, tv); }
int TopoEdgeHandle(const Kernel& k, int te) { return HandleOf(k.topology.topoEdges, te); }
int TopoFaceHandle(const Kernel& k, int tf) { return HandleOf(k.topology.topoFaces, tf); }

// Unlike the mesh entity messages, these three send whatever handle they get; the Reporter returns
// early for a handle below 1.
void SendTopoVertex(Kernel& k, int tv, int h) { SendHandle(k, 8523, "TopoVertex ", tv, h); }
void SendTopoEdge(Kernel& k, int te, int h) { SendHandle(k, 8524, "TopoEdge ", te, h); }
void SendTopoFace(Kernel& k, int tf, int h) { SendHandle(k, 8525, "TopoFace ", tf, h); }

void SendVertexEdge(Kernel& k, int v, int e) {
  // The Reporter sends this link before it tries the edge itself, so it appears even when the edge
  // was reported earlier and is skipped.
  SendPidMessageInts2(k, 8710, Severity::Log, "Reported vertex " + Str(v) + " is connected to edge " + Str(e), v, e);
}

void SendEdgeTriangle(Kernel& k, int e, int t) {
  SendPidMessageInts2(k, 8720, Severity::Log, "Reported edge " + Str(e) + " is connected to triangle " + Str(t), e,
                      t);
}

}  // namespace kyt::kernel::EntityReport
