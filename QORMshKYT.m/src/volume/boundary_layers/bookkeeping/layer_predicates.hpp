#pragma once
// The small questions every insertion state asks of an action and its points: whether
// it stands on the mesh (live), whether its points are all inserted or one rejected,
// where a point's top goes; the per-layer reset of an action; the census of a
// hexahedral action's points. A null action answers false or changes nothing.
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/records/layer_records.hpp"

namespace kyt::volume {

// Whether the point exists and its bottom is its base or a vertex with an incident
// tetrahedron.
bool StandsOnMesh(const kernel::Kernel& k, const LayerPoint* p);
// A prism record: its three points stand on the mesh with pairwise different bottoms.
bool ArePrismPointsLive(const kernel::Kernel& k, const LayerAction* prism);
// Every point the action needs stands on the mesh; a prism, and each half of a
// hexahedral action, also passes ArePrismPointsLive.
bool IsActionLive(const kernel::Kernel& k, const LayerAction* action);
// Every point (both halves' six for a hexahedral action) exists with status 1.
bool AllPointsInserted(const kernel::Kernel& k, const LayerAction* action);
// Some existing point of the action or of either half has status 3.
bool AnyPointRejected(const kernel::Kernel& k, const LayerAction* action);

// The top of the point at `height`: bottom + direction / |direction| x height x factor
// (kernel units). Nothing written for a zero direction. -1 for a null point or a bottom
// that is no vertex, else 0.
int LayerPointTarget(const kernel::Kernel& k, const LayerPoint* point, double height, double* out);

// Before a layer: a prism keeps as its tetrahedron from the previous layer only its third
// recorded one (with that one's exit face) when it is live and carries the outside stamp,
// then forgets the recorded ones; a hexahedral action resets its halves; every action
// loses marks 1 and 2 and its complex id and keeps mark 4.
void ResetLayerAction(const kernel::Kernel& k, LayerAction* action, int outsideStamp);

struct PointStateCounts {
  int inserted = 0;
  int uninserted = 0;
  int rejected = 0;
  int unused = 0;
  int warning = 0;
  int important = 0;
  int mandatory = 0;
};
// Each point of either half not yet counted (mark 1) gets mark 1 and adds to the count
// of its status and of its marks 128, 32 and 16.
void CountHexaPointStates(const kernel::Kernel& k, const LayerAction* action, PointStateCounts* counts);

// The points an action of its kind uses (3, 4, 1, 2; 0 for another kind).
int ActionPointCount(const LayerAction* action);

}  // namespace kyt::volume
