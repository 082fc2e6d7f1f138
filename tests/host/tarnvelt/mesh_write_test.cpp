// An in-memory mesh written as .mesh and .meshb reads back unchanged.
#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "tarnvelt_fixture.hpp"

namespace kyt::test::tarnvelt {
namespace {

void ExpectSameMesh(const GammaMesh& read, const SampleMesh& s) {
  EXPECT_EQ(read.dimension, 3);
  ASSERT_EQ(read.VertexCount(), s.VertexCount());
  ASSERT_EQ(read.coordinates.size(), s.coordinates.size());
  for (std::size_t i = 0; i < s.coordinates.size(); ++i) {
    // Bitwise: a lost sign of zero or a rounded last digit is a fault.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read.coordinates[i]), std::bit_cast<std::uint64_t>(s.coordinates[i]))
        << "coordinate " << i << ": read " << read.coordinates[i] << ", wrote " << s.coordinates[i];
  }
  EXPECT_EQ(read.vertexRefs, s.vertexTags);
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    const GammaElements& block = read.Of(kKinds[k].kind);
    EXPECT_EQ(block.vertices, s.vertices[k]) << kKinds[k].name;
    EXPECT_EQ(block.refs, s.tags[k]) << kKinds[k].name;
  }
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class MeshWriteTest : public TempDirTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MeshWriteTest, EveryKindReadsBackWithCountsCoordinatesVerticesAndTags) {
  const SampleMesh sample = MakeSample();
  MeshHandle h;
  ASSERT_NE(h.mesh, nullptr);
  Fill(h.mesh, sample);

  // The getters give back what was set.
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    int count = -1;
    ASSERT_EQ(kKinds[k].getCount(h.mesh, &count), TARNVELT_STATUS_OK);
    ASSERT_EQ(count, static_cast<int>(sample.tags[k].size())) << kKinds[k].name;
    for (int e = 1; e <= count; ++e) {
      std::vector<int> ids(kKinds[k].width);
      int tag = 0;
      ASSERT_EQ(kKinds[k].getVertices(h.mesh, e, ids.data()), TARNVELT_STATUS_OK);
      ASSERT_EQ(kKinds[k].getTag(h.mesh, e, &tag), TARNVELT_STATUS_OK);
      EXPECT_EQ(ids, std::vector<int>(sample.vertices[k].begin() + kKinds[k].width * (e - 1),
                                      sample.vertices[k].begin() + kKinds[k].width * e));
      EXPECT_EQ(tag, sample.tags[k][e - 1]);
    }
  }

  const std::string path = PathOf(std::string("sample") + GetParam());
  ASSERT_EQ(tarnvelt_mesh_write_mesh(h.mesh, path.c_str()), TARNVELT_STATUS_OK);
  const GammaMesh read = ReadGammaFile(path);
  ExpectSameMesh(read, sample);
  if (read.binary) {
    EXPECT_EQ(read.version, 3);
    EXPECT_FALSE(read.bigEndian);
  } else {
    EXPECT_EQ(read.version, 2);
  }
}

TEST_P(MeshWriteTest, RewritingReplacesTheWholeFile) {
  const std::string path = PathOf(std::string("twice") + GetParam());
  {
    MeshHandle big;
    Fill(big.mesh, MakeSample());
    ASSERT_EQ(tarnvelt_mesh_write_mesh(big.mesh, path.c_str()), TARNVELT_STATUS_OK);
  }
  SampleMesh small;
  small.coordinates = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  small.vertexTags = {8, 9};
  small.vertices[0] = {2, 1};
  small.tags[0] = {5};
  MeshHandle h;
  Fill(h.mesh, small);
  ASSERT_EQ(tarnvelt_mesh_write_mesh(h.mesh, path.c_str()), TARNVELT_STATUS_OK);
  ExpectSameMesh(ReadGammaFile(path), small);
}

TEST_P(MeshWriteTest, EmptyMeshWritesAValidFile) {
  const std::string path = PathOf(std::string("empty") + GetParam());
  MeshHandle h;
  for (const KindApi& kind : kKinds) ASSERT_EQ(kind.setCount(h.mesh, 0), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_write_mesh(h.mesh, path.c_str()), TARNVELT_STATUS_OK);
  ExpectSameMesh(ReadGammaFile(path), SampleMesh{});
}

INSTANTIATE_TEST_SUITE_P(Forms, MeshWriteTest, ::testing::Values(".mesh", ".meshb"),
                         [](const auto& info) { return std::string(info.param[5] == 'b' ? "Binary" : "Ascii"); });

using MeshLayoutTest = TempDirTest;

// The binary header and keyword chain of a small file, byte for byte: byte-order mark,
// version 3, then each keyword with the absolute position of the next one (int64).
TEST_F(MeshLayoutTest, BinaryFileIsVersionThreeLittleEndianWithChainedPositions) {
  MeshHandle h;
  const double origin[3] = {0.5, 0.0, -2.0};
  const int edge[2] = {1, 1};
  ASSERT_EQ(tarnvelt_mesh_set_vertex_count(h.mesh, 1), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_set_vertex_coordinates(h.mesh, 1, origin), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_set_edge_count(h.mesh, 1), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_set_edge_vertices(h.mesh, 1, edge), TARNVELT_STATUS_OK);
  const std::string path = PathOf("layout.meshb");
  ASSERT_EQ(tarnvelt_mesh_write_mesh(h.mesh, path.c_str()), TARNVELT_STATUS_OK);

  const std::string bytes = FileBytes(path);
  auto i32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + b])) << (8 * b);
    return static_cast<std::int32_t>(v);
  };
  auto i64 = [&](std::size_t at) {
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(i32(at))) |
           (static_cast<std::int64_t>(i32(at + 4)) << 32);
  };
  // 8 header + 16 Dimension + (16 + 28) Vertices + (16 + 12) Edges + 12 End.
  ASSERT_EQ(bytes.size(), 108u);
  EXPECT_EQ(i32(0), 1);
  EXPECT_EQ(i32(4), 3);
  EXPECT_EQ(i32(8), 3);    // Dimension
  EXPECT_EQ(i64(12), 24);  // next keyword
  EXPECT_EQ(i32(20), 3);
  EXPECT_EQ(i32(24), 4);   // Vertices
  EXPECT_EQ(i64(28), 68);
  EXPECT_EQ(i32(36), 1);
  EXPECT_EQ(i32(68), 5);   // Edges
  EXPECT_EQ(i64(72), 96);
  EXPECT_EQ(i32(96), 54);  // End, next position 0
  EXPECT_EQ(i64(100), 0);
}

TEST_F(MeshLayoutTest, AsciiFileUsesKeywordsAndCountsOnTheirOwnLines) {
  MeshHandle h;
  const double p[3] = {0.1, -2.0, 1e-300};
  const int tri[3] = {1, 1, 1};
  ASSERT_EQ(tarnvelt_mesh_set_vertex_count(h.mesh, 1), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_set_vertex_coordinates(h.mesh, 1, p), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_set_vertex_tag(h.mesh, 1, -4), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_set_triangle_count(h.mesh, 1), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_set_triangle_vertices(h.mesh, 1, tri), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_set_triangle_tag(h.mesh, 1, 12), TARNVELT_STATUS_OK);
  const std::string path = PathOf("layout.mesh");
  ASSERT_EQ(tarnvelt_mesh_write_mesh(h.mesh, path.c_str()), TARNVELT_STATUS_OK);
  EXPECT_EQ(FileBytes(path),
            "MeshVersionFormatted 2\n\nDimension 3\n\nVertices\n1\n0.1 -2 1e-300 -4\n\nTriangles\n1\n1 1 1 12\n\nEnd\n");
}

TEST(MeshStore, CountChangesKeepEntriesAndZeroNewOnes) {
  MeshHandle h;
  const int first[4] = {1, 2, 3, 4};
  ASSERT_EQ(tarnvelt_mesh_set_tetrahedron_count(h.mesh, 1), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_set_tetrahedron_vertices(h.mesh, 1, first), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_set_tetrahedron_tag(h.mesh, 1, 9), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_set_tetrahedron_count(h.mesh, 3), TARNVELT_STATUS_OK);
  int ids[4] = {-1, -1, -1, -1};
  int tag = -1;
  ASSERT_EQ(tarnvelt_mesh_get_tetrahedron_vertices(h.mesh, 1, ids), TARNVELT_STATUS_OK);
  EXPECT_EQ(std::vector<int>(ids, ids + 4), (std::vector<int>{1, 2, 3, 4}));
  ASSERT_EQ(tarnvelt_mesh_get_tetrahedron_vertices(h.mesh, 3, ids), TARNVELT_STATUS_OK);
  EXPECT_EQ(std::vector<int>(ids, ids + 4), (std::vector<int>{0, 0, 0, 0}));
  ASSERT_EQ(tarnvelt_mesh_get_tetrahedron_tag(h.mesh, 3, &tag), TARNVELT_STATUS_OK);
  EXPECT_EQ(tag, 0);
  ASSERT_EQ(tarnvelt_mesh_set_tetrahedron_count(h.mesh, 1), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_get_tetrahedron_tag(h.mesh, 1, &tag), TARNVELT_STATUS_OK);
  EXPECT_EQ(tag, 9);
  EXPECT_EQ(tarnvelt_mesh_get_tetrahedron_tag(h.mesh, 2, &tag), TARNVELT_STATUS_BAD_ARGUMENT);
}

// A mesh and a CAD handle stay usable after their context is deleted (the kernel deletes
// its CAD description before its context, but other owners need not).
TEST_F(MeshLayoutTest, MeshAndCadOutliveTheirContext) {
  tarnvelt_context_t* context = tarnvelt_context_new();
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(tarnvelt_context_set_mesh_memory_limit(context, 1 << 20), TARNVELT_STATUS_OK);
  tarnvelt_mesh_t* mesh = tarnvelt_mesh_new_in_memory(context);
  tarnvelt_cad_t* cad = tarnvelt_cad_new(context);
  ASSERT_NE(mesh, nullptr);
  ASSERT_NE(cad, nullptr);
  ASSERT_EQ(tarnvelt_context_delete(context), TARNVELT_STATUS_OK);

  Fill(mesh, MakeSample());
  const std::string path = PathOf("orphan.meshb");
  EXPECT_EQ(tarnvelt_mesh_write_mesh(mesh, path.c_str()), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_mesh_set_vertex_count(mesh, 1 << 20), TARNVELT_STATUS_OUT_OF_MEMORY)
      << "the context's limit still applies";
  EXPECT_EQ(tarnvelt_cad_delete(cad), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_mesh_delete(mesh), TARNVELT_STATUS_OK);
}

}  // namespace
}  // namespace kyt::test::tarnvelt
