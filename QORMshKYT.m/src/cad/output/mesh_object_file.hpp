#pragma once
// Any host mesh as a tarnvelt mesh, and the debug file of an output mesh written through
// it.
#include "foundation/debug/tarnvelt_export.hpp"
#include "host/mesh/mesh_interface.h"
#include "host/mesh/status.h"

namespace kyt::kernel {

class MeshExport;

// Reads `mesh` through its vertex, element and topological-domain containers (slots 1 to
// 3) and fills a new tarnvelt mesh on a new context of its own: the vertices in container
// order (numbered 1, 2, ...; an index met twice keeps its later number), the elements by
// kind with their tags and, for the quadratic codes, their extra vertices; a triangle or
// quadrangle of orientation 2 reversed; one subdomain per domain, seeded by the domain's
// first triangle or quadrangle (side +1 when its orientation is 1, else -1; a domain
// without one is left undescribed). Returns QOR_S_OK with `context` and `result` holding
// the new objects, QOR_E_OUTOFMEMORY without a vertex container or when memory ran out,
// QOR_E_FAIL for an element of a code outside 1..14, an element naming a vertex that the
// vertex container does not list, a container that breaks its walking protocol, a domain
// entry or element list the mesh cannot give, or a refused tarnvelt call. On failure
// both out-parameters are empty. Never throws.
QORMshStatus ConvertMeshObject(const QORIMshMesh& mesh, TarnveltContextPtr& context, TarnveltMeshPtr& result);

// Converts `object` and writes the tarnvelt mesh to `path` (the writer's status is not
// looked at); when the conversion fails, sends the error "QORIMshMesh conversion failed
// ..." (code 1) through the object's kernel and writes nothing. Never throws.
void WriteMeshObjectFile(const MeshExport& object, const char* path);

}  // namespace kyt::kernel
