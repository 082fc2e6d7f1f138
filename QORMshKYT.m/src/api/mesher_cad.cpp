// The CAD-level mesher: its record, the choice of the kernel version from a host software
// configuration, and the CAD-level GetMesh slots.
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "QORIMshKYT.h"
#include "api/helper_block.hpp"
#include "foundation/diagnostics/log.hpp"
#include "host/geometry/geometry.h"

namespace {

// One release level of the modeler and the public version it selects.
struct ReleaseLevel {
  // A reference, so a ReleaseLevel must not outlive the level it is bound to.
  const short& level;
  const char* name;
  QORMshKYTKernelVersion version;
};

}  // namespace

// The base constructor has run by now and made the helper, unless it failed. No exception leaves
// the body: a failure is reported if there is a helper, and Init later refuses to work without the
// record.
QORIMshKYT<0>::QORIMshKYT() {
  try {
    cad_ = new CadRecord{nullptr, Block(), 0, 0};
  } catch (const std::bad_alloc&) {
    if (OwnHelper() != nullptr) OwnHelper()->Error("Not enough memory to initialize internal data");
  } catch (...) {
    if (OwnHelper() != nullptr) OwnHelper()->Error("QORMshKYT could not be created");
  }
}

QORIMshKYT<0>::~QORIMshKYT() {
  // Gives back the reference that Init took with AddRef. This must come before the record goes, as
  // the record holds the only pointer to it here.
  if (cad_ != nullptr && cad_->configuration != nullptr) cad_->configuration->Release();
  delete cad_;
  cad_ = nullptr;
}

// Passing null does not drop a configuration given earlier: the one held is used again to choose
// the version.
QORMshStatus QORIMshKYT<0>::Init() { return Init(nullptr); }

QORMshStatus QORIMshKYT<0>::Init(QORSoftwareConfiguration* configuration) {
  // The base goes first because it sets the debug settings that the messages below depend on, and
  // a default kernel version that the choice below may replace.
  const QORMshStatus status = QORIMshKYTCore<0>::Init();
  if (status != QOR_S_OK) return status;
  helper& h = *OwnHelper();  // Init has succeeded, so there is one
  if (cad_ == nullptr) {
    h.Error("QORIMshKYT init fatal error");
    return QOR_E_FAIL;
  }
  try {
    if (configuration != nullptr) {
      // The new reference first: the configuration held may be this one.
      configuration->AddRef();
      if (cad_->configuration != nullptr) cad_->configuration->Release();
      cad_->configuration = configuration;
    }
    // With no configuration now or from an earlier call, the version set by the base Init stands.
    if (cad_->configuration == nullptr) return QOR_S_OK;
    h.Info("QORSoftware configuration provided");

    // Both levels are stored in the record before the choice, because the lambda below reads them
    // from there.
    cad_->configurationLevel = GetVDNLevel(cad_->configuration, "QORMshKYT::Init");
    cad_->modelerLevel = GetWQBVDNLevel();
    h.Info(("ConfigLevel : " + std::to_string(cad_->configurationLevel)).c_str());
    h.Info(("WQBLevel : " + std::to_string(cad_->modelerLevel)).c_str());

    // Ordered from newest to oldest. The choice below uses the indices 0 to 3, so a new row or
    // another order means changing those tests too.
    const ReleaseLevel releases[] = {
        {QORVDNVersionLevel_QORMshKYT_LevelD, "V_LevelD_25092025", QORMshKYTKernelVersion5},
        {QORVDNVersionLevel_QORMshKYT_LevelC, "V_LevelC_24092025", QORMshKYTKernelVersion4},
        {QORVDNVersionLevel_QORMshKYT_LevelB, "V_LevelB_05032025", QORMshKYTKernelVersion3},
        {QORVDNVersionLevel_QORMshKYT_LevelA, "V_LevelA_27012025", QORMshKYTKernelVersion2},
    };
    if (h.IsDebug()) {
      for (const ReleaseLevel& r : releases) kyt::kernel::LogVersionLevel(Block()->Master(), r.level, r.name);
    }

    // A level applies when neither the configuration nor the running modeler is older.
    const auto applies = [&](short level) {
      // The lower of the two levels decides. If a release needs 10, say, a configuration at 12
      // with a modeler at 9 does not get it.
      return level <= cad_->configurationLevel && level <= cad_->modelerLevel;
    };
    const ReleaseLevel* chosen = nullptr;
    // The newest release is tried first and the first match wins; in the opposite order, a recent
    // configuration would stop at the oldest release it satisfies.
    if (applies(releases[0].level)) {
      chosen = &releases[0];
    } else if (applies(releases[1].level)) {
      chosen = &releases[1];
    } else if (applies(QORVDNVersionLevel_PolyCavityExtract_InternalGapSizeReady_V1) || applies(releases[2].level)) {
      // Two separate levels lead here, and either one is enough to select QORMshKYTKernelVersion3.
      chosen = &releases[2];
    } else if (applies(releases[3].level)) {
      chosen = &releases[3];
    }
    if (chosen != nullptr) {
      h.Info((std::string("QORSoftwareConfiguration to ") + chosen->name).c_str());
      SetKernelVersion(chosen->version);
    } else {
      h.Info("Redirecting to first V_LevelA_27012025");
      // A configuration older than every level gets the same version as LevelA. That is lower than
      // the QORMshKYTKernelVersion4 the base Init sets when no version is forced, so giving an old
      // configuration differs from giving none.
      SetKernelVersion(QORMshKYTKernelVersion2);
    }
    return QOR_S_OK;
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler has to stand first to give the
    // out-of-memory status. The two handlers after it fall through to QOR_E_FAIL.
    h.Error("Not enough memory to initialize internal data");
    return QOR_E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    h.Error("An error occurred while initializing QORMshKYT");
    h.Error(e.what());
  } catch (...) {
    h.Error("An unknown error occurred while initializing QORMshKYT");
  }
  return QOR_E_FAIL;
}

// These overloads build no mesh. Each one reports an error through the mesher's block and returns
// null, so a caller who gets null here finds the reason in the message callback.
QORIMshMesh* QORIMshKYT<0>::GetMesh(QORBody*) { return kyt::api::InconsistentLinkage(Block()); }
QORIMshMesh* QORIMshKYT<0>::GetMesh(QORVolume*) { return kyt::api::InconsistentLinkage(Block()); }
QORIMshMesh* QORIMshKYT<0>::GetMesh(QORFace*) { return kyt::api::InconsistentLinkage(Block()); }
QORIMshMesh* QORIMshKYT<0>::GetMesh(QOREdge*) { return kyt::api::InconsistentLinkage(Block()); }
QORIMshMesh* QORIMshKYT<0>::GetMesh(QORVertex*) { return kyt::api::InconsistentLinkage(Block()); }
QORIMshMesh* QORIMshKYT<0>::GetMesh(QORIMshMesh*, QORMshTopoDomainIndex) { return kyt::api::InconsistentLinkage(Block()); }
QORIMshMesh* QORIMshKYT<0>::GetMesh(QORIMshMesh*, QORMshTopoFaceIndex) { return kyt::api::InconsistentLinkage(Block()); }
QORIMshMesh* QORIMshKYT<0>::GetMesh(QORIMshMesh*, QORMshTopoEdgeIndex) { return kyt::api::InconsistentLinkage(Block()); }
QORIMshMesh* QORIMshKYT<0>::GetMesh(QORIMshMesh*, QORMshTopoVertexIndex) { return kyt::api::InconsistentLinkage(Block()); }
QORIMshMesh* QORIMshKYT<0>::GetMesh(const QORListValQORMshTag&, const QORListValQORMshOrientation&) {
  return kyt::api::InconsistentLinkage(Block());
}
QORIMshMesh* QORIMshKYT<0>::GetMesh(const QORListPtrQORFace&, const QORRawCollint&) {
  return kyt::api::InconsistentLinkage(Block());
}
