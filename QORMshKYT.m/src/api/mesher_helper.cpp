// The helper of a mesher: the run of a job, the step switches, the version tests, and the
// messages and debug queries through the master kernel.
#include <chrono>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "api/api_message.hpp"
#include "api/helper_block.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"

using Helper = QORIMshKYTCore<0>::helper;
using kyt::api::MesherAccess;
using kyt::kernel::Severity;

Helper::helper(QORIMshKYTCore& mesher) : mesher_(mesher) {}

QORMshStatus Helper::CreateMesh(std::function<void()> f) {
  QORIMshKYTCore<0>::HelperBlock* block = MesherAccess::Block(mesher_);
  if (block == nullptr) return QOR_E_FAIL;
  kyt::kernel::Bridge& master = block->Master();

  // The duration is measured for a failed run too: the host reports what it waited for.
  const auto start = std::chrono::steady_clock::now();
  const auto measure = [&]() noexcept {
    const auto end = std::chrono::steady_clock::now();
    createMeshSeconds_ =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()) / 1e9;
  };
  // Sends the row's message (the sentence, then the exception's text when there is one),
  // empties the queue (a host function that failed may have queued part of its plan; a
  // failed run has discarded its own) and gives the row's status.
  auto fail = [&](const char* sentence, const char* detail, QORMshStatus status) noexcept {
    measure();
    block->workflow.DiscardQueue();
    try {
      std::string text(sentence);
      if (detail != nullptr) text += detail;
      kyt::kernel::SendMessageNoThrow(master, 1, Severity::Error, text);
    } catch (...) {
      kyt::kernel::SendMessageNoThrow(master, 1, Severity::Error, sentence);
    }
    return status;
  };
  try {
    f();
    block->workflow.Run();
    measure();
    if (IsDebug()) {
      kyt::kernel::LogLine(master, 1, "TOTAL time spent in helper::CreateMesh ", createMeshSeconds_, " seconds");
    }
    f = nullptr;
    return QOR_S_OK;
  } catch (const KYTCoreException& e) {
    f = nullptr;
    return fail("A KYT API Exception has been thrown while generating the mesh\n", e.what(), QOR_E_FAIL);
  } catch (const kyt::kernel::BaseException& e) {
    f = nullptr;
    return fail("A KYT Exception has been thrown while generating the mesh\n", e.what(), QOR_E_FAIL);
  } catch (const std::bad_alloc&) {
    f = nullptr;
    return fail("Not enough memory to generate the mesh", nullptr, QOR_E_OUTOFMEMORY);
  } catch (const std::exception& e) {
    f = nullptr;
    return fail("An unknown exception has been thrown while generating the mesh\n", e.what(), QOR_E_FAIL);
  } catch (...) {
    f = nullptr;
    return fail("An unknwon error occurred while generating the mesh", nullptr, QOR_E_FAIL);
  }
}

namespace {

// The switch of the master kernel's block selected by `field`; nothing without a block.
void SetSwitch(const QORIMshKYTCore<0>& mesher, kyt::kernel::OptionalValue<bool> kyt::kernel::UserParams::*field,
               bool value) {
  if (QORIMshKYTCore<0>::HelperBlock* block = MesherAccess::Block(mesher)) (block->Master().params.*field).Set(value);
}

}  // namespace

void Helper::DebugDisableSurfaceInsertion(bool disable) {
  SetSwitch(mesher_, &kyt::kernel::UserParams::debugDisableSurfaceInsertion, disable);
}
void Helper::DebugDisableIdealization(bool disable) {
  SetSwitch(mesher_, &kyt::kernel::UserParams::debugDisableIdealization, disable);
}
void Helper::DebugDisableSurfaceOptimization(bool disable) {
  SetSwitch(mesher_, &kyt::kernel::UserParams::debugDisableSurfaceOptimization, disable);
}
void Helper::DebugDisableVolume(bool disable) { SetSwitch(mesher_, &kyt::kernel::UserParams::debugDisableVolume, disable); }
void Helper::DebugDisableBoundaryLayers(bool disable) {
  SetSwitch(mesher_, &kyt::kernel::UserParams::debugDisableBoundaryLayers, disable);
}
void Helper::DebugDisableRegular(bool disable) { SetSwitch(mesher_, &kyt::kernel::UserParams::debugDisableRegular, disable); }
void Helper::DebugDisableOptimization(bool disable) {
  SetSwitch(mesher_, &kyt::kernel::UserParams::debugDisableOptimization, disable);
}

bool Helper::ExecuteCodeAt(QORMshKYTKernelVersion a) const {
  return static_cast<int>(mesher_.GetKernelVersion()) == static_cast<int>(a);
}
bool Helper::ExecuteCodeFrom(QORMshKYTKernelVersion a) const {
  return static_cast<int>(mesher_.GetKernelVersion()) >= static_cast<int>(a);
}
bool Helper::ExecuteCodeStrictlyFrom(QORMshKYTKernelVersion a) const {
  return static_cast<int>(mesher_.GetKernelVersion()) > static_cast<int>(a);
}
bool Helper::ExecuteCodeBetween(QORMshKYTKernelVersion a, QORMshKYTKernelVersion b) {
  const int v = static_cast<int>(mesher_.GetKernelVersion());
  return static_cast<int>(a) <= v && v < static_cast<int>(b);
}

void Helper::Info(const char* text) const {
  QORIMshKYTCore<0>::HelperBlock* block = MesherAccess::Block(mesher_);
  if (block == nullptr || text == nullptr) return;
  kyt::kernel::LogNoThrow(block->Master(), 1, text);
}

void Helper::Warning(const char* text) const {
  QORIMshKYTCore<0>::HelperBlock* block = MesherAccess::Block(mesher_);
  if (block == nullptr || text == nullptr) return;
  kyt::kernel::SendMessageNoThrow(block->Master(), 1, Severity::Warning, text);
}

void Helper::Error(const char* text) const {
  QORIMshKYTCore<0>::HelperBlock* block = MesherAccess::Block(mesher_);
  if (block == nullptr || text == nullptr) return;
  kyt::kernel::SendMessageNoThrow(block->Master(), 1, Severity::Error, text);
}

void Helper::Message(const QORMshMessage& message) const {
  QORIMshKYTCore<0>::HelperBlock* block = MesherAccess::Block(mesher_);
  if (block == nullptr) return;
  try {
    block->Master().Message(message);
  } catch (...) {
    // The host callback has had the message; only the debug log line (before Init, or a
    // log file that cannot be named) is lost.
  }
}

bool Helper::IsDebug() const { return MesherAccess::Require(mesher_).Master().params.IsDebug(); }

bool Helper::IsDebugDeep() const { return MesherAccess::Require(mesher_).Master().params.IsDebugDeep(); }

const char* Helper::GetDebugPrefix() const {
  return MesherAccess::Require(mesher_).Master().params.debugPrefix.Get("debug prefix").c_str();
}
