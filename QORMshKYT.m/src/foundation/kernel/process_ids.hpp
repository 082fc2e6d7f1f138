#pragma once
// The process-id list of a kernel: its lineage of process numbers. The master holds 1;
// a fork holds its parent's ids and the parent's new fork count; a worker thread then
// appends its process number. The joined string prefixes messages and names log files.
#include <cstdint>
#include <string>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
void PushProcessId(Kernel& k, std::uint64_t id);
// The ids in list order, in decimal, joined by "-" ("1-1-2"); "" without ids.
std::string GetPidString(const Kernel& k);
}  // namespace KernelMesh

}  // namespace kyt::kernel
