#include "host/mesh/mesh.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

constexpr std::int32_t kLargestIndex = std::numeric_limits<std::int32_t>::max() - 1;

void CheckIndex(std::int32_t index, const char* what) {
  if (index < 1 || index > kLargestIndex) {
    throw std::invalid_argument(std::string(what) + " index " + std::to_string(index) + " is outside 1.." +
                                std::to_string(kLargestIndex));
  }
}

// A container over a copy of records taken when it was made, in their order. The index
// past the last is one more than the largest index held (1 when empty), so it never
// names an entry.
template <typename T, typename Index>
class RecordContainer final : public QORMshMeshContainer<T, Index> {
 public:
  using Iterator = typename QORMshMeshContainer<T, Index>::Iterator;

  explicit RecordContainer(std::vector<T> records) : records_(std::move(records)) {
    std::int32_t largest = 0;
    positions_.reserve(records_.size());
    for (std::size_t i = 0; i < records_.size(); ++i) {
      positions_.emplace(records_[i].index, i);
      largest = std::max(largest, records_[i].index);
    }
    end_ = largest + 1;
  }

  Iterator End() const override { return Iterator(Index(end_), this); }
  std::int32_t Size() const override { return static_cast<std::int32_t>(records_.size()); }
  T& Get(Index index, T& record) const override {
    const auto found = positions_.find(index.Value());
    record = found != positions_.end() ? records_[found->second] : T{};
    return record;
  }
  Index Next(Index index) const override {
    if (index.Value() == 0) return Index(records_.empty() ? end_ : records_.front().index);
    const auto found = positions_.find(index.Value());
    if (found == positions_.end() || found->second + 1 >= records_.size()) return Index(end_);
    return Index(records_[found->second + 1].index);
  }

 private:
  std::vector<T> records_;
  std::unordered_map<std::int32_t, std::size_t> positions_;
  std::int32_t end_ = 1;
};

// The mesh's entities: each holds its mesh as provider and asks it for its lists.
class MeshTopoDomain final : public QORMshTopoDomain {
 public:
  using QORMshTopoDomain::QORMshTopoDomain;
  QORMshElementsContainer* NewElementsContainer() const override {
    return static_cast<const QORMshMesh*>(GetProvider())
        ->NewEntityElementsContainer(QORMshMesh::TopoKind::kDomain, GetIndex().Value());
  }
};

class MeshTopoFace final : public QORMshTopoFace {
 public:
  using QORMshTopoFace::QORMshTopoFace;
  QORMshElementsContainer* NewElementsContainer() const override {
    return static_cast<const QORMshMesh*>(GetProvider())
        ->NewEntityElementsContainer(QORMshMesh::TopoKind::kFace, GetIndex().Value());
  }
};

class MeshTopoEdge final : public QORMshTopoEdge {
 public:
  using QORMshTopoEdge::QORMshTopoEdge;
  QORMshElementsContainer* NewElementsContainer() const override {
    return static_cast<const QORMshMesh*>(GetProvider())
        ->NewEntityElementsContainer(QORMshMesh::TopoKind::kEdge, GetIndex().Value());
  }
};

class MeshTopoVertex final : public QORMshTopoVertex {
 public:
  MeshTopoVertex(QORMshTopoVertexIndex index, QORMshTag tag, const QORMshBase* provider)
      : QORMshTopoVertex(index, tag, provider) {}
  QORMshVerticesContainer* NewVerticesContainer() const override {
    return static_cast<const QORMshMesh*>(GetProvider())->NewEntityVerticesContainer(GetIndex().Value());
  }
};

// A container of new entities over the (index, tag) pairs of one kind, taken when it was
// made. It holds a reference to the mesh, which every entity it makes takes too.
template <typename Entity, typename Made, typename Index>
class EntityContainer final : public QORMshMeshContainer<Entity*, Index> {
 public:
  using Iterator = typename QORMshMeshContainer<Entity*, Index>::Iterator;
  struct Item {
    std::int32_t index;
    std::int32_t tag;
  };

  EntityContainer(const QORMshMesh* mesh, std::vector<Item> items) : mesh_(mesh), items_(std::move(items)) {
    mesh_->AddRef();
    std::int32_t largest = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      positions_.emplace(items_[i].index, i);
      largest = std::max(largest, items_[i].index);
    }
    end_ = largest + 1;
  }
  ~EntityContainer() override { mesh_->Release(); }

  Iterator End() const override { return Iterator(Index(end_), this); }
  std::int32_t Size() const override { return static_cast<std::int32_t>(items_.size()); }
  Entity*& Get(Index index, Entity*& record) const override {
    const auto found = positions_.find(index.Value());
    record = nullptr;
    if (found != positions_.end()) {
      const Item& item = items_[found->second];
      record = new Made(Index(item.index), static_cast<QORMshTag>(item.tag), mesh_);
    }
    return record;
  }
  Index Next(Index index) const override {
    if (index.Value() == 0) return Index(items_.empty() ? end_ : items_.front().index);
    const auto found = positions_.find(index.Value());
    if (found == positions_.end() || found->second + 1 >= items_.size()) return Index(end_);
    return Index(items_[found->second + 1].index);
  }

 private:
  const QORMshMesh* mesh_;
  std::vector<Item> items_;
  std::unordered_map<std::int32_t, std::size_t> positions_;
  std::int32_t end_ = 1;
};

}  // namespace

QORMshMesh::QORMshMesh() = default;
QORMshMesh::~QORMshMesh() = default;

void QORMshMesh::AddVertex(QORMshVertexIndex index, double x, double y, double z, QORMshTag tag) {
  QORMshVertex v;
  v.SetIndex(index);
  v.coordinates[0] = x;
  v.coordinates[1] = y;
  v.coordinates[2] = z;
  v.SetTag(tag);
  AddVertex(v);
}

void QORMshMesh::AddVertex(const QORMshVertex& record) {
  CheckIndex(record.index, "vertex");
  if (!vertices_.positions.emplace(record.index, vertices_.records.size()).second) {
    throw std::invalid_argument("vertex index " + std::to_string(record.index) + " is already used");
  }
  vertices_.records.push_back(record);
}

void QORMshMesh::AddElement(QORMshElementIndex index, std::int32_t type, QORMshTag tag,
                            std::initializer_list<std::int32_t> vertices) {
  AddElement(index, type, tag, std::vector<std::int32_t>(vertices));
}

void QORMshMesh::AddElement(QORMshElementIndex index, std::int32_t type, QORMshTag tag,
                            const std::vector<std::int32_t>& vertices) {
  QORMshElement e;
  e.type = type;
  e.SetIndex(index);
  e.SetTag(tag);
  if (static_cast<int>(vertices.size()) != QORMshElementVertexCount(type)) {
    throw std::invalid_argument("element " + std::to_string(index.Value()) + " of type " + std::to_string(type) +
                                " needs " + std::to_string(QORMshElementVertexCount(type)) + " vertex ids, not " +
                                std::to_string(vertices.size()));
  }
  std::copy(vertices.begin(), vertices.end(), e.vertices);
  AddElement(e);
}

void QORMshMesh::AddElement(const QORMshElement& record) {
  CheckIndex(record.index, "element");
  QORMshElement e = record;
  std::fill(e.vertices + e.VertexCount(), e.vertices + QORMshElement::kMaxVertices, 0);
  if (!elements_.positions.emplace(e.index, elements_.records.size()).second) {
    throw std::invalid_argument("element index " + std::to_string(e.index) + " is already used");
  }
  elements_.records.push_back(e);
}

void QORMshMesh::AddTopo(TopoKind kind, std::int32_t index, QORMshTag tag) {
  static const char* const kNames[4] = {"topological domain", "topological face", "topological edge",
                                        "topological vertex"};
  CheckIndex(index, kNames[Slot(kind)]);
  auto& entries = topo_[Slot(kind)];
  if (!topoPositions_[Slot(kind)].emplace(index, entries.size()).second) {
    throw std::invalid_argument(std::string(kNames[Slot(kind)]) + " index " + std::to_string(index) +
                                " is already used");
  }
  TopoEntry entry;
  entry.index = index;
  entry.tag = static_cast<std::int32_t>(tag);
  entries.push_back(std::move(entry));
}

void QORMshMesh::AddTopoDomain(QORMshTopoDomainIndex index, QORMshTag tag) {
  AddTopo(TopoKind::kDomain, index.Value(), tag);
}
void QORMshMesh::AddTopoFace(QORMshTopoFaceIndex index, QORMshTag tag) { AddTopo(TopoKind::kFace, index.Value(), tag); }
void QORMshMesh::AddTopoEdge(QORMshTopoEdgeIndex index, QORMshTag tag) { AddTopo(TopoKind::kEdge, index.Value(), tag); }
void QORMshMesh::AddTopoVertex(QORMshTopoVertexIndex index, QORMshTag tag) {
  AddTopo(TopoKind::kVertex, index.Value(), tag);
}

QORMshMesh::TopoEntry& QORMshMesh::EntryOf(TopoKind kind, std::int32_t index) {
  const auto found = topoPositions_[Slot(kind)].find(index);
  if (found == topoPositions_[Slot(kind)].end()) {
    throw std::invalid_argument("no topological entity " + std::to_string(index) + " of that kind");
  }
  return topo_[Slot(kind)][found->second];
}

const QORMshMesh::TopoEntry* QORMshMesh::FindEntry(TopoKind kind, std::int32_t index) const {
  const auto found = topoPositions_[Slot(kind)].find(index);
  return found == topoPositions_[Slot(kind)].end() ? nullptr : &topo_[Slot(kind)][found->second];
}

void QORMshMesh::AddEntityElementRecord(TopoKind kind, std::int32_t entity, const QORMshElement& record) {
  if (kind == TopoKind::kVertex) throw std::invalid_argument("a topological vertex lists vertices, not elements");
  CheckIndex(record.index, "element");
  TopoEntry& entry = EntryOf(kind, entity);
  QORMshElement e = record;
  std::fill(e.vertices + e.VertexCount(), e.vertices + QORMshElement::kMaxVertices, 0);
  if (!entry.elements.positions.emplace(e.index, entry.elements.records.size()).second) {
    throw std::invalid_argument("element " + std::to_string(e.index) + " is already in the list of entity " +
                                std::to_string(entity));
  }
  entry.elements.records.push_back(e);
}

void QORMshMesh::AddEntityVertexRecord(std::int32_t topoVertex, const QORMshVertex& record) {
  CheckIndex(record.index, "vertex");
  TopoEntry& entry = EntryOf(TopoKind::kVertex, topoVertex);
  if (!entry.vertices.positions.emplace(record.index, entry.vertices.records.size()).second) {
    throw std::invalid_argument("vertex " + std::to_string(record.index) +
                                " is already in the list of topological vertex " + std::to_string(topoVertex));
  }
  entry.vertices.records.push_back(record);
}

void QORMshMesh::AddListElement(TopoKind kind, std::int32_t entity, QORMshElementIndex element,
                                QORMshElement::Orientation o) {
  const auto found = elements_.positions.find(element.Value());
  if (found == elements_.positions.end()) {
    throw std::invalid_argument("element " + std::to_string(element.Value()) + " is not in the mesh");
  }
  QORMshElement e = elements_.records[found->second];
  e.SetOrientation(o);
  AddEntityElementRecord(kind, entity, e);
}

void QORMshMesh::AddDomainElement(QORMshTopoDomainIndex domain, QORMshElementIndex element,
                                  QORMshElement::Orientation o) {
  AddListElement(TopoKind::kDomain, domain.Value(), element, o);
}

void QORMshMesh::AddFaceElement(QORMshTopoFaceIndex face, QORMshElementIndex element, QORMshElement::Orientation o) {
  AddListElement(TopoKind::kFace, face.Value(), element, o);
}

void QORMshMesh::AddEdgeElement(QORMshTopoEdgeIndex edge, QORMshElementIndex element, QORMshElement::Orientation o) {
  AddListElement(TopoKind::kEdge, edge.Value(), element, o);
}

void QORMshMesh::AddTopoVertexVertex(QORMshTopoVertexIndex topoVertex, QORMshVertexIndex vertex) {
  const auto found = vertices_.positions.find(vertex.Value());
  if (found == vertices_.positions.end()) {
    throw std::invalid_argument("vertex " + std::to_string(vertex.Value()) + " is not in the mesh");
  }
  AddEntityVertexRecord(topoVertex.Value(), vertices_.records[found->second]);
}

QORMshVerticesContainer* QORMshMesh::NewVerticesContainer() const {
  return new RecordContainer<QORMshVertex, QORMshVertexIndex>(vertices_.records);
}

QORMshElementsContainer* QORMshMesh::NewElementsContainer() const {
  return new RecordContainer<QORMshElement, QORMshElementIndex>(elements_.records);
}

namespace {

template <typename Entity, typename Made, typename Index, typename Entries>
QORMshMeshContainer<Entity*, Index>* NewEntities(const QORMshMesh* mesh, const Entries& entries) {
  using Container = EntityContainer<Entity, Made, Index>;
  std::vector<typename Container::Item> items;
  items.reserve(entries.size());
  for (const auto& entry : entries) items.push_back({entry.index, entry.tag});
  return new Container(mesh, std::move(items));
}

}  // namespace

QORMshTopoDomainsContainer* QORMshMesh::future_NewTopoDomainsContainer() const {
  return NewEntities<QORMshTopoDomain, MeshTopoDomain, QORMshTopoDomainIndex>(this, topo_[Slot(TopoKind::kDomain)]);
}

QORMshTopoFacesContainer* QORMshMesh::future_NewTopoFacesContainer() const {
  return NewEntities<QORMshTopoFace, MeshTopoFace, QORMshTopoFaceIndex>(this, topo_[Slot(TopoKind::kFace)]);
}

QORMshTopoEdgesContainer* QORMshMesh::future_NewTopoEdgesContainer() const {
  return NewEntities<QORMshTopoEdge, MeshTopoEdge, QORMshTopoEdgeIndex>(this, topo_[Slot(TopoKind::kEdge)]);
}

QORMshTopoVerticesContainer* QORMshMesh::future_NewTopoVerticesContainer() const {
  return NewEntities<QORMshTopoVertex, MeshTopoVertex, QORMshTopoVertexIndex>(this, topo_[Slot(TopoKind::kVertex)]);
}

QORMshElementsContainer* QORMshMesh::NewEntityElementsContainer(TopoKind kind, std::int32_t entity) const {
  if (kind == TopoKind::kVertex) return nullptr;
  const TopoEntry* entry = FindEntry(kind, entity);
  if (entry == nullptr) return nullptr;
  return new RecordContainer<QORMshElement, QORMshElementIndex>(entry->elements.records);
}

QORMshVerticesContainer* QORMshMesh::NewEntityVerticesContainer(std::int32_t topoVertex) const {
  const TopoEntry* entry = FindEntry(TopoKind::kVertex, topoVertex);
  if (entry == nullptr) return nullptr;
  return new RecordContainer<QORMshVertex, QORMshVertexIndex>(entry->vertices.records);
}
