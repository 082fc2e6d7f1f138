#pragma once
// The wrap surface of a mode run: every face between a domain and a non-domain
// tetrahedron becomes a surface triangle (new ones grouped under one new implicit
// topological face, the WrapTopoFace), and the side domains are set so that the run's
// domain is bounded by them. Then, after an internal wrap, the lid step makes each patch
// of wrap-created triangles that continues a face of the wrapped domain at a nearly flat
// angle part of that face (a lid face), turned around when its orientation is opposite.
#include <unordered_set>

#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/wrapping/model/wrap_context.hpp"
#include "surface/wrapping/vsw_wrap_run_fields.hpp"

namespace kyt::kernel {

namespace NewWrap {
// 0, the non-zero result of a failed triangle creation (returned at once, the triangles
// made before kept), or the result of the last two-tetrahedra lookup of the inner-face
// pass (internal modes and NoGapWork); -1, with nothing changed, when the kernel has no
// implicit box face. Adds the created triangles to the context's count.
int CreateSurfaceEntities(WrapContext& context);
// The result of building the kernel's edge-to-triangle lists (0, or -5 with no change);
// std::bad_alloc when the component list cannot grow. The lid faces are the context's
// domain faces.
int MergeWrapTrianglesIntoLids(WrapContext& context);
}  // namespace NewWrap

namespace VSWWrap {
// As the newer engine's, except that an InGap neighbour counts as domain unless
// "PreciseWrapGapRefinement" was set at load, and that a face already carrying a
// triangle is left alone in the modes below Internal.
int CreateSurfaceEntities(WrapRunFields& run);
// As the newer engine's, with the lid faces of the given set.
int MergeWrapTrianglesIntoLids(Kernel& k, const std::unordered_set<int>& lidFaces);
}  // namespace VSWWrap

}  // namespace kyt::kernel
