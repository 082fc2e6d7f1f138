#pragma once
// The fixed leveled lines of the vertex insertion: its summary before the insertion
// starts and one line per insertion round.
#include <string_view>

#include "foundation/diagnostics/log.hpp"

namespace kyt::vertex {

inline void LogPreInsertion(kernel::Kernel& k, int level, std::string_view t1, int i1, std::string_view t2, int i2,
                            std::string_view t3, int i3, std::string_view t4, int i4, std::string_view t5,
                            double d5, std::string_view t6, int i6, std::string_view t7) {
  kernel::LogLine(k, level, t1, i1, t2, i2, t3, i3, t4, i4, t5, d5, t6, i6, t7);
}

inline void LogInsertionIteration(kernel::Kernel& k, int level, std::string_view t1, int i1, std::string_view t2,
                                  int i2, std::string_view t3, int i3, std::string_view t4, int i4,
                                  std::string_view t5, int i5, std::string_view t6, double d6,
                                  std::string_view t7, int i7, std::string_view t8) {
  kernel::LogLine(k, level, t1, i1, t2, i2, t3, i3, t4, i4, t5, i5, t6, d6, t7, i7, t8);
}

}  // namespace kyt::vertex
