// Writing an in-memory mesh as a Gamma mesh file, ASCII (.mesh) or binary (.meshb).
#include <unistd.h>

#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "host/tarnvelt/gamma_stream.h"
#include "host/tarnvelt/mesh_store.h"

namespace tarnvelt_detail {
namespace {

constexpr int kAsciiVersion = 2;   // reals as double precision
constexpr int kBinaryVersion = 3;  // float64 reals, int32 ints, int64 positions
constexpr int kDimension = 3;
constexpr std::int32_t kCodeDimension = 3;
constexpr std::int32_t kCodeVertices = 4;
constexpr std::int32_t kCodeEnd = 54;

enum class Form { kAscii, kBinary, kUnknown };

// The match is case-sensitive, so "a.MESH" is unknown, and ".meshb" does not itself end in
// ".mesh".
Form FormOf(std::string_view path) {
  if (path.ends_with(".meshb")) return Form::kBinary;
  if (path.ends_with(".mesh")) return Form::kAscii;
  return Form::kUnknown;
}

// A file written through a buffer of moderate size; remembers whether any write failed.
class OutputFile {
 public:
  explicit OutputFile(const char* path) : file_(std::fopen(path, "wb")), buffer_(new char[kCapacity]) {}
  // Covers the paths on which Close was not reached; Close sets file_ to null, so the file is not
  // closed twice.
  ~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool IsOpen() const { return file_ != nullptr; }

  void Append(std::string_view bytes) {
    // Bytes that do not fit behind the buffered ones push those out first, which keeps the file in
    // order. A piece larger than the whole buffer then goes straight to the file, as it could
    // never be copied in.
    if (bytes.size() > kCapacity - used_) {
      Flush();
      if (bytes.size() > kCapacity) {
        Write(bytes.data(), bytes.size());
        return;
      }
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void AppendByte(char byte) {
    if (used_ == kCapacity) Flush();
    buffer_[used_++] = byte;
  }

  // Writes what is left and closes the file; true when every byte reached it.
  bool Close() {
    if (file_ == nullptr) return false;
    Flush();
    // fclose can still fail while pushing out what the C library holds, so its result counts as
    // much as the earlier writes.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok_ && closed;
  }

 private:
  static constexpr std::size_t kCapacity = 1 << 16;

  void Write(const char* data, std::size_t size) {
    // A failure is only noted here and stays noted; the caller learns of it from Close.
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) ok_ = false;
  }
  void Flush() {
    Write(buffer_.get(), used_);
    used_ = 0;
  }

  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool ok_ = true;
};

// ---- the stored mesh as a source ----

// The extra vertex ids of element `e` (0-based), null when it has none.
const int* ExtraOf(const ElementBlock& block, int width, int e) {
  // The ids lie in one array, width per element, so with width 3 element 2 starts at index 6. A
  // leading 0 marks an element without extra vertices, which works because vertex ids start at 1.
  if (block.extra.empty()) return nullptr;
  const int* ids = block.extra.data() + static_cast<std::size_t>(width) * e;
  return ids[0] == 0 ? nullptr : ids;
}

class StoredMesh final : public tarnvelt_gamma::GammaSource {
 public:
  // Keeps a reference and copies nothing, so the mesh must outlive this object and stay unchanged
  // between a count and the walk that follows it.
  explicit StoredMesh(const tarnvelt_mesh_t& mesh) : mesh_(mesh) {}

  int VertexCount() const override { return mesh_.vertexCount; }
  void WalkVertices(const VertexSink& sink) const override {
    for (int v = 0; v < mesh_.vertexCount; ++v) {
      sink(mesh_.coordinates.data() + 3 * static_cast<std::size_t>(v), mesh_.vertexTags[v]);
    }
  }
  int ElementCount(int kind) const override { return mesh_.elements[kind].count; }
  void WalkElements(const ElementSink& sink) const override {
    for (int kind = 0; kind < kKindCount; ++kind) {
      const ElementBlock& block = mesh_.elements[kind];
      const int width = kElementKinds[kind].verticesPerElement;
      for (int e = 0; e < block.count; ++e) {
        sink(kind, block.vertices.data() + static_cast<std::size_t>(width) * e, block.tags[e]);
      }
    }
  }
  int ExtraCount(int kind) const override {
    const ElementBlock& block = mesh_.elements[kind];
    const int width = kElementKinds[kind].ExtraVertexCount();
    int count = 0;
    for (int e = 0; e < block.count; ++e) count += ExtraOf(block, width, e) != nullptr;
    return count;
  }
  void WalkExtras(int kind, const ExtraSink& sink) const override {
    const ElementBlock& block = mesh_.elements[kind];
    const int width = kElementKinds[kind].ExtraVertexCount();
    for (int e = 0; e < block.count; ++e) {
      // Skipped elements still use up their number: if only the third has extra vertices, the sink
      // gets 3, not 1.
      if (const int* ids = ExtraOf(block, width, e); ids != nullptr) sink(e + 1, ids);
    }
  }
  int SubdomainCount() const override { return static_cast<int>(mesh_.subdomains.size()); }
  void WalkSubdomains(const SubdomainSink& sink) const override {
    for (const Subdomain& s : mesh_.subdomains) {
      const int values[4] = {s.tag, s.seedKind, s.seed, s.side};
      sink(values);
    }
  }

 private:
  const tarnvelt_mesh_t& mesh_;
};

// A source that handed out other entities than its counts announced.
struct BrokenSource {};

// Follows the element walk: checks that kinds come in file order and that each kind
// brings the count announced; `header` is called before a kind's first element.
class KindTracker {
 public:
  explicit KindTracker(const tarnvelt_gamma::GammaSource& source) : source_(source) {}

  template <class Header>
  void Enter(int kind, const Header& header) {
    if (kind < 0 || kind >= kKindCount) throw BrokenSource{};
    if (kind == kind_) {
      if (++written_ > source_.ElementCount(kind)) throw BrokenSource{};
      return;
    }
    if (kind < kind_) throw BrokenSource{};
    // Must come before kind_ and written_ change, as Leave judges the kind being left by their old
    // values.
    Leave(kind);
    kind_ = kind;
    written_ = 1;
    // Leave looks only at kinds before this one, so a kind announced as empty that still brings an
    // element is caught here.
    if (source_.ElementCount(kind) < 1) throw BrokenSource{};
    header(kind, source_.ElementCount(kind));
  }
  // After the walk.
  void Finish() { Leave(kKindCount); }

 private:
  // Every kind from the current one up to `next` (excluded) is complete.
  void Leave(int next) {
    // kind_ is -1 until the first element, so a mesh with no elements goes straight to the loop,
    // which demands a count of 0 from every kind. With no edges and 2 triangles, Enter(1) has kind
    // 0 checked here, and Finish later checks that 2 triangles came and that the remaining kinds
    // are empty.
    if (kind_ >= 0 && written_ != source_.ElementCount(kind_)) throw BrokenSource{};
    for (int k = kind_ + 1; k < next; ++k) {
      if (source_.ElementCount(k) != 0) throw BrokenSource{};
    }
  }

  const tarnvelt_gamma::GammaSource& source_;
  int kind_ = -1;
  int written_ = 0;
};

// ---- ASCII ----

template <class T>
void AppendNumber(OutputFile& out, T value) {
  // Locale-independent, and for doubles the shortest text that reads back to the same value.
  char text[32];
  // The 32 characters suffice: a double in its shortest form takes at most 24, as in
  // -2.2250738585072014e-308, and a 32-bit int at most 11.
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.Append(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
}

// Each count goes out before its records, so a source that hands out too many or too few is
// noticed only when part of the text is written. The BrokenSource thrown then makes WriteFile
// remove the file.
void WriteAscii(const tarnvelt_gamma::GammaSource& mesh, OutputFile& out) {
  out.Append("MeshVersionFormatted ");
  AppendNumber(out, kAsciiVersion);
  out.Append("\n\nDimension ");
  AppendNumber(out, kDimension);
  out.Append("\n\nVertices\n");
  const int vertexCount = mesh.VertexCount();
  AppendNumber(out, vertexCount);
  out.AppendByte('\n');
  int vertices = 0;
  mesh.WalkVertices([&](const double* xyz, int tag) {
    if (++vertices > vertexCount) throw BrokenSource{};
    for (int axis = 0; axis < 3; ++axis) {
      AppendNumber(out, xyz[axis]);
      out.AppendByte(' ');
    }
    AppendNumber(out, tag);
    out.AppendByte('\n');
  });
  if (vertices != vertexCount) throw BrokenSource{};
  KindTracker kinds(mesh);
  mesh.WalkElements([&](int kind, const int* ids, int tag) {
    // Enter runs before the element's own ids are written, so the keyword and count land ahead of
    // the kind's first element; a kind with no elements gets no section.
    kinds.Enter(kind, [&](int k, int count) {
      out.Append("\n");
      out.Append(kElementKinds[k].asciiKeyword);
      out.AppendByte('\n');
      AppendNumber(out, count);
      out.AppendByte('\n');
    });
    const int width = kElementKinds[kind].verticesPerElement;
    for (int i = 0; i < width; ++i) {
      AppendNumber(out, ids[i]);
      out.AppendByte(' ');
    }
    AppendNumber(out, tag);
    out.AppendByte('\n');
  });
  kinds.Finish();
  for (int kind = 0; kind < kKindCount; ++kind) {
    const int width = kElementKinds[kind].ExtraVertexCount();
    const int count = mesh.ExtraCount(kind);
    if (count == 0) continue;
    out.Append("\n");
    out.Append(kElementKinds[kind].extraAsciiKeyword);
    out.AppendByte('\n');
    AppendNumber(out, count);
    out.AppendByte('\n');
    int written = 0;
    mesh.WalkExtras(kind, [&](int element, const int* ids) {
      if (++written > count) throw BrokenSource{};
      AppendNumber(out, element);
      out.AppendByte(' ');
      AppendNumber(out, kElementKinds[kind].extraCode);
      for (int i = 0; i < width; ++i) {
        out.AppendByte(' ');
        AppendNumber(out, ids[i]);
      }
      out.AppendByte('\n');
    });
    if (written != count) throw BrokenSource{};
  }
  if (const int count = mesh.SubdomainCount(); count > 0) {
    out.Append("\n");
    out.Append(kSubdomainAsciiKeyword);
    out.AppendByte('\n');
    AppendNumber(out, count);
    out.AppendByte('\n');
    int written = 0;
    mesh.WalkSubdomains([&](const int* values) {
      if (++written > count) throw BrokenSource{};
      for (int i = 0; i < 3; ++i) {
        AppendNumber(out, values[i]);
        out.AppendByte(' ');
      }
      AppendNumber(out, values[3]);
      out.AppendByte('\n');
    });
    if (written != count) throw BrokenSource{};
  }
  out.Append("\nEnd\n");
}

// ---- binary ----

// Little-endian whatever the host order.
void AppendLittleEndian(OutputFile& out, std::uint64_t bits, int bytes) {
  // Filled from the low byte up: 54 in 4 bytes becomes 36 00 00 00 in hexadecimal. The array holds
  // 8 bytes, so bytes must not exceed 8.
  char data[8];
  for (int i = 0; i < bytes; ++i) data[i] = static_cast<char>((bits >> (8 * i)) & 0xFFu);
  out.Append(std::string_view(data, static_cast<std::size_t>(bytes)));
}
void AppendInt32(OutputFile& out, std::int32_t value) {
  AppendLittleEndian(out, static_cast<std::uint32_t>(value), 4);
}
void AppendInt64(OutputFile& out, std::int64_t value) {
  AppendLittleEndian(out, static_cast<std::uint64_t>(value), 8);
}
void AppendReal(OutputFile& out, double value) { AppendLittleEndian(out, std::bit_cast<std::uint64_t>(value), 8); }

// Keyword code, position of the next keyword, then (for entities) the count.
constexpr std::int64_t kKeywordHeaderBytes = 4 + 8;
constexpr std::int64_t kEntityHeaderBytes = kKeywordHeaderBytes + 4;

// position holds the byte offset at which the section being written will end, which is where the
// next keyword starts. It is computed from the counts before the body goes out, so the file is
// written front to back with no seeking, and each section must bring exactly the bytes announced.
void WriteBinary(const tarnvelt_gamma::GammaSource& mesh, OutputFile& out) {
  AppendInt32(out, 1);  // byte-order mark
  AppendInt32(out, kBinaryVersion);
  std::int64_t position = 8;

  // The 8 bytes of mark and version, 12 of keyword header and 4 of value give 24, the offset of
  // the Vertices keyword.
  position += kKeywordHeaderBytes + 4;
  AppendInt32(out, kCodeDimension);
  AppendInt64(out, position);
  AppendInt32(out, kDimension);

  const int vertexCount = mesh.VertexCount();
  // A vertex takes three 8-byte reals and a 4-byte tag: 10 vertices move position from 24 to 24 +
  // 16 + 280 = 320. The cast comes before the product so that large counts do not overflow an int.
  position += kEntityHeaderBytes + static_cast<std::int64_t>(vertexCount) * (3 * 8 + 4);
  AppendInt32(out, kCodeVertices);
  AppendInt64(out, position);
  AppendInt32(out, vertexCount);
  int vertices = 0;
  mesh.WalkVertices([&](const double* xyz, int tag) {
    if (++vertices > vertexCount) throw BrokenSource{};
    for (int axis = 0; axis < 3; ++axis) AppendReal(out, xyz[axis]);
    AppendInt32(out, tag);
  });
  if (vertices != vertexCount) throw BrokenSource{};

  KindTracker kinds(mesh);
  mesh.WalkElements([&](int kind, const int* ids, int tag) {
    kinds.Enter(kind, [&](int k, int count) {
      // Two triangles add 16 + 2 * (3 + 1) * 4 = 48 bytes. Enter calls this once per kind, so
      // position grows once per section.
      position += kEntityHeaderBytes + static_cast<std::int64_t>(count) * (kElementKinds[k].verticesPerElement + 1) * 4;
      AppendInt32(out, kElementKinds[k].binaryCode);
      AppendInt64(out, position);
      AppendInt32(out, count);
    });
    const int width = kElementKinds[kind].verticesPerElement;
    for (int i = 0; i < width; ++i) AppendInt32(out, ids[i]);
    AppendInt32(out, tag);
  });
  kinds.Finish();

  for (int kind = 0; kind < kKindCount; ++kind) {
    const int width = kElementKinds[kind].ExtraVertexCount();
    const int count = mesh.ExtraCount(kind);
    if (count == 0) continue;
    // The 2 stands for the element number and the extraCode written ahead of the ids.
    position += kEntityHeaderBytes + static_cast<std::int64_t>(count) * (width + 2) * 4;
    AppendInt32(out, kElementKinds[kind].extraBinaryCode);
    AppendInt64(out, position);
    AppendInt32(out, count);
    int written = 0;
    mesh.WalkExtras(kind, [&](int element, const int* ids) {
      if (++written > count) throw BrokenSource{};
      AppendInt32(out, element);
      AppendInt32(out, kElementKinds[kind].extraCode);
      for (int i = 0; i < width; ++i) AppendInt32(out, ids[i]);
    });
    if (written != count) throw BrokenSource{};
  }
  if (const int count = mesh.SubdomainCount(); count > 0) {
    position += kEntityHeaderBytes + static_cast<std::int64_t>(count) * 4 * 4;
    AppendInt32(out, kSubdomainBinaryCode);
    AppendInt64(out, position);
    AppendInt32(out, count);
    int written = 0;
    mesh.WalkSubdomains([&](const int* values) {
      if (++written > count) throw BrokenSource{};
      for (int i = 0; i < 4; ++i) AppendInt32(out, values[i]);
    });
    if (written != count) throw BrokenSource{};
  }

  AppendInt32(out, kCodeEnd);
  // No keyword follows End, so its position is 0.
  AppendInt64(out, 0);
}

// Writes the whole file to `path`; on failure removes what it had begun.
int WriteFile(const tarnvelt_gamma::GammaSource& mesh, Form form, const char* path) {
  bool written = false;
  {
    OutputFile out(path);
    if (!out.IsOpen()) return TARNVELT_STATUS_IO_ERROR;
    try {
      if (form == Form::kAscii) {
        WriteAscii(mesh, out);
      } else {
        WriteBinary(mesh, out);
      }
      written = out.Close();
    } catch (const BrokenSource&) {
      out.Close();
      std::remove(path);
      return TARNVELT_STATUS_IO_ERROR;
    } catch (...) {
      // Exceptions other than BrokenSource, such as one thrown by the source itself, are passed on
      // to the caller rather than turned into a status.
      out.Close();
      std::remove(path);
      throw;
    }
  }
  if (!written) {
    std::remove(path);
    return TARNVELT_STATUS_IO_ERROR;
  }
  return TARNVELT_STATUS_OK;
}

// A name beside `target` that no other writer of this process or of another one uses.
std::filesystem::path PartialName(const std::filesystem::path& target) {
  // The process id separates processes and the atomic serial separates calls and threads within
  // one. For out/a.mesh in process 41, the first call gives out/.a.mesh.41.1.partial. Staying in
  // the target's folder lets the later rename work within one file system.
  static std::atomic<unsigned long> serial{0};
  std::filesystem::path partial = target.parent_path();
  partial /= "." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
             std::to_string(++serial) + ".partial";
  return partial;
}

// Writes `source` in the form of `path`'s extension (known to be one).
int WriteSource(const tarnvelt_gamma::GammaSource& source, Form form, const char* path) {
  namespace fs = std::filesystem;
  // A link is written through: the file it names is the one replaced.
  std::error_code ec;
  fs::path target(path);
  // symlink_status looks at the link itself. A rename onto the link's own name would replace the
  // link with a plain file, so its destination is looked up first.
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    const fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  // A device, a pipe or a folder has no previous contents to keep: written (or refused) in
  // place.
  const fs::file_status status = fs::status(target, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) return WriteFile(source, form, path);

  // Anything else is written under a name of its own and then takes the target's name in
  // one step, so that a write that fails or is killed leaves an earlier file whole.
  const fs::path partial = PartialName(target);
  // The form is passed along because the partial name no longer ends in the extension it was
  // derived from.
  const int rc = WriteFile(source, form, partial.c_str());
  if (rc != TARNVELT_STATUS_OK) return rc;
  fs::rename(partial, target, ec);
  if (ec) {
    fs::remove(partial, ec);
    return TARNVELT_STATUS_IO_ERROR;
  }
  return TARNVELT_STATUS_OK;
}

}  // namespace

int WriteGammaMesh(const tarnvelt_mesh_t& mesh, const char* path) {
  const Form form = FormOf(path);
  // StoredMesh indexes the mesh's arrays with no checks of its own, so consistency is tested
  // first, before any file is opened.
  if (form == Form::kUnknown || !IsConsistent(mesh)) return TARNVELT_STATUS_BAD_ARGUMENT;
  return WriteSource(StoredMesh(mesh), form, path);
}

}  // namespace tarnvelt_detail

namespace tarnvelt_gamma {

int WriteGammaStream(const GammaSource& source, const char* path) {
  const tarnvelt_detail::Form form = tarnvelt_detail::FormOf(path);
  // The source's counts are not checked up front; a mismatch comes back from WriteSource as
  // TARNVELT_STATUS_IO_ERROR.
  if (form == tarnvelt_detail::Form::kUnknown) return TARNVELT_STATUS_BAD_ARGUMENT;
  return tarnvelt_detail::WriteSource(source, form, path);
}

}  // namespace tarnvelt_gamma
