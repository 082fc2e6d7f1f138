// The import of one host mesh into the master kernel: its vertices and surface elements
// become kernel entities, its tetrahedra imported-tetrahedron records (through temporary
// kernel tetrahedra that give the triangles their side domains), its topological entities
// and tags handles and topology records.
#include <cstdint>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "api/mesh_import.hpp"

#include "QORIMshKYTCore.h"
#include "bridge/bridge.hpp"
#include "bridge/host_release.hpp"
#include "bridge/kernel_appends.hpp"
#include "bridge/table_lookup.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/mesh/element_types.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/queries/entity_queries.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "host/mesh/container_walk.h"
#include "host/mesh/mesh_interface.h"
#include "host/mesh/topology.h"

using Helper = QORIMshKYTCore<0>::helper;

namespace kyt::kernel {

// Copies one host mesh into the kernel in a fixed order that ends with declared domains. A survey
// of the elements classifies vertex indices first, because the vertex pass needs to know which are
// mid-nodes or belong to volumes. The vertex pass then fills the index map through which elements
// find their corners. Topological entities run before element tags, and those before elements, so
// that each pass finds its tag records ready. One state object carries the sets, maps and
// containers between the steps, and corrupted input ends the import with an exception.
void InsertElementVerticesFrom(VertexIndexSet& set, const QORMshElement& element, int start) {
  const std::int32_t* end = ElementVerticesEnd(element);
  for (const std::int32_t* v = element.vertices + start; v < end; ++v) set.insert(*v);
}

namespace {

// Walks a container of the mesh; a container that breaks its own protocol (a size that
// its walk does not match) is a corrupted mesh.
template <class T, class Index, class Visit>
void Walk(const QORMshMeshContainer<T, Index>& container, const char* corrupted, Visit&& visit) {
  if (!QORMshWalkContainer(container, visit)) throw ImportException(corrupted);
}

void RequireStorage(int code) { CheckLegacyError(code); }

}  // namespace

namespace {

int TagRecordOrZero(const TagRecordMap& map, MeshTagValue tag) {
  // A find on the const map adds nothing for an unknown tag. The 0 stands for "no topology record"
  // and goes to the callers as it is.
  const auto it = map.find(tag);
  return it == map.end() ? 0 : it->second;
}

// The imported-tag record of a registered tag's handle, added when it has none.
int ImportedTagRecord(Bridge& b, Handle<int> tagHandle, MeshTagValue tag) {
  // The record is looked up by the tag's handle id, not by the tag value, so the tag must already
  // have a handle. A valid record is reused, and only an invalid index leads to a new one.
  int record = b.FindImportedTagIndex(static_cast<std::uint32_t>(tagHandle.id));
  if (!KernelMesh::IsValidImportedTagIndex(b, record)) KernelMesh::AddImportedTag(b, record, tagHandle.id, tag);
  return record;
}

// Registers the tag when it has no handle; returns its imported-tag record.
int RegisterTagRecord(Bridge& b, MeshTagValue tag) {
  // A handle is drawn only the first time a tag is met. If tag 5 sits on three elements, the first
  // call registers it and the other two go straight to its existing handle.
  if (!b.meshRegistry.IsTagRegistered(tag)) b.meshRegistry.RegisterTag(tag, Handle<int>{b.NextHandle()});
  return ImportedTagRecord(b, b.meshRegistry.HandleOfTag(tag), tag);
}

}  // namespace

void ImportMeshVertices(const QORMshVerticesContainer& vertices, MeshVertexImport& in) {
  Bridge& b = in.b;
  if (vertices.Size() < 0) throw ImportException("QORIMshMesh vertices are corrupted");
  // The size also counts the mid-nodes that are skipped below, so for a quadratic mesh this
  // reserves more than is used.
  RequireStorage(KernelMesh::ReserveVertices(b, vertices.Size()));
  Walk(vertices, "QORIMshMesh vertices are corrupted", [&](QORMshVertexIndex, const QORMshVertex& record) {
    const std::int32_t i = record.index;
    // A skipped mid-node gets no entry in the vertex map. An element that uses the same index as a
    // corner therefore fails later, in MappedVertex.
    if (in.quadratic && in.midNodes.contains(i)) return;
    // Checked before the vertex is made, so that a refused record leaves no vertex.
    if (in.vertexMap.contains(i)) throw ImportException("QORIMshMesh vertices are corrupted");
    // Take a tetrahedron on vertices 1, 2, 3, 4 and a triangle on 1, 2, 3. The survey puts all
    // four in volumeOnly and PrepareVolume erases 1 to 3, so only vertex 4 is made with
    // kKindVolume.
    const bool volumeOnly = in.volume && in.volumeOnly.contains(i);
    const int v = AppendKernelVertex(b, volumeOnly ? kKindVolume : kKindSurface, record.coordinates);
    in.vertexMap.emplace(i, v);
    KernelMesh::SetVertexInputNumber(b, v, i);
    const MeshTagValue tag = record.GetTag();
    if (tag != 0) {
      // This pass only looks the tag up. ImportVertexTags has to register the vertex tags
      // beforehand.
      const Handle<int> tagHandle = b.meshRegistry.HandleOfTag(tag);
      const int ref = b.FindImportedTagIndex(static_cast<std::uint32_t>(tagHandle.id));
      // Each tagged vertex draws its own handle and gets its own topology vertex, even when
      // several share a tag. What they share is the imported-tag record in ref.
      const int h = b.NextHandle();
      KernelMesh::SetVertexTopoVertex(b, v, TopoModel::NewTopoVertexWithRef(b, &h, &in.meshHandle.id, ref));
    }
    in.frame.vertices[static_cast<std::uint32_t>(i)] = v;
    // The returned handle is not used here; the call is made for its effect on the bridge. The set
    // includes vertices shared with surface elements, unlike volumeOnly.
    if (in.volume && in.volumeVertices.contains(i)) b.GetVertexIndexHandle(in.mesh, QORMshVertexIndex(i));
  });
}

namespace {

int MappedVertex(const MeshElementImport& in, const QORMshElement& record, int position) {
  return in.vertexMap.at(record.vertices[position]);  // std::out_of_range for a missing vertex
}

// The handle a kernel vertex carries as its tracking id, 0 when it has none.
int VertexHandle(const Bridge& b, int v) {
  const std::vector<int>& ids = b.vectors.vertexTracking;
  // Kernel vertices count from 1 and the table from 0: vertex 3 reads ids[2], and a table of two
  // entries gives 0 for it. Testing v >= 1 first keeps a negative number from becoming a huge
  // size_t.
  return v >= 1 && static_cast<std::size_t>(v) <= ids.size() ? ids[v - 1] : 0;
}

void ImportTriangleElement(MeshElementImport& in, const QORMshElement& record) {
  const int t = AppendKernelTriangle(in.b, MappedVertex(in, record, 0), MappedVertex(in, record, 1),
                                     MappedVertex(in, record, 2));
  // ImportDeclaredDomains later finds the kernel triangle of a listed element through this map, so
  // the key is the host's element index.
  in.elementTriangles[record.index] = t;
  in.frame.triangles[static_cast<std::uint32_t>(record.index)] = t;
  // The flag is or-ed in, which keeps the flags the triangle already carries.
  TriangleFlags(in.b.mesh, t) |= kTriangleFromCad;
  if (record.tag != 0) KernelMesh::SetTriangleTopoFace(in.b, t, TagRecordOrZero(in.faceTags, record.GetTag()));
}

// A quadrangle (a, b, c, d) is the triangles (a, b, c) and (a, c, d), grouped as one
// surface complex; it has no frame entry.
void ImportQuadrangleElement(MeshElementImport& in, const QORMshElement& record) {
  Bridge& b = in.b;
  // Corners 10, 11, 12, 13 give the triangles (10, 11, 12) and (10, 12, 13), which share the
  // diagonal 10-12 and keep the turning direction of the quadrangle. All four are mapped before
  // anything is made, so a missing vertex leaves no half quadrangle.
  const int corners[4] = {MappedVertex(in, record, 0), MappedVertex(in, record, 1), MappedVertex(in, record, 2),
                          MappedVertex(in, record, 3)};
  const int triangles[2] = {AppendKernelTriangle(b, corners[0], corners[1], corners[2]),
                            AppendKernelTriangle(b, corners[0], corners[2], corners[3])};
  // This relies on BuildSurfaceComplexes, which ImportMeshElements calls as soon as it has counted
  // one quadrangle. A result of 0 means that no complex was made.
  const int complex = KernelMesh::NewSurfaceComplex(b, 1, corners, 4);
  if (complex == 0) throw std::bad_alloc();
  RequireStorage(KernelMesh::SetSurfaceComplexTriangles(b, complex, triangles, 2));
  if (record.tag != 0) {
    // One lookup serves both halves, so they lie on the same topology face.
    const int face = TagRecordOrZero(in.faceTags, record.GetTag());
    for (const int t : triangles) KernelMesh::SetTriangleTopoFace(b, t, face);
  }
}

// Makes two things from one element: a kernel tetrahedron, which lives only until the triangles
// have their side domains, and an imported record with vertex handles and domain, which stays.
// Both receive the same domain.
void ImportTetrahedronElement(MeshElementImport& in, const QORMshElement& record) {
  Bridge& b = in.b;
  ImportedVolumeElement element{};
  int corners[4];
  for (int c = 0; c < 4; ++c) {
    corners[c] = MappedVertex(in, record, c);
    element.vertexKey[c] = VertexHandle(b, corners[c]);
  }
  const int t = KernelMesh::NewTetra(b);
  if (t == 0) throw std::bad_alloc();
  for (int c = 0; c < 4; ++c) TetraVertices(b.mesh, t)[c] = corners[c];
  // The driver hands this list to DeriveSidesAndDropTetrahedra; a tetrahedron that is not listed
  // would stay in the kernel.
  in.tetrahedra.push_back(t);
  int domain = 0;
  if (record.tag != 0) {
    domain = TagRecordOrZero(in.domainTags, record.GetTag());
  } else {
    // The untagged tetrahedra of one import share a single empty domain, made when the first of
    // them is met. A mesh whose tetrahedra are all tagged never creates it.
    if (in.defaultDomain == 0) in.defaultDomain = TopoModel::NewEmptyTopoDomain(b);
    domain = in.defaultDomain;
  }
  // The label table may be absent, and then only the imported record keeps the domain.
  if (b.mesh.tetraDomains != nullptr) TetraDomain(b.mesh, t) = domain;
  element.domainId = domain;
  b.importedVolumeElements.push_back(element);
  // The size is taken after the push, so the frame holds numbers that count from 1: the first
  // tetrahedron is stored as 1.
  in.frame.tetrahedra[static_cast<std::uint32_t>(record.index)] = static_cast<int>(b.importedVolumeElements.size());
}

}  // namespace

void ImportMeshElements(const QORMshElementsContainer& elements, MeshElementImport& in) {
  Bridge& b = in.b;
  // A first walk only counts, so that storage is reserved before any entity is made. Two triangles
  // and one quadrangle reserve 2 + 2 = 4 faces. Tetrahedra are not counted.
  int edges = 0, triangles = 0, quadrangles = 0;
  Walk(elements, "QORIMshMesh elements are corrupted", [&](QORMshElementIndex, const QORMshElement& record) {
    if (IsEdgeElementType(record.type)) ++edges;
    if (record.type == 3 || record.type == 4) ++triangles;
    if (record.type == 5 || record.type == 6) {
      triangles += 2;
      ++quadrangles;
    }
  });
  RequireStorage(KernelMesh::ReserveEdges(b, edges));
  RequireStorage(KernelMesh::ReserveFaces(b, triangles));
  if (quadrangles > 0) RequireStorage(KernelMesh::BuildSurfaceComplexes(b));

  Walk(elements, "QORIMshMesh elements are corrupted", [&](QORMshElementIndex, const QORMshElement& record) {
    switch (record.type) {
      case 1:
      case 2: {
        // Only positions 0 and 1 are read. Further vertices of a quadratic edge are ignored, which
        // matters because mid-nodes have no entry in the vertex map.
        const int e = AppendKernelEdge(b, MappedVertex(in, record, 0), MappedVertex(in, record, 1));
        if (record.tag != 0) KernelMesh::SetEdgeTopoEdge(b, e, TagRecordOrZero(in.edgeTags, record.GetTag()));
        in.frame.edges[static_cast<std::uint32_t>(record.index)] = e;
        break;
      }
      case 3:
      case 4:
        ImportTriangleElement(in, record);
        break;
      case 5:
      case 6:
        ImportQuadrangleElement(in, record);
        break;
      case 7:
      case 8:
        ImportTetrahedronElement(in, record);
        break;
      default:
        // The counting walk passes over unknown types, so the refusal comes here, when the
        // elements ahead of this one have already been made.
        throw ImportException("Element type is not supported for import");
    }
  });
}

namespace {

// Everything one import keeps until it returns.
struct MeshImport {
  // The mesh handle is read from the registry during construction, so the mesh must be registered
  // before this object is made.
  MeshImport(Bridge& bridge, QORIMshMesh* input, Frame& inputFrame)
      : b(bridge), mesh(input), meshHandle(bridge.meshRegistry.HandleOfMesh(input)), frame(inputFrame) {}

  Bridge& b;
  QORIMshMesh* mesh;
  Handle<int> meshHandle;
  Frame& frame;
  // Both containers are held for the whole import because several steps walk them again.
  Released<QORMshVerticesContainer> vertices;
  Released<QORMshElementsContainer> elements;
  bool quadratic = false;
  bool volume = false;
  // ImportMeshWork moves these three sets into the vertex pass, so no later step may rely on their
  // contents.
  VertexIndexSet midNodes;
  VertexIndexSet volumeOnly;
  VertexIndexSet volumeVertices;
  std::unordered_map<std::int32_t, int> vertexMap;
  TagRecordMap domainTags, faceTags, edgeTags, vertexTags;
  // The record of each declared domain of tag 0, by domain index: such a domain has no
  // entry in the domain tag map, and its triangles' sides receive this record.
  std::unordered_map<std::int32_t, int> untaggedDomains;
  // Holds triangle elements only. The two halves of a quadrangle are not entered, and declared
  // domains refuse quadrangles before they look here.
  std::unordered_map<std::int32_t, int> elementTriangles;
};

void SurveyElements(MeshImport& in) {
  if (in.elements == nullptr || in.elements->Size() == 0) return;
  Walk(*in.elements, "QORIMshMesh elements are corrupted", [&](QORMshElementIndex, const QORMshElement& record) {
    if (IsQuadraticElementType(record.type)) {
      in.quadratic = true;
      // Starting at the corner count leaves out the corners: for a quadratic element with 3
      // corners, the vertices from position 3 onward become mid-nodes.
      InsertElementVerticesFrom(in.midNodes, record, ElementCornerCount(record.type));
    }
    if (IsVolumeElementType(record.type)) {
      in.volume = true;
      // Both sets start out equal. PrepareVolume later thins out volumeOnly, while volumeVertices
      // keeps every vertex of a volume element.
      InsertElementVerticesFrom(in.volumeOnly, record, 0);
      InsertElementVerticesFrom(in.volumeVertices, record, 0);
    }
  });
}

// Volume elements make the domains per-tetrahedron labels until the side domains are
// derived; vertices of surface elements are not volume-only.
void PrepareVolume(MeshImport& in) {
  TopoModel::SwitchToDomainTetraMode(in.b);
  TopoModel::InvalidateDomains(in.b);
  // This needs a walk of its own after the survey. Elements come in any order, and a vertex erased
  // for a triangle would be inserted again by a tetrahedron further on. The container is not null
  // here, since only a survey that walked it sets the volume flag.
  Walk(*in.elements, "QORIMshMesh elements are corrupted", [&](QORMshElementIndex, const QORMshElement& record) {
    if (!IsEdgeElementType(record.type) && !IsFaceElementType(record.type)) return;
    for (const std::int32_t* v = record.vertices; v < ElementVerticesEnd(record); ++v) in.volumeOnly.erase(*v);
  });
}

void ImportVertexTags(MeshImport& in) {
  Walk(*in.vertices, "QORIMshMesh vertices are corrupted", [&](QORMshVertexIndex, const QORMshVertex& record) {
    if (record.GetTag() != 0) RegisterTagRecord(in.b, record.GetTag());
  });
}

// The registry's tables of one kind of topological entity, with its texts.
template <class Key>
struct TopoKindTables {
  // Both tables are references into the registry, one for each direction of the lookup, so an
  // entry written to one needs its counterpart in the other.
  MeshRegistry::HandleOf<Key>& handles;
  MeshRegistry::KeyOf<Key>& keys;
  const char* invalid;     // a null entity
  const char* corrupted;   // an index met twice
  const char* registering; // the debug-deep line
  const char* missing;     // the handle lookup
};

// Registers (index, mesh) of one face, edge or vertex under a new handle.
template <class Key>
Handle<int> RegisterTopoIndex(MeshImport& in, const TopoKindTables<Key>& kind, const Key& key) {
  Bridge& b = in.b;
  const Handle<int> handle{b.NextHandle()};
  const Handle<int> meshHandle = b.meshRegistry.HandleOfMesh(in.mesh);
  if (b.params.IsDebugDeep()) {
    LogTextUIntTextIntTextInt(b, 2, kind.registering, static_cast<unsigned>(key.index.Value()), ",", meshHandle.id,
                              "> : ", handle.id);
  }
  kind.handles[key] = handle;
  kind.keys[handle] = key;
  return LookupOrThrow(kind.handles, key, kind.missing);
}

// The topology record of a new entity of `tag`: shared with the first entity of the tag,
// without ref for tag 0, else with the tag's imported-tag record.
template <class MakePlain, class MakeWithRef>
int TopoRecordOfTag(MeshImport& in, TagRecordMap& tags, MeshTagValue tag, MakePlain plain, MakeWithRef withRef) {
  // Entities tagged 7, 7 and 0 end up with two records: the first 7 makes one, the second 7 finds
  // it here, and the 0 makes a plain one.
  if (const auto it = tags.find(tag); it != tags.end()) return it->second;
  // Returning before the emplace keeps tag 0 out of the map. Otherwise all untagged entities would
  // collapse into one record.
  if (tag == 0) return plain();
  const int record = withRef(RegisterTagRecord(in.b, tag));
  tags.emplace(tag, record);
  return record;
}

void ImportTopoDomains(MeshImport& in) {
  Bridge& b = in.b;
  const Released<QORMshTopoDomainsContainer> domains(in.mesh->future_NewTopoDomainsContainer());
  if (domains == nullptr) return;
  Walk(*domains, "QORIMshMesh domains are corrupted", [&](QORMshTopoDomainIndex, QORMshTopoDomain* entity) {
    // Ownership is taken before the checks, so the entity is also released when one of them
    // throws.
    const Released<QORMshTopoDomain> domain(entity);
    if (domain == nullptr) throw ImportException("invalid QORMshTopoDomain");
    const TopoDomainIndexKey key{domain->GetIndex(), in.mesh};
    // The test must come before the registration, which would itself make the key present.
    if (b.meshRegistry.domainHandles.contains(key)) throw ImportException("QORIMshMesh domain indices are corrupted");
    b.meshRegistry.RegisterTopoDomainIndex(in.mesh, domain->GetIndex(), Handle<int>{b.NextHandle()});
    const Handle<int> h = LookupOrThrow(b.meshRegistry.domainHandles, key, "DomainIndex not imported");
    const int record = TopoRecordOfTag(
        in, in.domainTags, domain->GetTag(),
        [&] { return TopoModel::NewTopoDomain(b, &h.id, &in.meshHandle.id, false, false, false); },
        [&](int ref) { return TopoModel::NewTopoDomainWithRef(b, &h.id, &in.meshHandle.id, ref, false, false); });
    if (domain->GetTag() == 0) in.untaggedDomains[domain->GetIndex().Value()] = record;
  });
}

// Shared path for faces, edges and vertices, which differ only in their tables, texts and record
// makers. Domains have their own function because they register through another call and must
// remember the records of untagged ones.
template <class Entity, class Index, class Key, class MakePlain, class MakeWithRef>
void ImportTopoEntities(MeshImport& in, QORMshMeshContainer<Entity*, Index>* raw, const TopoKindTables<Key>& kind,
                        TagRecordMap& tags, MakePlain plain, MakeWithRef withRef) {
  const Released<QORMshMeshContainer<Entity*, Index>> entities(raw);
  if (entities == nullptr) return;
  Walk(*entities, kind.corrupted, [&](Index, Entity* made) {
    const Released<Entity> entity(made);
    if (entity == nullptr) throw ImportException(kind.invalid);
    const Key key{entity->GetIndex(), in.mesh};
    if (kind.handles.contains(key)) throw ImportException(kind.corrupted);
    // Every entity gets its own handle, even when its tag already has a record. That record keeps
    // the handle of the entity that made it.
    const Handle<int> h = RegisterTopoIndex(in, kind, key);
    TopoRecordOfTag(
        in, tags, entity->GetTag(), [&] { return plain(h); }, [&](int ref) { return withRef(h, ref); });
  });
}

void ImportTopoFacesEdgesVertices(MeshImport& in) {
  Bridge& b = in.b;
  MeshRegistry& r = b.meshRegistry;
  const int* hM = &in.meshHandle.id;
  ImportTopoEntities(
      in, in.mesh->future_NewTopoFacesContainer(),
      TopoKindTables<TopoFaceIndexKey>{r.topoFaceHandles, r.handleTopoFaces, "invalid QORMshTopoFace",
                                       "QORIMshMesh face indices are corrupted", "Registering QORMshTopoFaceIndex <",
                                       "QORMshTopoFaceIndex not imported"},
      in.faceTags, [&](Handle<int> h) { return TopoModel::NewTopoFace(b, &h.id, hM); },
      [&](Handle<int> h, int ref) { return TopoModel::NewTopoFaceWithRef(b, &h.id, hM, ref); });
  ImportTopoEntities(
      in, in.mesh->future_NewTopoEdgesContainer(),
      TopoKindTables<TopoEdgeIndexKey>{r.topoEdgeHandles, r.handleTopoEdges, "invalid QORMshTopoEdge",
                                       "QORIMshMesh edge indices are corrupted", "Registering QORMshTopoEdgeIndex <",
                                       "QORMshTopoEdgeIndex not imported"},
      in.edgeTags, [&](Handle<int> h) { return TopoModel::NewTopoEdge(b, &h.id, hM); },
      [&](Handle<int> h, int ref) { return TopoModel::NewTopoEdgeWithRef(b, &h.id, hM, ref); });
  ImportTopoEntities(
      in, in.mesh->future_NewTopoVerticesContainer(),
      TopoKindTables<TopoVertexIndexKey>{r.topoVertexHandles, r.handleTopoVertices, "invalid QORMshTopoVertex",
                                         "QORIMshMesh vertex indices are corrupted",
                                         "Registering QORMshTopoVertexIndex <", "QORMshTopoVertexIndex not imported"},
      in.vertexTags, [&](Handle<int> h) { return TopoModel::NewTopoVertex(b, &h.id, hM); },
      [&](Handle<int> h, int ref) { return TopoModel::NewTopoVertexWithRef(b, &h.id, hM, ref); });
}

// Element tags that no topological entity brought get records of their own: edges a
// topology edge, surface elements a topology face, volume elements an implicit domain.
// Their handles are drawn but registered nowhere.
void ImportElementTags(MeshImport& in) {
  Bridge& b = in.b;
  Walk(*in.elements, "QORIMshMesh elements are corrupted", [&](QORMshElementIndex, const QORMshElement& record) {
    const MeshTagValue tag = record.GetTag();
    if (tag == 0) return;
    const int ref = RegisterTagRecord(b, tag);
    // The map is chosen by element type, so tag 9 on both an edge and a triangle gives two
    // topology records, one in each map, that refer to the same imported-tag record.
    TagRecordMap* tags = IsEdgeElementType(record.type)     ? &in.edgeTags
                         : IsFaceElementType(record.type)   ? &in.faceTags
                         : IsVolumeElementType(record.type) ? &in.domainTags
                                                            : nullptr;
    // Tags brought by declared entities are already in the maps, since those are imported first.
    // For other tags, only the first element of its kind makes a record.
    if (tags == nullptr || tags->contains(tag)) return;
    const int h = b.NextHandle();
    int topo = 0;
    if (tags == &in.edgeTags) {
      topo = TopoModel::NewTopoEdgeWithRef(b, &h, &in.meshHandle.id, ref);
    } else if (tags == &in.faceTags) {
      topo = TopoModel::NewTopoFaceWithRef(b, &h, &in.meshHandle.id, ref);
    } else {
      topo = TopoModel::NewImplicitTopoDomainWithRef(b, &h, ref, true, false);
    }
    tags->emplace(tag, topo);
  });
}

// The tetrahedra's labels give the triangles their side domains; then the tetrahedra go,
// leaving the imported-tetrahedron records for the volume step.
void DeriveSidesAndDropTetrahedra(MeshImport& in, const std::vector<int>& tetrahedra) {
  Bridge& b = in.b;
  // Neighbours and edge-face tables are built while the tetrahedra still exist, and the mode
  // switch follows them. Dropping the tetrahedra earlier would leave no labels to derive sides
  // from.
  RequireStorage(KernelMesh::BuildTetraNeighbours(b));
  RequireStorage(KernelMesh::RebuildEdgeFaceTables(b));
  TopoModel::SwitchToDomainBrepMode(b);
  MeshStore& m = b.mesh;
  for (const int t : tetrahedra) {
    // Passing over deleted ones keeps deletedTetraCount from counting a tetrahedron twice.
    if (KernelMesh::IsTetraDeleted(b, t)) continue;
    TetraVertices(m, t)[0] = 0;
    ++m.deletedTetraCount;
  }
  KernelMesh::FreeTetraNeighbours(b);
  KernelMesh::FreeEdgeFaceHashes(b);
}

// Each declared domain is bounded by its oriented triangles: orientation 1 puts the
// domain on the triangle's first side, 2 on its second.
void ImportDeclaredDomains(MeshImport& in) {
  Bridge& b = in.b;
  const Released<QORMshTopoDomainsContainer> domains(in.mesh->future_NewTopoDomainsContainer());
  // Without declared domains the function leaves here, before the invalidation, so sides derived
  // from tetrahedra stay as they are.
  if (domains == nullptr || domains->Size() == 0) return;
  TopoModel::SwitchToDomainBrepMode(b);
  TopoModel::InvalidateDomains(b);
  MeshStore& m = b.mesh;
  Walk(*domains, "QORIMshMesh domains are corrupted", [&](QORMshTopoDomainIndex, QORMshTopoDomain* entity) {
    const Released<QORMshTopoDomain> domain(entity);
    if (domain == nullptr) throw ImportException("invalid QORMshTopoDomain");
    // The handle is not used; the lookup only makes sure that the domain was registered by
    // ImportTopoDomains.
    LookupOrThrow(b.meshRegistry.domainHandles, TopoDomainIndexKey{domain->GetIndex(), in.mesh},
                  "DomainIndex not imported");
    // Tag 0 is never in the tag map, so this gives 0 for an untagged domain and the record is then
    // fetched by domain index.
    int record = TagRecordOrZero(in.domainTags, domain->GetTag());
    if (domain->GetTag() == 0) {
      const auto it = in.untaggedDomains.find(domain->GetIndex().Value());
      record = it == in.untaggedDomains.end() ? 0 : it->second;
    }
    const Released<QORMshElementsContainer> list(domain->NewElementsContainer());
    if (list == nullptr) throw ImportException("no elements found in domain");
    bool sided = false;
    Walk(*list, "QORIMshMesh domain is corrupted", [&](QORMshElementIndex, const QORMshElement& element) {
      if (!IsFaceElementType(element.type)) return;
      if (element.type == 5 || element.type == 6) {
        throw ImportException("Element type is not supported to define a topological domain");
      }
      const auto found = in.elementTriangles.find(element.index);
      if (found == in.elementTriangles.end()) throw ImportException("QORIMshMesh domain is corrupted");
      const int t = found->second;
      // If element 12 became triangle 5, an entry as stored writes side 0 of triangle 5 and a
      // reversed one writes side 1. A triangle between two domains can thus be listed by both,
      // once in each orientation, without one overwriting the other.
      switch (element.GetOrientation()) {
        case QORMshElement::kAsStored:
          TriangleSideDomain(m, t, 0) = record;
          break;
        case QORMshElement::kReversed:
          TriangleSideDomain(m, t, 1) = record;
          break;
        default:
          throw ImportException("Element orientation is not supported to define a topological domain");
      }
      sided = true;
    });
    // A list that is empty or holds only edges and volume elements never sets the flag, so it is
    // refused here.
    if (!sided) {
      throw ImportException(
          "A QORMshDomain must contain at least one oriented surface element to properly define a topological domain");
    }
  });
}

}  // namespace
}  // namespace kyt::kernel

int Helper::ImportMeshWork(kyt::kernel::Bridge& bridge, QORIMshMesh* mesh) {
  using namespace kyt::kernel;
  if (bridge.params.IsDebug()) Log(bridge, 1, "Importing QORIMshMesh ...");
  if (mesh == nullptr) throw ImportException("invalid QORIMshMesh");
  Frame& frame = bridge.GetImportFrame(mesh);

  // Registration has to come first, because the constructor on the next line reads the mesh's
  // handle.
  bridge.meshRegistry.RegisterMesh(mesh, Handle<int>{bridge.NextHandle()});
  MeshImport in(bridge, mesh, frame);
  TopoModel::NewTopoVolume(bridge, &in.meshHandle.id);
  in.vertices.reset(mesh->NewVerticesContainer());
  in.elements.reset(mesh->NewElementsContainer());

  SurveyElements(in);
  if (in.volume) PrepareVolume(in);
  if (in.vertices != nullptr) {
    ImportVertexTags(in);
    MeshVertexImport vertices{bridge,  in.quadratic, in.volume, std::move(in.midNodes), std::move(in.volumeOnly), {},
                              in.meshHandle, frame, std::move(in.volumeVertices), mesh};
    ImportMeshVertices(*in.vertices, vertices);
    // The map is moved back because the element pass needs it. Without a vertex container it stays
    // empty, and any supported element then fails its vertex lookup.
    in.vertexMap = std::move(vertices.vertexMap);
  }
  ImportTopoDomains(in);
  ImportTopoFacesEdgesVertices(in);
  if (in.elements != nullptr) {
    ImportElementTags(in);
    // The tag maps are passed as const references, so this pass can only read them; every record
    // it needs must be in place by now, except the default domain it makes itself.
    MeshElementImport elements{bridge, in.vertexMap, in.edgeTags, in.faceTags, in.domainTags, frame, {}, {}, 0};
    try {
      ImportMeshElements(*in.elements, elements);
    } catch (const std::out_of_range&) {
      throw ImportException("QORIMshMesh elements are corrupted");
    }
    in.elementTriangles = std::move(elements.elementTriangles);
    if (in.volume) DeriveSidesAndDropTetrahedra(in, elements.tetrahedra);
  }
  // Runs last because it needs the element-to-triangle map, and because the sides it writes must
  // replace those derived from tetrahedra.
  ImportDeclaredDomains(in);
  return static_cast<int>(bridge.meshRegistry.GetMeshIndex(mesh));
}
