/*
 * Keeps failed searches in a hash map with one entry per ordered edge pair. Load copies the ids,
 * points and kernel settings into a key, the caller adds its bars and flags, and Failed compares
 * that key with the one stored for the edge. RememberFailure stores the same key once a walk has
 * ended without a result.
 */
#include "kernel/operations/shells/shell_search_memo.hpp"

#include <cstring>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {

namespace {

// Past this many edges the memo starts afresh.
constexpr std::size_t kMaxFailures = 1 << 12;

// The order counts: (1, 2) gives 0x100000002 and (2, 1) gives 0x200000001. Going through 32
// unsigned bits keeps the sign of b out of the upper half.
std::uint64_t OrderedPair(int a, int b) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

bool Same(const ShellSearchMemo::Key& x, const ShellSearchMemo::Key& y) {
  if (x.a != y.a || x.b != y.b || x.n != y.n || x.flags != y.flags || x.qualityOn != y.qualityOn ||
      x.lengthBounds != y.lengthBounds || x.useForbidden != y.useForbidden || x.volume != y.volume ||
      x.quality != y.quality || x.enforceResolution != y.enforceResolution) {
    return false;
  }
  // Bitwise: the walk gives the same answer on the same bits.
  const double xs[6] = {x.requiredVolume, x.requiredQuality, x.upper, x.lower, x.excess, x.numericalResolution};
  const double ys[6] = {y.requiredVolume, y.requiredQuality, y.upper, y.lower, y.excess, y.numericalResolution};
  // The equal n checked above makes both lengths valid; for n = 5 this compares 5 ids and 21
  // coordinates. Entries beyond them are uninitialised and must stay out of the comparison.
  return std::memcmp(xs, ys, sizeof xs) == 0 && std::memcmp(x.ring, y.ring, sizeof(int) * x.n) == 0 &&
         std::memcmp(x.points, y.points, sizeof(double) * 3 * (x.n + 2)) == 0;
}

}  // namespace

// The copies are unchecked, so n must not exceed kMaxRing.
void ShellSearchMemo::Load(const Kernel& k, int a, int b, const int* ring, int n, Key* key) {
  key->a = a;
  key->b = b;
  key->n = n;
  std::memcpy(key->ring, ring, sizeof(int) * n);
  std::memcpy(key->points[0], VertexPoint(k.mesh, a), 3 * sizeof(double));
  std::memcpy(key->points[1], VertexPoint(k.mesh, b), 3 * sizeof(double));
  for (int i = 0; i < n; ++i) std::memcpy(key->points[i + 2], VertexPoint(k.mesh, ring[i]), 3 * sizeof(double));
  key->numericalResolution = k.mesh.options.numericalResolution;
  key->enforceResolution = k.mesh.options.enforceNumericalResolution;
  key->volume = k.measures.volume;
  key->quality = k.measures.tetraQuality;
}

bool ShellSearchMemo::Failed(const Key& key) const {
  const auto it = failures_.find(OrderedPair(key.a, key.b));
  return it != failures_.end() && Same(it->second, key);
}

// A later failure on the same edge overwrites the earlier one, so only the latest inputs per edge
// can match.
void ShellSearchMemo::RememberFailure(const Key& key) {
  if (failures_.size() >= kMaxFailures) failures_.clear();
  // Bytewise: the entries past the ring are never set.
  std::memcpy(&failures_[OrderedPair(key.a, key.b)], &key, sizeof key);
}

}  // namespace kyt::kernel
