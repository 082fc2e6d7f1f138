#include "foundation/kernel/user_params.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "foundation/kernel/constraint_generators.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

namespace {

void Fold(double* result, double size) {
  result[0] = std::min(result[0], size);
  result[1] = std::max(result[1], size);
}

// Folds `size(record)` of every value of `walk` into both ends of the pair.
template <class T, class Size>
void FoldWalk(Generator<T> walk, double* result, Size size) {
  walk.resume();
  while (!walk.done()) {
    Fold(result, size(walk.value().record));
    walk.resume();
  }
}

double IsoSize(const IsoSizeRecord& r) { return r.sizeValue; }

// A surface geometric constraint widens the pair to its minimum and maximum sizes.
template <class T>
void WidenBySurfaceGeometric(Generator<T> walk, double* result) {
  walk.resume();
  while (!walk.done()) {
    const SurfaceGeometricRecord& r = walk.value().record;
    result[0] = std::min(result[0], r.thirdReal);
    result[1] = std::max(result[1], r.fourthReal);
    walk.resume();
  }
}

// The shortest text that reads back as `value`.
std::string ShortestText(double value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

// Refuses a pair of sizes that cannot both hold: `high` below `low`.
void RequireNotBelow(const char* highName, double high, const char* lowName, double low) {
  if (high >= low) return;
  throw KernelException(std::string(highName) + " " + ShortestText(high) + " is below " + lowName + " " +
                        ShortestText(low));
}

// The user's sizes must agree before anything is sized from them: the maximum not below the
// minimum, neither below the numerical resolution (when one is set).
void CheckUserSizes(const UserParams& p, bool surfaceOnly) {
  const bool hasResolution = p.numericalResolution.isSet;
  const double resolution = hasResolution ? p.numericalResolution.value : 0.0;
  auto checkPair = [&](const char* minName, double minSize, const char* maxName, double maxSize) {
    RequireNotBelow(maxName, maxSize, minName, minSize);
    if (!hasResolution) return;
    RequireNotBelow(maxName, maxSize, "NumericalResolution", resolution);
    RequireNotBelow(minName, minSize, "NumericalResolution", resolution);
  };
  if (!surfaceOnly) checkPair("VolumeMinSize", p.GetVolumeMinSize(), "VolumeMaxSize", p.GetVolumeMaxSize());
  checkPair(p.surfaceMinSize.isSet ? "SurfaceMinSize" : "VolumeMinSize", p.GetSurfaceMinSize(),
            p.surfaceMaxSize.isSet ? "SurfaceMaxSize" : "VolumeMaxSize", p.GetSurfaceMaxSize());
}

}  // namespace

void UserParams::GetVolumeSizes(const Kernel& k, double* result, bool surfaceOnly) {
  const UserParams& p = k.params;
  const UserConstraints& c = k.constraints;
  CheckUserSizes(p, surfaceOnly);
  result[0] = p.GetSurfaceMinSize();
  result[1] = p.GetSurfaceMaxSize();
  if (!surfaceOnly) {
    result[0] = std::min({result[0], p.GetVolumeMinSize(), p.GetVolumeProximityMinSize()});
  }
  if (!surfaceOnly || c.HasBoxConstraints()) result[1] = std::max(result[1], p.GetVolumeMaxSize());

  // The four values of a surface geometric constraint: angle, chordal error, minimum and
  // maximum size.
  WidenBySurfaceGeometric(TopoGenerator::Make1(k), result);
  WidenBySurfaceGeometric(TopoGenerator::Make2(k), result);

  if (p.GetMetric() == 0) {
    FoldWalk(ConstraintListGenerator::MakeB1(k), result, IsoSize);
    FoldWalk(ConstraintListGenerator::MakeB2(k), result, IsoSize);
    FoldWalk(ConstraintListGenerator::MakeB3(k), result, IsoSize);
  } else {
    FoldWalk(ConstraintListGenerator::MakeA1(k), result, LargestDiagonalLength);
    FoldWalk(ConstraintListGenerator::MakeA2(k), result, LargestDiagonalLength);
    FoldWalk(ConstraintListGenerator::MakeA3(k), result, LargestDiagonalLength);
  }
}

}  // namespace kyt::kernel
