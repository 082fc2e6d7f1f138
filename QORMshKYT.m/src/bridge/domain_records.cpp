// Implicit domains, wraps, priorities, boxes, surface geometry, frozen entities and
// tracked entities.
#include "bridge/bridge.hpp"
#include "bridge/constraint_frame.hpp"
#include "bridge/registries.hpp"
#include "bridge/table_lookup.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"

namespace kyt::kernel {
namespace {

using ConstraintFrame::Append;
using ConstraintFrame::RecordEntityMode;
using ConstraintFrame::RecordListMode;

// A gap of exactly 0.0 is accepted; a value below zero ends the call with an exception.
void CheckGapSize(double gapSize) {
  if (gapSize < 0.0) throw UserConstraintsException("Invalid gap size");
}

// An internal wrap needs a registered implicit domain.
template <class Resolve>
void RecordInternalWrap(Bridge& bridge, Resolve&& resolve, double gapSize) {
  // The resolver comes in as a callable, so the face list and the tag list share one check of the
  // domain. The check sits inside the resolve step: when it throws, no key is returned that the
  // wrap could be stored under.
  RecordListMode(
      bridge.constraints.internalWraps,
      [&] {
        auto resolved = resolve();
        // An id of 0 or below stands for a list that matches no registered domain, so there is
        // nothing the wrap could refer to.
        if (resolved.key.id <= 0) {
          throw UserConstraintsException("Internal wrap constraint cannot be applied on unknown implicit domain");
        }
        return resolved;
      },
      [&] { CheckGapSize(gapSize); }, WrapRecord{gapSize});
}

// Only writes a message. The calling method then returns normally with no flag set, so the caller
// gets no exception for such an element.
void WarnNotFreezable(Bridge& bridge) { Message(bridge, 1, "Element does not support frozen constraint"); }

}  // namespace

// --- implicit domains: a one-flag list stores (flag, true, false); three flags come as
// (first, second, third) and are stored (second, third, first).
void UserConstraints::AddImplicitDomainConstraint_FaceList(Bridge& bridge, const Faces& faces, const Sides& sides,
                                                           bool flag) {
  // The empty callable fills the place where the wraps pass their gap check; a domain flag has no
  // range to verify.
  RecordListMode(
      bridge.constraints.implicitDomains, [&] { return ConstraintFrame::ResolveFaceList(bridge, faces, sides); },
      [] {}, DomainFlags{flag, true, false});
}

void UserConstraints::AddImplicitDomainConstraint_TagList(Bridge& bridge, const Tags& tags,
                                                          const Orientations& orientations, bool flag) {
  // Stores the same triple as the face list form, so a domain named by tags and one named by faces
  // carry their options alike.
  RecordListMode(
      bridge.constraints.implicitDomains,
      [&] { return ConstraintFrame::ResolveTagList(bridge, tags, orientations); }, [] {},
      DomainFlags{flag, true, false});
}

void UserConstraints::AddImplicitDomainConstraint_PolyFaceList(Bridge& bridge, const PolyFaces& faces,
                                                               const Sides& sides, bool first, bool second,
                                                               bool third) {
  // The rotation must match the one-flag forms, which write to the same container. A call with
  // first = false, second = flag, third = true stores (flag, true, false), exactly what the
  // one-flag form stores. With first = true and the other two false, the stored triple is (false,
  // false, true).
  RecordListMode(
      bridge.constraints.implicitDomains,
      [&] { return ConstraintFrame::ResolvePolyFaceList(bridge, faces, sides); }, [] {},
      DomainFlags{second, third, first});
}

// --- wraps
void UserConstraints::AddExternalWrapConstraint_Body(Bridge& bridge, QORBody* body, double gapSize) {
  // The callables stand in the opposite order to RecordListMode: the gap check comes first here,
  // then the resolver. Keep this in mind when moving code between the external and the internal
  // wraps.
  RecordEntityMode(
      bridge.constraints.externalWraps, [&] { CheckGapSize(gapSize); },
      [&] { return ConstraintFrame::ResolveBody(bridge, body); }, WrapRecord{gapSize});
}

void UserConstraints::AddExternalWrapConstraint_Mesh(Bridge& bridge, QORIMshMesh* mesh, double gapSize) {
  RecordEntityMode(
      bridge.constraints.externalWraps, [&] { CheckGapSize(gapSize); },
      [&] { return ConstraintFrame::ResolveMesh(bridge, mesh); }, WrapRecord{gapSize});
}

void UserConstraints::AddInternalWrapConstraint_FaceList(Bridge& bridge, const Faces& faces, const Sides& sides,
                                                         double gapSize) {
  // The wrap names its domain by the same faces and sides as the implicit domain constraint and
  // goes through the same ResolveFaceList, so both must arrive at the same key.
  RecordInternalWrap(bridge, [&] { return ConstraintFrame::ResolveFaceList(bridge, faces, sides); }, gapSize);
}

void UserConstraints::AddInternalWrapConstraint_TagList(Bridge& bridge, const Tags& tags,
                                                        const Orientations& orientations, double gapSize) {
  RecordInternalWrap(bridge, [&] { return ConstraintFrame::ResolveTagList(bridge, tags, orientations); }, gapSize);
}

// --- priorities
void UserConstraints::AddPriorityConstraint_Volume(Bridge& bridge, QORVolume* volume, std::uint32_t priority) {
  // Volumes and mesh domains put their priorities into the same container, as CAD faces and mesh
  // faces do in facePriorities.
  Append(bridge.constraints.domainPriorities, ConstraintFrame::ResolveVolume(bridge, volume), priority);
}

void UserConstraints::AddPriorityConstraint_MeshDomain(Bridge& bridge, QORIMshMesh* mesh, QORMshTopoDomainIndex index,
                                                       std::uint32_t priority) {
  Append(bridge.constraints.domainPriorities, ConstraintFrame::ResolveMeshDomain(bridge, mesh, index), priority);
}

// The caller gives no side for a priority, so 0 is passed as the side of the face.
void UserConstraints::AddPriorityConstraint_Face(Bridge& bridge, QORFace* face, std::uint32_t priority) {
  Append(bridge.constraints.facePriorities, ConstraintFrame::ResolveFace(bridge, face, 0), priority);
}

void UserConstraints::AddPriorityConstraint_MeshTopoFace(Bridge& bridge, QORIMshMesh* mesh, QORMshTopoFaceIndex index,
                                                         std::uint32_t priority) {
  Append(bridge.constraints.facePriorities, ConstraintFrame::ResolveMeshTopoFace(bridge, mesh, index), priority);
}

// Every volume, then every face of the body; the parts recorded before a failing one stay.
void UserConstraints::AddPriorityConstraint_Body(Bridge& bridge, QORBody* body, std::uint32_t priority) {
  // The description gives handles, while the methods for a single entity take host pointers, so
  // each handle is mapped back before the call. A body with two volumes and one face outside them
  // makes three calls: two for domainPriorities and one for facePriorities.
  const BodyDescription described = bridge.cad.DescribeBody(body);
  for (const Handle<int> handle : described.parts) {
    QORVolume* volume = LookupOrThrow(bridge.cad.handleVolumes, handle, "Handle not imported as QORVolume");
    AddPriorityConstraint_Volume(bridge, volume, priority);
  }
  // These are just the faces held outside any volume. The faces that bound a volume get no
  // priority of their own from this call.
  for (const Handle<int> handle : described.faces) {
    QORFace* face = LookupOrThrow(bridge.cad.handleFaces, handle, "Handle not imported as QORFace");
    AddPriorityConstraint_Face(bridge, face, priority);
  }
}

// --- boxes: a box is the presence of its key. A face marks its edges, then itself.
void UserConstraints::AddBoxConstraint_Face(Bridge& bridge, QORFace* face) {
  // Resolved before the loop because its payload supplies the edges to mark. An edge handle that
  // cannot be mapped back throws before the face itself is recorded, while the edges already
  // appended stay.
  auto resolved = ConstraintFrame::ResolveFace(bridge, face, 0);
  for (const Handle<int> handle : resolved.payload.edges) {
    QOREdge* edge = LookupOrThrow(bridge.cad.handleEdges, handle, "Handle not imported as QOREdge");
    Append(bridge.constraints.boxByEdge, ConstraintFrame::ResolveEdge(bridge, edge), EmptyRecord{});
  }
  // The move has to come after the loop, which reads the edges out of this same object.
  Append(bridge.constraints.boxByFace, std::move(resolved), EmptyRecord{});
}

void UserConstraints::AddBoxConstraint_Mesh(Bridge& bridge, QORIMshMesh* mesh) {
  Append(bridge.constraints.boxByMesh, ConstraintFrame::ResolveMesh(bridge, mesh), EmptyRecord{});
}

void UserConstraints::AddBoxConstraint_Tag(Bridge& bridge, QORMshTag tag) {
  // A box on a tag carries no orientation from the caller, so 0 is passed in its place.
  Append(bridge.constraints.boxByTag, ConstraintFrame::ResolveTag(bridge, tag, 0), EmptyRecord{});
}

// --- surface geometry: the four values are stored as given.
void UserConstraints::AddSurfaceGeometricConstraint_Edge(Bridge& bridge, QOREdge* edge, double r1, double r2,
                                                         double r3, double r4) {
  // The leading false is fixed, for edges and faces alike; the caller supplies just the four
  // numbers, and no range is checked here.
  Append(bridge.constraints.surfaceGeometricByEdge, ConstraintFrame::ResolveEdge(bridge, edge),
         SurfaceGeometricRecord{false, r1, r2, r3, r4});
}

void UserConstraints::AddSurfaceGeometricConstraint_Face(Bridge& bridge, QORFace* face, double r1, double r2,
                                                         double r3, double r4) {
  Append(bridge.constraints.surfaceGeometricByFace, ConstraintFrame::ResolveFace(bridge, face, 0),
         SurfaceGeometricRecord{false, r1, r2, r3, r4});
}

// --- frozen entities
void UserConstraints::AddFrozenConstraint_Vertex(Bridge& bridge, QORMshVertexIndex vertex) {
  // Kernel vertices are numbered from 1. With a vertexCount of 10, the values 1 to 10 pass, while
  // 0 and 11 throw.
  const int v = vertex.Value();
  // The index comes from the caller: one outside the mesh would write past the flags.
  if (v < 1 || v > bridge.mesh.vertexCount) throw KernelException("Invalid kernel vertex index");
  // The bit is or-ed in, so the other flags of the vertex survive and freezing it twice changes
  // nothing more.
  VertexFlags(bridge.mesh, v) |= kVertexFrozen;
}

void UserConstraints::AddFrozenConstraint_Element(Bridge& bridge, QORMshElementIndex element) {
  // One running number covers all elements: edges first, then triangles, then tetrahedra, starting
  // at 1. With 10 edges, 20 triangles and 5 tetrahedra, 10 is edge 10, 11 is triangle 1, 30 is
  // triangle 20, 31 to 35 are tetrahedra, and 36 throws.
  const int edges = bridge.mesh.edgeCount;
  const int triangles = bridge.mesh.triangleCount;
  const int i = element.Value();
  // This has to precede the flag access, since the branches below test upper bounds only and a
  // value of 0 would pass for an edge.
  if (i < 1 || i > edges + triangles + bridge.mesh.tetraCount) throw KernelException("Invalid glo element");
  if (i <= edges) {
    EdgeFlags(bridge.mesh, i) |= kEdgeFrozen;
  } else if (i <= edges + triangles) {
    // Triangles have their own numbering from 1, so the edges counted before them are taken off.
    TriangleFlags(bridge.mesh, i - edges) |= kTriangleFrozen;
  } else {
    // What is left after the range check is a tetrahedron, a valid element that gets a message
    // instead of an exception.
    WarnNotFreezable(bridge);
  }
}

void UserConstraints::AddFrozenConstraint_MeshVertex(Bridge& bridge, QORIMshMesh* mesh, QORMshVertexIndex vertex) {
  // The index is numbered within the given mesh, whereas the flags are addressed by kernel number.
  // The frame of the mesh translates between the two; using the index directly would mark some
  // other vertex.
  const Frame& frame = bridge.FrameOfMesh(mesh);
  const int v = frame.KernelVertex(static_cast<std::uint32_t>(vertex.Value()));
  VertexFlags(bridge.mesh, v) |= kVertexFrozen;
}

void UserConstraints::AddFrozenConstraint_MeshElement(Bridge& bridge, QORIMshMesh* mesh,
                                                      QORMshElementIndex element) {
  const Frame& frame = bridge.FrameOfMesh(mesh);
  const auto index = static_cast<std::uint32_t>(element.Value());
  // The frame is asked what the index denotes before it is translated, because edges and triangles
  // have separate kernel numbers. An index that is neither one ends in the message, with no flag
  // changed.
  if (frame.HasEdge(index)) {
    EdgeFlags(bridge.mesh, frame.KernelEdge(index)) |= kEdgeFrozen;
  } else if (frame.HasTriangle(index)) {
    TriangleFlags(bridge.mesh, frame.KernelTriangle(index)) |= kTriangleFrozen;
  } else {
    WarnNotFreezable(bridge);
  }
}

// --- trackers: the handle, made on first request, is all that is kept.
void UserConstraints::AddTrackerConstraint_Vertex(Bridge& bridge, QORMshVertexIndex vertex) {
  // The return value is dropped on purpose: resolving is what makes the handle.
  ConstraintFrame::ResolveKernelVertex(bridge, vertex);
}

// An element outside the mesh has no handle to give; tracking it would report nothing.
void UserConstraints::AddTrackerConstraint_Element(Bridge& bridge, QORMshElementIndex element) {
  // Here an id of 0 is the sign that the resolver found no such element, so it becomes an
  // exception the caller can see.
  if (ConstraintFrame::ResolveKernelElement(bridge, element).key.id == 0) throw KernelException("Invalid glo element");
}

void UserConstraints::AddTrackerConstraint_MeshVertex(Bridge& bridge, QORIMshMesh* mesh, QORMshVertexIndex vertex) {
  ConstraintFrame::ResolveMeshVertex(bridge, mesh, vertex);
}

void UserConstraints::AddTrackerConstraint_MeshElement(Bridge& bridge, QORIMshMesh* mesh,
                                                       QORMshElementIndex element) {
  ConstraintFrame::ResolveMeshElement(bridge, mesh, element);
}

}  // namespace kyt::kernel
