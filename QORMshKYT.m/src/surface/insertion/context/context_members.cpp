/*
 * Holds crossing records in one growing array and hands out indexes, which stay valid across
 * growth while pointers into data may not.
 */
#include "surface/insertion/context/context_members.hpp"

#include <cstring>

#include "foundation/containers/allocator.hpp"

namespace kyt::surface {

SteinerRecords::SteinerRecords(int n) {
  data = kernel::Allocator::AllocZeroed<SteinerRecord>(static_cast<std::size_t>(n));
  if (data == nullptr) throw std::bad_alloc();
  capacity = n;
}

SteinerRecords::~SteinerRecords() { kernel::Allocator::Free(data); }

void SteinerRecords::Reserve(int n) {
  if (n <= capacity) return;
  SteinerRecord* grown = kernel::Allocator::Resize(data, static_cast<std::size_t>(n));
  if (grown == nullptr) throw std::bad_alloc();
  // Only the added tail is cleared: growing from 101 to 213 zeroes records 101 to 212.
  std::memset(static_cast<void*>(grown + capacity), 0, sizeof(SteinerRecord) * static_cast<std::size_t>(n - capacity));
  data = grown;
  capacity = n;
}

int SteinerRecords::Append(const SteinerRecord& r) {
  // The added 11 keeps growth going even from a capacity of 0.
  if (count == capacity) Reserve(2 * capacity + 11);
  data[count] = r;
  return count++;
}

}  // namespace kyt::surface
