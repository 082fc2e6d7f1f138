#pragma once
// The component reduction of a front polygon before its local wrapping: the triangles
// the front advance already created that hang on an edge of the polygon and lie inside it
// are cut off the polygon's components, which grow a vertex, lose one, close or split.
// What stays open is left for the wrap. No mesh element changes.
#include "foundation/containers/key_table.hpp"
#include "surface/insertion/polygon/polygon2.hpp"

namespace kyt::surface {

// The bucket count and first capacity of the table of absorbed faces.
inline constexpr int kReducedTableSize = 111;

// Builds component 1 from the polygon's loop in its component map (empty on entry,
// counter 0) and walks every component edge by edge, each once, absorbing at most one
// face of `created` (the front's triangle table; null holds nothing) per edge visit.
// True when every visited edge's shell could be built; false at the first one that has
// no shell, the components built so far kept. std::bad_alloc when the shell build runs
// out of memory, KernelException "A KYT Legacy kernel error occurred" for its other
// errors, "Problem of component coherence" or "Bad comp" for an edge that is not on its
// component's loop.
bool ReducePolygon(ReductionPolygon& polygon, const kernel::KeyTable3* created);

}  // namespace kyt::surface
