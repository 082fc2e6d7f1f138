/*
 * Lets a repeated scaling stop leave an already initialised kernel untouched.
 */
#include "engine/algorithms/vertex_scaling.hpp"

namespace kyt::vertex {

void Scaling::StopJobTask(kernel::Kernel& k) {
  if (!k.versionedKernelInitialized) k.InitializeVersionedKernel();
}

}  // namespace kyt::vertex
