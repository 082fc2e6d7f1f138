#pragma once
// The volume optimizer: one work object on one kernel that improves the tetrahedra by
// re-starring vertices, swapping edge shells and faces, moving and collapsing vertices and
// inserting centroids, pass after pass on the tetrahedra that the previous pass created.
//
// Its routines return kernel codes (0 success, -1 bad argument, -5 out of memory, other
// non-zero failure); the constructor throws std::bad_alloc.
#include <cstdint>
#include <vector>

#include "foundation/connectivity/work_lists.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "optimization/failure_memo.hpp"
#include "optimization/insertion_memo.hpp"
#include "optimization/volume_pass_settings.hpp"

namespace kyt::kernel {
struct ShellSwapper;
struct IndexMap;
struct IntList;
}  // namespace kyt::kernel

namespace kyt::volume {

class VolumeOptimizer {
 public:
  // Builds, in this order, the edge-shell context, the first and the second ball
  // work-list bundle, the cavity record (all with 111) and the int list of capacity 111;
  // std::bad_alloc after releasing what was built.
  explicit VolumeOptimizer(kernel::Kernel& k);
  // Frees the int list, the cavity record, the second and first work lists and the shell
  // context, in that order.
  ~VolumeOptimizer();
  VolumeOptimizer(const VolumeOptimizer&) = delete;
  VolumeOptimizer& operator=(const VolumeOptimizer&) = delete;

  // The pass loop over the tetrahedra of domain stamp `stamp` (0: every tetrahedron),
  // at most `maxPasses` passes; stops after a pass without success. The first failure
  // code met, else 0. The tetrahedra's cached volumes and qualities are reset first,
  // unless `measuresCurrent`: the caller vouches that every cached value is that of its
  // tetrahedron as it stands (they are reset all the same in a mesh with complexes,
  // whose first tetrahedra cache their complex's quality).
  int RunPasses(int stamp, const VolumePassSettings& settings, int maxPasses, bool measuresCurrent = false);

  // The wrapping's passes: `WrapSettings`, 71 passes; kind 7 relabelled 6 after success.
  int RunPassesForWrap(int stamp);
  // One pass of `PassInsertion` over every tetrahedron, then kind 7 relabelled 6. Out of
  // memory throws std::bad_alloc (after the relabelling); another failure sends the
  // warning "Volume optimization ended early (code N)".
  void RunPassesForInsertion();
  // One pass of `SubsetSettings` over the tetrahedra of `stamp`.
  int OptimizeSubset(int stamp);

  // The settings copies of the entry points.
  static VolumePassSettings WrapSettings();    // PassWrap, A on, B off
  static const VolumePassSettings& InsertionSettings() { return PassInsertion; }
  static VolumePassSettings SubsetSettings();  // PassSmooth, A and B on, pass options 0x9b

  // With "debug deep" true ("No default for debug deep" when unset): the minimum, mean
  // and maximum quality and a ten-bin histogram of the live tetrahedra of `stamp` (0:
  // all), each complex counted once, at level 1.
  void PrintQualityStatistics(int stamp);

  // Built by the schedule.
  int Optimize();
  int Run();

  // The quality band [lower, upper] of the tetrahedra of `stamp`: sized from a histogram
  // so that it holds about max(3, n^0.87 x targetFactor) of the n eligible tetrahedra
  // (never narrower than (1 - maxReduction) of its given width), then up to three
  // randomised sweeps of OptimizeVertex over its vertices and one of OptimizeTetra over
  // its tetrahedra. Closes with the compression the thresholds call for (unless pass
  // option 0x80). -1 without settings.
  //
  // `chain` (optional) links a band to the one before it. Each band sets `linked` when it
  // ends; a caller that hands the record, still linked, to the next band vouches that
  // nothing else changed the mesh in between. The next band then
  //  - keeps what its predecessor's memo of failed operations still holds (see
  //    failure_memo.hpp; same stamp and settings object),
  //  - takes its first sweep from the last first sweep when no operation changed the mesh
  //    since and its band has that sweep's stamp and lower bound and an upper bound not
  //    larger (see UseSweepMemo), and
  //  - when the predecessor's first sweep found no tetrahedron (`empty`, with its stamp and
  //    bounds) and its own band has the same stamp and lower bound and an upper bound not
  //    larger, skips its sweep, which would find none either (not with "verbose" above 1,
  //    whose message counts the eligible tetrahedra).
  struct BandChain {
    bool linked = false;
    bool empty = false;
    int stamp = 0;
    double a = 0.0, b = 0.0;
  };
  int OptimizeQualityBand(int stamp, double lower, double upper, double targetFactor, double maxReduction,
                          double effort, const VolumePassSettings* settings, BandChain* chain = nullptr);
  // The operators of the settings' pass options around vertex v: its ball moved, its
  // edge shells and ball faces swapped, its neighbours re-starred, moved and collapsed.
  // `count` receives the successes. -1 without settings or count.
  int OptimizeVertex(int v, int stamp, const VolumePassSettings* settings, int* count);
  // Replaces tetrahedron t by re-starring a neighbour vertex or inserting a new point
  // (placements, edge splits, then random placements, `attempts` tries each), then
  // cleans up around its vertices. `improved` is 1 when t was replaced. -1 without
  // settings or out flag.
  int OptimizeTetra(int t, int stamp, const VolumePassSettings* settings, double attempts, int* improved);

  // At most three sweeps that split inner edges above the kernel's maximum volume edge
  // length (pass option 0x08) and collapse those below its minimum (0x01 or 0x02).
  // `doneTotal`: splits and collapses of all sweeps; `failedLast`: failures of the last
  // sweep; either may be null. -1 without settings.
  int SplitAndCollapseEdges(int stamp, int lowestMark, int newMark, const VolumePassSettings* settings,
                            int* doneTotal, int* failedLast);
  // At most 21 sweeps that split over-constrained tetrahedra: with `edgeMode` (or two
  // surface faces under `faceMode`) at the midpoint of an inner edge between two surface
  // vertices, with three or four surface faces at the centroid. `total`: tetrahedra
  // split; `failedLast`: tetrahedra of the last sweep tried without success; either may
  // be null. -1 without settings.
  int SplitConstrainedTetras(int stamp, int lowestMark, int newMark, const VolumePassSettings* settings,
                             int edgeMode, int faceMode, int* total, int* failedLast);

  // The bands' memo of failed operations (failure_memo.hpp), on by default. Off, every
  // operation asks the mesh again: the same mesh, more slowly.
  void UseFailureMemo(bool on) { memo_.Enable(on); }
  // The linked bands' memo of failed insertions (insertion_memo.hpp), on by default: a band
  // does not try again the insertion into a tetrahedron that failed in an earlier band of
  // its row, with no fewer attempts, in the same surroundings (the tetrahedra of the balls
  // of its vertices). Not exact: a repeat's random placements would be new points. Off,
  // every insertion is tried in full.
  void UseInsertionMemo(bool on) { insertions_.Enable(on); }
  // The bands' reuse of their sweeps over the mesh, on by default: while no operation
  // changed the mesh, a band's last sweep of tetrahedra stands for the sweeps after it
  // (its final one, and a linked successor's first one over a band not wider). Off, every
  // sweep walks the mesh: the same mesh, more slowly.
  void UseSweepMemo(bool on) {
    sweepMemo_ = on;
    firstSweep_.valid = false;
  }

  kernel::Kernel& GetKernel() const { return *kernel_; }

 private:
  kernel::Kernel* kernel_;
  kernel::ShellSwapper* shells_ = nullptr;
  kernel::KernelWorkLists firstLists_{};
  kernel::KernelWorkLists secondLists_{};
  kernel::IndexMap* cavity_ = nullptr;
  kernel::IntList* vertices_ = nullptr;

  // What failed since the running band last changed the mesh (see failure_memo.hpp).
  FailureMemo memo_;
  void MeshChanged() {
    memo_.Changed();
    ++changes_;
  }
  // The mesh changes reported so far: a sweep taken at the same count is current.
  std::uint64_t changes_ = 0;
  // The last first sweep of a band (the tetrahedra of its band in id order), for a linked
  // successor on the same mesh; `eligible` is -1 when the sweep did not count them.
  struct FirstSweep {
    bool valid = false;
    int stamp = 0, eligible = 0, tetraCount = 0;
    double a = 0.0, b = 0.0;
    std::uint64_t changes = 0;
    std::vector<int> inside;
  };
  FirstSweep firstSweep_;
  bool sweepMemo_ = true;
  // The insertions that failed in the bands of the running row (see insertion_memo.hpp).
  InsertionMemo insertions_;

  void Release() noexcept;
  // The bodies of OptimizeVertex and OptimizeTetra (which turn std::bad_alloc into -5).
  int VertexWork(int v, int stamp, const VolumePassSettings& s, int* count);
  int TetraWork(int t, int stamp, const VolumePassSettings* settings, double attempts, int* improved);
};

}  // namespace kyt::volume
