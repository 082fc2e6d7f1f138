#pragma once
// The layer driver: the boundary layers grown on the master kernel as one state machine
// over a LayerContext. Topology, wireframe, actions and binding once; then layer after
// layer (stamps, heights, layer start, clean-up, shaping, point insertion, extraction,
// complex recovery) until a layer extracts nothing; then the orphan vertices, the final
// statistics and, with imprinting, the optimisation of the imprinted faces. Every phase
// reports to the kernel log with fixed labels.
#include <functional>

#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"

namespace kyt::volume {

// Seconds on a monotonic clock since its first call in the process: whole seconds plus
// the remaining whole microseconds x 1e-6. Thread-safe.
double WallClockSeconds();

// The states of the driver.
enum LayerDriverState : int {
  kLayerDone = 0,
  kLayerStart = 1,
  kLayerTopology = 2,
  kLayerWireframe = 3,
  kLayerActions = 4,
  kLayerSelection = 5,
  kLayerPrepare = 6,
  kLayerInsertion = 7,
  kLayerExtraction = 8,
  kLayerRecovery = 9,
  kLayerFinish = 10,
};

// Grows every layer. 0 when all layers are done; -1 when an action slot is empty while
// the actions are counted (states 4 and 8); else the first non-zero code of a state's
// routine (-5 for memory), with every change made so far kept. The context is built at
// the start (its std::bad_alloc leaves the call) and destroyed on every exit; the engines
// of the complex recovery report by their exceptions, which leave the call too. The middle
// stamp is not used.
int BoundaryLayerDriver(kernel::Kernel& k, int insideStamp, int middleStamp, int outsideStamp);

// Seams for tests, empty in a run: called before every state's routine with the kernel,
// the context and the state; asked in state 6 whether to compress the tetrahedra even
// when the compression is not due (the layer as argument).
struct LayerDriverHooks {
  std::function<void(kernel::Kernel&, LayerContext&, int)> beforeState;
  std::function<bool(int)> forceTetraCompression;
};
// The process's hooks.
LayerDriverHooks& LayerDriverTestHooks();

}  // namespace kyt::volume
