#pragma once
// The regular volume fill (a front of faces proposes ideal points, the points are
// thinned, inserted by Delaunay cavities, and the tetrahedra good enough behind the front
// are closed), with the parameters of its modes.
#include "volume/filling/regular_context.hpp"

namespace kyt::volume::Regular {

// The parameters `RegularMode` selects: enforcement runs for generations from `start`,
// every one up to `denseLimit`, then those that are multiples of `sparsePeriod`; a
// record of generation g is accepted behind the front with threshold entry
// min(g, thresholdCount - 1) (metric lengths).
struct RegularModeParameters {
  int start;
  int denseLimit;
  int sparsePeriod;
  int thresholdCount;
  const double* factors;  // thresholdCount factors, each threshold sqrt(2) times its factor
  bool enforce;
};

// Modes 0 to 3 and any other value; `isotropic` is the kernel's metric kind 1.
RegularModeParameters ModeParameters(int mode, bool isotropic);
// The threshold of a record of generation g.
double AcceptanceThreshold(const RegularModeParameters& mode, int generation);
// Whether the front enforcement tries a record of generation g after `failures` failed
// enforcements, the limit being `limit`.
bool IsSelectedForEnforcement(const RegularModeParameters& mode, int generation, int failures, int limit);

// Fills the domains to keep with vertices following the volume size field, by the
// regular hybrid frontal-Delaunay insertion, within the tetrahedra stamped `inside`.
// 0; -5 when an array or list cannot grow; any other non-zero code of a kernel routine
// it calls, as it came. Every work array is released on every exit.
int InsertVolumeVertices(const RegularContext& context);

}  // namespace kyt::volume::Regular
