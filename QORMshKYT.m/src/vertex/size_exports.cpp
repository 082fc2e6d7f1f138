/*
 * Writes the mesh and then its vertex sizes to two files that share one base name, logging each
 * name before its write. The debug test comes first, so the prefix is read only in debug mode.
 */
#include "vertex/size_exports.hpp"

#include <string>

#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

void SizeField::ExportSizeFiles(Kernel& k, const char* suffix, const char* announcement) {
  if (!k.params.IsDebug()) return;
  const std::string base = k.params.GetDebugPrefix() + suffix;
  const std::string mesh = base + ".meshb";
  LogTextString(k, 1, announcement, mesh);
  KernelMesh::WriteMeshFile(k, mesh.c_str(), false, true, kTagInputTag, true, true, kTagInputTag);
  const std::string sizes = base + ".sol";
  LogTextString(k, 1, announcement, sizes);
  // Every nonzero result becomes kFailed, so the writer's own code does not reach
  // CheckLegacyError.
  CheckLegacyError(k, KernelMesh::WriteSolutionFile(k, sizes.c_str()) == 0 ? kOk : kFailed);
}

}  // namespace kyt::kernel
