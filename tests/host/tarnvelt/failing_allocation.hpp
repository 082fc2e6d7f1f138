#pragma once
// The global allocation functions of this test program, replaced so that a test can make
// the n-th allocation from now fail (operator new throws std::bad_alloc, its nothrow form
// returns null) and count the blocks that are still allocated.
#include <gtest/gtest.h>

#include <cstddef>

namespace kyt::test::tarnvelt {

// Makes allocation `n` from now fail (0: the next one); the ones after it succeed again.
void FailAllocation(long n);
// Lets every allocation succeed; true when the armed failure happened.
bool StopFailing();
// Blocks allocated through operator new and not yet freed.
long LiveAllocations();

// Calls `create` with allocation 0, 1, 2, ... made to fail until it succeeds, and returns
// its result. Each failing call must return null; after each one `afterFailure` (which may
// allocate freely) can check what the call left. A failing call is made twice: the first
// may leave a container of the owner with more capacity, so the second must leave exactly
// as many blocks allocated as there were before it (unless, with that capacity, it no
// longer meets the failure and succeeds; the sanitizer build's leak check covers that
// path). `attempts` receives the number of
// failing allocations tried. A null result without the failure happening, or a leak, is a
// test failure and ends the loop with null.
template <class Create, class Check = void (*)()>
auto CreateUnderFailingAllocations(const char* name, Create&& create, int* attempts = nullptr,
                                   Check&& afterFailure = [] {}) -> decltype(create()) {
  for (long n = 0;; ++n) {
    for (int repeat = 0; repeat < 2; ++repeat) {
      const long live = LiveAllocations();
      FailAllocation(n);
      auto result = create();
      const bool failed = StopFailing();
      if (result != nullptr) {
        if (attempts != nullptr) *attempts = static_cast<int>(n);
        return result;
      }
      if (!failed) {
        ADD_FAILURE() << name << ": null although no allocation failed";
        return nullptr;
      }
      if (repeat == 1 && LiveAllocations() != live) {
        ADD_FAILURE() << name << ": " << LiveAllocations() - live << " blocks leaked when allocation " << n
                      << " failed";
        return nullptr;
      }
      afterFailure();
    }
  }
}

}  // namespace kyt::test::tarnvelt
