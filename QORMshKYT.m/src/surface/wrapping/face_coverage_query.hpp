#pragma once
// The face-coverage query of the wrap: from one face of a tetrahedron, the surface faces
// that cover it within a distance along a normal, and the tetrahedra the search crossed.
// A query is made once on a kernel and reset before each run, so that its containers are
// reused from face to face.
//
// The search itself is not built yet: a run visits nothing and finds nothing, so every
// result below is empty after any run. Callers read the results only through the
// operations below, which keep their names and meaning when the search comes.
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/containers/generator.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

class FaceCoverageQuery {
 public:
  // A found face: (tetrahedron id, local face 1..4).
  using TetraFace = std::pair<int, int>;

  explicit FaceCoverageQuery(Kernel& k);
  ~FaceCoverageQuery();
  FaceCoverageQuery(const FaceCoverageQuery&) = delete;
  FaceCoverageQuery& operator=(const FaceCoverageQuery&) = delete;

  // Forgets the visited tetrahedra, the found faces and their coverages.
  void Reset();

  // Runs the query from face `face` of tetrahedron t within `distance` (normalised
  // units), along the face's own unit normal (its vertices in face table A order).
  // Reads "version" (unset: KernelException "No default for version").
  void ComputeForFace(int t, int face, double distance);
  // The same along the given unit normal.
  void ComputeForTriangle(int t, int face, double distance, const double normal[3]);

  // The found faces, in the order of the query's set. The query must not change while
  // a walk is unfinished.
  Generator<TetraFace> FoundFaces() const;
  // The visited tetrahedra of the query's set (the form read from kernel version 5).
  Generator<int> VisitedTetras() const;
  // The visited tetrahedra in visiting order (the form read below kernel version 5).
  const std::vector<int>& VisitedList() const { return visitedList_; }

 private:
  Kernel* kernel_;
  std::vector<TetraFace> foundFaces_;
  std::unordered_set<int> visitedSet_;
  std::vector<int> visitedList_;
};

}  // namespace kyt::kernel
