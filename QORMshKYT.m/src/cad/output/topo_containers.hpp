#pragma once
// The topological containers of the output meshes and the entity objects they hand out.
// A container lists the current topological records of one kind (domains, faces, edges
// or topological vertices), optionally filtered by one record: the index of an entry is
// the 1-based record id and the number of records + 1 is past the last. Get makes a new
// entity object, which tells the record's index and tag and builds, on request, the
// elements (the vertices, for a topological vertex) of that one record.
//
// Neither containers nor entities copy the mesh: they read the kernel at each call, so the
// kernel must stay unchanged while they are used; once it is destroyed they read as empty
// (kernel_link.hpp). An entity stays usable after its container has been released. Every object is a host object released with Release.
//
// Also here: the element and vertex selections that the output meshes and the entities
// build, each returning a new container that the caller owns.
#include <cstdint>
#include <functional>

#include "cad/output/mesh_containers.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "host/mesh/mesh_interface.h"
#include "host/mesh/topology.h"

namespace kyt::kernel {

// --- selections (throw std::bad_alloc, KernelException, std::out_of_range as the
// selections of MeshElementContainer do; nothing leaks on a throw)
MeshElementContainer* NewAllElements(Kernel& k, bool consolidated, bool includeImplicit, bool includeInfinite,
                                     std::uint32_t implicitFaceTag);
MeshElementContainer* NewDomainElements(Kernel& k, int d, bool withRepresentatives, bool withOrientation,
                                        bool includeImplicit, bool includeInfinite);
MeshElementContainer* NewTopoFaceElements(Kernel& k, int f, bool withRepresentatives, bool includeImplicit);
MeshElementContainer* NewTopoEdgeElements(Kernel& k, int e, bool withRepresentatives);
MeshVertexContainer* NewTopoVertexVertices(Kernel& k, int v, bool withRepresentatives);
// A vertex container over the selection `select` makes; when the selection throws, the
// vertex container is built without element container and is empty. Only the vertex
// container's own failures propagate.
MeshVertexContainer* NewVerticesOver(Kernel& k, const std::function<MeshElementContainer*()>& select);

// --- entity objects
class TopoDomainEntity : public QORMshTopoDomain {
 public:
  TopoDomainEntity(Kernel& k, int d, std::int32_t tag, bool includeImplicit, bool includeInfinite);
  // The elements of this domain only (no representatives), each triangle with its
  // orientation towards the domain; null when the selection fails.
  QORMshElementsContainer* NewElementsContainer() const override;

 private:
  KernelLink kernel_;
  int record_;
  bool includeImplicit_;
  bool includeInfinite_;
};

class TopoFaceEntity : public QORMshTopoFace {
 public:
  TopoFaceEntity(Kernel& k, int f, std::int32_t tag, bool includeImplicit);
  // The triangles of this face only and their sides; null when the selection fails.
  QORMshElementsContainer* NewElementsContainer() const override;

 private:
  KernelLink kernel_;
  int record_;
  bool includeImplicit_;
};

class TopoEdgeEntity : public QORMshTopoEdge {
 public:
  TopoEdgeEntity(Kernel& k, int e, std::int32_t tag);
  // The edges of this topological edge only; null when the selection fails.
  QORMshElementsContainer* NewElementsContainer() const override;

 private:
  KernelLink kernel_;
  int record_;
};

class TopoVertexEntity : public QORMshTopoVertex {
 public:
  TopoVertexEntity(Kernel& k, int v, std::int32_t tag);
  // The vertices of this topological vertex only; null when the selection fails.
  QORMshVerticesContainer* NewVerticesContainer() const override;

 private:
  KernelLink kernel_;
  int record_;
};

// --- containers. A filter below 1 or above the record count passes every record;
// otherwise a record passes when it is the filter or holds it among its parts,
// recursively (the record and the current records that absorbed it).
class TopoDomainContainer : public QORMshTopoDomainsContainer {
 public:
  TopoDomainContainer(Kernel& k, int filter, bool includeImplicit, bool includeInfinite);
  Iterator End() const override;
  std::int32_t Size() const override;
  // A new TopoDomainEntity for record r (stored in `record`); null for an r outside
  // 1 .. the record count.
  QORMshTopoDomain*& Get(QORMshTopoDomainIndex index, QORMshTopoDomain*& record) const override;
  // The smallest inserted, to-keep domain above `index` that passes the filter and is not
  // infinite unless include infinite is set; the end index when none does.
  QORMshTopoDomainIndex Next(QORMshTopoDomainIndex index) const override;

 private:
  KernelLink kernel_;
  int filter_;
  bool includeImplicit_;
  bool includeInfinite_;
};

class TopoFaceContainer : public QORMshTopoFacesContainer {
 public:
  TopoFaceContainer(Kernel& k, int filter, bool includeImplicit);
  Iterator End() const override;
  std::int32_t Size() const override;
  QORMshTopoFace*& Get(QORMshTopoFaceIndex index, QORMshTopoFace*& record) const override;
  // The smallest face above `index` with its own inserted and to-keep flags set that
  // passes the filter.
  QORMshTopoFaceIndex Next(QORMshTopoFaceIndex index) const override;

 private:
  KernelLink kernel_;
  int filter_;
  bool includeImplicit_;
};

class TopoEdgeContainer : public QORMshTopoEdgesContainer {
 public:
  TopoEdgeContainer(Kernel& k, int filter);
  Iterator End() const override;
  std::int32_t Size() const override;
  QORMshTopoEdge*& Get(QORMshTopoEdgeIndex index, QORMshTopoEdge*& record) const override;
  QORMshTopoEdgeIndex Next(QORMshTopoEdgeIndex index) const override;

 private:
  KernelLink kernel_;
  int filter_;
};

class TopoVertexContainer : public QORMshTopoVerticesContainer {
 public:
  TopoVertexContainer(Kernel& k, int filter);
  Iterator End() const override;
  std::int32_t Size() const override;
  QORMshTopoVertex*& Get(QORMshTopoVertexIndex index, QORMshTopoVertex*& record) const override;
  QORMshTopoVertexIndex Next(QORMshTopoVertexIndex index) const override;

 private:
  KernelLink kernel_;
  int filter_;
};

}  // namespace kyt::kernel
