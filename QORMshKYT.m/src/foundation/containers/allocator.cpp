#include "foundation/containers/allocator.hpp"

#include <climits>
#include <cstdlib>

namespace kyt::kernel {
namespace {

struct InjectorState {
  bool armed = false;
  int failAt = 0;    // attempt number of the first failure
  int failUntil = 0; // last attempt number that fails
  int attempts = 0;
  std::size_t refusedBytes = 0;  // the first refused request
};

thread_local InjectorState g_injector;

// True when this allocation attempt (of `bytes`) must fail.
bool ShouldFail(std::size_t bytes) {
  InjectorState& s = g_injector;
  if (!s.armed) return false;
  ++s.attempts;
  const bool fail = s.attempts >= s.failAt && s.attempts <= s.failUntil;
  if (fail && s.refusedBytes == 0) s.refusedBytes = bytes == 0 ? 1 : bytes;
  return fail;
}

}  // namespace

void* Allocator::Malloc(std::size_t bytes) {
  if (ShouldFail(bytes)) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* Allocator::Calloc(std::size_t count, std::size_t size) {
  if (ShouldFail(count * size)) return nullptr;
  if (count == 0 || size == 0) return std::calloc(1, 1);
  return std::calloc(count, size);
}

void* Allocator::Realloc(void* block, std::size_t bytes) {
  if (ShouldFail(bytes)) return nullptr;
  return std::realloc(block, bytes == 0 ? 1 : bytes);
}

void Allocator::Free(void* block) { std::free(block); }

void AllocFailureInjector::Arm(int k, int repeat) {
  g_injector.armed = true;
  g_injector.failAt = k;
  // Saturates rather than overflowing for a far-away k or a long run.
  const long until = static_cast<long>(k) + (repeat < 1 ? 1 : repeat) - 1;
  g_injector.failUntil = until > INT_MAX ? INT_MAX : static_cast<int>(until);
  g_injector.attempts = 0;
}

void AllocFailureInjector::Disarm() { g_injector = InjectorState{}; }

int AllocFailureInjector::Attempts() { return g_injector.attempts; }

std::size_t AllocFailureInjector::RefusedBytes() { return g_injector.refusedBytes; }

}  // namespace kyt::kernel
