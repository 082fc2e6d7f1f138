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
// The container slots answer null until the element and vertex containers exist.
#include <cstdint>

#include "foundation/kernel/kernel_fwd.hpp"
#include "host/mesh/mesh_interface.h"

namespace kyt::kernel {

class MeshExport : public QORIMshMesh {
 public:
  ~MeshExport() override = default;

  // The kernel the object reads; the messages of its users go through it.
  Kernel& GetKernel() const { return *kernel_; }

 protected:
  // A failed preparation step throws: -5 as std::bad_alloc, any other code as
  // KernelException "A KYT Legacy kernel error occurred"; the switches and the
  // consolidations throw as they do ("No default for version").
  MeshExport(Kernel& kernel, bool consolidate);

 private:
  Kernel* kernel_;
};

// The whole model.
class MeshAll : public MeshExport {
 public:
  MeshAll(Kernel& kernel, bool includeImplicit, bool includeInfinite, bool consolidate, unsigned int implicitFaceTag);

  bool IncludeImplicit() const { return includeImplicit_; }
  bool IncludeInfinite() const { return includeInfinite_; }
  bool Consolidate() const { return consolidate_; }
  std::uint32_t ImplicitFaceTag() const { return implicitFaceTag_; }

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

 private:
  int face_;
  bool includeImplicit_;
};

// One topological edge: `handle` is resolved by TopoModel::TopoEdgeOfHandle.
class MeshEdge : public MeshExport {
 public:
  MeshEdge(Kernel& kernel, int handle);

  int GetEdge() const { return edge_; }

 private:
  int edge_;
};

// One topological vertex: `handle` is resolved by TopoModel::TopoVertexOfHandle. It has
// vertices and no elements.
class MeshVertex : public MeshExport {
 public:
  MeshVertex(Kernel& kernel, int handle);

  int GetVertex() const { return vertex_; }

 private:
  int vertex_;
};

}  // namespace kyt::kernel
