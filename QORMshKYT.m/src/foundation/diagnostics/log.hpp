#pragma once
// Leveled log lines of a kernel. Level 0 passes every verbosity but minimal... see Log.
// Values are formatted in order: texts verbatim, integers in decimal, doubles with the
// stream's default (%g, 6 digits).
#include <sstream>
#include <string>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

// Whether a leveled line of `level` passes the kernel's verbosity.
bool LogLevelPasses(const Kernel& k, int level);
// Sends one leveled line (code 0, severity 0) through the kernel's message sink.
void Log(Kernel& k, int level, const std::string& text);

template <class... Parts>
void LogLine(Kernel& k, int level, const Parts&... parts) {
  if (!LogLevelPasses(k, level)) return;
  std::ostringstream out;
  (out << ... << parts);
  Log(k, level, out.str());
}

}  // namespace kyt::kernel
