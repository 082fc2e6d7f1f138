#include "api/api_message.hpp"

namespace kyt::kernel {

void SendMessageNoThrow(Kernel& master, int code, Severity severity, std::string_view text) noexcept {
  try {
    SendMessage(master, code, severity, text);
  } catch (...) {
    // The host callback has run (or the message could not even be built); nothing else
    // may leave an entry point.
  }
}

void LogNoThrow(Kernel& master, int level, std::string_view text) noexcept {
  if (LogLevelPasses(master, level)) SendMessageNoThrow(master, 0, Severity::Log, text);
}

}  // namespace kyt::kernel
