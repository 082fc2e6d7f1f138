/*
 * Replaces the global operator new and delete so that a test can make one chosen allocation fail
 * and count the blocks still held. All replaced forms go through Allocate and Free, which share a
 * countdown, a flag that the failure happened and a live count. A test arms with FailAllocation,
 * runs the code and disarms with StopFailing. The state belongs to the whole program, so
 * allocations on other threads use up the countdown too.
 */
#include "failing_allocation.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace kyt::test::tarnvelt {
namespace {

std::atomic<long> countdown{-1};  // allocations left before the failing one; -1 disarmed
std::atomic<bool> failed{false};
std::atomic<long> live{0};

// With n = 2 the countdown goes 2, 1, 0 over two successful calls; the third finds 0, stores -1
// and returns null, which also disarms it.
void* Allocate(std::size_t size) noexcept {
  long left = countdown.load();
  while (left >= 0) {
    // A lost exchange reloads left, so two threads never consume the same step.
    if (countdown.compare_exchange_weak(left, left - 1)) {
      if (left == 0) {
        failed = true;
        return nullptr;
      }
      break;
    }
  }
  // malloc(0) may return null, which would look like a failure.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) ++live;
  return block;
}

void Free(void* block) noexcept {
  if (block == nullptr) return;
  --live;
  std::free(block);
}

}  // namespace

void FailAllocation(long n) {
  failed = false;
  countdown = n;
}

bool StopFailing() {
  countdown = -1;
  return failed.exchange(false);
}

long LiveAllocations() { return live.load(); }

}  // namespace kyt::test::tarnvelt

// The replaced forms: plain and array, throwing and nothrow, with the sized deletes. The
// aligned forms keep their defaults (nothing here allocates over-aligned types).
void* operator new(std::size_t size) {
  void* block = kyt::test::tarnvelt::Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size) {
  void* block = kyt::test::tarnvelt::Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return kyt::test::tarnvelt::Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return kyt::test::tarnvelt::Allocate(size);
}
void operator delete(void* block) noexcept { kyt::test::tarnvelt::Free(block); }
void operator delete[](void* block) noexcept { kyt::test::tarnvelt::Free(block); }
void operator delete(void* block, std::size_t) noexcept { kyt::test::tarnvelt::Free(block); }
void operator delete[](void* block, std::size_t) noexcept { kyt::test::tarnvelt::Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { kyt::test::tarnvelt::Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { kyt::test::tarnvelt::Free(block); }
