#pragma once
// The import tables of the bridge: one registry per kind of input (exact bodies, polyhedral
// bodies, host meshes), the frames from an input's own indices to kernel ids, and the
// implicit-domain tables. Every handle here was drawn from the bridge's one counter.
//
// Pointer-keyed tables are ordered by pointer value (so the index of a geometry factory is
// its position among the factories by address); handle-keyed ones by handle. Paired maps
// of one kind (`bodyHandles` / `handleBodies`, ...) are kept inverse to each other by the
// registration operations, and a 1-based index equals the position in the import-order
// vector. Emptying a registry keeps its owner, and the CAD registry also keeps its
// callback records, whose addresses the meshing library holds.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bridge/host_entities.hpp"
#include "foundation/kernel/handle.hpp"

namespace kyt::kernel {

class Bridge;

// A host mesh index together with its mesh: equal when both members are, hashed by the
// index alone (an index seldom repeats across the few meshes of a model).
template <class Index>
struct MeshIndexKey {
  Index index{};
  QORIMshMesh* mesh = nullptr;

  friend bool operator==(const MeshIndexKey&, const MeshIndexKey&) = default;
};

template <class Index>
struct MeshIndexKeyHash {
  std::size_t operator()(const MeshIndexKey<Index>& k) const noexcept { return std::hash<Index>{}(k.index); }
};

using VertexIndexKey = MeshIndexKey<QORMshVertexIndex>;
using ElementIndexKey = MeshIndexKey<QORMshElementIndex>;
using TopoDomainIndexKey = MeshIndexKey<QORMshTopoDomainIndex>;
using TopoFaceIndexKey = MeshIndexKey<QORMshTopoFaceIndex>;
using TopoEdgeIndexKey = MeshIndexKey<QORMshTopoEdgeIndex>;
using TopoVertexIndexKey = MeshIndexKey<QORMshTopoVertexIndex>;

// Input index -> kernel id, one map per kernel entity kind: vertices by input vertex
// index; edges, triangles and tetrahedra by input element index.
struct Frame {
  std::unordered_map<std::uint32_t, int> vertices;
  std::unordered_map<std::uint32_t, int> edges;
  std::unordered_map<std::uint32_t, int> triangles;
  std::unordered_map<std::uint32_t, int> tetrahedra;

  // Whether input element `element` became a kernel edge, or a kernel triangle.
  bool HasEdge(std::uint32_t element) const;
  bool HasTriangle(std::uint32_t element) const;
};

// --- callback data of the CAD description, one record per described entity
// An exact edge on a face: the host curve of the edge and its p-curve on the face.
struct EdgeCurveRecord {
  const void* curve = nullptr;
  const void* pcurve = nullptr;
};
// An exact face's tessellator: the host face and its body.
struct FaceTessellationRecord {
  QORFace* face = nullptr;
  QORBody* body = nullptr;
};

struct CadRegistry {
  explicit CadRegistry(Bridge* bridge) : owner(bridge) {}

  // Every table but the owner and the two record lists.
  void Clear();

  Bridge* owner;
  // Allocated one by one: the meshing library keeps their addresses while it lives.
  std::vector<std::unique_ptr<EdgeCurveRecord>> edgeRecords;
  std::vector<std::unique_ptr<FaceTessellationRecord>> faceRecords;
  std::set<QORGeoFactory*> factories;
  std::vector<QORBody*> bodies;  // in import order; the caller owns them
  std::map<QORBody*, Handle<int>> bodyHandles;
  std::map<Handle<int>, QORBody*> handleBodies;
  std::map<QORBody*, int> bodyIndices;  // 1-based position in `bodies`
  std::map<QORVertex*, Handle<int>> vertexHandles;
  std::map<Handle<int>, QORVertex*> handleVertices;
  std::map<QOREdge*, Handle<int>> edgeHandles;
  std::map<Handle<int>, QOREdge*> handleEdges;
  std::map<QORFace*, Handle<int>> faceHandles;
  std::map<Handle<int>, QORFace*> handleFaces;
  std::map<QORVolume*, Handle<int>> volumeHandles;
  std::map<Handle<int>, QORVolume*> handleVolumes;
  std::multimap<QORFace*, QOREdge*> faceEdges;
  std::multimap<QOREdge*, QORFace*> edgeFaces;
  std::multimap<QORBody*, QORVolume*> bodyVolumes;
  std::multimap<QORVolume*, QORBody*> volumeBodies;
  std::multimap<QORVolume*, std::pair<QORFace*, std::int16_t>> volumeFaces;  // (face, inside)
  std::multimap<QORFace*, QORVolume*> faceVolumes;
  // Faces that a body holds outside any volume.
  std::multimap<QORBody*, QORFace*> bodyFaces;
  std::multimap<QORFace*, QORBody*> faceBodies;
  // By the entity's persistent tag.
  std::multimap<std::uint32_t, QORBody*> tagBodies;
  std::multimap<std::uint32_t, QORVolume*> tagVolumes;
  std::multimap<std::uint32_t, QORFace*> tagFaces;
  std::multimap<std::uint32_t, QOREdge*> tagEdges;
  std::multimap<std::uint32_t, QORVertex*> tagVertices;
};

struct PolyRegistry {
  explicit PolyRegistry(Bridge* bridge) : owner(bridge) {}

  // Every table but the owner.
  void Clear();

  Bridge* owner;
  std::vector<QORPolyBody*> polyBodies;  // in import order
  std::map<QORPolyBody*, Handle<int>> polyBodyHandles;
  std::map<Handle<int>, QORPolyBody*> handlePolyBodies;
  std::map<QORPolyBody*, int> polyBodyIndices;  // 1-based position in `polyBodies`
  std::map<std::uint32_t, Handle<int>> tagHandles;  // cell tags
  std::map<Handle<int>, std::uint32_t> handleTags;
  std::map<QORPolyVertex*, Handle<int>> polyVertexHandles;
  std::map<Handle<int>, QORPolyVertex*> handlePolyVertices;
  std::map<QORPolyEdge*, Handle<int>> polyEdgeHandles;
  std::map<Handle<int>, QORPolyEdge*> handlePolyEdges;
  std::map<QORPolyFace*, Handle<int>> polyFaceHandles;
  std::map<Handle<int>, QORPolyFace*> handlePolyFaces;
  std::map<QORPolyVolume*, Handle<int>> polyVolumeHandles;
  std::map<Handle<int>, QORPolyVolume*> handlePolyVolumes;
  std::multimap<QORPolyEdge*, QORPolyFace*> polyEdgeFaces;
  std::multimap<QORPolyBody*, QORPolyVolume*> polyBodyVolumes;
  std::multimap<QORPolyVolume*, QORPolyBody*> polyVolumeBodies;
  std::multimap<QORPolyVolume*, std::pair<QORPolyFace*, std::int16_t>> polyVolumeFaces;  // (face, inside)
  // Faces of a polyhedral body outside any volume.
  std::multimap<QORPolyBody*, QORPolyFace*> danglingFaces;
};

struct MeshRegistry {
  template <class Key>
  using HandleOf = std::unordered_map<Key, Handle<int>, MeshIndexKeyHash<decltype(Key::index)>>;
  template <class Key>
  using KeyOf = std::unordered_map<Handle<int>, Key>;

  explicit MeshRegistry(Bridge* bridge) : owner(bridge) {}

  // Every table but the owner.
  void Clear();

  Bridge* owner;
  std::vector<QORIMshMesh*> meshes;  // in import order
  std::map<QORIMshMesh*, Handle<int>> meshHandles;
  std::map<Handle<int>, QORIMshMesh*> handleMeshes;
  std::map<QORIMshMesh*, int> meshIndices;  // 1-based position in `meshes`
  // One table of tags for all meshes.
  std::unordered_map<MeshTagValue, Handle<int>> tagHandles;
  std::unordered_map<Handle<int>, MeshTagValue> handleTags;
  HandleOf<VertexIndexKey> vertexIndexHandles;
  KeyOf<VertexIndexKey> handleVertexIndices;
  HandleOf<ElementIndexKey> elementIndexHandles;
  KeyOf<ElementIndexKey> handleElementIndices;
  HandleOf<TopoDomainIndexKey> domainHandles;
  KeyOf<TopoDomainIndexKey> handleDomains;
  std::multimap<QORIMshMesh*, TopoDomainIndexKey> meshDomains;
  HandleOf<TopoVertexIndexKey> topoVertexHandles;
  KeyOf<TopoVertexIndexKey> handleTopoVertices;
  HandleOf<TopoEdgeIndexKey> topoEdgeHandles;
  KeyOf<TopoEdgeIndexKey> handleTopoEdges;
  HandleOf<TopoFaceIndexKey> topoFaceHandles;
  KeyOf<TopoFaceIndexKey> handleTopoFaces;
};

// An implicit domain described by a list (faces with their sides, or tags with their
// orientations): its key, the unsigned sum of the handles of the listed entities, the
// handle the domain received, and the list itself. Several entries may share a key.
template <class Item>
struct ImplicitDomainEntry {
  std::uint32_t key = 0;
  Handle<int> handle;
  std::vector<Item> items;
};

template <class Item>
using ImplicitDomainTable = std::unordered_multimap<std::uint32_t, ImplicitDomainEntry<Item>>;
using TagDomainTable = ImplicitDomainTable<std::pair<MeshTagValue, MeshOrientationValue>>;
using FaceDomainTable = ImplicitDomainTable<std::pair<QORFace*, std::int16_t>>;
using PolyFaceDomainTable = ImplicitDomainTable<std::pair<QORPolyFace*, std::int16_t>>;

}  // namespace kyt::kernel
