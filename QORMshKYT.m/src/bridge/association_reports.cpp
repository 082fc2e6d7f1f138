// The association reports: what a handle named in an entity report stands for, told to
// the caller once per handle.
#include <cstdint>
#include <string>

#include "bridge/bridge.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "host/geometry/topology.h"

namespace kyt::kernel {
namespace {

// Whether `h` is to be reported now: at least 1 and not reported before (then remembered).
bool FirstReport(std::unordered_set<Handle<int>>& reported, int h) {
  if (h < 1) return false;
  return reported.insert(Handle<int>{h}).second;
}

std::string Text(int h, const char* what, std::uint32_t value, const char* in, int container) {
  return "Handle " + std::to_string(h) + " is associated with " + what + std::to_string(value) + in +
         std::to_string(container);
}

// A topological index of an imported mesh: the index message, then the mesh's.
template <class Key>
bool ReportMeshIndex(Bridge& b, const std::unordered_map<Handle<int>, Key>& table, int h, int code,
                     const char* what) {
  const auto it = table.find(Handle<int>{h});
  if (it == table.end()) return false;
  QORIMshMesh* mesh = it->second.mesh;
  if (mesh == nullptr) throw BridgeException("corrupted QORIMshMesh extracted from the bridge");
  const int meshHandle = b.meshRegistry.HandleOfMesh(mesh).id;
  const auto index = static_cast<std::uint32_t>(it->second.index.Value());
  SendPidMessageInts3(b, code, Severity::Log, Text(h, what, index, " in ", meshHandle), h,
                      static_cast<std::int32_t>(index), meshHandle);
  b.ReportMeshAssociation(meshHandle);
  return true;
}

// An exact edge or face: one message per body reached along each path to it, then each
// body's own report.
template <class Cell>
void ReportExactCell(Bridge& b, Cell* cell, Generator<QORBody*> bodies, int h, int code, const char* what) {
  for (bodies.resume(); !bodies.done(); bodies.resume()) {
    QORBody* body = bodies.value();
    if (body == nullptr) throw BridgeException("corrupted QORBody extracted from the bridge");
    const int bodyHandle = b.cad.HandleOfBody(body).id;
    const std::uint32_t tag = cell->GetPersistentTag();
    SendPidMessageInts3(b, code, Severity::Log, Text(h, what, tag, " in ", bodyHandle), h,
                        static_cast<std::int32_t>(tag), bodyHandle);
    b.ReportBodyAssociation(bodyHandle);
  }
}

}  // namespace

// Kept as the caller has always read it: the text says QORMshVertexIndex for a
// topological vertex index.
void Bridge::ReportTopoVertexAssociation(int h) {
  if (!FirstReport(reportedTopoVertices, h)) return;
  ReportMeshIndex(*this, meshRegistry.handleTopoVertices, h, 8910, "QORMshVertexIndex ");
}

void Bridge::ReportTopoEdgeAssociation(int h) {
  if (!FirstReport(reportedTopoEdges, h)) return;
  if (ReportMeshIndex(*this, meshRegistry.handleTopoEdges, h, 8912, "QORMshTopoEdgeIndex ")) return;
  const auto it = cad.handleEdges.find(Handle<int>{h});
  if (it == cad.handleEdges.end() || it->second == nullptr) return;
  ReportExactCell(*this, it->second, BodiesOfEdge(it->second), h, 8921, "QOREdge ");
}

void Bridge::ReportTopoFaceAssociation(int h) {
  if (!FirstReport(reportedTopoFaces, h)) return;
  if (ReportMeshIndex(*this, meshRegistry.handleTopoFaces, h, 8913, "QORMshTopoFaceIndex ")) return;
  const auto it = cad.handleFaces.find(Handle<int>{h});
  if (it == cad.handleFaces.end() || it->second == nullptr) return;
  ReportExactCell(*this, it->second, BodiesOfFace(it->second), h, 8922, "QORFace ");
}

void Bridge::ReportMeshAssociation(int h) {
  if (!FirstReport(reportedMeshes, h)) return;
  const auto it = meshRegistry.handleMeshes.find(Handle<int>{h});
  if (it == meshRegistry.handleMeshes.end() || it->second == nullptr) {
    throw BridgeException("Handle not imported as QORIMshMesh");
  }
  const auto index = static_cast<std::int32_t>(meshRegistry.GetMeshIndex(it->second));
  SendPidMessageInts2(*this, 8800, Severity::Log,
                      "Handle " + std::to_string(h) + " is associated with QORIMshMesh #" + std::to_string(index), h,
                      index);
}

void Bridge::ReportBodyAssociation(int h) {
  if (!FirstReport(reportedBodies, h)) return;
  QORBody* body = GetBodyOfHandle(Handle<int>{h});
  const auto index = static_cast<std::int32_t>(cad.GetBodyIndex(body));
  const std::uint32_t tag = body->GetPersistentTag();
  SendPidMessageInts3(*this, 8801, Severity::Log,
                      "Handle " + std::to_string(h) + " is associated with QORBody #" + std::to_string(index) +
                          " at persistent tag " + std::to_string(tag),
                      h, index, static_cast<std::int32_t>(tag));
}

void Bridge::GatherVertex(int h) {
  if (h >= 1) gatheredVertices.insert(Handle<int>{h});
}
void Bridge::GatherEdge(int h) {
  if (h >= 1) gatheredEdges.insert(Handle<int>{h});
}
void Bridge::GatherTriangle(int h) {
  if (h >= 1) gatheredTriangles.insert(Handle<int>{h});
}

}  // namespace kyt::kernel
