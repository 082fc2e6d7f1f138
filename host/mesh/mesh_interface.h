#pragma once
// The host's mesh interface: a mesh hands out new containers of its vertices, elements and
// topological entities. Each returned object belongs to the caller, who releases it.
#include "host/mesh/base.h"
#include "host/mesh/container.h"
#include "host/mesh/indices.h"
#include "host/mesh/records.h"

class QORMshTopoDomain;
class QORMshTopoFace;
class QORMshTopoEdge;
class QORMshTopoVertex;
// The host's tag system; this layer never makes one.
class QORMshTagSystem;

using QORMshVerticesContainer = QORMshMeshContainer<QORMshVertex, QORMshVertexIndex>;
using QORMshElementsContainer = QORMshMeshContainer<QORMshElement, QORMshElementIndex>;
using QORMshTopoDomainsContainer = QORMshMeshContainer<QORMshTopoDomain*, QORMshTopoDomainIndex>;
using QORMshTopoFacesContainer = QORMshMeshContainer<QORMshTopoFace*, QORMshTopoFaceIndex>;
using QORMshTopoEdgesContainer = QORMshMeshContainer<QORMshTopoEdge*, QORMshTopoEdgeIndex>;
using QORMshTopoVerticesContainer = QORMshMeshContainer<QORMshTopoVertex*, QORMshTopoVertexIndex>;

// Every slot from 1 to 11 has a body that returns null ("nothing of that kind"): an
// implementation overrides the slots it serves.
class QORIMshMesh : public QORMshBase {
 public:
  ~QORIMshMesh() override = default;
  virtual QORMshVerticesContainer* NewVerticesContainer() const { return nullptr; }
  virtual QORMshElementsContainer* NewElementsContainer() const { return nullptr; }
  virtual QORMshTopoDomainsContainer* future_NewTopoDomainsContainer() const { return nullptr; }
  virtual QORMshTopoFacesContainer* future_NewTopoFacesContainer() const { return nullptr; }
  virtual QORMshTopoEdgesContainer* future_NewTopoEdgesContainer() const { return nullptr; }
  virtual QORMshTopoVerticesContainer* future_NewTopoVerticesContainer() const { return nullptr; }
  virtual QORMshTagSystem* NewTagSystem() const { return nullptr; }
  virtual QORMshMeshContainer<QORMshTopoDomain, QORMshTopoDomainIndex>* NewDomainsContainer() const {
    return nullptr;
  }
  virtual QORMshMeshContainer<QORMshTopoFace, QORMshTopoFaceIndex>* NewTopoFacesContainer() const { return nullptr; }
  virtual QORMshMeshContainer<QORMshTopoEdge, QORMshTopoEdgeIndex>* NewTopoEdgesContainer() const { return nullptr; }
  virtual QORMshMeshContainer<QORMshTopoVertex, QORMshTopoVertexIndex>* NewTopoVerticesContainer() const {
    return nullptr;
  }
};
