#pragma once
// A probe the tests install to watch the mesh optimisation around the new front: which
// passes ran, which switches were set, and an injected failure of the optimiser's set-up.
#include <cstdint>

namespace kyt::volume {

struct FrontOptimizationProbe {
  bool failContextInit = false;  // the optimiser's set-up throws std::bad_alloc
  bool densityAdjusted = false;
  bool switchesSet = false;  // switches 2 and 3 were set to 1
  bool qualityEnhanced = false;
};

// Installed by a test for the calls it makes, null otherwise.
void SetFrontOptimizationProbe(FrontOptimizationProbe* probe);

}  // namespace kyt::volume
