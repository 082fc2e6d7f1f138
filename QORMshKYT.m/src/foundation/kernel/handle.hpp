#pragma once
// Handles of the bridge: small integers drawn from the bridge's one counter, naming the
// caller's entities, implicit domains, kernel entities and shape constraints. 0 is none.
#include <cstddef>
#include <functional>

namespace kyt::kernel {

template <class T>
struct Handle {
  T id{};

  friend bool operator==(const Handle&, const Handle&) = default;
  friend auto operator<=>(const Handle&, const Handle&) = default;
};

}  // namespace kyt::kernel

template <class T>
struct std::hash<kyt::kernel::Handle<T>> {
  std::size_t operator()(const kyt::kernel::Handle<T>& h) const noexcept { return std::hash<T>{}(h.id); }
};
