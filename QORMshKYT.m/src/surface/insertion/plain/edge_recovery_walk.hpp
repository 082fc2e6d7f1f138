#pragma once
// The state of one RecoverEdge or RecoverEdgeWithResolution call, shared by its sources:
// edge_recovery.cpp (start, walk, shortening, result), edge_recovery_step.cpp (one step
// from s toward t) and edge_recovery_resolution_step.cpp (the step of the resolution
// twin). Not for other callers.
#include <new>

#include "foundation/kernel/kernel_fwd.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/shell_swap_options.hpp"
#include "surface/insertion/plain/edge_recovery.hpp"

namespace kyt::kernel {
struct IntList;
struct KeyTable1;
struct KernelWorkLists;
struct ShellSwapper;
struct IndexMap;
}  // namespace kyt::kernel

namespace kyt::surface {

struct RecoveryParams;

namespace Insertion {
struct Context;

// The resolution twin's own out-of-memory cases (its spare vertex for an edge crossing,
// its swap tables) leave the call as std::bad_alloc instead of -5.
struct WalkOutOfMemory : std::bad_alloc {};

// What a step did with the segment (s, t).
enum class StepOutcome {
  kReached,   // (s, t) is a mesh edge: t joins the path
  kGivenUp,   // nothing more to try: t joins the path, (s, t) stays missing
  kContinue,  // the path or the target stack changed: read s and t again
  kStop,      // an intersection was reported: the call ends with stopCode
};

class EdgeRecoveryWalk {
 public:
  EdgeRecoveryWalk(kernel::Kernel& kernel, const int* edge, const RecoveryParams& params, Context& context);
  // The resolution twin: no parameter block of its own (the records its operators read
  // are the driver's template ones), `secondPass` the driver's resilient round.
  EdgeRecoveryWalk(kernel::Kernel& kernel, const int* edge, int secondPass, Context& context);
  EdgeRecoveryWalk(const EdgeRecoveryWalk&) = delete;
  EdgeRecoveryWalk& operator=(const EdgeRecoveryWalk&) = delete;

  // The argument-free part of the start. `replaced` with result 1 when e already carries
  // a split record (nothing touched then).
  int Start(int* result, bool* replaced);
  // The walk, the shortening and the result.
  int Run(int* result);
  void ReleaseSpare();

 private:
  static EdgeRecoveryProbe* Probe();

  // edge_recovery.cpp
  int Walk(bool* stopped);
  int ReachSegment(int s, int t);
  int GiveUpSegment(int s, int t);
  int Shorten();
  int ReplaceByChain();
  int Finish(int* result);

  // edge_recovery_step.cpp
  int Step(int s, int t, StepOutcome* outcome);
  int FollowSplitRecord(int s, int t, int* recorded, bool* followed);
  int VertexOnSegment(int s, int t, StepOutcome* outcome, bool* done);
  int CrossedEdge(int s, int t, StepOutcome* outcome, bool* done);
  int CrossedFace(int s, int t, StepOutcome* outcome, bool* done);
  int Stuck(int s, int t, StepOutcome* outcome, bool* repeat);
  int RemoveAround(int s, int t, bool* spent);
  int OptimiseCandidates(bool* spent);
  int InsertMidpoint(int s, int t, bool* inserted);
  int BuildBallOf(kernel::KernelWorkLists& bundle, int v, bool* built);
  int InsertedSteiner(int s, int v);
  void StartMap(int v, int from);
  // Inserts the spare vertex v on local face `local` of `tet`: inside the cavity seeded by
  // the two tetrahedra of the face unless the face is on a boundary, else by a face split.
  int InsertOnFace(int v, int s, int tet, int local, int boundary, int* inserted);
  void CrossingSwapped(StepOutcome* outcome, bool* done);
  bool SteinerAllowed(const double* kp, int s, int t, int boundary, double* ps2);
  int OptimiseBall(kernel::KernelWorkLists& bundle, bool* spent);
  void LogNotSplit(const char* tag, int s, int t, double ps2, int boundary);
  void Report(int code);

  // edge_recovery_resolution_step.cpp
  int ResolutionStep(int s, int t, StepOutcome* outcome);
  int ExitTetra(int s, int* tet, int* local, int* face);
  int ResolutionVertexOnEdge(int s, int t, const int* face, StepOutcome* outcome, bool* done);
  int ResolutionCrossedEdges(int s, int t, int tet, const int* face, StepOutcome* outcome, bool* done, bool* again);
  int ResolutionCrossedFace(int s, int t, int tet, int local, int position, const int* face, const double* plane,
                            StepOutcome* outcome, bool* done, bool* again);
  int Refused(int s, int v, bool* inserted, bool* again, bool* givenUpNow);
  bool ProjectsInside(const double* w, int s, int t) const;

  // Shared helpers.
  const double* X(int v) const;
  bool IsSurface(int v) const;
  bool InSet(int v) const;
  int AddToSet(int v);
  int Present(int s, int t, bool* present);
  int AppendPath(int s, int v);
  int SpareVertex(const double* x, int* v);

  kernel::Kernel& k;
  const RecoveryParams& p;
  Context& c;
  const int a, b;
  int e = 0;  // the kernel edge of (a, b), 0 when none
  bool second = false;
  bool debug = false;
  bool resolution = false;  // the EnforceNumericalResolution twin
  double near2 = 0.0;       // resolution twin: (2.000001 r)^2, on the edge
  double close2 = 0.0;      // resolution twin: (1.000001 r)^2, too close to s or t

  kernel::IntList* path;
  kernel::IntList* targets;
  kernel::IntList* initial;
  kernel::IntList* candidates;
  kernel::KeyTable1* set;  // the path and target vertices
  kernel::KernelWorkLists& ball;   // the ball of s (ball lists)
  kernel::KernelWorkLists& ball2;  // a second ball (work lists 2)
  kernel::ShellSwapper& shell;
  kernel::IndexMap& map;

  kernel::ShellSwapOptions splitOptions;     // edge and face splits
  kernel::BallOperatorCriteria moveOptions;  // the move of s: ballOptions without 0x8

  double res = 0.0;   // the scaled numerical resolution
  double tol0 = 0.0;  // 0.001 x res
  double tol = 0.0;   // the current segment's tolerance
  int budget = 0;
  int steinerCap = 0;
  int steiner = 0;
  int givenUp = 0;
  int removals = 0;
  int optimisations = 0;
  int escalations = 0;
  int segment = 0;  // the current segment's number
  int spare = 0;
  int stopCode = 0;
  int chainCount = 0;    // elements of the shortening list
  int surfaceCount = 0;  // surface vertices on the path
};

}  // namespace Insertion

}  // namespace kyt::surface
