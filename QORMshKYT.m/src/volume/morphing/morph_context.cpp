/*
 * Releases what a run holds in a fixed order and answers its questions about front vertices by
 * linear scans.
 */
#include "volume/morphing/morph_context.hpp"

#include <algorithm>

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

bool MorphContext::IsEndVertex(std::uint32_t v) const {
  return std::find(endVertices.begin(), endVertices.end(), v) != endVertices.end();
}

bool MorphContext::IsNeighbourFrontVertex(std::uint32_t v) const {
  // Empty slots are passed over, since the pointer is tested before frontVertex is read; an empty
  // list answers false.
  return std::any_of(neighbourRequests.begin(), neighbourRequests.end(),
                     [v](const std::unique_ptr<MorphRequest>& r) { return r != nullptr && r->frontVertex == v; });
}

}  // namespace kyt::volume
