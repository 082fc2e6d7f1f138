#pragma once
// How the public interface sends its messages (setter rejections, the catch clauses of the
// entry points, the helper's information, warning and error lines, the tracking and lookup
// messages): through the master kernel like every kernel message, but without letting
// anything out. The kernel's sink hands a message to the host callback first and only then
// may throw (an unset "debug" before Init, a log file it cannot name), while the interface's
// setters, catch clauses and lookups must not throw and may run before Init. Whatever the
// send raises is dropped; by then the host has had the message (unless memory ran out
// before it could be built).
//
// Reads of the debug flags that an entry point makes on purpose do not go through here and
// throw as they always do.
#include <string_view>

#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

// SendMessage (process prefix, origin 2, the code, the severity) that never throws.
void SendMessageNoThrow(Kernel& master, int code, Severity severity, std::string_view text) noexcept;

// A leveled line (code 0, severity 0) under the verbosity gate, sent as above.
void LogNoThrow(Kernel& master, int level, std::string_view text) noexcept;

}  // namespace kyt::kernel
