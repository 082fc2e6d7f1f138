#include "bridge/bridge.hpp"
#include "bridge/registries.hpp"

namespace kyt::kernel {

bool Bridge::HasImportedBodies() const { return !bodyFrames.empty(); }

bool Bridge::HasImports() const { return !bodyFrames.empty() || !meshFrames.empty() || !polyBodyFrames.empty(); }

}  // namespace kyt::kernel
