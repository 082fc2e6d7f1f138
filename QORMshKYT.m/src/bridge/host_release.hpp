#pragma once
// Owners of host objects that are given back with Release (iterators, layers, polyhedral
// meshes): released on every path out of the code that took them.
#include <memory>

namespace kyt::kernel {

template <class T>
struct HostReleaser {
  void operator()(T* object) const noexcept { object->Release(); }
};

template <class T>
using Released = std::unique_ptr<T, HostReleaser<T>>;

}  // namespace kyt::kernel
