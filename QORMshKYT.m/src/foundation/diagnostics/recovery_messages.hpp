#pragma once
// The leveled lines and the coded messages that the boundary recovery and the vertex
// insertion share. The callers pass every text themselves ("Merged ", "emssi : ", ...):
// these senders add nothing but the process prefix of the WithPid raisers.
#include <cstdint>
#include <string_view>

#include "foundation/diagnostics/log.hpp"

namespace kyt::surface {

// text, int, text, double as one leveled line.
inline void LogEmssi(kernel::Kernel& k, int level, std::string_view t1, int i1, std::string_view t2, double d2) {
  kernel::LogLine(k, level, t1, i1, t2, d2);
}

// Five text/int pairs and a closing text as one leveled line.
inline void LogRecoveryIteration(kernel::Kernel& k, int level, std::string_view t1, int i1, std::string_view t2,
                                 int i2, std::string_view t3, int i3, std::string_view t4, int i4,
                                 std::string_view t5, int i5, std::string_view t6) {
  kernel::LogLine(k, level, t1, i1, t2, i2, t3, i3, t4, i4, t5, i5, t6);
}

// The raisers of coded messages. Each posts one message of origin 2 with `code`, the
// severity (Warning and Error kept, any other value, static_cast<Severity>(3) included,
// sent as Log), the description, and its values attached in argument order: an int array
// always, a double array only for the missing-entity forms. Never filtered by the
// verbosity; they go to the kernel's sink directly.
//
// The plain raisers take the description exactly as given; the WithPid forms make it
// "pid - " + the kernel's process ids + " : " + text and call their plain counterpart.
void RaiseMessage(kernel::Kernel& k, int code, kernel::Severity severity, std::string_view text,
                  std::int32_t value);
// Five ids: an edge's two vertices and a face's three (the edge/face intersection report).
void RaiseMessageIntersection(kernel::Kernel& k, int code, kernel::Severity severity, std::string_view text,
                              std::int32_t i1, std::int32_t i2, std::int32_t i3, std::int32_t i4,
                              std::int32_t i5);
// The edge id and the coordinates of its two vertices, x, y, z of each in turn.
void RaiseMessageMissingEdge(kernel::Kernel& k, int code, kernel::Severity severity, std::string_view text,
                             std::int32_t edge, double x1, double y1, double z1, double x2, double y2,
                             double z2);
// The triangle id and the coordinates of its three vertices, x, y, z of each in turn.
void RaiseMessageMissingTriangle(kernel::Kernel& k, int code, kernel::Severity severity, std::string_view text,
                                 std::int32_t triangle, double x1, double y1, double z1, double x2, double y2,
                                 double z2, double x3, double y3, double z3);

void RaiseMessageWithPid(kernel::Kernel& k, int code, kernel::Severity severity, std::string_view text,
                         std::int32_t value);
void RaiseMessageWithPidIntersection(kernel::Kernel& k, int code, kernel::Severity severity,
                                     std::string_view text, std::int32_t i1, std::int32_t i2, std::int32_t i3,
                                     std::int32_t i4, std::int32_t i5);
void RaiseMessageWithPidMissingEdge(kernel::Kernel& k, int code, kernel::Severity severity, std::string_view text,
                                    std::int32_t edge, double x1, double y1, double z1, double x2, double y2,
                                    double z2);
void RaiseMessageWithPidMissingTriangle(kernel::Kernel& k, int code, kernel::Severity severity,
                                        std::string_view text, std::int32_t triangle, double x1, double y1,
                                        double z1, double x2, double y2, double z2, double x3, double y3,
                                        double z3);

}  // namespace kyt::surface
