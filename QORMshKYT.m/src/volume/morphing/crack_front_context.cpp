/*
 * Ties a run's context to its kernel, reducing any non-zero density option to 1, and forwards the
 * interior-triangle test to MorphMesh.
 */
#include "volume/morphing/crack_front_context.hpp"

#include "foundation/kernel/single_kernel.hpp"
#include "volume/morphing/morph_mesh.hpp"

namespace kyt::volume {

CrackFrontContext::CrackFrontContext(kernel::Kernel& k)
    : kernel(&k), densityAdjust(k.mesh.options.surfaceOptimizationDensity != 0 ? 1 : 0) {}

bool CrackFrontContext::IsInteriorTriangle(int t) const { return MorphMesh::IsInteriorTriangle(*kernel, t); }

}  // namespace kyt::volume
