#pragma once
// The output meshes: the library's own implementation of the host's mesh interface over
// the master kernel. An object copies nothing; it keeps the kernel (not owned) and builds
// a new container, which reads the live kernel, each time the caller asks for one. The
// kernel must therefore stay alive and unchanged while the caller uses the object.
//
// Five kinds derive from MeshExport: the whole model, one topological domain, face, edge
// or vertex. The caller of an export owns the object and releases it with Release.
//
// Construction prepares the kernel in place: with the consolidation switch, the kernel's
// on-demand arrays, the switch to TETRA domain mode and the consolidations of the domains,
// the surface topology and the to-keep topology; in every case then the topology mapping,
// through which the one-entity kinds resolve their handle at construction.
//
// Every container slot returns a new container that the caller releases, or null when the
// object has none of that kind or when building the container fails (an exception never
// leaves a slot: the host calls them after the export has returned). When only the element
// selection behind a vertex container fails, the vertex container comes back empty.
// Slots 7 to 11 keep the host interface's own (null) bodies.
#include <cstdint>

#include "cad/output/kernel_link.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "host/mesh/mesh_interface.h"

namespace kyt::kernel {

class MeshExport : public QORIMshMesh {
 public:
  ~MeshExport() override = default;

  // The kernel the object reads; the messages of its users go through it. KernelException
  // once the kernel is gone, which every container slot turns into null.
  Kernel& GetKernel() const { return kernel_.Get(); }

 protected:
  // A failed preparation step throws: -5 as std::bad_alloc, any other code as
  // KernelException "A KYT Legacy kernel error occurred"; the switches and the
  // consolidations throw as they do ("No default for version").
  MeshExport(Kernel& kernel, bool consolidate);

 private:
  KernelLink kernel_;
};

// The whole model.
class MeshAll : public MeshExport {
 public:
  MeshAll(Kernel& kernel, bool includeImplicit, bool includeInfinite, bool consolidate, unsigned int implicitFaceTag);

  bool IncludeImplicit() const { return includeImplicit_; }
  bool IncludeInfinite() const { return includeInfinite_; }
  bool Consolidate() const { return consolidate_; }
  std::uint32_t ImplicitFaceTag() const { return implicitFaceTag_; }

  // Slot 2: the whole model (the consolidated selection when consolidate is set) with the
  // options and the implicit face tag; slot 1 the vertices of that selection built anew.
  QORMshVerticesContainer* NewVerticesContainer() const override;
  QORMshElementsContainer* NewElementsContainer() const override;
  // Unfiltered topological containers; null when consolidate is set.
  QORMshTopoDomainsContainer* future_NewTopoDomainsContainer() const override;
  QORMshTopoFacesContainer* future_NewTopoFacesContainer() const override;
  QORMshTopoEdgesContainer* future_NewTopoEdgesContainer() const override;
  QORMshTopoVerticesContainer* future_NewTopoVerticesContainer() const override;

 private:
  bool includeImplicit_;
  bool includeInfinite_;
  bool consolidate_;
  std::uint32_t implicitFaceTag_;
};

// One topological domain: `handle` is resolved by TopoModel::DomainOfHandle.
class MeshDomain : public MeshExport {
 public:
  MeshDomain(Kernel& kernel, int handle, bool includeImplicit, bool includeInfinite, bool consolidate);

  int GetDomain() const { return domain_; }
  bool IncludeImplicit() const { return includeImplicit_; }
  bool IncludeInfinite() const { return includeInfinite_; }

  // The domain with its representatives, without orientations; slot 3 the domains that
  // are the domain or absorbed it.
  QORMshVerticesContainer* NewVerticesContainer() const override;
  QORMshElementsContainer* NewElementsContainer() const override;
  QORMshTopoDomainsContainer* future_NewTopoDomainsContainer() const override;

 private:
  int domain_;
  bool includeImplicit_;
  bool includeInfinite_;
};

// One topological face: `handle` is resolved by TopoModel::TopoFaceOfHandle.
class MeshFace : public MeshExport {
 public:
  MeshFace(Kernel& kernel, int handle, bool includeImplicit);

  int GetFace() const { return face_; }
  bool IncludeImplicit() const { return includeImplicit_; }

  // The face with its representatives; slot 4 the faces filtered by the face.
  QORMshVerticesContainer* NewVerticesContainer() const override;
  QORMshElementsContainer* NewElementsContainer() const override;
  QORMshTopoFacesContainer* future_NewTopoFacesContainer() const override;

 private:
  int face_;
  bool includeImplicit_;
};

// One topological edge: `handle` is resolved by TopoModel::TopoEdgeOfHandle.
class MeshEdge : public MeshExport {
 public:
  MeshEdge(Kernel& kernel, int handle);

  int GetEdge() const { return edge_; }

  // The edge with its representatives; slot 5 the edges filtered by the edge.
  QORMshVerticesContainer* NewVerticesContainer() const override;
  QORMshElementsContainer* NewElementsContainer() const override;
  QORMshTopoEdgesContainer* future_NewTopoEdgesContainer() const override;

 private:
  int edge_;
};

// One topological vertex: `handle` is resolved by TopoModel::TopoVertexOfHandle. It has
// vertices and no elements.
class MeshVertex : public MeshExport {
 public:
  MeshVertex(Kernel& kernel, int handle);

  int GetVertex() const { return vertex_; }

  // The vertices of the topological vertex with its representatives; no elements (slot 2
  // keeps the base); slot 6 the topological vertices filtered by the vertex.
  QORMshVerticesContainer* NewVerticesContainer() const override;
  QORMshTopoVerticesContainer* future_NewTopoVerticesContainer() const override;

 private:
  int vertex_;
};

}  // namespace kyt::kernel
