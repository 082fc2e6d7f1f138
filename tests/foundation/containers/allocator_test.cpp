// The allocation-failure hook: which attempt fails, and the size of the first refusal.
#include <gtest/gtest.h>

#include <cstddef>

#include "foundation/containers/allocator.hpp"

namespace kyt::kernel {
namespace {

TEST(AllocFailureInjector, RecordsTheBytesOfTheFirstRefusal) {
  struct Case {
    const char* name;
    int failAt;
    int repeat;
    std::size_t refused;  // what RefusedBytes answers after the three calls below
  };
  // Malloc(100), Calloc(7, 8), Malloc(1), then Realloc of the last to 300, in this order.
  const Case cases[] = {
      {"the malloc", 1, 1, 100},
      {"the calloc", 2, 1, 56},
      {"the realloc", 4, 1, 300},
      {"two in a row: the first counts", 2, 2, 56},
      {"none", 5, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedAllocFailure fail(c.failAt, c.repeat);
    EXPECT_EQ(AllocFailureInjector::RefusedBytes(), 0u);
    void* a = Allocator::Malloc(100);
    void* b = Allocator::Calloc(7, 8);
    void* kept = Allocator::Malloc(1);
    void* r = kept != nullptr ? Allocator::Realloc(kept, 300) : nullptr;
    EXPECT_EQ(a == nullptr, c.failAt == 1);
    EXPECT_EQ(b == nullptr, c.failAt <= 2 && c.failAt + c.repeat > 2);
    EXPECT_EQ(AllocFailureInjector::RefusedBytes(), c.refused);
    Allocator::Free(a);
    Allocator::Free(b);
    Allocator::Free(r != nullptr ? r : kept);
  }
  EXPECT_EQ(AllocFailureInjector::RefusedBytes(), 0u) << "disarmed";
}

}  // namespace
}  // namespace kyt::kernel
