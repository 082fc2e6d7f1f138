#pragma once
// The quality pass of the surface-volume optimization: raises the shape of the poor
// triangles of the work region (shape at most the third "srf" bound) by collapses, swaps,
// midpoint insertions and vertex moves, in stages that repeat while the "srf" class
// counts keep improving.
//
// Each of the four operations takes two flags: strict (the operator's strict flag when 1)
// and topology only (when 1, only triangles of artificial or implicit topological faces,
// and the operation stays inside that face). Every operation must raise the smallest
// triangle shape around it by the factor 1.01. They return a kernel code (0, -1 without a
// count, -5 when a vertex cannot be made, or the code of a failing operator) and count
// their successes.
#include "optimization/so/so_context.hpp"

namespace kyt::kernel {

// The first shortest side of each poor triangle, collapsed once.
int so_enhance_quality_collapse(so_context& context, int strict, int topologyOnly, int* count);
// The sides in order; the first swap that goes ends the triangle.
int so_enhance_quality_swap(so_context& context, int strict, int topologyOnly, int* count);
// A surface vertex at each side's midpoint in turn, with the mean size of the ends; the
// first insertion that goes ends the triangle, a refused one takes its vertex back.
int so_enhance_quality_insert(so_context& context, int strict, int topologyOnly, int* count);
// Each of the three vertices moved to the position the operator finds best.
int so_enhance_quality_move(so_context& context, int strict, int topologyOnly, int* count);

// The flags {strict, topology only} of the four operations of one repetition of a stage.
struct so_quality_stage_flags {
  int collapse[2], swap[2], insert[2], move[2];
};
// A pass some stages run first in each repetition (so_finalize_details).
using so_quality_opening_pass = int (*)(so_context& context, int* count);

// A stage: repeat { sweep; the opening pass when given; collapse; swap; insert; move } at
// least `minimum` times, then while the poor classes of the "srf" group, or its
// intermediate class, still change by more than `threshold` percent between the sweeps
// that open the repetitions.
int so_quality_stage(so_context& context, const so_quality_stage_flags& flags, double threshold, int minimum,
                     so_quality_opening_pass opening = nullptr);

// "SO - Enhancing quality": the volume passes, then the three stages.
int so_enhance_quality(so_context& context);

}  // namespace kyt::kernel
