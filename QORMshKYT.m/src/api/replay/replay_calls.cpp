// The seven calls a record can replay, registered by the mesher's constructor on its own
// record and bound to that mesher: the two imports take the containers and meshes that
// the replay driver loaded, by the numbers the record gave them.
#include <stdexcept>

#include "api/api_message.hpp"
#include "api/helper_block.hpp"
#include "foundation/diagnostics/log.hpp"
#include "host/geometry/topology.h"
#include "host/mesh/mesh.h"

void kyt::api::RegisterReplayCalls(QORIMshKYTCore<0>& mesher) {
  QORIMshKYTCore<0>::HelperBlock& block = MesherAccess::Require(mesher);
  QORMshReplay& record = block.recorder;
  QORIMshKYTCore<0>* const self = &mesher;
  // The mesher's own helper: the constructor builds it before registering.
  const auto own = [self]() -> QORIMshKYTCore<0>::helper& {
    QORIMshKYTCore<0>::helper* helper = MesherAccess::OwnHelper(*self);
    if (helper == nullptr) throw std::runtime_error("QORIMshKYTCore is not initialized");
    return *helper;
  };

  record.Register("QORIMshKYTCore::helper::ImportMesh", [self, own](unsigned int index) {
    const QORMshMesh* mesh = MesherAccess::Require(*self).recorder.FindLoadedMesh(index);
    if (mesh == nullptr) throw std::runtime_error("Cannot import empty QORIMshMesh");
    own().ImportMesh(*mesh);
  });
  record.Register("QORIMshKYTCore::helper::ImportBody", [self, own](unsigned int tag, unsigned int container) {
    const QORBody* body = MesherAccess::Require(*self).recorder.FindLoadedBody(container, tag);
    if (body == nullptr) throw std::runtime_error("Cannot import empty QORBody");
    own().ImportBody(*body);
  });
  record.Register("QORIMshKYTCore::Init", [self]() { static_cast<void>(self->Init()); });
  record.Register("QORIMshKYTCore::SetMaxNumberOfProcesses",
                  [self](unsigned int processes) { self->SetMaxNumberOfProcesses(processes); });
  record.Register("QORIMshKYTCore::SetVerbose", [self](QORMshKYTVerbose verbose) { self->SetVerbose(verbose); });
  record.Register("QORIMshKYTCore::SetKernelVersion",
                  [self](QORMshKYTKernelVersion version) { self->SetKernelVersion(version); });
  record.Register("QORIMshKYTCore::SetSurfaceGradation",
                  [self](double gradation) { self->SetSurfaceGradation(gradation); });

  kyt::kernel::Bridge* master = &block.Master();
  record.SetWarningSink([master](const char* text) {
    kyt::kernel::SendMessageNoThrow(*master, 1, kyt::kernel::Severity::Warning, text);
  });
}
