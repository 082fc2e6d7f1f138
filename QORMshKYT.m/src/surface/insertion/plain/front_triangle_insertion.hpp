#pragma once
// The frame both recoveries' generalised insertion of one missing triangle T = (a, b, c)
// stand on: the polygon front over T, the shell helpers, the counters of a call, the
// summary line, and the apex and split passes of the reach-based form (the plain
// recovery's resolution form and the resilient recovery). Where the two recoveries do a
// step differently (strictness, reports, backtracking, the swapped-edge table, the probe),
// the pass asks the recovery through the hooks below.
#include <climits>
#include <memory>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"
#include "kernel/operations/shell_swap_options.hpp"

namespace kyt::kernel {
class ShellSwapper;
struct KeyTable2;
struct KeyTable3;
}  // namespace kyt::kernel

namespace kyt::surface {

class GeneralisedInsertionContext;
class EntityMultiTable;
namespace InsertionENR {
class ListIterator;
}

// Limits of one call.
inline constexpr int kFrontInsertionBudget = 7111111;
inline constexpr int kFrontStrictSteinerCap = 311;
inline constexpr int kFrontSteinerCap = 111111;
// The reach of the reach-based form in units of the numerical resolution, and its
// patience in cycles without progress (triangles added and swaps).
inline constexpr double kFrontReach = 2.000001;
inline constexpr int kFrontPatience = 21;

// The shell records: builds and splits along the front refuse only edges of the work
// set, so a split cuts the volume alone (the surface bookkeeping of a split surface edge
// is the recovery's); swaps also keep away from surface edges and faces and take the best
// triangulation of at most 8 ring vertices. Bits 0x3000 are read by no operator.
inline constexpr kernel::ShellSwapOptions kFrontRecord{
    .volumeFloor = 1e-8, .minRing = 3, .maxRing = INT_MAX, .flags = 0x3000 | kernel::kShellRefuseWorkSetEdge};
inline constexpr kernel::ShellSwapOptions kFrontSwapRecord{
    .volumeFloor = 1e-8,
    .minRing = 3,
    .maxRing = 8,
    .flags = 0x3000 | kernel::kShellRefuseWorkSetEdge | kernel::kShellRefuseSurfaceEdge | kernel::kShellRefuseSurfaceFace};

class FrontTriangleInsertion {
 public:
  // How the split pass of the reach-based form goes on where the recoveries differ.
  struct SplitRules {
    bool nextPairAfterFailedSplit = false;  // a refused split tries the edge's next pair
    bool budgetBeforeAdvance = false;       // the budget is tested between split and advance
  };

  FrontTriangleInsertion(const FrontTriangleInsertion&) = delete;
  FrontTriangleInsertion& operator=(const FrontTriangleInsertion&) = delete;

 protected:
  // What a pass tells the cycles.
  enum class Flow { Next, NextCycle, End };

  // shell: the front edges' shells (shell context 1); pairShell: the crossing edges'
  // shells of the reach-based split pass (shell context 2).
  FrontTriangleInsertion(kernel::Kernel& k, kernel::ShellSwapper& shell, kernel::ShellSwapper& pairShell,
                         const int* tri, SplitRules rules);
  // The recovery's destructor retires the spare vertex (RetireSpare) before its members go.
  virtual ~FrontTriangleInsertion();

  // ------------------------------------------------------------------ hooks
  // Whether surface vertices and edges met inside T are reported instead of used.
  virtual bool Strict() const = 0;
  // The surface vertex x, met as apex in a strict call (not a corner, T known).
  virtual void ReportApexVertex(int x) = 0;
  // The surface edge pq crossing T in a strict call (no corner, T known).
  virtual void ReportCrossingEdge(const int* pq) = 0;
  // The table of the edges swapped away in this call.
  virtual kernel::KeyTable2* SwappedEdges() = 0;
  // The test seam: every split counts as refused.
  virtual bool RefusesSplits() const = 0;
  // Whether a refused split goes to the backtracking, and the backtracking's result for
  // the spare vertex on front edge vw.
  virtual bool Backtracks() const = 0;
  virtual int BacktrackSplit(const int* vw) = 0;
  // The surface bookkeeping of surface edge e split by the new surface vertex s.
  virtual void SplitSurfaceEdge(int e, int s) = 0;

  // ------------------------------------------------------------------ helpers
  const double* Point(int v) const;
  void Check(int code) const;
  bool IsSurface(int v) const;
  bool IsCorner(int v) const { return v == tri_[0] || v == tri_[1] || v == tri_[2]; }
  bool FrontHasEdges() const;
  // Whether T is a face of the mesh.
  bool IsFace();
  // The surface edge (p, q), 0 unless both are surface vertices and the edge exists.
  int SurfaceEdge(int p, int q) const;
  // Builds the shell of (u, w) in `shell`; false when the edge has none.
  bool BuildShellOf(kernel::ShellSwapper& shell, int u, int w);
  bool BuildShellOf(int u, int w) { return BuildShellOf(shell_, u, w); }
  // Moves `it` on to the next front edge (v, w) that has a shell, built in shell
  // context 1; false past the last edge.
  bool NextFrontShell(InsertionENR::ListIterator& it, int* v, int* w);
  // The ring vertices of shell context 1.
  std::vector<int> Ring() const;
  void RetireSpare();
  // The reach-based form's patience: false once kFrontPatience cycles in a row brought no
  // progress.
  bool Patient();
  // The created triangles into `into` (cleared first).
  void CollectCreated(kernel::KeyTable3* into);
  // Logs a created triangle with a marked side between surface vertices, once per
  // triangle; with `stopAtFirst` the first one ends the look. True when there was one.
  bool LogMarkedSides(const kernel::KeyTable3* created, bool stopAtFirst);
  // The summary line of a call.
  void LogSummary(bool result, int moves);

  // The passes of the reach-based form. Apex: per front edge, the first admissible front
  // vertex of its ring, else the off-front ring vertex nearest T's plane within the reach.
  // Split: per front edge, its ring pairs that cross T's plane by the reach on both sides,
  // swapped away once or split at their plane point, the first admissible one worked on.
  Flow ReachApexPass();
  Flow ReachSplitPass();

  kernel::Kernel& k_;
  kernel::ShellSwapper& shell_;
  kernel::ShellSwapper& pairShell_;
  int tri_[3];
  SplitRules rules_;

  double tol_ = 0.0;  // the reach of the plane and distance tests (kernel units)
  double tol2_ = 0.0;
  int triangleId_ = 0;
  int budget_ = kFrontInsertionBudget;
  int steinerCap_ = kFrontStrictSteinerCap;
  int apexTriangles_ = 0;
  int swaps_ = 0;
  int steiner_ = 0;
  int created_ = 0;
  int reused_ = 0;
  int remainingFrontEdges_ = 0;
  int spare_ = 0;     // a kind-5 vertex appended for a split that has not succeeded yet
  int progress_ = 0;  // reach-based form: triangles added and swaps
  int bestProgress_ = -1;
  int patience_ = kFrontPatience;
  std::unique_ptr<GeneralisedInsertionContext> front_;
  std::unique_ptr<EntityMultiTable> link_;
};

}  // namespace kyt::surface
