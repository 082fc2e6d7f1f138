#pragma once
// The corrective wrap of the older wrap engine (its mode 3): seeded with the tetrahedra
// known to lie inside one explicit domain (the start list) and those known to lie outside
// it (the outside list), it classifies every tetrahedron of the kernel, which the boundary
// recovery's finalisation reads back through IsInteriorMode.
#include "surface/wrapping/model/vsw_wrap_context.hpp"

namespace kyt::kernel::VSWWrap {

// Whether a class of the corrective wrap lies in the wrapped region: classes 2 and 3.
bool IsInteriorMode(const VSWWrapContext& context, int cls);
// The kernel prepared (vertex-to-tetrahedron links, tetrahedron, triangle and vertex
// marks, the tetrahedron volume and quality caches, the face cache, edge marks: the first
// non-zero code is returned), "* Starting corrective wrap of explicit domain *", then the
// core on the context: 0, -5 when memory ran out, another code on failure. The context's
// classes are the result; no job classes are touched.
int CorrectiveWrapExplicitDomain(VSWWrapContext& context);

}  // namespace kyt::kernel::VSWWrap
