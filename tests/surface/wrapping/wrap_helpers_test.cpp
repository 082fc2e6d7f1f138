// The small helpers the wrap shares with the other steps: the triangle orientation
// comparison, the pair table the wrap finds its pairs in, the pair table with three values,
// the component set, the class groups and the triangle area the wrap reads.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/containers/wrap_component_table.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/mesh/vertex_triples.hpp"
#include "surface/wrapping/model/wrap_classes.hpp"

namespace kyt::kernel {
namespace {

using Triple = std::array<int, 3>;

TEST(WrapHelpers, CompareTriangleOrientation) {
  const struct {
    Triple a, b;
    int expected;
  } rows[] = {
      {{1, 2, 3}, {2, 3, 1}, 1},  {{1, 2, 3}, {3, 1, 2}, 1},  {{1, 2, 3}, {1, 2, 3}, 1},
      {{1, 2, 3}, {3, 2, 1}, -1}, {{1, 2, 3}, {1, 3, 2}, -1}, {{1, 2, 3}, {2, 1, 3}, -1},
      {{1, 2, 3}, {1, 2, 4}, 0},  {{1, 2, 3}, {4, 5, 6}, 0},  {{1, 1, 2}, {1, 2, 3}, 0},
      {{1, 2, 3}, {1, 1, 2}, 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(CompareTriangleOrientation(row.a.data(), row.b.data()), row.expected)
        << row.a[0] << row.a[1] << row.a[2] << " against " << row.b[0] << row.b[1] << row.b[2];
  }
  static_assert(CompareTriangleOrientation(Triple{7, 8, 9}.data(), Triple{9, 7, 8}.data()) == 1);
}

TEST(WrapHelpers, FindOrInsertWrapMatchesAPairInEitherOrder) {
  KeyTable2* table = KeyTable2::Create(7, 2);
  ASSERT_NE(table, nullptr);
  const int first[2] = {7, 5};
  const int e = KeyTable2::FindOrInsertWrap(table, first);
  ASSERT_EQ(e, 1);
  const int swapped[2] = {5, 7};
  EXPECT_EQ(KeyTable2::FindOrInsertWrap(table, swapped), e) << "the same entry, not a new one";
  EXPECT_EQ(table->count, 1);
  // Past the capacity the table grows by 21 entries; every pair keeps its entry.
  for (int i = 1; i <= 3; ++i) {
    const int pair[2] = {i, 100 + i};
    EXPECT_EQ(KeyTable2::FindOrInsertWrap(table, pair), 1 + i);
  }
  EXPECT_EQ(table->capacity, 23);
  EXPECT_EQ(KeyTable2::FindOrInsertWrap(table, swapped), e);
  KeyTable2::Free(table);

  KeyTable2* plain = KeyTable2::Create(0, 4);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(KeyTable2::FindOrInsertWrap(plain, first), 0) << "a table without buckets";
  EXPECT_EQ(plain->count, 0);
  KeyTable2::Free(plain);
}

TEST(WrapHelpers, KeyTable2x3ResizeNoThrow) {
  KeyTable2x3* map = KeyTable2x3::Create(5, 2);
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->valueCapacity, 2);
  const int pair[2] = {3, 4};
  const int e = KeyTable2::FindOrInsertWrap(map->keyTable, pair);
  ASSERT_EQ(e, 1);
  int* values = KeyTable2x3::ValuesOf(map, e);
  values[0] = 10, values[1] = 11, values[2] = 12;

  // Values, then keys, then links, then heads; the values keep their triples.
  ASSERT_EQ(KeyTable2x3::ResizeNoThrow(map, 9, 40), 0);
  EXPECT_EQ(map->valueCapacity, 40);
  EXPECT_EQ(map->keyTable->capacity, 40);
  EXPECT_EQ(map->keyTable->bucketCount, 9);
  EXPECT_EQ(map->keyTable->next[0], 0) << "link 0 stays 0";
  for (int b = 5; b < 9; ++b) EXPECT_EQ(map->keyTable->heads[b], 0) << "new bucket " << b;
  values = KeyTable2x3::ValuesOf(map, e);
  EXPECT_EQ((std::array<int, 3>{values[0], values[1], values[2]}), (std::array<int, 3>{10, 11, 12}));
  KeyTable2x3::ValuesOf(map, 40)[2] = 7;  // the last triple of the new capacity is there

  // The second reallocation (the key entries) fails: -5, the values keep their new size.
  {
    ScopedAllocFailure fail(2);
    EXPECT_EQ(KeyTable2x3::ResizeNoThrow(map, 0, 80), kNoMemory);
  }
  EXPECT_EQ(map->valueCapacity, 80);
  EXPECT_EQ(map->keyTable->capacity, 40);
  KeyTable2x3::ValuesOf(map, 80)[2] = 8;
  EXPECT_EQ(KeyTable2x3::ResizeNoThrow(map, 0, 0), 0) << "nothing asked, nothing done";
  KeyTable2x3::Free(map);

  // Without buckets there are no links to resize.
  KeyTable2x3* plain = KeyTable2x3::Create(1, 0);
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(KeyTable2::Rehash(plain->keyTable, 0), 0);
  ASSERT_EQ(KeyTable2x3::ResizeNoThrow(plain, 0, 5), 0);
  EXPECT_EQ(plain->keyTable->capacity, 5);
  EXPECT_EQ(plain->valueCapacity, 5);
  KeyTable2x3::Free(plain);
}

TEST(WrapHelpers, ComponentTableClassGroupsAndTriangleArea) {
  const WrapComponentTable table = MakeWrapComponentTable();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.max_load_factor(), 1.0f);

  for (int c = 0; c <= 8; ++c) {
    EXPECT_EQ(IsDomainTetraClass(c), c == 2 || c == 3) << c;
    EXPECT_EQ(IsNonDomainTetraClass(c), c >= 4 && c <= 7) << c;
  }
  const int classes[3] = {WrapTetraClass::DomainDefinitely, WrapTetraClass::InGap, WrapTetraClass::NonDomain};
  EXPECT_EQ(WrapClassAt(classes, 2, 0), WrapTetraClass::DomainDefinitely) << "entry 0: the outside";
  EXPECT_EQ(WrapClassAt(classes, 2, 2), WrapTetraClass::NonDomain);
  EXPECT_EQ(WrapClassAt(classes, 2, 3), WrapTetraClass::Unclassified) << "past the count";
  EXPECT_EQ(WrapClassAt(classes, 2, -1), WrapTetraClass::Unclassified);
  EXPECT_EQ(WrapClassAt(nullptr, 2, 1), WrapTetraClass::Unclassified);

  const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  EXPECT_EQ(TriangleArea(o, x, y), 0.5);
}

}  // namespace
}  // namespace kyt::kernel
