/*
 * Builds the work contexts of the plain and resilient recoveries by passing the kernel and the
 * local capacity to the members that need them; other members get their sizes from initializers in
 * the headers. Members are built in declaration order, whatever the order listed here.
 */
#include "surface/insertion/context/insertion_context.hpp"

#include "foundation/containers/work_capacities.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"

namespace kyt::surface {

Insertion::Context::Context(kernel::Kernel& k)
    : missing(k),
      shell1(k, kernel::kLocalCapacity),
      shell2(k, kernel::kLocalCapacity),
      shell3(k, kernel::kLocalCapacity),
      shell4(k, kernel::kLocalCapacity),
      ballLists(k, kernel::kLocalCapacity),
      workLists2(k, kernel::kLocalCapacity),
      workLists3(k, kernel::kLocalCapacity),
      workLists4(k, kernel::kLocalCapacity),
      workLists5(k, kernel::kLocalCapacity),
      workLists6(k, kernel::kLocalCapacity),
      workLists7(k, kernel::kLocalCapacity),
      cavityMap1(k, kernel::kLocalCapacity),
      cavityMap2(k, kernel::kLocalCapacity),
      cavityMap3(k, kernel::kLocalCapacity) {
  // The body runs after all members exist, so the memo is already built although it is declared
  // after the shells. Copying is deleted, so the stored address stays right.
  for (kernel::ShellSwapper* s : {&shell1, &shell2, &shell3, &shell4}) s->searchMemo = &searchMemo;
}

// kernel and statistics hold references to k, so k must outlive the context.
InsertionENR::Context::Context(kernel::Kernel& k)
    : kernel(k),
      statistics(k),
      missing(k),
      shell1(k, kernel::kLocalCapacity),
      shell2(k, kernel::kLocalCapacity),
      shell3(k, kernel::kLocalCapacity),
      ballLists(k, kernel::kLocalCapacity),
      workLists2(k, kernel::kLocalCapacity),
      workLists3(k, kernel::kLocalCapacity),
      workLists4(k, kernel::kLocalCapacity),
      cavityMap1(k, kernel::kLocalCapacity),
      cavityMap2(k, kernel::kLocalCapacity) {}

}  // namespace kyt::surface
