#pragma once
// The named leveled lines of the surface recovery. Each is the kernel's LogLine under the
// name its callers use: the verbosity gate comes first and a dropped line formats nothing;
// the items are written in the order given (ints in decimal, doubles with six significant
// digits, booleans as 0 or 1), with no separator beyond what the text items hold. The
// callers pass every item, texts included; the line shapes and levels they use:
//
//   LogEdgeNonCompatibility        (2)  "sefe " | "seff ", d, " ", d, " ", i, " ", i
//   LogEdgeNonCompatibilityDetail  (2)  "seff ", i, " ", d, " ", d, " ", i, " ", i
//   LogShortEdge                   (2)  "shorte : " | "shorte2 : ", i, " ", i, " ", d
//   LogDomainProperties            (1)  "domain ", i, " properties : ", "\n\t Inf : ", b,
//                                       "\n\t Implicit : ", b, "\n\t toWrap : ", b,
//                                       "\n\t Artificial : ", b, "\n\t PurelyArtificial : ", b,
//                                       "\n\t ToKeep : ", b, "\n\t FromOriginal : ", b,
//                                       "\n\t Original : ", b
//   LogRecoveryRatio               (1)  "recovery ratio :", d, " n = ", i, " nr = ", i,
//                                       " n_max = ", i, " n_min = ", i, " missing edge = ", i
//   LogGeneralisedInsertion        (2)  "triangle generalised insertion : ", i, " ", i, " ", i,
//                                       " : ", b, "  inserted area: ", d, " / ", d,
//                                       "  uninserted boundary edges : ", i, "  operations : ",
//                                       i, " + ", i, " + ", i, " + ", i, " + ", i,
//                                       "  boundary non-conformity : ", i,
//                                       "  created and reused triangles : ", i, " (", i, " + ", i, " )"
//   LogGlobalMaxTriangleStat       (1)  "\t\tGlobal max distance to original tri planes : " |
//                                       "\t\tGlobal max diff area to original tri : ",
//                                       d, " (tri : ", i, " ", i, " ", i, ")"
//   LogGlobalMaxEdgeStat           (1)  "\t\tGlobal max length diff to original edges : ", d,
//                                       " (edge : ", i, " ", i, ")"
//   LogEdgeRecoverySummary         (2)  "sespl ", i, "  - ", b, " ", b, ":  ", i, " ", i, " (", d,
//                                       "): ", i, " | ", i, " / ", i, " (", i, ")", i
//   LogTextDoubleTextDouble        (2)  "moving vertex : ", d, " / ", d
//
// LogEmssi ("emssi : ", i, " ", d) and LogRecoveryIteration are the shared forms of
// foundation/diagnostics/recovery_messages.hpp; kernel::LogString logs one ready string.
#include "foundation/diagnostics/log.hpp"
#include "foundation/diagnostics/recovery_messages.hpp"

namespace kyt::surface {

#define KYT_RECOVERY_LOG_ALIAS(Name)                                 \
  template <class... Items>                                          \
  void Name(kernel::Kernel& k, int level, const Items&... items) {   \
    kernel::LogLine(k, level, items...);                             \
  }
KYT_RECOVERY_LOG_ALIAS(LogEdgeNonCompatibility)
KYT_RECOVERY_LOG_ALIAS(LogEdgeNonCompatibilityDetail)
KYT_RECOVERY_LOG_ALIAS(LogShortEdge)
KYT_RECOVERY_LOG_ALIAS(LogDomainProperties)
KYT_RECOVERY_LOG_ALIAS(LogRecoveryRatio)
KYT_RECOVERY_LOG_ALIAS(LogGeneralisedInsertion)
KYT_RECOVERY_LOG_ALIAS(LogGlobalMaxTriangleStat)
KYT_RECOVERY_LOG_ALIAS(LogGlobalMaxEdgeStat)
KYT_RECOVERY_LOG_ALIAS(LogEdgeRecoverySummary)
KYT_RECOVERY_LOG_ALIAS(LogTextDoubleTextDouble)
#undef KYT_RECOVERY_LOG_ALIAS

}  // namespace kyt::surface
