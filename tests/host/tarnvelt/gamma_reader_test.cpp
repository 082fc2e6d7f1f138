// The Gamma mesh file reader: checked against files of an independent writer,
// over the four binary versions and both byte orders, and on malformed input.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tarnvelt_fixture.hpp"

namespace kyt::test::tarnvelt {
namespace {

// ---- files written by meshio (see data/gamma/README.md) ----

void ExpectMeshioSample(const GammaMesh& m) {
  EXPECT_EQ(m.dimension, 3);
  ASSERT_EQ(m.VertexCount(), 10);
  // Coordinates lie flat, three per vertex, so the last six are vertices 9 and 10. The comparison
  // is exact: the text reader must round 3e-5 to the same double as the compiler does.
  const std::vector<double> last = {m.coordinates.end() - 6, m.coordinates.end()};
  EXPECT_EQ(last, (std::vector<double>{0.5, 0.5, 2.25, -0.125, 3e-5, 1e10}));
  std::vector<int> vertexRefs;
  for (int i = 0; i < 10; ++i) vertexRefs.push_back(100 + i);
  EXPECT_EQ(m.vertexRefs, vertexRefs);
  // Vertex ids count from 1, so 10 is the last valid one here. The ids of a kind lie in one flat
  // list, with the refs apart: the eight tetrahedron ids below are two elements.
  EXPECT_EQ(m.Of(GammaKind::kEdges).vertices, (std::vector<int>{1, 2, 9, 10}));
  EXPECT_EQ(m.Of(GammaKind::kEdges).refs, (std::vector<int>{-7, 3}));
  EXPECT_EQ(m.Of(GammaKind::kTriangles).vertices, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(m.Of(GammaKind::kQuadrilaterals).refs, (std::vector<int>{-5}));
  EXPECT_EQ(m.Of(GammaKind::kTetrahedra).vertices, (std::vector<int>{1, 2, 4, 5, 2, 3, 4, 7}));
  EXPECT_EQ(m.Of(GammaKind::kTetrahedra).refs, (std::vector<int>{-4, 6}));
  EXPECT_EQ(m.Of(GammaKind::kPyramids).vertices, (std::vector<int>{5, 6, 7, 8, 9}));
  EXPECT_EQ(m.Of(GammaKind::kPrisms).vertices, (std::vector<int>{1, 2, 3, 5, 6, 7}));
  EXPECT_EQ(m.Of(GammaKind::kPrisms).refs, (std::vector<int>{-2}));
  EXPECT_EQ(m.Of(GammaKind::kHexahedra).vertices, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(m.Of(GammaKind::kHexahedra).refs, (std::vector<int>{-1}));
}

TEST(GammaReader, ReadsFilesOfAnIndependentWriter) {
  const std::string dir = std::string(KYT_DATA_DIR) + "/gamma/";
  for (const auto& [file, binary, version] :
       {std::tuple{"meshio.mesh", false, 2}, std::tuple{"meshio_v3.meshb", true, 3},
        std::tuple{"meshio_v4.meshb", true, 4}}) {
    SCOPED_TRACE(file);
    GammaMesh m;
    ASSERT_NO_THROW(m = ReadGammaFile(dir + file));
    EXPECT_EQ(m.binary, binary);
    EXPECT_EQ(m.version, version);
    ExpectMeshioSample(m);
  }
}

// ---- hand-built binary files ----

class BinaryBuilder {
 public:
  // The leading 1 is written in the file's own byte order, 01 00 00 00 or 00 00 00 01, which tells
  // a reader the order before it reads anything else.
  BinaryBuilder(int version, bool bigEndian) : version_(version), big_(bigEndian) {
    Int32(1);
    Int32(version);
  }
  void Int32(std::int64_t v) { Put(static_cast<std::uint64_t>(v), 4); }
  // Counts, ids and refs widen to 8 bytes only in version 4, while positions already do so in
  // version 3. Version 3 therefore mixes 4-byte integers with 8-byte positions.
  void Int(std::int64_t v) { Put(static_cast<std::uint64_t>(v), version_ == 4 ? 8 : 4); }
  void Position(std::int64_t v) { Put(static_cast<std::uint64_t>(v), version_ >= 3 ? 8 : 4); }
  void Real(double v) {
    if (version_ == 1) {
      // Version 1 stores floats. The values written by Standard for small n are multiples of 0.5,
      // which a float holds exactly, so one expectation serves all versions.
      Put(std::bit_cast<std::uint32_t>(static_cast<float>(v)), 4);
    } else {
      Put(std::bit_cast<std::uint64_t>(v), 8);
    }
  }
  int PositionSize() const { return version_ >= 3 ? 8 : 4; }
  std::size_t Size() const { return bytes_.size(); }
  std::string& Bytes() { return bytes_; }

  // Dimension 3, `n` vertices (i, -i, 0.5 * i) with ref i, the given edges, End.
  std::string Standard(int n, const std::vector<int>& edgeIds) {
    Int32(3);
    // A position is the offset of the next keyword. Size() already includes this block's keyword,
    // so the position field and the 4-byte value are added: in version 3, 12 + 8 + 4 = 24, where
    // Vertices starts.
    Position(static_cast<std::int64_t>(Size()) + PositionSize() + 4);
    Int32(3);
    const int intSize = version_ == 4 ? 8 : 4;
    const int realSize = version_ == 1 ? 4 : 8;
    Int32(4);
    // In version 3 with n = 2 this is 28 + 8 + 4 + 2 * (24 + 4) = 96, the start of Edges.
    Position(static_cast<std::int64_t>(Size()) + PositionSize() + intSize + n * (3 * realSize + intSize));
    Int(n);
    for (int i = 1; i <= n; ++i) {
      Real(i);
      Real(-i);
      Real(0.5 * i);
      Int(i);
    }
    const int edges = static_cast<int>(edgeIds.size()) / 2;
    Int32(5);
    // Each edge record is three integers, two ids and a ref. One edge in version 3 gives 100 + 8 +
    // 4 + 12 = 124, the start of End.
    Position(static_cast<std::int64_t>(Size()) + PositionSize() + intSize + edges * 3 * intSize);
    Int(edges);
    for (int e = 0; e < edges; ++e) {
      Int(edgeIds[2 * e]);
      Int(edgeIds[2 * e + 1]);
      Int(-e);
    }
    Int32(54);
    Position(0);
    return bytes_;
  }

 private:
  void Put(std::uint64_t bits, int size) {
    for (int i = 0; i < size; ++i) {
      // For 4 bytes the shifts run 24, 16, 8, 0 in big-endian order and 0, 8, 16, 24 otherwise.
      // Negative values arrive sign-extended, so their low bytes are the right two's complement at
      // either size.
      const int shift = big_ ? 8 * (size - 1 - i) : 8 * i;
      bytes_.push_back(static_cast<char>((bits >> shift) & 0xFF));
    }
  }
  int version_;
  bool big_;
  std::string bytes_;
};

TEST(GammaReader, ReadsEveryBinaryVersionInBothByteOrders) {
  for (int version = 1; version <= 4; ++version) {
    for (bool big : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "version " << version << (big ? " big-endian" : " little-endian"));
      const std::string bytes = BinaryBuilder(version, big).Standard(3, {1, 2, 3, 1});
      GammaMesh m;
      ASSERT_NO_THROW(m = ParseGammaFile(bytes, true));
      EXPECT_EQ(m.version, version);
      EXPECT_EQ(m.bigEndian, big);
      EXPECT_EQ(m.coordinates, (std::vector<double>{1, -1, 0.5, 2, -2, 1, 3, -3, 1.5}));
      EXPECT_EQ(m.vertexRefs, (std::vector<int>{1, 2, 3}));
      EXPECT_EQ(m.Of(GammaKind::kEdges).vertices, (std::vector<int>{1, 2, 3, 1}));
      EXPECT_EQ(m.Of(GammaKind::kEdges).refs, (std::vector<int>{0, -1}));
    }
  }
}

TEST(GammaReader, SkipsUnknownBinaryKeywordsByTheirPosition) {
  std::string bytes = BinaryBuilder(3, false).Standard(2, {1, 2});
  // Insert a keyword 13 (Corners) block of one int before End (the last 12 bytes).
  const std::size_t at = bytes.size() - 12;
  BinaryBuilder corners(3, false);
  // Drops the header that the constructor wrote, since this block goes into the middle of an
  // existing file.
  corners.Bytes().clear();
  corners.Int32(13);
  // The block takes 4 + 8 bytes for keyword and position, 4 for the count and 4 for its one
  // integer, so End moves to at + 20. The position stored in Edges still holds: it named the
  // offset where this block now begins.
  corners.Position(static_cast<std::int64_t>(at) + 12 + 4 + 4);
  corners.Int32(1);
  corners.Int32(2);
  bytes.insert(at, corners.Bytes());
  GammaMesh m;
  ASSERT_NO_THROW(m = ParseGammaFile(bytes, true));
  EXPECT_EQ(m.VertexCount(), 2);
  EXPECT_EQ(m.Of(GammaKind::kEdges).Count(), 1);
}

// ---- malformed input ----

struct Malformed {
  const char* name;
  std::string bytes;
  bool binary;
};

// The string is taken by value, so the shared base input stays intact and calls can be nested to
// change several bytes.
std::string Patched(std::string bytes, std::size_t at, char value) {
  bytes[at] = value;
  return bytes;
}

TEST(GammaReader, RejectsMalformedInputWithAnError) {
  const std::string good = BinaryBuilder(3, false).Standard(2, {1, 2});
  // Offsets in `good`: header 0-7, Dimension 8-23, Vertices 24 (position 28, count 36),
  // records 40-95, Edges 96 (count 108), End at good.size() - 12.
  const std::string v2 = BinaryBuilder(2, false).Standard(2, {1, 2});
  // An edge to vertex 3 in a mesh of two vertices; the layout itself is valid, so only the id
  // check can refuse it.
  const std::string badId = BinaryBuilder(3, false).Standard(2, {1, 3});
  const std::string ascii = "MeshVersionFormatted 2\nDimension 3\nVertices\n2\n0 0 0 1\n1 1 1 2\n";
  // The binary patches rely on little-endian layout. Setting byte 37 to 0x7F turns the count 2
  // into 2 + 127 * 256 = 32514; 0x80 in byte 39 sets its sign bit. Byte 28 goes from 96 to 100,
  // four past the next keyword. The last binary case turns keyword 5 into 99 and its position 124
  // into 0, so the block cannot be skipped. The text base has no End, so each longer text case
  // appends its own.
  const Malformed cases[] = {
      {"empty binary", "", true},
      {"bad byte-order mark", Patched(good, 0, 2), true},
      {"version 5", Patched(good, 4, 5), true},
      {"header only", good.substr(0, 8), true},
      {"truncated inside the vertices", good.substr(0, 60), true},
      {"missing End", good.substr(0, good.size() - 12), true},
      {"count beyond the file", Patched(good, 37, 0x7F), true},
      {"negative count", Patched(good, 39, static_cast<char>(0x80)), true},
      {"next position off", Patched(good, 28, static_cast<char>(good[28] + 4)), true},
      {"version 2 read as version 3", Patched(v2, 4, 3), true},
      {"vertex id past the vertices", badId, true},
      {"unknown keyword with a bad position", Patched(Patched(good, 96, 99), 100, 0), true},
      {"empty text", "", false},
      {"ascii missing End", ascii, false},
      {"ascii count beyond the data", ascii + "Edges\n3\n1 2 0\nEnd\n", false},
      {"ascii negative count", ascii + "Edges\n-1\nEnd\n", false},
      {"ascii unknown keyword", ascii + "Foo\n1\nEnd\n", false},
      {"ascii real as vertex id", ascii + "Edges\n1\n1.5 2 0\nEnd\n", false},
      {"ascii vertex id past the vertices", ascii + "Edges\n1\n1 3 0\nEnd\n", false},
      {"ascii not a number", "MeshVersionFormatted 2\nDimension 3\nVertices\n1\n0 x 0 1\nEnd\n", false},
      {"ascii vertices before dimension", "MeshVersionFormatted 2\nVertices\n0\nDimension 3\nEnd\n", false},
      {"ascii repeated vertices", ascii + "Vertices\n0\nEnd\n", false},
  };
  for (const Malformed& c : cases) {
    EXPECT_THROW(ParseGammaFile(c.bytes, c.binary), GammaMeshError) << c.name;
  }
  // Controls: both base inputs are accepted once complete, so each refusal above comes from its
  // own change. The text one also shows that a comment line is skipped.
  EXPECT_NO_THROW(ParseGammaFile(good, true));
  EXPECT_NO_THROW(ParseGammaFile(ascii + "# a comment\nEdges\n1\n1 2 0\nEnd\n", false));
  EXPECT_THROW(ReadGammaFile("/nonexistent/x.meshb"), GammaMeshError);
  EXPECT_THROW(ReadGammaFile("x.txt"), GammaMeshError);
}

}  // namespace
}  // namespace kyt::test::tarnvelt
