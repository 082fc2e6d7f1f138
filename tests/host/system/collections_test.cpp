// The 1-based collections, their storage modes and their position errors, and the list sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/system/collections.h"
#include "host/system/fatal_error.h"
#include "host/system/list_sort.h"
#include "host/system/unicode_string.h"

namespace {

TEST(QORRawCollPV, IsOneBasedAndKeepsNullsAndDuplicates) {
  int a = 1, b = 2;
  QORRawCollPV coll(3);
  EXPECT_EQ(coll.Size(), 0);
  EXPECT_EQ(coll.Append(&a), 1);
  EXPECT_EQ(coll.Append(nullptr), 2);
  EXPECT_EQ(coll.Append(&a), 3);
  EXPECT_EQ(coll.Append(&b), 4);
  ASSERT_EQ(coll.Size(), 4);
  EXPECT_EQ(coll[1], &a);
  EXPECT_EQ(coll[2], nullptr);
  EXPECT_EQ(coll[3], &a);
  coll[2] = &b;
  const QORRawCollPV& view = coll;
  EXPECT_EQ(view[2], &b);
  EXPECT_EQ(view[4], &b);
}

TEST(QORRawCollint, RemoveAllEmptiesInEveryMode) {
  for (const auto mode : {QORCollec::KeepAllocatedMemory, QORCollec::FreeAllocatedMemory,
                          static_cast<QORCollec::MemoryHandling>(5)}) {
    QORRawCollint coll;
    for (int i = 0; i < 40; ++i) coll.Append(i * i);
    EXPECT_EQ(coll[40], 39 * 39);
    coll.RemoveAll(mode);
    EXPECT_EQ(coll.Size(), 0);
    // The collection stays usable after either mode.
    EXPECT_EQ(coll.Append(-3), 1);
    EXPECT_EQ(coll[1], -3);
  }
  EXPECT_EQ(static_cast<int>(QORCollec::FreeAllocatedMemory), 1);
}

// Every collection kind reports a position outside 1..size itself, in both access forms.
template <typename Coll>
void ExpectPositionErrors(Coll& coll) {
  const QORFatalErrorThrowScope scope;
  const Coll& view = coll;
  for (const int position : {0, -1, coll.Size() + 1, 1 << 30}) {
    SCOPED_TRACE(position);
    try {
      (void)coll[position];
      FAIL() << "no error";
    } catch (const QORFatalError& e) {
      EXPECT_EQ(e.Condition(), "iPos >= 1 && iPos <= Size()");
      EXPECT_NE(e.File().find("collections.h"), std::string::npos);
      EXPECT_FALSE(e.Line().empty());
    }
    EXPECT_THROW((void)view[position], QORFatalError);
  }
}

TEST(OneBasedCollections, PositionOutsideTheRangeIsAFatalError) {
  QORRawCollPV pv;
  pv.Append(nullptr);
  ExpectPositionErrors(pv);
  QORRawCollint ints;
  ExpectPositionErrors(ints);
  QORListPtrQORCell cells;
  cells.Append(nullptr);
  ExpectPositionErrors(cells);
  QORListPtrQORDomain domains;
  ExpectPositionErrors(domains);
  QORListPtrQORFace faces(4);
  faces.Append(nullptr);
  faces.Append(nullptr);
  ExpectPositionErrors(faces);
  QORListPtrQORPolyFace polyFaces;
  ExpectPositionErrors(polyFaces);
}

TEST(OneBasedCollectionsDeathTest, PositionErrorAbortsWithoutTheHook) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QORRawCollint ints;
  ints.Append(1);
  EXPECT_DEATH((void)ints[2], "iPos >= 1 && iPos <= Size\\(\\)");
}

TEST(QORListPtrQORFace, HoldsTypedPointersInOrder) {
  auto* f1 = reinterpret_cast<QORFace*>(0x10);
  auto* f2 = reinterpret_cast<QORFace*>(0x20);
  QORListPtrQORFace faces;
  faces.Append(f2);
  faces.Append(f1);
  faces.Append(f2);
  ASSERT_EQ(faces.Size(), 3);
  EXPECT_EQ(faces[1], f2);
  EXPECT_EQ(faces[2], f1);
  EXPECT_EQ(faces[3], f2);
  QORListPtrQORFace copy = faces;
  faces.RemoveAll(QORCollec::FreeAllocatedMemory);
  EXPECT_EQ(copy.Size(), 3);
  EXPECT_EQ(copy[2], f1);
}

int CompareInts(const void* a, const void* b) {
  const int x = *static_cast<const int*>(*static_cast<void* const*>(a));
  const int y = *static_cast<const int*>(*static_cast<void* const*>(b));
  return x < y ? -1 : (x > y ? 1 : 0);
}

int Inconsistent(const void*, const void*) {
  static unsigned state = 12345;
  state = state * 1103515245u + 12345u;
  return static_cast<int>((state >> 16) % 3) - 1;
}

TEST(QORListQSort, SortsByTheCallersComparisonStably) {
  struct Case {
    std::vector<int> values;
  };
  const std::vector<Case> cases = {
      {{}}, {{4}}, {{2, 1}}, {{5, 3, 5, 1, 3, 9, 0, -2, 5}}, {{1, 2, 3, 4, 5, 6, 7}}, {{7, 6, 5, 4, 3, 2, 1, 0}}};
  for (const Case& c : cases) {
    std::vector<int> values = c.values;
    std::vector<void*> slots;
    for (int& v : values) slots.push_back(&v);
    pqn::internal::QORListQSort(slots.data(), static_cast<int>(slots.size()), CompareInts);
    for (std::size_t i = 1; i < slots.size(); ++i) {
      const int* prev = static_cast<const int*>(slots[i - 1]);
      const int* next = static_cast<const int*>(slots[i]);
      ASSERT_LE(*prev, *next);
      // Equal values keep their original order (addresses rise in the source array).
      if (*prev == *next) {
        EXPECT_LT(prev, next);
      }
    }
  }
}

TEST(QORListQSort, InconsistentComparisonOnlyPermutes) {
  std::vector<int> values(100);
  std::vector<void*> slots;
  for (int& v : values) slots.push_back(&v);
  std::vector<void*> before = slots;
  pqn::internal::QORListQSort(slots.data(), static_cast<int>(slots.size()), Inconsistent);
  std::sort(before.begin(), before.end());
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(slots, before);
}

TEST(QORListQSort, DegenerateArgumentsLeaveTheArrayAlone) {
  int v = 0;
  void* one[1] = {&v};
  pqn::internal::QORListQSort(one, 1, CompareInts);
  pqn::internal::QORListQSort(one, -4, CompareInts);
  pqn::internal::QORListQSort(nullptr, 3, CompareInts);
  pqn::internal::QORListQSort(one, 1, nullptr);
  EXPECT_EQ(one[0], &v);
}

TEST(QORUnicodeString, KeepsANarrowPath) {
  const QORUnicodeString name("/tmp/run_1_input_polybody.poly");
  EXPECT_EQ(name.ConvertToUTF8(), "/tmp/run_1_input_polybody.poly");
  EXPECT_STREQ(name.CastToCharPtr(), "/tmp/run_1_input_polybody.poly");
  EXPECT_FALSE(name.IsEmpty());
  EXPECT_TRUE(QORUnicodeString(static_cast<const char*>(nullptr)).IsEmpty());
  EXPECT_EQ(QORUnicodeString("\xc3\xa9t\xc3\xa9").GetLengthInByte(), 5);
}

}  // namespace
