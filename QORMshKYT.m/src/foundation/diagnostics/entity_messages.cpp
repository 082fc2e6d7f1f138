/*
 * Packs the ids of a vertex, edge or triangle into a local array, prefixes the text with the
 * process ids and passes both on to the shared send helpers. Only the vertex message carries reals
 * as well.
 */
#include "foundation/diagnostics/entity_messages.hpp"

namespace kyt::kernel {

void SendVertexMessage(Kernel& k, int code, Severity severity, std::string_view text, const std::int32_t& vertex,
                       double x, double y, double z) {
  const std::int32_t ints[] = {vertex};
  const double reals[] = {x, y, z};
  SendAttachedValues(k, code, severity, PidPrefixed(k, text), ints, reals);
}

void SendEdgeMessage(Kernel& k, int code, Severity severity, std::string_view text, const std::int32_t& edge,
                     const std::int32_t& a, const std::int32_t& b) {
  // Receivers tell these integers apart by position alone, so the entity id must stay first and
  // its vertices after it.
  const std::int32_t ints[] = {edge, a, b};
  SendAttachedInts(k, code, severity, PidPrefixed(k, text), ints);
}

void SendTriangleMessage(Kernel& k, int code, Severity severity, std::string_view text,
                         const std::int32_t& triangle, const std::int32_t& a, const std::int32_t& b,
                         const std::int32_t& c) {
  const std::int32_t ints[] = {triangle, a, b, c};
  SendAttachedInts(k, code, severity, PidPrefixed(k, text), ints);
}

}  // namespace kyt::kernel
