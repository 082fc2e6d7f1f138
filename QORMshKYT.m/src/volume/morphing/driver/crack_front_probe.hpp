#pragma once
// A hook the tests install to act on the crack-front run between its steps (to make the
// next allocation fail, for one), null otherwise.
#include <functional>

namespace kyt::volume {

// The steps of the run a hook is called before (only when the step runs).
enum class CrackFrontRunStep : int { ThinLayer = 8, FrontEnds = 9, FrontMove = 10, Engine = 11, MoveBack = 12 };

using CrackFrontRunHook = std::function<void(CrackFrontRunStep)>;

// Installed by a test for the runs it makes; an empty hook removes it.
void SetCrackFrontRunHook(CrackFrontRunHook hook);

}  // namespace kyt::volume
