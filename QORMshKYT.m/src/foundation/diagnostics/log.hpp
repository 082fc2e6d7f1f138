#pragma once
// Messages and leveled log lines of a kernel.
//
// Everything goes out through SendMessage: the text is prefixed with "pid - " + the
// kernel's process ids + " : ", wrapped into a host message of origin 2 and handed to the
// kernel's message sink (host callback, and the kernel's log file in debug mode). Messages
// with attached integers are built by SendAttachedInts, which takes the description as is.
//
// Leveled lines (code 0, severity 0) pass the verbosity gate first, before any text is
// built: "minimal" passes level 0 only, "normal" or unset passes every level except 2,
// any other value passes everything. Warnings and errors are never filtered.
//
// A line is its parts streamed in order into a default string stream: texts verbatim,
// integers in decimal, doubles in the default notation (%g, six significant digits),
// booleans as 0 or 1, no separators added.
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "foundation/kernel/handle.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

// Severity of a message; a distinct type so that it cannot be swapped with the code.
enum class Severity : int { Log = 0, Warning = 1, Error = 2 };

// Sends `text` with the kernel's process prefix. A severity other than Warning or Error
// goes out as Log.
void SendMessage(Kernel& k, int code, Severity severity, std::string_view text);
// The same message carrying one attached double and no integers (progress values).
void SendMessageWithValue(Kernel& k, int code, Severity severity, std::string_view text, double value);

// Whether a leveled line of `level` passes the kernel's verbosity.
bool LogLevelPasses(const Kernel& k, int level);
// One leveled line (code 0, severity 0).
void Log(Kernel& k, int level, std::string_view text);

// The one leveled sender over any sequence of parts; every named form below is it.
template <class... Parts>
void LogLine(Kernel& k, int level, const Parts&... parts) {
  if (!LogLevelPasses(k, level)) return;
  std::ostringstream out;
  (out << ... << parts);
  SendMessage(k, 0, Severity::Log, out.str());
}

// Named leveled forms of the class-based layers: (kernel, level, parts...).
#define KYT_LEVELED_ALIAS(Name)                                   \
  template <class... Parts>                                       \
  void Name(Kernel& k, int level, const Parts&... parts) {        \
    LogLine(k, level, parts...);                                  \
  }
KYT_LEVELED_ALIAS(LogString)
KYT_LEVELED_ALIAS(LogTextString)
KYT_LEVELED_ALIAS(LogTextStringText)
KYT_LEVELED_ALIAS(LogTextIntTextString)
KYT_LEVELED_ALIAS(LogTextIntTextIntTextString)
KYT_LEVELED_ALIAS(LogTextUIntText)
KYT_LEVELED_ALIAS(LogTextDoubleText)
KYT_LEVELED_ALIAS(LogTextValueTextValueText)
KYT_LEVELED_ALIAS(LogLineDetail)
KYT_LEVELED_ALIAS(LogTextDoubles3)
KYT_LEVELED_ALIAS(LogTextInts10)
#undef KYT_LEVELED_ALIAS

// A level-1 line of a text followed by a string (a file name, a path): LogInfo<std::string>.
template <class String>
void LogInfo(Kernel& k, const char* text, const String& value) {
  LogLine(k, 1, text, value);
}

// Named forms with fixed pieces, used by the kernel context of the bridge (registrations,
// reports, the versioned kernel initialisation). A pointer piece is taken as `const void*`
// so that it is written in the stream's pointer notation, never as the text it may point to.
inline void LogTextTextTextText(Kernel& k, int level, const char* a, const char* b, const char* c,
                                const char* d) { LogLine(k, level, a, b, c, d); }
inline void LogTextTextTextDouble(Kernel& k, int level, const char* a, const char* b, const char* c,
                                  double d) { LogLine(k, level, a, b, c, d); }
inline void LogTextTextTextInt(Kernel& k, int level, const char* a, const char* b, const char* c,
                               int d) { LogLine(k, level, a, b, c, d); }
inline void LogTextTextTextBool(Kernel& k, int level, const char* a, const char* b, const char* c,
                                bool d) { LogLine(k, level, a, b, c, d); }
inline void LogTextPointerTextInt(Kernel& k, int level, const char* a, const void* p, const char* b,
                                  int v) { LogLine(k, level, a, p, b, v); }
inline void LogTextPointerTextPointerText(Kernel& k, int level, const char* a, const void* p,
                                          const char* b, const void* q, const char* c) {
  LogLine(k, level, a, p, b, q, c);
}
inline void LogTextPointerTextPointerTextShortText(Kernel& k, int level, const char* a, const void* p,
                                                   const char* b, const void* q, const char* c,
                                                   std::int16_t side, const char* d) {
  LogLine(k, level, a, p, b, q, c, side, d);
}
inline void LogTextUIntTextInt(Kernel& k, int level, const char* a, unsigned int u, const char* b,
                               int v) { LogLine(k, level, a, u, b, v); }
// "Registering QORMshTopoDomainIndex <" domain index "," mesh handle "> : " handle.
inline void LogTextUIntTextIntTextInt(Kernel& k, int level, const char* a, unsigned int u, const char* b,
                                      int v, const char* c, int w) { LogLine(k, level, a, u, b, v, c, w); }

// The summary line of one insertion pass: t1 i1 t2 i2 t3 i3 t4 i4 t5 i5 t6 d t7, the
// percentage d in the stream's default notation ("CI  with s=0, p=0 : 3/4 inserted ...").
inline void LogPassLine(Kernel& k, int level, std::string_view t1, int i1, std::string_view t2, int i2,
                        std::string_view t3, int i3, std::string_view t4, int i4, std::string_view t5, int i5,
                        std::string_view t6, double d, std::string_view t7) {
  LogLine(k, level, t1, i1, t2, i2, t3, i3, t4, i4, t5, i5, t6, d, t7);
}

inline void LogNormal(Kernel& k, std::string_view text) { LogLine(k, 1, text); }
// "Version <name> corresponds to <level>" at level 1: one release level of the host.
inline void LogVersionLevel(Kernel& k, std::int16_t level, std::string_view name) {
  LogLine(k, 1, "Version ", name, " corresponds to ", level);
}

// Unfiltered warnings (severity 1) and errors (severity 2).
void Message(Kernel& k, int code, std::string_view text);
void LogValueText(Kernel& k, int code, std::uint64_t value, std::string_view text);
void Error(Kernel& k, int code, std::string_view text);
// The detail follows the text directly.
void ErrorWithDetail(Kernel& k, int code, std::string_view text, std::string_view detail);
inline void ErrorWithDetailLevel1(Kernel& k, std::string_view text, std::string_view detail) {
  ErrorWithDetail(k, 1, text, detail);
}
inline void ErrorLevel1(Kernel& k, std::string_view text) { Error(k, 1, text); }

// A message with integers attached, in argument order (no doubles): origin 2, the code, the
// description exactly as given, severity Warning or Error kept and anything else sent as a
// log message. Never filtered by the verbosity. Goes to the kernel's sink directly, so it
// throws what the sink throws (an unset "debug" after the callback has run).
void SendAttachedInts(Kernel& k, int code, Severity severity, std::string_view description,
                      std::span<const std::int32_t> ints);
// The same with a double array as well: each array is attached only when it holds at
// least one value (a record without one reports count 0 and no array).
void SendAttachedValues(Kernel& k, int code, Severity severity, std::string_view description,
                        std::span<const std::int32_t> ints, std::span<const double> doubles);

inline std::int32_t AttachedInt(std::int32_t value) { return value; }
inline std::int32_t AttachedInt(Handle<int> handle) { return handle.id; }

// The fixed-arity forms; an integer argument may be a plain int or a handle.
template <class A, class B>
void SendAttachedInts2(Kernel& k, int code, Severity severity, std::string_view description, const A& a,
                       const B& b) {
  const std::int32_t ints[] = {AttachedInt(a), AttachedInt(b)};
  SendAttachedInts(k, code, severity, description, ints);
}
template <class A, class B, class C>
void SendAttachedInts3(Kernel& k, int code, Severity severity, std::string_view description, const A& a,
                       const B& b, const C& c) {
  const std::int32_t ints[] = {AttachedInt(a), AttachedInt(b), AttachedInt(c)};
  SendAttachedInts(k, code, severity, description, ints);
}

// "pid - " + the kernel's process ids + " : " + text, then as SendAttachedInts.
std::string PidPrefixed(const Kernel& k, std::string_view text);
template <class A, class B>
void SendPidMessageInts2(Kernel& k, int code, Severity severity, std::string_view text, const A& a,
                         const B& b) {
  SendAttachedInts2(k, code, severity, PidPrefixed(k, text), a, b);
}
template <class A, class B, class C>
void SendPidMessageInts3(Kernel& k, int code, Severity severity, std::string_view text, const A& a,
                         const B& b, const C& c) {
  SendAttachedInts3(k, code, severity, PidPrefixed(k, text), a, b, c);
}

// Polls the host's interrupt callback once; throws KernelException "User interruption
// requested" when it returns non-zero or leaves the status at 1 or 2.
void CheckInterruption(Kernel& k);

// The leveled forms of the procedural kernel, `KernelMesh::LogText(kernel, level, ...)`:
// the same operation under the names the kernel routines use.
namespace KernelMesh {
#define KYT_MESH_LOG_ALIAS(Name)                                \
template <class... Parts>                                       \
inline void Name(Kernel& k, int level, const Parts&... parts) { \
  LogLine(k, level, parts...);                                  \
}
KYT_MESH_LOG_ALIAS(LogText)
KYT_MESH_LOG_ALIAS(LogTextInt)
KYT_MESH_LOG_ALIAS(LogTextInt2)
KYT_MESH_LOG_ALIAS(LogTextIntInt)
KYT_MESH_LOG_ALIAS(LogTextIntText)
KYT_MESH_LOG_ALIAS(LogTextIntTextInt)
KYT_MESH_LOG_ALIAS(LogTextIntTextInt2)
KYT_MESH_LOG_ALIAS(LogIntTextIntText)
KYT_MESH_LOG_ALIAS(LogTextIntTextIntText)
KYT_MESH_LOG_ALIAS(LogTextIntTextIntText2)
KYT_MESH_LOG_ALIAS(LogTextIntTextIntTextIntText)
KYT_MESH_LOG_ALIAS(LogTextIntTextIntTextIntTextIntText)
KYT_MESH_LOG_ALIAS(LogTextIntTextIntTextSizeTextIntTextInt)
KYT_MESH_LOG_ALIAS(LogTextIntTextDoubleText)
KYT_MESH_LOG_ALIAS(LogTextIntTextDoubleTextSizeText)
KYT_MESH_LOG_ALIAS(LogTextIntTextSizeText)
KYT_MESH_LOG_ALIAS(LogTextIntTextSizeTextSizeText)
KYT_MESH_LOG_ALIAS(LogTextIntTextUIntTextUIntText)
KYT_MESH_LOG_ALIAS(LogThreeCounts)
KYT_MESH_LOG_ALIAS(LogTextString)
KYT_MESH_LOG_ALIAS(LogTextStringText)
KYT_MESH_LOG_ALIAS(LogTextTextInt)
KYT_MESH_LOG_ALIAS(LogTextSize)
KYT_MESH_LOG_ALIAS(LogTextSizeTextSizeText)
KYT_MESH_LOG_ALIAS(LogTextSizeTextSizeTextTextText)
KYT_MESH_LOG_ALIAS(LogTextSizeTextSizeTextSizeText)
KYT_MESH_LOG_ALIAS(LogTextSizeTextIntTextIntTextIntText)
KYT_MESH_LOG_ALIAS(LogTextDouble)
KYT_MESH_LOG_ALIAS(LogTextDoubleSeries)
#undef KYT_MESH_LOG_ALIAS

inline void LogNormal(Kernel& k, std::string_view text) { LogLine(k, 1, text); }

// Fixed forms of the vertex step's summaries (counts, sizes and clamped ranges).
inline void LogTextIntTextIntTextIntTextIntTextIntTextIntText(Kernel& k, int level, std::string_view t1, int i1,
                                                              std::string_view t2, int i2, std::string_view t3,
                                                              int i3, std::string_view t4, int i4,
                                                              std::string_view t5, int i5, std::string_view t6,
                                                              int i6, std::string_view t7) {
  LogLine(k, level, t1, i1, t2, i2, t3, i3, t4, i4, t5, i5, t6, i6, t7);
}
inline void LogTextDoubleTextIntTextIntTextInt(Kernel& k, int level, std::string_view t1, double d1,
                                               std::string_view t2, int i2, std::string_view t3, int i3,
                                               std::string_view t4, int i4) {
  LogLine(k, level, t1, d1, t2, i2, t3, i3, t4, i4);
}
inline void LogTextDoubleTextDoubleTextDoubleTextDoubleTextDouble(Kernel& k, int level, std::string_view t1,
                                                                  double d1, std::string_view t2, double d2,
                                                                  std::string_view t3, double d3,
                                                                  std::string_view t4, double d4,
                                                                  std::string_view t5, double d5) {
  LogLine(k, level, t1, d1, t2, d2, t3, d3, t4, d4, t5, d5);
}

// One line per topological domain: "  topo domain <id> (isrt=<0|1>, orig=..., impl=...,
// art=..., inf=..., toWrp=..., Wrpd=..., toKp=..., tag=<int>, #prts=<int>)".
inline void LogTopoDomain(Kernel& k, int level, int id, bool inserted, bool original,
                          bool implicit, bool artificial, bool infinite, bool toWrap,
                          bool wrapped, bool toKeep, int tag, int partCount) {
  LogLine(k, level, "  topo domain ", id, " (", "isrt=", inserted, ", orig=", original,
          ", impl=", implicit, ", art=", artificial, ", inf=", infinite, ", toWrp=", toWrap,
          ", Wrpd=", wrapped, ", toKp=", toKeep, ", tag=", tag, ", #prts=", partCount, ")");
}

// Console trace with a printf format, not through the message sink.
void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
}  // namespace KernelMesh

}  // namespace kyt::kernel
