#pragma once
// The three tasks of "Surface-ConsolidateSizes", each run on the master kernel once the
// boundary is in the tetrahedral mesh: the surface vertices' sizes are made to agree with
// the user's size constraints, completed, bounded, and, depending on the gates, fitted to
// the vertex size constraints and the surface gradation or shrunk where two surfaces face
// each other closely. In debug mode the tasks write the mesh (".meshb") and the sizes
// (".sol") under the debug prefix; "No default for debug prefix" without a prefix.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface::SurfaceConsolidateSizes {

// The gates of the consolidation, computed once on the master.
struct Gates {
  bool vertexConstraints = false;  // V: a live surface vertex carries a size constraint of the kernel's kind
  bool proximity = false;          // P: proximity layers asked for and the surface not frozen
  bool work = false;               // W: V, P or "SurfaceOptimizationDensity"
};

Gates ComputeGates(const kernel::Kernel& k);

// The work sets freed, the sizes in their first representation, the lists and marks the
// consolidation needs, the domain tetrahedron mode and the enriched metric; the surface
// topology invalidated; the "_before_surfacic_sizes_consolidation" files.
void PrepareKernel(kernel::Kernel& k);

// The size constraints, bounds, anisotropy limit and completion, then by the gates the
// vertex constraints with the gradation (V only), the vertex constraints with the
// proximity sizes (V and P) or the proximity sizes alone (P only); finally the repairs.
// Legacy codes raise as CheckLegacyError does; sizes already changed stay changed.
void Consolidate(kernel::Kernel& k, const Gates& gates);

// The "_after_surfacic_sizes_consolidation" files; changes nothing.
void ExportAfter(kernel::Kernel& k);

}  // namespace kyt::surface::SurfaceConsolidateSizes
