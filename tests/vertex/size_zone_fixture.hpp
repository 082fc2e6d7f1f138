#pragma once
// A kernel with the size bounds the size-zone tests share: surface sizes [0.5, 4], volume
// sizes [0.25, 8], surface gradation log 0.5, isotropic metric, identity normalisation,
// its messages captured.
#include <gtest/gtest.h>

#include "foundation/kernel/single_kernel.hpp"
#include "support/message_capture.hpp"

namespace kyt::kernel {

class SizeZoneKernelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    k.params.debug.Set(false);
    k.params.debugDeep.Set(false);
    capture.Attach(k);
    KernelOptions& o = k.mesh.options;
    o.metricSize = 1;
    o.surfaceMinSize = 0.5, o.surfaceMaxSize = 4;
    o.volumeMinSize = 0.25, o.volumeMaxSize = 8;
    o.surfaceGradationLog = 0.5;
  }

  Kernel k;
  test::MessageCapture capture;
};

}  // namespace kyt::kernel
