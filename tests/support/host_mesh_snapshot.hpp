/*
 * Copies the records of a mesh into plain values that compare with ==. SnapshotMesh asks the mesh
 * for its containers one by one, WalkContainer turns a container into a vector in iteration order,
 * and SnapshotEntities does the same one level down for the list inside each topological entity.
 * Faults met on a walk become gtest failures, not return values. NewMixedHostMesh builds a sample
 * mesh whose numbering and lists let a lost, reordered or renumbered record show.
 */
#pragma once
// Everything a host mesh shows through its containers (slots 1 to 6), read the way any
// client reads it, so that two meshes can be compared record by record. Also a mesh of
// every kind of record to store and read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <type_traits>
#include <vector>

#include "host/mesh/mesh.h"
#include "host/mesh/mesh_interface.h"
#include "host/mesh/topology.h"

namespace kyt::test {

// hasList tells an entity with an empty list from one without a list. At most one of the two
// vectors is filled, depending on the entity's type, and their order counts in the comparison.
struct HostEntitySnapshot {
  std::int32_t index = 0;
  QORMshTag tag = 0;
  bool hasList = false;
  std::vector<QORMshElement> elements;  // domains, faces, edges
  std::vector<QORMshVertex> vertices;   // topological vertices
  bool operator==(const HostEntitySnapshot&) const = default;
};

struct HostMeshSnapshot {
  bool hasVertices = false;
  bool hasElements = false;
  std::vector<QORMshVertex> vertices;
  std::vector<QORMshElement> elements;
  // Domains, faces, edges, topological vertices; an absent container reads as empty.
  std::vector<HostEntitySnapshot> topo[4];
  // Written out by hand, so a field added to the struct is compared only once it is named here
  // too.
  bool operator==(const HostMeshSnapshot& o) const {
    return hasVertices == o.hasVertices && hasElements == o.hasElements && vertices == o.vertices &&
           elements == o.elements && topo[0] == o.topo[0] && topo[1] == o.topo[1] && topo[2] == o.topo[2] &&
           topo[3] == o.topo[3];
  }
};

// Walks one container by the protocol, checking it on the way.
template <typename T, typename Index>
std::vector<T> WalkContainer(const QORMshMeshContainer<T, Index>& c) {
  std::vector<T> out;
  const auto end = c.End();
  auto it = c.Begin();
  using Iterator = typename QORMshMeshContainer<T, Index>::Iterator;
  EXPECT_TRUE(it == Iterator(c.Next(Index(0)), &c)) << "the first iterator is Next(0)";
  for (; !(it == end); ++it) {
    // Tested before the push, so a walk that never ends stops one record past the size: with
    // Size() 2 it collects three records, fails here, and fails the count below as well.
    if (static_cast<std::int32_t>(out.size()) > c.Size()) {
      ADD_FAILURE() << "the walk does not reach the end iterator";
      break;
    }
    T record{};
    c.Get(it.GetIndex(), record);
    out.push_back(record);
  }
  EXPECT_EQ(static_cast<std::int32_t>(out.size()), c.Size());
  return out;
}

// Takes over the caller's reference to the container and releases it at the end; a null container
// gives an empty result. A null entity is reported and left out, so the result can be shorter than
// the container.
template <typename Entity, typename Index>
std::vector<HostEntitySnapshot> SnapshotEntities(const QORMshMeshContainer<Entity*, Index>* c) {
  std::vector<HostEntitySnapshot> out;
  if (c == nullptr) return out;
  for (Entity* e : WalkContainer(*c)) {
    HostEntitySnapshot s;
    if (e == nullptr) {
      ADD_FAILURE() << "a container gave a null entity";
      continue;
    }
    s.index = e->GetIndex().Value();
    s.tag = e->GetTag();
    // Decided at compile time because the lists hold different record types: topological vertices
    // list mesh vertices, while the other entities list elements and are expected to offer no
    // vertex list.
    if constexpr (std::is_same_v<Entity, QORMshTopoVertex>) {
      if (auto* list = e->NewVerticesContainer()) {
        s.hasList = true;
        s.vertices = WalkContainer(*list);
        list->Release();
      }
    } else {
      EXPECT_EQ(e->NewVerticesContainer(), nullptr);
      if (auto* list = e->NewElementsContainer()) {
        s.hasList = true;
        s.elements = WalkContainer(*list);
        list->Release();
      }
    }
    e->Release();
    out.push_back(s);
  }
  c->Release();
  return out;
}

inline HostMeshSnapshot SnapshotMesh(const QORIMshMesh& m) {
  HostMeshSnapshot s;
  if (auto* c = m.NewVerticesContainer()) {
    s.hasVertices = true;
    s.vertices = WalkContainer(*c);
    c->Release();
  }
  if (auto* c = m.NewElementsContainer()) {
    s.hasElements = true;
    s.elements = WalkContainer(*c);
    c->Release();
  }
  // No Release here, since SnapshotEntities releases the container it is given.
  s.topo[0] = SnapshotEntities(m.future_NewTopoDomainsContainer());
  s.topo[1] = SnapshotEntities(m.future_NewTopoFacesContainer());
  s.topo[2] = SnapshotEntities(m.future_NewTopoEdgesContainer());
  s.topo[3] = SnapshotEntities(m.future_NewTopoVerticesContainer());
  return s;
}

// Edges, triangles, a quadratic triangle (code 4), quadrangles and tetrahedra with
// non-contiguous vertex and element indices and tags (one above 2^31), two domains with
// oriented element lists, a face, an edge and a topological vertex with their lists.
inline QORMshMesh* NewMixedHostMesh() {
  auto* m = new QORMshMesh;
  const double p[][3] = {{0, 0, 0}, {1, 0, 0},   {0, 1, 0},     {0, 0, 1},
                         {1, 1, 1}, {0.5, 0, 0}, {0.5, 0.5, 0}, {0, 0.5, 0}};
  const std::int32_t ids[] = {10, 20, 30, 40, 55, 61, 72, 83};
  for (int i = 0; i < 8; ++i)
    m->AddVertex(QORMshVertexIndex(ids[i]), p[i][0], p[i][1], p[i][2], i % 3 == 0 ? 0u : 100u + i);
  m->AddElement(QORMshElementIndex(3), 1, 7, {10, 20});
  m->AddElement(QORMshElementIndex(4), 1, 0, {20, 30});
  m->AddElement(QORMshElementIndex(9), 3, 11, {10, 20, 30});
  m->AddElement(QORMshElementIndex(12), 3, 0xFFFFFFF0u, {10, 30, 40});
  // Corners first, then the middles of their sides: 61 lies between 10 and 20, 72 between 20 and
  // 30, 83 between 30 and 10.
  m->AddElement(QORMshElementIndex(14), 4, 12, {10, 20, 30, 61, 72, 83});
  m->AddElement(QORMshElementIndex(15), 5, 13, {10, 20, 55, 30});
  m->AddElement(QORMshElementIndex(16), 5, 13, {20, 40, 55, 30});
  m->AddElement(QORMshElementIndex(100), 7, 21, {10, 20, 30, 40});
  m->AddElement(QORMshElementIndex(101), 7, 22, {20, 55, 30, 40});
  m->AddTopoDomain(QORMshTopoDomainIndex(1), 21);
  m->AddTopoDomain(QORMshTopoDomainIndex(5), 22);
  m->AddTopoFace(QORMshTopoFaceIndex(2), 11);
  m->AddTopoEdge(QORMshTopoEdgeIndex(8), 7);
  m->AddTopoVertex(QORMshTopoVertexIndex(3), 104);
  m->AddDomainElement(QORMshTopoDomainIndex(1), QORMshElementIndex(9), QORMshElement::kAsStored);
  // Element 12 is listed in both domains with opposite orientations, so the orientation has to be
  // kept per list entry, not per element.
  m->AddDomainElement(QORMshTopoDomainIndex(1), QORMshElementIndex(12), QORMshElement::kReversed);
  m->AddDomainElement(QORMshTopoDomainIndex(5), QORMshElementIndex(12), QORMshElement::kAsStored);
  m->AddDomainElement(QORMshTopoDomainIndex(5), QORMshElementIndex(101), QORMshElement::kNoOrientation);
  // Element 14 goes in before 9, so a store that sorted its lists would change the snapshot.
  m->AddFaceElement(QORMshTopoFaceIndex(2), QORMshElementIndex(14), QORMshElement::kReversed);
  m->AddFaceElement(QORMshTopoFaceIndex(2), QORMshElementIndex(9), QORMshElement::kAsStored);
  m->AddEdgeElement(QORMshTopoEdgeIndex(8), QORMshElementIndex(3), QORMshElement::kNoOrientation);
  m->AddTopoVertexVertex(QORMshTopoVertexIndex(3), QORMshVertexIndex(40));
  m->AddTopoVertexVertex(QORMshTopoVertexIndex(3), QORMshVertexIndex(10));
  return m;
}

}  // namespace kyt::test
