#pragma once
// The master kernel: a kernel plus everything that ties kernel entities to the caller's
// entities. Every handle of the bridge comes from its one counter, incremented before use,
// so the first handle is 1. Worker kernels are plain kernels without these members.
#include <vector>

#include "foundation/kernel/single_kernel.hpp"

class QORBody;

namespace kyt::kernel {

class Bridge : public Kernel {
 public:
  Bridge() = default;

  int NewHandle() { return ++handleCounter; }

  // The handle of kernel element `index`, numbered edges first, then triangles, then
  // tetrahedra (1-based over the three counts of the mesh). An element that already has a
  // tracking id keeps it; otherwise a new handle becomes its tracking id. 0 for an index
  // outside 1 .. the sum of the three counts.
  int GetElementHandle(int index);

  // Forgets every imported entity (bodies, polyhedral bodies, meshes, frames, report sets)
  // before the next run. Nothing to forget until the import tables exist.
  void ClearImports() {}

  int handleCounter = 0;
  std::vector<QORBody*> importedBodies;  // in registration order; the caller owns them
};

}  // namespace kyt::kernel
