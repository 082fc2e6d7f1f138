#pragma once
// The debug files of the size steps: the mesh and its sizes under the debug prefix.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel::SizeField {

// In debug mode only: the debug prefix followed by `suffix`, as ".meshb" (surface and
// volume elements tagged by input tag) then ".sol" (the vertex sizes), each announced at
// level 1 by `announcement` and the file name. "No default for debug prefix" when the
// prefix is unset; a failed ".sol" write raises as CheckLegacyError does.
void ExportSizeFiles(Kernel& k, const char* suffix, const char* announcement = "Exporting volume : ");

}  // namespace kyt::kernel::SizeField
