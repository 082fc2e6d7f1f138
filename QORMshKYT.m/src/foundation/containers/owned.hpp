#pragma once
// Scope ownership of the kernel's containers: the pointer is handed back through the
// container's own static Free (which takes null) when the owner goes out of scope.
#include <memory>

namespace kyt::kernel {

struct FreeThroughOwnFree {
  template <class T>
  void operator()(T* p) const {
    T::Free(p);
  }
};

template <class T>
using Owned = std::unique_ptr<T, FreeThroughOwnFree>;

}  // namespace kyt::kernel
