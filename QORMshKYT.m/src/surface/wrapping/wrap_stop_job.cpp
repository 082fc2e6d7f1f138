/*
 * Resets the inserted marks of the surface topology in place; the loops take references, since
 * copies would leave the stored records unchanged.
 */
#include "surface/wrapping/wrap_stop_job.hpp"

#include "foundation/kernel/single_kernel.hpp"

namespace kyt::surface::tmpSurface {

void NewWrapping::StopJob(kernel::Kernel& k) {
  for (kernel::TopoRecord& face : k.topology.topoFaces) face.inserted = false;
  for (kernel::TopoRecord& edge : k.topology.topoEdges) edge.inserted = false;
  for (kernel::TopoVertexRecord& vertex : k.topology.topoVertices) vertex.inserted = false;
}

}  // namespace kyt::surface::tmpSurface
