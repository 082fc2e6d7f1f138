#pragma once
// The surface half of a ball collapse: the triangles and edges of a surface centre are
// rebuilt on the vertex it collapses onto.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct KernelWorkLists;

namespace balls {

// True when collapsing surface vertex v can rebuild its surface: either v carries no
// edge, or the edge and triangle hashes and both owner lists exist.
bool CanRebuildSurface(const Kernel& k, int v);

// Hands every triangle and edge of v to w: each non-implicit edge (v, x) becomes (w, x)
// with v's edge attributes unless a non-implicit (w, x) already exists; each triangle not
// holding w is re-made (or found) with w in place of v and takes the old triangle's
// attributes; topological edges of the sides (v, x) pass to (w, x); then v's triangles
// and edges are removed. A non-surface w (of a free, volume or provisional kind, without
// edges) becomes a surface vertex first, so that the surface lookups keep finding the
// rebuilt triangles. Uses the bundle's scratch list and triangle set and writes its
// triangle and edge labels. 0, -5, or the code of a failing creation or removal (the
// surface is then partly rebuilt).
int RebuildSurfaceOnTarget(Kernel& k, KernelWorkLists& bundle, int v, int w);

}  // namespace balls
}  // namespace kyt::kernel
