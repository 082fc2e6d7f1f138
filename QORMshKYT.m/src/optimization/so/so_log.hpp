#pragma once
// The log lines of the surface-volume optimization passes: texts and integers streamed
// in order into one line, sent at the given level under the kernel's verbosity filter
// (the passes always use level 1). Headings such as "SO - Adjusting density" go through
// Log.
//
// A pass counter line reads two blanks, the pass name, " : ", the successes, " (", the
// failures, ") " and the pass's two flags separated by " "; without flags it ends with
// ")" after the failures: so_log_pass and so_log_pass_flags.
#include <string>
#include <string_view>

#include "foundation/diagnostics/log.hpp"

namespace kyt::kernel {

inline void so_log_counter(Kernel& k, int level, const char* a, int x) { LogLine(k, level, a, x); }
// The form whose callers hold the count by pointer.
inline void so_log_counter(Kernel& k, int level, const char* a, const int* x) { so_log_counter(k, level, a, *x); }
inline void so_log_counter2(Kernel& k, int level, const char* a, int x, const char* b, int y) {
  LogLine(k, level, a, x, b, y);
}
inline void so_log_counter2_text(Kernel& k, int level, const char* a, int x, const char* b, int y, const char* end) {
  LogLine(k, level, a, x, b, y, end);
}
inline void so_log_counter3_text(Kernel& k, int level, const char* a, int x, const char* b, int y, const char* c,
                                 int z, const char* end) {
  LogLine(k, level, a, x, b, y, c, z, end);
}
inline void so_log_counters(Kernel& k, int level, const char* a, int x, const char* b, int y, const char* c, int z,
                            const char* d, int w) {
  LogLine(k, level, a, x, b, y, c, z, d, w);
}
inline void so_log_counters_text(Kernel& k, int level, const char* a, int x, const char* b, int y, const char* c,
                                 int z, const char* d, int w, const char* end) {
  LogLine(k, level, a, x, b, y, c, z, d, w, end);
}
inline void so_log_counter5(Kernel& k, int level, const char* a, int x, const char* b, int y, const char* c, int z,
                            const char* d, int w, const char* e, int u) {
  LogLine(k, level, a, x, b, y, c, z, d, w, e, u);
}
inline void so_log_text_string(Kernel& k, int level, const char* a, const std::string& s) { LogLine(k, level, a, s); }
inline void so_log_string(Kernel& k, int level, std::string_view s) { LogLine(k, level, s); }

// "  <name> : <successes> (<failures>)" at level 1.
inline void so_log_pass(Kernel& k, std::string_view name, int successes, int failures) {
  LogLine(k, 1, "  ", name, " : ", successes, " (", failures, ")");
}
// "  <name> : <successes> (<failures>) <flag1> <flag2>" at level 1.
inline void so_log_pass_flags(Kernel& k, std::string_view name, int successes, int failures, int flag1, int flag2) {
  LogLine(k, 1, "  ", name, " : ", successes, " (", failures, ") ", flag1, " ", flag2);
}

}  // namespace kyt::kernel
