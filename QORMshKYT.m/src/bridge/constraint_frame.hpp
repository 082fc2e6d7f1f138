#pragma once
// The frame every constraint recorder follows:
//   1. list modes: resolve the face, tag or polyhedral-face list into its implicit domain
//      (which may create it), then turn the orientations or sides into signs;
//   2. check the constraint's values;
//   3. single face and single tag: turn the side or orientation into a sign, then resolve;
//   4. other modes: resolve the entity and build the key;
//   5. find the key in the list; a new key gets the payload of this resolution, a known
//      one keeps the payload of its first resolution;
//   6. append the record under the key.
// A step that throws ends the call with nothing appended; an implicit domain created in
// step 1 stays registered, and the handle counter keeps its advance.
//
// Each addressing mode is one resolution below, giving the key with what resolving it
// produced. RecordListMode and RecordEntityMode run the steps in the two orders.
#include <cstdint>
#include <utility>
#include <vector>

#include "bridge/descriptions.hpp"
#include "bridge/host_entities.hpp"
#include "foundation/kernel/handle.hpp"
#include "foundation/kernel/user_constraints.hpp"

namespace kyt::kernel {

class Bridge;

namespace ConstraintFrame {

// A key and the payload its resolution produced.
template <class Key>
struct Resolution {
  Key key;
  ConstraintPayload payload;
};

// Steps 5 and 6.
template <class List, class Record>
void Append(List& list, const typename List::key_type& key, ConstraintPayload payload, Record record) {
  auto [it, inserted] = list.try_emplace(key);
  if (inserted) it->second.payload = std::move(payload);
  it->second.records.push_back(std::move(record));
}

template <class List, class Record>
void Append(List& list, Resolution<typename List::key_type> resolved, Record record) {
  Append(list, resolved.key, std::move(resolved.payload), std::move(record));
}

// Steps 1, 2, 5, 6: the list is resolved before the values are checked.
template <class List, class Resolve, class Check, class Record>
void RecordListMode(List& list, Resolve&& resolve, Check&& check, Record record) {
  Resolution<typename List::key_type> resolved = resolve();
  check();
  Append(list, std::move(resolved), std::move(record));
}

// Steps 2 to 6: the values are checked before the entity is resolved.
template <class List, class Check, class Resolve, class Record>
void RecordEntityMode(List& list, Check&& check, Resolve&& resolve, Record record) {
  check();
  Resolution<typename List::key_type> resolved = resolve();
  Append(list, std::move(resolved), std::move(record));
}

// --- signs
// Side 1 or -1 of a face as the sign +1 or -1; UserConstraintsException "QORSide value
// not supported" for any other side.
std::int32_t SideSign(std::int16_t side);
// Orientation 1 (as stored) as +1, 2 (reversed) as -1; UserConstraintsException
// "QORMshElement::Orientation not supported" for any other.
std::int32_t OrientationSign(MeshOrientationValue orientation);

// --- addressing modes
// List modes resolve into the implicit domain the pairs bound, creating it when new; the
// payload keeps the listed handles (`faces`) with the sides widened, or the orientations
// as signs, in the given order.
Resolution<Handle<int>> ResolveFaceList(Bridge& bridge, const std::vector<QORFace*>& faces,
                                        const std::vector<std::int16_t>& sides);
Resolution<Handle<int>> ResolveTagList(Bridge& bridge, const std::vector<MeshTagValue>& tags,
                                       const std::vector<MeshOrientationValue>& orientations);
Resolution<Handle<int>> ResolvePolyFaceList(Bridge& bridge, const std::vector<QORPolyFace*>& faces,
                                            const std::vector<std::int16_t>& sides);
// A face under (its handle, `sign`) with its edges; `sign` 0 for the face mode.
Resolution<SidedHandle> ResolveFace(Bridge& bridge, QORFace* face, std::int32_t sign);
// An imported tag under (its handle, `sign`); BridgeException "Tag not imported".
Resolution<SidedHandle> ResolveTag(Bridge& bridge, MeshTagValue tag, std::int32_t sign);
Resolution<Handle<int>> ResolveBody(Bridge& bridge, QORBody* body);
Resolution<Handle<int>> ResolveVolume(Bridge& bridge, QORVolume* volume);
Resolution<Handle<int>> ResolvePolyVolume(Bridge& bridge, QORPolyVolume* volume);
Resolution<Handle<int>> ResolveEdge(Bridge& bridge, QOREdge* edge);
Resolution<Handle<int>> ResolveMesh(Bridge& bridge, QORIMshMesh* mesh);
// KernelException "Empty QORMshTopoDomainIndex" for index 0.
Resolution<Handle<int>> ResolveMeshDomain(Bridge& bridge, QORIMshMesh* mesh, QORMshTopoDomainIndex index);
// An imported topological face under (its handle, 0); KernelException "Empty
// QORMshTopoFaceIndex" for index 0, BridgeException "FaceIndex not imported".
Resolution<SidedHandle> ResolveMeshTopoFace(Bridge& bridge, QORIMshMesh* mesh, QORMshTopoFaceIndex index);
// Handles of kernel entities, given on first request.
Resolution<Handle<int>> ResolveMeshVertex(Bridge& bridge, QORIMshMesh* mesh, QORMshVertexIndex index);
Resolution<Handle<int>> ResolveMeshElement(Bridge& bridge, QORIMshMesh* mesh, QORMshElementIndex index);
Resolution<Handle<int>> ResolveKernelVertex(Bridge& bridge, QORMshVertexIndex index);
Resolution<Handle<int>> ResolveKernelElement(Bridge& bridge, QORMshElementIndex index);
// A fresh handle, with the shape's points and radius as its payload.
Resolution<Handle<int>> ResolveShape(Bridge& bridge, std::vector<double> points, double radius);

// --- payloads of the descriptions
// A domain: its faces and their sides, in order.
ConstraintPayload PayloadOf(const DomainDescription& domain);
// A body: its volumes and its faces; a mesh: its topological domains as `volumes`.
ConstraintPayload PayloadOf(const BodyDescription& body);
// A face: its edges.
ConstraintPayload PayloadOf(const FaceDescription& face);
// An edge: its faces.
ConstraintPayload PayloadOf(const EdgeDescription& edge);

}  // namespace ConstraintFrame
}  // namespace kyt::kernel
