/*
 * Turns each way of naming a constraint's target into the key it is filed under and a payload of
 * related entities. List functions resolve the whole list to one implicit domain, then copy the
 * listed handles and signs into the payload. Functions for bodies, volumes, edges, meshes and
 * single faces fetch a description from the bridge and convert it with PayloadOf, while tags and
 * mesh entities give an empty payload. Nothing is recorded here: the header's templates take the
 * result and append it, and lasting changes are made only in the bridge.
 */
#include "bridge/constraint_frame.hpp"

#include "bridge/bridge.hpp"
#include "bridge/implicit_domains.hpp"
#include "bridge/registries.hpp"
#include "bridge/table_lookup.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/signs.hpp"

namespace kyt::kernel::ConstraintFrame {
namespace {

// Values are copied as they stand, in order, without passing through SideSign.
std::vector<std::int32_t> Widened(const std::vector<std::int16_t>& sides) {
  return std::vector<std::int32_t>(sides.begin(), sides.end());
}

}  // namespace

// Side 0 is refused as well, so a caller that wants the unsided key must pass sign 0 to
// ResolveFace directly.
std::int32_t SideSign(std::int16_t side) {
  if (side == 1) return kPositiveSign;
  if (side == -1) return kNegativeSign;
  throw UserConstraintsException("QORSide value not supported");
}

// The reversed value is 2 rather than -1, so orientations need this translation and cannot simply
// be widened as sides are.
std::int32_t OrientationSign(MeshOrientationValue orientation) {
  if (orientation == QORMshElement::kAsStored) return kPositiveSign;
  if (orientation == QORMshElement::kReversed) return kNegativeSign;
  throw UserConstraintsException("QORMshElement::Orientation not supported");
}

Resolution<Handle<int>> ResolveFaceList(Bridge& bridge, const std::vector<QORFace*>& faces,
                                        const std::vector<std::int16_t>& sides) {
  // The key is resolved before the payload is filled. The payload comes from the caller's lists,
  // not from the domain, so entry i of `faces` belongs to entry i of `sides` and repeated faces
  // stay repeated.
  Resolution<Handle<int>> r{ResolveFaces(bridge, faces, sides, true), {}};
  for (QORFace* face : faces) r.payload.faces.push_back(bridge.cad.HandleOfFace(face));
  r.payload.sides = Widened(sides);
  return r;
}

Resolution<Handle<int>> ResolveTagList(Bridge& bridge, const std::vector<MeshTagValue>& tags,
                                       const std::vector<MeshOrientationValue>& orientations) {
  Resolution<Handle<int>> r{ResolveTags(bridge, tags, orientations, true), {}};
  // Orientations {1, 2} give sides {1, -1}, matching the tags' handles by position.
  for (const MeshOrientationValue orientation : orientations) r.payload.sides.push_back(OrientationSign(orientation));
  for (const MeshTagValue tag : tags) r.payload.faces.push_back(bridge.meshRegistry.HandleOfTag(tag));
  return r;
}

Resolution<Handle<int>> ResolvePolyFaceList(Bridge& bridge, const std::vector<QORPolyFace*>& faces,
                                            const std::vector<std::int16_t>& sides) {
  Resolution<Handle<int>> r{ResolvePolyFaces(bridge, faces, sides, true), {}};
  for (QORPolyFace* face : faces) {
    r.payload.faces.push_back(LookupOrThrow(bridge.poly.polyFaceHandles, face, "PolyFace not imported"));
  }
  r.payload.sides = Widened(sides);
  return r;
}

Resolution<SidedHandle> ResolveFace(Bridge& bridge, QORFace* face, std::int32_t sign) {
  // The sign is passed as unsigned, so -1 arrives as 4294967295. The key keeps the signed value,
  // which separates constraints on the two sides of one face.
  const FaceDescription d = bridge.cad.DescribeFace(face, static_cast<std::uint32_t>(sign));
  return {SidedHandle{d.handle, sign}, PayloadOf(d)};
}

Resolution<SidedHandle> ResolveTag(Bridge& bridge, MeshTagValue tag, std::int32_t sign) {
  return {SidedHandle{bridge.meshRegistry.HandleOfTag(tag), sign}, {}};
}

Resolution<Handle<int>> ResolveBody(Bridge& bridge, QORBody* body) {
  const BodyDescription d = bridge.cad.DescribeBody(body);
  return {d.handle, PayloadOf(d)};
}

Resolution<Handle<int>> ResolveVolume(Bridge& bridge, QORVolume* volume) {
  const DomainDescription d = bridge.cad.DescribeVolume(volume);
  return {d.handle, PayloadOf(d)};
}

Resolution<Handle<int>> ResolvePolyVolume(Bridge& bridge, QORPolyVolume* volume) {
  const DomainDescription d = bridge.poly.DescribePolyVolume(volume);
  return {d.handle, PayloadOf(d)};
}

Resolution<Handle<int>> ResolveEdge(Bridge& bridge, QOREdge* edge) {
  const EdgeDescription d = bridge.cad.DescribeEdge(edge);
  return {d.handle, PayloadOf(d)};
}

Resolution<Handle<int>> ResolveMesh(Bridge& bridge, QORIMshMesh* mesh) {
  const BodyDescription d = bridge.meshRegistry.DescribeMesh(mesh);
  return {d.handle, PayloadOf(d)};
}

Resolution<Handle<int>> ResolveMeshDomain(Bridge& bridge, QORIMshMesh* mesh, QORMshTopoDomainIndex index) {
  // Index 0 counts as empty and is refused before the registry is asked.
  if (index.Value() == 0) throw KernelException("Empty QORMshTopoDomainIndex");
  const DomainDescription d = bridge.meshRegistry.DescribeDomain(mesh, index);
  return {d.handle, PayloadOf(d)};
}

Resolution<SidedHandle> ResolveMeshTopoFace(Bridge& bridge, QORIMshMesh* mesh, QORMshTopoFaceIndex index) {
  if (index.Value() == 0) throw KernelException("Empty QORMshTopoFaceIndex");
  const Handle<int> handle =
      LookupOrThrow(bridge.meshRegistry.topoFaceHandles, TopoFaceIndexKey{index, mesh}, "FaceIndex not imported");
  return {SidedHandle{handle, 0}, {}};
}

Resolution<Handle<int>> ResolveMeshVertex(Bridge& bridge, QORIMshMesh* mesh, QORMshVertexIndex index) {
  return {Handle<int>{bridge.GetVertexIndexHandle(mesh, index)}, {}};
}

Resolution<Handle<int>> ResolveMeshElement(Bridge& bridge, QORIMshMesh* mesh, QORMshElementIndex index) {
  return {Handle<int>{bridge.GetElementIndexHandle(mesh, index)}, {}};
}

Resolution<Handle<int>> ResolveKernelVertex(Bridge& bridge, QORMshVertexIndex index) {
  // The bare index value names the vertex here, without the mesh that ResolveMeshVertex needs.
  return {Handle<int>{bridge.GetVertexHandle(index.Value())}, {}};
}

Resolution<Handle<int>> ResolveKernelElement(Bridge& bridge, QORMshElementIndex index) {
  return {Handle<int>{bridge.GetElementHandle(index.Value())}, {}};
}

Resolution<Handle<int>> ResolveShape(Bridge& bridge, std::vector<double> points, double radius) {
  // Each call takes a new handle, so two identical shapes get separate keys and their records are
  // not merged.
  Resolution<Handle<int>> r{Handle<int>{bridge.NextHandle()}, {}};
  r.payload.points = std::move(points);
  r.payload.radius = radius;
  return r;
}

ConstraintPayload PayloadOf(const DomainDescription& domain) {
  ConstraintPayload p;
  // Both lists grow together, so a face and its side share one position.
  p.faces.reserve(domain.faces.size());
  p.sides.reserve(domain.faces.size());
  for (const SidedHandle& face : domain.faces) {
    p.faces.push_back(face.handle);
    p.sides.push_back(face.side);
  }
  return p;
}

ConstraintPayload PayloadOf(const BodyDescription& body) {
  ConstraintPayload p;
  p.volumes = body.parts;
  p.faces = body.faces;
  return p;
}

ConstraintPayload PayloadOf(const FaceDescription& face) {
  ConstraintPayload p;
  p.edges = face.edges;
  return p;
}

ConstraintPayload PayloadOf(const EdgeDescription& edge) {
  ConstraintPayload p;
  p.faces = edge.faces;
  return p;
}

}  // namespace kyt::kernel::ConstraintFrame
