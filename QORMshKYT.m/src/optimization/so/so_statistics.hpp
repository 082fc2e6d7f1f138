#pragma once
// The statistics sweep that opens every loop of the surface-volume optimization passes,
// and the debug export of a sweep's state.
//
// A sweep compacts the kernel storage (unless switch 5 keeps the identifiers), stamps the
// work region so that the passes after it visit exactly that region, sorts the live
// tetrahedra ("vol") and the marked triangles ("srf") into the quality classes whose
// counts steer the pass loops, and prints the class tables at level 1.
//
// After a sweep the work region is every live triangle whose int mark is at least the
// context's triangle stamp and every edge whose int mark is at least its edge stamp.
#include "optimization/so/so_context.hpp"

namespace kyt::kernel {

// The sweep: 0, the code of the first failing compression or table rebuild, or -1 when
// the kernel has no triangle byte marks (the region cannot be read).
int so_statistics(so_context& context);

// Writes the state of the current sweep once, in deep-debug mode: the mesh with its
// sizes, the triangle byte marks, the to-keep topology and the topology, as Gamma files
// named debug prefix + tag + export number + "_" + sweep number + extension. The export
// number is shared by every context of the process. Throws "No default for debug deep"
// or "No default for debug prefix" when debug is on and those are unset.
void so_debug_export(so_context& context);

// The quality class of q in the group.
inline int so_quality_class_of(const so_class_group& g, double q) {
  if (q < g.bounds[kSoSliver]) return kSoSliver;
  if (q < g.bounds[kSoBad]) return kSoBad;
  if (q < g.bounds[kSoIntermediate]) return kSoIntermediate;
  return kSoGood;
}

}  // namespace kyt::kernel
