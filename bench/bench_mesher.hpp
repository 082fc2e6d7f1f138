#pragma once
// The master kernel of an initialised mesher as the benchmark programs run it.
#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "bridge/bridge.hpp"

namespace kyt::bench {

// One process and no debug files: the timings measure the meshing alone.
inline kernel::Bridge& QuietMaster(QORIMshKYTCore<0>& mesher) {
  kernel::Bridge& k = api::MesherAccess::Block(mesher)->Master();
  k.params.maxNumberOfProcesses.Set(1);
  k.params.debug.Set(false);
  k.params.debugDeep.Set(false);
  return k;
}

}  // namespace kyt::bench
