#include "bridge/bridge.hpp"
#include "bridge/registries.hpp"

namespace kyt::kernel {

bool Bridge::HasImportedBodies() const { return !bodyFrames.empty(); }

bool Bridge::HasImports() const { return !bodyFrames.empty() || !meshFrames.empty() || !polyBodyFrames.empty(); }

bool Frame::HasEdge(std::uint32_t element) const { return edges.find(element) != edges.end(); }

bool Frame::HasTriangle(std::uint32_t element) const { return triangles.find(element) != triangles.end(); }

}  // namespace kyt::kernel
