#pragma once
// The insertion of the input vertices into the mesh of the enlarged cube: a vertex at the
// centre of gravity, an evenly spread sample, then sweeps with cavity parameters relaxed
// row by row and, for the partial variant, a last chance that nudges a neighbour out of
// the way. What still has no tetrahedron is merged or reported (uninserted_vertices.hpp).
//
// Both variants run on the main kernel after the vertex step's common start (which built
// the per-vertex tetrahedron counts) and throw what CheckLegacyError and
// CheckInterruption throw.
#include <unordered_set>

#include "foundation/kernel/kernel_fwd.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"

namespace kyt::vertex {

// What the insertion hands to the handling of uninserted vertices and back to DoJob: the
// ids to report (before compaction) and the warning and error counts of the report.
struct VertexInsertionContext {
  kernel::Kernel& kernel;
  std::unordered_set<int> toReport;
  int warnings = 0;
  int errors = 0;
};

namespace Insertion {

// The cavity parameters. Row r (0..18) of the partial schedule, with the option bits 0x20
// and 0x40 cleared when `unconstrained`.
kernel::BallOperatorCriteria PartialRow(int r, bool unconstrained);
// The record of the partial insertion's gravity centre (the setting never changes it).
kernel::BallOperatorCriteria GravityCentreRecord();
// The pre-insertion record as stored (limit 5 INT_MAX, options 152), and the one of its
// iteration r (limit 5 and options by the iteration's schedule).
kernel::BallOperatorCriteria PreInsertionRecord();
kernel::BallOperatorCriteria PreInsertionRow(int r);
// The sampling pass of the pre-insertion: limit 5 = 13, options 248.
kernel::BallOperatorCriteria PreInsertionSamplingRecord();
// The ball operations of the last chance and of the merge: tolerance 1e-8, the rest 0.
kernel::BallOperatorCriteria BallMoveRecord();

// The two variants. True when every vertex was inserted or handled.
bool PartialInsertion(VertexInsertionContext& context);
bool PreInsertion(VertexInsertionContext& context);

}  // namespace Insertion

}  // namespace kyt::vertex
