/*
 * Packs the ids and coordinates of a recovery report into local arrays and sends them with
 * SendAttachedValues, so the verbosity gate is never consulted. The plain raisers do the packing;
 * each WithPid raiser only prefixes the text and forwards to its plain counterpart, which keeps
 * the attached layout identical in both forms. Argument order is the layout a receiver sees.
 */
#include "foundation/diagnostics/recovery_messages.hpp"

#include <span>

namespace kyt::surface {

void RaiseMessage(kernel::Kernel& k, int code, kernel::Severity severity, std::string_view text,
                  std::int32_t value) {
  // A one-element array converts to a span of size 1, so even a value of 0 is attached; the empty
  // braces below leave out the doubles.
  const std::int32_t ints[] = {value};
  kernel::SendAttachedValues(k, code, severity, text, ints, {});
}

void RaiseMessageIntersection(kernel::Kernel& k, int code, kernel::Severity severity, std::string_view text,
                              std::int32_t i1, std::int32_t i2, std::int32_t i3, std::int32_t i4,
                              std::int32_t i5) {
  const std::int32_t ints[] = {i1, i2, i3, i4, i5};
  kernel::SendAttachedValues(k, code, severity, text, ints, {});
}

void RaiseMessageMissingEdge(kernel::Kernel& k, int code, kernel::Severity severity, std::string_view text,
                             std::int32_t edge, double x1, double y1, double z1, double x2, double y2,
                             double z2) {
  const std::int32_t ints[] = {edge};
  // Receivers find vertex n, counted from 0, at offset 3n: the second vertex starts at index 3.
  const double doubles[] = {x1, y1, z1, x2, y2, z2};
  kernel::SendAttachedValues(k, code, severity, text, ints, doubles);
}

void RaiseMessageMissingTriangle(kernel::Kernel& k, int code, kernel::Severity severity, std::string_view text,
                                 std::int32_t triangle, double x1, double y1, double z1, double x2, double y2,
                                 double z2, double x3, double y3, double z3) {
  const std::int32_t ints[] = {triangle};
  // Nine values, three per vertex, so z3 is at index 8. Reordering them would change the message
  // without any compile error.
  const double doubles[] = {x1, y1, z1, x2, y2, z2, x3, y3, z3};
  kernel::SendAttachedValues(k, code, severity, text, ints, doubles);
}

void RaiseMessageWithPid(kernel::Kernel& k, int code, kernel::Severity severity, std::string_view text,
                         std::int32_t value) {
  // The temporary string from PidPrefixed lives until the end of this full expression, so the view
  // stays valid throughout the call.
  RaiseMessage(k, code, severity, kernel::PidPrefixed(k, text), value);
}

void RaiseMessageWithPidIntersection(kernel::Kernel& k, int code, kernel::Severity severity,
                                     std::string_view text, std::int32_t i1, std::int32_t i2, std::int32_t i3,
                                     std::int32_t i4, std::int32_t i5) {
  RaiseMessageIntersection(k, code, severity, kernel::PidPrefixed(k, text), i1, i2, i3, i4, i5);
}

void RaiseMessageWithPidMissingEdge(kernel::Kernel& k, int code, kernel::Severity severity, std::string_view text,
                                    std::int32_t edge, double x1, double y1, double z1, double x2, double y2,
                                    double z2) {
  RaiseMessageMissingEdge(k, code, severity, kernel::PidPrefixed(k, text), edge, x1, y1, z1, x2, y2, z2);
}

void RaiseMessageWithPidMissingTriangle(kernel::Kernel& k, int code, kernel::Severity severity,
                                        std::string_view text, std::int32_t triangle, double x1, double y1,
                                        double z1, double x2, double y2, double z2, double x3, double y3,
                                        double z3) {
  RaiseMessageMissingTriangle(k, code, severity, kernel::PidPrefixed(k, text), triangle, x1, y1, z1, x2, y2, z2,
                              x3, y3, z3);
}

}  // namespace kyt::surface
