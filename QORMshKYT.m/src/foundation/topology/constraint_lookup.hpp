#pragma once
// The rule for a constraint whose handle names no topology record: the entry is skipped
// with one warning (code 1) "<what> <handle> ignored".
#include <string_view>

#include "foundation/kernel/kernel_fwd.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel::TopoConstraints {
// The record index the map gives `handle`; 0, after the warning "<what> <handle>
// ignored", when it gives none (what: e.g. "Size constraint on unknown edge").
int FindRecordOrWarn(Kernel& k, const TopoIdMap& map, int handle, std::string_view what);
}  // namespace kyt::kernel::TopoConstraints
