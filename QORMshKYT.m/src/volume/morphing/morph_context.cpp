#include "volume/morphing/morph_context.hpp"

namespace kyt::volume {

MorphContext::~MorphContext() {
  chains.clear();
  frontRequests.clear();
  neighbourRequests.clear();
  workingRequests.clear();
}

void MorphContext::AppendFrontVertices(std::vector<std::uint32_t>& out) const {
  out.insert(out.end(), newFrontVertices.begin(), newFrontVertices.end());
}

}  // namespace kyt::volume
