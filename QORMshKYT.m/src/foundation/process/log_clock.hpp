#pragma once
// Time base of the log files: 100-nanosecond ticks since 1 January 1970, the process-wide
// start instant of logging and the local wall-clock text of a line.
#include <cstdint>
#include <string>

namespace kyt::kernel {

struct LogClock {
  static std::int64_t Ticks();
  // The tick count of the first call in the process (thread-safe, set once, never reset).
  static std::int64_t StartInstant();
  // The local time of `ticks` (whole seconds) as "%H:%M:%S".
  static std::string LocalTimeText(std::int64_t ticks);
};

}  // namespace kyt::kernel
