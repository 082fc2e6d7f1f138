#pragma once
// The re-route of a segment (p, q) of the resilient edge recovery along existing mesh
// edges. Build collects the tetrahedra that the segment passes through: those of the ball
// of p whose face opposite p it crosses, then, across every crossed face, the neighbours
// it crosses too (each face test enlarged by the scaled numerical resolution).
// ComputeShortestPath runs a shortest-path search from p over the edges of these
// tetrahedra; ApplyDiscretisation hands the inner vertices of the path from p to q to the
// recovery: appended to its path list, put into its path-vertex table and protected in
// the kernel's vertex and edge work sets.
//
// When (p, q) already is a mesh edge the edge-present flag is set and nothing else is
// done. When the search does not reach q there is no path: ComputeShortestPath and
// ApplyDiscretisation then return false and the recovery's lists stay as they were.
//
// In debug deep mode the path and its length go to the standard output and each
// collected segment is written, with its tetrahedra and every kernel vertex, to
// "TestEdge<p>_<q>.mesh" in the working directory. The debug deep parameter must be set:
// Build, ComputeShortestPath (once it has a path) and ApplyDiscretisation throw
// KernelException "No default for debug deep" otherwise. Kernel and tarnvelt failures
// throw std::bad_alloc for -5 and KernelException "A KYT Legacy kernel error occurred"
// for any other code; so does a path list or table that cannot grow.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"

namespace kyt::kernel {
struct IntList;
struct KernelWorkLists;
struct KeyTable1;
}  // namespace kyt::kernel

namespace kyt::surface {

class EdgePath {
 public:
  // `ball` is the recovery's bundle for the ball of p (its caller flags are kept).
  EdgePath(kernel::Kernel& k, kernel::KernelWorkLists& ball);

  void SetEndpoints(int p, int q);
  // Clears the edge-present flag, the crossed tetrahedra and faces, the path and the
  // adjacency.
  void Reset();
  // False when an end is unset, else true (whatever was collected).
  bool Build();
  // True with nothing done when (p, q) is a mesh edge; false when an end is unset,
  // nothing was collected or q is not reached; else true with the path from q to p.
  bool ComputeShortestPath();
  // Appends the inner path vertices from p's side on to `path`, inserts them into
  // `table` and protects them and the path's edges in the kernel's work sets. True for an
  // edge already present and for a complete path (one without inner vertices adds
  // nothing); false, with everything unchanged, when an end is unset, there is no
  // complete path or an inner vertex already is in `table` (a warning is logged).
  // `targets` is only printed.
  bool ApplyDiscretisation(kernel::IntList* path, kernel::IntList* targets, kernel::KeyTable1* table);

  // The steps of Build.
  bool CollectCrossedTetrahedra();
  // 1 when the segment passes through local face j (1..4) of tetrahedron t, else 0.
  int SegmentCrossesFace(int j, int t) const;
  // "list <count> : " and each entry, on the standard output.
  static void PrintList(const kernel::IntList* list);
  void WriteTestMesh(const std::string& fileName) const;

  bool EdgePresent() const { return edgePresent_; }
  const std::vector<int>& CrossedTetrahedra() const { return crossedTetrahedra_; }
  const std::map<int, std::set<int>>& CrossedFaces() const { return crossedFaces_; }
  // After the search: q first, p last.
  const std::vector<int>& Path() const { return path_; }

 private:
  // The path of the last search runs from q to p.
  bool HasCompletePath() const;

  kernel::Kernel& k_;
  kernel::KernelWorkLists& ball_;
  kernel::BallOperatorCriteria ballRecord_;
  int p_ = 0;
  int q_ = 0;
  bool edgePresent_ = false;
  std::vector<int> crossedTetrahedra_;
  std::map<int, std::set<int>> crossedFaces_;
  std::map<int, std::set<int>> adjacency_;
  std::vector<int> path_;
};

}  // namespace kyt::surface
