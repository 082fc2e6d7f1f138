// Placeholder until the walk lands: enforcement only.
#include "surface/insertion/plain/edge_recovery.hpp"

#include "surface/insertion/plain/edge_enforcement.hpp"

namespace kyt::surface {

int Insertion::RecoverEdge(kernel::Kernel& k, const int* edge, const RecoveryParams* params, Context& context,
                           int* result) {
  if (edge == nullptr || params == nullptr || result == nullptr) return -1;
  *result = 0;
  return EnforceEdge(k, edge, params, context, result);
}

}  // namespace kyt::surface
