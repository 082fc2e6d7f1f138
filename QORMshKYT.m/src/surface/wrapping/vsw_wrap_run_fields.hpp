#pragma once
// What the surface-entity and component steps of the older wrap engine read of one of
// its mode runs: the kernel, the run's tetrahedron classes, its mode and domain and the
// skip-artificial-triangles switch. The run's context hands these over; of them the steps
// change only the created-triangle count.
#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/wrapping/model/wrap_classes.hpp"

namespace kyt::kernel::VSWWrap {

struct WrapRunFields {
  Kernel* kernel = nullptr;
  const int* tetraClasses = nullptr;  // tetraClassCount + 1 entries; entry 0 the outside
  int tetraClassCount = 0;
  OldWrapMode mode = OldWrapMode::External;
  int domain = 0;  // the topological domain the run wraps
  bool skipArtificialTriangles = false;
  int createdTriangleCount = 0;  // wrap triangles the surface-entity step made

  int TetraClass(int t) const { return WrapClassAt(tetraClasses, tetraClassCount, t); }
};

}  // namespace kyt::kernel::VSWWrap
