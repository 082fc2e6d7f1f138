// An in-memory mesh written as .mesh and .meshb reads back unchanged.
#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>

#include "host/tarnvelt/gamma_stream.h"
#include "tarnvelt_fixture.hpp"

namespace kyt::test::tarnvelt {
namespace {

void ExpectSameMesh(const GammaMesh& read, const SampleMesh& s) { ExpectSameSample(FromGamma(read), s); }

std::string FileBytes(const std::string& path) {
  // Binary mode prevents newline translation, which would spoil the byte comparisons on platforms
  // that do it.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A streamed source of one triangle and two tetrahedra over four vertices, whose walks can
// be made to hand out other entities than its counts say.
struct StreamSample final : tarnvelt_gamma::GammaSource {
  // The defaults agree with each other: one element of kind 1, two of kind 3 and four vertices.
  // Nothing ties `counts` to `kinds` or `vertexCount` to the walk, so a test can break one of them
  // alone.
  int vertexCount = 4;
  std::array<int, 7> counts{0, 1, 0, 2, 0, 0, 0};
  std::vector<int> kinds = {1, 3, 3};  // of the elements walked, in order

  int VertexCount() const override { return vertexCount; }
  void WalkVertices(const VertexSink& sink) const override {
    // Hands out four vertices whatever vertexCount says, so setting that to 3 or 5 makes the
    // announcement false.
    for (int v = 0; v < 4; ++v) {
      const double xyz[3] = {double(v), double(v * v), 0.5};
      sink(xyz, v);
    }
  }
  int ElementCount(int kind) const override { return counts[kind]; }
  void WalkElements(const ElementSink& sink) const override {
    const int ids[4] = {1, 2, 3, 4};
    // Every element gets the same four ids and the reference 7, so only the sequence of kinds
    // matters to the tests.
    for (const int kind : kinds) sink(kind, ids, 7);
  }
};

TEST_F(TempDirTest, StreamedSourceThatBreaksItsCountsWritesNothingAndKeepsTheOldFile) {
  for (const char* ext : {".mesh", ".meshb"}) {
    const std::string path = PathOf(std::string("streamed") + ext);
    // A consistent source must succeed first. It shows that the later refusals come from the
    // altered values, and it leaves the old file that they must not touch.
    ASSERT_EQ(tarnvelt_gamma::WriteGammaStream(StreamSample{}, path.c_str()), TARNVELT_STATUS_OK) << ext;
    const GammaMesh good = ReadGammaFile(path);
    EXPECT_EQ(good.VertexCount(), 4);
    EXPECT_EQ(good.Of(GammaKind::kTriangles).Count(), 1);
    EXPECT_EQ(good.Of(GammaKind::kTetrahedra).refs, (std::vector<int>{7, 7}));

    struct Case {
      const char* name;
      int vertexCount;
      std::array<int, 7> counts;
      std::vector<int> kinds;
    };
    // Each case departs from the defaults in one field. The out-of-order case keeps the right
    // totals and changes only the sequence, and kind 7 is one past the last of the seven kinds, 0
    // to 6.
    const std::vector<Case> cases = {
        {"more vertices announced", 5, {0, 1, 0, 2, 0, 0, 0}, {1, 3, 3}},
        {"fewer vertices announced", 3, {0, 1, 0, 2, 0, 0, 0}, {1, 3, 3}},
        {"a tetrahedron short", 4, {0, 1, 0, 2, 0, 0, 0}, {1, 3}},
        {"a tetrahedron too many", 4, {0, 1, 0, 2, 0, 0, 0}, {1, 3, 3, 3}},
        {"an announced kind never walked", 4, {1, 1, 0, 2, 0, 0, 0}, {1, 3, 3}},
        {"a kind walked but not announced", 4, {0, 1, 0, 2, 0, 0, 0}, {1, 2, 3, 3}},
        {"kinds out of file order", 4, {0, 1, 0, 2, 0, 0, 0}, {3, 1, 3}},
        {"a kind outside the table", 4, {0, 1, 0, 2, 0, 0, 0}, {1, 3, 3, 7}},
    };
    // Taken once before all cases. Since each refused write must leave these bytes alone, no case
    // depends on the one before it.
    const std::string before = FileBytes(path);
    for (const Case& c : cases) {
      StreamSample broken;
      broken.vertexCount = c.vertexCount;
      broken.counts = c.counts;
      broken.kinds = c.kinds;
      // Every broken source is written twice, here over an existing file and below to a path that
      // does not exist. The first checks that old content survives, the second that no file is
      // created.
      EXPECT_EQ(tarnvelt_gamma::WriteGammaStream(broken, path.c_str()), TARNVELT_STATUS_IO_ERROR) << c.name << ext;
      EXPECT_EQ(FileBytes(path), before) << c.name << ext;
      // The same name serves every case, because a refused write leaves nothing there for the next
      // one to find.
      const std::string fresh = PathOf(std::string("fresh") + ext);
      EXPECT_EQ(tarnvelt_gamma::WriteGammaStream(broken, fresh.c_str()), TARNVELT_STATUS_IO_ERROR) << c.name << ext;
      EXPECT_FALSE(std::filesystem::exists(fresh)) << c.name << ext;
    }
    // Counts everything in the test's directory: streamed.mesh alone after the first pass, and
    // streamed.meshb beside it after the second. A leftover temporary file under any name would
    // raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(PathOf("")), std::filesystem::directory_iterator()),
              ext == std::string(".mesh") ? 1 : 2)
        << "no partial file stays behind";
  }
  // The source is consistent here, so the refusal is due to the file extension, and it has a
  // status of its own.
  EXPECT_EQ(tarnvelt_gamma::WriteGammaStream(StreamSample{}, PathOf("streamed.txt").c_str()),
            TARNVELT_STATUS_BAD_ARGUMENT);
}

// The parameter is the file extension, which selects the text or the binary form. Each TEST_P
// below therefore runs once for each form.
class MeshWriteTest : public TempDirTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MeshWriteTest, EveryKindReadsBackWithCountsCoordinatesVerticesTagsExtraVerticesAndSubdomains) {
  const SampleMesh sample = MakeSample();
  MeshHandle h;
  ASSERT_NE(h.mesh, nullptr);
  Fill(h.mesh, sample);
  // Checked before anything is written, so a mismatch after reading the file points to writing or
  // reading and not to the setters.
  ExpectSameSample(ReadBack(h.mesh), sample);  // the getters give back what was set

  const std::string path = PathOf(std::string("sample") + GetParam());
  ASSERT_EQ(tarnvelt_mesh_write_mesh(h.mesh, path.c_str()), TARNVELT_STATUS_OK);
  const GammaMesh read = ReadGammaFile(path);
  ExpectSameMesh(read, sample);
  // The two forms carry different version numbers, 3 in binary and 2 in text, so the expectation
  // has to branch on what was read.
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
    // The larger mesh goes first, so any of its content left behind the smaller one would show up
    // when the file is read back.
    Fill(big.mesh, MakeSample());
    ASSERT_EQ(tarnvelt_mesh_write_mesh(big.mesh, path.c_str()), TARNVELT_STATUS_OK);
  }
  SampleMesh small;
  small.coordinates = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  small.vertexTags = {8, 9};
  // The ids run 2, 1 rather than ascending, so a writer that sorted them would be noticed.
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
  // Setting a count to zero must be accepted for every kind. The vertex count is never set, so the
  // file is written from a mesh that has no vertices either.
  for (const KindApi& kind : kKinds) ASSERT_EQ(kind.setCount(h.mesh, 0), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_write_mesh(h.mesh, path.c_str()), TARNVELT_STATUS_OK);
  ExpectSameMesh(ReadGammaFile(path), SampleMesh{});
}

// Position 5 is 'b' in ".meshb" and the terminating null in ".mesh", so the test for the name
// stays inside both strings.
INSTANTIATE_TEST_SUITE_P(Forms, MeshWriteTest, ::testing::Values(".mesh", ".meshb"),
                         [](const auto& info) { return std::string(info.param[5] == 'b' ? "Binary" : "Ascii"); });

using MeshLayoutTest = TempDirTest;

// The two forms of one mesh read back to the same content, which is what was set.
TEST_F(MeshLayoutTest, AsciiAndBinaryFilesOfOneMeshReadBackIdentically) {
  const SampleMesh sample = MakeSample();
  MeshHandle h;
  Fill(h.mesh, sample);
  const std::string ascii = PathOf("both.mesh"), binary = PathOf("both.meshb");
  ASSERT_EQ(tarnvelt_mesh_write_mesh(h.mesh, ascii.c_str()), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_write_mesh(h.mesh, binary.c_str()), TARNVELT_STATUS_OK);
  const SampleMesh fromAscii = FromGamma(ReadGammaFile(ascii));
  // Comparing the two files with each other and then one of them with the sample covers all three
  // pairs.
  ExpectSameSample(fromAscii, FromGamma(ReadGammaFile(binary)));
  ExpectSameSample(fromAscii, sample);
}

// The binary header and keyword chain of a small file, byte for byte: byte-order mark,
// version 3, then each keyword with the absolute position of the next one (int64).
TEST_F(MeshLayoutTest, BinaryFileIsVersionThreeLittleEndianWithChainedPositions) {
  MeshHandle h;
  const double origin[3] = {0.5, 0.0, -2.0};
  // Both ends are vertex 1, so a single vertex is enough for a file with an edge in it.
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
    // Puts the value together from the lowest byte up, whatever the byte order of the machine
    // running the test. Without the unsigned char cast, a byte such as 0xFF could be sign-extended
    // and fill the higher bits.
    for (int b = 0; b < 4; ++b) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + b])) << (8 * b);
    return static_cast<std::int32_t>(v);
  };
  auto i64 = [&](std::size_t at) {
    // The low half passes through uint32 so that a set top bit is not extended over the high half.
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(i32(at))) |
           (static_cast<std::int64_t>(i32(at + 4)) << 32);
  };
  // 8 header + 16 Dimension + (16 + 28) Vertices + (16 + 12) Edges + 12 End.
  ASSERT_EQ(bytes.size(), 108u);
  // Reading 1 with the lowest byte first confirms the byte order. The size check above must come
  // before these reads, as the last one reaches byte 107.
  EXPECT_EQ(i32(0), 1);
  EXPECT_EQ(i32(4), 3);
  EXPECT_EQ(i32(8), 3);    // Dimension
  // Dimension starts at 8 and takes 4 bytes of code, 8 of position and 4 of value, so the next
  // keyword is at 24.
  EXPECT_EQ(i64(12), 24);  // next keyword
  EXPECT_EQ(i32(20), 3);
  EXPECT_EQ(i32(24), 4);   // Vertices
  // 24 plus 16 for code, position and count, plus 28 for three doubles and an int32 tag, gives 68.
  EXPECT_EQ(i64(28), 68);
  EXPECT_EQ(i32(36), 1);
  EXPECT_EQ(i32(68), 5);   // Edges
  // 68 plus 16, plus 12 for two vertex ids and a tag, gives 96.
  EXPECT_EQ(i64(72), 96);
  EXPECT_EQ(i32(96), 54);  // End, next position 0
  EXPECT_EQ(i64(100), 0);
}

TEST_F(MeshLayoutTest, AsciiFileUsesKeywordsAndCountsOnTheirOwnLines) {
  MeshHandle h;
  // The values test how numbers are printed: 0.1 must not become 0.10000000000000001, -2.0 loses
  // its fraction, and a tiny value uses an exponent.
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
  // Kinds without elements have no section at all, not even a zero count.
  EXPECT_EQ(FileBytes(path),
            "MeshVersionFormatted 2\n\nDimension 3\n\nVertices\n1\n0.1 -2 1e-300 -4\n\nTriangles\n1\n1 1 1 12\n\nEnd\n");

  // Extra vertices and subdomains follow the elements, each keyword with its count.
  const int extra[3] = {1, 1, 1};
  // Adds to the mesh already written and writes it again to the same path. The line "1 2003 1 1 1"
  // is the element number, the code passed here and the three extra vertices.
  ASSERT_EQ(tarnvelt_mesh_set_triangle_extra_vertices(h.mesh, 1, 2003, extra), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_set_subdomain_count(h.mesh, 2), TARNVELT_STATUS_OK);
  // Only the second of two subdomains is described, and the first is still written, as "0 0 0 0".
  ASSERT_EQ(tarnvelt_mesh_set_subdomain_description(h.mesh, 2, 5, 2000, 1, -1), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_write_mesh(h.mesh, path.c_str()), TARNVELT_STATUS_OK);
  EXPECT_EQ(FileBytes(path),
            "MeshVersionFormatted 2\n\nDimension 3\n\nVertices\n1\n0.1 -2 1e-300 -4\n\nTriangles\n1\n1 1 1 12\n"
            "\nExtraVerticesAtTriangles\n1\n1 2003 1 1 1\n\nSubDomainsFromMesh\n2\n0 0 0 0\n5 2000 1 -1\n\nEnd\n");
}

TEST(MeshStore, CountChangesKeepEntriesAndZeroNewOnes) {
  MeshHandle h;
  const int first[4] = {1, 2, 3, 4};
  ASSERT_EQ(tarnvelt_mesh_set_vertex_count(h.mesh, 4), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_set_tetrahedron_count(h.mesh, 1), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_set_tetrahedron_vertices(h.mesh, 1, first), TARNVELT_STATUS_OK);
  ASSERT_EQ(tarnvelt_mesh_set_tetrahedron_tag(h.mesh, 1, 9), TARNVELT_STATUS_OK);
  // Growing from 1 to 3 must keep element 1 and add elements 2 and 3 as zeros.
  ASSERT_EQ(tarnvelt_mesh_set_tetrahedron_count(h.mesh, 3), TARNVELT_STATUS_OK);
  // Starts at -1 so that zeros in the result can only have come from the getter.
  int ids[4] = {-1, -1, -1, -1};
  int tag = -1;
  ASSERT_EQ(tarnvelt_mesh_get_tetrahedron_vertices(h.mesh, 1, ids), TARNVELT_STATUS_OK);
  EXPECT_EQ(std::vector<int>(ids, ids + 4), (std::vector<int>{1, 2, 3, 4}));
  ASSERT_EQ(tarnvelt_mesh_get_tetrahedron_vertices(h.mesh, 3, ids), TARNVELT_STATUS_OK);
  EXPECT_EQ(std::vector<int>(ids, ids + 4), (std::vector<int>{0, 0, 0, 0}));
  ASSERT_EQ(tarnvelt_mesh_get_tetrahedron_tag(h.mesh, 3, &tag), TARNVELT_STATUS_OK);
  EXPECT_EQ(tag, 0);
  // Shrinking back keeps element 1 with its tag 9, while number 2 is out of range again and is
  // refused.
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
  // From here on both handles are used without their context, and each is deleted on its own at
  // the end.
  ASSERT_EQ(tarnvelt_context_delete(context), TARNVELT_STATUS_OK);

  Fill(mesh, MakeSample());
  const std::string path = PathOf("orphan.meshb");
  EXPECT_EQ(tarnvelt_mesh_write_mesh(mesh, path.c_str()), TARNVELT_STATUS_OK);
  // The limit was set on the context before the mesh was made. The sample fits under it, but
  // 1048576 vertices do not.
  EXPECT_EQ(tarnvelt_mesh_set_vertex_count(mesh, 1 << 20), TARNVELT_STATUS_OUT_OF_MEMORY)
      << "the context's limit still applies";
  EXPECT_EQ(tarnvelt_cad_delete(cad), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_mesh_delete(mesh), TARNVELT_STATUS_OK);
}

}  // namespace
}  // namespace kyt::test::tarnvelt
