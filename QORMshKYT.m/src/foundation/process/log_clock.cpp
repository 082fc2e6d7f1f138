/*
 * Reads the system clock as an integer tick count, keeps the first reading as the zero of elapsed
 * times and formats a reading for display.
 */
#include "foundation/process/log_clock.hpp"

#include <chrono>
#include <ctime>

namespace kyt::kernel {

std::int64_t LogClock::Ticks() {
  using Tick = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
  return std::chrono::duration_cast<Tick>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::int64_t LogClock::StartInstant() {
  static const std::int64_t start = Ticks();  // magic static: one initialisation, thread-safe
  return start;
}

std::string LogClock::LocalTimeText(std::int64_t ticks) {
  // Integer division drops the fraction: 19,999,999 ticks give second 1.
  const std::time_t seconds = static_cast<std::time_t>(ticks / 10000000);
  std::tm local{};
  localtime_r(&seconds, &local);
  // Eight characters and the terminator fit; strftime's count excludes the terminator.
  char text[16];
  const std::size_t n = std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return std::string(text, n);
}

}  // namespace kyt::kernel
