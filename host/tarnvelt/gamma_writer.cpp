// Writing an in-memory mesh as a Gamma mesh file, ASCII (.mesh) or binary (.meshb).
#include <unistd.h>

#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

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

Form FormOf(std::string_view path) {
  if (path.ends_with(".meshb")) return Form::kBinary;
  if (path.ends_with(".mesh")) return Form::kAscii;
  return Form::kUnknown;
}

// A file written through a buffer of moderate size; remembers whether any write failed.
class OutputFile {
 public:
  explicit OutputFile(const char* path) : file_(std::fopen(path, "wb")) { buffer_.reserve(kFlushSize + 64); }
  ~OutputFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool IsOpen() const { return file_ != nullptr; }

  void Append(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= kFlushSize) Flush();
  }
  void AppendByte(char byte) {
    buffer_.push_back(byte);
    if (buffer_.size() >= kFlushSize) Flush();
  }

  // Writes what is left and closes the file; true when every byte reached it.
  bool Close() {
    if (file_ == nullptr) return false;
    Flush();
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok_ && closed;
  }

 private:
  static constexpr std::size_t kFlushSize = 1 << 16;

  void Flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) ok_ = false;
    buffer_.clear();
  }

  std::FILE* file_;
  std::string buffer_;
  bool ok_ = true;
};

// ---- extra vertices ----

// The extra vertex ids of element `e` (0-based), null when it has none.
const int* ExtraOf(const ElementBlock& block, int width, int e) {
  if (block.extra.empty()) return nullptr;
  const int* ids = block.extra.data() + static_cast<std::size_t>(width) * e;
  return ids[0] == 0 ? nullptr : ids;
}

int ElementsWithExtra(const ElementBlock& block, int width) {
  int count = 0;
  for (int e = 0; e < block.count; ++e) count += ExtraOf(block, width, e) != nullptr;
  return count;
}

// ---- ASCII ----

template <class T>
void AppendNumber(OutputFile& out, T value) {
  // Locale-independent, and for doubles the shortest text that reads back to the same value.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.Append(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
}

void WriteAscii(const tarnvelt_mesh_t& mesh, OutputFile& out) {
  out.Append("MeshVersionFormatted ");
  AppendNumber(out, kAsciiVersion);
  out.Append("\n\nDimension ");
  AppendNumber(out, kDimension);
  out.Append("\n\nVertices\n");
  AppendNumber(out, mesh.vertexCount);
  out.AppendByte('\n');
  for (int v = 0; v < mesh.vertexCount; ++v) {
    for (int axis = 0; axis < 3; ++axis) {
      AppendNumber(out, mesh.coordinates[3 * static_cast<std::size_t>(v) + axis]);
      out.AppendByte(' ');
    }
    AppendNumber(out, mesh.vertexTags[v]);
    out.AppendByte('\n');
  }
  for (int kind = 0; kind < kKindCount; ++kind) {
    const ElementBlock& block = mesh.elements[kind];
    if (block.count == 0) continue;
    const int width = kElementKinds[kind].verticesPerElement;
    out.Append("\n");
    out.Append(kElementKinds[kind].asciiKeyword);
    out.AppendByte('\n');
    AppendNumber(out, block.count);
    out.AppendByte('\n');
    for (int e = 0; e < block.count; ++e) {
      for (int i = 0; i < width; ++i) {
        AppendNumber(out, block.vertices[static_cast<std::size_t>(width) * e + i]);
        out.AppendByte(' ');
      }
      AppendNumber(out, block.tags[e]);
      out.AppendByte('\n');
    }
  }
  for (int kind = 0; kind < kKindCount; ++kind) {
    const ElementBlock& block = mesh.elements[kind];
    const int width = kElementKinds[kind].ExtraVertexCount();
    const int count = ElementsWithExtra(block, width);
    if (count == 0) continue;
    out.Append("\n");
    out.Append(kElementKinds[kind].extraAsciiKeyword);
    out.AppendByte('\n');
    AppendNumber(out, count);
    out.AppendByte('\n');
    for (int e = 0; e < block.count; ++e) {
      const int* ids = ExtraOf(block, width, e);
      if (ids == nullptr) continue;
      AppendNumber(out, e + 1);
      out.AppendByte(' ');
      AppendNumber(out, kElementKinds[kind].extraCode);
      for (int i = 0; i < width; ++i) {
        out.AppendByte(' ');
        AppendNumber(out, ids[i]);
      }
      out.AppendByte('\n');
    }
  }
  if (!mesh.subdomains.empty()) {
    out.Append("\n");
    out.Append(kSubdomainAsciiKeyword);
    out.AppendByte('\n');
    AppendNumber(out, static_cast<int>(mesh.subdomains.size()));
    out.AppendByte('\n');
    for (const Subdomain& s : mesh.subdomains) {
      for (int value : {s.tag, s.seedKind, s.seed}) {
        AppendNumber(out, value);
        out.AppendByte(' ');
      }
      AppendNumber(out, s.side);
      out.AppendByte('\n');
    }
  }
  out.Append("\nEnd\n");
}

// ---- binary ----

// Little-endian whatever the host order.
void AppendLittleEndian(OutputFile& out, std::uint64_t bits, int bytes) {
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

void WriteBinary(const tarnvelt_mesh_t& mesh, OutputFile& out) {
  AppendInt32(out, 1);  // byte-order mark
  AppendInt32(out, kBinaryVersion);
  std::int64_t position = 8;

  position += kKeywordHeaderBytes + 4;
  AppendInt32(out, kCodeDimension);
  AppendInt64(out, position);
  AppendInt32(out, kDimension);

  position += kEntityHeaderBytes + static_cast<std::int64_t>(mesh.vertexCount) * (3 * 8 + 4);
  AppendInt32(out, kCodeVertices);
  AppendInt64(out, position);
  AppendInt32(out, mesh.vertexCount);
  for (int v = 0; v < mesh.vertexCount; ++v) {
    for (int axis = 0; axis < 3; ++axis) AppendReal(out, mesh.coordinates[3 * static_cast<std::size_t>(v) + axis]);
    AppendInt32(out, mesh.vertexTags[v]);
  }

  for (int kind = 0; kind < kKindCount; ++kind) {
    const ElementBlock& block = mesh.elements[kind];
    if (block.count == 0) continue;
    const int width = kElementKinds[kind].verticesPerElement;
    position += kEntityHeaderBytes + static_cast<std::int64_t>(block.count) * (width + 1) * 4;
    AppendInt32(out, kElementKinds[kind].binaryCode);
    AppendInt64(out, position);
    AppendInt32(out, block.count);
    for (int e = 0; e < block.count; ++e) {
      for (int i = 0; i < width; ++i) AppendInt32(out, block.vertices[static_cast<std::size_t>(width) * e + i]);
      AppendInt32(out, block.tags[e]);
    }
  }

  for (int kind = 0; kind < kKindCount; ++kind) {
    const ElementBlock& block = mesh.elements[kind];
    const int width = kElementKinds[kind].ExtraVertexCount();
    const int count = ElementsWithExtra(block, width);
    if (count == 0) continue;
    position += kEntityHeaderBytes + static_cast<std::int64_t>(count) * (width + 2) * 4;
    AppendInt32(out, kElementKinds[kind].extraBinaryCode);
    AppendInt64(out, position);
    AppendInt32(out, count);
    for (int e = 0; e < block.count; ++e) {
      const int* ids = ExtraOf(block, width, e);
      if (ids == nullptr) continue;
      AppendInt32(out, e + 1);
      AppendInt32(out, kElementKinds[kind].extraCode);
      for (int i = 0; i < width; ++i) AppendInt32(out, ids[i]);
    }
  }
  if (!mesh.subdomains.empty()) {
    position += kEntityHeaderBytes + static_cast<std::int64_t>(mesh.subdomains.size()) * 4 * 4;
    AppendInt32(out, kSubdomainBinaryCode);
    AppendInt64(out, position);
    AppendInt32(out, static_cast<std::int32_t>(mesh.subdomains.size()));
    for (const Subdomain& s : mesh.subdomains) {
      for (int value : {s.tag, s.seedKind, s.seed, s.side}) AppendInt32(out, value);
    }
  }

  AppendInt32(out, kCodeEnd);
  AppendInt64(out, 0);
}

// Writes the whole file to `path`; on failure removes what it had begun.
int WriteFile(const tarnvelt_mesh_t& mesh, Form form, const char* path) {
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
    } catch (...) {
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
  static std::atomic<unsigned long> serial{0};
  std::filesystem::path partial = target.parent_path();
  partial /= "." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
             std::to_string(++serial) + ".partial";
  return partial;
}

}  // namespace

int WriteGammaMesh(const tarnvelt_mesh_t& mesh, const char* path) {
  namespace fs = std::filesystem;
  const Form form = FormOf(path);
  if (form == Form::kUnknown || !IsConsistent(mesh)) return TARNVELT_STATUS_BAD_ARGUMENT;

  // A link is written through: the file it names is the one replaced.
  std::error_code ec;
  fs::path target(path);
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    const fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  // A device, a pipe or a folder has no previous contents to keep: written (or refused) in
  // place.
  const fs::file_status status = fs::status(target, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) return WriteFile(mesh, form, path);

  // Anything else is written under a name of its own and then takes the target's name in
  // one step, so that a write that fails or is killed leaves an earlier file whole.
  const fs::path partial = PartialName(target);
  const int rc = WriteFile(mesh, form, partial.c_str());
  if (rc != TARNVELT_STATUS_OK) return rc;
  fs::rename(partial, target, ec);
  if (ec) {
    fs::remove(partial, ec);
    return TARNVELT_STATUS_IO_ERROR;
  }
  return TARNVELT_STATUS_OK;
}

}  // namespace tarnvelt_detail
