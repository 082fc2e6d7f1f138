#pragma once
// The containers of the output meshes: a container holds only sets of kernel ids, chosen
// once by a selection, and fills each record from the live kernel when the caller asks
// for it. The kernel must stay unchanged while a container is used; once it is destroyed
// a container reads as empty (kernel_link.hpp).
//
// Element index space, E, T and K being the kernel's current edge, triangle and
// tetrahedron counts (read at every call): edge e is e, triangle t is E + t, tetrahedron
// k is E + T + k, and E + T + K + 1 is past the last. A complex stands in a selection by
// its first triangle or tetrahedron and reads as the whole complex. Vertices are indexed
// by their kernel id; the kernel's vertex count + 1 is past the last.
//
// Containers are host objects: the caller owns each and releases it with Release.
#include <atomic>
#include <cstdint>

#include "foundation/containers/entity_table.hpp"
#include "foundation/containers/int_hash_table.hpp"
#include "foundation/containers/int_list.hpp"
#include "cad/output/kernel_link.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "host/mesh/mesh_interface.h"

namespace kyt::kernel {

class MeshElementContainer : public QORMshElementsContainer {
 public:
  // Each set (and the triangle orientation table) is sized hint + 1, a hint of 0 standing
  // for the kernel's current count of that kind / 5. std::bad_alloc when memory runs out.
  MeshElementContainer(Kernel& k, int tetraHint, int triangleHint, int edgeHint);
  ~MeshElementContainer() override;

  Iterator End() const override;
  std::int32_t Size() const override;
  // The record of the entity of `index`: type, orientation (triangles: 1 or 2 from the
  // orientation table, else 0), index, tag and vertex ids. An index outside 1 .. E + T + K
  // (or a complex whose vertices cannot be read) gives the all-zero record.
  QORMshElement& Get(QORMshElementIndex index, QORMshElement& record) const override;
  // 0 gives the first; after the last, or for an entity no set holds, the end index.
  QORMshElementIndex Next(QORMshElementIndex index) const override;

  void AddEdge(int e);
  void AddTriangle(int t);
  void AddTetra(int t);
  // Adds the triangle with an orientation (+1 or -1); the first orientation given stays.
  void AddOrientedTriangle(int t, int orientation);
  // Not 0: the tag of every triangle whose topological face is implicit.
  void SetImplicitFaceTag(std::uint32_t tag) { implicitFaceTag_ = tag; }

  // --- selections (the order of the entities is the order they are added)
  // The whole model: live tetrahedra (first of their complex), triangles and edges; with
  // all three validity marks of the topology set, those of a record not to keep are left
  // out; infinite domains are left out in TETRA mode unless `includeInfinite`; implicit
  // triangles and edges without a valid topological record unless `includeImplicit`.
  void SelectAll(bool includeImplicit, bool includeInfinite);
  // After consolidation: the tetrahedra of inserted domains (those of infinite domains
  // only with `includeInfinite`) and, around every tetrahedron of an infinite or original
  // domain, each face triangle once with its sides between two surface vertices.
  void SelectAllConsolidated(bool includeImplicit, bool includeInfinite);
  // The records below are walked through the computed topology mapping: with
  // representatives every representative of the record in ascending id, otherwise the
  // record itself when it is its own representative; a record the mapping does not hold
  // selects nothing, a representative without entity set throws std::out_of_range. The
  // to-keep rules apply only with all three validity marks set.
  // One domain: each tetrahedron (first of its complex; not of a domain not to keep, nor
  // of an infinite one without `includeInfinite`) after its face triangles (with
  // `withOrientation`, oriented against the face; the first tetrahedron met decides) and
  // its edges between surface vertices. Hint: TopoModel::MappedTetraCount.
  void SelectDomain(int d, bool withRepresentatives, bool withOrientation, bool includeImplicit, bool includeInfinite);
  // One topological face: each triangle (first of its complex) after its sides between
  // surface vertices. Hints: 1 tetrahedron, TopoModel::MappedTriangleCount for both others.
  void SelectTopoFace(int f, bool withRepresentatives, bool includeImplicit);
  // One topological edge. Hints: 1, 1, TopoModel::MappedEdgeCount.
  void SelectTopoEdge(int e, bool withRepresentatives);

  const IntHashTable& Edges() const { return edges_; }
  const IntHashTable& Triangles() const { return triangles_; }
  const IntHashTable& Tetras() const { return tetras_; }
  // The kernel; KernelException once it is gone (see kernel_link.hpp).
  Kernel& GetKernel() const { return kernel_.Get(); }

 private:
  // The edge of a triangle side or tetrahedron edge between two surface vertices, added
  // unless it is implicit without valid topological edge while implicit ones are left out.
  void AddSurfaceEdge(int a, int b, bool includeImplicit);

  KernelLink kernel_;
  IntList* scratch_;  // the vertices of the complex being read
  IntHashTable edges_;
  IntHashTable triangles_;
  IntHashTable tetras_;
  EntityTable orientations_;
  std::uint32_t implicitFaceTag_ = 0;
  // Per set (edges, triangles, tetrahedra): the entry after the last one Next found, so that
  // a walk in order needs no look-up (checked before use; any thread may overwrite it).
  mutable std::atomic<int> nextEntry_[3] = {0, 0, 0};
};

class MeshVertexContainer : public QORMshVerticesContainer {
 public:
  // Takes `elements` (not null) over and holds the vertices of its entities in order of
  // first appearance, complexes' vertices included. `hint` 0: the element count / 10.
  // std::bad_alloc, or KernelException "A KYT Legacy kernel error occurred" for a complex
  // whose vertices cannot be read; `elements` is released then.
  MeshVertexContainer(Kernel& k, MeshElementContainer* elements, int hint);
  // Without element container, empty; `hint` 0: the kernel's vertex count / 5.
  MeshVertexContainer(Kernel& k, int hint);
  ~MeshVertexContainer() override;

  Iterator End() const override;
  std::int32_t Size() const override;
  // Index v, the coordinates in the caller's units and the tag of v's topological vertex;
  // an id outside 1 .. vertex count gives the all-zero record.
  QORMshVertex& Get(QORMshVertexIndex index, QORMshVertex& record) const override;
  QORMshVertexIndex Next(QORMshVertexIndex index) const override;

  void AddVertex(int v);
  // The vertices of one topological vertex (see the element selections for the
  // representatives), but those whose own record is not to keep, whatever the validity
  // marks. Built on the container without element container, hint 10.
  void SelectTopoVertex(int v, bool withRepresentatives);
  const IntHashTable& Vertices() const { return vertices_; }

 private:
  void AddElementVertices();

  KernelLink kernel_;
  MeshElementContainer* elements_ = nullptr;  // owned
  IntHashTable vertices_;
  IntList* scratch_;
  mutable std::atomic<int> nextEntry_{0};  // as MeshElementContainer's
};

}  // namespace kyt::kernel
