// The element and vertex containers of the output meshes, and the selections that fill
// them, on a hand-built kernel in TETRA mode.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cad/output/mesh_containers.hpp"
#include "cad/containers_cube.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/message_capture.hpp"

namespace kyt::kernel {
namespace {

using EI = QORMshElementIndex;
using VI = QORMshVertexIndex;

struct ContainerReleaser {
  void operator()(const QORMshBase* c) const noexcept { c->Release(); }
};
using Elements = std::unique_ptr<MeshElementContainer, ContainerReleaser>;
using Vertices = std::unique_ptr<MeshVertexContainer, ContainerReleaser>;

// What a container lists, one entry per element: "type index tag orientation : ids".
std::vector<std::string> Listed(const MeshElementContainer& c) {
  std::vector<std::string> out;
  for (auto it = c.Begin(); !(it == c.End()); ++it) {
    QORMshElement e;
    c.Get(it.GetIndex(), e);
    std::string line = std::to_string(e.type) + " " + std::to_string(e.index) + " " + std::to_string(e.tag) + " " +
                       std::to_string(e.orientation) + " :";
    for (int i = 0; i < QORMshElementVertexCount(e.type); ++i) line += " " + std::to_string(e.vertices[i]);
    out.push_back(line);
  }
  return out;
}

std::vector<int> VertexIds(const MeshVertexContainer& c) {
  std::vector<int> out;
  for (auto it = c.Begin(); !(it == c.End()); ++it) out.push_back(it.GetIndex().Value());
  return out;
}

// The hand-built cube of containers_cube.hpp.
class MeshContainersTest : public ::testing::Test {
 protected:
  MeshContainersTest() {
    capture.Attach(K());
    test::BuildContainersCube(K());
  }
  Kernel& K() { return *kernel; }
  Elements NewElements(int tetras = 0, int triangles = 0, int edges = 0) {
    return Elements(new MeshElementContainer(K(), tetras, triangles, edges));
  }
  // E = 2 edges and T = 3 triangles come before the tetrahedra.
  static constexpr int kE = 2, kT = 3;

  std::unique_ptr<Kernel> kernel = test::NewKernel();
  test::MessageCapture capture;
};

TEST_F(MeshContainersTest, ThePlainWholeModelFollowsTheMarksAndTheOptions) {
  Elements all = NewElements();
  all->SelectAll(false, false);
  // No tetrahedron of the infinite domain, none of domain 3 (not to keep), no implicit
  // triangle without face; the implicit face keeps its own tag.
  EXPECT_EQ(Listed(*all), (std::vector<std::string>{"1 1 43 0 : 1 4", "1 2 0 0 : 6 7", "3 3 41 0 : 1 4 6",
                                                    "3 4 42 0 : 1 4 7", "7 6 45 0 : 1 4 7 6"}));
  EXPECT_EQ(all->Size(), 5);

  K().topology.toKeepTopologyValid = false;
  Elements unfiltered = NewElements();
  unfiltered->SelectAll(true, true);
  unfiltered->SetImplicitFaceTag(9);
  const std::vector<std::string> listed = Listed(*unfiltered);
  ASSERT_EQ(listed.size(), 10u);
  EXPECT_EQ(listed[3], "3 4 9 0 : 1 4 7");  // the implicit face's tag replaced
  EXPECT_EQ(listed[4], "3 5 0 0 : 2 3 5");  // the implicit triangle without face
  EXPECT_EQ(listed[6], "7 7 0 0 : 2 1 6 4");  // domain 3 once a mark is clear

  const Vertices vertices(new MeshVertexContainer(K(), all.release(), 0));
  EXPECT_EQ(VertexIds(*vertices), (std::vector<int>{1, 4, 6, 7}));
}

TEST_F(MeshContainersTest, TheConsolidatedWholeModelListsEachFaceTriangleOnce) {
  ASSERT_EQ(KernelMesh::RequestFaceMarks(K()), 0);
  Elements all = NewElements();
  all->SelectAllConsolidated(false, false);
  // Tetrahedra of the finite inserted domains; the faces of the original domain 2 and of
  // the infinite one: triangles 1 and 2 (each reached twice) with their edge 1.
  EXPECT_EQ(all->Tetras().count, 2);
  EXPECT_EQ(all->Triangles().count, 2);
  EXPECT_EQ(all->Edges().count, 1);
}

TEST_F(MeshContainersTest, TheDomainSelectionOrientsItsTrianglesAgainstItsTetrahedra) {
  Elements domain = NewElements(TopoModel::MappedTetraCount(K(), 2));
  domain->SelectDomain(2, true, true, false, false);
  // Tetrahedron 1 is stored (1, 4, 7, 6): triangle 2 follows its face 4 in the table's
  // order, triangle 1 its face 3 reversed.
  EXPECT_EQ(Listed(*domain), (std::vector<std::string>{"1 1 43 0 : 1 4", "1 2 0 0 : 6 7", "3 3 41 2 : 1 4 6",
                                                       "3 4 42 1 : 1 4 7", "7 6 45 0 : 1 4 7 6"}));
  Elements excluded = NewElements();
  excluded->SelectDomain(3, true, false, false, false);
  EXPECT_EQ(excluded->Size(), 0);  // not to keep, all marks valid
}

TEST_F(MeshContainersTest, FaceEdgeAndVertexSelections) {
  Elements face = NewElements(1, TopoModel::MappedTriangleCount(K(), 1), TopoModel::MappedTriangleCount(K(), 1));
  face->SelectTopoFace(1, true, false);
  // The sides (4, 6) and (6, 1) have no kernel edge; (1, 4) has edge 1.
  EXPECT_EQ(Listed(*face), (std::vector<std::string>{"1 1 43 0 : 1 4", "3 3 41 0 : 1 4 6"}));
  Elements edge = NewElements(1, 1, TopoModel::MappedEdgeCount(K(), 1));
  edge->SelectTopoEdge(1, false);
  EXPECT_EQ(Listed(*edge), (std::vector<std::string>{"1 1 43 0 : 1 4"}));

  K().mesh.domainsValid = 0;
  for (const int v : {1, 2}) {
    const Vertices vertex(new MeshVertexContainer(K(), 10));
    vertex->SelectTopoVertex(v, true);
    // Vertex 2's record is not to keep: left out whatever the marks.
    EXPECT_EQ(VertexIds(*vertex), v == 1 ? std::vector<int>{1} : std::vector<int>{}) << v;
  }
}

TEST_F(MeshContainersTest, MappedCountsAndMissingEntitySets) {
  EXPECT_EQ(TopoModel::MappedTetraCount(K(), 1), 1);  // three tetrahedra: 3 / 4 + 1
  const int orphan = TopoModel::NewTopoDomain(K(), nullptr, nullptr, true, false, false);
  EXPECT_EQ(TopoModel::MappedTetraCount(K(), orphan), 1);  // no representative
  TopologyMapping& m = K().topology.mapping;
  m.domainTetras[1] = {1, 2, 3, 4, 5, 6, 7};
  m.domainTetras[2] = {8, 9, 10, 11, 12};
  m.domainRoots.emplace(orphan, 1);
  m.domainRoots.emplace(orphan, 2);
  EXPECT_EQ(TopoModel::MappedTetraCount(K(), orphan), 4);  // 12 / 4 + 1
  m.domainTetras.erase(1);
  EXPECT_THROW(TopoModel::MappedTetraCount(K(), orphan), std::out_of_range);
  EXPECT_THROW(NewElements()->SelectDomain(orphan, true, false, true, true), std::out_of_range);
}

TEST_F(MeshContainersTest, IndexSpaceAndIteration) {
  const int end = kE + kT + 5 + 1;
  Elements empty = NewElements();
  EXPECT_EQ(empty->Begin().GetIndex(), EI(end));
  EXPECT_EQ(empty->End().GetIndex(), EI(end));
  EXPECT_EQ(empty->Size(), 0);
  const Vertices noVertices(new MeshVertexContainer(K(), 0));
  EXPECT_EQ(noVertices->Begin().GetIndex(), VI(9));

  Elements tetras = NewElements();
  tetras->AddTetra(4);
  tetras->AddTetra(2);
  EXPECT_EQ(tetras->Next(EI(0)), EI(kE + kT + 4));
  EXPECT_EQ(tetras->Next(EI(kE + kT + 4)), EI(kE + kT + 2));
  EXPECT_EQ(tetras->Next(EI(kE + kT + 2)), EI(end));
  EXPECT_EQ(tetras->Next(EI(kE + kT + 3)), EI(end));  // not in the set

  Elements oriented = NewElements();
  oriented->AddOrientedTriangle(1, 1);
  oriented->AddOrientedTriangle(1, -1);
  oriented->AddOrientedTriangle(2, -1);
  EXPECT_EQ(Listed(*oriented), (std::vector<std::string>{"3 3 41 1 : 1 4 6", "3 4 42 2 : 1 4 7"}));

  // Vertices: the caller's units and the tag of the topological vertex.
  K().mesh.normFactor[0] = K().mesh.normFactor[1] = K().mesh.normFactor[2] = 2.0;
  K().mesh.normOffset[0] = K().mesh.normOffset[1] = K().mesh.normOffset[2] = 1.0;
  double* c8 = K().mesh.coordinates + 3 * 7;
  c8[0] = c8[1] = c8[2] = 3.0;
  const Vertices vertices(new MeshVertexContainer(K(), 0));
  QORMshVertex v;
  vertices->Get(VI(8), v);
  EXPECT_EQ(std::vector<double>(v.coordinates, v.coordinates + 3), (std::vector<double>{1.0, 1.0, 1.0}));
  EXPECT_EQ(vertices->Get(VI(1), v).tag, 44);
  EXPECT_EQ(vertices->Get(VI(2), v).tag, 0);  // ref 0
  EXPECT_EQ(vertices->Get(VI(3), v).tag, 0);  // no topological vertex
}

// Next remembers where the last walk step was: asked in any order, for indices of every set,
// for one it does not hold or the same one twice, it answers as a look-up would.
TEST_F(MeshContainersTest, NextAnswersAnyIndexWhateverWasAskedBefore) {
  const int end = kE + kT + 5 + 1;
  Elements elements = NewElements();
  elements->AddEdge(2);
  elements->AddTriangle(3);
  elements->AddTriangle(1);
  elements->AddTetra(4);
  elements->AddTetra(2);
  elements->AddTetra(5);
  const int t4 = kE + kT + 4, t2 = kE + kT + 2, t5 = kE + kT + 5;
  const std::vector<std::pair<int, int>> asked = {
      {0, 2},         {2, kE + 3},     {kE + 3, kE + 1}, {kE + 1, t4}, {t4, t2}, {t2, t5},  {t5, end},
      {t4, t2},       {t4, t2},        {t5, end},        {t2, t5},     {kE + 1, t4}, {kE + 3, kE + 1},
      {kE + 2, end},  {t2, t5},        {kE + kT + 3, end}, {t4, t2},   {2, kE + 3},  {1, end}, {t2, t5}};
  for (const auto& [index, next] : asked) {
    EXPECT_EQ(elements->Next(EI(index)), EI(next)) << "after " << index;
  }

  const Vertices vertices(new MeshVertexContainer(K(), 0));
  vertices->AddVertex(6);
  vertices->AddVertex(2);
  vertices->AddVertex(7);
  const std::vector<std::pair<int, int>> walked = {{0, 6}, {6, 2}, {2, 7}, {7, 9}, {6, 2}, {6, 2},
                                                   {3, 9}, {7, 9}, {2, 7}, {-1, 9}, {2, 7}};
  for (const auto& [index, next] : walked) {
    EXPECT_EQ(vertices->Next(VI(index)), VI(next)) << "after " << index;
  }
}

TEST_F(MeshContainersTest, ComplexesReadAsTheirElement) {
  const int polygon[5] = {2, 3, 8, 7, 5};
  const int p = KernelMesh::NewSurfaceComplex(K(), 2, polygon, 5);
  const int three = 3;
  ASSERT_EQ(KernelMesh::SetSurfaceComplexTriangles(K(), p, &three, 1), 0);
  Elements c = NewElements();
  c->AddTriangle(3);
  EXPECT_EQ(Listed(*c), (std::vector<std::string>{"0 5 0 0 :"}));
  const Vertices vertices(new MeshVertexContainer(K(), c.release(), 0));
  EXPECT_EQ(VertexIds(*vertices), (std::vector<int>{2, 3, 8, 7, 5}));
}

// A quadrangle over triangles 1 and 2 and a hexahedron over tetrahedra 1 and 2: the
// consolidated selection lists both triangles, each reading as the quadrangle, and a
// selection takes a volume complex by its first tetrahedron only.
TEST_F(MeshContainersTest, QuadranglesAndHexahedraReadAsTheWholeComplex) {
  const int cycle[4] = {6, 1, 7, 4};
  const int q = KernelMesh::NewSurfaceComplex(K(), 1, cycle, 4);
  const int pair[2] = {1, 2};
  ASSERT_EQ(KernelMesh::SetSurfaceComplexTriangles(K(), q, pair, 2), 0);
  const int corners[8] = {1, 2, 4, 3, 5, 6, 8, 7};
  const int h = KernelMesh::NewComplex(K(), 3, corners, 8);
  ASSERT_EQ(KernelMesh::SetComplexTetras(K(), h, pair, 2), 0);
  ASSERT_EQ(KernelMesh::RequestFaceMarks(K()), 0);

  Elements consolidated = NewElements();
  consolidated->SelectAllConsolidated(false, false);
  const std::vector<std::string> listed = Listed(*consolidated);
  EXPECT_EQ(std::vector<std::string>(listed.begin() + 1, listed.end()),
            (std::vector<std::string>{"5 3 41 0 : 6 1 7 4", "5 4 42 0 : 6 1 7 4", "9 6 45 0 : 1 2 4 3 5 6 8 7"}));

  K().topology.toKeepTopologyValid = false;
  Elements all = NewElements();
  all->SelectAll(true, true);
  // One quadrangle (by triangle 1), one hexahedron (by tetrahedron 1), then tetrahedra 3 to 5.
  EXPECT_EQ(all->Triangles().count, 2);  // the quadrangle and the implicit triangle
  EXPECT_EQ(all->Tetras().count, 4);
}

// Indices outside the index space, or a complex that cannot be read, give the all-zero
// record and read nothing past the kernel's arrays.
TEST_F(MeshContainersTest, OutOfRangeIndicesAndUnreadableComplexesGiveEmptyRecords) {
  Elements c = NewElements();
  for (const int i : {0, -1, kE + kT + 5 + 1, INT_MAX}) {
    QORMshElement e;
    e.type = 99;
    EXPECT_EQ(c->Get(EI(i), e), QORMshElement{}) << i;
  }
  const Vertices vertices(new MeshVertexContainer(K(), 0));
  for (const int v : {0, -1, 9}) {
    QORMshVertex r;
    r.tag = 99;
    EXPECT_EQ(vertices->Get(VI(v), r), QORMshVertex{}) << v;
  }

  // A polyhedron of eleven vertices: reading it grows the scratch list of ten.
  for (int i = 0; i < 3; ++i) test::AddVertex(K(), 2 + i, 2, 2, kKindSurface);
  const int ids[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const int h = KernelMesh::NewComplex(K(), 4, ids, 11);
  const int five = 5;
  ASSERT_EQ(KernelMesh::SetComplexTetras(K(), h, &five, 1), 0);
  const int index = kE + kT + 5;
  QORMshElement e;
  {
    Elements fresh = NewElements();
    const ScopedAllocFailure failing(1);
    fresh->Get(EI(index), e);
  }
  EXPECT_EQ(e, QORMshElement{});
  NewElements()->Get(EI(index), e);
  EXPECT_EQ(e.index, index);
  EXPECT_EQ(e.type, 0);
}

TEST(NextTriangleStampTest, RestartsPastTheLimit) {
  std::unique_ptr<Kernel> k = test::NewKernel();
  for (int i = 0; i < 3; ++i) test::AddVertex(*k, i, i == 1, 0, kKindSurface);
  test::AddTriangle(*k, 1, 2, 3);
  EXPECT_EQ(KernelMesh::NextTriangleStamp(*k), 0);
  ASSERT_EQ(KernelMesh::RequestFaceMarks(*k), 0);
  k->mesh.triangleMarks[0] = 7;
  k->mesh.triangleStamp = 2000000001;
  EXPECT_EQ(KernelMesh::NextTriangleStamp(*k), 1);
  EXPECT_EQ(k->mesh.triangleMarks[0], 0);
}

}  // namespace
}  // namespace kyt::kernel
