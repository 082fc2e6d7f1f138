#pragma once
// The host's topological entities: a domain, face, edge or vertex of a mesh with its index
// and tag, handing out the elements (the vertices, for a topological vertex) that belong to
// it. Entities are reference counted; a container's Get makes a new one for its caller.
#include <cstdint>

#include "host/mesh/base.h"
#include "host/mesh/mesh_interface.h"

namespace qor_mesh_detail {

// What the four kinds share: the index, the tag and a held provider (the object that
// serves the entity's lists). The entity takes its own reference on the provider and
// releases it when destroyed.
class TopoEntityFields {
 public:
  TopoEntityFields(std::int32_t index, std::int32_t tag, const QORMshBase* provider);
  ~TopoEntityFields();
  TopoEntityFields(const TopoEntityFields&) = delete;
  TopoEntityFields& operator=(const TopoEntityFields&) = delete;

  std::int32_t index_;
  std::int32_t tag_;
  const QORMshBase* provider_;
};

}  // namespace qor_mesh_detail

#define QOR_MSH_TOPO_ACCESSORS(IndexType)                                                   \
  IndexType GetIndex() const { return IndexType(fields_.index_); }                           \
  QORMshTag GetTag() const { return static_cast<QORMshTag>(fields_.tag_); }                  \
  const QORMshBase* GetProvider() const { return fields_.provider_; }

class QORMshTopoDomain : public QORMshBase {
 public:
  QORMshTopoDomain(QORMshTopoDomainIndex index, QORMshTag tag, const QORMshBase* provider = nullptr)
      : fields_(index.Value(), static_cast<std::int32_t>(tag), provider) {}
  QOR_MSH_TOPO_ACCESSORS(QORMshTopoDomainIndex)
  // Slot 1: nothing in the base.
  virtual QORMshVerticesContainer* NewVerticesContainer() const { return nullptr; }
  // Slot 2: the elements of the domain, each with its orientation towards it; null when
  // the entity has no provider to ask.
  virtual QORMshElementsContainer* NewElementsContainer() const { return nullptr; }

 private:
  qor_mesh_detail::TopoEntityFields fields_;
};

class QORMshTopoFace : public QORMshBase {
 public:
  QORMshTopoFace(QORMshTopoFaceIndex index, QORMshTag tag, const QORMshBase* provider = nullptr)
      : fields_(index.Value(), static_cast<std::int32_t>(tag), provider) {}
  QOR_MSH_TOPO_ACCESSORS(QORMshTopoFaceIndex)
  virtual QORMshVerticesContainer* NewVerticesContainer() const { return nullptr; }
  virtual QORMshElementsContainer* NewElementsContainer() const { return nullptr; }

 private:
  qor_mesh_detail::TopoEntityFields fields_;
};

class QORMshTopoEdge : public QORMshBase {
 public:
  QORMshTopoEdge(QORMshTopoEdgeIndex index, QORMshTag tag, const QORMshBase* provider = nullptr)
      : fields_(index.Value(), static_cast<std::int32_t>(tag), provider) {}
  QOR_MSH_TOPO_ACCESSORS(QORMshTopoEdgeIndex)
  virtual QORMshVerticesContainer* NewVerticesContainer() const { return nullptr; }
  virtual QORMshElementsContainer* NewElementsContainer() const { return nullptr; }

 private:
  qor_mesh_detail::TopoEntityFields fields_;
};

class QORMshTopoVertex : public QORMshBase {
 public:
  // `second` is a further held object, released with the entity like the provider.
  QORMshTopoVertex(QORMshTopoVertexIndex index, QORMshTag tag, const QORMshBase* provider = nullptr,
                   const QORMshBase* second = nullptr);
  ~QORMshTopoVertex() override;
  QOR_MSH_TOPO_ACCESSORS(QORMshTopoVertexIndex)
  const QORMshBase* GetSecond() const { return second_; }
  // Slot 1: the vertices of the topological vertex; null without a provider.
  virtual QORMshVerticesContainer* NewVerticesContainer() const { return nullptr; }

 private:
  qor_mesh_detail::TopoEntityFields fields_;
  const QORMshBase* second_;
};

#undef QOR_MSH_TOPO_ACCESSORS
