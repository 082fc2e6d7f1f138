#pragma once
// The armor points of the first layer: one vertex of kind 2 in front of every live prism
// (and every half of a live hexahedral action), five longest edges away from its base
// along the base's normal, so that the cavities of the layer's top vertices meet a
// vertex of the right size instead of reaching far into the domain.
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"

namespace kyt::kernel {
struct IndexMap;
struct IntList;
}  // namespace kyt::kernel

namespace kyt::volume {

// For every action of the context, the armor point of a live prism and of each half of a
// live hexahedral action (both halves live); imprints get none. *count: the points
// inserted. 0, -1 (a missing context or count, an empty action slot), -5, or a kernel
// code.
int InsertArmorPoints(kernel::Kernel& k, LayerContext* ctx, int insideStamp, int* count);

// The armor point of one prism record: at factor x 0.5 x L from its base's centroid along
// the base's unit normal (L the base's longest edge), given up when a stored surface
// triangle of the cavity has its centroid within that distance. `map` is the cavity
// context, `seeds` a list for the cavity's seed tetrahedron. *inserted is 1 when a
// point was inserted. A vertex already within the point's size of the position takes its
// place when it has no tetrahedron; a connected one skips the point. 0, -1, -5 or a kernel
// code.
int InsertHexaHalfArmorPoint(kernel::Kernel& k, const LayerAction* half, kernel::IndexMap& map,
                             kernel::IntList* seeds, double factor, int insideStamp, int* inserted);

}  // namespace kyt::volume
