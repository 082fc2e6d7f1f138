/*
 * Recovers the elements of the current layer as real mesh entities by repeating insertion passes
 * until they gain too little. InsertLayerComplexes stamps the tetrahedra, runs the surface passes,
 * stamps again and runs the volume passes, all through one LayerPasses object that can log each
 * pass. OptimizeImprintedFaces is a separate step that gathers the faces under the imprinted
 * quadrangles and improves them in a fixed sequence.
 */
#include "volume/boundary_layers/extraction/layer_complexes.hpp"

#include <algorithm>
#include <new>

#include "foundation/containers/key_table.hpp"
#include "foundation/errors/result_codes.hpp"
#include "optimization/so/so_context.hpp"
#include "optimization/so/so_density.hpp"
#include "optimization/so/so_quality.hpp"
#include "optimization/so/so_slivers.hpp"
#include "volume/boundary_layers/bookkeeping/layer_stamping.hpp"
#include "volume/complexes/complex_inserter.hpp"
#include "volume/complexes/surface_complex_inserter.hpp"

namespace kyt::volume {

namespace {

// The two engines of one call, each pass run from a reset progress on the
// inside-stamped tetrahedra.
class LayerPasses {
 public:
  // The list of passes is borrowed and may be null; it has to outlive this object.
  LayerPasses(kernel::Kernel& k, int insideStamp, std::vector<LayerPass>* passes)
      : surface_(k), volume_(k), stamp_(insideStamp), passes_(passes) {}

  double Surface(int priority, int strategy) {
    surface_.ResetCount();
    surface_.SetTetraMark(stamp_);
    surface_.Run(priority, strategy);
    return Record('S', priority, strategy, surface_.progress);
  }

  // With reset false the counter continues from the previous pass instead of starting afresh, so
  // the recorded progress is not measured from zero.
  double Volume(int priority, int strategy, bool reset = true) {
    if (reset) volume_.ResetProgress();
    volume_.SetTetraMark(stamp_);
    volume_.InsertPass(priority, strategy);
    return Record('V', priority, strategy, volume_.Progress());
  }

 private:
  double Record(char engine, int priority, int strategy, double progress) {
    if (passes_ != nullptr) passes_->push_back({engine, priority, strategy, progress});
    return progress;
  }

  kernel::VertexInsertionPass surface_;
  ComplexInserter volume_;
  int stamp_;
  std::vector<LayerPass>* passes_;
};

}  // namespace

int InsertLayerComplexes(kernel::Kernel& k, LayerContext* ctx, int insideStamp, int outsideStamp,
                         std::vector<LayerPass>* passes) {
  // With layer 0 both stampings still run, but no pass does.
  const int layer = ctx != nullptr ? ctx->layer : 0;
  LayerPasses run(k, insideStamp, passes);
  StampLayerTetras(k, ctx, insideStamp, outsideStamp);
  if (layer >= 1) {
    run.Surface(layer, 0);
    // The pass runs in the condition, hence the empty body. Progress of 12, 6 and 3 means three
    // passes, the last one below 5 ending the loop.
    while (run.Surface(layer, 1) >= kRepeatProgress) {
    }
    // In layer 1 there is no layer below, so previous stays 0 and current alone decides. In later
    // layers 3 and 7 repeat both passes, since the larger value counts.
    double previous = 0.0, current = 0.0;
    do {
      if (layer > 1) previous = run.Surface(layer - 1, 2);
      current = run.Surface(layer, 2);
    } while (std::max(previous, current) >= kRepeatProgress);
  }
  StampLayerTetras(k, ctx, insideStamp, outsideStamp);
  if (layer >= 1) {
    run.Volume(layer, 0);
    if (layer > 1) run.Volume(layer - 1, 1, false);
  }
  // The current layer is worked to its end before the one below. In layer 1 the second value is 0
  // and is skipped.
  for (const int p : {layer, layer - 1}) {
    if (p < 1) continue;
    while (run.Volume(p, 2) >= kRepeatProgress) {
    }
    double a = 0.0, b = 0.0;
    do {
      a = run.Volume(p, 3);
      b = run.Volume(p, 1);
    } while (std::max(a, b) >= kRepeatProgress);
  }
  return kOk;
}

int OptimizeImprintedFaces(kernel::Kernel& k, LayerContext* ctx) {
  if (ctx == nullptr) return kFailed;
  try {
    kernel::so_scoped_context scoped(k);
    kernel::so_context& so = scoped.context;
    // Serves as a set: several quadrangles on one face give a single key, so each face is marked
    // once.
    kernel::KeyTable1* faces = kernel::KeyTable1::Create(1000, 1000);
    if (faces == nullptr) return kNoMemory;
    // Releases the table on every return and exception from here on; being declared after the
    // optimisation context, it goes first.
    struct TableGuard {
      kernel::KeyTable1*& table;
      ~TableGuard() { kernel::ReleaseKeyTable(table); }
    } guard{faces};
    for (int i = 0; i < ctx->actionCount; ++i) {
      const LayerAction* a = ctx->actions[i];
      if (a == nullptr) return kFailed;
      if (a->kind != kImprintQuad) continue;
      if (kernel::KeyTable1::FindOrInsert(faces, &a->unlayeredFace) == 0) return kNoMemory;
    }
    kernel::so_set_defaults(so);
    // Keys are numbered from 1, since 0 is the failure answer of FindOrInsert.
    for (int e = 1; e <= faces->count; ++e) kernel::so_mark_topo_face(so, faces->keys[e]);
    kernel::so_set_switch1(so, 1);
    int code = kernel::so_adjust_density(so);
    // Each stage runs only if the one before succeeded, so the code returned is that of the first
    // failure.
    if (code == kOk) code = kernel::so_remove_slivers_and_min_edges(so);
    if (code == kOk) code = kernel::so_enhance_quality(so);
    return code;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

}  // namespace kyt::volume
