#pragma once
// The walk of the straight segment between two vertices A and B through the tetrahedra:
// it turns around A to the tetrahedron whose face opposite A the segment leaves through,
// then crosses from tetrahedron to tetrahedron toward B, one Step at a time. Callers learn
// whether the segment crosses a single face (one face swap makes the edge AB), meets an
// existing edge or passes through another vertex (the segment must be split there), or
// whether AB is already an edge. Near-degenerate crossings are decided by weighted random
// choices from the kernel generator, so that repeated walks do not keep falling into the
// same degenerate case; a walk is reproducible for a given generator state.
//
// Usage: set `kernel`, SegmentWalker::Init(w, A, B), then Step until the state is 0, 1 (after the first
// step), 2 or 4, or until IsSingleFaceCrossing holds. Stepping again in state 1 repeats
// the start step from A: the walk never restarts from the vertex it found.
//
// Reads tetra vertices, neighbours, coordinates and the vertex -> tetra links; advances
// the tetra stamp (when the marks exist) and the generator. Owns nothing.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

// Walk states.
inline constexpr int kWalkStopped = 0;
inline constexpr int kWalkAtVertex = 1;
inline constexpr int kWalkOnEdge = 2;
inline constexpr int kWalkCrossingFace = 3;
inline constexpr int kWalkEdgeExists = 4;

namespace KernelMesh {
struct SegmentWalker {
  Kernel* kernel = nullptr;  // set by the caller
  int steps = 0;             // Step calls since Init
  int start = 0;             // A
  int end = 0;               // B
  double weight = 1.0;       // probability of the last decision
  int state = kWalkStopped;
  int vertex = 0;            // state 1: the vertex the segment passes through
  int edge[2] = {0, 0};      // state 2: the edge the segment meets ...
  int edgeTetra = 0;         // ... and the tetrahedron it was found in
  // State 3: the face crossed from `leftTetra` (its local face `face`, opposite
  // `leftApex`) into `enteredTetra` (whose vertex opposite that face is `enteredApex`).
  int leftTetra = 0;
  int enteredTetra = 0;
  int face = 0;
  int leftApex = 0;
  int enteredApex = 0;

  // State 1 at A, weight 1.0, no steps; the kernel pointer is left as it is.
  static void Init(SegmentWalker& w, int a, int b);
  static void Start(SegmentWalker& w, int a, int b) { Init(w, a, b); }

  // One step: state 1 runs the start step, state 3 the crossing step, any other state
  // stops the walk (state 0); the step count grows by one. A walker without a kernel
  // raises KernelException "A KYT Legacy kernel error occurred".
  static void Step(SegmentWalker& w);

  // 1 when the walk is crossing a face shared by a tetrahedron with apex A and one with
  // apex B (one face swap makes the edge AB); else 0.
  static int IsSingleFaceCrossing(const SegmentWalker& w);
  static int AtLastFace(const SegmentWalker& w) { return IsSingleFaceCrossing(w); }
  static int CrossesBetweenEnds(const SegmentWalker& w) { return IsSingleFaceCrossing(w); }
};
}  // namespace KernelMesh

}  // namespace kyt::kernel
