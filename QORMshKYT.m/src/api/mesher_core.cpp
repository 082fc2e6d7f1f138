// The mesh-level mesher: construction and destruction of its helper block, Init and
// InitWithReplay, the callback trampolines and setters, the mesh-level GetMesh slots, Reset
// and Sleep.
#include <exception>
#include <stdexcept>
#include <iostream>
#include <string>

#include "api/api_message.hpp"
#include "api/helper_block.hpp"
#include "api/kernel_versions.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "host/mesh/message.h"

using kyt::kernel::Bridge;
using kyt::kernel::Severity;

// C linkage gives the symbol an unmangled name, so it can be looked up by that name.
extern "C" int MERIDANT_OKRAVENT_ROQ2_INTERNAL_QORMshKYT() { return 1; }

QORIMshKYTCore<0>::HelperBlock::HelperBlock() {
  kyt::kernel::FillKernelVersionIds(versionToId, idToVersion);
  // The environment is read once for each mesher. Init and the setters consult this stored copy,
  // so a variable changed later has no effect on a mesher that already exists.
  overrides = kyt::kernel::EnvironmentOverrides::Read();
}

QORIMshKYTCore<0>::QORIMshKYTCore() {
  try {
    block_ = new HelperBlock();
    helper_ = new helper(*this);
    kyt::kernel::UserParams& params = block_->Master().params;
    // Until a caller sets its own callback, messages and interrupt queries come back to this
    // object. The kernel then holds its address, so the mesher must stay where it is for as long
    // as the block is in use.
    params.messageCallback = &MessageTrampoline;
    params.messageUserData = this;
    params.interruptCallback = &InterruptTrampoline;
    params.interruptUserData = this;
    // Comes last, when the block and the helper both exist.
    kyt::api::RegisterReplayCalls(*this);
  } catch (const std::exception& e) {
    // No message channel can be relied on yet, so the text goes to stderr. The exception stops
    // here and both pointers end up null, which Init reports as QOR_E_FAIL and RequireBlock as an
    // exception.
    std::cerr << "QORIMshKYTCore fatal error : " << e.what() << '\n';
    delete block_;
    block_ = nullptr;
    delete helper_;
    helper_ = nullptr;
  } catch (...) {
    std::cerr << "QORIMshKYTCore unknown fatal error" << '\n';
  }
}

QORIMshKYTCore<0>::~QORIMshKYTCore() {
  // Either pointer may be null after a failed construction, which delete accepts.
  delete block_;
  delete helper_;
  block_ = nullptr;
  helper_ = nullptr;
}

QORIMshKYTCore<0>::HelperBlock& QORIMshKYTCore<0>::RequireBlock() const {
  // For callers that have no status with which to report a missing block. Init and the callback
  // setters test block_ themselves and return QOR_E_FAIL instead.
  if (block_ == nullptr) throw KYTCoreException("QORIMshKYTCore is not initialized");
  return *block_;
}

QORMshStatus QORIMshKYTCore<0>::Init() {
  if (block_ == nullptr || helper_ == nullptr) {
    std::cerr << "QORIMshKYTCore init fatal error" << '\n';
    return QOR_E_FAIL;
  }
  HelperBlock& block = *block_;
  Bridge& master = block.Master();
  const kyt::kernel::EnvironmentOverrides& forced = block.overrides;

  // The debug settings decide where messages go, so their failures go to stderr.
  try {
    kyt::kernel::UserParams& params = master.params;
    // Every Init writes all three settings, so values left by an earlier run do not survive.
    // Without overrides they become false, false and "undefined".
    params.debug.Set(forced.debug.value_or(false));
    params.debugDeep.Set(forced.debugDeep.value_or(false));
    params.debugPrefix.Set(forced.debugPrefix.value_or("undefined"));
    // Logged only after all three are set, since the log itself depends on them.
    if (forced.debug) kyt::kernel::Log(master, 1, "Debug was enforced");
    if (forced.debugDeep) kyt::kernel::Log(master, 1, "DebugDeep was enforced");
    if (forced.debugPrefix) kyt::kernel::Log(master, 1, "DebugPrefix was enforced");
  } catch (const std::exception& e) {
    std::cerr << "QORIMshKYTCore debug env error : " << e.what() << '\n';
    return QOR_E_FAIL;
  } catch (...) {
    std::cerr << "QORIMshKYTCore unknown debug env error" << '\n';
    return QOR_E_FAIL;
  }

  try {
    if (forced.kernelVersion) {
      kyt::kernel::Log(master, 1, "KernelVersion was enforced");
      try {
        master.params.version.Set(*forced.kernelVersion);  // unchecked, as the user forced it
      } catch (...) {
        // Reported, but not fatal: Init goes on, and the run does not fail at this point because
        // of the forced value.
        kyt::kernel::SendMessageNoThrow(master, 1, Severity::Error, "Could not set a corresponding kernel version");
      }
    } else {
      // The default when nothing is forced. The CAD-level Init runs after this and may choose
      // another version from its configuration.
      SetKernelVersion(QORMshKYTKernelVersion4);
    }
    if (forced.verbose) {
      kyt::kernel::Log(master, 1, "SetVerbose was enforced");
      // Stored directly in the field, without the list of accepted values that SetVerbose applies.
      master.params.verbose.Set(*forced.verbose);
    }
    if (forced.newWrap) {
      kyt::kernel::Log(master, 1, "NewWrap mode was enforced");
      master.params.newWrap.Set(true);
    }
    if (helper_->IsDebug()) {
      // With the default prefix, the name passed on is "undefined_core". Recording starts after
      // the settings above, so the first call this Init records is Init itself.
      block.recorder.StartRecording(std::string(helper_->GetDebugPrefix()) + "_core", ".KYTReplay");
    }
    // Record asks for a guard on the same recorder, so the guard is made first; it lives until
    // Init returns.
    const QORMshReplay::CallGuard guard(block.recorder);
    block.recorder.Record(guard, "QORIMshKYTCore::Init");
    return QOR_S_OK;
  } catch (const std::exception& e) {
    kyt::kernel::SendMessageNoThrow(master, 1, Severity::Error, "An error occurred while initializing QORIMshKYTCore");
    kyt::kernel::SendMessageNoThrow(master, 1, Severity::Error, e.what());
  } catch (...) {
    kyt::kernel::SendMessageNoThrow(master, 1, Severity::Error, "QORIMshKYTCore unknown error");
  }
  return QOR_E_FAIL;
}

QORMshStatus QORIMshKYTCore<0>::InitWithReplay(const char* directory) {
  if (block_ == nullptr || helper_ == nullptr) {
    std::cerr << "QORIMshKYTCore init fatal error" << '\n';
    return QOR_E_FAIL;
  }
  HelperBlock& block = *block_;
  // The replayed calls must neither record nor write debug files.
  block.Master().params.debug.Set(false);
  block.Master().params.debugDeep.Set(false);
  QORMshReplay& record = block.recorder;
  // While the record is read and replayed, a replayed Init must not start recording into
  // it (a forced debug prefix may name it).
  struct ReplayScope {
    QORMshReplay& record;
    // Runs on return and on an exception alike, so a failed replay does not leave the directory
    // set and affect a later Init.
    ~ReplayScope() { record.SetReplayDirectory({}); }
  };
  try {
    // Thrown rather than returned so that it takes the same path as a failed replay: a text on
    // stderr and QOR_E_FAIL.
    if (directory == nullptr) throw std::invalid_argument("no replay directory given");
    // A record made by another toolkit is not an error. The call succeeds with nothing loaded or
    // replayed, so QOR_S_OK alone does not prove that a replay took place.
    if (QORMshReplay::ReadToolkitName(directory) != record.GetToolkitName()) return QOR_S_OK;
    const ReplayScope scope{record};
    // Must be set before Load and Replay, which may call Init again on this mesher.
    record.SetReplayDirectory(directory);
    record.Load(directory, *this);
    record.Replay(*this);
    return QOR_S_OK;
  } catch (const std::exception& e) {
    std::cerr << "An exception has been thrown while replaying .KYTReplay" << '\n' << e.what() << '\n';
  } catch (...) {
    std::cerr << "An unknown exception has been thrown while replaying .KYTReplay" << '\n';
  }
  return QOR_E_FAIL;
}

QORMshStatus QORIMshKYTCore<0>::MessageTrampoline(const QORMshMessage* message, void* mesher) {
  if (message == nullptr || mesher == nullptr) return QOR_E_FAIL;
  // The kernel knows only a plain function and a void pointer. The constructor stored `this` as a
  // QORIMshKYTCore<0>*, so the cast must name that same type to give the object back.
  static_cast<const QORIMshKYTCore<0>*>(mesher)->MessageCallback(*message);
  return QOR_S_OK;
}

QORMshStatus QORIMshKYTCore<0>::InterruptTrampoline(std::int32_t& status, void* mesher) {
  if (mesher == nullptr) return QOR_E_FAIL;
  // On failure `status` is left untouched, so the caller has to check the returned status first.
  status = static_cast<const QORIMshKYTCore<0>*>(mesher)->InterruptCallback();
  return QOR_S_OK;
}

QORMshStatus QORIMshKYTCore<0>::SetInterruptCallback(QORMshInterruptCallback callback, void* userData) {
  // A null callback is refused and the present one stays, so this call cannot switch interrupts
  // off.
  if (block_ == nullptr || callback == nullptr) return QOR_E_FAIL;
  kyt::kernel::UserParams& params = block_->Master().params;
  // Function and data are replaced together: the default trampoline would take foreign user data
  // for a mesher. From here on the mesher's own InterruptCallback is no longer asked.
  params.interruptCallback = callback;
  params.interruptUserData = userData;
  return QOR_S_OK;
}

QORMshStatus QORIMshKYTCore<0>::SetMessageCallback(QORMshMessageCallback callback, void* userData) {
  if (block_ == nullptr || callback == nullptr) return QOR_E_FAIL;
  kyt::kernel::UserParams& params = block_->Master().params;
  // Replaces the trampoline, so messages stop reaching the mesher's own MessageCallback. The user
  // data may be null; it is handed over as given.
  params.messageCallback = callback;
  params.messageUserData = userData;
  return QOR_S_OK;
}

// Returns null without a message, unlike the two overloads below.
QORIMshMesh* QORIMshKYTCore<0>::GetMesh(QORIMshMesh*, QORMshTag, QORMshElement::Orientation) { return nullptr; }

// Shared by the mesh-level and the CAD-level overloads. With no block there is nowhere to send the
// message, so the caller just gets null.
QORIMshMesh* kyt::api::InconsistentLinkage(QORIMshKYTCore<0>::HelperBlock* block) noexcept {
  if (block != nullptr) {
    kyt::kernel::SendMessageNoThrow(block->Master(), 1, Severity::Error, "Inconsistent KYT-Toolkits linkage");
  }
  return nullptr;
}

QORIMshMesh* QORIMshKYTCore<0>::GetMesh(QORIMshMesh*) { return kyt::api::InconsistentLinkage(block_); }

QORIMshMesh* QORIMshKYTCore<0>::GetMesh(QORIMshMesh*, QORMshTag) { return kyt::api::InconsistentLinkage(block_); }

QORMshStatus QORIMshKYTCore<0>::Reset() {
  // Throws KYTCoreException when construction failed, though the method returns a status.
  HelperBlock& block = RequireBlock();
  block.workflow.Reset();
  // Noted only after the workflow has been reset, so a reset that throws is not noted.
  block.recorder.NoteReset();
  return QOR_S_OK;
}

// Has no status to return, so a missing block shows only as the exception from RequireBlock.
void QORIMshKYTCore<0>::Sleep() { RequireBlock().workflow.Sleep(); }
