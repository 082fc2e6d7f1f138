// Registration of imported entities and of their relations into the three registries.
// In debug-deep mode each operation leaves one line, the record of which host entity got
// which handle: entities as pointers, handles, indices, tags and sides in decimal.
#include <algorithm>

#include "bridge/bridge.hpp"
#include "bridge/registries.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "host/geometry/geometry.h"

namespace kyt::kernel {
namespace {

// Reads "debug deep"; throws "No default for debug deep" while it is unset.
bool DebugDeep(const Bridge* bridge) { return bridge->params.IsDebugDeep(); }

template <class Multimap, class Key, class Value>
bool HoldsPair(const Multimap& table, const Key& key, const Value& value) {
  const auto [first, last] = table.equal_range(key);
  return std::any_of(first, last, [&](const auto& entry) { return entry.second == value; });
}

template <class Entity, class Tags>
void RegisterCell(Entity* entity, Handle<int> handle, std::map<Entity*, Handle<int>>& handles,
                  std::map<Handle<int>, Entity*>& entities, Tags& tags, const char* unknown) {
  // The tag comes from the entity itself; a null one would corrupt the tag index.
  if (entity == nullptr) throw BridgeException(unknown);
  handles[entity] = handle;
  entities[handle] = entity;
  tags.emplace(entity->GetPersistentTag(), entity);
}

}  // namespace

// ---------------------------------------------------------------- exact bodies

void CadRegistry::RegisterBody(QORBody* body, Handle<int> handle) {
  if (DebugDeep(owner)) LogTextPointerTextInt(*owner, 1, "Registering QORBody <", body, "> : ", handle.id);
  if (std::find(bodies.begin(), bodies.end(), body) != bodies.end()) throw BridgeException("Body already imported");
  QORGeoFactory* factory = body != nullptr ? body->GetFactory() : nullptr;
  if (factory == nullptr) throw BridgeException("Body does not belong to a factory");
  factories.insert(factory);
  bodies.push_back(body);
  bodyHandles[body] = handle;
  handleBodies[handle] = body;
  bodyIndices[body] = static_cast<int>(bodies.size());
  tagBodies.emplace(body->GetPersistentTag(), body);
}

void CadRegistry::RegisterVolume(QORVolume* volume, Handle<int> handle) {
  if (DebugDeep(owner)) LogTextPointerTextInt(*owner, 1, "Registering QORVolume <", volume, "> : ", handle.id);
  RegisterCell(volume, handle, volumeHandles, handleVolumes, tagVolumes, "Unknown volume");
}

void CadRegistry::RegisterFace(QORFace* face, Handle<int> handle) {
  if (DebugDeep(owner)) LogTextPointerTextInt(*owner, 1, "Registering QORFace <", face, "> : ", handle.id);
  RegisterCell(face, handle, faceHandles, handleFaces, tagFaces, "Unknown face");
}

void CadRegistry::RegisterEdge(QOREdge* edge, Handle<int> handle) {
  if (DebugDeep(owner)) LogTextPointerTextInt(*owner, 1, "Registering QOREdge <", edge, "> : ", handle.id);
  RegisterCell(edge, handle, edgeHandles, handleEdges, tagEdges, "Unknown edge");
}

void CadRegistry::RegisterVertex(QORVertex* vertex, Handle<int> handle) {
  if (DebugDeep(owner)) LogTextPointerTextInt(*owner, 1, "Registering QORVertex <", vertex, "> : ", handle.id);
  RegisterCell(vertex, handle, vertexHandles, handleVertices, tagVertices, "Unknown vertex");
}

void CadRegistry::RegisterEdgeInFace(QOREdge* edge, QORFace* face) {
  if (DebugDeep(owner)) {
    LogTextPointerTextPointerText(*owner, 1, "Registering QOREdge <", edge, "> in QORFace <", face, ">");
  }
  if (!HoldsPair(edgeFaces, edge, face)) edgeFaces.emplace(edge, face);
  if (!HoldsPair(faceEdges, face, edge)) faceEdges.emplace(face, edge);
}

void CadRegistry::RegisterFaceInBody(QORFace* face, QORBody* body) {
  if (DebugDeep(owner)) {
    LogTextPointerTextPointerText(*owner, 1, "Registering QORFace <", face, "> in QORBody <", body, ">");
  }
  if (HoldsPair(bodyFaces, body, face)) return;
  bodyFaces.emplace(body, face);
  faceBodies.emplace(face, body);
}

void CadRegistry::RegisterFaceInVolume(QORFace* face, std::int16_t inside, QORVolume* volume) {
  if (DebugDeep(owner)) {
    LogTextPointerTextPointerTextShortText(*owner, 1, "Registering QORFace <", face, "> in QORVolume <", volume,
                                           "> (inside=", inside, ")");
  }
  if (HoldsPair(volumeFaces, volume, std::pair<QORFace*, std::int16_t>(face, inside))) {
    throw BridgeException("Inside face already imported");
  }
  volumeFaces.emplace(volume, std::pair<QORFace*, std::int16_t>(face, inside));
  faceVolumes.emplace(face, volume);
}

// ---------------------------------------------------------------- host meshes

void MeshRegistry::RegisterMesh(QORIMshMesh* mesh, Handle<int> handle) {
  if (DebugDeep(owner)) LogTextPointerTextInt(*owner, 1, "Registering QORIMshMesh <", mesh, "> : ", handle.id);
  if (std::find(meshes.begin(), meshes.end(), mesh) != meshes.end()) throw BridgeException("Mesh already imported");
  meshes.push_back(mesh);
  meshHandles[mesh] = handle;
  handleMeshes[handle] = mesh;
  meshIndices[mesh] = static_cast<int>(meshes.size());
}

void MeshRegistry::RegisterTopoDomainIndex(QORIMshMesh* mesh, QORMshTopoDomainIndex index, Handle<int> handle) {
  if (DebugDeep(owner)) {
    const auto it = meshHandles.find(mesh);
    if (it == meshHandles.end()) throw BridgeException("Mesh not imported");
    LogTextUIntTextIntTextInt(*owner, 2, "Registering QORMshTopoDomainIndex <", static_cast<unsigned>(index.Value()),
                              ",", it->second.id, "> : ", handle.id);
  }
  const TopoDomainIndexKey key{index, mesh};
  domainHandles[key] = handle;
  handleDomains[handle] = key;
  if (HoldsPair(meshDomains, mesh, key)) throw BridgeException("QORMshTopoDomainIndex already imported");
  meshDomains.emplace(mesh, key);
}

void MeshRegistry::RegisterTag(MeshTagValue tag, Handle<int> handle) {
  if (DebugDeep(owner)) LogTextUIntTextInt(*owner, 2, "Registering QORMshTag <", tag, "> : ", handle.id);
  tagHandles[tag] = handle;
  handleTags[handle] = tag;
}

// ---------------------------------------------------------------- polyhedral bodies

void PolyRegistry::RegisterPolyBody(QORPolyBody* body, Handle<int> handle) {
  if (DebugDeep(owner)) LogTextPointerTextInt(*owner, 1, "Registering QORPolyBody <", body, "> : ", handle.id);
  if (std::find(polyBodies.begin(), polyBodies.end(), body) != polyBodies.end()) {
    throw BridgeException("Polybody already imported");
  }
  polyBodies.push_back(body);
  polyBodyHandles[body] = handle;
  handlePolyBodies[handle] = body;
  polyBodyIndices[body] = static_cast<int>(polyBodies.size());
}

void PolyRegistry::RegisterPolyVolume(QORPolyVolume* volume, Handle<int> handle) {
  if (DebugDeep(owner)) LogTextPointerTextInt(*owner, 1, "Registering QORPolyVolume <", volume, "> : ", handle.id);
  polyVolumeHandles[volume] = handle;
  handlePolyVolumes[handle] = volume;
}

void PolyRegistry::RegisterPolyFace(QORPolyFace* face, Handle<int> handle) {
  if (DebugDeep(owner)) LogTextPointerTextInt(*owner, 1, "Registering QORPolyFace <", face, "> : ", handle.id);
  polyFaceHandles[face] = handle;
  handlePolyFaces[handle] = face;
}

void PolyRegistry::RegisterPolyEdge(QORPolyEdge* edge, Handle<int> handle) {
  if (DebugDeep(owner)) LogTextPointerTextInt(*owner, 1, "Registering QORPolyEdge <", edge, "> : ", handle.id);
  polyEdgeHandles[edge] = handle;
  handlePolyEdges[handle] = edge;
}

void PolyRegistry::RegisterPolyVertex(QORPolyVertex* vertex, Handle<int> handle) {
  if (DebugDeep(owner)) LogTextPointerTextInt(*owner, 1, "Registering QORPolyVertex <", vertex, "> : ", handle.id);
  polyVertexHandles[vertex] = handle;
  handlePolyVertices[handle] = vertex;
}

void PolyRegistry::RegisterPolyTag(std::uint32_t tag, Handle<int> handle) {
  if (DebugDeep(owner)) LogTextUIntTextInt(*owner, 1, "Registering Poly-Tag <", tag, "> : ", handle.id);
  tagHandles[tag] = handle;
  handleTags[handle] = tag;
}

void PolyRegistry::RegisterPolyVolumeInBody(QORPolyVolume* volume, QORPolyBody* body) {
  if (DebugDeep(owner)) {
    LogTextPointerTextPointerText(*owner, 1, "Registering QORPolyVolume <", volume, "> in QORPolyBody <", body, ">");
  }
  if (HoldsPair(polyBodyVolumes, body, volume)) throw BridgeException("PolyVolume already imported");
  polyBodyVolumes.emplace(body, volume);
  polyVolumeBodies.emplace(volume, body);
}

void PolyRegistry::RegisterPolyFaceInVolume(QORPolyFace* face, std::int16_t inside, QORPolyVolume* volume) {
  if (DebugDeep(owner)) {
    LogTextPointerTextPointerTextShortText(*owner, 1, "Registering QORPolyFace <", face, "> in QORPolyVolume <",
                                           volume, "> (inside=", inside, ")");
  }
  const std::pair<QORPolyFace*, std::int16_t> use(face, inside);
  if (HoldsPair(polyVolumeFaces, volume, use)) throw BridgeException("Inside face already imported");
  polyVolumeFaces.emplace(volume, use);
}

void PolyRegistry::RegisterDanglingPolyFace(QORPolyFace* face, QORPolyBody* body) {
  if (DebugDeep(owner)) {
    LogTextPointerTextPointerText(*owner, 1, "Registering QORPolyFace <", face, "> in QORPolyBody <", body, ">");
  }
  if (HoldsPair(danglingFaces, body, face)) throw BridgeException("Dangling face already imported");
  danglingFaces.emplace(body, face);
}

}  // namespace kyt::kernel
