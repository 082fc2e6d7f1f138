#pragma once
// The three tasks of "Volume-ConsolidateSizes", each run on the master kernel. In debug
// mode each writes the mesh (".meshb") and the sizes (".sol") under the debug prefix,
// announced by "Exporting volume : " and the file name; "No default for debug prefix"
// without a prefix.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::volume::ConsolidateSizes {

// The tetrahedron byte marks, then the "_before_sizes_consolidation" files.
void PrepareKernel(kernel::Kernel& k);

// Nothing on a kernel without a size kind (not initialised by the scaling); a kernel
// without a size array first gets one, every size missing. From kernel
// version 6 the background sizes are refreshed (or made from the current
// sizes) and the representation switched; then degenerate metrics are repaired (version
// 6) or every metric bounded, the missing sizes completed, and the sizes smoothed (from
// version 6 only on a second run) and bounded; below version 6 the surface size shock
// comes first. The "_before_", "_between_1_" and "_between_2_sizes_consolidation"
// files in debug mode. Legacy codes raise as CheckLegacyError does; "No default for
// version" when the version is unset. Sizes already changed stay changed on a failure.
void Consolidate(kernel::Kernel& k);

// The "_after_sizes_consolidation" files.
void ExportAfter(kernel::Kernel& k);

}  // namespace kyt::volume::ConsolidateSizes
