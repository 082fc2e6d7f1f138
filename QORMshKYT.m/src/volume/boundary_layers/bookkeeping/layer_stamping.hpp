#pragma once
// The preparation of the tetrahedral mesh for a layer: which tetrahedra the layer may use
// (inside stamp) and which it must leave alone (outside stamp: the infinite domain and
// the layer elements made so far), and the clean-up of the auxiliary points of earlier
// steps inside (armor points re-starred, Steiner and temporary points collapsed or their
// balls optimised).
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"

namespace kyt::volume {

// Every live tetrahedron gets the inside stamp, or the outside stamp when its domain is
// a valid infinite domain or when it belongs to a volume complex. The context is not
// read. Nothing without the tetrahedron stamps.
void StampLayerTetras(kernel::Kernel& k, const LayerContext* ctx, int insideStamp, int outsideStamp);

struct CleanUpCounts {
  int armor = 0;    // connected kind-2 vertices met
  int steiner = 0;  // connected kind-5 vertices met
  int temp = 0;     // connected kind-7 vertices met
  int restar = 0;   // armor points whose cavity was starred again
  int collapse = 0; // Steiner and temporary points collapsed
};
// The re-star pass over the armor points, then the collapse pass over the Steiner and
// temporary points, in vertex id order, inside-stamped tetrahedra only. 0, or the first
// non-zero code of a kernel operator (which ends both passes); -5 when the work objects
// cannot be made. The context is not read.
int RestarAndCollapsePoints(kernel::Kernel& k, const LayerContext* ctx, int insideStamp, CleanUpCounts* counts);

}  // namespace kyt::volume
