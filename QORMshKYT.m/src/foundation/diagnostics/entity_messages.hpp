#pragma once
// Messages about one kernel vertex, edge or triangle: origin 2, the code, the severity
// (Warning and Error kept, any other value sent as a log message), the description "pid - "
// + the kernel's process ids + " : " + `text`, and the entity's ids attached, handed to
// the kernel's message sink. Never filtered by the verbosity; they throw what the sink
// throws (an unset "debug" once the host callback has run).
#include <cstdint>
#include <string_view>

#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

// The vertex id as the one attached integer, and x, y, z as three attached reals.
void SendVertexMessage(Kernel& k, int code, Severity severity, std::string_view text, const std::int32_t& vertex,
                       double x, double y, double z);
// The edge, then its two vertices, as three attached integers.
void SendEdgeMessage(Kernel& k, int code, Severity severity, std::string_view text, const std::int32_t& edge,
                     const std::int32_t& a, const std::int32_t& b);
// The triangle, then its three vertices, as four attached integers.
void SendTriangleMessage(Kernel& k, int code, Severity severity, std::string_view text,
                         const std::int32_t& triangle, const std::int32_t& a, const std::int32_t& b,
                         const std::int32_t& c);

}  // namespace kyt::kernel
