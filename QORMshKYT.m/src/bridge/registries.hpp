#pragma once
// The import tables of the bridge: one registry per kind of input (exact bodies, polyhedral
// bodies, host meshes), the frames from an input's own indices to kernel ids, and the
// implicit-domain tables. Every handle here was drawn from the bridge's one counter.
//
// Pointer-keyed tables are ordered by pointer value (so the index of a geometry factory is
// its position among the factories by address); handle-keyed ones by handle. Paired maps
// of one kind (`bodyHandles` / `handleBodies`, ...) are kept inverse to each other by the
// registration operations, and a 1-based index equals the position in the import-order
// vector. Emptying a registry keeps its owner only; the CAD registry's callback records
// go with it, so the bridge deletes the meshing library's CAD object, which points to
// them, first (Bridge::ClearImports).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bridge/descriptions.hpp"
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
// index; edges, triangles and tetrahedra by input element index. For an input mesh the
// tetrahedron map gives the 1-based position of the element's imported-tetrahedron
// record, not a tetrahedron of the kernel: the volume import replaces those tetrahedra.
struct Frame {
  std::unordered_map<std::uint32_t, int> vertices;
  std::unordered_map<std::uint32_t, int> edges;
  std::unordered_map<std::uint32_t, int> triangles;
  std::unordered_map<std::uint32_t, int> tetrahedra;

  // What an input index became; KernelException "<Kind> does not belong to frame" when
  // the frame does not map it.
  int KernelVertex(std::uint32_t index) const;
  int KernelEdge(std::uint32_t index) const;
  int KernelTriangle(std::uint32_t index) const;
  int KernelTetrahedron(std::uint32_t index) const;
  // Whether an input element became a kernel edge, or a kernel triangle.
  bool HasEdge(std::uint32_t index) const { return edges.contains(index); }
  bool HasTriangle(std::uint32_t index) const { return triangles.contains(index); }
};

// --- callback data of the CAD description, one record per described entity
// An exact edge on a face: the host curve of the edge and its p-curve on the face.
struct EdgeCurveRecord {
  const QORCurve* curve = nullptr;
  const QORPCurve* pcurve = nullptr;
};
// An exact face's tessellator: the host face and its body.
struct FaceTessellationRecord {
  QORFace* face = nullptr;
  QORBody* body = nullptr;
};

// Registration and lookups. Every registration first reads "debug deep" (KernelException
// "No default for debug deep" when unset, before anything is written) and, when it is on,
// logs its "Registering ..." line before any check, so that a registration that then fails
// has been logged. Registration never draws handles: the import drivers pass them in.
// Lookups only read; a missing entry is a BridgeException naming the kind, a null entity
// met in a relation means the bridge is corrupted.
struct CadRegistry {
  explicit CadRegistry(Bridge* bridge) : owner(bridge) {}

  // Every table but the owner, the callback records included: the CAD object that
  // points to them must be gone.
  void Clear();

  // --- registration
  // Appends the body to `bodies` and its factory to `factories`; "Body already imported",
  // "Body does not belong to a factory" (a failure writes nothing).
  void RegisterBody(QORBody* body, Handle<int> handle);
  // No duplicate check: the import registers each cell once. The cell's persistent tag
  // goes to the kind's tag multimap.
  void RegisterVolume(QORVolume* volume, Handle<int> handle);
  void RegisterFace(QORFace* face, Handle<int> handle);
  void RegisterEdge(QOREdge* edge, Handle<int> handle);
  void RegisterVertex(QORVertex* vertex, Handle<int> handle);
  // A repeated pair changes nothing and raises nothing.
  void RegisterEdgeInFace(QOREdge* edge, QORFace* face);
  void RegisterFaceInBody(QORFace* face, QORBody* body);
  // Once per (face, inside) in a volume; "Inside face already imported" for a repeat.
  void RegisterFaceInVolume(QORFace* face, std::int16_t inside, QORVolume* volume);

  // --- lookups
  Handle<int> HandleOfBody(QORBody* body) const;
  Handle<int> HandleOfVolume(QORVolume* volume) const;
  Handle<int> HandleOfFace(QORFace* face) const;
  Handle<int> HandleOfEdge(QOREdge* edge) const;
  Handle<int> HandleOfVertex(QORVertex* vertex) const;
  // The body at a 1-based position in import order; std::out_of_range (the checked
  // vector access) outside 1 .. the number of bodies.
  QORBody* GetImportedBody(unsigned position) const;
  unsigned GetNumberOfImportedBodies() const { return static_cast<unsigned>(bodies.size()); }
  unsigned GetBodyIndex(QORBody* body) const;
  // The factory's 1-based position among the imported factories by address: importing
  // a body with a new factory shifts the index of every factory above it.
  unsigned GetFactoryIndex(QORGeoFactory* factory) const;
  // The first entity registered with this persistent tag whose factory has this index.
  QORBody* FindBody(PersistentTag tag, FactoryIndex index) const;
  QORVolume* FindVolume(PersistentTag tag, FactoryIndex index) const;
  QORFace* FindFace(PersistentTag tag, FactoryIndex index) const;
  QOREdge* FindEdge(PersistentTag tag, FactoryIndex index) const;
  BodyDescription DescribeBody(QORBody* body) const;
  // The faces with their inside values, a face registered with both values twice.
  DomainDescription DescribeVolume(QORVolume* volume) const;
  FaceDescription DescribeFace(QORFace* face, std::uint32_t side) const;
  EdgeDescription DescribeEdge(QOREdge* edge) const;
  // The faces' handles with the sides (which MakeOrientedDomain checks), under `domain`.
  DomainDescription ResolveOrientedFaces(const std::vector<QORFace*>& faces, const std::vector<int>& sides,
                                         Handle<int> domain) const;

  Bridge* owner;
  // Allocated one by one: the meshing library's CAD object keeps their addresses.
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

// A polyhedral body with its handle, as the bridge imported it.
struct ImportedPolyBody {
  QORPolyBody* body = nullptr;
  Handle<int> handle;
};

struct PolyRegistry {
  explicit PolyRegistry(Bridge* bridge) : owner(bridge) {}

  // Every table but the owner.
  void Clear();

  // --- registration (as the CAD registry's: "debug deep" first, then the log line)
  // "Polybody already imported" (a failure writes nothing).
  void RegisterPolyBody(QORPolyBody* body, Handle<int> handle);
  // No duplicate check and no tag index.
  void RegisterPolyVolume(QORPolyVolume* volume, Handle<int> handle);
  void RegisterPolyFace(QORPolyFace* face, Handle<int> handle);
  void RegisterPolyEdge(QORPolyEdge* edge, Handle<int> handle);
  void RegisterPolyVertex(QORPolyVertex* vertex, Handle<int> handle);
  void RegisterPolyTag(std::uint32_t tag, Handle<int> handle);
  // "PolyVolume already imported".
  void RegisterPolyVolumeInBody(QORPolyVolume* volume, QORPolyBody* body);
  // Once per (face, inside) in a volume, "Inside face already imported"; no reverse table.
  void RegisterPolyFaceInVolume(QORPolyFace* face, std::int16_t inside, QORPolyVolume* volume);
  // "Dangling face already imported".
  void RegisterDanglingPolyFace(QORPolyFace* face, QORPolyBody* body);

  // --- lookups
  Handle<int> HandleOfPolyBody(QORPolyBody* body) const;
  // The handles of the body's cells and of cell tags: "PolyVertex not imported",
  // "PolyEdge not imported", "PolyFace not imported", "PolyVolume not imported",
  // "Poly-Tag not imported".
  Handle<int> HandleOfPolyVertex(QORPolyVertex* vertex) const;
  Handle<int> HandleOfPolyEdge(QORPolyEdge* edge) const;
  Handle<int> HandleOfPolyFace(QORPolyFace* face) const;
  Handle<int> HandleOfPolyVolume(QORPolyVolume* volume) const;
  Handle<int> HandleOfPolyTag(std::uint32_t tag) const;
  unsigned GetPolyBodyIndex(QORPolyBody* body) const;
  // The bodies in import order with their handles (the tag their kernel records carry).
  std::vector<ImportedPolyBody> ImportedPolyBodies() const;
  DomainDescription DescribePolyVolume(QORPolyVolume* volume) const;
  DomainDescription ResolveOrientedPolyFaces(const std::vector<QORPolyFace*>& faces, const std::vector<int>& sides,
                                             Handle<int> domain) const;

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

  // --- registration (as the CAD registry's: "debug deep" first, then the log line)
  // "Mesh already imported" (a failure writes nothing).
  void RegisterMesh(QORIMshMesh* mesh, Handle<int> handle);
  // Writes both handle maps, then refuses a pair already listed for the mesh with
  // "QORMshTopoDomainIndex already imported". In debug-deep mode the log line names the
  // mesh's handle, so an unregistered mesh fails first with "Mesh not imported".
  void RegisterTopoDomainIndex(QORIMshMesh* mesh, QORMshTopoDomainIndex index, Handle<int> handle);
  // One table for all meshes: a tag registered again points to the new handle, and the
  // old handle still to the tag.
  void RegisterTag(MeshTagValue tag, Handle<int> handle);

  // --- lookups
  Handle<int> HandleOfMesh(QORIMshMesh* mesh) const;
  Handle<int> HandleOfTag(MeshTagValue tag) const;
  bool IsTagRegistered(MeshTagValue tag) const { return tagHandles.contains(tag); }
  unsigned GetMeshIndex(QORIMshMesh* mesh) const;
  // The mesh's handle and the handles of its registered domains (`faces` empty).
  BodyDescription DescribeMesh(QORIMshMesh* mesh) const;
  DomainDescription DescribeDomain(QORIMshMesh* mesh, QORMshTopoDomainIndex index) const;
  DomainDescription ResolveOrientedTags(const std::vector<MeshTagValue>& tags, const std::vector<int>& orientations,
                                        Handle<int> domain) const;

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
