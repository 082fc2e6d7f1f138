#pragma once
// What the CAD step's tests share: a scheduler whose main kernel sends its messages to a
// capture, and a main kernel given a recording surface mesher.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cad/create_hpn_mesh.hpp"
#include "engine/scheduler.hpp"
#include "host/tarnvelt/brimsol_query.h"
#include "support/message_capture.hpp"

namespace kyt::cad::cadtest {

using Sched = kernel::MainScheduler;
using kyt::test::MessageCapture;
using tarnvelt_brimsol::RecordedCall;
using tarnvelt_brimsol::Recorder;
using tarnvelt_brimsol::ScriptedMessage;

// A scheduler whose main kernel sends its messages to a capture, debug off.
struct CapturedScheduler {
  Sched scheduler;
  MessageCapture capture;
  CapturedScheduler() {
    Main().params.debug.Set(false);
    Main().params.debugDeep.Set(false);
    capture.Attach(Main());
  }
  kernel::Bridge& Main() { return scheduler.MainKernel(); }
  bool Logged(const std::string& text) const {
    for (const std::string& d : capture.Descriptions()) {
      if (d.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// The main kernel with a tarnvelt context that records (its CAD description empty), the
// internal version 6 and the volume sizes 0.1 and 0.5. The kernel owns the context and the
// CAD description: an algorithm made on the scheduler must go before the fixture.
struct RecordingCad : CapturedScheduler {
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  RecordingCad() {
    kernel::Bridge& main = Main();
    main.params.version.Set(6);
    main.params.volumeMinSize.Set(0.1);
    main.params.volumeMaxSize.Set(0.5);
    main.tarnveltContext = tarnvelt_context_new();
    tarnvelt_brimsol::SetRecorder(main.tarnveltContext, recorder);
    main.tarnveltCad = tarnvelt_cad_new(main.tarnveltContext);
  }
  // The recorded calls whose function is `name`.
  std::vector<RecordedCall> CallsOf(const std::string& name) const {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : recorder->calls) {
      if (c.function == name) out.push_back(c);
    }
    return out;
  }
  std::vector<std::string> Functions() const {
    std::vector<std::string> out;
    for (const RecordedCall& c : recorder->calls) out.push_back(c.function);
    return out;
  }
};

// The step with its three operations run one by one on the main kernel.
struct ObservedStep : CreateHPNMesh<Sched> {
  using CreateHPNMesh<Sched>::CreateHPNMesh;
  SurfaceMesherState& MutableState() { return state_; }
};

// The message of an exception, for the exact-text checks.
template <class Body>
std::string FailureOf(Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace kyt::cad::cadtest
