#pragma once
// The first classification of an external wrap: the voxel shrink-wrap library is handed
// the input triangles and the wrap's lengths, and the voxel states at fifteen sample
// points of each tetrahedron decide its class. The newer engine's form works on its wrap
// context; both engines share the routine below, which differs between them only in the
// gap length and the class rule.
#include <functional>

#include "foundation/kernel/kernel_fwd.hpp"
#include "platform/vsw_session.hpp"
#include "surface/wrapping/model/wrap_context.hpp"

namespace kyt::kernel {

enum class VoxelWrapEngine { Newer, Older };

// The wrap context's lengths (kernel units), 0 or less where unset.
struct VoxelWrapSizes {
  double voxelSize;
  double holeSize;
  double penetrationDepth;
  double minimumPenetrationDepth;
  double gapSize;
};

// The lengths handed to the library, and r, the kernel's scaled numerical resolution.
struct VoxelWrapParameters {
  double voxelSize, holeSize, penetrationDepth, minimumPenetrationDepth, gapSize, resolution;
};

// h = half the hole size (r when unset), p = the penetration depth (h when unset), m = the
// minimum penetration depth (0 when unset), g = the gap size (r when unset), v = the voxel
// size, else the largest of 0.001 x the diagonal of the kernel's stored box, r, g / 10 and
// h / 10; then, in the newer engine from kernel version 6, g = 0 (v keeps the g before).
// Throws KernelException "No default for version" when the version is unset.
VoxelWrapParameters VoxelParameters(const Kernel& k, const VoxelWrapSizes& sizes, VoxelWrapEngine engine);
// The same rule over a box diagonal and a resolution r given as numbers, the gap zeroed
// when `zeroGap`.
VoxelWrapParameters VoxelParametersOf(const VoxelWrapSizes& sizes, double diagonal, double resolution, bool zeroGap);

// Where a test reaches into a classification: `inspect` sees the session once it has run;
// `pointState`, when set, answers in place of the session's GetPointState.
struct VoxelClassificationSeam {
  std::function<void(const VSWSession&)> inspect;
  std::function<int(const double point[3])> pointState;
};

// The classification over a tetrahedron class array of `classCount` entries past entry 0:
// every live tetrahedron within the count whose class is not definite gets a class from the
// states of its samples. 0, or -1 when the library's run fails (no class then changed);
// std::bad_alloc when the session or the coordinate buffer cannot be made. The session is
// released on every path.
int ClassifyByVoxelShrinkWrap(Kernel& k, const VoxelWrapSizes& sizes, bool skipArtificialTriangles,
                              int* tetraClasses, int classCount, VoxelWrapEngine engine,
                              const VoxelClassificationSeam* seam = nullptr);

// The class of a tetrahedron whose fifteen samples fell into the session states as
// `counts` (entry s: the samples of VSWPointState s). `rule6`: the rule of kernel version
// 6 and later in the newer engine.
int VoxelTetraClass(const int (&counts)[5], bool rule6);

namespace NewWrap {
// The classification on the context's tetrahedron classes. 0, or -1 when the library fails.
int ClassifyWithVoxelShrinkWrap(WrapContext& context, const VoxelClassificationSeam* seam = nullptr);
}  // namespace NewWrap

}  // namespace kyt::kernel
