#pragma once
// Process-wide switches fixed once, when the library is loaded, from the environment.
namespace kyt::kernel {

// True when the environment variable "PreciseWrapGapRefinement" existed at load (any
// value, an empty one included). Read by the older wrap engine only.
bool PreciseWrapGapRefinementOn() noexcept;

}  // namespace kyt::kernel
