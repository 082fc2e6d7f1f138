// The binary store of a mesh. An entry is a directory (name + ".QORMshMesh") holding the
// file "mesh.bin":
//   magic "QORMSHBN", u32 format version,
//   vertices: u32 count, then per vertex i32 index, 3 x f64 coordinates, i32 tag;
//   elements: u32 count, then per element i32 type, i32 orientation, i32 index, i32 tag,
//             u32 n, n x i32 vertex ids;
//   domains, faces, edges: u32 count, then per entity i32 index, i32 tag, u32 m and m
//             element records as above;
//   topological vertices: u32 count, then per entity i32 index, i32 tag, u32 m and m
//             vertex records as above;
//   the closing mark "END.".
// Every number is little-endian whatever the machine.
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/mesh/container_walk.h"
#include "host/mesh/mesh.h"

namespace {

constexpr char kMagic[8] = {'Q', 'O', 'R', 'M', 'S', 'H', 'B', 'N'};
constexpr char kClosing[4] = {'E', 'N', 'D', '.'};

// Fails a read of a foreign mesh that does not follow the container protocol.
struct InconsistentMesh {};

// Releases a host object at the end of a scope.
struct Releaser {
  void operator()(const QORMshBase* object) const {
    if (object != nullptr) object->Release();
  }
};
template <typename T>
using Held = std::unique_ptr<T, Releaser>;

// Walks a container as the protocol says, or gives up on the mesh.
template <typename T, typename Index, typename Visit>
void Walk(const QORMshMeshContainer<T, Index>& container, Visit visit) {
  if (!QORMshWalkContainer(container, visit)) throw InconsistentMesh{};
}

// Copies a foreign mesh through slots 1 to 6 into a QORMshMesh, whose building rules
// check indices.
template <typename Entity, typename Index>
void CopyEntities(const QORMshMeshContainer<Entity*, Index>* container, QORMshMesh& copy, QORMshMesh::TopoKind kind) {
  if (container == nullptr) return;
  Walk(*container, [&](Index index, Entity* entity) {
    const Held<Entity> held(entity);
    if (entity == nullptr || entity->GetIndex() != index) throw InconsistentMesh{};
    switch (kind) {
      case QORMshMesh::TopoKind::kDomain:
        copy.AddTopoDomain(QORMshTopoDomainIndex(index.Value()), entity->GetTag());
        break;
      case QORMshMesh::TopoKind::kFace:
        copy.AddTopoFace(QORMshTopoFaceIndex(index.Value()), entity->GetTag());
        break;
      case QORMshMesh::TopoKind::kEdge:
        copy.AddTopoEdge(QORMshTopoEdgeIndex(index.Value()), entity->GetTag());
        break;
      case QORMshMesh::TopoKind::kVertex:
        copy.AddTopoVertex(QORMshTopoVertexIndex(index.Value()), entity->GetTag());
        break;
    }
    if constexpr (std::is_same_v<Entity, QORMshTopoVertex>) {
      const Held<QORMshVerticesContainer> list(entity->NewVerticesContainer());
      if (list) {
        Walk(*list, [&](QORMshVertexIndex, const QORMshVertex& v) { copy.AddEntityVertexRecord(index.Value(), v); });
      }
    } else {
      const Held<QORMshElementsContainer> list(entity->NewElementsContainer());
      if (list) {
        Walk(*list,
             [&](QORMshElementIndex, const QORMshElement& e) { copy.AddEntityElementRecord(kind, index.Value(), e); });
      }
    }
  });
}

void CopyMesh(const QORIMshMesh& mesh, QORMshMesh& copy) {
  if (const Held<QORMshVerticesContainer> c(mesh.NewVerticesContainer()); c) {
    Walk(*c, [&](QORMshVertexIndex i, const QORMshVertex& v) {
      if (v.GetIndex() != i) throw InconsistentMesh{};
      copy.AddVertex(v);
    });
  }
  if (const Held<QORMshElementsContainer> c(mesh.NewElementsContainer()); c) {
    Walk(*c, [&](QORMshElementIndex i, const QORMshElement& e) {
      if (e.GetIndex() != i) throw InconsistentMesh{};
      copy.AddElement(e);
    });
  }
  const Held<QORMshTopoDomainsContainer> domains(mesh.future_NewTopoDomainsContainer());
  CopyEntities(domains.get(), copy, QORMshMesh::TopoKind::kDomain);
  const Held<QORMshTopoFacesContainer> faces(mesh.future_NewTopoFacesContainer());
  CopyEntities(faces.get(), copy, QORMshMesh::TopoKind::kFace);
  const Held<QORMshTopoEdgesContainer> edges(mesh.future_NewTopoEdgesContainer());
  CopyEntities(edges.get(), copy, QORMshMesh::TopoKind::kEdge);
  const Held<QORMshTopoVerticesContainer> topoVertices(mesh.future_NewTopoVerticesContainer());
  CopyEntities(topoVertices.get(), copy, QORMshMesh::TopoKind::kVertex);
}

class Writer {
 public:
  void Bytes(const char* data, std::size_t n) { out_.insert(out_.end(), data, data + n); }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
  }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void F64(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    U32(static_cast<std::uint32_t>(bits & 0xFFFFFFFFu));
    U32(static_cast<std::uint32_t>(bits >> 32));
  }
  void Count(std::size_t n) { U32(static_cast<std::uint32_t>(n)); }
  void Vertex(const QORMshVertex& v) {
    I32(v.index);
    for (double c : v.coordinates) F64(c);
    I32(v.tag);
  }
  void Element(const QORMshElement& e) {
    I32(e.type);
    I32(e.orientation);
    I32(e.index);
    I32(e.tag);
    const int n = e.VertexCount();
    Count(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) I32(e.vertices[i]);
  }
  const std::vector<char>& Data() const { return out_; }

 private:
  std::vector<char> out_;
};

// Reads the bytes of a stored mesh; every overrun or inconsistency throws with `path`.
class Reader {
 public:
  Reader(const std::vector<char>& data, std::string path) : data_(data), path_(std::move(path)) {}

  [[noreturn]] void Fail(const std::string& why) const {
    throw std::runtime_error("QORMshMesh entry " + path_ + ": " + why);
  }
  void Need(std::size_t n) const {
    if (data_.size() - pos_ < n) Fail("the file is truncated");
  }
  void Bytes(char* to, std::size_t n) {
    Need(n);
    std::memcpy(to, data_.data() + pos_, n);
    pos_ += n;
  }
  std::uint32_t U32() {
    Need(4);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return v;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  double F64() {
    const std::uint64_t low = U32();
    const std::uint64_t high = U32();
    return std::bit_cast<double>(low | (high << 32));
  }
  // A count of records at least `minBytes` long each: more than the file can hold is a
  // damaged count, refused before anything is allocated for it.
  std::uint32_t Count(std::size_t minBytes) {
    const std::uint32_t n = U32();
    if (static_cast<std::uint64_t>(n) * minBytes > data_.size() - pos_) Fail("the file is truncated");
    return n;
  }
  QORMshVertex Vertex() {
    QORMshVertex v;
    v.index = I32();
    for (double& c : v.coordinates) c = F64();
    v.tag = I32();
    return v;
  }
  QORMshElement Element() {
    QORMshElement e;
    e.type = I32();
    e.orientation = I32();
    e.index = I32();
    e.tag = I32();
    const std::uint32_t n = U32();
    if (static_cast<int>(n) != e.VertexCount() || n > QORMshElement::kMaxVertices) {
      Fail("element " + std::to_string(e.index) + " of type " + std::to_string(e.type) + " has " + std::to_string(n) +
           " vertex ids");
    }
    for (std::uint32_t i = 0; i < n; ++i) e.vertices[i] = I32();
    return e;
  }
  bool AtEnd() const { return pos_ == data_.size(); }

 private:
  const std::vector<char>& data_;
  std::string path_;
  std::size_t pos_ = 0;
};

constexpr std::size_t kVertexBytes = 4 + 24 + 4;
constexpr std::size_t kElementBytes = 5 * 4;
constexpr std::size_t kEntityBytes = 3 * 4;

}  // namespace

int QORMshMesh::WriteQORMshMeshBinary(const QORIMshMesh& mesh, const char* name) {
  if (name == nullptr || *name == '\0') return 1;
  try {
    QORMshMesh copy;
    CopyMesh(mesh, copy);

    Writer w;
    w.Bytes(kMagic, sizeof kMagic);
    w.U32(kBinaryFormatVersion);
    w.Count(copy.vertices_.records.size());
    for (const QORMshVertex& v : copy.vertices_.records) w.Vertex(v);
    w.Count(copy.elements_.records.size());
    for (const QORMshElement& e : copy.elements_.records) w.Element(e);
    for (const TopoKind kind : {TopoKind::kDomain, TopoKind::kFace, TopoKind::kEdge, TopoKind::kVertex}) {
      const auto& entries = copy.topo_[Slot(kind)];
      w.Count(entries.size());
      for (const TopoEntry& entry : entries) {
        w.I32(entry.index);
        w.I32(entry.tag);
        if (kind == TopoKind::kVertex) {
          w.Count(entry.vertices.records.size());
          for (const QORMshVertex& v : entry.vertices.records) w.Vertex(v);
        } else {
          w.Count(entry.elements.records.size());
          for (const QORMshElement& e : entry.elements.records) w.Element(e);
        }
      }
    }
    w.Bytes(kClosing, sizeof kClosing);

    // Written beside the final name and renamed, so that a failed write never leaves a
    // half file that a later read would take for a mesh.
    const std::filesystem::path dir = std::string(name) + ".QORMshMesh";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) return 1;
    const std::filesystem::path file = dir / kBinaryFileName;
    const std::filesystem::path temporary = dir / (std::string(kBinaryFileName) + ".partial");
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(w.Data().data(), static_cast<std::streamsize>(w.Data().size()));
      out.close();
      if (!out) {
        std::filesystem::remove(temporary, ec);
        return 1;
      }
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
      std::filesystem::remove(temporary, ec);
      return 1;
    }
    return 0;
  } catch (...) {
    // A foreign mesh that breaks the container protocol or the index rules, memory
    // exhaustion, a file system error: the mesh is not stored.
    return 1;
  }
}

QORMshMesh::QORMshMesh(const char* name) {
  if (name == nullptr) throw std::runtime_error("QORMshMesh entry: no path given");
  std::string path = name;
  const std::string shown = path;
  if (path.empty() || path.back() != '/') path += '/';
  const std::string file = path + kBinaryFileName;

  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) {
    throw std::runtime_error("QORMshMesh entry " + shown + ": no such directory");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("QORMshMesh entry " + shown + ": cannot open " + file);
  const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("QORMshMesh entry " + shown + ": cannot read " + file);

  Reader r(data, shown);
  char magic[sizeof kMagic];
  r.Bytes(magic, sizeof magic);
  if (std::memcmp(magic, kMagic, sizeof kMagic) != 0) r.Fail("not a stored mesh");
  const std::uint32_t version = r.U32();
  if (version == 0) r.Fail("format version 0 is invalid");
  if (version > kBinaryFormatVersion) {
    r.Fail("format version " + std::to_string(version) + " is newer than this reader knows (" +
           std::to_string(kBinaryFormatVersion) + ")");
  }
  try {
    const std::uint32_t vertexCount = r.Count(kVertexBytes);
    vertices_.records.reserve(vertexCount);
    for (std::uint32_t i = 0; i < vertexCount; ++i) AddVertex(r.Vertex());
    const std::uint32_t elementCount = r.Count(kElementBytes);
    elements_.records.reserve(elementCount);
    for (std::uint32_t i = 0; i < elementCount; ++i) AddElement(r.Element());
    for (const TopoKind kind : {TopoKind::kDomain, TopoKind::kFace, TopoKind::kEdge, TopoKind::kVertex}) {
      const std::uint32_t entityCount = r.Count(kEntityBytes);
      for (std::uint32_t i = 0; i < entityCount; ++i) {
        const std::int32_t index = r.I32();
        const std::int32_t tag = r.I32();
        AddTopo(kind, index, static_cast<QORMshTag>(tag));
        if (kind == TopoKind::kVertex) {
          const std::uint32_t n = r.Count(kVertexBytes);
          for (std::uint32_t k = 0; k < n; ++k) AddEntityVertexRecord(index, r.Vertex());
        } else {
          const std::uint32_t n = r.Count(kElementBytes);
          for (std::uint32_t k = 0; k < n; ++k) AddEntityElementRecord(kind, index, r.Element());
        }
      }
    }
  } catch (const std::invalid_argument& e) {
    r.Fail(e.what());
  }
  char closing[sizeof kClosing];
  r.Bytes(closing, sizeof closing);
  if (std::memcmp(closing, kClosing, sizeof kClosing) != 0 || !r.AtEnd()) r.Fail("damaged end of file");
}
