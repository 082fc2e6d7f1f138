#include "surface/wrapping/face_coverage_query.hpp"

#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

FaceCoverageQuery::FaceCoverageQuery(Kernel& k) : kernel_(&k) {}

FaceCoverageQuery::~FaceCoverageQuery() = default;

void FaceCoverageQuery::Reset() {
  foundFaces_.clear();
  visitedSet_.clear();
  visitedList_.clear();
}

void FaceCoverageQuery::ComputeForFace(int t, int face, double distance) {
  (void)t;
  (void)face;
  (void)distance;
  // The search method is chosen by the version; reading it keeps the unset case an error
  // for every caller, as it will be once the search runs.
  (void)kernel_->params.GetVersion();
}

void FaceCoverageQuery::ComputeForTriangle(int t, int face, double distance, const double normal[3]) {
  (void)normal;
  ComputeForFace(t, face, distance);
}

Generator<FaceCoverageQuery::TetraFace> FaceCoverageQuery::FoundFaces() const {
  for (const TetraFace& f : foundFaces_) co_yield f;
}

Generator<int> FaceCoverageQuery::VisitedTetras() const {
  for (const int t : visitedSet_) co_yield t;
}

}  // namespace kyt::kernel
