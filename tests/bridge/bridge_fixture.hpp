#pragma once
// A master kernel as the bridge tests use it: process 1, "debug" and "debug deep" off, its
// messages captured; with debug deep switched on, the kernel's log file goes to a scratch
// directory. Host entities come from the stand-ins: an exact factory to make cells in,
// and polyhedral bodies released with the fixture.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "host/geometry/geometry.h"
#include "host/mesh/mesh.h"
#include "host/polyhedral/poly_builders.h"
#include "support/message_capture.hpp"

namespace kyt::kernel {
// Readable failures: gtest finds these by argument lookup.
inline void PrintTo(const Handle<int>& h, std::ostream* os) { *os << "handle " << h.id; }
inline void PrintTo(const SidedHandle& s, std::ostream* os) { *os << "(" << s.handle.id << ", " << s.side << ")"; }
}  // namespace kyt::kernel

namespace kyt::kernel::test {

// The text an exception of kind E carries for `text`.
template <class E>
std::string What(const std::string& text) {
  return std::string(E::kTag) + " : " + text;
}

// Runs `call`, expecting an exception of kind E with exactly `text` after its tag.
template <class E>
void ExpectThrows(const std::function<void()>& call, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "no exception, expected " << text;
  } catch (const E& e) {
    EXPECT_EQ(e.what(), What<E>(text));
  } catch (const std::exception& e) {
    ADD_FAILURE() << "another exception: " << e.what() << ", expected " << text;
  }
}

// A pointer as the log lines write it.
inline std::string Ptr(const void* p) {
  std::ostringstream out;
  out << p;
  return out.str();
}

struct PolyBodyRelease {
  void operator()(QORPolyBody* body) const { body->Release(); }
};
using PolyBodyPtr = std::unique_ptr<QORPolyBody, PolyBodyRelease>;

class BridgeFixture : public ::testing::Test {
 protected:
  BridgeFixture() : scratch_("bridge") {
    KernelMesh::PushProcessId(b, 1);
    b.params.debug.Set(false);
    b.params.debugDeep.Set(false);
    b.params.debugPrefix.Set(scratch_.Prefix("run"));
    capture.Attach(b);
  }

  // Debug deep on, every level passing, nothing captured yet.
  void DebugDeepOn() {
    b.params.debugDeep.Set(true);
    b.params.verbose.Set(kVerboseMaximal);
    capture.Clear();
  }

  // The captured lines without their "pid - 1 : " prefix.
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const std::string& d : capture.Descriptions()) {
      const std::string prefix = "pid - 1 : ";
      out.push_back(d.rfind(prefix, 0) == 0 ? d.substr(prefix.size()) : d);
    }
    return out;
  }

  Handle<int> Next() { return Handle<int>{b.NextHandle()}; }

  QORPolyBody* Tetrahedron() {
    polyBodies_.emplace_back(QORPolyBuilders::MakeTetrahedron());
    return polyBodies_.back().get();
  }

  Bridge b;
  kyt::test::MessageCapture capture;
  QORGeoFactory factory;

 private:
  kyt::test::ScratchDirectory scratch_;
  std::vector<PolyBodyPtr> polyBodies_;
};

}  // namespace kyt::kernel::test
