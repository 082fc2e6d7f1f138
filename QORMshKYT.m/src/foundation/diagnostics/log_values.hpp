#pragma once
// The named leveled form of the hexahedral core's iteration report, one more of the
// forms of foundation/diagnostics/log.hpp: (kernel, level, text, int, text, double,
// text, 64-bit count, text, int, text, int, text, int), each text followed by its value,
// built and sent as LogLine builds and sends a line.
#include "foundation/diagnostics/log.hpp"

namespace kyt::kernel {

template <class... Parts>
void LogTextValues(Kernel& k, int level, const Parts&... parts) {
  LogLine(k, level, parts...);
}

}  // namespace kyt::kernel
