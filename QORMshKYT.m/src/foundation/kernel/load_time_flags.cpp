#include "foundation/kernel/load_time_flags.hpp"

#include "host/system/env.h"

namespace kyt::kernel {

namespace {
// Initialised with the library's other static data, before any mesher exists.
const bool preciseWrapGapRefinement = QORGetEnv("PreciseWrapGapRefinement") != nullptr;
}  // namespace

bool PreciseWrapGapRefinementOn() noexcept { return preciseWrapGapRefinement; }

}  // namespace kyt::kernel
