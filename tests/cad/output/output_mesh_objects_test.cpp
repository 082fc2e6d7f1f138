// The output meshes and their topological containers, read through the host interface
// only, on the hand-built cube of containers_cube.hpp.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cad/output/mesh_export.hpp"
#include "cad/output/mesh_object_file.hpp"
#include "cad/output/topo_containers.hpp"
#include "cad/containers_cube.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "host/gamma/gamma_mesh.h"
#include "host/mesh/mesh.h"
#include "support/mesh_fixtures.hpp"
#include "support/message_capture.hpp"

namespace kyt::kernel {
namespace {

// Host objects are reference counted, so a holder gives up its reference with Release instead of
// deleting. The pointer is const because containers are also handled through const pointers here.
struct Releaser {
  void operator()(const QORMshBase* object) const noexcept {
    if (object != nullptr) object->Release();
  }
};
template <typename T>
using Held = std::unique_ptr<T, Releaser>;

// "type index tag orientation : ids", one line per element of the container.
std::vector<std::string> Listed(const QORMshElementsContainer* c) {
  // Only borrows the container: the caller still has to release it. A null container gives the
  // single line "null", which keeps it distinct from an empty container, whose list has no lines.
  std::vector<std::string> out;
  if (c == nullptr) return {"null"};
  for (auto it = c->Begin(); !(it == c->End()); ++it) {
    QORMshElement e;
    c->Get(it.GetIndex(), e);
    // The line "7 6 45 0 : 1 4 7 6" reads as type 7, element index 6, tag 45, orientation 0, then
    // the vertex ids. The type decides how many ids are printed, so unused vertex slots do not get
    // into the text.
    std::string line = std::to_string(e.type) + " " + std::to_string(e.index) + " " + std::to_string(e.tag) + " " +
                       std::to_string(e.orientation) + " :";
    for (int i = 0; i < QORMshElementVertexCount(e.type); ++i) line += " " + std::to_string(e.vertices[i]);
    out.push_back(line);
  }
  return out;
}
// Lets a temporary holder be passed directly. It lives until the end of the full expression, by
// which time the lines have been copied out.
std::vector<std::string> Listed(const Held<QORMshElementsContainer>& c) { return Listed(c.get()); }

// The indices a container lists; {-1} for a null container.
template <typename Container>
std::vector<int> Indices(const Container* c) {
  // Takes over the caller's reference, unlike Listed, and releases it after the walk. Pass a
  // freshly made container, not one that a Held still owns, or it would be released twice.
  if (c == nullptr) return {-1};
  std::vector<int> out;
  for (auto it = c->Begin(); !(it == c->End()); ++it) out.push_back(it.GetIndex().Value());
  // Size and iteration are computed by the container, so they are checked against each other on
  // every call. Filtered containers must count only the records that they list.
  EXPECT_EQ(c->Size(), static_cast<std::int32_t>(out.size()));
  c->Release();
  return out;
}

const std::vector<int> kNull = {-1};
// The element indices have a gap at 5, and the face and edge lists below repeat the same indices
// instead of renumbering. A selection therefore keeps each element's own index.
const std::vector<std::string> kWholeModel = {"1 1 43 0 : 1 4", "1 2 0 0 : 6 7", "3 3 41 0 : 1 4 6",
                                              "3 4 42 0 : 1 4 7", "7 6 45 0 : 1 4 7 6"};
const std::vector<std::string> kFace = {"1 1 43 0 : 1 4", "3 3 41 0 : 1 4 6"};
const std::vector<std::string> kEdge = {"1 1 43 0 : 1 4"};

// Handles: domain 2 has original id 20, face 1 30, edge 1 40 and topological vertex 1 50.
class OutputMeshObjectsTest : public ::testing::Test {
 protected:
  // The cube's mapping is released first, the original ids are then written into the records, and
  // the mapping is computed again with those ids in place. Records are numbered from 1 and stored
  // from 0, so topoFaces[0] is face 1.
  OutputMeshObjectsTest() {
    capture.Attach(K());
    test::BuildContainersCube(K());
    TopoModel::ReleaseTopologyMapping(K());
    K().topology.topoFaces[0].originalId = 30;
    K().topology.topoEdges[0].originalId = 40;
    K().topology.topoVertices[0].originalId = 50;
    TopoModel::ComputeTopologyMapping(K());
  }
  Kernel& K() { return *kernel; }

  // Declared before the capture, so the kernel is destroyed after the capture that was attached to
  // it.
  std::unique_ptr<Kernel> kernel = test::NewKernel();
  test::MessageCapture capture;
};

// One row is what a mesh class should give in each container slot, with kNull or "null" where the
// slot gives no container at all.
struct SlotRow {
  const char* name;
  std::vector<int> vertices;  // slot 1
  std::vector<std::string> elements;  // slot 2
  std::vector<int> domains, faces, edges, topoVertices;  // slots 3 to 6
};

// A class fills only the topological slot of its own kind, except the whole model, which fills all
// four. The vertex mesh has a vertex container but no element container.
TEST_F(OutputMeshObjectsTest, EachClassGivesTheContainersOfItsRow) {
  const std::vector<SlotRow> rows = {
      {"all", {1, 4, 6, 7}, kWholeModel, {2}, {1, 2}, {1}, {1}},
      {"domain", {1, 4, 6, 7}, kWholeModel, {2}, kNull, kNull, kNull},
      {"face", {1, 4, 6}, kFace, kNull, {1}, kNull, kNull},
      {"edge", {1, 4}, kEdge, kNull, kNull, {1}, kNull},
      {"vertex", {1}, {"null"}, kNull, kNull, kNull, {1}},
  };
  for (const SlotRow& row : rows) {
    const std::string name = row.name;
    // The cast in the innermost choice gives its two branches a common pointer type; the outer
    // branches then convert to that base.
    Held<QORIMshMesh> mesh(name == "all"      ? static_cast<QORIMshMesh*>(new MeshAll(K(), false, false, false, 0))
                           : name == "domain" ? new MeshDomain(K(), 20, false, false, false)
                           : name == "face"   ? new MeshFace(K(), 30, false)
                           : name == "edge"   ? static_cast<QORIMshMesh*>(new MeshEdge(K(), 40))
                                              : new MeshVertex(K(), 50));
    const QORIMshMesh& host = *mesh;
    // Each call makes a new container, so the second pass would show a selection that depends on
    // marks or other state left by the first.
    for (int twice = 0; twice < 2; ++twice) {  // a second build lists the same
      EXPECT_EQ(Indices(host.NewVerticesContainer()), row.vertices) << name;
      EXPECT_EQ(Listed(Held<QORMshElementsContainer>(host.NewElementsContainer())), row.elements) << name;
      EXPECT_EQ(Indices(host.future_NewTopoDomainsContainer()), row.domains) << name;
      EXPECT_EQ(Indices(host.future_NewTopoFacesContainer()), row.faces) << name;
      EXPECT_EQ(Indices(host.future_NewTopoEdgesContainer()), row.edges) << name;
      EXPECT_EQ(Indices(host.future_NewTopoVerticesContainer()), row.topoVertices) << name;
    }
    EXPECT_EQ(host.NewTagSystem(), nullptr);
    EXPECT_EQ(host.NewDomainsContainer(), nullptr);
    // This slot stays null even for the vertex mesh, whose topological vertex is given by the
    // future_ slot checked above.
    EXPECT_EQ(host.NewTopoVerticesContainer(), nullptr);
  }
}

TEST_F(OutputMeshObjectsTest, TheWholeModelFollowsItsOptions) {
  // Include infinite: tetrahedra 3 to 5 of the infinite domain 1 (TETRA mode) appear.
  const Held<QORIMshMesh> infinite(new MeshAll(K(), false, true, false, 0));
  const std::vector<std::string> listed = Listed(Held<QORMshElementsContainer>(infinite->NewElementsContainer()));
  // The five elements of the plain model plus the three infinite tetrahedra make eight.
  EXPECT_EQ(listed.size(), kWholeModel.size() + 3);
  EXPECT_EQ(Indices(infinite->future_NewTopoDomainsContainer()), (std::vector<int>{1, 2}));
  // The implicit face tag replaces the tag of the implicit face's triangle.
  const Held<QORIMshMesh> tagged(new MeshAll(K(), false, false, false, 9));
  // Entry 3 is the fourth line, triangle 4, whose tag 42 becomes 9; its index and vertices are as
  // before. With the option at 0, as in the plain model, the stored tag is kept.
  EXPECT_EQ(Listed(Held<QORMshElementsContainer>(tagged->NewElementsContainer()))[3], "3 4 9 0 : 1 4 7");
}

TEST_F(OutputMeshObjectsTest, AConsolidatedWholeModelHasNoTopologicalContainers) {
  // Clearing the validity flags first makes the consolidating constructor start from a kernel that
  // does not claim to be prepared already.
  K().mesh.domainsValid = 0;
  K().topology.surfaceTopologyValid = false;
  K().topology.toKeepTopologyValid = false;
  // The third option asks for consolidation. Without it the same cube gives a container in all
  // four slots.
  const Held<QORIMshMesh> mesh(new MeshAll(K(), false, false, true, 0));
  EXPECT_EQ(mesh->future_NewTopoDomainsContainer(), nullptr);
  EXPECT_EQ(mesh->future_NewTopoFacesContainer(), nullptr);
  EXPECT_EQ(mesh->future_NewTopoEdgesContainer(), nullptr);
  EXPECT_EQ(mesh->future_NewTopoVerticesContainer(), nullptr);
}

TEST_F(OutputMeshObjectsTest, AHandleOfAnotherKindFails) {
  try {
    // 40 is a real id, but of an edge record, so this shows that the lookup is done per kind. The
    // constructor must throw, and FAIL is reached only if it does not.
    MeshFace face(K(), 40, false);
    FAIL() << "an edge handle resolved as a face";
  } catch (const KernelException& e) {
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : Cannot find a topo face corresponding to this handle");
  }
}

// ---- topological containers

TEST_F(OutputMeshObjectsTest, TopologicalContainersFilterTheirRecords) {
  // Domain 1 is infinite, domain 2 is ordinary and domain 3 is unreferenced, so 3 is absent from
  // every expected list. The two new parents take records 4 and 5, and they are marked inserted by
  // hand so that they can pass the filter.
  Kernel& k = K();
  // Domain 4 absorbed domain 2; domain 5 holds the infinite domain 1.
  const int parent = TopoModel::NewParentDomain(k, 2);
  const int infiniteParent = TopoModel::NewParentDomain(k, 1);
  k.topology.topoDomains[parent - 1].inserted = true;
  k.topology.topoDomains[infiniteParent - 1].inserted = true;
  struct Case {
    const char* what;
    int filter;
    bool includeInfinite;
    bool domain2Inserted;
    std::vector<int> listed;
  };
  // Filtering by 2 keeps domain 2 and its parent 4; once 2 is no longer inserted only 4 remains. A
  // filter of 99 lies past the five records and acts like no filter. Filtering by 1 without
  // infinite domains lists nothing, because its parent 5 is dropped along with it.
  const std::vector<Case> cases = {
      {"unfiltered, no infinite", 0, false, true, {2, parent}},
      {"unfiltered, infinite", 0, true, true, {1, 2, parent, infiniteParent}},
      {"filtered by the merged domain", 2, false, true, {2, parent}},
      {"merged domain no longer inserted", 2, false, false, {parent}},
      {"filter past the records", 99, false, true, {2, parent}},
      {"filtered by the infinite domain", 1, false, true, {}},
  };
  for (const Case& c : cases) {
    // Set anew for each case, so the cases do not depend on their order.
    k.topology.topoDomains[1].inserted = c.domain2Inserted;
    EXPECT_EQ(Indices(static_cast<QORMshTopoDomainsContainer*>(
                  new TopoDomainContainer(k, c.filter, false, c.includeInfinite))),
              c.listed)
        << c.what;
  }
  k.topology.topoDomains[1].inserted = true;

  // No record passing: the first iterator is the end.
  for (TopoRecord& face : k.topology.topoFaces) face.inserted = false;
  const Held<QORMshTopoFacesContainer> faces(new TopoFaceContainer(k, 0, false));
  EXPECT_TRUE(faces->Begin() == faces->End());
  // The end index is one past the record count, here 2 + 1 = 3, however few records pass. With
  // both faces rejected, Begin has to skip all the way to it.
  EXPECT_EQ(faces->End().GetIndex(), QORMshTopoFaceIndex(3));
  EXPECT_EQ(faces->Size(), 0);
  // Edges are selected by toKeep, faces by inserted. The only edge record is now rejected, which
  // gives an empty container and not a null one.
  k.topology.topoEdges[0].toKeep = false;
  EXPECT_EQ(Indices(static_cast<QORMshTopoEdgesContainer*>(new TopoEdgeContainer(k, 0))), std::vector<int>{});
}

// Entities must work after the container that made them is gone, so all of them are fetched first,
// the containers are dropped, and only then are tags and contents read.
TEST_F(OutputMeshObjectsTest, EntitiesTellTheirTagAndGiveTheirOwnRecordOnly) {
  Kernel& k = K();
  const QORMshTopoDomainsContainer* domains = new TopoDomainContainer(k, 0, false, false);
  QORMshTopoDomain* domain = nullptr;
  domains->Get(QORMshTopoDomainIndex(2), domain);
  Held<QORMshTopoDomain> heldDomain(domain);
  QORMshTopoDomain* unreferenced = nullptr;
  // Get does not apply the listing filter: record 3 is not listed by the container but still
  // yields an entity, with tag 0.
  domains->Get(QORMshTopoDomainIndex(3), unreferenced);  // ref 0
  EXPECT_EQ(unreferenced->GetTag(), 0u);
  unreferenced->Release();

  QORMshTopoFace* face = nullptr;
  // The temporary container is destroyed at the end of this statement, while the entity stays
  // owned by the holder on the next line.
  TopoFaceContainer(k, 0, false).Get(QORMshTopoFaceIndex(1), face);
  Held<QORMshTopoFace> heldFace(face);
  QORMshTopoEdge* edge = nullptr;
  TopoEdgeContainer(k, 0).Get(QORMshTopoEdgeIndex(1), edge);
  Held<QORMshTopoEdge> heldEdge(edge);
  QORMshTopoVertex* vertex = nullptr;
  TopoVertexContainer(k, 0).Get(QORMshTopoVertexIndex(1), vertex);
  Held<QORMshTopoVertex> heldVertex(vertex);
  // The containers are gone (the face, edge and vertex ones were temporaries).
  domains->Release();

  EXPECT_EQ(domain->GetIndex(), QORMshTopoDomainIndex(2));
  EXPECT_EQ(domain->GetTag(), 45u);
  EXPECT_EQ(face->GetTag(), 41u);
  EXPECT_EQ(edge->GetTag(), 43u);
  EXPECT_EQ(vertex->GetTag(), 44u);
  EXPECT_EQ(domain->GetProvider(), nullptr);
  EXPECT_EQ(vertex->GetSecond(), nullptr);

  // Only the vertex entity gives a vertex container; the other three kinds leave that slot null.
  EXPECT_EQ(domain->NewVerticesContainer(), nullptr);
  EXPECT_EQ(face->NewVerticesContainer(), nullptr);
  EXPECT_EQ(edge->NewVerticesContainer(), nullptr);
  // The domain's elements with their orientations towards it.
  EXPECT_EQ(Listed(Held<QORMshElementsContainer>(domain->NewElementsContainer())),
            (std::vector<std::string>{"1 1 43 0 : 1 4", "1 2 0 0 : 6 7", "3 3 41 2 : 1 4 6", "3 4 42 1 : 1 4 7",
                                      "7 6 45 0 : 1 4 7 6"}));
  EXPECT_EQ(Listed(Held<QORMshElementsContainer>(face->NewElementsContainer())), kFace);
  EXPECT_EQ(Listed(Held<QORMshElementsContainer>(edge->NewElementsContainer())), kEdge);
  EXPECT_EQ(Indices(vertex->NewVerticesContainer()), std::vector<int>{1});

  // Without representatives: a parent that absorbed domain 2 gives none of its elements.
  const int parent = TopoModel::NewParentDomain(k, 2);
  // Built on the stack, so it is not released. The expected list is empty and not "null": the
  // container exists but has no elements, since the parent does not stand in for the domain it
  // absorbed.
  TopoDomainEntity parentEntity(k, parent, 0, false, false);
  EXPECT_EQ(Listed(Held<QORMshElementsContainer>(parentEntity.NewElementsContainer())), std::vector<std::string>{});
}

// Get trusts no index: outside 1 .. the record count it makes no entity.
TEST_F(OutputMeshObjectsTest, TopologicalGetOutsideTheRecordsGivesNull) {
  Kernel& k = K();
  // The cube has three domain records, so 4 is the first index past them; INT_MAX covers a check
  // that would overflow by adding one.
  for (const int i : {0, -1, 4, INT_MAX}) {
    // Starts as a non-null value that is not meant to be dereferenced, so a null result cannot
    // simply be the caller's initial pointer handed back.
    QORMshTopoDomain* d = reinterpret_cast<QORMshTopoDomain*>(1);
    EXPECT_EQ(TopoDomainContainer(k, 0, true, true).Get(QORMshTopoDomainIndex(i), d), nullptr) << i;
  }
  // Faces and topological vertices have two records each, so 3 is the first index outside for
  // both.
  for (const int i : {0, -1, 3}) {
    QORMshTopoFace* f = nullptr;
    EXPECT_EQ(TopoFaceContainer(k, 0, true).Get(QORMshTopoFaceIndex(i), f), nullptr) << i;
    QORMshTopoVertex* v = nullptr;
    EXPECT_EQ(TopoVertexContainer(k, 0).Get(QORMshTopoVertexIndex(i), v), nullptr) << i;
  }
  for (const int i : {0, -1, 2}) {
    QORMshTopoEdge* e = nullptr;
    EXPECT_EQ(TopoEdgeContainer(k, 0).Get(QORMshTopoEdgeIndex(i), e), nullptr) << i;
  }
}

// ---- no exception reaches the host through a container slot

TEST_F(OutputMeshObjectsTest, FailingSelectionsGiveNullOrAnEmptyVertexContainer) {
  // The mesh is built before allocations start to fail, so the failures hit only the container
  // calls.
  const Held<QORIMshMesh> all(new MeshAll(K(), false, false, false, 0));
  {
    // The first allocation, in the element selection, fails.
    const ScopedAllocFailure failing(1);
    EXPECT_EQ(all->NewElementsContainer(), nullptr);
  }
  {
    // Only the first allocation fails. The vertex selection is lost, but the container object can
    // still be allocated, so the host gets an empty one where the element slot gave null.
    const ScopedAllocFailure failing(1);
    EXPECT_EQ(Indices(all->NewVerticesContainer()), std::vector<int>{});  // built, empty
  }
  {
    // Every allocation fails: the empty vertex container cannot be built either.
    const ScopedAllocFailure failing(1, 1000);
    EXPECT_EQ(all->NewVerticesContainer(), nullptr);
  }
  // The same mesh object gives its full list again once allocation works, so the earlier failures
  // left no damage in it or in the kernel.
  EXPECT_EQ(Indices(all->NewVerticesContainer()), (std::vector<int>{1, 4, 6, 7}));

  // A representative whose entity set the mapping lost.
  const Held<QORIMshMesh> domain(new MeshDomain(K(), 20, false, false, false));
  QORMshTopoDomain* entity = nullptr;
  TopoDomainContainer(K(), 0, false, false).Get(QORMshTopoDomainIndex(2), entity);
  const Held<QORMshTopoDomain> held(entity);
  // Removes the tetrahedron set of domain 2 after the mesh and the entity were made. Both look it
  // up when a container is requested, so they fail now: null for elements, an empty container for
  // the mesh's vertices.
  K().topology.mapping.domainTetras.erase(2);
  EXPECT_EQ(domain->NewElementsContainer(), nullptr);
  EXPECT_EQ(Indices(domain->NewVerticesContainer()), std::vector<int>{});
  EXPECT_EQ(entity->NewElementsContainer(), nullptr);
  K().topology.mapping.faceTriangles.erase(1);
  QORMshTopoFace* face = nullptr;
  // The entity can still be fetched, since the face record exists; the lost triangle set matters
  // only when the elements are selected.
  TopoFaceContainer(K(), 0, false).Get(QORMshTopoFaceIndex(1), face);
  const Held<QORMshTopoFace> heldFace(face);
  EXPECT_EQ(face->NewElementsContainer(), nullptr);
}

// ---- the debug file over the real objects

// "vertices N" then "type T: N (tags ...)" per element type, of any host mesh.
std::vector<std::string> Summary(const QORIMshMesh& mesh) {
  // Each type's line holds its tags in listing order, as in "type 1: 43 0", and the map sorts the
  // lines by type. Indices and vertex ids are left out because the cube's vertex numbers 1, 4, 6,
  // 7 have gaps, while a converted mesh numbers by position. A null vertex container shows as -1.
  std::vector<std::string> out;
  const Held<QORMshVerticesContainer> vertices(mesh.NewVerticesContainer());
  out.push_back("vertices " + std::to_string(vertices ? vertices->Size() : -1));
  const Held<QORMshElementsContainer> elements(mesh.NewElementsContainer());
  std::map<int, std::string> byType;
  if (elements) {
    for (auto it = elements->Begin(); !(it == elements->End()); ++it) {
      QORMshElement e;
      elements->Get(it.GetIndex(), e);
      byType[e.type] += " " + std::to_string(e.tag);
    }
  }
  for (const auto& [type, tags] : byType) out.push_back("type " + std::to_string(type) + ":" + tags);
  return out;
}

TEST_F(OutputMeshObjectsTest, TheDebugFileHoldsWhatTheObjectsContainersList) {
  test::ScratchDirectory dir("output_mesh_objects");
  const Held<QORIMshMesh> all(new MeshAll(K(), false, false, false, 0));
  const std::string file = dir.Prefix("all.meshb");
  // The file writer takes a MeshExport while the holder has the host interface type, hence the
  // downcast; the object behind it is a MeshAll.
  WriteMeshObjectFile(static_cast<const MeshExport&>(*all), file.c_str());
  // The mesh read back is owned by the test, which releases it once the comparison is done.
  QORMshMesh* back = ReadGammaMesh(file);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Summary(*back), (std::vector<std::string>{"vertices 4", "type 1: 43 0", "type 3: 41 42", "type 7: 45"}));
  EXPECT_EQ(Summary(*all), Summary(*back));
  back->Release();

  // A mesh whose element container is null still gets a file, holding its one vertex.
  const Held<QORIMshMesh> vertex(new MeshVertex(K(), 50));
  const std::string vertexFile = dir.Prefix("vertex.meshb");
  WriteMeshObjectFile(static_cast<const MeshExport&>(*vertex), vertexFile.c_str());
  QORMshMesh* vertexBack = ReadGammaMesh(vertexFile);
  ASSERT_NE(vertexBack, nullptr);
  EXPECT_EQ(Summary(*vertexBack), std::vector<std::string>{"vertices 1"});
  vertexBack->Release();

  // A polygon over triangle 1: a type-0 element cannot be converted.
  const int polygon[5] = {1, 4, 6, 7, 5};
  // The polygon is added to the kernel after the mesh object was made. Containers are built from
  // the kernel's state at the time of the call, so the next write through the same object meets
  // it.
  const int p = KernelMesh::NewSurfaceComplex(K(), 2, polygon, 5);
  const int one = 1;
  ASSERT_EQ(KernelMesh::SetSurfaceComplexTriangles(K(), p, &one, 1), 0);
  const std::string refused = dir.Prefix("polygon.meshb");
  WriteMeshObjectFile(static_cast<const MeshExport&>(*all), refused.c_str());
  EXPECT_FALSE(std::filesystem::exists(refused));
  // A count of one also shows that the two earlier writes reported no failure.
  EXPECT_EQ(capture.Count("pid -  : QORIMshMesh conversion failed ..."), 1);
}

}  // namespace
}  // namespace kyt::kernel
