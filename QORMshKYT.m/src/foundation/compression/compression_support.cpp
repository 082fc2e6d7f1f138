// Helpers shared by the compression workers: the worker preamble, maps and their
// delivery, and the renumbering of the attached lists of complexes.
#include "foundation/compression/compression_support.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"

namespace kyt::kernel {

void FreeCompressionMap(CompressionOutput& out) {
  Allocator::Free(out.map);
  out.map = nullptr;
}

namespace compression {

int BeginWorker(Kernel& k, const char* title) {
  return CatchToLegacyCode([&] {
    if (k.params.IsDebug()) LogLine(k, 1, title);
    return 0;
  });
}

// The extra entry lets ids from 1 to n index the map directly; a negative n counts as 0 and yields
// one entry.
int* NewMap(int n) { return Allocator::AllocZeroed<int>(static_cast<std::size_t>(n < 0 ? 0 : n) + 1); }

// Takes over the map on every path, so the caller must not use or free it afterwards. Workers also
// call it first with a null map, which gives `out` valid values before any early return.
void Deliver(CompressionOutput* out, int* map, int removed, int oldCount) {
  if (out != nullptr) {
    out->removed = removed;
    out->oldCount = oldCount;
    out->map = nullptr;
  }
  if (out != nullptr && removed > 0) {
    out->map = map;
  } else {
    Allocator::Free(map);
  }
}

void RenumberComplexLists(ComplexTable* t, const int* map, int oldCount) {
  if (t == nullptr) return;
  for (int c = 1; c <= t->count; ++c) {
    if (t->kinds[c - 1] & kComplexDeleted) continue;
    const int off = t->elementOffsets[c - 1];
    if (off == 0) continue;
    // The offset is 1-based and names the length entry, so adding it to the storage lands on the
    // first id.
    int* list = t->elementStorage + off;
    const int n = t->elementStorage[off - 1];
    int kept = 0;
    for (int j = 0; j < n; ++j) {
      const int id = list[j];
      const int to = id >= 1 && id <= oldCount ? map[id] : 0;
      if (to != 0) list[kept++] = to;
    }
    // CompactIds recognises free ints by their zero value, so the tail is cleared as well as
    // counted. With ids 4, 9, 6 mapping to 4, 0, 5 the list becomes 4, 5, 0 with length 2 and one
    // int freed; if all three went, four would be freed, length included.
    for (int j = kept; j < n; ++j) list[j] = 0;
    t->elementStorageFreed += n - kept;
    if (kept == 0) {
      t->elementStorage[off - 1] = 0;
      t->elementStorageFreed += 1;
      t->elementOffsets[c - 1] = 0;
    } else {
      t->elementStorage[off - 1] = kept;
    }
  }
}

}  // namespace compression

}  // namespace kyt::kernel
