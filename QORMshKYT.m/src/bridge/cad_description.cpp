// The description of an imported body's faces, edges, isolated vertices and wires to the
// meshing library's CAD object. Library ids and tags are the entities' handles, so the
// surface mesh that comes back names the bridge's entities directly. An edge shared by
// two faces is created once on each library face under one id; a vertex is created once.
#include <new>
#include <utility>

#include "bridge/bridge.hpp"
#include "bridge/geometry_callbacks.hpp"
#include "bridge/host_release.hpp"
#include "foundation/debug/tarnvelt_export.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "host/geometry/topology.h"
#include "host/polyhedral/poly_mesh.h"
#include "host/system/collections.h"

namespace kyt::kernel {
namespace {

// A missing host object.
void FailUnless(bool condition) {
  if (!condition) throw BaseException();
}
// A library call whose status must be 0.
void CheckStatus(int status) { FailUnless(status == 0); }
// A library creator: null means its memory ran out.
template <class T>
T* Created(T* object) {
  if (object == nullptr) throw std::bad_alloc();
  return object;
}

// Registers a vertex under a new handle with its topology record, tagged with the body.
Handle<int> RegisterVertexRecord(Bridge& b, QORVertex* vertex, Handle<int> body) {
  // No test for an earlier registration is made here, so callers check IsVertexRegistered first; a
  // second call for the same vertex would draw another handle and add a second topology record.
  const Handle<int> handle{b.NextHandle()};
  b.cad.RegisterVertex(vertex, handle);
  TopoModel::NewTopoVertex(b, &handle.id, &body.id);
  return handle;
}

// An extremity vertex of an edge or a wire edge, created in the library at `point` unless
// it was registered before.
void DescribeVertex(Bridge& b, QORVertex* vertex, Handle<int> body, const QORPoint* point) {
  // The registration test comes before the point test: a null point is accepted for a vertex that
  // is already known and is an error only for a new one.
  if (b.IsVertexRegistered(vertex)) return;
  FailUnless(point != nullptr);
  const Handle<int> handle = RegisterVertexRecord(b, vertex, body);
  double xyz[3];
  point->GetCoordinates(xyz);
  Created(tarnvelt_cad_vertex_new(b.tarnveltCad, handle.id, xyz));
}

// An edge with its topology record, the first time it is met.
Handle<int> EnsureEdgeRecord(Bridge& b, QOREdge* edge, QORBody* body) {
  // The body counts only at the first meeting. An edge met again through another face or a wire
  // keeps the handle and the body tag it got then.
  if (!b.cad.edgeHandles.contains(edge)) {
    b.cad.RegisterEdge(edge, Handle<int>{b.NextHandle()});
    const Handle<int> bodyHandle = b.cad.HandleOfBody(body);
    const Handle<int> edgeHandle = b.cad.HandleOfEdge(edge);
    TopoModel::NewTopoEdge(b, &edgeHandle.id, &bodyHandle.id);
  }
  return b.cad.HandleOfEdge(edge);
}

// The parameters of two points on a curve.
std::pair<double, double> Parameters(const QORCurve* curve, const QORPoint* first, const QORPoint* second) {
  // The pair follows the order of the arguments and is not sorted. If the first point lies at 5
  // and the second at 2, the result is (5, 2), so a caller that needs a rising range must order
  // the points itself.
  QORCrvParam a, b;
  first->GetParamOnCurve(curve, a);
  second->GetParamOnCurve(curve, b);
  return {a.GetParam(), b.GetParam()};
}

}  // namespace

// Registers the face, builds its library face from either the exact surface or the polyhedral
// mesh, then walks the bounding cells to add edges and isolated vertices to it. The body must be
// registered already, since its handle tags the topology record. A null `volume` means that the
// face belongs directly to the body.
void Bridge::DescribeFace(QORFace* face, std::int16_t orientation, QORBody* body, QORVolume* volume) {
  FailUnless(face != nullptr && tarnveltCad != nullptr);
  const bool exact = QORPGMTopTools::IsAVDNExactTopology(face);
  short os = 1;
  // The call sets `os`, which the volume's side depends on, so the geometry is fetched even for a
  // face that is already described. With os = 1 and orientation = 1 the volume is registered on
  // side -1; with os = -1 and orientation = 1 it is registered on side 1.
  QORGeometry* geometry = face->GetGeometry(os);
  // The volume lies on the side of the face opposite to its oriented normal (the host's
  // bounding faces of a volume face out of it): the volume's domain goes on the side the
  // tetrahedra of the inside are counted on, as the polyhedral import registers its faces.
  if (volume != nullptr) cad.RegisterFaceInVolume(face, static_cast<std::int16_t>(-os * orientation), volume);
  // This test must stay after the volume registration: a face between two volumes needs a side
  // recorded for each, but only one library face under its id.
  if (cad.faceHandles.contains(face)) return;  // described with its first volume
  if (volume == nullptr) cad.RegisterFaceInBody(face, body);
  cad.RegisterFace(face, Handle<int>{NextHandle()});
  {
    const Handle<int> bodyHandle = cad.HandleOfBody(body);
    const Handle<int> faceHandle = cad.HandleOfFace(face);
    TopoModel::NewTopoFace(*this, &faceHandle.id, &bodyHandle.id);
  }
  const Handle<int> h = cad.HandleOfFace(face);

  // Maps vertex indexes of the host's mesh to vertex numbers in the library mesh. Only the
  // polyhedral branch fills it, and it must do so before the cell walk, because discrete edges and
  // points find their vertices through it. For an exact face it stays empty.
  FaceVertexMap faceVertices;
  tarnvelt_cad_face_t* libraryFace = nullptr;
  if (exact) {
    auto* surface = dynamic_cast<QORSurface*>(geometry);
    FailUnless(surface != nullptr);
    // The surface is handed over as the callback's data by plain pointer, so it must outlive any
    // evaluation the library makes.
    libraryFace = Created(tarnvelt_cad_face_new(tarnveltCad, h.id, &EvalFaceSurface, surface));
    QORSurLimits limits;
    face->GetLimits(limits);
    QORSurParam low, high;
    limits.GetLow(low);
    limits.GetHigh(high);
    // The host gives two corners and the library takes one range per direction: a low corner (0,
    // 0) and a high corner (2, 5) become u = {0, 2} and v = {0, 5}.
    double u[2], v[2];
    low.GetParams(u[0], v[0]);
    high.GetParams(u[1], v[1]);
    CheckStatus(tarnvelt_cad_face_set_surface_parametric_range(libraryFace, u, v));
    // The library gets a raw pointer to this record. Each record is allocated on its own, so its
    // address stays the same when the vector grows; storing the records by value would break the
    // pointers given out earlier.
    cad.faceRecords.push_back(std::make_unique<FaceTessellationRecord>(FaceTessellationRecord{face, body}));
    CheckLegacyError(*this, tarnvelt_cad_face_set_tessellator(libraryFace, &TessellateFace,
                                                              cad.faceRecords.back().get()));
  } else {
    // The type is confirmed here because the static_cast below checks nothing itself.
    if (geometry == nullptr || !geometry->IsA(QORTypePolySurfaceCarrier)) {
      throw ImportException("The face should be PH");
    }
    const QORPolyMeshImpl* poly = static_cast<QORPolySurfaceCarrier*>(geometry)->GetPolyMesh();
    FailUnless(poly != nullptr);
    // The mesh is needed only until the discrete face has been made from it. Its owner also
    // releases it when the conversion or the creation throws.
    TarnveltMeshPtr mesh(Created(tarnvelt_mesh_new_in_memory(tarnveltContext)));
    PolyMeshToLibraryMesh(poly, mesh.get(), &faceVertices, false);
    libraryFace = Created(tarnvelt_cad_face_new_discrete(tarnveltCad, h.id, 0, mesh.get()));
    mesh.reset();
    if (params.IsDebug()) GatherDiscreteFace(poly, h);
  }
  CheckStatus(tarnvelt_cad_face_set_tag(libraryFace, h.id));
  // The library face gets orientation 1 whatever `os` and `orientation` are; those two enter only
  // the side registered for the volume.
  CheckStatus(tarnvelt_cad_face_set_orientation(libraryFace, 1));

  Released<QORBoundingCellIterator> cells(face->NewBoundingCellIterator());
  short cellOrientation = 1;
  // Cells of dimension 1 are edges and cells of dimension 0 are isolated vertices; others are
  // passed over. The orientation returned by the iterator is not used, as DescribeEdge asks the
  // edge for its orientation on the face.
  while (QORCell* cell = cells->Next(cellOrientation)) {
    if (cell->GetDimension() == 1) {
      auto* edge = dynamic_cast<QOREdge*>(cell);
      FailUnless(edge != nullptr);
      DescribeEdge(edge, face, body, libraryFace, faceVertices);
    } else if (cell->GetDimension() == 0) {
      auto* vertex = dynamic_cast<QORVertex*>(cell);
      FailUnless(vertex != nullptr);
      DescribePoint(vertex, face, body, libraryFace, faceVertices);
    }
  }
}

// Adds one bounding edge to the library face made for `face`. An exact edge becomes a parameter
// range with an evaluation callback, any other a list of vertex numbers in the face's mesh. Both
// branches must leave the two end vertices registered, because the extremities are set by handle
// at the end.
void Bridge::DescribeEdge(QOREdge* edge, QORFace* face, QORBody* body, tarnvelt_cad_face_t* libraryFace,
                          const FaceVertexMap& faceVertices) {
  FailUnless(edge != nullptr && face != nullptr);
  // This runs for each face the edge bounds, whereas the edge's own record in the next step is
  // made only once.
  cad.RegisterEdgeInFace(edge, face);
  const Handle<int> h = EnsureEdgeRecord(*this, edge, body);
  const Handle<int> bodyHandle = cad.HandleOfBody(body);
  QORVertex *first = nullptr, *second = nullptr;
  edge->GetVertices(first, second);
  FailUnless(first != nullptr && second != nullptr);
  // This orientation selects the edge's curve on the face in both branches. When it is 0, both
  // branches set property 1 on the library edge.
  const short oef = edge->GetOrientationOnFace(face);

  tarnvelt_cad_edge_t* libraryEdge = nullptr;
  if (QORPGMTopTools::IsAVDNExactTopology(edge)) {
    short oc = 1;
    const QORCurve* curve = edge->GetCurve(oc);
    QORPoint *start = nullptr, *end = nullptr;
    edge->GetExtremityPoints(start, end);
    FailUnless(curve != nullptr && start != nullptr && end != nullptr);
    // The library edge runs as the curve does.
    if (oc == -1) {
      // Vertices and points are swapped together so that each vertex keeps its own point. If the
      // edge starts at parameter 5 and ends at 2 on a curve it runs against, the range becomes 2
      // to 5.
      std::swap(first, second);
      std::swap(start, end);
    }
    const auto* pcurve = dynamic_cast<const QORPCurve*>(edge->GetPCurve(face, oef));
    FailUnless(pcurve != nullptr);
    short referenceOrientation = 1;
    const QORCurve* reference = curve->GetReferenceCurve(referenceOrientation);
    // A reference running against the curve is refused, since the swap above allows only for the
    // edge's orientation relative to the curve and the range would come out backwards.
    FailUnless(reference != nullptr && referenceOrientation != -1);
    const auto [tLow, tHigh] = Parameters(reference, start, end);
    // As with the face records, separate allocation keeps the address given to the library valid
    // while further edges are added.
    cad.edgeRecords.push_back(std::make_unique<EdgeCurveRecord>(EdgeCurveRecord{curve, pcurve}));
    libraryEdge = Created(tarnvelt_cad_edge_new(libraryFace, h.id, tLow, tHigh, &EvalEdgeCurveOnFace,
                                                cad.edgeRecords.back().get()));
    // The face's side of the edge: p = 0 (the face only touches the edge) lies on both.
    const int p = face->GetSurfaceOrientation() * oc * oef;
    // For example, surface orientation 1, oc = -1 and oef = 1 give p = -1 and so orientation -1,
    // while oef = -1 would give 1. With p = 0 the property is set and the orientation is 1.
    if (p == 0) CheckStatus(tarnvelt_cad_edge_set_property(libraryEdge, 1));
    CheckStatus(tarnvelt_cad_edge_set_orientation(libraryEdge, p == -1 ? -1 : 1));
    DescribeVertex(*this, first, bodyHandle, start);
    DescribeVertex(*this, second, bodyHandle, end);
  } else {
    QORGeometry* geometry = edge->GetPCurve(face, oef);
    FailUnless(geometry != nullptr && geometry->IsA(QORTypePolyCurve));
    const auto* polyCurve = static_cast<const QORPolyCurve*>(geometry);
    FailUnless(polyCurve->GetCarrier() != nullptr && polyCurve->GetPolyline() != nullptr);
    int count = 0;
    std::unique_ptr<int[]> numbers;
    // The edge is expressed in the vertex numbers of the face's own library mesh, so it reuses the
    // face's vertices instead of bringing coordinates of its own.
    PolylineToFaceVertexNumbers(polyCurve->GetPolyline(), edge, faceVertices, count, numbers);
    libraryEdge = Created(tarnvelt_cad_edge_new_discrete(libraryFace, h.id, count, numbers.get()));
    numbers.reset();
    DescribeVertex(*this, first, bodyHandle, first->GetPoint());
    DescribeVertex(*this, second, bodyHandle, second->GetPoint());
    if (oef == 0) CheckStatus(tarnvelt_cad_edge_set_property(libraryEdge, 1));
  }
  CheckStatus(tarnvelt_cad_edge_set_tag(libraryEdge, h.id));
  // The handles exist only after the DescribeVertex calls above. When both ends are the same
  // vertex, the second of those calls returns at once and the two ids are equal.
  const int firstId = cad.HandleOfVertex(first).id;
  const int secondId = cad.HandleOfVertex(second).id;
  CheckStatus(tarnvelt_cad_edge_set_extremities(libraryEdge, firstId, secondId));
  CheckStatus(tarnvelt_cad_edge_set_uv_extremities(libraryEdge, firstId, secondId));
  CheckStatus(tarnvelt_cad_edge_set_extremities_tag(libraryEdge, firstId, secondId));
}

// Places a vertex that bounds the face without an edge: by surface parameters if it is exact,
// otherwise by its number in the face's mesh. A vertex that is already registered keeps its handle
// and only gains a point on this library face.
void Bridge::DescribePoint(QORVertex* vertex, QORFace* face, QORBody* body, tarnvelt_cad_face_t* libraryFace,
                           const FaceVertexMap& faceVertices) {
  FailUnless(vertex != nullptr);
  const Handle<int> bodyHandle = cad.HandleOfBody(body);
  if (QORPGMTopTools::IsAVDNExactTopology(vertex)) {
    const QORGeometry* geometry = vertex->GetGeometry();
    FailUnless(geometry != nullptr);
    const auto* macro = dynamic_cast<const QORMacroPoint*>(geometry);
    if (macro == nullptr) return;  // only points on a surface place a vertex inside a face
    for (int i = 1; i <= macro->GetNbPoints(); ++i) {
      const auto* onSurface = dynamic_cast<const QORPointOnSurface*>(macro->GetPoint(i));
      if (onSurface == nullptr) continue;
      double uv[2];
      onSurface->GetParams(uv[0], uv[1]);
      // Registration waits until a point on a surface is found, so a vertex without one takes no
      // handle here. With several such points, later turns reuse the handle of the first.
      if (!IsVertexRegistered(vertex)) RegisterVertexRecord(*this, vertex, bodyHandle);
      const Handle<int> h = cad.HandleOfVertex(vertex);
      tarnvelt_cad_point_t* point = tarnvelt_cad_point_new(libraryFace, h.id, uv);
      FailUnless(point != nullptr);
      CheckStatus(tarnvelt_cad_point_set_tag(point, h.id));
    }
    return;
  }
  const QORGeometry* geometry = vertex->GetPolyPointOnFace(face, 2, 0);
  FailUnless(geometry != nullptr && geometry->IsA(QORTypePolyPointOnFace));
  const auto* polyPoint = static_cast<const QORPolyPointOnFace*>(geometry);
  FailUnless(polyPoint->GetCarrier() != nullptr && polyPoint->GetVertexIndex() > 0);
  // The host's index must be translated, as the library numbers its vertices itself: if index 7
  // was converted to number 3, the point is made on 3. An index that is not in the map is an
  // error.
  const auto number = faceVertices.find(polyPoint->GetVertexIndex());
  FailUnless(number != faceVertices.end());
  if (!IsVertexRegistered(vertex)) RegisterVertexRecord(*this, vertex, bodyHandle);
  const Handle<int> h = cad.HandleOfVertex(vertex);
  tarnvelt_cad_point_t* point = tarnvelt_cad_point_new_discrete(libraryFace, h.id, number->second);
  FailUnless(point != nullptr);
  CheckStatus(tarnvelt_cad_point_set_tag(point, h.id));
}

// Makes one library wire for each edge of the wire, attached to the CAD object itself because no
// face carries it. There is therefore no curve on a face and no side to set. Edges and vertices
// met earlier keep their handles.
void Bridge::DescribeWire(QORDomain* wire, QORBody* body) {
  FailUnless(wire != nullptr && tarnveltCad != nullptr);
  QORListPtrQORCell cells;
  // Asks for the cells of dimension 1, the edges; the list counts from 1.
  wire->GetCells(1, cells);
  for (int i = 1; i <= cells.Size(); ++i) {
    auto* edge = dynamic_cast<QOREdge*>(cells[i]);
    FailUnless(edge != nullptr);
    const Handle<int> h = EnsureEdgeRecord(*this, edge, body);
    const Handle<int> bodyHandle = cad.HandleOfBody(body);
    QORVertex *first = nullptr, *second = nullptr;
    edge->GetVertices(first, second);
    FailUnless(first != nullptr && second != nullptr);

    tarnvelt_cad_wire_t* libraryWire = nullptr;
    if (QORPGMTopTools::IsAVDNExactTopology(edge)) {
      QORPoint *start = nullptr, *end = nullptr;
      edge->GetExtremityPoints(start, end);
      short oc = 1;
      QORCurve* curve = edge->GetCurve(oc);
      FailUnless(start != nullptr && end != nullptr && curve != nullptr);
      short referenceOrientation = 1;
      const QORCurve* reference = curve->GetReferenceCurve(referenceOrientation);
      FailUnless(reference != nullptr);
      const auto [tLow, tHigh] = Parameters(reference, start, end);
      // The callback needs only the curve, so the curve is its data directly and no record has to
      // be kept, unlike for an edge on a face.
      libraryWire = Created(tarnvelt_cad_wire_new(tarnveltCad, h.id, tLow, tHigh, &EvalWireCurve, curve));
      DescribeVertex(*this, first, bodyHandle, start);
      DescribeVertex(*this, second, bodyHandle, end);
    } else {
      // With no face to supply a curve, the polyline comes from the edge's own geometry and is
      // converted into a small mesh of its own.
      const QORGeometry* geometry = edge->GetGeometry();
      FailUnless(geometry != nullptr && geometry->IsA(QORTypePolylineCurve));
      const QORPolyline* polyline = static_cast<const QORPolylineCurve*>(geometry)->GetPolyline();
      FailUnless(polyline != nullptr);
      TarnveltMeshPtr mesh(Created(tarnvelt_mesh_new_in_memory(tarnveltContext)));
      PolylineToLibraryMesh(polyline, mesh.get());
      libraryWire = Created(tarnvelt_cad_wire_new_discrete(tarnveltCad, h.id, mesh.get()));
      mesh.reset();
      DescribeVertex(*this, first, bodyHandle, first->GetPoint());
      DescribeVertex(*this, second, bodyHandle, second->GetPoint());
    }
    CheckStatus(tarnvelt_cad_wire_set_tag(libraryWire, h.id));
    const int firstId = cad.HandleOfVertex(first).id;
    const int secondId = cad.HandleOfVertex(second).id;
    CheckStatus(tarnvelt_cad_wire_set_extremities(libraryWire, firstId, secondId));
    CheckStatus(tarnvelt_cad_wire_set_extremities_tag(libraryWire, firstId, secondId));
  }
}

// Appends the face's mesh to flat arrays shared by all gathered faces: three coordinates per
// point, three corners per triangle and one tag per triangle. A mesh without vertices or triangles
// is an error.
void Bridge::GatherDiscreteFace(const QORPolySurface* mesh, Handle<int> face) {
  FailUnless(mesh != nullptr && mesh->GetNbVertices() != 0 && mesh->GetNbTriangles() != 0);
  Released<QORPolyVertexIterator> vertexIt(mesh->NewVertexIterator());
  Released<QORPolyPositionLayer> positions(mesh->NewPositionLayer());
  Released<QORPolyTriangleIterator> triangleIt(mesh->NewTriangleIterator());
  FailUnless(vertexIt != nullptr && positions != nullptr && triangleIt != nullptr);
  // Counts the points gathered before this face, so it must be taken before the loop adds more.
  // With 12 coordinates stored the shift is 4, and corner 2 of this face becomes 6. This relies on
  // the iterator visiting vertices in index order.
  const int shift = static_cast<int>(discreteFacePoints.size() / 3);
  for (vertexIt->Begin(); !vertexIt->End(); vertexIt->Next()) {
    double xyz[3];
    FailUnless(positions->GetPosition(vertexIt->GetIndex(), xyz) == 0);
    discreteFacePoints.insert(discreteFacePoints.end(), xyz, xyz + 3);
  }
  for (triangleIt->Begin(); !triangleIt->End(); triangleIt->Next()) {
    int corners[3];
    triangleIt->GetVertices(corners);
    for (int c : corners) discreteFaceTriangles.push_back(c + shift);
    discreteFaceTags.push_back(face.id);
  }
}

}  // namespace kyt::kernel
