#include "foundation/diagnostics/recovery_messages.hpp"

#include <span>

namespace kyt::surface {

void RaiseMessageWithPid(kernel::Kernel& k, int code, int severity, std::string_view text, std::int32_t value) {
  const kernel::Severity kept = severity == 1   ? kernel::Severity::Warning
                                : severity == 2 ? kernel::Severity::Error
                                                : kernel::Severity::Log;
  const std::int32_t ints[] = {value};
  kernel::SendAttachedInts(k, code, kept, kernel::PidPrefixed(k, text), ints);
}

}  // namespace kyt::surface
