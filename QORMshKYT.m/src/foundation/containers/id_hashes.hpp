#pragma once
// Hashes of id sets and id pairs, for the standard containers that key composite records
// by the set of their parts and (record, root) pairs. Both are built on the 64-bit FNV-1a
// hash of the four bytes of a 32-bit value, lowest byte first, in wrapping arithmetic.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace kyt::kernel {

inline constexpr std::uint64_t Fnv1a64(std::uint32_t word) noexcept {
  std::uint64_t h = 14695981039346656037ull;
  for (int i = 0; i < 4; ++i) {
    h ^= (word >> (8 * i)) & 0xffu;
    h *= 1099511628211ull;
  }
  return h;
}

// The FNV-1a hash of the sum of the squares (32-bit, wrapping): blind to the order, so
// it suits any iterable set of ints (unordered_set, vector, ...).
struct IntSetHash {
  template <class Set>
  std::uint64_t operator()(const Set& set) const noexcept {
    std::uint32_t s = 0;
    for (const int x : set) s += static_cast<std::uint32_t>(x) * static_cast<std::uint32_t>(x);
    return Fnv1a64(s);
  }
};

// Sets are equal when they have the same size and every member of one is in the other
// (for sets without repeats, the same members).
struct IntSetEqual {
  template <class Set>
  bool operator()(const Set& a, const Set& b) const {
    if (a.size() != b.size()) return false;
    for (const int x : a) {
      if constexpr (requires { b.contains(x); }) {
        if (!b.contains(x)) return false;
      } else {
        if (std::find(b.begin(), b.end(), x) == b.end()) return false;
      }
    }
    return true;
  }
};

// h2 * h2 + h1 * h1 (64-bit, wrapping), h1 and h2 the FNV-1a hashes of the two ints.
struct IntPairHash {
  std::uint64_t operator()(int first, int second) const noexcept {
    const std::uint64_t h1 = Fnv1a64(static_cast<std::uint32_t>(first));
    const std::uint64_t h2 = Fnv1a64(static_cast<std::uint32_t>(second));
    return h2 * h2 + h1 * h1;
  }
  std::uint64_t operator()(const std::pair<int, int>& p) const noexcept { return (*this)(p.first, p.second); }
};

}  // namespace kyt::kernel
