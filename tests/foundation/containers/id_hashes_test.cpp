// The id-set and id-pair hashes, against an FNV-1a written out here byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/containers/id_hashes.hpp"

namespace kyt::kernel {
namespace {

// 64-bit FNV-1a over explicit bytes.
std::uint64_t Fnv(std::initializer_list<unsigned char> bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const unsigned char b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::uint64_t FnvOfInt(int x) {
  const auto u = static_cast<std::uint32_t>(x);
  return Fnv({static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u >> 16),
              static_cast<unsigned char>(u >> 24)});
}

TEST(IntSetHash, SumOfSquaresThroughFnv) {
  const IntSetHash hash;
  EXPECT_EQ(hash(std::vector<int>{}), Fnv({0, 0, 0, 0}));
  EXPECT_EQ(hash(std::vector<int>{1, 2}), hash(std::vector<int>{2, 1}));
  EXPECT_EQ(hash(std::vector<int>{1, 2}), FnvOfInt(5));
  EXPECT_EQ(hash(std::unordered_set<int>{3, -4}), FnvOfInt(25));
  // 65536^2 wraps to 0 in 32 bits; 300^2 = 90000 spans three bytes.
  EXPECT_EQ(hash(std::vector<int>{65536, 300}), FnvOfInt(90000));
  EXPECT_EQ(hash(std::vector<int>{65536}), hash(std::vector<int>{}));
}

TEST(IntSetHash, KeysAMapBySetsInAnyOrder) {
  std::unordered_map<std::unordered_set<int>, int, IntSetHash, IntSetEqual> composites;
  composites[{1, 2, 3}] = 7;
  composites[{4}] = 8;
  EXPECT_EQ(composites.count({3, 1, 2}), 1u);
  EXPECT_EQ(composites.at({2, 3, 1}), 7);
  EXPECT_EQ(composites.count({1, 2}), 0u);
  EXPECT_EQ(composites.count({1, 2, 4}), 0u);
  const IntSetEqual equal;
  EXPECT_TRUE(equal(std::vector<int>{5, 6}, std::vector<int>{6, 5}));
  EXPECT_FALSE(equal(std::vector<int>{5, 6}, std::vector<int>{5, 7}));
  EXPECT_FALSE(equal(std::vector<int>{5}, std::vector<int>{5, 5}));
}

TEST(IntPairHash, PinnedValues) {
  // Pinned values from a separate script.
  struct Case {
    int first, second;
    std::uint64_t hash;
  };
  const IntPairHash hash;
  for (const Case c : {Case{0, 0, 0x29ec26e943b490f2ull}, Case{1, 2, 0x1661fa7aca957721ull},
                       Case{-1, 7, 0x7255a23d2b0fb4a5ull}, Case{123456, 654321, 0xe801690ae7d6b574ull}}) {
    SCOPED_TRACE(testing::Message() << c.first << " " << c.second);
    EXPECT_EQ(hash(c.first, c.second), c.hash);
    const std::uint64_t h1 = FnvOfInt(c.first), h2 = FnvOfInt(c.second);
    EXPECT_EQ(hash(c.first, c.second), h2 * h2 + h1 * h1);
    EXPECT_EQ(hash(std::pair<int, int>{c.first, c.second}), c.hash);
  }
  // Spelled out: FNV-1a of four zero bytes, squared twice and added.
  const std::uint64_t z = 0x4d25767f9dce13f5ull;
  EXPECT_EQ(Fnv({0, 0, 0, 0}), z);
  EXPECT_EQ(hash(0, 0), z * z + z * z);
  // The sum of squares makes the pair order-blind.
  EXPECT_EQ(hash(1, 2), hash(2, 1));
}

}  // namespace
}  // namespace kyt::kernel
