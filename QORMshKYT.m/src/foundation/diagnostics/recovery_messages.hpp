#pragma once
// The leveled lines and the coded message that the boundary recovery and the vertex
// insertion share. The callers pass every text themselves ("Merged ", "emssi : ", ...):
// these senders add nothing but the process prefix every message carries.
#include <cstdint>
#include <string_view>

#include "foundation/diagnostics/log.hpp"

namespace kyt::surface {

// text, int, text, double as one leveled line.
inline void LogEmssi(kernel::Kernel& k, int level, std::string_view t1, int i1, std::string_view t2, double d2) {
  kernel::LogLine(k, level, t1, i1, t2, d2);
}

// Five text/int pairs and a closing text as one leveled line.
inline void LogRecoveryIteration(kernel::Kernel& k, int level, std::string_view t1, int i1, std::string_view t2,
                                 int i2, std::string_view t3, int i3, std::string_view t4, int i4,
                                 std::string_view t5, int i5, std::string_view t6) {
  kernel::LogLine(k, level, t1, i1, t2, i2, t3, i3, t4, i4, t5, i5, t6);
}

// Posts one message of origin 2: `code`, the severity (1 warning and 2 error kept, any
// other value sent as 0, a log message), the description "pid - " + the kernel's process
// ids + " : " + `text`, and `value` as the one attached integer. Never filtered by the
// verbosity.
void RaiseMessageWithPid(kernel::Kernel& k, int code, int severity, std::string_view text, std::int32_t value);

}  // namespace kyt::surface
