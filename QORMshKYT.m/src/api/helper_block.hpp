#pragma once
// The private state of a mesher: everything the library keeps between two calls of the
// host. Members are built in the order written and destroyed in the reverse order: the
// identifier tables first, then the overrides, the workflow (its registry, then its
// queued algorithms), the scheduler (workers joined, then their kernels, the master last),
// the recorder, and last the polyhedral exporter.
#include <memory>
#include <unordered_map>

#include "QORIMshKYTCore.h"
#include "api/environment_overrides.hpp"
#include "api/replay/replay_recorder.hpp"
#include "bridge/bridge.hpp"
#include "cad/output/poly_body.hpp"
#include "engine/scheduler.hpp"
#include "engine/workflow.hpp"

class QORIMshKYTCore<0>::HelperBlock {
 public:
  using Sched = kyt::kernel::MainScheduler;

  // Builds every member, then reads the environment overrides; an exception (a forced
  // kernel version that is no number) destroys what was built and passes.
  HelperBlock();
  HelperBlock(const HelperBlock&) = delete;
  HelperBlock& operator=(const HelperBlock&) = delete;

  kyt::kernel::Bridge& Master() { return scheduler.MainKernel(); }

  std::unique_ptr<kyt::cad::PolyBody> polyBody;  // the last polyhedral export, if any
  QORMshReplay recorder{"QORIMshKYTCore"};
  Sched scheduler;  // its driver holds the master kernel, process 1
  kyt::kernel::Workflow<Sched> workflow{scheduler};
  kyt::kernel::EnvironmentOverrides overrides;
  // Public kernel version <-> stable identifier.
  std::unordered_map<int, unsigned int> versionToId;
  std::unordered_map<unsigned int, int> idToVersion;
};

namespace kyt::api {

// Reaches the private state of a mesher from the library's own code and its tests.
struct MesherAccess {
  static QORIMshKYTCore<0>::HelperBlock* Block(const QORIMshKYTCore<0>& mesher) { return mesher.block_; }
  static QORIMshKYTCore<0>::HelperBlock& Require(const QORIMshKYTCore<0>& mesher) { return mesher.RequireBlock(); }
  static QORIMshKYTCore<0>::helper* OwnHelper(const QORIMshKYTCore<0>& mesher) { return mesher.helper_; }
};

// Registers on the mesher's record the seven calls a record can replay, bound to this
// mesher, and the record's warning sink (the master kernel). Called by the constructor once
// the helper block and the mesher's helper exist.
void RegisterReplayCalls(QORIMshKYTCore<0>& mesher);

// The body shared by the GetMesh slots that cannot answer: results come from the helper's
// exports. Sends "Inconsistent KYT-Toolkits linkage" (code 1) when there is a block, and
// returns null.
QORIMshMesh* InconsistentLinkage(QORIMshKYTCore<0>::HelperBlock* block) noexcept;

}  // namespace kyt::api
