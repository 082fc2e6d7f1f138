#pragma once
// Key tables made on the heap for a test and freed with it.
#include <gtest/gtest.h>

#include <memory>

namespace kyt::kernel {

template <class T>
struct TableDeleter {
  void operator()(T* t) const { T::Free(t); }
};
template <class T>
using TablePtr = std::unique_ptr<T, TableDeleter<T>>;

template <class T>
TablePtr<T> Make(int buckets, int entries) {
  TablePtr<T> t(T::Create(buckets, entries));
  EXPECT_NE(t, nullptr);
  return t;
}

}  // namespace kyt::kernel
