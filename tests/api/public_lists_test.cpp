// The public list classes: the mesh pointer list's storage, growth and edits, its
// position errors, and the value lists' copies.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "ListPOfQORIMshMesh.h"
#include "ListVOfQORMshTag.h"
#include "host/system/fatal_error.h"

namespace kyt::test {
namespace {

using List = QORListPtrQORIMshMesh;

// Distinct addresses that are never dereferenced.
QORIMshMesh* M(int i) {
  // The array is static, so M(i) gives the same address on every call and two lists built apart
  // can compare equal. The cells are adjacent bytes, so M(0) < M(1) < M(2), an order the Compare
  // and QuickSort checks rely on. An index must stay below 16.
  static char cells[16];
  return reinterpret_cast<QORIMshMesh*>(&cells[i]);
}

List Of(const std::vector<QORIMshMesh*>& items) { return List(items.data(), static_cast<int>(items.size())); }

// Reads Size() entries straight from the storage, so spare capacity does not show up in the
// comparisons.
std::vector<QORIMshMesh*> Items(const List& list) {
  return std::vector<QORIMshMesh*>(list.Storage(), list.Storage() + list.Size());
}

// True when the storage pointer falls within the bytes of the list object itself, which means that
// no separate block is in use.
bool Inline(const List& list) {
  const char* self = reinterpret_cast<const char*>(&list);
  const char* storage = reinterpret_cast<const char*>(list.Storage());
  return storage >= self && storage < self + sizeof(List);
}

TEST(MeshPointerListTest, StorageStartsInlineAndDoublesOnAppend) {
  List list;
  EXPECT_EQ(List::_SBSize, 1);
  EXPECT_EQ(list.Capacity(), 1);
  list.Append(M(0));
  EXPECT_TRUE(Inline(list));
  EXPECT_EQ(list.Capacity(), 1);
  // The single inline slot is taken, so this append moves the items out of the object and doubles
  // the capacity from 1 to 2; the third append doubles it again to 4.
  list.Append(M(1));
  EXPECT_FALSE(Inline(list));
  EXPECT_EQ(list.Capacity(), 2);
  list.Append(M(2));
  EXPECT_EQ(list.Capacity(), 4);
  EXPECT_EQ(Items(list), (std::vector<QORIMshMesh*>{M(0), M(1), M(2)}));

  EXPECT_EQ(List(1).Capacity(), 1);
  EXPECT_EQ(List(5).Capacity(), 5);
  // A copy is sized by the items, not by the source's capacity: 3 items held in room for 4 give a
  // capacity of 3.
  const List copy(list);
  EXPECT_EQ(copy.Capacity(), 3);
  EXPECT_EQ(copy, list);

  // Assignment keeps the larger capacity and grows to exactly the other's size.
  List small;
  small = list;
  EXPECT_EQ(small.Capacity(), 3);
  EXPECT_EQ(small, list);
  List big(8);
  big = copy;
  EXPECT_EQ(big.Capacity(), 8);
  // Self-assignment has to leave the items in place; dropping the old contents before copying
  // would lose them.
  big = big;
  EXPECT_EQ(big.Size(), 3);

  list.RemoveAll(QORCollec::KeepAllocatedMemory);
  EXPECT_EQ(list.Size(), 0);
  EXPECT_EQ(list.Capacity(), 4);
  list.RemoveAll(QORCollec::FreeAllocatedMemory);
  EXPECT_EQ(list.Capacity(), 1);
  EXPECT_TRUE(Inline(list));
}

TEST(MeshPointerListTest, AppendOfAListGrowsToExactlyTheSum) {
  List list = Of({M(0), M(1), M(2)});
  // Source and target are the same list, so the growth must not lose the items still to be copied,
  // and the count to append is the 3 from before the call.
  list.Append(list);
  EXPECT_EQ(Items(list), (std::vector<QORIMshMesh*>{M(0), M(1), M(2), M(0), M(1), M(2)}));
  EXPECT_EQ(list.Capacity(), 6);
  List one;
  one.Append(Of({M(3), M(4)}));
  EXPECT_EQ(one.Capacity(), 2);
}

TEST(MeshPointerListTest, LocateFollowsTheStartPosition) {
  const List list = Of({M(0), M(1), M(0), M(2)});
  struct Row {
    QORIMshMesh* p;
    int from;
    int expected;
  };
  const Row rows[] = {
      {M(0), 1, 1}, {M(0), 2, 3}, {M(0), 4, 0},   // at or after `from`
      {M(2), 4, 4}, {M(1), 4, 0},                  // from = size tests the last only
      {M(2), 5, 0}, {M(0), 99, 0},                 // beyond the size
      {M(0), 0, 1}, {M(0), -3, 1}, {M(1), -3, 2},  // below 1: from the start
      {M(5), 1, 0}, {nullptr, 1, 0},
  };
  // Positions count from 1, which leaves 0 free to mean not found. Searching M(0) from 2 skips the
  // one at position 1 and gives 3.
  for (const Row& r : rows) EXPECT_EQ(list.Locate(r.p, r.from), r.expected) << "from " << r.from;
  EXPECT_EQ(list.NbOccur(M(0)), 2);
}

TEST(MeshPointerListTest, RemovalsKeepTheOrderOfWhatStays) {
  List twice = Of({M(0), M(1), M(0)});
  // Only the first M(0) goes; the one at position 3 stays and moves up to position 2. A value that
  // is absent gives 0.
  EXPECT_EQ(twice.RemoveValue(M(0)), 1);
  EXPECT_EQ(Items(twice), (std::vector<QORIMshMesh*>{M(1), M(0)}));
  EXPECT_EQ(twice.RemoveValue(M(5)), 0);

  List self = Of({M(0), M(1), M(2)});
  // The argument is the list being emptied, so the removal must not depend on the argument staying
  // intact while it works.
  EXPECT_EQ(self.Remove(self), 3);
  EXPECT_EQ(self.Size(), 0);
  EXPECT_EQ(self.Capacity(), 1);

  List some = Of({M(0), M(1), M(2), M(1)});
  // The result counts the items taken out, not the entries asked for: M(1) is listed three times
  // but present twice, and M(5) is absent, so four entries give 2.
  EXPECT_EQ(some.Remove(Of({M(1), M(5), M(1), M(1)})), 2);
  EXPECT_EQ(Items(some), (std::vector<QORIMshMesh*>{M(0), M(2)}));

  List dup = Of({M(0), M(1), M(0), M(2), M(1), M(0)});
  List removed = Of({M(9)});
  // The first occurrence of each value stays. The later ones, at positions 3, 5 and 6, are
  // appended in that order to the optional list, after the M(9) it already holds.
  EXPECT_EQ(dup.RemoveDuplicates(&removed), 3);
  EXPECT_EQ(Items(dup), (std::vector<QORIMshMesh*>{M(0), M(1), M(2)}));
  EXPECT_EQ(Items(removed), (std::vector<QORIMshMesh*>{M(9), M(0), M(1), M(0)}));
  EXPECT_EQ(dup.RemoveDuplicates(), 0);

  List nulls = Of({nullptr, M(0), nullptr, nullptr, M(1)});
  EXPECT_EQ(nulls.RemoveNulls(), 3);
  EXPECT_EQ(Items(nulls), (std::vector<QORIMshMesh*>{M(0), M(1)}));

  List positions = Of({M(0), M(1), M(2)});
  positions.RemovePosition(2);
  EXPECT_EQ(Items(positions), (std::vector<QORIMshMesh*>{M(0), M(2)}));
}

TEST(MeshPointerListTest, InsertSwapAndSizeEdits) {
  List list = Of({M(0), M(1)});
  list.InsertAt(1, M(5));
  // With three items, position 4 is size + 1, the last one allowed, and acts as an append. The
  // capacity goes from 2 to 4 at the first insertion and to 8 at the third, when a fifth item is
  // needed.
  list.InsertAt(4, M(6));
  list.InsertAt(3, M(7));
  EXPECT_EQ(Items(list), (std::vector<QORIMshMesh*>{M(5), M(0), M(7), M(1), M(6)}));
  EXPECT_EQ(list.Capacity(), 8);
  list.Swap(1, 5);
  list.Swap(2, 2);
  EXPECT_EQ(Items(list), (std::vector<QORIMshMesh*>{M(6), M(0), M(7), M(1), M(5)}));
  list[3] = nullptr;
  EXPECT_EQ(static_cast<const List&>(list)[3], nullptr);

  List grown;
  grown.Append(M(0));
  // Setting the size grows to exactly 5, where doubling from 1 would have reached 8, and fills the
  // added positions with null.
  grown.Size(5);
  EXPECT_EQ(grown.Capacity(), 5);
  EXPECT_EQ(Items(grown), (std::vector<QORIMshMesh*>{M(0), nullptr, nullptr, nullptr, nullptr}));
  grown.Size(2);
  EXPECT_EQ(grown.Size(), 2);
  EXPECT_EQ(grown.Capacity(), 5);
  grown[2] = M(3);
  grown.Size(4);  // within the capacity: the new positions are null again
  EXPECT_EQ(Items(grown), (std::vector<QORIMshMesh*>{M(0), M(3), nullptr, nullptr}));

  QORIMshMesh* out[3] = {M(9), M(9), M(9)};
  // The copy stops at the shorter of the list and the given length: two items into three slots
  // leave the last M(9) alone, and a length of 1 below writes one slot only.
  Of({M(0), M(1)}).FillArray(out, 3);
  EXPECT_EQ(out[0], M(0));
  EXPECT_EQ(out[1], M(1));
  EXPECT_EQ(out[2], M(9));
  Of({M(0), M(1)}).FillArray(out + 2, 1);
  EXPECT_EQ(out[2], M(0));
}

TEST(MeshPointerListTest, IntersectionCompareEqualityAndSort) {
  List out = Of({M(9)});
  // Matches are appended to what the output already holds. Both M(0) of the first list are kept
  // although the second list has just one.
  List::Intersection(Of({M(0), M(0), M(1)}), Of({M(0)}), out);
  EXPECT_EQ(Items(out), (std::vector<QORIMshMesh*>{M(9), M(0), M(0)}));
  const List a = Of({M(2), M(1)});
  List all;
  List::Intersection(a, a, all);
  EXPECT_EQ(all, a);

  const auto byAddress = [](QORIMshMesh* x, QORIMshMesh* y) { return x < y ? -1 : (x > y ? 1 : 0); };
  EXPECT_EQ(List::Compare(a, a, byAddress), 0);
  EXPECT_EQ(List::Compare(Of({M(0)}), a, byAddress), -1);
  // Size decides before content: three items rank above two even though M(0) is below M(2). With
  // equal sizes the first differing pair decides, as in the rows that follow.
  EXPECT_EQ(List::Compare(Of({M(0), M(0), M(0)}), a, byAddress), 1);
  EXPECT_EQ(List::Compare(Of({M(2), M(0)}), a, byAddress), -1);
  EXPECT_EQ(List::Compare(Of({M(3), M(0)}), a, byAddress), 1);
  EXPECT_EQ(List::Compare(Of({M(2), M(1)}), a, byAddress), 0);

  EXPECT_EQ(Of({M(0), M(1)}), Of({M(0), M(1)}));
  EXPECT_NE(Of({M(0), M(1)}), Of({M(1), M(0)}));
  EXPECT_NE(Of({M(0)}), Of({M(0), M(0)}));

  List sorted = Of({M(3), M(0), M(2), M(0), M(1)});
  // The callback receives the addresses of two slots, as with qsort, so each must be dereferenced
  // once to reach the stored pointer.
  sorted.QuickSort([](const void* x, const void* y) {
    const void* p = *static_cast<void* const*>(x);
    const void* q = *static_cast<void* const*>(y);
    return p < q ? -1 : (p > q ? 1 : 0);
  });
  EXPECT_EQ(Items(sorted), (std::vector<QORIMshMesh*>{M(0), M(0), M(1), M(2), M(3)}));
}

TEST(MeshPointerListTest, PositionErrorsAreFatalWithTheirConditionFileAndLine) {
  // While this object lives, a failed position check arrives as a QORFatalError that the loop can
  // catch.
  const QORFatalErrorThrowScope throwing;
  const std::string access = "iPos > 0 && iPos <= _Size";
  const std::string insert = "iPos >= 1 && iPos <= _Size+1";
  const std::string swap = "iPos1 > 0 && iPos1 <= _Size && iPos2 > 0 && iPos2 <= _Size";
  const std::string size = "n >= 0";
  List list = Of({M(0), M(1)});
  const List& constList = list;
  // A real array, so that the length of -1 is the only thing wrong in the constructor row.
  QORIMshMesh* none[1] = {nullptr};
  struct Row {
    const char* name;
    std::function<void()> call;
    std::string condition;
    std::string file;
    std::string line;
  };
  const std::vector<Row> rows = {
      {"[0]", [&] { static_cast<void>(list[0]); }, access, "ListPOfQORIMshMesh", "15"},
      {"const [3]", [&] { static_cast<void>(constList[3]); }, access, "ListPOfQORIMshMesh", "15"},
      {"InsertAt(size + 2)", [&] { list.InsertAt(4, M(3)); }, insert, "QORLISTP_QORIMesh", "4"},
      {"InsertAt(0)", [&] { list.InsertAt(0, M(3)); }, insert, "QORLISTP_QORIMesh", "4"},
      {"RemovePosition(size + 1)", [&] { list.RemovePosition(3); }, access, "QORLISTP_QORIMesh", "4"},
      {"Swap(0, 1)", [&] { list.Swap(0, 1); }, swap, "QORLISTP_QORIMesh", "4"},
      {"Swap(1, 3)", [&] { list.Swap(1, 3); }, swap, "QORLISTP_QORIMesh", "4"},
      {"array constructor -1", [&] { List bad(none, -1); }, size, "QORLISTP_QORIMesh", "4"},
      {"Size(-1)", [&] { list.Size(-1); }, size, "QORLISTP_QORIMesh", "4"},
  };
  for (const Row& r : rows) {
    try {
      r.call();
      ADD_FAILURE() << r.name << " returned";
    } catch (const QORFatalError& e) {
      EXPECT_EQ(e.Condition(), r.condition) << r.name;
      EXPECT_EQ(e.File(), r.file) << r.name;
      EXPECT_EQ(e.Line(), r.line) << r.name;
    }
  }
  // The rows share one list, and their positions are chosen for a size of 2, so a refused call
  // must leave it unchanged.
  EXPECT_EQ(Items(list), (std::vector<QORIMshMesh*>{M(0), M(1)}));
}

TEST(ValueListTest, CopiesAreOwnedAndComparedInOrder) {
  QORListValQORMshTag tags;
  for (QORMshTag t : {7u, 3u, 7u, 9u}) tags.Append(t);
  QORListValQORMshTag other(2, 5);
  for (QORMshTag t : {3u, 7u, 7u, 9u}) other.Append(t);
  EXPECT_EQ(tags.Size(), 4);
  EXPECT_NE(tags, other);  // same values, another order
  EXPECT_EQ(tags, tags);

  QORListValQORMshTag copy(tags);
  EXPECT_EQ(copy, tags);
  copy[1] = 8;
  EXPECT_EQ(tags[1], 7u);  // each list has its own copies
  other = tags;
  EXPECT_EQ(other, tags);
  other = other;
  EXPECT_EQ(other.Size(), 4);
  other.RemoveAll(QORCollec::FreeAllocatedMemory);
  EXPECT_EQ(other.Size(), 0);
  // A list whose memory was freed can be filled again, starting at position 1.
  other.Append(1);
  EXPECT_EQ(other[1], 1u);

  // The tag list's Locate follows the pointer list's rules.
  const std::tuple<QORMshTag, int, int> rows[] = {{7, 1, 1}, {7, 2, 3}, {9, 4, 4}, {3, 4, 0},
                                                  {7, 5, 0}, {7, 0, 1}, {3, -3, 2}, {5, 1, 0}};
  for (const auto& [value, from, expected] : rows) EXPECT_EQ(tags.Locate(value, from), expected) << from;

  // The 3 adds no items: the first append lands at position 1, and position 3 is still refused at
  // the end, when the list holds two.
  QORListValQORMshOrientation orientations(3);
  orientations.Append(QORMshElement::kReversed);
  orientations.Append(QORMshElement::kAsStored);
  const QORListValQORMshOrientation& constOrientations = orientations;
  EXPECT_EQ(constOrientations[1], QORMshElement::kReversed);
  QORListValQORMshOrientation flipped;
  flipped.Append(QORMshElement::kAsStored);
  flipped.Append(QORMshElement::kReversed);
  EXPECT_NE(orientations, flipped);
  flipped = orientations;
  EXPECT_EQ(flipped, orientations);

  const QORFatalErrorThrowScope throwing;
  EXPECT_THROW(static_cast<void>(tags[0]), QORFatalError);
  EXPECT_THROW(static_cast<void>(constOrientations[3]), QORFatalError);
}

}  // namespace
}  // namespace kyt::test
