// The per-kernel message sink: host callback first, then the debug log file.
#include <iomanip>
#include <ios>

#include "foundation/diagnostics/log.hpp"
#include "foundation/process/log_clock.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "host/mesh/message.h"

namespace kyt::kernel {

namespace {

const char* SeverityTag(std::int32_t severity) {
  if (severity == QORMshMessage::kSeverityError) return "[KYT-ERROR] ";
  if (severity == QORMshMessage::kSeverityWarning) return "[KYT-WARNING] ";
  return "[KYT-LOG] ";
}

}  // namespace

template <class Traits>
void SingleKernel<Traits>::Message(const QORMshMessage& message) {
  if (params.messageCallback != nullptr) params.messageCallback(&message, params.messageUserData);

  if (!params.debug.Get("debug") && !params.debugDeep.Get("debug deep")) return;

  if (!logFile.is_open()) {
    // The name is fixed by the ids held now; later ids do not rename the file. A file that
    // cannot be opened loses this line and is tried again with the next one.
    const std::string name = params.GetDebugPrefix() + "_kernel_" + KernelMesh::GetPidString(*this) + ".log";
    logFile.clear();
    logFile.open(name, std::ios::out | std::ios::trunc);
    if (!logFile.is_open()) return;
  }

  const std::int64_t start = LogClock::StartInstant();
  const std::int64_t now = LogClock::Ticks();

  std::ofstream& out = logFile;
  out << LogClock::LocalTimeText(now);
  out << std::fixed << std::setprecision(1);
  out << " (" << static_cast<double>(now - start) / 10000000.0 << "s) ";
  out << SeverityTag(message.GetSeverity());
  std::int32_t first = 0;
  std::int32_t second = 0;
  message.GetIdentification(first, second);
  if (second != 0) out << first << ' ' << second << ' ';
  out << message.GetDescription();

  std::int32_t intCount = 0;
  const std::int32_t* ints = nullptr;
  message.GetAttachedData(intCount, ints);
  if (intCount != 0 && ints != nullptr) {
    out << "\nMessage I : " << intCount << ' ';
    for (std::int32_t i = 0; i < intCount; ++i) out << ints[i] << ' ';
  }
  std::int32_t doubleCount = 0;
  const double* doubles = nullptr;
  message.GetAttachedData(doubleCount, doubles);
  if (doubleCount != 0 && doubles != nullptr) {
    out << "\nMessage D : " << doubleCount << ' ';
    for (std::int32_t i = 0; i < doubleCount; ++i) out << doubles[i] << ' ';
  }
  out << '\n';
  out.flush();
}

template void SingleKernel<DefaultKernelTraits>::Message(const QORMshMessage&);

}  // namespace kyt::kernel
