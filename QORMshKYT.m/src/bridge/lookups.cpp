// Read operations on the registries: entity to handle, positions and factory indices,
// exact entities by persistent tag and factory index, and the parts of an entity.
#include <iterator>
#include <string>

#include "bridge/bridge.hpp"
#include "bridge/registries.hpp"
#include "bridge/table_lookup.hpp"
#include "foundation/errors/exceptions.hpp"
#include "host/geometry/geometry.h"

namespace kyt::kernel {
namespace {

unsigned Position(int index) { return static_cast<unsigned>(index); }

// The 1-based position of `factory` in `factories` (ordered by address).
unsigned FactoryPosition(const std::set<QORGeoFactory*>& factories, QORGeoFactory* factory) {
  const auto it = factories.find(factory);
  if (it == factories.end()) throw BridgeException("factory was not imported");
  return static_cast<unsigned>(std::distance(factories.begin(), it)) + 1;
}

// The first entity under `tag` whose factory sits at `index`; `kind` is the word of the
// texts ("body", "volume", ...).
template <class Entity>
Entity* FindByTag(const std::multimap<std::uint32_t, Entity*>& tags, const std::set<QORGeoFactory*>& factories,
                  PersistentTag tag, FactoryIndex index, const char* kind) {
  const auto [first, last] = tags.equal_range(tag.value);
  for (auto it = first; it != last; ++it) {
    Entity* entity = it->second;
    if (entity == nullptr) throw BridgeException("corrupted bridge");
    QORGeoFactory* factory = entity->GetFactory();
    if (factory == nullptr) throw BridgeException(std::string("factory not found in ") + kind);
    if (FactoryPosition(factories, factory) == index.value) return entity;
  }
  throw BridgeException(std::string("<") + kind + "PersistentTag, factoryIndex> not found");
}

// The handles of the entities a relation multimap lists under `key`, in its order.
template <class Multimap, class Key, class Handles>
std::vector<Handle<int>> PartHandles(const Multimap& relation, const Key& key, const Handles& handles,
                                     const char* corrupted, const char* missing) {
  std::vector<Handle<int>> out;
  const auto [first, last] = relation.equal_range(key);
  for (auto it = first; it != last; ++it) {
    if (it->second == nullptr) throw BridgeException(corrupted);
    out.push_back(LookupOrThrow(handles, it->second, missing));
  }
  return out;
}

// The (face handle, inside) pairs a volume multimap lists under `volume`.
template <class Multimap, class Key, class Handles>
std::vector<SidedHandle> SidedFaces(const Multimap& relation, const Key& volume, const Handles& handles,
                                    const char* corrupted, const char* missing) {
  std::vector<SidedHandle> out;
  const auto [first, last] = relation.equal_range(volume);
  for (auto it = first; it != last; ++it) {
    const auto& [face, inside] = it->second;
    if (face == nullptr) throw BridgeException(corrupted);
    out.push_back(SidedHandle{LookupOrThrow(handles, face, missing), static_cast<std::int32_t>(inside)});
  }
  return out;
}

// The cell registered under a handle; absent or null is `text`.
template <class Cell>
Cell* CellOfHandle(const std::map<Handle<int>, Cell*>& cells, Handle<int> handle, const char* text) {
  const auto it = cells.find(handle);
  if (it == cells.end() || it->second == nullptr) throw BridgeException(text);
  return it->second;
}

}  // namespace

// ---------------------------------------------------------------- exact bodies

Handle<int> CadRegistry::HandleOfBody(QORBody* body) const {
  return LookupOrThrow(bodyHandles, body, "QORBody not imported");
}
Handle<int> CadRegistry::HandleOfVolume(QORVolume* volume) const {
  return LookupOrThrow(volumeHandles, volume, "QORVolume not imported");
}
Handle<int> CadRegistry::HandleOfFace(QORFace* face) const {
  return LookupOrThrow(faceHandles, face, "QORFace not imported");
}
Handle<int> CadRegistry::HandleOfEdge(QOREdge* edge) const {
  return LookupOrThrow(edgeHandles, edge, "QOREdge not imported");
}
Handle<int> CadRegistry::HandleOfVertex(QORVertex* vertex) const {
  return LookupOrThrow(vertexHandles, vertex, "QORVertex not imported");
}

QORBody* CadRegistry::GetImportedBody(unsigned position) const {
  // Position 0 wraps to the largest size_t, which the checked access refuses too.
  return bodies.at(static_cast<std::size_t>(position) - 1);
}

unsigned CadRegistry::GetBodyIndex(QORBody* body) const {
  return Position(LookupOrThrow(bodyIndices, body, "QORBody was not found"));
}

unsigned CadRegistry::GetFactoryIndex(QORGeoFactory* factory) const { return FactoryPosition(factories, factory); }

QORBody* CadRegistry::FindBody(PersistentTag tag, FactoryIndex index) const {
  return FindByTag(tagBodies, factories, tag, index, "body");
}
QORVolume* CadRegistry::FindVolume(PersistentTag tag, FactoryIndex index) const {
  return FindByTag(tagVolumes, factories, tag, index, "volume");
}
QORFace* CadRegistry::FindFace(PersistentTag tag, FactoryIndex index) const {
  return FindByTag(tagFaces, factories, tag, index, "face");
}
QOREdge* CadRegistry::FindEdge(PersistentTag tag, FactoryIndex index) const {
  return FindByTag(tagEdges, factories, tag, index, "edge");
}

BodyDescription CadRegistry::DescribeBody(QORBody* body) const {
  BodyDescription d;
  d.handle = HandleOfBody(body);
  d.parts = PartHandles(bodyVolumes, body, volumeHandles, "Corrupted QORBody", "QORVolume not imported");
  d.faces = PartHandles(bodyFaces, body, faceHandles, "Corrupted QORBody", "QORFace not imported");
  return d;
}

DomainDescription CadRegistry::DescribeVolume(QORVolume* volume) const {
  DomainDescription d;
  d.handle = HandleOfVolume(volume);
  d.faces = SidedFaces(volumeFaces, volume, faceHandles, "Corrupted QORBody", "QORFace not imported");
  return d;
}

FaceDescription CadRegistry::DescribeFace(QORFace* face, std::uint32_t side) const {
  FaceDescription d;
  d.handle = HandleOfFace(face);
  d.side = side;
  d.edges = PartHandles(faceEdges, face, edgeHandles, "Corrupted QORBody", "QOREdge not imported");
  return d;
}

EdgeDescription CadRegistry::DescribeEdge(QOREdge* edge) const {
  EdgeDescription d;
  d.handle = HandleOfEdge(edge);
  d.faces = PartHandles(edgeFaces, edge, faceHandles, "Corrupted QORBody", "QORFace not imported");
  return d;
}

// ---------------------------------------------------------------- host meshes

Handle<int> MeshRegistry::HandleOfMesh(QORIMshMesh* mesh) const {
  return LookupOrThrow(meshHandles, mesh, "Mesh not imported");
}
Handle<int> MeshRegistry::HandleOfTag(MeshTagValue tag) const {
  return LookupOrThrow(tagHandles, tag, "Tag not imported");
}

unsigned MeshRegistry::GetMeshIndex(QORIMshMesh* mesh) const {
  return Position(LookupOrThrow(meshIndices, mesh, "QORIMshMesh was not found"));
}

BodyDescription MeshRegistry::DescribeMesh(QORIMshMesh* mesh) const {
  BodyDescription d;
  d.handle = HandleOfMesh(mesh);
  const auto [first, last] = meshDomains.equal_range(mesh);
  for (auto it = first; it != last; ++it) {
    if (it->second.mesh != mesh) throw BridgeException("Corrupted mesh");
    d.parts.push_back(LookupOrThrow(domainHandles, it->second, "DomainIndex not imported"));
  }
  return d;
}

DomainDescription MeshRegistry::DescribeDomain(QORIMshMesh* mesh, QORMshTopoDomainIndex index) const {
  return DomainDescription{LookupOrThrow(domainHandles, TopoDomainIndexKey{index, mesh}, "DomainIndex not imported"),
                           {}};
}

// ---------------------------------------------------------------- polyhedral bodies

Handle<int> PolyRegistry::HandleOfPolyBody(QORPolyBody* body) const {
  return LookupOrThrow(polyBodyHandles, body, "PolyBody not imported");
}

Handle<int> PolyRegistry::HandleOfPolyVertex(QORPolyVertex* vertex) const {
  return LookupOrThrow(polyVertexHandles, vertex, "PolyVertex not imported");
}
Handle<int> PolyRegistry::HandleOfPolyEdge(QORPolyEdge* edge) const {
  return LookupOrThrow(polyEdgeHandles, edge, "PolyEdge not imported");
}
Handle<int> PolyRegistry::HandleOfPolyFace(QORPolyFace* face) const {
  return LookupOrThrow(polyFaceHandles, face, "PolyFace not imported");
}
Handle<int> PolyRegistry::HandleOfPolyVolume(QORPolyVolume* volume) const {
  return LookupOrThrow(polyVolumeHandles, volume, "PolyVolume not imported");
}
Handle<int> PolyRegistry::HandleOfPolyTag(std::uint32_t tag) const {
  return LookupOrThrow(tagHandles, tag, "Poly-Tag not imported");
}

unsigned PolyRegistry::GetPolyBodyIndex(QORPolyBody* body) const {
  return Position(LookupOrThrow(polyBodyIndices, body, "QORPolyBody was not found"));
}

std::vector<ImportedPolyBody> PolyRegistry::ImportedPolyBodies() const {
  std::vector<ImportedPolyBody> out;
  out.reserve(polyBodies.size());
  for (QORPolyBody* body : polyBodies) out.push_back({body, LookupOrThrow(polyBodyHandles, body, "corrupted bridge")});
  return out;
}

DomainDescription PolyRegistry::DescribePolyVolume(QORPolyVolume* volume) const {
  DomainDescription d;
  d.handle = LookupOrThrow(polyVolumeHandles, volume, "Polyvolume not imported");
  d.faces = SidedFaces(polyVolumeFaces, volume, polyFaceHandles, "Corrupted polybody", "PolyFace not imported");
  return d;
}

// ---------------------------------------------------------------- bridge

int Bridge::FindImportedTagIndex(std::uint32_t key) const {
  const auto it = importedTagIndex.find(static_cast<int>(key));
  return it == importedTagIndex.end() ? 0 : it->second;
}

QORPolyVertex* Bridge::GetPolyVertexOfHandle(Handle<int> handle) const {
  return CellOfHandle(poly.handlePolyVertices, handle, "Handle not imported as QORPolyVertex");
}
QORPolyEdge* Bridge::GetPolyEdgeOfHandle(Handle<int> handle) const {
  return CellOfHandle(poly.handlePolyEdges, handle, "Handle not imported as QORPolyEdge");
}
QORPolyFace* Bridge::GetPolyFaceOfHandle(Handle<int> handle) const {
  return CellOfHandle(poly.handlePolyFaces, handle, "Handle not imported as QORPolyFace");
}
QORPolyVolume* Bridge::GetPolyVolumeOfHandle(Handle<int> handle) const {
  return CellOfHandle(poly.handlePolyVolumes, handle, "Handle not imported as QORPolyVolume");
}

QORBody* Bridge::GetBodyOfHandle(Handle<int> handle) const {
  return CellOfHandle(cad.handleBodies, handle, "Handle not imported as QORBody");
}
QORPolyBody* Bridge::GetPolyBodyOfHandle(Handle<int> handle) const {
  return CellOfHandle(poly.handlePolyBodies, handle, "Handle not imported as QORPolyBody");
}
QORVolume* Bridge::GetVolumeOfHandle(Handle<int> handle) const {
  return CellOfHandle(cad.handleVolumes, handle, "Handle not imported as QORVolume");
}
QORFace* Bridge::GetFaceOfHandle(Handle<int> handle) const {
  return CellOfHandle(cad.handleFaces, handle, "Handle not imported as QORFace");
}
QOREdge* Bridge::GetEdgeOfHandle(Handle<int> handle) const {
  return CellOfHandle(cad.handleEdges, handle, "Handle not imported as QOREdge");
}
QORVertex* Bridge::GetVertexOfHandle(Handle<int> handle) const {
  return CellOfHandle(cad.handleVertices, handle, "Handle not imported as QORVertex");
}

}  // namespace kyt::kernel
