// The four dispatch operations of the helper: each builds its step's dispatcher on the
// mesher's workflow, runs the step's plan on the master kernel and destroys the
// dispatcher, also when the plan throws.
#include "api/helper_block.hpp"
#include "engine/cad_dispatcher.hpp"
#include "engine/surface_dispatcher.hpp"
#include "engine/vertex_dispatcher.hpp"
#include "engine/volume_dispatcher.hpp"

using Helper = QORIMshKYTCore<0>::helper;
using Block = QORIMshKYTCore<0>::HelperBlock;
using kyt::api::MesherAccess;

namespace {

template <template <class> class Dispatcher>
void DispatchStep(const QORIMshKYTCore<0>& mesher) {
  Block& block = MesherAccess::Require(mesher);
  Dispatcher<Block::Sched> dispatcher(block.workflow);
  dispatcher.Dispatch(block.Master(), block.scheduler);
}

}  // namespace

void Helper::DispatchCADAlgorithms() { DispatchStep<kyt::cad::Dispatcher>(mesher_); }
void Helper::DispatchVertexAlgorithms() { DispatchStep<kyt::vertex::Dispatcher>(mesher_); }
void Helper::DispatchSurfaceAlgorithms() { DispatchStep<kyt::surface::Dispatcher>(mesher_); }
void Helper::DispatchVolumeAlgorithms() { DispatchStep<kyt::volume::Dispatcher>(mesher_); }
