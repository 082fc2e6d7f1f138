// The concrete mesh: its building rules, the container protocol of every container it
// makes, and the lifetime of its entities.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/mesh/mesh.h"
#include "host/mesh/topology.h"
#include "support/host_mesh_snapshot.hpp"

namespace {

using kyt::test::NewMixedHostMesh;
using kyt::test::SnapshotMesh;
using kyt::test::WalkContainer;

// Checks the protocol on one container and releases it: the first iterator is Next(0),
// walking Next visits Size entries in the expected index order and ends at End, and an
// empty container's first iterator is its end iterator.
template <typename T, typename Index>
void ExpectProtocol(QORMshMeshContainer<T, Index>* c, const std::vector<std::int32_t>& indices) {
  // A failed assertion returns from this helper only, which is why it returns void; the calling
  // test goes on with its next container.
  ASSERT_NE(c, nullptr);
  using Iterator = typename QORMshMeshContainer<T, Index>::Iterator;
  EXPECT_EQ(c->Size(), static_cast<std::int32_t>(indices.size()));
  const Iterator first = c->Begin();
  EXPECT_TRUE(first == Iterator(c->Next(Index(0)), c));
  using Container = QORMshMeshContainer<T, Index>;
  // The const overloads must give the same iterators as the plain ones.
  const Container* view = c;
  EXPECT_TRUE(view->Begin() == first);
  EXPECT_TRUE(view->End() == c->End());
  EXPECT_EQ(indices.empty(), first == c->End());
  std::vector<std::int32_t> seen;
  // The size bound stops a container whose Next runs in circles. With 3 expected entries the loop
  // ends after a fourth, and the comparison with indices then fails.
  for (Iterator it = first; !(it == c->End()) && seen.size() <= indices.size(); ++it) {
    seen.push_back(it.GetIndex().Value());
    T record{};
    it.Get(record);
    // Entity containers hand out a pointer with a reference that the caller must release; without
    // that the entity, and the mesh it holds, would leak. Plain records are copied and carry their
    // index as a field.
    if constexpr (std::is_pointer_v<T>) {
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->GetIndex(), it.GetIndex());
      record->Release();
    } else {
      EXPECT_EQ(record.index, it.GetIndex().Value());
    }
  }
  EXPECT_EQ(seen, indices);
  // An index the container does not hold leads to the end.
  EXPECT_TRUE(Iterator(c->Next(Index(123456)), c) == c->End());
  // The helper consumes the container, so callers can pass a new one directly and must not use it
  // afterwards.
  c->Release();
}

// The name becomes the last part of the test's name and so has to be a valid identifier.
struct ProtocolCase {
  const char* name;
  int entries;  // 0, 1 or many
};

class MeshContainerProtocol : public ::testing::TestWithParam<ProtocolCase> {};

TEST_P(MeshContainerProtocol, HoldsForEveryContainerKind) {
  const int n = GetParam().entries;
  auto* m = new QORMshMesh;
  std::vector<std::int32_t> ids;
  // Descending, gapped indices: the walk follows the order of addition, not the values.
  for (int i = 0; i < n; ++i) ids.push_back(1000 - 7 * i);
  for (const std::int32_t id : ids) {
    m->AddVertex(QORMshVertexIndex(id), id, 0, 0, 1);
    // Type 1 takes two vertex ids; giving the same one twice satisfies the count.
    m->AddElement(QORMshElementIndex(id), 1, 2, {id, id});
    m->AddTopoDomain(QORMshTopoDomainIndex(id), 3);
    m->AddTopoFace(QORMshTopoFaceIndex(id), 4);
    m->AddTopoEdge(QORMshTopoEdgeIndex(id), 5);
    m->AddTopoVertex(QORMshTopoVertexIndex(id), 6);
  }
  ExpectProtocol(m->NewVerticesContainer(), ids);
  ExpectProtocol(m->NewElementsContainer(), ids);
  ExpectProtocol(m->future_NewTopoDomainsContainer(), ids);
  ExpectProtocol(m->future_NewTopoFacesContainer(), ids);
  ExpectProtocol(m->future_NewTopoEdgesContainer(), ids);
  ExpectProtocol(m->future_NewTopoVerticesContainer(), ids);

  // The lists of one entity of each kind.
  m->AddTopoDomain(QORMshTopoDomainIndex(5000), 0);
  m->AddTopoFace(QORMshTopoFaceIndex(5000), 0);
  m->AddTopoEdge(QORMshTopoEdgeIndex(5000), 0);
  m->AddTopoVertex(QORMshTopoVertexIndex(5000), 0);
  for (const std::int32_t id : ids) {
    // The entity and the listed element or vertex must both be in the mesh already, otherwise the
    // call throws.
    m->AddDomainElement(QORMshTopoDomainIndex(5000), QORMshElementIndex(id), QORMshElement::kAsStored);
    m->AddFaceElement(QORMshTopoFaceIndex(5000), QORMshElementIndex(id), QORMshElement::kReversed);
    m->AddEdgeElement(QORMshTopoEdgeIndex(5000), QORMshElementIndex(id), QORMshElement::kNoOrientation);
    m->AddTopoVertexVertex(QORMshTopoVertexIndex(5000), QORMshVertexIndex(id));
  }
  ExpectProtocol(m->NewEntityElementsContainer(QORMshMesh::TopoKind::kDomain, 5000), ids);
  ExpectProtocol(m->NewEntityElementsContainer(QORMshMesh::TopoKind::kFace, 5000), ids);
  ExpectProtocol(m->NewEntityElementsContainer(QORMshMesh::TopoKind::kEdge, 5000), ids);
  // Needs no kind argument, since only topological vertices list vertices.
  ExpectProtocol(m->NewEntityVerticesContainer(5000), ids);
  m->Release();
}

// Zero entries make the first iterator the end, one entry is first and last at once, and forty
// exercise the steps in between.
INSTANTIATE_TEST_SUITE_P(Sizes, MeshContainerProtocol,
                         ::testing::Values(ProtocolCase{"empty", 0}, ProtocolCase{"one", 1}, ProtocolCase{"many", 40}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QORMshMesh, EntityListsCarryTheirOrientations) {
  QORMshMesh* m = NewMixedHostMesh();
  const auto s = SnapshotMesh(*m);
  // Stops the test before the indexing below could run past the list.
  ASSERT_EQ(s.topo[0].size(), 2u);
  const auto& d1 = s.topo[0][0];
  EXPECT_EQ(d1.index, 1);
  EXPECT_EQ(d1.tag, 21u);
  ASSERT_EQ(d1.elements.size(), 2u);
  EXPECT_EQ(d1.elements[0].index, 9);
  EXPECT_EQ(d1.elements[0].GetOrientation(), QORMshElement::kAsStored);
  EXPECT_EQ(d1.elements[1].index, 12);
  // Orientation belongs to the entry in an entity's list, not to the element: element 12 is
  // reversed here and has orientation 0 in the mesh's own container.
  EXPECT_EQ(d1.elements[1].GetOrientation(), QORMshElement::kReversed);
  EXPECT_EQ(d1.elements[1].GetTag(), 0xFFFFFFF0u);
  // The mesh's own element container lists the same element without orientation.
  EXPECT_EQ(s.elements[3].index, 12);
  EXPECT_EQ(s.elements[3].orientation, 0);
  ASSERT_EQ(s.topo[3].size(), 1u);
  ASSERT_EQ(s.topo[3][0].vertices.size(), 2u);
  EXPECT_EQ(s.topo[3][0].vertices[0].index, 40);
  EXPECT_EQ(s.topo[3][0].vertices[0].coordinates[2], 1.0);
  m->Release();
}

TEST(QORMshMesh, EntityOutlivesItsReleasedMesh) {
  QORMshMesh* m = NewMixedHostMesh();
  // Both containers are made before the mesh is released, because afterwards m may no longer be
  // used.
  QORMshTopoDomainsContainer* domains = m->future_NewTopoDomainsContainer();
  QORMshTopoVerticesContainer* topoVertices = m->future_NewTopoVerticesContainer();
  m->Release();  // the creator's reference; the containers keep the mesh alive
  QORMshTopoDomain* domain = nullptr;
  // Next(1) steps over the first domain, whose index is 1, to the second, whose index is 5.
  domains->Get(domains->Next(QORMshTopoDomainIndex(1)), domain);
  domains->Release();
  QORMshTopoVertex* topoVertex = nullptr;
  topoVertices->Begin().Get(topoVertex);
  topoVertices->Release();
  ASSERT_NE(domain, nullptr);
  ASSERT_NE(topoVertex, nullptr);
  EXPECT_EQ(domain->GetIndex(), QORMshTopoDomainIndex(5));
  // The containers are gone by now, so the domain itself must hold the mesh for its list to be
  // found.
  QORMshElementsContainer* elements = domain->NewElementsContainer();
  ASSERT_NE(elements, nullptr);
  const auto records = WalkContainer(*elements);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].index, 101);
  EXPECT_EQ(records[1].type, 7);
  elements->Release();
  domain->Release();
  QORMshVerticesContainer* vertices = topoVertex->NewVerticesContainer();
  topoVertex->Release();  // the last holder of the mesh: the container copied what it lists
  ASSERT_NE(vertices, nullptr);
  EXPECT_EQ(WalkContainer(*vertices).size(), 2u);
  vertices->Release();
}

TEST(QORMshMesh, BuildingRulesRefuseBadRecordsAndChangeNothing) {
  QORMshMesh m;
  // One vertex, one element and one domain, each with index 1: the duplicates below clash with
  // them, and the final counts are measured against them.
  m.AddVertex(QORMshVertexIndex(1), 0, 0, 0);
  m.AddElement(QORMshElementIndex(1), 1, 0, {1, 1});
  m.AddTopoDomain(QORMshTopoDomainIndex(1), 0);
  // Valid indices run from 1 to 2147483646, since 0 starts a walk and the largest int is kept
  // free. The wrong count case gives two ids to type 3, which needs three. Each lambda runs on the
  // same mesh, so a refused call that left something behind would show in the counts.
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"vertex index 0", [&] { m.AddVertex(QORMshVertexIndex(0), 0, 0, 0); }},
      {"negative vertex index", [&] { m.AddVertex(QORMshVertexIndex(-4), 0, 0, 0); }},
      {"largest int as index", [&] { m.AddVertex(QORMshVertexIndex(2147483647), 0, 0, 0); }},
      {"duplicate vertex", [&] { m.AddVertex(QORMshVertexIndex(1), 0, 0, 0); }},
      {"duplicate element", [&] { m.AddElement(QORMshElementIndex(1), 1, 0, {1, 1}); }},
      {"wrong vertex count", [&] { m.AddElement(QORMshElementIndex(2), 3, 0, {1, 1}); }},
      {"ids for an unknown type", [&] { m.AddElement(QORMshElementIndex(2), 99, 0, {1}); }},
      {"duplicate domain", [&] { m.AddTopoDomain(QORMshTopoDomainIndex(1), 5); }},
      {"list of an unknown domain",
       [&] { m.AddDomainElement(QORMshTopoDomainIndex(2), QORMshElementIndex(1), QORMshElement::kAsStored); }},
      {"unknown element in a list",
       [&] { m.AddDomainElement(QORMshTopoDomainIndex(1), QORMshElementIndex(7), QORMshElement::kAsStored); }},
      {"unknown vertex in a list", [&] { m.AddTopoVertexVertex(QORMshTopoVertexIndex(1), QORMshVertexIndex(1)); }},
      {"elements for a topological vertex",
       [&] { m.AddEntityElementRecord(QORMshMesh::TopoKind::kVertex, 1, QORMshElement{}); }},
  };
  for (const auto& [name, add] : cases) EXPECT_THROW(add(), std::invalid_argument) << name;
  m.AddDomainElement(QORMshTopoDomainIndex(1), QORMshElementIndex(1), QORMshElement::kAsStored);
  // An entity may list an element once only; another orientation does not make it a different
  // entry.
  EXPECT_THROW(m.AddDomainElement(QORMshTopoDomainIndex(1), QORMshElementIndex(1), QORMshElement::kReversed),
               std::invalid_argument);
  EXPECT_EQ(m.VertexCount(), 1);
  EXPECT_EQ(m.ElementCount(), 1);
  EXPECT_EQ(m.TopoCount(QORMshMesh::TopoKind::kDomain), 1);
  // An element of a type outside the table carries no vertex ids and is kept as it is.
  m.AddElement(QORMshElementIndex(2), 99, 0, std::vector<std::int32_t>{});
  EXPECT_EQ(m.ElementCount(), 2);
}

TEST(QORMshTopoEntity, BaseSlotsAreEmptyAndTheProviderIsHeld) {
  int destroyed = 0;
  // Both providers add to the same counter, so it reaches 2 only when each has been destroyed.
  struct Provider : QORMshBase {
    explicit Provider(int& d) : d_(d) {}
    ~Provider() override { ++d_; }
    int& d_;
  };
  auto* provider = new Provider(destroyed);
  auto* second = new Provider(destroyed);
  auto* domain = new QORMshTopoDomain(QORMshTopoDomainIndex(4), 0xFFFFFFFEu, provider);
  auto* face = new QORMshTopoFace(QORMshTopoFaceIndex(1), 2);
  auto* edge = new QORMshTopoEdge(QORMshTopoEdgeIndex(1), 3, provider);
  auto* vertex = new QORMshTopoVertex(QORMshTopoVertexIndex(1), 4, provider, second);
  // The creator's references go first, so from here the entities alone keep the providers alive:
  // domain, edge and vertex hold the first, and only the vertex holds the second.
  provider->Release();
  second->Release();
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(domain->GetTag(), 0xFFFFFFFEu);
  EXPECT_EQ(domain->GetIndex(), QORMshTopoDomainIndex(4));
  // Holding a provider does not give the base class any lists; a derived class has to supply them.
  EXPECT_EQ(domain->NewVerticesContainer(), nullptr);
  EXPECT_EQ(domain->NewElementsContainer(), nullptr);
  EXPECT_EQ(face->NewElementsContainer(), nullptr);
  EXPECT_EQ(edge->NewVerticesContainer(), nullptr);
  EXPECT_EQ(vertex->NewVerticesContainer(), nullptr);
  EXPECT_EQ(vertex->GetSecond(), second);
  domain->Release();
  face->Release();
  edge->Release();
  EXPECT_EQ(destroyed, 0);
  // The vertex is the last holder of both providers, so this one release destroys the two of them.
  vertex->Release();
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
