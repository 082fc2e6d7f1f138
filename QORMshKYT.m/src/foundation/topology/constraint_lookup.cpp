/*
 * Looks a constraint's handle up without inserting it, and turns a miss into a logged warning and
 * index 0.
 */
#include "foundation/topology/constraint_lookup.hpp"

#include <string>

#include "foundation/diagnostics/log.hpp"

namespace kyt::kernel {

int TopoConstraints::FindRecordOrWarn(Kernel& k, const TopoIdMap& map, int handle, std::string_view what) {
  const auto it = map.find(handle);
  if (it != map.end()) return it->second;
  Message(k, 1, std::string(what) + " " + std::to_string(handle) + " ignored");
  return 0;
}

}  // namespace kyt::kernel
