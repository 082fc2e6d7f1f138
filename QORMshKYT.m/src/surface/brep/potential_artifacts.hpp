#pragma once
// Potential artifacts: small components (at most 64 tetrahedra) that coverage queries
// started from their surface triangles, within four numerical resolutions, reach whole.
// A label seen across a triangle whose other side is a potential artifact does not count
// for the component that sees it (unless the label is a domain pending wrap).
#include <vector>

#include "surface/brep/composition.hpp"

namespace kyt::surface::BrepConsolidation {

// The most tetrahedra a potential artifact holds.
inline constexpr std::size_t kMaxArtifactTetrahedra = 64;

// Sets or clears the potential-artifact flag of every component but the outside, in id
// order. A component of more than 64 tetrahedra is no artifact; a smaller one is one
// below kernel version 3, and from version 3 when IsPotentialArtifact accepts it at
// 4 x the scaled numerical resolution. In debug mode each flagged component is logged at
// level 2. KernelException "No default for version" when a small component is met with
// the version unset.
void FlagPotentialArtifacts(Composition& c);

// Whether the coverage queries from the surface-triangle faces of `tetrahedra` within
// `distance` (normalised units) collect as many tetrahedra as the list holds (tetrahedra
// of other components count too). The collected count is compared before each face and
// before each face the first query found, and the work stops once it equals the list's
// size there; past it the answer is false. With "debug deep" one line at level 1 gives
// both counts ("No default for debug deep" when unset).
bool IsPotentialArtifact(Composition& c, const std::vector<int>& tetrahedra, double distance);

}  // namespace kyt::surface::BrepConsolidation
