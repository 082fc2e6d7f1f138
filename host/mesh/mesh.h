#pragma once
// The host's concrete mesh: an in-memory mesh that tests and tools build record by record,
// and the binary store through which meshes are saved and read back (the replay record
// keeps its input meshes this way).
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/mesh/mesh_interface.h"
#include "host/mesh/topology.h"

class QORMshMesh : public QORIMshMesh {
 public:
  // The four kinds of topological entity, in the order the mesh lists them.
  enum class TopoKind { kDomain = 0, kFace = 1, kEdge = 2, kVertex = 3 };

  // An empty mesh.
  QORMshMesh();
  // Reads the mesh stored in an entry written by WriteQORMshMeshBinary. `name` is the
  // entry's path followed by "/" (the slash may be left out). A missing entry, a damaged or
  // truncated file, or a format version newer than this reader throws std::runtime_error
  // naming the path.
  explicit QORMshMesh(const char* name);
  ~QORMshMesh() override;

  // Stores `mesh` as the directory `name` + ".QORMshMesh", reading it only through its
  // vertex, element and topological containers (slots 1 to 6). Returns 0 on success and a
  // non-zero value when the mesh cannot be read consistently (a container whose walk does
  // not match its size, duplicated or non-positive indices) or the entry cannot be
  // written; nothing is left behind in that case but a directory that may already exist.
  static int WriteQORMshMeshBinary(const QORIMshMesh& mesh, const char* name);
  // The newest format version this build writes and reads.
  static constexpr std::uint32_t kBinaryFormatVersion = 1;
  // The file of an entry that holds the mesh.
  static constexpr const char* kBinaryFileName = "mesh.bin";

  // Building. Indices run from 1 to 2^31 - 2 and are unique within their container;
  // containers list records in the order they were added. A broken rule throws
  // std::invalid_argument and changes nothing.
  void AddVertex(QORMshVertexIndex index, double x, double y, double z, QORMshTag tag = 0);
  void AddVertex(const QORMshVertex& record);
  // `vertices` holds exactly QORMshElementVertexCount(type) ids (none for codes outside
  // 0..14). The element container lists elements with orientation 0.
  void AddElement(QORMshElementIndex index, std::int32_t type, QORMshTag tag,
                  std::initializer_list<std::int32_t> vertices);
  void AddElement(QORMshElementIndex index, std::int32_t type, QORMshTag tag,
                  const std::vector<std::int32_t>& vertices);
  // The record as it is (its orientation included); vertex slots past its count are cleared.
  void AddElement(const QORMshElement& record);
  void AddTopoDomain(QORMshTopoDomainIndex index, QORMshTag tag);
  void AddTopoFace(QORMshTopoFaceIndex index, QORMshTag tag);
  void AddTopoEdge(QORMshTopoEdgeIndex index, QORMshTag tag);
  void AddTopoVertex(QORMshTopoVertexIndex index, QORMshTag tag);
  // Appends an element of the mesh, with an orientation, to the element list of an entity.
  // The element must have been added; its index is unique within the list.
  void AddDomainElement(QORMshTopoDomainIndex domain, QORMshElementIndex element, QORMshElement::Orientation o);
  void AddFaceElement(QORMshTopoFaceIndex face, QORMshElementIndex element, QORMshElement::Orientation o);
  void AddEdgeElement(QORMshTopoEdgeIndex edge, QORMshElementIndex element, QORMshElement::Orientation o);
  // Appends a vertex of the mesh to the vertex list of a topological vertex.
  void AddTopoVertexVertex(QORMshTopoVertexIndex topoVertex, QORMshVertexIndex vertex);
  // Appends any record to an entity's list (the record need not be in the mesh's own
  // containers: a stored mesh keeps the lists exactly as its source gave them).
  void AddEntityElementRecord(TopoKind kind, std::int32_t entity, const QORMshElement& record);
  void AddEntityVertexRecord(std::int32_t topoVertex, const QORMshVertex& record);

  std::int32_t VertexCount() const { return static_cast<std::int32_t>(vertices_.records.size()); }
  std::int32_t ElementCount() const { return static_cast<std::int32_t>(elements_.records.size()); }
  std::int32_t TopoCount(TopoKind kind) const { return static_cast<std::int32_t>(topo_[Slot(kind)].size()); }

  // Slots 1 to 6.
  QORMshVerticesContainer* NewVerticesContainer() const override;
  QORMshElementsContainer* NewElementsContainer() const override;
  QORMshTopoDomainsContainer* future_NewTopoDomainsContainer() const override;
  QORMshTopoFacesContainer* future_NewTopoFacesContainer() const override;
  QORMshTopoEdgesContainer* future_NewTopoEdgesContainer() const override;
  QORMshTopoVerticesContainer* future_NewTopoVerticesContainer() const override;

  // What the mesh's entities ask their mesh for: new containers over one entity's list,
  // null when the mesh has no such entity.
  QORMshElementsContainer* NewEntityElementsContainer(TopoKind kind, std::int32_t entity) const;
  QORMshVerticesContainer* NewEntityVerticesContainer(std::int32_t topoVertex) const;

 private:
  template <typename T>
  struct Records {
    std::vector<T> records;
    std::unordered_map<std::int32_t, std::size_t> positions;
  };
  struct TopoEntry {
    std::int32_t index = 0;
    std::int32_t tag = 0;
    Records<QORMshElement> elements;  // domains, faces, edges
    Records<QORMshVertex> vertices;   // topological vertices
  };

  static std::size_t Slot(TopoKind kind) { return static_cast<std::size_t>(kind); }
  void AddTopo(TopoKind kind, std::int32_t index, QORMshTag tag);
  TopoEntry& EntryOf(TopoKind kind, std::int32_t index);
  const TopoEntry* FindEntry(TopoKind kind, std::int32_t index) const;
  void AddListElement(TopoKind kind, std::int32_t entity, QORMshElementIndex element, QORMshElement::Orientation o);

  Records<QORMshVertex> vertices_;
  Records<QORMshElement> elements_;
  std::array<std::vector<TopoEntry>, 4> topo_;
  std::array<std::unordered_map<std::int32_t, std::size_t>, 4> topoPositions_;
};
