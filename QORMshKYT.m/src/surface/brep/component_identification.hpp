#pragma once
// The identification of the components of a composition: the tetrahedra grouped across
// their faces that are not surface triangles, the triangle sides that bound each group,
// the neighbours across them, the potential artifacts, the domains each component sees and
// the priority tables.
#include <vector>

#include "surface/brep/composition.hpp"

namespace kyt::surface::BrepConsolidation {

// Appends a component whose id is the component count (active, unresolved, not
// finalized, no potential artifact), increments the count and returns the id.
int NewComponent(Composition& c);

// Extends `tetrahedra` in place with every live tetrahedron reached from its entries
// across faces that are not surface triangles, each once, in the order met (a walk from
// the first entry while the list grows). Marks through the kernel's shared tetrahedron
// stamp (the marks are requested when absent).
void GrowComponent(Composition& c, std::vector<int>& tetrahedra);

// Rebuilds every table of the composition from the kernel: the outside component 0,
// then a component per group of live tetrahedra in tetrahedron id order, their boundary
// sides, volumes and neighbours, the potential artifacts (potential_artifacts.hpp), the domains
// each sees (a valid label on the side of an active boundary triangle it lies on; a label
// not pending wrap is not seen across a triangle whose other side is another component
// flagged as a potential artifact) and the priority tables (priorities.hpp). Builds the
// tetrahedron neighbours when absent. Kernel errors as std::bad_alloc or KernelException;
// the kernel's labels and records are left as they were.
void IdentifyComponents(Composition& c);

}  // namespace kyt::surface::BrepConsolidation
