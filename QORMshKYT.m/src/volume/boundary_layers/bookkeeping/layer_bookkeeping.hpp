#pragma once
// The per-run and per-layer bookkeeping of the layer driver's points and faces.
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"

namespace kyt::volume {

// Appends to the context's unlayered faces every topological face id (1 .. face count)
// that no live triangle with a positive height of the current layer belongs to. 0 or -5.
int CollectUnlayeredFaces(kernel::Kernel& k, LayerContext* ctx);

}  // namespace kyt::volume
