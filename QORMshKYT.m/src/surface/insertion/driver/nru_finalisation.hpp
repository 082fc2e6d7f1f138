#pragma once
// The NRU finalisation of a run with ResilientInsertion on: the domains that a missing
// triangle borders have holes in their boundary. Each that is not implicit is seeded
// with the tetrahedra seen inside and outside it, classified by the corrective wrap of the
// older wrap engine, and its boundary rebuilt from that classification: triangles are
// created between interior tetrahedra and the rest (all on one new topological face), and
// triangles whose domain side turned out to be outside lose that domain.
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface {

namespace Insertion {
struct Context;
// 0; -5 when memory ran out; the corrective wrap's or the triangle creation's code.
int FinalizeNru(kernel::Kernel& k, Context& context);

// Test seam: per domain that reached the corrective wrap (both twins), its seeds and the
// live tetrahedra the wrap's class table counts interior, read before the table goes;
// recorded while a probe is installed on the calling thread.
struct NruFinalisationProbe {
  struct Wrapped {
    int domain = 0;
    std::vector<int> inside, outside, interior;
  };
  std::vector<Wrapped> wrapped;
};
void SetNruFinalisationProbe(NruFinalisationProbe* probe);
}  // namespace Insertion

namespace InsertionENR {
struct Context;
// The resilient finalisation: it also finalises the domains of the triangles on
// incomplete topological faces, and gives a free side of a boundary triangle to the
// domain unless that domain is to be wrapped. Throws std::bad_alloc when memory runs out,
// KernelException "A KYT Legacy kernel error occurred" for another failure.
void FinalizeNru(Context& context);
}  // namespace InsertionENR

}  // namespace kyt::surface
