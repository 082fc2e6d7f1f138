/*
 * Turns the bytes of a Gamma mesh file into a GammaMesh, or throws GammaMeshError. The text form
 * is split into tokens first, while the binary form is read through a cursor that tracks its byte
 * offset; both then loop over keywords until End and append coordinates, vertex ids and references
 * to the same mesh fields. Counts are checked against the data left before a block's records are
 * read. Vertex ids are checked last, once the whole mesh is known, so both parsers share that
 * step.
 */
#include "host/tarnvelt/gamma_reader.h"

#include <bit>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

namespace tarnvelt_gamma {
namespace {

constexpr int kCodeDimension = 3;
constexpr int kCodeVertices = 4;
constexpr int kCodeEnd = 54;

[[noreturn]] void Fail(const std::string& what) { throw GammaMeshError("Gamma mesh: " + what); }

// The result is an index into kGammaKinds, which also selects the kind's block in
// GammaMesh::elements; nullopt means the word names no element kind.
std::optional<int> KindOfKeyword(std::string_view keyword) {
  for (int k = 0; k < kGammaKindCount; ++k) {
    if (keyword == kGammaKinds[k].keyword) return k;
  }
  return std::nullopt;
}

std::optional<int> KindOfCode(std::int64_t code) {
  for (int k = 0; k < kGammaKindCount; ++k) {
    if (code == kGammaKinds[k].code) return k;
  }
  return std::nullopt;
}

// Runs after the parse because an element block may stand before Vertices, when the vertex count
// is still 0. Ids are 1-based: with 4 vertices, 1 to 4 pass and 0 or 5 fail.
void CheckVertexIds(const GammaMesh& mesh) {
  for (int k = 0; k < kGammaKindCount; ++k) {
    for (int id : mesh.elements[k].vertices) {
      if (id < 1 || id > mesh.VertexCount()) {
        Fail(std::string(kGammaKinds[k].keyword) + " refer to vertex " + std::to_string(id) + " of " +
             std::to_string(mesh.VertexCount()));
      }
    }
  }
}

// ---- ASCII ----

class Tokens {
 public:
  // Splits on white space and drops a '#' with the rest of its line, even in the middle of a word:
  // "12#a" gives the token 12. Tokens are views into text, which must outlive this object.
  explicit Tokens(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (c == '#') {
        while (i < text.size() && text[i] != '\n') ++i;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
      } else {
        const std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '#') ++i;
        tokens_.push_back(text.substr(start, i - start));
      }
    }
  }

  bool Done() const { return next_ == tokens_.size(); }
  std::size_t Remaining() const { return tokens_.size() - next_; }

  std::string_view Word() {
    if (Done()) Fail("unexpected end of file");
    return tokens_[next_++];
  }

  template <class T>
  T Number(const char* what) {
    const std::string_view token = Word();
    T value{};
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    // The number must use up the whole token: "3.5" read as an int stops at the point and is
    // refused, and so is a value too large for T.
    if (result.ec != std::errc() || result.ptr != token.data() + token.size()) {
      Fail(std::string("bad ") + what + " '" + std::string(token) + "'");
    }
    return value;
  }

  // A count of records of `width` numbers each that the rest of the file can hold.
  int Count(int width) {
    const int count = Number<int>("count");
    // Checked before a caller loops or stores anything: 5 triangles take 5 * 4 = 20 tokens, so
    // with 19 left the count is refused. The sign is tested first because a negative count would
    // turn huge as a size_t.
    if (count < 0 || static_cast<std::size_t>(count) * width > Remaining()) {
      Fail("count " + std::to_string(count) + " exceeds the data");
    }
    return count;
  }

 private:
  std::vector<std::string_view> tokens_;
  std::size_t next_ = 0;
};

GammaMesh ParseAscii(std::string_view text) {
  GammaMesh mesh;
  Tokens in(text);
  bool verticesSeen = false;
  std::array<bool, kGammaKindCount> kindSeen{};
  for (;;) {
    if (in.Done()) Fail("missing End");
    const std::string_view keyword = in.Word();
    if (keyword == "End") break;
    if (keyword == "MeshVersionFormatted") {
      mesh.version = in.Number<int>("version");
      if (mesh.version < 1 || mesh.version > 4) Fail("unsupported version " + std::to_string(mesh.version));
    } else if (keyword == "Dimension") {
      mesh.dimension = in.Number<int>("dimension");
      if (mesh.dimension != 2 && mesh.dimension != 3) Fail("unsupported dimension");
    } else if (keyword == "Vertices") {
      if (mesh.version == 0 || mesh.dimension == 0) Fail("Vertices before the version and dimension");
      if (verticesSeen) Fail("Vertices repeated");
      verticesSeen = true;
      const int count = in.Count(mesh.dimension + 1);
      for (int v = 0; v < count; ++v) {
        for (int axis = 0; axis < mesh.dimension; ++axis) mesh.coordinates.push_back(in.Number<double>("coordinate"));
        mesh.vertexRefs.push_back(in.Number<int>("reference"));
      }
    } else if (const std::optional<int> kind = KindOfKeyword(keyword)) {
      if (kindSeen[*kind]) Fail(std::string(keyword) + " repeated");
      kindSeen[*kind] = true;
      const int width = kGammaKinds[*kind].verticesPerElement;
      GammaElements& block = mesh.elements[*kind];
      const int count = in.Count(width + 1);
      for (int e = 0; e < count; ++e) {
        for (int i = 0; i < width; ++i) block.vertices.push_back(in.Number<int>("vertex id"));
        block.refs.push_back(in.Number<int>("reference"));
      }
    } else {
      // A text keyword carries no position of the next one, so there is no way to skip a block of
      // unknown shape.
      Fail("unknown keyword '" + std::string(keyword) + "'");
    }
  }
  if (mesh.version == 0 || mesh.dimension == 0) Fail("missing version or dimension");
  return mesh;
}

// ---- binary ----

class Bytes {
 public:
  Bytes(std::string_view data, bool swap) : data_(data), swap_(swap) {}

  std::size_t Offset() const { return offset_; }
  std::size_t Size() const { return data_.size(); }
  std::size_t Remaining() const { return data_.size() - offset_; }
  bool AtEnd() const { return offset_ == data_.size(); }
  void SkipTo(std::size_t offset) { offset_ = offset; }  // the caller checks 0..Size()

  // An integer of 4 or 8 bytes.
  std::int64_t Int(int size) {
    const std::uint64_t bits = Raw(size);
    // Four bytes go through int32_t to keep the sign: FF FF FF FF becomes -1, not 4294967295.
    return size == 4 ? static_cast<std::int64_t>(static_cast<std::int32_t>(bits)) : static_cast<std::int64_t>(bits);
  }
  // An integer of 4 or 8 bytes that must fit in an int.
  int SmallInt(int size, const char* what) {
    const std::int64_t value = Int(size);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
      Fail(std::string(what) + " out of range");
    }
    return static_cast<int>(value);
  }
  // A real of 4 or 8 bytes.
  double Real(int size) {
    const std::uint64_t bits = Raw(size);
    if (size == 4) return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    return std::bit_cast<double>(bits);
  }

 private:
  std::uint64_t Raw(int size) {
    // Tested before the bytes are touched, so a short read throws with the offset still at the
    // start of the value.
    if (Remaining() < static_cast<std::size_t>(size)) Fail("truncated at byte " + std::to_string(offset_));
    std::uint64_t bits = 0;
    for (int i = 0; i < size; ++i) {
      // Building the value by shifts makes the result independent of the host's byte order. With
      // swap_, the bytes 00 00 00 01 are shifted by 24, 16, 8 and 0 and give 1; without it, 01 00
      // 00 00 gives 1.
      const int shift = swap_ ? 8 * (size - 1 - i) : 8 * i;
      bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(data_[offset_ + i])) << shift;
    }
    offset_ += size;
    return bits;
  }

  std::string_view data_;
  bool swap_;
  std::size_t offset_ = 0;
};

GammaMesh ParseBinary(std::string_view data) {
  GammaMesh mesh;
  mesh.binary = true;
  if (data.size() < 8) Fail("too short for a header");
  // The byte-order mark reads 1 in the file's own order.
  const bool littleMark = data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0;
  const bool bigMark = data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 1;
  if (!littleMark && !bigMark) Fail("bad byte-order mark");
  mesh.bigEndian = bigMark;
  Bytes in(data, bigMark);
  in.Int(4);
  const std::int64_t version = in.Int(4);
  if (version < 1 || version > 4) Fail("unsupported version " + std::to_string(version));
  mesh.version = static_cast<int>(version);
  // Version 1 has 4-byte reals, version 3 widens positions to 8 bytes, and version 4 also widens
  // counts, ids and references; keyword codes stay at 4 bytes throughout.
  const int realSize = version == 1 ? 4 : 8;
  const int intSize = version == 4 ? 8 : 4;
  const int positionSize = version >= 3 ? 8 : 4;

  bool verticesSeen = false;
  std::array<bool, kGammaKindCount> kindSeen{};
  // A count of records of `recordBytes` each that the rest of the file can hold.
  auto readCount = [&](std::size_t recordBytes) {
    const int count = in.SmallInt(intSize, "count");
    if (count < 0 || static_cast<std::size_t>(count) * recordBytes > in.Remaining()) {
      Fail("count " + std::to_string(count) + " exceeds the data");
    }
    return count;
  };

  for (;;) {
    if (in.AtEnd()) Fail("missing End");
    const std::int64_t code = in.Int(4);
    // End is recognised before its position field is read, so a file may stop right after the
    // code, and what follows is ignored.
    if (code == kCodeEnd) break;
    const std::int64_t next = in.Int(positionSize);
    if (code == kCodeDimension) {
      mesh.dimension = in.SmallInt(4, "dimension");
      if (mesh.dimension != 2 && mesh.dimension != 3) Fail("unsupported dimension");
    } else if (code == kCodeVertices) {
      if (mesh.dimension == 0) Fail("Vertices before the dimension");
      if (verticesSeen) Fail("Vertices repeated");
      verticesSeen = true;
      // In version 3 with dimension 3 a record takes 3 * 8 + 4 = 28 bytes.
      const int count = readCount(static_cast<std::size_t>(mesh.dimension) * realSize + intSize);
      for (int v = 0; v < count; ++v) {
        for (int axis = 0; axis < mesh.dimension; ++axis) mesh.coordinates.push_back(in.Real(realSize));
        mesh.vertexRefs.push_back(in.SmallInt(intSize, "reference"));
      }
    } else if (const std::optional<int> kind = KindOfCode(code)) {
      if (kindSeen[*kind]) Fail(std::string(kGammaKinds[*kind].keyword) + " repeated");
      kindSeen[*kind] = true;
      const int width = kGammaKinds[*kind].verticesPerElement;
      GammaElements& block = mesh.elements[*kind];
      const int count = readCount(static_cast<std::size_t>(width + 1) * intSize);
      for (int e = 0; e < count; ++e) {
        for (int i = 0; i < width; ++i) block.vertices.push_back(in.SmallInt(intSize, "vertex id"));
        block.refs.push_back(in.SmallInt(intSize, "reference"));
      }
    } else {
      // A keyword this reader does not keep: its position tells where the next one starts.
      if (next <= static_cast<std::int64_t>(in.Offset()) || next > static_cast<std::int64_t>(in.Size())) {
        Fail("keyword " + std::to_string(code) + " has a bad next position");
      }
      // The target lies beyond the current offset and within the data, so skipping moves forward
      // and the loop cannot circle.
      in.SkipTo(static_cast<std::size_t>(next));
      continue;
    }
    // A block that was read must end exactly where its header says; otherwise the count or record
    // size does not fit the file, and the next code would be read from the wrong place.
    if (next != static_cast<std::int64_t>(in.Offset())) {
      Fail("keyword " + std::to_string(code) + " gives next position " + std::to_string(next) + ", data ends at " +
           std::to_string(in.Offset()));
    }
  }
  if (mesh.dimension == 0) Fail("missing dimension");
  return mesh;
}

}  // namespace

GammaMesh ParseGammaFile(std::string_view bytes, bool binary) {
  GammaMesh mesh = binary ? ParseBinary(bytes) : ParseAscii(bytes);
  CheckVertexIds(mesh);
  return mesh;
}

GammaMesh ReadGammaFile(const std::string& path) {
  const bool binary = path.ends_with(".meshb");
  if (!binary && !path.ends_with(".mesh")) Fail("not a .mesh or .meshb name: " + path);
  std::ifstream file(path, std::ios::binary);
  if (!file) Fail("cannot open " + path);
  // The parsers keep views into this string while they run, and the mesh they return holds only
  // its own numbers.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) Fail("cannot read " + path);
  return ParseGammaFile(bytes, binary);
}

}  // namespace tarnvelt_gamma
