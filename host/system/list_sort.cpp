#include "host/system/list_sort.h"

#include <vector>

namespace pqn::internal {

// A bottom-up merge sort: each element is taken exactly once per pass whatever the
// comparison answers, so a comparison that is not an order cannot lose or repeat one.
void QORListQSort(void** array, int count, int (*compare)(const void*, const void*)) {
  if (array == nullptr || compare == nullptr || count < 2) return;
  std::vector<void*> scratch(static_cast<std::size_t>(count));
  void** from = array;
  void** to = scratch.data();
  for (int width = 1; width < count; width *= 2) {
    for (int lo = 0; lo < count; lo += 2 * width) {
      const int mid = lo + width < count ? lo + width : count;
      const int hi = lo + 2 * width < count ? lo + 2 * width : count;
      int i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        // Take from the right run only when it is strictly smaller: equal elements keep
        // their order.
        if (compare(&from[j], &from[i]) < 0) {
          to[k++] = from[j++];
        } else {
          to[k++] = from[i++];
        }
      }
      while (i < mid) to[k++] = from[i++];
      while (j < hi) to[k++] = from[j++];
    }
    void** swap = from;
    from = to;
    to = swap;
  }
  if (from != array) {
    for (int i = 0; i < count; ++i) array[i] = from[i];
  }
}

}  // namespace pqn::internal
