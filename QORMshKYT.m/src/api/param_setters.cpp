/*
 * Builds the texts reported when a parameter is rejected, fails or is enforced, and hands them to
 * the host as error messages or, for an enforced parameter, to the log. String assembly stays
 * inside a try block, so running out of memory loses the text and nothing else.
 */
#include "api/param_setters.hpp"

#include <string>

#include "api/api_message.hpp"
#include "foundation/diagnostics/log.hpp"

namespace kyt::kernel {

namespace {
constexpr std::string_view kOverwriting = "\nOverwriting parameter with default value.";
}  // namespace

void ReportRejectedParam(Kernel& master, std::string_view what) noexcept {
  try {
    std::string text = "An error occurred while setting parameter.\n";
    text += what;
    text += kOverwriting;
    SendMessageNoThrow(master, 1, Severity::Error, text);
  } catch (...) {
    // Memory ran out building the text: the rejection stands without its message.
  }
}

void ReportFailedParam(Kernel& master) noexcept {
  try {
    // This newline and the one opening kOverwriting meet, which leaves an empty line between the
    // two sentences.
    std::string text = "An unknown error occurred while setting parameter.\n";
    text += kOverwriting;
    SendMessageNoThrow(master, 1, Severity::Error, text);
  } catch (...) {
  }
}

void ReportUnknownEnumerator(Kernel& master) noexcept {
  SendMessageNoThrow(master, 1, Severity::Error, "internal error");
}

void ReportEnforcedParam(Kernel& master, std::string_view setter, std::string_view key) noexcept {
  if (!LogLevelPasses(master, 1)) return;  // a dropped line costs nothing further
  try {
    // For setter "SetX" and key "x" the line reads "SetX ignored : x is enforced".
    std::string text(setter);
    text += " ignored : ";
    text += key;
    text += " is enforced";
    LogNoThrow(master, 1, text);
  } catch (...) {
  }
}

}  // namespace kyt::kernel
