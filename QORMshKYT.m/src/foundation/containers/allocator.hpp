#pragma once
// The one raw allocator of the procedural kernel. Every kernel array and container goes
// through it, so that a test can make the k-th allocation fail and check the -5 paths.
#include <cstddef>

namespace kyt::kernel {

struct Allocator {
  static void* Malloc(std::size_t bytes);
  static void* Calloc(std::size_t count, std::size_t size);
  // Like realloc: on failure returns null and leaves the old block in place.
  static void* Realloc(void* block, std::size_t bytes);
  static void Free(void* block);

  // Typed helpers over the four calls above.
  template <class T>
  static T* Alloc(std::size_t n) { return static_cast<T*>(Malloc(n * sizeof(T))); }
  template <class T>
  static T* AllocZeroed(std::size_t n) { return static_cast<T*>(Calloc(n, sizeof(T))); }
  template <class T>
  static T* Resize(T* block, std::size_t n) { return static_cast<T*>(Realloc(block, n * sizeof(T))); }
  // Frees an optional array and leaves its pointer null (a null pointer is ignored).
  template <class T>
  static void Release(T*& array) {
    Free(array);
    array = nullptr;
  }
};

// Failure injection for tests (per thread). After Arm(k), the k-th following allocation
// (Malloc, Calloc or a growing Realloc; 1 = the next one) fails, and so do the
// `repeat - 1` allocations right after it. Disarm() restores normal behaviour.
struct AllocFailureInjector {
  static void Arm(int k, int repeat = 1);
  static void Disarm();
  static int Attempts();  // allocations seen since the last Arm
  // The bytes the first refused allocation since the last Arm asked for (0: none refused
  // yet), so that a test can tell which array a failure hit.
  static std::size_t RefusedBytes();
};

// RAII form for tests.
class ScopedAllocFailure {
 public:
  explicit ScopedAllocFailure(int k, int repeat = 1) { AllocFailureInjector::Arm(k, repeat); }
  ~ScopedAllocFailure() { AllocFailureInjector::Disarm(); }
  ScopedAllocFailure(const ScopedAllocFailure&) = delete;
  ScopedAllocFailure& operator=(const ScopedAllocFailure&) = delete;
};

}  // namespace kyt::kernel
