#include "bridge/bridge.hpp"

namespace kyt::kernel {

void Bridge::ClearImports() {
  constraints.Clear();
  meshRegistry.Clear();
  meshFrames.clear();
  cad.Clear();
  poly.Clear();
  bodyFrames.clear();
  polyBodyFrames.clear();
  reportedMeshes.clear();
  reportedBodies.clear();
  reportedTopoFaces.clear();
  reportedTopoEdges.clear();
  reportedTopoVertices.clear();
}

}  // namespace kyt::kernel
