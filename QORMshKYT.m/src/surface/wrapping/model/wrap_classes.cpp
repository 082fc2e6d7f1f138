/*
 * Allocates and grows the class arrays of both engines, keeping the labels already given when an
 * array grows.
 */
#include "surface/wrapping/model/wrap_classes.hpp"

#include <algorithm>
#include <cstddef>
#include <new>

#include "foundation/containers/allocator.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

void ExtendClassArray(int*& classes, int oldCount, int newCount) {
  // An absent array is allocated even for newCount 0, because entry 0 must exist.
  if (newCount <= oldCount && classes != nullptr) return;
  if (newCount < 0) newCount = 0;
  int* grown = Allocator::Resize(classes, static_cast<std::size_t>(newCount) + 1);
  if (grown == nullptr) throw std::bad_alloc();
  // Growing from 3 to 5 fills entries 4 and 5 only; an absent array is filled from entry 0.
  const int first = classes == nullptr ? 0 : oldCount + 1;
  std::fill(grown + first, grown + newCount + 1, static_cast<int>(WrapTetraClass::Unclassified));
  classes = grown;
}

void RenewClassArray(int*& classes, int n) {
  Allocator::Release(classes);
  ExtendClassArray(classes, 0, n);
}

int GrowTetraClasses(const Kernel& k, int*& classes, int& count) {
  const int target = k.mesh.tetraCount;
  if (target <= count) return kOk;
  ExtendClassArray(classes, count, target);
  // Follows the extension, so a throw leaves the old count.
  count = target;
  return kOk;
}

}  // namespace kyt::kernel
