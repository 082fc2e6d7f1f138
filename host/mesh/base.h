#pragma once
// The reference-counted base of every object the host mesh library hands out.
#include <atomic>
#include <cstdint>

class QORMshBase {
 public:
  // A new object holds one reference, owned by its creator.
  QORMshBase() = default;
  virtual ~QORMshBase() = default;
  QORMshBase(const QORMshBase&) = delete;
  QORMshBase& operator=(const QORMshBase&) = delete;

  // Both return the count after the change. Release deletes the object when the count
  // reaches 0; the object must then have been created with new.
  std::int32_t AddRef() const;
  std::int32_t Release() const;

  std::int32_t ReferenceCount() const { return references_.load(std::memory_order_acquire); }

 private:
  mutable std::atomic<std::int32_t> references_{1};
};
