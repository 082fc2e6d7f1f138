/*
 * Builds the two insertion contexts, tying the missing lists, shells, work lists and cavity maps
 * of each to one kernel.
 */
#include "surface/insertion/algorithms/insertion_context.hpp"

#include "surface/insertion/algorithms/insertion_enr_context.hpp"

namespace kyt::surface {

// Backtrack uses cavityMap1 for the vertex itself and cavityMap3 for auxiliary points.
Insertion::Context::Context(kernel::Kernel& k)
    : missing(k),
      shell1(k, 111),
      shell2(k, 111),
      shell3(k, 111),
      shell4(k, 111),
      ballLists(k, 111),
      workLists2(k, 111),
      workLists3(k, 111),
      workLists4(k, 111),
      workLists5(k, 111),
      workLists6(k, 111),
      workLists7(k, 111),
      cavityMap1(k, 111),
      cavityMap2(k, 111),
      cavityMap3(k, 111) {}

// Keeps the kernel as well, since this Backtrack takes it from the context; auxiliary points use
// cavityMap2.
InsertionENR::Context::Context(kernel::Kernel& k)
    : kernel(k),
      statistics(k),
      missing(k),
      shell1(k, 111),
      shell2(k, 111),
      shell3(k, 111),
      ballLists(k, 111),
      workLists2(k, 111),
      workLists3(k, 111),
      workLists4(k, 111),
      cavityMap1(k, 111),
      cavityMap2(k, 111) {}

}  // namespace kyt::surface
