// The import of one polyhedral body straight into the master kernel mesh, without the
// meshing library.
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>

#include "QORIMshKYTCore.h"
#include "bridge/bridge.hpp"
#include "bridge/host_release.hpp"
#include "bridge/kernel_appends.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/queries/entity_queries.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "host/polyhedral/poly_body.h"
#include "host/system/unicode_string.h"

using Helper = QORIMshKYTCore<0>::helper;

namespace kyt::kernel {
namespace {

void FailUnless(bool condition) {
  if (!condition) throw BaseException();
}

// The working maps of one import. Cells that share a cell tag share their entries, so
// the later cell of a tag is the one the edges and triangles reach.
struct PolyImport {
  Bridge& b;
  QORPolyBody* body;
  Handle<int> bodyHandle;
  // Cell tag of a polyhedral vertex -> its kernel vertex.
  std::unordered_map<std::uint32_t, int> vertexByTag;
  // (point index on the edge's polyline, the edge's cell tag) -> the kernel vertex made
  // for that interior point.
  std::map<std::pair<int, std::uint32_t>, int> edgePoints;
  // Surface vertex index of the current face -> kernel vertex, for the face's inner
  // vertices; cleared at each face.
  std::unordered_map<int, int> surfaceVertices;
};

// Gives the cell's tag a handle and an imported-tag record when it has none; returns
// the record number. Run for every cell before anything else is done with it.
int TagStep(PolyImport& in, const QORPolyCell* cell, std::uint32_t& tag) {
  Bridge& b = in.b;
  tag = cell->GetCellTag();
  if (!b.poly.tagHandles.contains(tag)) b.poly.RegisterPolyTag(tag, Handle<int>{b.NextHandle()});
  const Handle<int> tagHandle = b.poly.HandleOfPolyTag(tag);
  int record = b.FindImportedTagIndex(static_cast<std::uint32_t>(tagHandle.id));
  if (!KernelMesh::IsValidImportedTagIndex(b, record)) KernelMesh::AddImportedTag(b, record, tagHandle.id, tag);
  return record;
}

void ImportVertices(PolyImport& in) {
  Bridge& b = in.b;
  for (int i = 1; i <= in.body->GetNbVertices(); ++i) {
    QORPolyVertex* vertex = in.body->GetVertex(i);
    FailUnless(vertex != nullptr);
    std::uint32_t tag = 0;
    const int record = TagStep(in, vertex, tag);
    int topoVertex = 0;
    if (!b.poly.polyVertexHandles.contains(vertex)) {
      b.poly.RegisterPolyVertex(vertex, Handle<int>{b.NextHandle()});
      const Handle<int> handle = b.poly.HandleOfPolyVertex(vertex);
      topoVertex = TopoModel::NewTopoVertexWithRef(b, &handle.id, &in.bodyHandle.id, record);
    }
    const QORPolyPoint* point = Poly::GetPoint(vertex);
    FailUnless(point != nullptr);
    double xyz[3];
    point->GetCoordinates(xyz);
    const int v = AppendKernelVertex(b, kKindSurface, xyz);
    KernelMesh::SetVertexTopoVertex(b, v, topoVertex);
    in.vertexByTag[tag] = v;
  }
}

int VertexOfTag(const PolyImport& in, std::uint32_t tag) {
  const auto it = in.vertexByTag.find(tag);
  return it == in.vertexByTag.end() ? 0 : it->second;
}

// Each edge becomes the chain of kernel edges through the interior points of its
// polyline, from its start vertex to its end vertex.
void ImportEdges(PolyImport& in) {
  Bridge& b = in.b;
  for (int i = 1; i <= in.body->GetNbEdges(); ++i) {
    QORPolyEdge* edge = in.body->GetEdge(i);
    FailUnless(edge != nullptr);
    std::uint32_t edgeTag = 0;
    const int record = TagStep(in, edge, edgeTag);
    int topoEdge = 0;
    if (!b.poly.polyEdgeHandles.contains(edge)) {
      b.poly.RegisterPolyEdge(edge, Handle<int>{b.NextHandle()});
      const Handle<int> handle = b.poly.HandleOfPolyEdge(edge);
      topoEdge = TopoModel::NewTopoEdgeWithRef(b, &handle.id, &in.bodyHandle.id, record);
    }
    const QORPolyVertex* start = edge->GetStartVertex();
    const QORPolyVertex* end = edge->GetEndVertex();
    FailUnless(start != nullptr && end != nullptr);
    const QORPolyline* polyline = Poly::GetCurve(edge);
    FailUnless(polyline != nullptr);
    const Released<QORPolyPositionLayer> positions(polyline->NewPositionLayer());
    FailUnless(positions != nullptr);

    int previous = VertexOfTag(in, start->GetCellTag());
    const int last = polyline->GetLastPoint();
    for (int p = polyline->GetNextPoint(polyline->GetFirstPoint()); p != 0 && p != last;
         p = polyline->GetNextPoint(p)) {
      double xyz[3];
      FailUnless(positions->GetPosition(p, xyz) == 0);
      const int v = AppendKernelVertex(b, kKindSurface, xyz);
      in.edgePoints[{p, edgeTag}] = v;
      KernelMesh::SetEdgeTopoEdge(b, AppendKernelEdge(b, previous, v), topoEdge);
      previous = v;
    }
    KernelMesh::SetEdgeTopoEdge(b, AppendKernelEdge(b, previous, VertexOfTag(in, end->GetCellTag())), topoEdge);
  }
}

// Calls `visit` with every boundary edge of the face, orbit after orbit from the first.
template <class Visit>
void PolyFaceEdgeWalk(const QORPolyFace* face, Visit&& visit) {
  for (const QORPolyOrbit* orbit = face->GetFirstOrbit(); orbit != nullptr; orbit = orbit->GetNext()) {
    QORPolyCellOrbitEdgeIterator edges(orbit);
    for (edges.BeginPrivate(); !edges.End(); edges.Next()) visit(edges.GetEdge());
  }
}

// Registers a new face: its handle and record, its uses in volumes (or its dangling use
// in the body) and its boundary edges. Returns the face's topology record.
int RegisterFace(PolyImport& in, QORPolyFace* face, int record) {
  Bridge& b = in.b;
  b.poly.RegisterPolyFace(face, Handle<int>{b.NextHandle()});
  const Handle<int> handle = b.poly.HandleOfPolyFace(face);
  const int topoFace = TopoModel::NewTopoFaceWithRef(b, &handle.id, &in.bodyHandle.id, record);

  QORPolyFaceVolumeIterator volumes(face);
  volumes.Begin();
  if (volumes.End()) {
    b.poly.RegisterDanglingPolyFace(face, in.body);
  } else {
    // The registry keeps the side of the face the volume lies on: the opposite of the
    // face's orientation in it.
    for (; !volumes.End(); volumes.Next()) {
      b.poly.RegisterPolyFaceInVolume(face, static_cast<std::int16_t>(-volumes.GetFaceOrientation()),
                                      volumes.GetVolume());
    }
  }

  PolyFaceEdgeWalk(face, [&](QORPolyEdge* edge) {
    if (b.params.IsDebugDeep()) {
      LogTextPointerTextPointerText(b, 1, "Registering QORPolyEdge <", edge, "> in QORPolyFace <", face, ">");
    }
    const auto [first, last] = b.poly.polyEdgeFaces.equal_range(edge);
    for (auto it = first; it != last; ++it) {
      if (it->second == face) throw BridgeException("PolyEdge in face already imported");
    }
    b.poly.polyEdgeFaces.emplace(edge, face);
  });
  return topoFace;
}

// The kernel vertex of one surface vertex of a face, 0 when it has none: an inner
// vertex gets its own (made at its first triangle), a vertex on an edge the kernel vertex
// of that polyline point, a vertex at a polyhedral vertex that vertex's.
int SurfaceVertexOf(PolyImport& in, const QORPolyVertexCellLayer& layer, const QORPolyPositionLayer& positions,
                    int surfaceVertex) {
  const QORPolyCell* cell = nullptr;
  int index = 0;
  layer.GetCell(surfaceVertex, cell, index);
  if (cell == nullptr) {
    if (index != 0) return 0;
    if (const auto it = in.surfaceVertices.find(surfaceVertex); it != in.surfaceVertices.end()) return it->second;
    double xyz[3];
    FailUnless(positions.GetPosition(surfaceVertex, xyz) == 0);
    const int v = AppendKernelVertex(in.b, kKindSurface, xyz);
    in.surfaceVertices[surfaceVertex] = v;
    return v;
  }
  switch (cell->GetDimension()) {
    case 1: {
      const auto it = in.edgePoints.find({index, cell->GetCellTag()});
      return it == in.edgePoints.end() ? 0 : it->second;
    }
    case 0:
      return VertexOfTag(in, cell->GetCellTag());
    default:
      return 0;
  }
}

void ImportFaceTriangles(PolyImport& in, const QORPolyFace* face, int topoFace) {
  const Released<const QORPolyVertexCellLayer> layer(face->GetVertexCellConstLayer());
  FailUnless(layer != nullptr);
  const QORPolySurface* surface = face->GetSurface();
  FailUnless(surface != nullptr);
  const Released<QORPolyPositionLayer> positions(surface->NewPositionLayer());
  FailUnless(positions != nullptr);
  const Released<QORPolyTriangleIterator> triangles(surface->NewTriangleIterator());
  FailUnless(triangles != nullptr);

  in.surfaceVertices.clear();
  for (triangles->Begin(); !triangles->End(); triangles->Next()) {
    int corners[3];
    triangles->GetVertices(corners);
    int v[3];
    for (int c = 0; c < 3; ++c) v[c] = SurfaceVertexOf(in, *layer, *positions, corners[c]);
    if (v[0] == 0 || v[1] == 0 || v[2] == 0) continue;
    KernelMesh::SetTriangleTopoFace(in.b, AppendKernelTriangle(in.b, v[0], v[1], v[2]), topoFace);
  }
}

void ImportFaces(PolyImport& in) {
  Bridge& b = in.b;
  for (int i = 1; i <= in.body->GetNbFaces(); ++i) {
    QORPolyFace* face = in.body->GetFace(i);
    FailUnless(face != nullptr);
    std::uint32_t tag = 0;
    const int record = TagStep(in, face, tag);
    const int topoFace = b.poly.polyFaceHandles.contains(face) ? 0 : RegisterFace(in, face, record);
    ImportFaceTriangles(in, face, topoFace);
  }
}

void ImportVolumes(PolyImport& in) {
  Bridge& b = in.b;
  for (int i = 1; i <= in.body->GetNbVolumes(); ++i) {
    QORPolyVolume* volume = in.body->GetVolume(i);
    FailUnless(volume != nullptr);
    std::uint32_t tag = 0;
    const int record = TagStep(in, volume, tag);
    if (!b.poly.polyVolumeHandles.contains(volume)) {
      b.poly.RegisterPolyVolume(volume, Handle<int>{b.NextHandle()});
      b.poly.RegisterPolyVolumeInBody(volume, in.body);
    }
    const Handle<int> handle = b.poly.HandleOfPolyVolume(volume);
    TopoModel::NewTopoDomainWithRef(b, &handle.id, &in.bodyHandle.id, record, false, false);
    // The body's volume is meshed: its domain is to keep.
    UserConstraints::AddExplicitDomainConstraint_PolyVolume(b, volume, false, true, false);
  }
}

// Writes the body as the caller gave it, before anything of it is imported.
void DumpInputBody(Bridge& b, const QORPolyBody* body) {
  const std::string name = b.params.GetDebugPrefix() + "_input_polybody.poly";
  LogInfo(b, "Exporting PolyBody : ", name);
  // A dump that cannot be written does not stop the import.
  static_cast<void>(Poly::Stream(QORUnicodeString(name), body, nullptr, nullptr, nullptr, 0));
}

}  // namespace
}  // namespace kyt::kernel

int Helper::ImportPolyBodyWork(kyt::kernel::Bridge& bridge, QORPolyBody* body) {
  using namespace kyt::kernel;
  const bool debug = bridge.params.IsDebug();
  if (debug) Log(bridge, 1, "Importing QORPolyBody ...");
  // No frame for a body that is not there.
  FailUnless(body != nullptr);
  bridge.GetImportFrame(body);
  if (debug) DumpInputBody(bridge, body);

  bridge.poly.RegisterPolyBody(body, Handle<int>{bridge.NextHandle()});
  PolyImport in{bridge, body, bridge.poly.HandleOfPolyBody(body), {}, {}, {}};
  TopoModel::NewTopoVolume(bridge, &in.bodyHandle.id);
  ImportVertices(in);
  ImportEdges(in);
  ImportFaces(in);
  ImportVolumes(in);
  return static_cast<int>(bridge.poly.GetPolyBodyIndex(body));
}
