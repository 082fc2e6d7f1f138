#pragma once
// The mesh-level mesher of the library, as the host application sees it.
//
// The host builds a QORIMshKYTCore<0>, installs its callbacks, calls Init, sets its
// parameters and imports its inputs, then runs a job with helper::CreateMesh. Every
// operation works on the mesher's private helper block, built by the constructor; a
// mesher whose construction failed has none, and then every operation fails in its own
// way (a failure status, a null result, false, an exception "QORIMshKYTCore is not
// initialized" for the operations that report by exception, nothing sent for the message
// operations) instead of touching the missing state.
#include <cstdint>
#include <functional>

#include "QORMshKYTKernelVersion.h"
#include "host/mesh/callbacks.h"
#include "host/mesh/indices.h"
#include "host/mesh/mesher.h"
#include "host/mesh/records.h"
#include "host/mesh/status.h"

class QORIMshMesh;
class QORMshMessage;

// Marker export: tells a loader that this is the library's own build. Returns 1.
extern "C" int MERIDANT_OKRAVENT_ROQ2_INTERNAL_QORMshKYT();

namespace kyt::api {
struct MesherAccess;
}

template <int N>
class QORIMshKYTCore;

template <>
class QORIMshKYTCore<0> : public QORIMshMesher {
 public:
  class HelperBlock;

  // The operations of a mesher that are not part of its virtual table. A helper works on
  // the helper block of the mesher it was built on; the mesher owns one for itself, and
  // the host may build its own on any mesher.
  class helper {
   public:
    explicit helper(QORIMshKYTCore& mesher);

    // Runs `f` (which plans the steps through the dispatch operations), then the workflow.
    // Returns QOR_S_OK, QOR_E_FAIL or QOR_E_OUTOFMEMORY; every failure is also sent as an
    // error message, and the workflow's queue is empty afterwards.
    QORMshStatus CreateMesh(std::function<void()> f);
    // Seconds taken by the last successful CreateMesh of this helper (1.0 before).
    double GetCreateMeshDuration() const { return createMeshSeconds_; }

    // Plan one step each, from inside the function given to CreateMesh: register the
    // step's algorithms and queue those that the parameters, the constraints and the
    // imports call for. A step can be dispatched once between two Resets (again: "Key
    // already set in factory"). They catch nothing.
    void DispatchCADAlgorithms();
    void DispatchVertexAlgorithms();
    void DispatchSurfaceAlgorithms();
    void DispatchVolumeAlgorithms();

    // Step switches read by the surface and volume plans; true removes the step.
    void DebugDisableSurfaceInsertion(bool disable);
    void DebugDisableIdealization(bool disable);
    void DebugDisableSurfaceOptimization(bool disable);
    void DebugDisableVolume(bool disable);
    void DebugDisableBoundaryLayers(bool disable);
    void DebugDisableRegular(bool disable);
    void DebugDisableOptimization(bool disable);

    // Tests of the public kernel version v that GetKernelVersion answers, as signed
    // numbers: v == a, v >= a, v > a, and a <= v < b.
    bool ExecuteCodeAt(QORMshKYTKernelVersion a) const;
    bool ExecuteCodeFrom(QORMshKYTKernelVersion a) const;
    bool ExecuteCodeStrictlyFrom(QORMshKYTKernelVersion a) const;
    bool ExecuteCodeBetween(QORMshKYTKernelVersion a, QORMshKYTKernelVersion b);

    // Messages through the mesher's master kernel; none of them throws. Info is a level-1
    // line (dropped under minimal verbosity), Warning and Error are never filtered.
    void Info(const char* text) const;
    void Warning(const char* text) const;
    void Error(const char* text) const;
    // Hands the message unchanged to the master kernel's message sink.
    void Message(const QORMshMessage& message) const;

    // The debug settings that Init fixes; before Init they throw "No default for debug"
    // (or "debug deep", "debug prefix"). IsDebug is true in debug or deep-debug mode.
    bool IsDebug() const;
    bool IsDebugDeep() const;
    // Owned by the parameter block; valid until the prefix changes.
    const char* GetDebugPrefix() const;

   private:
    QORIMshKYTCore& mesher_;
    double createMeshSeconds_ = 1.0;
  };

  QORIMshKYTCore();
  ~QORIMshKYTCore() override;
  QORIMshKYTCore(const QORIMshKYTCore&) = delete;
  QORIMshKYTCore& operator=(const QORIMshKYTCore&) = delete;

  // Slots 3 and 4: a null function is refused (QOR_E_FAIL) and the previous callback stays.
  QORMshStatus SetInterruptCallback(QORMshInterruptCallback callback, void* userData) override;
  QORMshStatus SetMessageCallback(QORMshMessageCallback callback, void* userData) override;
  // Slot 7: replays a recorded session from `directory` into this mesher. Failures are
  // written to the standard error stream.
  QORMshStatus InitWithReplay(const char* directory) override;
  // Slot 8 returns null and sends nothing; slots 9 and 10 report that the result must be
  // obtained through the helper's exports, and return null.
  QORIMshMesh* GetMesh(QORIMshMesh* mesh, QORMshTag tag, QORMshElement::Orientation orientation) override;
  QORIMshMesh* GetMesh(QORIMshMesh* mesh) override;
  QORIMshMesh* GetMesh(QORIMshMesh* mesh, QORMshTag tag) override;

  // Applies the environment overrides and the defaults (debug settings, public kernel
  // version 4 unless the environment forces one, verbosity, new wrap). QOR_S_OK or
  // QOR_E_FAIL; may be called again.
  QORMshStatus Init();

  // Empties the algorithm registry and the master kernel's imports; returns 0.
  QORMshStatus Reset();
  // Frees the rebuildable working memory of the master kernel.
  void Sleep();

  // Stores the internal number of a public version, unless the environment enforces one;
  // a value outside the enumeration is reported and changes nothing.
  void SetKernelVersion(QORMshKYTKernelVersion version);
  // Throws "No default for version" before Init; an internal number without a public
  // version (forced by the environment) is reported and answers 0.
  QORMshKYTKernelVersion GetKernelVersion() const;
  // The stable identifiers of the public versions, both ways. Unknown values are
  // reported and answer the identifier 1 and the version 0.
  unsigned int ConvertKernelVersionToUniqueID(QORMshKYTKernelVersion version) const;
  QORMshKYTKernelVersion ConvertUniqueIDToKernelVersion(unsigned int id) const;

  // What the kernel calls through the callback pairs until the host installs its own:
  // they forward to the mesher's MessageCallback and InterruptCallback (slots 1 and 2).
  // `mesher` is the QORIMshKYTCore<0>; a null argument answers QOR_E_FAIL.
  static QORMshStatus MessageTrampoline(const QORMshMessage* message, void* mesher);
  static QORMshStatus InterruptTrampoline(std::int32_t& status, void* mesher);

 protected:
  // The helper block, or null after a failed construction.
  HelperBlock* Block() const noexcept { return block_; }
  // The same, throwing KYTCoreException "QORIMshKYTCore is not initialized" when null.
  HelperBlock& RequireBlock() const;
  helper* OwnHelper() const noexcept { return helper_; }

 private:
  friend struct kyt::api::MesherAccess;

  HelperBlock* block_ = nullptr;
  helper* helper_ = nullptr;
};
