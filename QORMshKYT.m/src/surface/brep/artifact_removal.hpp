#pragma once
// The identification of artifacts that the older wrap engine runs on a composition of its
// own: the components are identified, then the implicit-face triangles around enclosed
// components that see no domain are removed.
#include "surface/brep/composition.hpp"

namespace kyt::surface::BrepConsolidation {

// Builds the edge -> triangle and vertex -> edge lists, runs IdentifyComponents, then, for
// each active component in id order that sees no domain: unless 0 is among its
// neighbours, or (over its neighbours) one touches the outside and the others see an
// implicit original domain, or the others see more than one such domain between them,
// removes the triangles of its boundary that lie on implicit topo faces; a vertex of a
// removed triangle left without edge becomes kind 5. The composition's tables are not
// updated for the removed triangles. Kernel errors as std::bad_alloc or KernelException;
// what was removed before stays removed.
void IdentifyArtifacts(Composition& c);

}  // namespace kyt::surface::BrepConsolidation
