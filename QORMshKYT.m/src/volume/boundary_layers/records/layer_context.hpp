#pragma once
// The shared state of one boundary-layer run: the layer vertices with their points, the
// wires, the actions, the tables that find them from mesh entities, the unlayered faces,
// the height table, the current layer and the driver's state. The layer driver builds one
// at its start and destroys it on every exit; the states fill its lists once (layer
// vertices, wires, actions) and the layers then work on them.
#include "foundation/containers/key_table.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/layer_heights.hpp"
#include "volume/boundary_layers/records/layer_records.hpp"

namespace kyt::volume {

class LayerContext {
 public:
  // Every table sized from the kernel's counts, in the order of the fields. Throws
  // std::bad_alloc when an allocation fails, having freed what it built.
  explicit LayerContext(kernel::Kernel& k);
  // Frees the layer vertices with their points, the wires, the actions and the tables.
  ~LayerContext();
  LayerContext(const LayerContext&) = delete;
  LayerContext& operator=(const LayerContext&) = delete;

  // The layer vertex of kernel vertex v, null when v has none.
  LayerVertex* LayerVertexOf(int v) const;

  LayerVertex** layerVertices = nullptr;  // one per surface vertex
  int layerVertexCount = 0;
  int layerVertexCapacity = 0;
  kernel::LegacyIntMap* vertexIndex = nullptr;  // kernel vertex -> 1-based index in layerVertices
  Wire** wires = nullptr;
  int wireCount = 0;
  int wireCapacity = 0;
  // (edge pair, oriented triangle) of every wire edge with each of its two triangles ->
  // the wire's 1-based index.
  kernel::KeyTable5Map* triangleSides = nullptr;
  LayerAction** actions = nullptr;
  int actionCount = 0;
  int actionCapacity = 0;
  // Oriented triangle -> 1-based index of its prism action, of its hexahedral action
  // (both halves of each are registered). Read with FindOriented.
  kernel::KeyTable3Map* trianglePrismActions = nullptr;
  kernel::KeyTable3Map* triangleHexaActions = nullptr;
  kernel::KeyTable2Map* edgeImprintActions = nullptr;  // edge -> its imprint_edge action
  kernel::KeyTable5Map* quadImprintActions = nullptr;  // (shared edge, unlayered triangle): presence only
  int layer = 0;
  kernel::KeyTable1* unlayeredFaces = nullptr;  // topological faces that carry no layer
  LayerHeightTable heights;
  int state = 1;
  kernel::Kernel* kernelPtr = nullptr;

 private:
  void Release() noexcept;
};

// Growth of the context's lists: to 1.1 x capacity + 10.
inline constexpr int kContextArrayGrowth = 10;

// Appends the layer vertex, wire or action, which the context owns from then on (also
// on -5: a record the list cannot take is freed); 0, -1 for a missing context or record
// (nothing taken), -5 when the list or a table cannot grow. AppendWire also maps every edge of
// the wire with each of its two triangles to the wire's index in the triangle side table.
int AppendLayerVertex(LayerContext* ctx, LayerVertex* lv);
int AppendWire(LayerContext* ctx, Wire* wire);
int AppendAction(LayerContext* ctx, LayerAction* action);

}  // namespace kyt::volume
