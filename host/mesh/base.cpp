#include "host/mesh/base.h"

std::int32_t QORMshBase::AddRef() const { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

std::int32_t QORMshBase::Release() const {
  const std::int32_t left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}
