// The fill task of "Volume-Regular": how the fill's code ends the step, and the version
// it needs.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "foundation/diagnostics/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/regular_step.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;

// The capture is declared after the kernel it attaches to, so it is destroyed first, while that
// kernel still exists. The version is left for each test to set or unset.
struct StepKernel {
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  test::MessageCapture capture;
  StepKernel() {
    capture.Attach(*kernel);
    test::BuildCubeFiveTets(*kernel);
    kernel->mesh.options.metricSize = 1;
  }
  // Compares whole texts, so a longer message that merely contains the warning is not counted.
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& t : capture.TextsOf("")) n += t == text ? 1 : 0;
    return n;
  }
};

// Code 0 returns normally, -5 becomes std::bad_alloc, and both 3 and -7 end in a warning, which
// shows that a negative code alone does not throw.
TEST(RegularFillTask, TheFillsCodeDecidesHowTheStepGoesOn) {
  struct Case {
    int version;
    int code;
    bool throwsOutOfMemory;
    const char* warning;
  };
  const Case cases[] = {
      {6, 0, false, nullptr},
      {5, 0, false, nullptr},
      {6, -5, true, nullptr},
      {6, 3, false, "Regular filling ended early (code 3)"},
      {5, -7, false, "Regular filling ended early (code -7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    StepKernel s;
    s.kernel->params.version.Set(c.version);
    int calls = 0;
    Regular::RegularContext seen;
    // Replaces the fill: it counts the call, copies the context so that it can be inspected after
    // the task has returned or thrown, and hands back the planted code.
    auto insert = [&](const Regular::RegularContext& context) {
      ++calls;
      seen = context;
      return c.code;
    };
    if (c.throwsOutOfMemory) {
      EXPECT_THROW(Regular::FillTask(*s.kernel, false, insert), std::bad_alloc);
    } else {
      EXPECT_NO_THROW(Regular::FillTask(*s.kernel, false, insert));
    }
    // These checks run for the throwing row as well: the fill is called once, with the kernel and
    // its three stamps, before its code is judged.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.kernel, s.kernel.get());
    EXPECT_EQ(seen.inside, s.kernel->mesh.insideStamp);
    EXPECT_EQ(seen.spare, s.kernel->mesh.middleStamp);
    EXPECT_EQ(seen.closed, s.kernel->mesh.outsideStamp);
    if (c.warning != nullptr) {
      EXPECT_EQ(s.Count(c.warning), 1);
    }
    for (int v = 1; v <= s.kernel->mesh.vertexCount; ++v) {
      // Masking tests this one bit and leaves the other vertex flags free.
      EXPECT_EQ(s.kernel->mesh.vertexFlags[v - 1] & kernel::kVertexUntouched, 0) << "no constraint, no mark";
    }
  }
}

TEST(RegularFillTask, AnUnsetVersionIsRefused) {
  StepKernel s;
  s.kernel->params.version.Unset();
  int calls = 0;
  try {
    // The comma expression counts the call and returns 0, so a fill that was wrongly reached would
    // look successful and end at ADD_FAILURE.
    Regular::FillTask(*s.kernel, false, [&](const Regular::RegularContext&) { return ++calls, 0; });
    ADD_FAILURE() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for version"), std::string::npos) << e.what();
  }
  // The refusal has to come before the fill is called, not after it.
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kyt::volume
