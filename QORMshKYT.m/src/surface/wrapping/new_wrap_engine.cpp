#include "surface/wrapping/new_wrap_engine.hpp"

#include <atomic>

#include "surface/wrapping/wrap_driver.hpp"

namespace kyt::kernel::NewWrap {
namespace {

// The algorithm's job runs on a thread of its own.
std::atomic<const WrapModeSeam*> testSeam{nullptr};

}  // namespace

int RunWrapProcess(JobContext& context) { return RunWrapDriver(context, testSeam.load()); }

void SetWrapModeSeamForTesting(const WrapModeSeam* seam) { testSeam.store(seam); }

}  // namespace kyt::kernel::NewWrap
