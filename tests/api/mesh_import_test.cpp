// The import of host meshes into a master kernel: kernel entities and the frame, the
// imported-tetrahedron records, topology records and tags, the declared domains, and the
// refusals of inconsistent meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "QORIMshKYTCore.h"
#include "bridge/bridge.hpp"
#include "bridge/bridge_fixture.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/mesh/element_types.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/queries/entity_queries.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "host/mesh/mesh.h"
#include "support/mesh_validator.hpp"

namespace kyt::kernel::test {
namespace {

using Helper = QORIMshKYTCore<0>::helper;
using VI = QORMshVertexIndex;
using EI = QORMshElementIndex;

// A vertex container over records given as they are, duplicates included: the entry at
// position p (1-based) has container index p.
class RawVertices : public QORMshVerticesContainer {
 public:
  explicit RawVertices(std::vector<QORMshVertex> records) : records_(std::move(records)) {}
  // Indices start at 1, so the end lies one past the size: three records give 4, and an empty
  // container gives 1.
  Iterator End() const override { return Iterator(VI(static_cast<std::int32_t>(records_.size()) + 1), this); }
  std::int32_t Size() const override { return static_cast<std::int32_t>(records_.size()); }
  // Copies the record into the caller's object and returns that object. The index is not checked
  // and must lie between 1 and Size().
  QORMshVertex& Get(VI index, QORMshVertex& record) const override {
    return record = records_[static_cast<std::size_t>(index.Value() - 1)];
  }
  VI Next(VI index) const override { return VI(index.Value() + 1); }

 private:
  std::vector<QORMshVertex> records_;
};

// A mesh whose vertex container lists its records as given.
class RawVertexMesh : public QORMshMesh {
 public:
  std::vector<QORMshVertex> raw;
  // The container receives its own copy of the records, so raw must be filled before the import
  // asks for a container.
  QORMshVerticesContainer* NewVerticesContainer() const override { return new RawVertices(raw); }
};

// All imports of one test go into the same bridge b, so counts and records add up from one mesh to
// the next within a test.
class MeshImportTest : public BridgeFixture {
 protected:
  // The parameter takes the internal number; 5 is the one stored for public version 4.
  MeshImportTest() { b.params.version.Set(5); }

  int Import(QORIMshMesh* mesh) { return Helper::ImportMeshWork(b, mesh); }
  // A mesh that lives as long as the bridge that keeps its address.
  template <class M = QORMshMesh>
  M& NewMesh() {
    // The mesh's address serves as a key in the bridge's maps. Holding each mesh by pointer keeps
    // that address fixed when the vector grows.
    meshes_.push_back(std::make_unique<M>());
    return static_cast<M&>(*meshes_.back());
  }

  // The unit tetrahedron's corners and the vertex (1, 1, 1) beyond its slanted face.
  static void AddFiveVertices(QORMshMesh& m) {
    const double p[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (int i = 0; i < 5; ++i) m.AddVertex(VI(i + 1), p[i][0], p[i][1], p[i][2]);
  }
  // Triangles are numbered from 1, as in every kernel number used here; the arrays behind them
  // start at 0, hence the t - 1 elsewhere.
  std::array<int, 3> Corners(int t) const {
    const int* v = TriangleVertices(b.mesh, t);
    return {v[0], v[1], v[2]};
  }
  // Translates a host vertex index into the kernel vertex made for it. It throws when the mesh has
  // no frame or the index was not mapped.
  int Kernel(QORMshMesh& m, int index) const { return b.meshFrames.at(&m).vertices.at(static_cast<std::uint32_t>(index)); }
  // Returns -1 when the table of that side does not exist, which keeps this case apart from 0, a
  // side without a domain.
  int SideDomain(int side, int t) const {
    return b.mesh.triangleSideDomains[side] != nullptr ? b.mesh.triangleSideDomains[side][t - 1] : -1;
  }

 private:
  std::vector<std::unique_ptr<QORMshMesh>> meshes_;
};

TEST(ElementTypesTest, VertexCountsOfTheCodes) {
  // Indexed by type code. Code 0 and codes outside the table count no vertices, so an unknown
  // element gives an empty vertex range instead of reading past the record.
  const int expected[15] = {0, 2, 3, 3, 6, 4, 9, 4, 10, 8, 27, 6, 18, 5, 14};
  for (int code = 0; code <= 14; ++code) EXPECT_EQ(ElementVertexCount(code), expected[code]) << code;
  for (const int code : {-1, 15, 100}) EXPECT_EQ(ElementVertexCount(code), 0) << code;
  QORMshElement record;
  record.type = 4;
  EXPECT_EQ(ElementVerticesEnd(record) - record.vertices, 6);
  record.type = 99;
  EXPECT_EQ(ElementVerticesEnd(record), record.vertices);
}

TEST_F(MeshImportTest, QuadraticTriangleGivesItsCornersOnly) {
  QORMshMesh& m = NewMesh();
  // The six points lie on one line, so the triangle has no area: the import goes by connectivity
  // and does not refuse it.
  for (int i = 1; i <= 6; ++i) m.AddVertex(VI(i), i, 0, 0);
  m.AddElement(EI(7), 4, 0, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(Import(&m), 1);

  // Only the corners 1 to 3 become kernel vertices; the mid-side vertices 4 to 6 are absent from
  // the frame as well.
  EXPECT_EQ(b.mesh.vertexCount, 3);
  const Frame& frame = b.meshFrames.at(&m);
  EXPECT_EQ(frame.vertices.size(), 3u);
  for (int mid = 4; mid <= 6; ++mid) EXPECT_FALSE(frame.vertices.contains(static_cast<std::uint32_t>(mid)));
  ASSERT_EQ(b.mesh.triangleCount, 1);
  EXPECT_EQ(Corners(1), (std::array<int, 3>{Kernel(m, 1), Kernel(m, 2), Kernel(m, 3)}));
  EXPECT_NE(b.mesh.triangleFlags[0] & kTriangleFromCad, 0);
  // The frame maps the host element index 7 to the first kernel triangle.
  EXPECT_EQ(frame.KernelTriangle(7), 1);
  for (int v = 1; v <= 3; ++v) {
    EXPECT_EQ(KernelMesh::VertexKind(b, v), kKindSurface);
    EXPECT_NE(b.mesh.vertexFlags[v - 1] & kVertexUntouched, 0);
  }
  EXPECT_MESH_VALID(b);
}

TEST_F(MeshImportTest, QuadrangleGivesTwoTrianglesAndOneSurfaceComplex) {
  QORMshMesh& m = NewMesh();
  // Indices with gaps show that vertices are found by their index and not by their position in the
  // mesh.
  for (int i = 1; i <= 4; ++i) m.AddVertex(VI(10 * i), i & 1, i >> 1, 0);
  m.AddElement(EI(1), 5, 0, {10, 20, 30, 40});
  Import(&m);

  const int a = Kernel(m, 10), bb = Kernel(m, 20), c = Kernel(m, 30), d = Kernel(m, 40);
  ASSERT_EQ(b.mesh.triangleCount, 2);
  // The quadrangle is cut along the diagonal from its first to its third vertex. Both halves keep
  // its direction of travel.
  EXPECT_EQ(Corners(1), (std::array<int, 3>{a, bb, c}));
  EXPECT_EQ(Corners(2), (std::array<int, 3>{a, c, d}));
  ASSERT_TRUE(KernelMesh::HasSurfaceComplexes(b));
  EXPECT_EQ(KernelMesh::GetSurfaceComplexKind(b, 1), 1);
  // Both halves carry the number of the same complex, which is what still ties them together as
  // one quadrangle.
  EXPECT_EQ(b.mesh.triangleSurfaceComplex[0], 1);
  EXPECT_EQ(b.mesh.triangleSurfaceComplex[1], 1);
  // One host element gave two triangles, so the frame holds no element-to-triangle entry, and the
  // halves lack the kTriangleFromCad flag that an imported triangle gets.
  EXPECT_TRUE(b.meshFrames.at(&m).triangles.empty());
  EXPECT_EQ(b.mesh.triangleFlags[0] & kTriangleFromCad, 0);
  EXPECT_MESH_VALID(b);
}

TEST_F(MeshImportTest, TetrahedraBecomeRecordsAndLeaveNoTetrahedron) {
  // The unit tetrahedron split at its centre (vertex 6) into four, one face a triangle.
  QORMshMesh& m = NewMesh();
  AddFiveVertices(m);
  m.AddVertex(VI(6), 0.25, 0.25, 0.25);
  m.AddElement(EI(1), 3, 0, {1, 2, 3});
  // Each row joins one face of the outer tetrahedron to the centre. The first row's face is also
  // the triangle added above.
  const int tetrahedra[4][4] = {{1, 2, 3, 6}, {1, 2, 4, 6}, {1, 3, 4, 6}, {2, 3, 4, 6}};
  for (int t = 0; t < 4; ++t) {
    m.AddElement(EI(10 + t), 7, 0, {tetrahedra[t][0], tetrahedra[t][1], tetrahedra[t][2], tetrahedra[t][3]});
  }
  Import(&m);

  EXPECT_FALSE(KernelMesh::HasTetrahedra(b));
  ASSERT_EQ(b.importedVolumeElements.size(), 4u);
  const Frame& frame = b.meshFrames.at(&m);
  // The number is the 1-based position in importedVolumeElements, not a tetrahedron of the kernel
  // mesh, which has none: host elements 10 to 13 give 1 to 4.
  for (int t = 0; t < 4; ++t) EXPECT_EQ(frame.KernelTetrahedron(static_cast<std::uint32_t>(10 + t)), t + 1);
  // Untagged tetrahedra share one default domain.
  const int domain = b.importedVolumeElements[0].domainId;
  for (const ImportedVolumeElement& e : b.importedVolumeElements) EXPECT_EQ(e.domainId, domain);
  ASSERT_TRUE(TopoModel::IsValidTopoDomainIndex(b, domain));
  EXPECT_TRUE(TopoModel::IsDomainImplicit(b, domain));
  // Each record names its vertices by the handles of (index, mesh).
  for (int t = 0; t < 4; ++t) {
    for (int c = 0; c < 4; ++c) {
      // The same handle must be reached three ways: from the registry's key, from the record's
      // corner, and from vertexTracking at the kernel vertex. A mismatch would cut the record off
      // from its kernel vertex.
      const int handle = b.meshRegistry.vertexIndexHandles.at(VertexIndexKey{VI(tetrahedra[t][c]), &m}).id;
      EXPECT_EQ(b.importedVolumeElements[t].vertexKey[c], handle);
      EXPECT_EQ(b.vectors.vertexTracking.at(Kernel(m, tetrahedra[t][c]) - 1), handle);
    }
  }
  // The centre is a volume vertex; the corners lie on the hull, whose faces the rebuilt
  // tables made surface triangles.
  EXPECT_EQ(KernelMesh::VertexKind(b, Kernel(m, 6)), kKindVolume);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(KernelMesh::VertexKind(b, Kernel(m, i)), kKindSurface);
  EXPECT_TRUE(KernelMesh::IsBrepMode(b));
  EXPECT_MESH_VALID(b);
}

TEST_F(MeshImportTest, TaggedTetrahedraFallIntoTheImplicitDomainOfTheirTag) {
  QORMshMesh& m = NewMesh();
  AddFiveVertices(m);
  // The two tetrahedra share the face 2, 3, 4 and the tag 9, so they must end in one domain.
  m.AddElement(EI(1), 7, 9, {1, 2, 3, 4});
  m.AddElement(EI(2), 7, 9, {2, 3, 4, 5});
  Import(&m);
  ASSERT_EQ(b.importedVolumeElements.size(), 2u);
  const int domain = b.importedVolumeElements[0].domainId;
  EXPECT_EQ(b.importedVolumeElements[1].domainId, domain);
  const TopoRecord& record = b.topology.topoDomains[domain - 1];
  EXPECT_TRUE(record.flags[kDomainImplicit]);
  // A record's ref is a 1-based position in importedTags, with 0 for no tag, so it is checked
  // before ref - 1 is used as an index. Each entry pairs the tag's handle with the tag itself.
  ASSERT_TRUE(KernelMesh::IsValidImportedTagIndex(b, record.ref));
  EXPECT_EQ(b.importedTags[record.ref - 1].second, 9);
  EXPECT_EQ(b.importedTags[record.ref - 1].first, b.meshRegistry.HandleOfTag(9).id);
}

TEST_F(MeshImportTest, TaggedVerticesGetTopologyVerticesOfTheirOwn) {
  QORMshMesh& m = NewMesh();
  m.AddVertex(VI(1), 0, 0, 0, 4);
  m.AddVertex(VI(2), 1, 0, 0, 4);
  m.AddVertex(VI(3), 0, 1, 0);
  m.AddElement(EI(1), 3, 0, {1, 2, 3});
  Import(&m);
  // Unlike topological faces, vertices with an equal tag do not share a record: both carry tag 4,
  // yet each gets its own topology vertex. Only the tag is stored once, so the first one's ref is
  // 1. An untagged vertex gets none, shown as 0.
  const int first = KernelMesh::GetVertexTopoVertex(b, Kernel(m, 1));
  const int second = KernelMesh::GetVertexTopoVertex(b, Kernel(m, 2));
  EXPECT_NE(first, 0);
  EXPECT_NE(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(KernelMesh::GetVertexTopoVertex(b, Kernel(m, 3)), 0);
  EXPECT_EQ(b.importedTags.size(), 1u);
  EXPECT_EQ(b.topology.topoVertices[first - 1].ref, 1);
}

TEST_F(MeshImportTest, TopologicalFacesWithOneTagShareOneRecord) {
  QORMshMesh& m = NewMesh();
  AddFiveVertices(m);
  m.AddElement(EI(1), 3, 6, {1, 2, 3});
  m.AddTopoFace(QORMshTopoFaceIndex(1), 6);
  m.AddTopoFace(QORMshTopoFaceIndex(2), 6);
  m.AddTopoFace(QORMshTopoFaceIndex(3), 0);
  Import(&m);
  // Every topological face gets a handle, even where two of them share a record: three handles,
  // two records.
  EXPECT_EQ(b.meshRegistry.topoFaceHandles.size(), 3u);
  // The tagged two share one record; the untagged one has its own, without ref.
  ASSERT_EQ(b.topology.topoFaces.size(), 2u);
  // The shared record keeps the handle of the first face that brought the tag.
  EXPECT_EQ(b.topology.topoFaces[0].originalId,
            b.meshRegistry.topoFaceHandles.at(TopoFaceIndexKey{QORMshTopoFaceIndex(1), &m}).id);
  EXPECT_EQ(b.topology.topoFaces[1].ref, 0);
  // The triangle of tag 6 is on the shared record.
  EXPECT_EQ(KernelMesh::GetTriangleTopoFace(b, 1), 1);
  EXPECT_MESH_VALID(b);
}

// Inconsistent meshes, each refused with its text; what came before the refusal stays.
TEST_F(MeshImportTest, RefusesInconsistentMeshes) {
  {
    QORMshMesh& m = NewMesh();
    AddFiveVertices(m);
    // Elements are taken in order, so the edge and the triangle are already in the kernel when the
    // eight-vertex element of type 9 is refused. The counts of 1 hold only because this block is
    // the first to import into the bridge.
    m.AddElement(EI(1), 1, 0, {1, 2});
    m.AddElement(EI(2), 3, 0, {1, 2, 3});
    m.AddElement(EI(3), 9, 0, {1, 2, 3, 4, 5, 1, 2, 3});
    ExpectThrows<ImportException>([&] { Import(&m); }, "Element type is not supported for import");
    EXPECT_EQ(b.mesh.edgeCount, 1);
    EXPECT_EQ(b.mesh.triangleCount, 1);
    EXPECT_MESH_VALID(b);
  }
  {
    RawVertexMesh& m = NewMesh<RawVertexMesh>();
    // Index 1 appears twice with different coordinates. The raw container passes the duplicate on
    // unchanged, so the import itself has to notice it.
    m.raw = {QORMshVertex{1, {0, 0, 0}, 0}, QORMshVertex{2, {1, 0, 0}, 0}, QORMshVertex{1, {0, 1, 0}, 0}};
    ExpectThrows<ImportException>([&] { Import(&m); }, "QORIMshMesh vertices are corrupted");
    EXPECT_MESH_VALID(b);
  }
  {
    QORMshMesh& m = NewMesh();
    AddFiveVertices(m);
    // No vertex has index 77, so the triangle refers to nothing.
    m.AddElement(EI(1), 3, 0, {1, 2, 77});
    ExpectThrows<ImportException>([&] { Import(&m); }, "QORIMshMesh elements are corrupted");
    EXPECT_MESH_VALID(b);
  }
  {
    QORMshMesh& m = NewMesh();
    m.AddVertex(VI(1), 0, 0, 0);
    m.AddTopoFace(QORMshTopoFaceIndex(1), 0);
    // The first import succeeds, and the second is refused for the mesh itself, whose content is
    // sound; hence the different exception type.
    EXPECT_NO_THROW(Import(&m));
    ExpectThrows<BridgeException>([&] { Import(&m); }, "Mesh already imported");
  }
}

TEST_F(MeshImportTest, DeclaredDomainsOfQuadranglesOrOfEdgesOnlyAreRefused) {
  {
    QORMshMesh& m = NewMesh();
    AddFiveVertices(m);
    // A quadrangle is accepted as an element, as the test of its two triangles shows, but not as
    // part of a domain's boundary.
    m.AddElement(EI(1), 5, 0, {1, 2, 5, 3});
    m.AddTopoDomain(QORMshTopoDomainIndex(1), 3);
    m.AddDomainElement(QORMshTopoDomainIndex(1), EI(1), QORMshElement::kAsStored);
    ExpectThrows<ImportException>([&] { Import(&m); },
                                  "Element type is not supported to define a topological domain");
  }
  {
    QORMshMesh& m = NewMesh();
    AddFiveVertices(m);
    // An edge is not refused for its type here, but it has no sides, so the domain is left without
    // a surface that bounds it.
    m.AddElement(EI(1), 1, 0, {1, 2});
    m.AddTopoDomain(QORMshTopoDomainIndex(1), 3);
    m.AddDomainElement(QORMshTopoDomainIndex(1), EI(1), QORMshElement::kAsStored);
    ExpectThrows<ImportException>(
        [&] { Import(&m); },
        "A QORMshDomain must contain at least one oriented surface element to properly define a topological domain");
  }
  {
    QORMshMesh& m = NewMesh();
    AddFiveVertices(m);
    m.AddElement(EI(1), 3, 0, {1, 2, 3});
    m.AddTopoDomain(QORMshTopoDomainIndex(1), 3);
    // The type is right, but without an orientation nothing says on which side of the triangle the
    // domain lies.
    m.AddDomainElement(QORMshTopoDomainIndex(1), EI(1), QORMshElement::kNoOrientation);
    ExpectThrows<ImportException>([&] { Import(&m); },
                                  "Element orientation is not supported to define a topological domain");
  }
  EXPECT_MESH_VALID(b);
}

// Orientation 1 puts the domain on a triangle's first side, 2 on its second; a domain of
// tag 0 gives its triangles the record made for it.
TEST_F(MeshImportTest, DeclaredDomainsGiveTheSidesOfTheirTriangles) {
  QORMshMesh& m = NewMesh();
  AddFiveVertices(m);
  m.AddElement(EI(1), 3, 0, {1, 2, 3});
  m.AddElement(EI(2), 3, 0, {2, 3, 5});
  m.AddTopoDomain(QORMshTopoDomainIndex(1), 0);
  m.AddTopoDomain(QORMshTopoDomainIndex(2), 8);
  // Triangle 1 has domain 1 on its first side and nothing on its second. Triangle 2 separates the
  // two domains: reversed for domain 1, which takes its second side, and as stored for domain 2,
  // which takes its first.
  m.AddDomainElement(QORMshTopoDomainIndex(1), EI(1), QORMshElement::kAsStored);
  m.AddDomainElement(QORMshTopoDomainIndex(1), EI(2), QORMshElement::kReversed);
  m.AddDomainElement(QORMshTopoDomainIndex(2), EI(2), QORMshElement::kAsStored);
  Import(&m);

  ASSERT_EQ(b.topology.topoDomains.size(), 2u);
  // Records follow the order of declaration. The domain of tag 0 has ref 0 and is recognised by
  // the handle in its originalId.
  const int untagged = 1, tagged = 2;
  EXPECT_EQ(b.topology.topoDomains[untagged - 1].originalId,
            b.meshRegistry.domainHandles.at(TopoDomainIndexKey{QORMshTopoDomainIndex(1), &m}).id);
  EXPECT_EQ(b.topology.topoDomains[untagged - 1].ref, 0);
  EXPECT_NE(b.topology.topoDomains[tagged - 1].ref, 0);
  EXPECT_TRUE(KernelMesh::IsBrepMode(b));
  EXPECT_EQ(SideDomain(0, 1), untagged);
  EXPECT_EQ(SideDomain(1, 1), 0);
  EXPECT_EQ(SideDomain(0, 2), tagged);
  EXPECT_EQ(SideDomain(1, 2), untagged);
  EXPECT_MESH_VALID(b);
}

TEST_F(MeshImportTest, DebugDeepLogsTheRegistrationsOfIndicesAndTags) {
  DebugDeepOn();
  QORMshMesh& m = NewMesh();
  AddFiveVertices(m);
  m.AddElement(EI(1), 7, 0, {1, 2, 3, 4});
  m.AddTopoFace(QORMshTopoFaceIndex(3), 12);
  Import(&m);
  // Handles are looked up after the import because the expected lines contain them. An index is
  // logged together with its mesh's handle, a tag on its own.
  const int mesh = b.meshRegistry.HandleOfMesh(&m).id;
  const int face = b.meshRegistry.topoFaceHandles.at(TopoFaceIndexKey{QORMshTopoFaceIndex(3), &m}).id;
  const int vertex = b.meshRegistry.vertexIndexHandles.at(VertexIndexKey{VI(2), &m}).id;
  const int tag = b.meshRegistry.HandleOfTag(12).id;
  const std::vector<std::string> lines = Lines();
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("Registering QORMshTopoFaceIndex <3," + std::to_string(mesh) + "> : " + std::to_string(face)));
  EXPECT_TRUE(has("Registering QORMshVertexIndex <2," + std::to_string(mesh) + "> : " + std::to_string(vertex)));
  EXPECT_TRUE(has("Registering QORMshTag <12> : " + std::to_string(tag)));
  // Level 2: gone under the normal verbosity.
  b.params.verbose.Set(kVerboseNormal);
  // Drops the lines of the first import, so that the loop below sees only those of the second.
  capture.Clear();
  QORMshMesh& other = NewMesh();
  other.AddVertex(VI(1), 0, 0, 0);
  // The second mesh also has a topological face; without one there would be no registration to
  // stay silent about, and the check would prove nothing.
  other.AddTopoFace(QORMshTopoFaceIndex(1), 0);
  Import(&other);
  // A search from the right limited to position 0 tests whether the line begins with the text.
  for (const std::string& line : Lines()) EXPECT_EQ(line.rfind("Registering QORMshTopoFaceIndex", 0), std::string::npos);
}

}  // namespace
}  // namespace kyt::kernel::test
