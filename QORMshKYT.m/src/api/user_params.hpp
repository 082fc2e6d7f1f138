#pragma once
// The public parameter block held at the head of every kernel. Every parameter is an
// optional value; reading an unset one without a default throws "No default for <name>".
// (Minimal form: the messages work extends it with every public parameter.)
#include <string>

#include "foundation/diagnostics/exceptions.hpp"

namespace kyt::kernel {

template <class T>
struct OptionalValue {
  T value{};
  bool isSet = false;

  void Set(const T& v) { value = v; isSet = true; }
  void Unset() { value = T{}; isSet = false; }
  const T& Get(const char* name) const {
    if (!isSet) throw KernelException(std::string("No default for ") + name);
    return value;
  }
  T GetOr(const T& fallback) const { return isSet ? value : fallback; }
};

struct UserParams {
  // 0 minimal, 1 normal, 2 maximal; unset is treated as normal.
  OptionalValue<int> verbose;
};

}  // namespace kyt::kernel
