#pragma once
// The sliver and short-edge pass of the surface-volume optimization. Slivers are the
// region triangles of shape at most the first "srf" bound; five treatments attack their
// forms:
// - flat: a needle (smallest angle at most 0.02 degrees) loses one of its sides;
// - regular: a cap is split at the projection of its vertex on the opposite side;
// - orthogonal: a triangle with one very short side has that side collapsed, or the
//   triangles that block the collapse lose theirs;
// - move and move ball: the sliver's vertices move towards their edges' midpoints or the
//   centroids of the good triangles around them.
// Short-edge removal collapses the region sides not longer than the context's minimum
// edge length (nothing when it is 0).
//
// Each treatment takes strict (the operator's strict flag when 1) and keep (when not 0,
// copied into the topology, ridge and non-manifold locks; short-edge removal copies it
// into the topology lock only and always keeps ridges and non-manifold edges; the regular
// split copies it into the ridge and non-manifold locks only). They return a kernel code
// (0, -1 without a count, -5 when a vertex cannot be made, or the code of a failing
// operator) and count their successes.
#include <initializer_list>

#include "optimization/so/so_context.hpp"

namespace kyt::kernel {

int so_remove_min_edges(so_context& context, int strict, int keep, int* count);
int so_remove_slivers_flat(so_context& context, int strict, int keep, int* count);
int so_remove_slivers_regular(so_context& context, int strict, int keep, int* count);
int so_remove_slivers_orthogonal(so_context& context, int strict, int keep, int* count);
int so_remove_slivers_move(so_context& context, int strict, int keep, int* count);
int so_remove_slivers_move_ball(so_context& context, int strict, int keep, int* count);

// One treatment of a sliver stage with its flags.
struct so_sliver_step {
  int (*pass)(so_context& context, int strict, int keep, int* count);
  int strict, keep;
};
// How a stage goes on after its two first repetitions: while the sliver count drops by
// more than 5 percent, or while it drops at all.
enum so_sliver_stage_rule { kSoWhileProgress, kSoWhileDropping };
// A stage: repeat { sweep; the treatments in order } at least twice, then by the rule
// (read from the sweeps that open the repetitions).
int so_sliver_stage(so_context& context, std::initializer_list<so_sliver_step> steps, so_sliver_stage_rule rule);

// "SO - Removing slivers and min edges": the short edges, then the sliver treatments from
// strict, topology-keeping rounds to free ones, while the sliver count keeps dropping.
int so_remove_slivers_and_min_edges(so_context& context);

}  // namespace kyt::kernel
