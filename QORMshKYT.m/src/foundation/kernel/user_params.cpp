#include "foundation/kernel/user_params.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

namespace {

void Fold(double* result, double size) {
  result[0] = std::min(result[0], size);
  result[1] = std::max(result[1], size);
}

template <class List>
void FoldIsoSizes(const List& list, double* result) {
  for (const auto& [key, entry] : list) {
    for (const IsoSizeRecord& r : entry.records) Fold(result, r.sizeValue);
  }
}

// The largest principal length of a symmetric tensor m11, m21, m22, m31, m32, m33 taken
// from its diagonal; a term that is not positive gives 0.
double LargestLength(const AnisoSizeRecord& r) {
  double largest = 0.0;
  for (int i : {0, 2, 5}) {
    const double t = r.sizeMetric[i];
    largest = std::max(largest, t > 0.0 ? 1.0 / std::sqrt(t) : 0.0);
  }
  return largest;
}

template <class List>
void FoldAnisoSizes(const List& list, double* result) {
  for (const auto& [key, entry] : list) {
    for (const AnisoSizeRecord& r : entry.records) Fold(result, LargestLength(r));
  }
}

}  // namespace

void UserParams::GetVolumeSizes(const Kernel& k, double* result, bool surfaceOnly) {
  const UserParams& p = k.params;
  const UserConstraints& c = k.constraints;
  result[0] = p.GetSurfaceMinSize();
  result[1] = p.GetSurfaceMaxSize();
  if (!surfaceOnly) {
    result[0] = std::min({result[0], p.GetVolumeMinSize(), p.GetVolumeProximityMinSize()});
  }
  if (!surfaceOnly || c.HasBoxConstraints()) result[1] = std::max(result[1], p.GetVolumeMaxSize());

  if (p.GetMetric() == 0) {
    FoldIsoSizes(c.cubeSizesIso, result);
    FoldIsoSizes(c.cylinderSizesIso, result);
    FoldIsoSizes(c.sphereSizesIso, result);
  } else {
    FoldAnisoSizes(c.cubeSizesAniso, result);
    FoldAnisoSizes(c.cylinderSizesAniso, result);
    FoldAnisoSizes(c.sphereSizesAniso, result);
  }
}

}  // namespace kyt::kernel
