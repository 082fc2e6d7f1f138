/*
 * Makes two resolution-enforcing recovery steps stop the run with an exception naming the step,
 * before any argument is read or result written.
 */
#include "surface/insertion/driver/pending_steps.hpp"

#include <string>

#include "foundation/errors/exceptions.hpp"

namespace kyt::surface {

namespace {
// The attribute lets callers with a return type end without a return statement.
[[noreturn]] void NotBuilt(const char* name) {
  throw kernel::KernelException(std::string(Insertion::kStepNotBuiltText) + name);
}
}  // namespace

int Insertion::RecoverEdgeWithResolution(kernel::Kernel&, const int*, int, Context&, int*) {
  NotBuilt("RecoverEdgeWithResolution");
}

bool Insertion::InsertTriangleGeneralisedWithResolution(kernel::Kernel&, const int*, int, Context&) {
  NotBuilt("InsertTriangleGeneralisedWithResolution");
}

}  // namespace kyt::surface
