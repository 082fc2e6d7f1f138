/*
 * Binds a context to a kernel it does not own and forwards its two triangle queries to MorphMesh,
 * so that callers need not pass the kernel.
 */
#include "volume/morphing/vertex_morph_context.hpp"

#include "volume/morphing/morph_mesh.hpp"

namespace kyt::volume {

VertexMorphContext::VertexMorphContext(kernel::Kernel& k) : kernel(&k) { protectedVertices.max_load_factor(1.0f); }

int VertexMorphContext::CollectVertexTriangles(int v, kernel::IntList* out) const {
  return MorphMesh::CollectVertexTriangles(*kernel, v, out);
}

bool VertexMorphContext::IsInteriorTriangle(int t) const { return MorphMesh::IsInteriorTriangle(*kernel, t); }

}  // namespace kyt::volume
