#include "volume/regular_front_optimization.hpp"

namespace kyt::volume::Regular {

int OptimizeFront(const RegularContext& /*context*/, FrontRecord* records, int /*count*/, int /*stamp*/) {
  return records == nullptr ? -1 : 0;
}

}  // namespace kyt::volume::Regular
