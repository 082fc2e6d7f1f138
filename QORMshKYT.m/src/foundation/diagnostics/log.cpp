/*
 * Wraps a code, a severity and a text into a host message and hands it to the kernel's Message.
 * Text senders funnel into SendMessage, which adds the process prefix, while the attached-value
 * senders take their description unprefixed. Log alone here consults the verbosity gate.
 * CheckInterruption and Printf stand apart: one polls a callback and may throw, the other writes
 * to standard output.
 */
#include "foundation/diagnostics/log.hpp"

#include <cstdarg>
#include <cstdio>

#include "foundation/kernel/process_ids.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "host/mesh/message.h"

namespace kyt::kernel {

namespace {
// Every message this library builds carries this origin.
constexpr std::int32_t kLibraryOrigin = 2;

// Warning and Error pass unchanged; any other value is a log message.
std::int32_t HostSeverity(Severity severity) {
  const int s = static_cast<int>(severity);
  return s == 1 || s == 2 ? s : 0;
}

QORMshMessage LibraryMessage(int code, Severity severity, std::string_view description) {
  QORMshMessage message;
  message.SetOrigin(kLibraryOrigin);
  message.SetCode(code);
  message.SetDescription(std::string(description));
  message.SetSeverity(HostSeverity(severity));
  return message;
}

}  // namespace

std::string PidPrefixed(const Kernel& k, std::string_view text) {
  std::string description = "pid - ";
  description += KernelMesh::GetPidString(k);
  description += " : ";
  description += text;
  return description;
}

void SendMessage(Kernel& k, int code, Severity severity, std::string_view text) {
  k.Message(LibraryMessage(code, severity, PidPrefixed(k, text)));
}

void SendMessageWithValue(Kernel& k, int code, Severity severity, std::string_view text, double value) {
  QORMshMessage message = LibraryMessage(code, severity, PidPrefixed(k, text));
  // The address of the by-value parameter stays valid until this function returns, so it outlives
  // the k.Message call below.
  message.SetAttachedData(1, &value);
  k.Message(message);
}

void SendAttachedInts(Kernel& k, int code, Severity severity, std::string_view description,
                      std::span<const std::int32_t> ints) {
  SendAttachedValues(k, code, severity, description, ints, {});
}

void SendAttachedValues(Kernel& k, int code, Severity severity, std::string_view description,
                        std::span<const std::int32_t> ints, std::span<const double> reals) {
  QORMshMessage message = LibraryMessage(code, severity, description);
  // The pointer type tells integers from reals, and an empty span skips its call, so passing {}
  // attaches nothing of that kind.
  if (!ints.empty()) message.SetAttachedData(static_cast<std::int32_t>(ints.size()), ints.data());
  if (!reals.empty()) message.SetAttachedData(static_cast<std::int32_t>(reals.size()), reals.data());
  k.Message(message);
}

bool LogLevelPasses(const Kernel& k, int level) {
  const OptionalValue<int>& verbose = k.params.verbose;
  // Levels are not a plain threshold: under normal verbosity level 3 passes while level 2 is
  // dropped.
  if (!verbose.isSet || verbose.value == kVerboseNormal) return level != 2;
  if (verbose.value == kVerboseMinimal) return level == 0;
  return true;
}

void Log(Kernel& k, int level, std::string_view text) {
  if (!LogLevelPasses(k, level)) return;
  SendMessage(k, 0, Severity::Log, text);
}

void Message(Kernel& k, int code, std::string_view text) { SendMessage(k, code, Severity::Warning, text); }

void LogValueText(Kernel& k, int code, std::uint64_t value, std::string_view text) {
  // The number comes first with nothing in between, so 12 and " faces" give "12 faces"; the caller
  // supplies any space.
  std::ostringstream out;
  out << value << text;
  SendMessage(k, code, Severity::Warning, out.str());
}

void Error(Kernel& k, int code, std::string_view text) { SendMessage(k, code, Severity::Error, text); }

void ErrorWithDetail(Kernel& k, int code, std::string_view text, std::string_view detail) {
  std::string joined(text);
  joined += detail;
  SendMessage(k, code, Severity::Error, joined);
}

void CheckInterruption(Kernel& k) {
  const QORMshInterruptCallback callback = k.params.interruptCallback;
  if (callback == nullptr) return;
  // Starting at 0 means a callback that returns 0 and leaves the status alone lets the run
  // continue. A status of 3 with result 0 also continues.
  std::int32_t status = 0;
  const QORMshStatus result = callback(status, k.params.interruptUserData);
  if (result != 0 || status == 1 || status == 2) throw KernelException("User interruption requested");
}

void KernelMesh::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // No newline is added, so the format must carry its own.
  std::vprintf(format, args);
  va_end(args);
}

}  // namespace kyt::kernel
