/*
 * Appends process ids to the kernel's list and joins them into text, with the separator placed
 * before every id but the first.
 */
#include "foundation/kernel/process_ids.hpp"

#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

void KernelMesh::PushProcessId(Kernel& k, std::uint64_t id) { k.processIds.push_back(id); }

std::string KernelMesh::GetPidString(const Kernel& k) {
  std::string text;
  for (std::size_t i = 0; i < k.processIds.size(); ++i) {
    if (i != 0) text += '-';
    text += std::to_string(k.processIds[i]);
  }
  return text;
}

}  // namespace kyt::kernel
