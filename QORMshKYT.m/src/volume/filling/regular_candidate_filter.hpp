#pragma once
// Thinning of the front's candidate points before their insertion.
#include "foundation/metric/flagged_size_record.hpp"
#include "volume/filling/regular_context.hpp"

namespace kyt::volume::Regular {

// Visits the records that are neither filtered nor inserted, component by component of
// the graph of records sharing a face vertex (components by lowest index, breadth-first
// inside, neighbours queued before the record is tested), and for each one either finds
// an existing vertex too close to its point (`KernelMesh::FindClosestVertex`: the record
// is marked filtered onto it) or makes a new kind-6 vertex at the point with the point's
// size, placed in the vertex grid but connected to no tetrahedron. The size is the
// record's own with `sizes` null (an isotropic kernel), else `sizes[i]` for record i
// (count entries). Points kept earlier count as existing vertices for the later ones.
// Logs "   filtered N vertices" at level 2.
// 0; -1 for a missing array (nothing allocated; `sizes` is one on an anisotropic
// kernel); -5 when a work table or list cannot be made or grown (vertices already made
// stay); the code of a vertex reservation, proximity search or grid insertion, at once.
int FilterCandidates(const RegularContext& context, FrontRecord* records, kernel::FlaggedSizeRecord* sizes,
                     int count);

}  // namespace kyt::volume::Regular
