#pragma once
// The sort of the host's pointer lists.

namespace pqn::internal {

// Sorts `count` pointers of `array` in place by `compare`, which receives the addresses of
// two slots (as std::qsort passes them, so `*static_cast<void* const*>(a)` is the element)
// and answers negative, zero or positive. The sort is stable, and a comparison that is not
// a consistent order leaves the array in some permutation of its elements, never reads
// outside it. A null array, a null comparison or a count below 2 leaves the array alone.
void QORListQSort(void** array, int count, int (*compare)(const void*, const void*));

}  // namespace pqn::internal
