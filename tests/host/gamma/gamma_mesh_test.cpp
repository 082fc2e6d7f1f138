// Gamma files in and out of host meshes: numbering, tags, orientation, refusals, and the
// round trip of the files our own kernel tools write.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/debug/debug_fixture.hpp"
#include "host/gamma/gamma_mesh.h"
#include "host/mesh/mesh.h"
#include "host/mesh/status.h"
#include "host/tarnvelt/gamma_reader.h"
#include "host/tarnvelt/tarnvelt.h"
#include "support/host_mesh_snapshot.hpp"
#include "support/per_test_folder.hpp"
#include "tools/point_insertion.hpp"

namespace {

using kyt::test::HostMeshSnapshot;
using kyt::test::SnapshotMesh;
using tarnvelt_gamma::GammaKind;
using tarnvelt_gamma::GammaMesh;
using tarnvelt_gamma::ReadGammaFile;

// Checks the conversion between Gamma files and host meshes in both directions, using tarnvelt's
// reader and writer as the independent reference. Tests of reading write a small text file, load
// it and compare a snapshot; tests of writing build a mesh by hand and inspect the file through
// ReadGammaFile. The round-trip helper joins both directions and is run on files from the kernel
// tools. Meshes are reference counted, so a test takes what it needs from a mesh and then calls
// Release. Files go to the fixture's folder through PathOf.
class GammaMeshTest : public kyt::test::PerTestFolder {
 protected:
  GammaMeshTest() : PerTestFolder("host_gamma") {}

  void WriteText(const std::string& file, const std::string& text) const { std::ofstream(PathOf(file)) << text; }

  // The snapshot is used after the mesh is released, so it has to hold its own copy of the data.
  static HostMeshSnapshot ReadSnapshot(const std::string& path) {
    QORMshMesh* m = ReadGammaMesh(path);
    HostMeshSnapshot s = SnapshotMesh(*m);
    m->Release();
    return s;
  }

  // Reads `path`, writes it back in both forms and reads those: every copy shows the
  // same vertices and elements, and the coordinates are those of the original file.
  void ExpectStableRoundTrip(const std::string& path) {
    const GammaMesh file = ReadGammaFile(path);
    QORMshMesh* first = ReadGammaMesh(path);
    const HostMeshSnapshot a = SnapshotMesh(*first);
    // The sizes must agree before the loop, which indexes the snapshot and the file's flat
    // coordinate array by the same v.
    ASSERT_EQ(static_cast<int>(a.vertices.size()), file.VertexCount());
    for (int v = 0; v < file.VertexCount(); ++v) {
      // Coordinates lie in one flat array, three per vertex: vertex 2 (0-based), component 1 is at
      // position 7. The comparison is exact, with no tolerance.
      for (int c = 0; c < 3; ++c) ASSERT_EQ(a.vertices[v].coordinates[c], file.coordinates[3 * v + c]);
    }
    for (const char* ext : {".mesh", ".meshb"}) {
      SCOPED_TRACE(ext);
      const std::string again = PathOf(std::string("again") + ext);
      ASSERT_EQ(WriteGammaMesh(*first, again), 0);
      // The copy is compared with the first mesh rather than with the file, because reading has
      // already dropped the vertex references and renumbered the elements.
      const HostMeshSnapshot b = ReadSnapshot(again);
      EXPECT_EQ(b.vertices, a.vertices);
      EXPECT_EQ(b.elements, a.elements);
    }
    first->Release();
  }
};

TEST_F(GammaMeshTest, ReadNumbersElementsByKindAndKeepsRefsAsTags) {
  // The blocks stand in the file from hexahedra down to edges, the reverse of the order expected
  // below. An element number taken from the file position would therefore fail.
  WriteText("all.mesh",
            "MeshVersionFormatted 2\nDimension 3\nVertices\n9\n"
            "0 0 0 1\n1 0 0 2\n0 1 0 3\n0 0 1 4\n1 1 0 5\n1 0 1 6\n0 1 1 7\n1 1 1 8\n2 2 2 9\n"
            "Hexahedra\n1\n1 2 3 4 5 6 7 8 -1\n"
            "Prisms\n1\n1 2 3 4 5 6 60\n"
            "Pyramids\n1\n1 2 3 4 5 50\n"
            "Tetrahedra\n2\n1 2 3 4 40\n2 3 4 9 41\n"
            "Quadrilaterals\n1\n1 2 5 3 30\n"
            "Triangles\n2\n1 2 3 20\n2 3 4 0\n"
            "Edges\n1\n1 9 -7\nEnd\n");
  const HostMeshSnapshot s = ReadSnapshot(PathOf("all.mesh"));
  ASSERT_EQ(s.vertices.size(), 9u);
  for (std::size_t v = 0; v < s.vertices.size(); ++v) {
    EXPECT_EQ(s.vertices[v].index, static_cast<int>(v) + 1);
    EXPECT_EQ(s.vertices[v].tag, 0) << "vertex references are dropped";
  }
  EXPECT_EQ(s.vertices[8].coordinates[2], 2.0);
  struct Expected {
    std::int32_t type;
    std::int32_t tag;
    std::vector<std::int32_t> ids;
  };
  // Each row is type code, tag and vertex ids, in the order of element numbers 1 to 9. Numbering
  // goes by kind, not by type code: the pyramid (13) comes before the prism (11), and the
  // hexahedron (9) comes last. Within a kind the file order stays, so the triangle tagged 20
  // precedes the one tagged 0.
  const std::vector<Expected> expected = {
      {1, -7, {1, 9}},       {3, 20, {1, 2, 3}},        {3, 0, {2, 3, 4}},           {5, 30, {1, 2, 5, 3}},
      {7, 40, {1, 2, 3, 4}}, {7, 41, {2, 3, 4, 9}},     {13, 50, {1, 2, 3, 4, 5}},   {11, 60, {1, 2, 3, 4, 5, 6}},
      {9, -1, {1, 2, 3, 4, 5, 6, 7, 8}}};
  ASSERT_EQ(s.elements.size(), expected.size());
  for (std::size_t e = 0; e < expected.size(); ++e) {
    SCOPED_TRACE(e);
    EXPECT_EQ(s.elements[e].index, static_cast<int>(e) + 1);
    EXPECT_EQ(s.elements[e].type, expected[e].type);
    EXPECT_EQ(s.elements[e].tag, expected[e].tag);
    EXPECT_EQ(s.elements[e].orientation, 0);
    // VerticesEnd bounds the ids that belong to the element's type; comparing up to it checks
    // their number as well as their values.
    EXPECT_EQ(std::vector<std::int32_t>(s.elements[e].vertices, s.elements[e].VerticesEnd()), expected[e].ids);
  }
  // A negative reference must come through the getter as the same value converted to QORMshTag.
  EXPECT_EQ(s.elements[0].GetTag(), static_cast<QORMshTag>(-7));
  for (const auto& kind : s.topo) EXPECT_TRUE(kind.empty());
}

TEST_F(GammaMeshTest, ReadRefusesAnUnreadableFile) {
  EXPECT_THROW(ReadGammaMesh(PathOf("missing.meshb")), tarnvelt_gamma::GammaMeshError);
  // The header announces two vertices but only one line follows, so the file ends inside the
  // block.
  WriteText("bad.mesh", "MeshVersionFormatted 2\nDimension 3\nVertices\n2\n0 0 0 0\n");
  EXPECT_THROW(ReadGammaMesh(PathOf("bad.mesh")), std::runtime_error);
}

// Which corner order each element of a record comes out with.
TEST_F(GammaMeshTest, WriteReversesOrientedSurfaceElementsAndKeepsCorners) {
  auto* m = new QORMshMesh;
  // Mesh indices run from 101 to 110 while the file counts from 1, so each corner must be
  // translated: 103 is written as 3. The tags 1001 to 1010 become the vertex references.
  for (int v = 1; v <= 10; ++v) m->AddVertex(QORMshVertexIndex(100 + v), v, 2 * v, 3 * v, 1000u + v);
  struct Row {
    std::int32_t type;
    QORMshElement::Orientation orientation;
    std::vector<std::int32_t> ids;
    GammaKind kind;
    std::vector<int> written;  // Gamma vertex numbers
  };
  // Orientation 2 reverses the corners of surface elements only: a triangle 101 102 103 is written
  // 3 2 1, while the tetrahedron and the edge with orientation 2 keep their order. Types 4, 6, 8
  // and 2 carry extra nodes that are left out: the six ids of type 4 give three corners, the nine
  // of type 6 give four.
  const std::vector<Row> rows = {
      {3, 2, {101, 102, 103}, GammaKind::kTriangles, {3, 2, 1}},
      {3, 1, {101, 102, 103}, GammaKind::kTriangles, {1, 2, 3}},
      {4, 2, {101, 102, 103, 104, 105, 106}, GammaKind::kTriangles, {3, 2, 1}},
      {4, 0, {101, 102, 103, 104, 105, 106}, GammaKind::kTriangles, {1, 2, 3}},
      {5, 2, {101, 102, 103, 104}, GammaKind::kQuadrilaterals, {4, 3, 2, 1}},
      {6, 2, {101, 102, 103, 104, 105, 106, 107, 108, 109}, GammaKind::kQuadrilaterals, {4, 3, 2, 1}},
      {6, 1, {101, 102, 103, 104, 105, 106, 107, 108, 109}, GammaKind::kQuadrilaterals, {1, 2, 3, 4}},
      {7, 2, {101, 102, 103, 104}, GammaKind::kTetrahedra, {1, 2, 3, 4}},
      {8, 0, {101, 102, 103, 104, 105, 106, 107, 108, 109, 110}, GammaKind::kTetrahedra, {1, 2, 3, 4}},
      {2, 2, {101, 102, 103}, GammaKind::kEdges, {1, 2}},
  };
  std::int32_t index = 50;
  for (const Row& r : rows) {
    QORMshElement e;
    e.type = r.type;
    // The index is advanced first and then stored, giving 53, 56, 59 and so on. The tag repeats
    // it, so a reference in the file identifies the element it came from; the check loop below
    // must step in the same way.
    e.index = index += 3;
    e.SetOrientation(r.orientation);
    e.tag = static_cast<std::int32_t>(index);
    std::copy(r.ids.begin(), r.ids.end(), e.vertices);
    m->AddElement(e);
  }
  const std::string path = PathOf("oriented.meshb");
  ASSERT_EQ(WriteGammaMesh(*m, path), 0);
  m->Release();
  const GammaMesh g = ReadGammaFile(path);
  ASSERT_EQ(g.VertexCount(), 10);
  EXPECT_EQ(g.vertexRefs[0], 1001);
  // Position 29 is the last component of the tenth vertex, which was set to 3 * 10.
  EXPECT_EQ(g.coordinates[3 * 9 + 2], 30.0);
  int seen[tarnvelt_gamma::kGammaKindCount] = {};
  index = 50;
  for (const Row& r : rows) {
    index += 3;
    const auto& block = g.Of(r.kind);
    // The file groups elements by kind, so a row is found by counting the earlier rows of its
    // kind. The third row, a type 4 triangle, has k = 2, and with width 3 its corners are at
    // positions 6 to 8 of the block.
    const int k = seen[static_cast<int>(r.kind)]++;
    const int width = tarnvelt_gamma::kGammaKinds[static_cast<int>(r.kind)].verticesPerElement;
    // Checked before the slice below, which would otherwise run past the end of the block.
    ASSERT_LT(k, block.Count());
    EXPECT_EQ(std::vector<int>(block.vertices.begin() + width * k, block.vertices.begin() + width * (k + 1)), r.written)
        << "type " << r.type << " orientation " << r.orientation;
    EXPECT_EQ(block.refs[k], index);
  }
}

// The tag function replaces the elements' tags by what it says for each index; the rest
// of the file is what the plain writer gives.
TEST_F(GammaMeshTest, WriteTakesTagsFromTheTagFunction) {
  auto* m = new QORMshMesh;
  for (int v = 1; v <= 4; ++v) m->AddVertex(QORMshVertexIndex(v), v, v * v, 0);
  m->AddElement(QORMshElementIndex(3), 3, 5, {1, 2, 3});
  m->AddElement(QORMshElementIndex(8), 7, 7, {1, 2, 3, 4});
  std::vector<std::int32_t> asked;
  // The function gets the element's index in the mesh, not its position in the file: the
  // tetrahedron with index 8 is the first of its block and still gets 800. Returning e.tag keeps
  // the triangle's 5.
  const int written = WriteGammaMesh(*m, PathOf("tagged.meshb"), [&](std::int32_t index, const QORMshElement& e) {
    asked.push_back(index);
    return e.type == 7 ? index * 100 : e.tag;
  });
  ASSERT_EQ(written, 0);
  ASSERT_EQ(WriteGammaMesh(*m, PathOf("plain.meshb")), 0);
  m->Release();
  // Both elements are asked about once each, and the second write, which has no function, adds
  // nothing.
  EXPECT_EQ(asked, (std::vector<std::int32_t>{3, 8}));
  const GammaMesh tagged = ReadGammaFile(PathOf("tagged.meshb"));
  const GammaMesh plain = ReadGammaFile(PathOf("plain.meshb"));
  EXPECT_EQ(tagged.Of(GammaKind::kTriangles).refs, plain.Of(GammaKind::kTriangles).refs);
  EXPECT_EQ(tagged.Of(GammaKind::kTetrahedra).refs, (std::vector<int>{800}));
  EXPECT_EQ(plain.Of(GammaKind::kTetrahedra).refs, (std::vector<int>{7}));
  EXPECT_EQ(tagged.Of(GammaKind::kTetrahedra).vertices, plain.Of(GammaKind::kTetrahedra).vertices);
}

// The streamed writer gives, byte for byte, the file of tarnvelt's in-memory mesh filled
// with the same numbering (what the writer did before it streamed): kinds given out of file
// order, a reversed triangle, a quadratic element, dense and sparse vertex indices.
TEST_F(GammaMeshTest, StreamedWriteGivesTheBytesOfTheInMemoryMeshWriter) {
  // Binary mode keeps line ends untranslated, so the comparison covers the bytes as they are on
  // disk.
  const auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::vector<std::vector<std::int32_t>> indexSets = {{1, 2, 3, 4, 5, 6}, {5, 9, 100000, 7, 3, 2}};
  for (const std::vector<std::int32_t>& ids : indexSets) {
    auto* m = new QORMshMesh;
    // Values such as 0.1 * v and v * v / 3.0 have no short exact decimal form, so a difference in
    // how numbers are printed would show in the text file.
    for (int v = 0; v < 6; ++v) m->AddVertex(QORMshVertexIndex(ids[v]), 0.1 * v, v * v / 3.0, -v, 40 + v);
    // Turns the file's vertex numbers into mesh indices. With the sparse set, numbers 5 and 6
    // become indices 3 and 2, and the writer has to turn them back into 5 and 6.
    const auto at = [&](std::initializer_list<int> numbers) {
      std::vector<std::int32_t> out;
      for (const int n : numbers) out.push_back(ids[n - 1]);
      return out;
    };
    m->AddElement(QORMshElementIndex(1), 7, 11, at({1, 2, 3, 4}));
    m->AddElement(QORMshElementIndex(2), 3, 12, at({1, 2, 3}));
    m->AddElement(QORMshElementIndex(3), 1, 13, at({5, 6}));
    QORMshElement reversed;
    reversed.type = 3;
    reversed.index = 4;
    reversed.tag = 14;
    reversed.SetOrientation(QORMshElement::kReversed);
    // The temporary vector lives until the end of this statement, long enough for the copy. Its
    // corners 2 5 6 must be written as 6 5 2, which is tri2 below.
    std::copy_n(at({2, 5, 6}).begin(), 3, reversed.vertices);
    m->AddElement(reversed);
    // Of the ten nodes only the four corners 2 3 4 5 reach the file, which is tetra2 below.
    m->AddElement(QORMshElementIndex(5), 8, 15, at({2, 3, 4, 5, 6, 1, 2, 3, 4, 5}));
    m->AddElement(QORMshElementIndex(6), 11, 16, at({1, 2, 3, 4, 5, 6}));

    tarnvelt_context_t* context = tarnvelt_context_new();
    tarnvelt_mesh_t* t = tarnvelt_mesh_new_in_memory(context);
    ASSERT_EQ(tarnvelt_mesh_set_vertex_count(t, 6), TARNVELT_STATUS_OK);
    for (int v = 0; v < 6; ++v) {
      const double xyz[3] = {0.1 * v, v * v / 3.0, static_cast<double>(-v)};
      tarnvelt_mesh_set_vertex_coordinates(t, v + 1, xyz);
      tarnvelt_mesh_set_vertex_tag(t, v + 1, 40 + v);
    }
    const int tetra1[4] = {1, 2, 3, 4}, tetra2[4] = {2, 3, 4, 5}, tri1[3] = {1, 2, 3}, tri2[3] = {6, 5, 2};
    const int edge[2] = {5, 6}, prism[6] = {1, 2, 3, 4, 5, 6};
    // For each kind the count is set before the entries, which are numbered from 1. They must
    // follow the order in which the host mesh got its elements of that kind: triangles 12 then 14,
    // tetrahedra 11 then 15.
    tarnvelt_mesh_set_edge_count(t, 1);
    tarnvelt_mesh_set_edge_vertices(t, 1, edge);
    tarnvelt_mesh_set_edge_tag(t, 1, 13);
    tarnvelt_mesh_set_triangle_count(t, 2);
    tarnvelt_mesh_set_triangle_vertices(t, 1, tri1);
    tarnvelt_mesh_set_triangle_tag(t, 1, 12);
    tarnvelt_mesh_set_triangle_vertices(t, 2, tri2);
    tarnvelt_mesh_set_triangle_tag(t, 2, 14);
    tarnvelt_mesh_set_tetrahedron_count(t, 2);
    tarnvelt_mesh_set_tetrahedron_vertices(t, 1, tetra1);
    tarnvelt_mesh_set_tetrahedron_tag(t, 1, 11);
    tarnvelt_mesh_set_tetrahedron_vertices(t, 2, tetra2);
    tarnvelt_mesh_set_tetrahedron_tag(t, 2, 15);
    tarnvelt_mesh_set_prism_count(t, 1);
    tarnvelt_mesh_set_prism_vertices(t, 1, prism);
    tarnvelt_mesh_set_prism_tag(t, 1, 16);

    for (const char* ext : {".mesh", ".meshb"}) {
      // The third index tells the sets apart: 3 in the dense one, 100000 in the sparse one.
      SCOPED_TRACE(std::string(ext) + (ids[2] == 3 ? " dense" : " sparse"));
      const std::string streamed = PathOf(std::string("streamed") + ext), stored = PathOf(std::string("stored") + ext);
      ASSERT_EQ(WriteGammaMesh(*m, streamed), 0);
      ASSERT_EQ(tarnvelt_mesh_write_mesh(t, stored.c_str()), TARNVELT_STATUS_OK);
      EXPECT_EQ(bytes(streamed), bytes(stored));
      // Two files that could not be opened would both read as empty and compare equal; the size
      // check rules that out.
      EXPECT_GT(bytes(streamed).size(), 100u);
    }
    // The mesh was made from the context, so it is deleted first.
    tarnvelt_mesh_delete(t);
    tarnvelt_context_delete(context);
    m->Release();
  }
}

TEST_F(GammaMeshTest, WriteRefusesWhatItCannotWriteAndLeavesNoFile) {
  struct Case {
    const char* name;
    std::int32_t type;
    std::vector<std::int32_t> ids;
    const char* file;
  };
  // A node that would never be written is still checked: in the type 4 case the corners 1 2 3
  // exist and only the extra node 98 is missing, yet the write must fail.
  const std::vector<Case> cases = {
      {"type 0", 0, {}, "t0.meshb"},
      {"type outside the table", 15, {}, "t15.meshb"},
      {"corner missing from the vertices", 3, {1, 2, 99}, "corner.meshb"},
      {"extra vertex missing from the vertices", 4, {1, 2, 3, 1, 2, 98}, "extra.meshb"},
      {"unknown extension", 3, {1, 2, 3}, "t.txt"},
  };
  for (const Case& c : cases) {
    auto* m = new QORMshMesh;
    for (int v = 1; v <= 3; ++v) m->AddVertex(QORMshVertexIndex(v), v, 0, 0);
    // A valid edge comes first in each mesh, so the element refused is not the only content and a
    // file holding just the edge would be noticed.
    m->AddElement(QORMshElementIndex(1), 1, 0, {1, 2});
    QORMshElement e;
    e.type = c.type;
    e.index = 2;
    std::copy(c.ids.begin(), c.ids.end(), e.vertices);
    m->AddElement(e);
    EXPECT_NE(WriteGammaMesh(*m, PathOf(c.file)), 0) << c.name;
    EXPECT_FALSE(std::filesystem::exists(PathOf(c.file))) << c.name;
    m->Release();
  }
  // An empty mesh is not an error: the write succeeds and the file reads back with no vertices.
  auto* bare = new QORIMshMesh;
  EXPECT_EQ(WriteGammaMesh(*bare, PathOf("bare.mesh")), 0);
  EXPECT_EQ(ReadGammaFile(PathOf("bare.mesh")).VertexCount(), 0);
  bare->Release();
}

TEST_F(GammaMeshTest, DelaunayInsertionOutputSurvivesTheRoundTrip) {
  kyt::tools::BoxInsertion insertion;
  const kyt::tools::InsertionReport r = insertion.Run(kyt::tools::RandomPoints(300, 17));
  // The insertion must have taken in all 300 points, or the file would not be the mesh this test
  // means to check.
  ASSERT_EQ(r.failedIndex, -1);
  ASSERT_EQ(r.inserted, 300);
  const std::string path = PathOf("delaunay.mesh");
  insertion.WriteMesh(path);
  const GammaMesh g = ReadGammaFile(path);
  // Compares the file with the tool's own report first; the round trip alone would also pass on a
  // file that had lost tetrahedra.
  ASSERT_EQ(g.Of(GammaKind::kTetrahedra).Count(), r.tetrahedra);
  ExpectStableRoundTrip(path);
}

TEST_F(GammaMeshTest, DebugMeshFileSurvivesTheRoundTrip) {
  auto k = kyt::kernel::testing::TaggedCube();
  const std::string path = PathOf("debug.meshb");
  kyt::kernel::KernelMesh::WriteMeshFile(*k, path.c_str(), false, true, 1, true, true, 1);
  const GammaMesh g = ReadGammaFile(path);
  // Without these two checks a file with no elements would pass the round trip trivially.
  ASSERT_GT(g.Of(GammaKind::kTriangles).Count(), 0);
  ASSERT_GT(g.Of(GammaKind::kTetrahedra).Count(), 0);
  ExpectStableRoundTrip(path);
  // The element tags of the file are those of the host mesh.
  const HostMeshSnapshot s = ReadSnapshot(path);
  std::vector<int> refs;
  // The references are joined in the order in which reading numbers the kinds, so position e
  // matches element e + 1. A file with elements of a further kind would fail the size check below.
  for (const GammaKind kind : {GammaKind::kEdges, GammaKind::kTriangles, GammaKind::kTetrahedra}) {
    refs.insert(refs.end(), g.Of(kind).refs.begin(), g.Of(kind).refs.end());
  }
  ASSERT_EQ(s.elements.size(), refs.size());
  for (std::size_t e = 0; e < refs.size(); ++e) EXPECT_EQ(s.elements[e].tag, refs[e]);
}

}  // namespace
