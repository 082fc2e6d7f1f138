// The reference-counted base, the index types, the mesher base and the bare mesh interface.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "host/mesh/base.h"
#include "host/mesh/indices.h"
#include "host/mesh/mesh_interface.h"
#include "host/mesh/mesher.h"
#include "host/mesh/records.h"

namespace {

// Reports its own destruction through an int owned by the test, which can still be read once the
// object is gone. That int must outlive the object.
class Counted : public QORMshBase {
 public:
  explicit Counted(int& destroyed) : destroyed_(destroyed) {}
  ~Counted() override { ++destroyed_; }

 private:
  int& destroyed_;
};

TEST(QORMshBase, LastReleaseDeletes) {
  int destroyed = 0;
  auto* object = new Counted(destroyed);
  // A new object starts with one reference, the creator's. AddRef and Release return the count
  // after the change, so the calls here give 2, 1 and 0.
  EXPECT_EQ(object->ReferenceCount(), 1);
  EXPECT_EQ(object->AddRef(), 2);
  EXPECT_EQ(object->Release(), 1);
  EXPECT_EQ(destroyed, 0);
  // The Release that reaches 0 runs the destructor, so from here on only the local counter may be
  // read, not the object.
  EXPECT_EQ(object->Release(), 0);
  EXPECT_EQ(destroyed, 1);
}

TEST(QORMshBase, ReferencesFromManyThreads) {
  int destroyed = 0;
  auto* object = new Counted(destroyed);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread pairs its calls, 40000 pairs in all. The creator's reference keeps the count at
    // 1 or more, so no thread can delete the object; a lost update would show as a final count
    // other than 1 or as an early deletion.
    threads.emplace_back([object] {
      for (int i = 0; i < 10000; ++i) {
        object->AddRef();
        object->Release();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(object->ReferenceCount(), 1);
  object->Release();
  EXPECT_EQ(destroyed, 1);
}

// The index kinds must not convert into one another (overloads differ only by them), nor
// be made from a bare int without saying so.
static_assert(!std::is_convertible_v<QORMshVertexIndex, QORMshElementIndex>);
static_assert(!std::is_convertible_v<QORMshTopoDomainIndex, QORMshTopoFaceIndex>);
static_assert(!std::is_convertible_v<QORMshTopoEdgeIndex, QORMshTopoVertexIndex>);
static_assert(!std::is_convertible_v<int, QORMshVertexIndex>);
static_assert(!std::is_convertible_v<QORMshElementIndex, int>);
static_assert(sizeof(QORMshVertexIndex) == 4 && sizeof(QORMshTag) == 4 && sizeof(QORMshElement::Orientation) == 4);
static_assert(std::is_unsigned_v<QORMshTag> && std::is_unsigned_v<QORMshElement::Orientation>);

// The two overloads differ only in the index type, and the returned number tells which one was
// picked for the same value 5.
int Overload(QORMshElementIndex) { return 1; }
int Overload(QORMshVertexIndex) { return 2; }

TEST(QORMshIndices, CompareHashAndPickTheirOverload) {
  EXPECT_EQ(Overload(QORMshElementIndex(5)), 1);
  EXPECT_EQ(Overload(QORMshVertexIndex(5)), 2);
  EXPECT_LT(QORMshTopoFaceIndex(2), QORMshTopoFaceIndex(3));
  EXPECT_EQ(QORMshTopoFaceIndex(3), QORMshTopoFaceIndex(3));
  // Relies on both the hash and the equality of the index type: 1, 1 and 9 collapse to two
  // entries.
  const std::unordered_set<QORMshVertexIndex> set = {QORMshVertexIndex(1), QORMshVertexIndex(1), QORMshVertexIndex(9)};
  EXPECT_EQ(set.size(), 2u);
  // A default index is 0, a value no record may have: containers take it as the position before
  // their first entry.
  EXPECT_EQ(QORMshVertexIndex().Value(), 0);
}

TEST(QORMshRecords, TagsConvertAtTheRecordAndTypesCountTheirVertices) {
  QORMshElement e;
  // The field is signed while the accessors are unsigned. The same 32 bits read as -1 in the field
  // and as 0xFFFFFFFF through GetTag, so no tag value is lost.
  e.SetTag(0xFFFFFFFFu);
  EXPECT_EQ(e.tag, -1);
  EXPECT_EQ(e.GetTag(), 0xFFFFFFFFu);
  e.SetOrientation(QORMshElement::kReversed);
  EXPECT_EQ(e.orientation, 2);
  // The position in the array is the element type: type 4 has 6 vertices, type 10 has 27. Numbers
  // outside 0 to 14 must give 0 instead of reading past a table.
  const int counts[] = {0, 2, 3, 3, 6, 4, 9, 4, 10, 8, 27, 6, 18, 5, 14};
  for (int type = 0; type <= 14; ++type) EXPECT_EQ(QORMshElementVertexCount(type), counts[type]) << type;
  EXPECT_EQ(QORMshElementVertexCount(15), 0);
  EXPECT_EQ(QORMshElementVertexCount(-1), 0);
  // VerticesEnd depends on the type set at that moment, so the type has to be assigned first.
  e.type = 10;
  EXPECT_EQ(e.VerticesEnd() - e.vertices, 27);
  // The corner count leaves out the additional vertices: type 12 has 18 vertices but 6 corners,
  // type 4 has 6 but 3.
  EXPECT_EQ(QORMshElementCornerCount(12), 6);
  EXPECT_EQ(QORMshElementCornerCount(4), 3);
}

// Overrides nothing, so creating one shows that the base has no pure virtual method left.
class BareMesher : public QORIMshMesher {};

TEST(QORIMshMesher, BaseIsConstructibleAndAnswersQuietly) {
  BareMesher mesher;
  EXPECT_EQ(mesher.InterruptCallback(), 0);
  EXPECT_EQ(mesher.ReservedOperation1(), QOR_E_FAIL);
  EXPECT_EQ(mesher.ReservedOperation2(), QOR_E_FAIL);
  EXPECT_EQ(mesher.InitWithReplay("/nowhere"), QOR_E_FAIL);
  EXPECT_EQ(mesher.SetMessageCallback(nullptr, nullptr), QOR_S_OK);
  EXPECT_EQ(mesher.SetInterruptCallback(nullptr, nullptr), QOR_S_OK);
  EXPECT_EQ(mesher.GetMesh(nullptr), nullptr);
  EXPECT_EQ(mesher.GetMesh(nullptr, 3u), nullptr);
  EXPECT_EQ(mesher.GetMesh(nullptr, 3u, QORMshElement::kAsStored), nullptr);
}

TEST(QORIMshMesher, MessageCallbackRecordsMessagesFromTwoThreads) {
  BareMesher mesher;
  constexpr int kEach = 500;
  auto send = [&mesher](int origin) {
    for (int i = 0; i < kEach; ++i) {
      QORMshMessage m;
      m.SetOrigin(origin);
      m.SetCode(i);
      m.SetDescription("message " + std::to_string(i));
      EXPECT_EQ(mesher.MessageCallback(m), 0);
    }
  };
  std::thread a(send, 1);
  std::thread b(send, 2);
  a.join();
  b.join();
  EXPECT_EQ(mesher.ReceivedMessageCount(), 2 * kEach);
  const auto last = mesher.LastReceivedMessages();
  // All 1000 messages are counted, but only kKeptMessages of them stay. The assertion also fixes
  // the size before the loop relies on it.
  ASSERT_EQ(last.size(), QORIMshMesher::kKeptMessages);
  for (const QORMshMessage& m : last) {
    EXPECT_TRUE(m.GetOrigin() == 1 || m.GetOrigin() == 2);
    // Code and text were set together by one sender, so a record mixed from two messages would not
    // match here.
    EXPECT_EQ(m.GetDescription(), "message " + std::to_string(m.GetCode()));
  }
}

TEST(QORIMshMesher, KeepsAllWhileFewerThanTheBound) {
  BareMesher mesher;
  QORMshMessage m;
  m.SetDescription("one");
  mesher.MessageCallback(m);
  ASSERT_EQ(mesher.LastReceivedMessages().size(), 1u);
  EXPECT_EQ(mesher.LastReceivedMessages()[0].GetDescription(), "one");
}

TEST(QORIMshMesh, EveryBaseSlotReturnsNull) {
  const QORIMshMesh* mesh = new QORIMshMesh;
  EXPECT_EQ(mesh->NewVerticesContainer(), nullptr);
  EXPECT_EQ(mesh->NewElementsContainer(), nullptr);
  EXPECT_EQ(mesh->future_NewTopoDomainsContainer(), nullptr);
  EXPECT_EQ(mesh->future_NewTopoFacesContainer(), nullptr);
  EXPECT_EQ(mesh->future_NewTopoEdgesContainer(), nullptr);
  EXPECT_EQ(mesh->future_NewTopoVerticesContainer(), nullptr);
  EXPECT_EQ(mesh->NewTagSystem(), nullptr);
  EXPECT_EQ(mesh->NewDomainsContainer(), nullptr);
  EXPECT_EQ(mesh->NewTopoFacesContainer(), nullptr);
  EXPECT_EQ(mesh->NewTopoEdgesContainer(), nullptr);
  EXPECT_EQ(mesh->NewTopoVerticesContainer(), nullptr);
  mesh->Release();
}

}  // namespace
