#pragma once
// The three tasks of "Volume-Regular" on the master kernel: the preparation, the size
// constraints and the fill, and the final compaction, with their debug files.
#include <functional>

#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/filling/regular_fill.hpp"

namespace kyt::volume::Regular {

// The context of the kernel's three stamps (inside, spare, closed).
RegularContext ContextOf(kernel::Kernel& k);

// Releases the face and edge marks and byte marks and the vertex-edge and edge-triangle
// lists, creates the vertex grid (kept when it exists) and the inside stamps, installs
// the metric measures; in debug mode writes the three "before" files. A failed code
// throws as CheckLegacyError does.
void StartTask(kernel::Kernel& k);

// The constraint sizes (the marking, smoothing and size shock from kernel version 6),
// then `insert` over the kernel's context. KernelException "No default for version"
// when the version is unset. The fill's -5 throws std::bad_alloc; any other non-zero
// code sends the warning "Regular filling ended early (code N)" and the step goes on.
void FillTask(kernel::Kernel& k, bool hasShapeConstraints,
              const std::function<int(const RegularContext&)>& insert);

// The code of a fill: -5 throws std::bad_alloc; any other non-zero code sends the warning
// "Regular filling ended early (code N)" and the caller goes on.
void HandleFillCode(kernel::Kernel& k, int code);

// The forced compaction of the tetrahedra, then in debug mode the three "after" files.
void StopTask(kernel::Kernel& k);

// The untouched mesh "<prefix><untouched>.meshb", the volume mesh "<prefix><volume>.meshb"
// and the sizes "<prefix><volume>.sol".
void ExportRegularFiles(kernel::Kernel& k, const char* untouched, const char* volume);

}  // namespace kyt::volume::Regular
