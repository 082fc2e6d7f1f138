// The binary store: a round trip keeps every record, tag, order and list, whoever
// implements the mesh; damaged entries are refused with the path.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/mesh/mesh.h"
#include "support/host_mesh_snapshot.hpp"
#include "support/per_test_folder.hpp"

namespace {

using kyt::test::HostEntitySnapshot;
using kyt::test::HostMeshSnapshot;
using kyt::test::NewMixedHostMesh;
using kyt::test::SnapshotMesh;

// A mesh of another implementation that overrides slots 1 to 6 only, serving a snapshot.
// Its containers use their own index space rule (the end index is the largest int) and
// walk their records in stored order.
template <typename T, typename Index>
class ForeignContainer : public QORMshMeshContainer<T, Index> {
 public:
  using Iterator = typename QORMshMeshContainer<T, Index>::Iterator;
  using Make = std::function<T(std::size_t)>;
  // The two arguments belong together: make_(i) must build the record whose index is indices[i].
  ForeignContainer(std::vector<std::int32_t> indices, Make make)
      : indices_(std::move(indices)), make_(std::move(make)) {}
  Iterator End() const override { return Iterator(Index(kEnd), this); }
  std::int32_t Size() const override { return static_cast<std::int32_t>(indices_.size()); }
  // Searches for the index and passes its position, not its value, to make_. An unknown index
  // yields a default record, which is a null pointer in the entity containers.
  T& Get(Index index, T& record) const override {
    for (std::size_t i = 0; i < indices_.size(); ++i) {
      if (indices_[i] == index.Value()) return record = make_(i);
    }
    return record = T{};
  }
  // Index 0 asks for the first entry. With indices {40, 7}, Next(0) is 40, Next(40) is 7 and
  // Next(7) is kEnd. The loop stops before the last position, so the last entry and unknown
  // indices both fall through to the end. Writing i + 1 < size also keeps an empty list from
  // wrapping around.
  Index Next(Index index) const override {
    if (index.Value() == 0) return Index(indices_.empty() ? kEnd : indices_[0]);
    for (std::size_t i = 0; i + 1 < indices_.size(); ++i) {
      if (indices_[i] == index.Value()) return Index(indices_[i + 1]);
    }
    return Index(kEnd);
  }

 private:
  // Works as an end mark because no record may use it; QORMshMesh refuses this value as an index
  // too.
  static constexpr std::int32_t kEnd = std::numeric_limits<std::int32_t>::max();
  std::vector<std::int32_t> indices_;
  Make make_;
};

// The lambda holds its own copy of the records, so the container stays usable after the mesh or
// entity that made it is released. The caller owns the new container's reference.
template <typename T, typename Index>
QORMshMeshContainer<T, Index>* NewForeignRecords(const std::vector<T>& records) {
  std::vector<std::int32_t> indices;
  for (const T& r : records) indices.push_back(r.index);
  return new ForeignContainer<T, Index>(indices, [records](std::size_t i) { return records[i]; });
}

// Serves domains, faces and edges alike, since all three list elements. It keeps a copy of its
// snapshot and so needs no provider to stay alive.
template <typename Base, typename Index>
class ForeignElementEntity : public Base {
 public:
  explicit ForeignElementEntity(const HostEntitySnapshot& s) : Base(Index(s.index), s.tag), s_(s) {}
  QORMshElementsContainer* NewElementsContainer() const override {
    return NewForeignRecords<QORMshElement, QORMshElementIndex>(s_.elements);
  }

 private:
  HostEntitySnapshot s_;
};

// The one kind that lists vertices instead of elements, hence a class of its own.
class ForeignTopoVertex : public QORMshTopoVertex {
 public:
  explicit ForeignTopoVertex(const HostEntitySnapshot& s)
      : QORMshTopoVertex(QORMshTopoVertexIndex(s.index), s.tag), s_(s) {}
  QORMshVerticesContainer* NewVerticesContainer() const override {
    return NewForeignRecords<QORMshVertex, QORMshVertexIndex>(s_.vertices);
  }

 private:
  HostEntitySnapshot s_;
};

// Entity is the type the container hands out, Made the class actually built. Every successful Get
// creates a new entity, and the caller must release it.
template <typename Entity, typename Made, typename Index>
QORMshMeshContainer<Entity*, Index>* NewForeignEntities(const std::vector<HostEntitySnapshot>& entities) {
  std::vector<std::int32_t> indices;
  for (const auto& e : entities) indices.push_back(e.index);
  return new ForeignContainer<Entity*, Index>(indices,
                                              [entities](std::size_t i) -> Entity* { return new Made(entities[i]); });
}

// The methods not overridden keep the base answer, null. A writer that used any of those, or cast
// to QORMshMesh, would miss the content. The topo array is ordered domains, faces, edges,
// vertices.
class ForeignMesh : public QORIMshMesh {
 public:
  explicit ForeignMesh(HostMeshSnapshot s) : s_(std::move(s)) {}
  QORMshVerticesContainer* NewVerticesContainer() const override {
    return NewForeignRecords<QORMshVertex, QORMshVertexIndex>(s_.vertices);
  }
  QORMshElementsContainer* NewElementsContainer() const override {
    return NewForeignRecords<QORMshElement, QORMshElementIndex>(s_.elements);
  }
  QORMshTopoDomainsContainer* future_NewTopoDomainsContainer() const override {
    return NewForeignEntities<QORMshTopoDomain, ForeignElementEntity<QORMshTopoDomain, QORMshTopoDomainIndex>,
                              QORMshTopoDomainIndex>(s_.topo[0]);
  }
  QORMshTopoFacesContainer* future_NewTopoFacesContainer() const override {
    return NewForeignEntities<QORMshTopoFace, ForeignElementEntity<QORMshTopoFace, QORMshTopoFaceIndex>,
                              QORMshTopoFaceIndex>(s_.topo[1]);
  }
  QORMshTopoEdgesContainer* future_NewTopoEdgesContainer() const override {
    return NewForeignEntities<QORMshTopoEdge, ForeignElementEntity<QORMshTopoEdge, QORMshTopoEdgeIndex>,
                              QORMshTopoEdgeIndex>(s_.topo[2]);
  }
  QORMshTopoVerticesContainer* future_NewTopoVerticesContainer() const override {
    return NewForeignEntities<QORMshTopoVertex, ForeignTopoVertex, QORMshTopoVertexIndex>(s_.topo[3]);
  }

 private:
  HostMeshSnapshot s_;
};

// Every round trip and damage helper works on the same entry, mesh_1, inside the folder of the
// running test.
class MeshBinary : public kyt::test::PerTestFolder {
 protected:
  MeshBinary() : PerTestFolder("host_mesh") {}

  // Writes `m`, reads it back and returns what the copy shows.
  HostMeshSnapshot RoundTrip(const QORIMshMesh& m) {
    // The stem has no extension: the writer adds .QORMshMesh and makes a folder of that name, with
    // the data in mesh.bin inside it.
    const std::string stem = PathOf("mesh_1");
    EXPECT_EQ(QORMshMesh::WriteQORMshMeshBinary(m, stem.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(stem + ".QORMshMesh"));
    const auto* read = new QORMshMesh((stem + ".QORMshMesh/").c_str());
    // The snapshot holds plain values, so the mesh can be released before it is returned.
    HostMeshSnapshot s = SnapshotMesh(*read);
    read->Release();
    return s;
  }

  std::string EntryFile() const { return PathOf("mesh_1.QORMshMesh/mesh.bin"); }
  std::vector<char> Bytes() const {
    std::ifstream in(EntryFile(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Rewrite(const std::vector<char>& bytes) const {
    // Truncating matters when a shorter version is written: no tail of the previous bytes may stay
    // behind it.
    std::ofstream out(EntryFile(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Refusal means that the constructor throws std::runtime_error with the entry's path in its
  // message. An exception of another type is not caught here and fails the test.
  void ExpectReadRefused(const std::string& what) const {
    const std::string path = PathOf("mesh_1.QORMshMesh/");
    try {
      QORMshMesh m(path.c_str());
      ADD_FAILURE() << what << ": read";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << what << ": " << e.what();
    }
  }
};

TEST_F(MeshBinary, MixedMeshSurvivesTheRoundTrip) {
  QORMshMesh* m = NewMixedHostMesh();
  const HostMeshSnapshot before = SnapshotMesh(*m);
  ASSERT_EQ(before.elements.size(), 9u);
  ASSERT_EQ(before.topo[0].size(), 2u);
  const HostMeshSnapshot after = RoundTrip(*m);
  // Compares everything at once; the comparisons after it repeat the parts, so that a failure
  // shows which one differs.
  EXPECT_TRUE(after == before);
  EXPECT_EQ(after.vertices, before.vertices);
  EXPECT_EQ(after.elements, before.elements);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(after.topo[k], before.topo[k]) << "kind " << k;
  m->Release();
}

TEST_F(MeshBinary, WriterReadsAnyImplementationThroughTheInterfaceOnly) {
  QORMshMesh* m = NewMixedHostMesh();
  const HostMeshSnapshot expected = SnapshotMesh(*m);
  m->Release();
  auto* foreign = new ForeignMesh(expected);
  ASSERT_TRUE(SnapshotMesh(*foreign) == expected);
  EXPECT_TRUE(RoundTrip(*foreign) == expected);
  foreign->Release();
}

TEST_F(MeshBinary, EmptyMeshAndBareInterfaceGiveEmptyMeshes) {
  auto* empty = new QORMshMesh;
  EXPECT_TRUE(RoundTrip(*empty) == SnapshotMesh(*empty));
  empty->Release();
  // Null containers store as empty ones.
  auto* bare = new QORIMshMesh;
  const HostMeshSnapshot s = RoundTrip(*bare);
  EXPECT_TRUE(s.vertices.empty());
  EXPECT_TRUE(s.elements.empty());
  bare->Release();
}

TEST_F(MeshBinary, RewritingAnEntryReplacesIt) {
  QORMshMesh* m = NewMixedHostMesh();
  auto* empty = new QORMshMesh;
  const std::string stem = PathOf("mesh_1");
  ASSERT_EQ(QORMshMesh::WriteQORMshMeshBinary(*m, stem.c_str()), 0);
  // Same stem, now with an empty mesh. Counts of 0 afterwards show that nothing of the larger
  // entry remains.
  ASSERT_EQ(QORMshMesh::WriteQORMshMeshBinary(*empty, stem.c_str()), 0);
  QORMshMesh read((stem + ".QORMshMesh/").c_str());
  EXPECT_EQ(read.VertexCount(), 0);
  // The slash may be left out.
  QORMshMesh again((stem + ".QORMshMesh").c_str());
  EXPECT_EQ(again.ElementCount(), 0);
  m->Release();
  empty->Release();
}

TEST_F(MeshBinary, WriterFailsOnAMeshThatBreaksTheProtocolOrAnUnwritablePlace) {
  HostMeshSnapshot s;
  QORMshVertex v;
  v.index = 4;
  // With indices {4, 4} the container's Next(4) finds the first 4 and returns 4 again, so a walk
  // never reaches the end. The writer has to notice the repeat by itself and stop with a nonzero
  // result, leaving no mesh.bin.
  s.vertices = {v, v};  // the same index twice
  auto* duplicated = new ForeignMesh(s);
  EXPECT_NE(QORMshMesh::WriteQORMshMeshBinary(*duplicated, PathOf("dup").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(PathOf("dup.QORMshMesh/mesh.bin")));
  duplicated->Release();

  QORMshMesh* m = NewMixedHostMesh();
  // A regular file takes the place of the parent folder, so no folder can be created below it.
  std::ofstream(PathOf("file")) << "x";
  EXPECT_NE(QORMshMesh::WriteQORMshMeshBinary(*m, (PathOf("file") + "/inside").c_str()), 0);
  EXPECT_NE(QORMshMesh::WriteQORMshMeshBinary(*m, nullptr), 0);
  EXPECT_NE(QORMshMesh::WriteQORMshMeshBinary(*m, ""), 0);
  m->Release();
}

TEST_F(MeshBinary, MissingTruncatedOrNewerEntriesAreRefused) {
  // Must come before the first write, while the test folder has no entry yet.
  ExpectReadRefused("missing entry");
  EXPECT_THROW(QORMshMesh(nullptr), std::runtime_error);

  QORMshMesh* m = NewMixedHostMesh();
  ASSERT_EQ(QORMshMesh::WriteQORMshMeshBinary(*m, PathOf("mesh_1").c_str()), 0);
  m->Release();
  const std::vector<char> good = Bytes();
  // The edits below use fixed offsets up to byte 51, so the entry must be longer than that.
  ASSERT_GT(good.size(), 100u);

  // Every shorter prefix, through the header, the counts and the records.
  for (std::size_t n = 0; n < good.size(); n += (n < 64 ? 1 : 37)) {
    Rewrite({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)});
    ExpectReadRefused("truncated to " + std::to_string(n));
  }

  std::vector<char> bytes = good;
  // The format version starts at byte 8, after the magic.
  bytes[8] = static_cast<char>(QORMshMesh::kBinaryFormatVersion + 1);
  Rewrite(bytes);
  ExpectReadRefused("newer version");
  try {
    // The call above already settles that the entry is refused and that the path is named; this
    // second read looks only at the wording, which must tell a newer version from damage.
    QORMshMesh read(PathOf("mesh_1.QORMshMesh/").c_str());
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
  }

  bytes = good;
  bytes[0] = 'X';
  Rewrite(bytes);
  ExpectReadRefused("bad magic");

  // A vertex count far beyond the file.
  bytes = good;
  // The vertex count takes bytes 12 to 15. Leaving the last one alone keeps the number positive:
  // with a 0 there it is 0x00FFFFFF, or 16777215 vertices of 32 bytes each.
  bytes[12] = bytes[13] = bytes[14] = static_cast<char>(0xFF);
  Rewrite(bytes);
  ExpectReadRefused("huge count");

  bytes = good;
  // All counts and records are still right, so the reader only notices this by checking that the
  // file ends after the last record.
  bytes.push_back('!');
  Rewrite(bytes);
  ExpectReadRefused("trailing bytes");

  // A duplicated vertex index: the second vertex takes the first one's index.
  bytes = good;
  // Vertex records start at byte 16, take 32 bytes and begin with their index, so bytes 16 to 19
  // are copied over bytes 48 to 51.
  std::copy(bytes.begin() + 16, bytes.begin() + 20, bytes.begin() + 16 + 32);
  Rewrite(bytes);
  ExpectReadRefused("duplicated index");

  // The untouched bytes, written by the same helper, read again: the refusals came from the edits
  // and not from rewriting the file.
  Rewrite(good);
  EXPECT_NO_THROW(QORMshMesh(PathOf("mesh_1.QORMshMesh/").c_str()));
}

}  // namespace
