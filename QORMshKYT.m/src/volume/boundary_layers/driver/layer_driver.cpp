/*
 * Grows boundary layers with a state machine. The setup states build layer vertices, wires and
 * actions and bind points to actions; then preparation, insertion, extraction and recovery repeat
 * once per layer until a layer extracts nothing, and a last state tidies up and reports totals.
 * The Driver holds the LayerContext that the states work on, together with the run's counters.
 * Each state returns a result code, and the first non-zero one ends the run.
 */
#include "volume/boundary_layers/driver/layer_driver.hpp"

#include <chrono>
#include <cstdint>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "volume/boundary_layers/bookkeeping/layer_armor.hpp"
#include "volume/boundary_layers/bookkeeping/layer_binding.hpp"
#include "volume/boundary_layers/bookkeeping/layer_bookkeeping.hpp"
#include "volume/boundary_layers/bookkeeping/layer_predicates.hpp"
#include "volume/boundary_layers/bookkeeping/layer_stamping.hpp"
#include "volume/boundary_layers/extraction/layer_complexes.hpp"
#include "volume/boundary_layers/extraction/layer_extraction.hpp"
#include "volume/boundary_layers/insertion/layer_point_insertion.hpp"
#include "volume/boundary_layers/shaping/layer_smoothing.hpp"
#include "volume/boundary_layers/shaping/layer_tops.hpp"
#include "volume/boundary_layers/topology/layer_actions.hpp"
#include "volume/boundary_layers/topology/layer_vertices.hpp"
#include "volume/boundary_layers/topology/layer_wireframe.hpp"

namespace kyt::volume {

namespace KM = kernel::KernelMesh;

// Seconds since the first call in the process, which fixes the reference point. The steady clock
// keeps differences valid when the system time is changed.
double WallClockSeconds() {
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point reference = Clock::now();
  const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - reference).count();
  // Whole seconds and the remainder are converted apart: 12345678 microseconds give 12 + 345678 x
  // 1e-6 = 12.345678.
  return static_cast<double>(micro / 1000000) + static_cast<double>(micro % 1000000) * 1e-6;
}

// The one instance is shared by all runs in the process, so a hook stays in force until it is
// replaced or emptied.
LayerDriverHooks& LayerDriverTestHooks() {
  static LayerDriverHooks hooks;
  return hooks;
}

namespace {

bool Imprinting(const kernel::Kernel& k) { return k.mesh.options.boundaryLayerImprinting != 0; }

// The run's counters and the states' routines.
class Driver {
 public:
  Driver(kernel::Kernel& k, int insideStamp, int outsideStamp)
      : k_(k), ctx_(k), inside_(insideStamp), outside_(outsideStamp) {}

  // The state is stored in the context before the hook and the step see it. On failure the loop
  // returns at once, and the context still names the state that failed.
  int Run() {
    int state = kLayerStart;
    while (state != kLayerDone) {
      ctx_.state = state;
      if (const auto& hook = LayerDriverTestHooks().beforeState) hook(k_, ctx_, state);
      int next = kLayerDone;
      const int code = Step(state, &next);
      if (code != kOk) return code;
      state = next;
    }
    ctx_.state = kLayerDone;
    return kOk;
  }

 private:
  int Step(int state, int* next) {
    switch (state) {
      case kLayerStart:
        warnings_ = points_ = extracted_ = armor_ = 0;
        // The result is dropped on purpose: the call sets the clock's reference at the start of
        // the first run.
        WallClockSeconds();
        *next = kLayerTopology;
        return kOk;
      // From here on the successor is written before the routine runs. That is harmless on
      // failure, because Run looks at next only after kOk.
      case kLayerTopology: *next = kLayerWireframe; return Topology();
      case kLayerWireframe: *next = kLayerActions; return Wireframe();
      case kLayerActions: *next = kLayerSelection; return Actions();
      case kLayerSelection: *next = kLayerPrepare; return Selection();
      case kLayerPrepare: *next = kLayerInsertion; return Prepare();
      case kLayerInsertion: *next = kLayerExtraction; return Insertion();
      case kLayerExtraction: *next = kLayerRecovery; return Extraction();
      case kLayerRecovery:
        *next = layerExtracted_ ? kLayerPrepare : kLayerFinish;
        return InsertLayerComplexes(k_, &ctx_, inside_, outside_);
      case kLayerFinish: *next = kLayerDone; return Finish();
      default: return kFailed;
    }
  }

  void Log(const auto&... parts) { kernel::LogLine(k_, 1, parts...); }

  int Topology() {
    KYT_CHECK(BuildLayerVertices(k_, &ctx_));
    TopologyCounts c;
    KYT_CHECK(TopologyCensus(k_, &ctx_, &c));
    const kernel::MeshStore& m = k_.mesh;
    Log("  (topology)  P0 ", m.vertexCount, ", ", m.tetraCount);
    Log("  (topology)  points ", ctx_.layerVertexCount);
    Log("  (topology)  triangles ", c.triangles);
    Log("  (topology)  edges ", c.edges);
    Log("  (topology)  ve ", c.ve);
    Log("  (topology)  edge_nman ", c.edgeNonManifold);
    Log("  (topology)  edge_ridge ", c.edgeRidge);
    Log("  (topology)  non_orient ", c.nonOrient);
    Log("  (topology)  corner ", c.corner);
    Log("  (topology)  H0 ", c.h0);
    return kOk;
  }

  // The layer has to be set before Compute, and the results must be ready before
  // CollectUnlayeredFaces or AssignPointHeights ask for heights.
  void ComputeHeights(int layer) {
    ctx_.heights.Reset();
    ctx_.heights.SetLayer(layer);
    ctx_.heights.Compute();
  }

  int Wireframe() {
    // The first layer's heights are needed already here, to tell which faces carry layers. The
    // layer number is passed explicitly because the context's own counter is advanced only in
    // Prepare.
    ComputeHeights(1);
    KYT_CHECK(CollectUnlayeredFaces(k_, &ctx_));
    KYT_CHECK(BuildWireframe(k_, &ctx_));
    int usual = 0, circular = 0, edges = 0;
    for (int w = 0; w < ctx_.wireCount; ++w) {
      const Wire* wire = ctx_.wires[w];
      ++(IsCircularWire(wire, &ctx_) != 0 ? circular : usual);
      edges += Wire::EdgeCount(wire);
    }
    Log("  (wireframe) usual ", usual, " circular ", circular);
    Log("  (wireframe) wire ", ctx_.wireCount, " / ", edges);
    return kOk;
  }

  int Actions() {
    if (Imprinting(k_)) {
      KYT_CHECK(BuildImprintEdgeActions(k_, &ctx_));
      KYT_CHECK(BuildImprintQuadActions(k_, &ctx_));
    }
    KYT_CHECK(BuildPrismActions(k_, &ctx_));
    KYT_CHECK(BuildHexaActions(k_, &ctx_));
    // Indexed directly by action kind; the range test in the loop keeps other kinds from writing
    // outside the array.
    int counts[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < ctx_.actionCount; ++i) {
      const LayerAction* a = ctx_.actions[i];
      if (a == nullptr) return kFailed;
      if (a->kind >= kExtrusionPrism && a->kind <= kImprintQuad) ++counts[a->kind];
    }
    Log("  (action)    imprint_edge ", counts[kImprintEdge]);
    Log("  (action)    imprint_quad ", counts[kImprintQuad]);
    Log("  (action)    extrusion_prism ", counts[kExtrusionPrism]);
    Log("  (action)    extrusion_hexa ", counts[kExtrusionHexa]);
    return kOk;
  }

  int Selection() {
    // The action counts tested below are read after this binding; a point without any action is
    // left out of the selected total.
    KYT_CHECK(BindActionPoints(k_, &ctx_));
    int selected = 0;
    for (int i = 0; i < ctx_.layerVertexCount; ++i) {
      const LayerVertex* lv = ctx_.layerVertices[i];
      for (int j = 0; lv != nullptr && j < lv->pointCount; ++j) {
        selected += lv->points[j] != nullptr && lv->points[j]->actionCount > 0 ? 1 : 0;
      }
    }
    Log("  (selecter)  ve_selected ", selected);
    return kOk;
  }

  // The kept tetrahedra of the prism records after a compression of the tetrahedra.
  void RemapKeptTetras(const kernel::CompressionOutput& out) {
    auto remap = [&](LayerAction* prism) {
      if (prism == nullptr) return;
      const int t = prism->keptTetra;
      prism->keptTetra = t >= 1 && t <= out.oldCount ? out.map[t] : 0;
    };
    for (int i = 0; i < ctx_.actionCount; ++i) {
      LayerAction* a = ctx_.actions[i];
      if (a == nullptr) continue;
      if (a->kind == kExtrusionPrism) remap(a);
      if (a->kind == kExtrusionHexa) {
        remap(a->halves[0]);
        remap(a->halves[1]);
      }
    }
  }

  // The test hook can force a compression for a chosen layer; otherwise the kernel's usual entry
  // point is called. Remapping is skipped when nothing was removed.
  int CompressTetrahedra(int layer) {
    kernel::CompressionOutput out;
    const auto& force = LayerDriverTestHooks().forceTetraCompression;
    const int code = force && force(layer) ? KM::CompressTetraWorker(k_, true, &out)
                                           : KM::CompressTetrahedraWithMap(k_, &out);
    if (code == kOk && out.removed > 0 && out.oldCount > 0 && out.map != nullptr) RemapKeptTetras(out);
    // Freed on failure too, and only after the remap, which still reads the map.
    kernel::FreeCompressionMap(out);
    return code;
  }

  // The order of steps is binding. Stamps come first because StartLayer compares them when it
  // picks kept tetrahedra. StartLayer comes before the compression, which remaps those picks, and
  // before AssignPointHeights, which needs heights cleared to zero. Smoothing and the check of the
  // tops follow once the points have their heights.
  int Prepare() {
    StampLayerTetras(k_, &ctx_, inside_, outside_);
    // Incremented before use, so the layer number matches the one given to the heights and the
    // complex references compared in Finish.
    const int layer = ++ctx_.layer;
    ComputeHeights(layer);
    Log("Inserting layer ", layer);
    StartLayer(k_, &ctx_, outside_);
    // Armor points are inserted once per run; later layers only restar those that remain, in the
    // clean-up below.
    if (layer == 1) {
      const double t0 = WallClockSeconds();
      KYT_CHECK(InsertArmorPoints(k_, &ctx_, inside_, &armor_));
      const double t1 = WallClockSeconds();
      Log("armor points inserted ", armor_, " in ", t1 - t0, " seconds");
    }
    KYT_CHECK(CompressTetrahedra(layer));
    CleanUpCounts clean;
    KYT_CHECK(RestarAndCollapsePoints(k_, &ctx_, inside_, &clean));
    Log("  optimised ", clean.armor, " armor ", clean.steiner, " steiner ", clean.temp, " temp");
    Log("  optimised ", clean.restar, " restar ", clean.collapse, " collapse ");
    KYT_CHECK(AssignPointHeights(k_, &ctx_));
    int examined = 0, smoothed = 0;
    KYT_CHECK(SmoothLayerDirections(k_, ctx_, &examined, &smoothed));
    Log("  optimised ", smoothed, "/", examined, " action smoothed ");
    LayerTopCounts tops;
    KYT_CHECK(CheckLayerTops(k_, ctx_, &tops));
    if (layer == 1) {
      Log("  optimised ", tops.outside, "/", tops.total, " outside (", tops.total - tops.outside, " inside) ",
          tops.split, " splitted");
    }
    Log("  optimised ", tops.bad, "/", tops.total, " bad actions");
    Log("  optimised ", tops.inverted, "/", tops.total, " inverted actions");
    return kOk;
  }

  int Insertion() {
    int active = 0;
    for (int i = 0; i < ctx_.actionCount; ++i) {
      const LayerAction* a = ctx_.actions[i];
      // Stopped actions are left out even if their points still stand on the mesh.
      active += a != nullptr && (a->marks & kActionStopped) == 0 && IsActionLive(k_, a) ? 1 : 0;
    }
    Log("  inserting ", active, " actions");
    KYT_CHECK(InsertLayerPoints(k_, &ctx_, 0, inside_, outside_));
    KYT_CHECK(InsertLayerPoints(k_, &ctx_, 2, inside_, outside_));
    InsertionCounts c;
    // Taken after both insertion passes, so a point that changes status in the second is counted
    // with its final one.
    KYT_CHECK(InsertionCensus(k_, &ctx_, &c));
    const PointStateCounts& p = c.points;
    // The census covers one layer, and these sums carry its numbers into the totals that Finish
    // logs.
    points_ += p.inserted;
    warnings_ += p.warning;
    Log("  inserted  ", p.inserted, " inserted ", p.uninserted, " uninserted ", p.rejected, " rejected ", p.unused,
        " unused");
    Log("  inserted  ", p.warning, " warning ", p.important, " important ", p.mandatory, " mandatory");
    Log("  inserted  ", c.imprintEdge, " imprint_edge ", c.imprintQuad, " imprint_quad");
    Log("  inserted  ", c.extrusionPrism, " extrusion_prism ", c.extrusionHexa, " extrusion_hexa");
    Log("  inserted  ", c.imprintEdge + c.imprintQuad + c.extrusionPrism + c.extrusionHexa, " action inserted");
    return kOk;
  }

  // Tallies the layer's actions and decides whether another layer follows.
  int Extraction() {
    KYT_CHECK(ExtractLayerElements(k_, &ctx_, inside_));
    int stopped = 0, byKind[5] = {0, 0, 0, 0, 0}, protectedPrism = 0, protectedHexa = 0;
    for (int i = 0; i < ctx_.actionCount; ++i) {
      const LayerAction* a = ctx_.actions[i];
      if (a == nullptr) return kFailed;
      // An action that has lost its footing on the mesh is reported as stopped, whether or not it
      // carries the mark. This count is of the present state, so an action that stays stopped
      // appears again in each layer.
      if ((a->marks & kActionStopped) != 0 || !IsActionLive(k_, a)) {
        ++stopped;
        continue;
      }
      // The mark was cleared in StartLayer, so finding it set means the action was extracted in
      // this layer.
      if ((a->marks & kActionExtracted) == 0) continue;
      if (a->kind >= kExtrusionPrism && a->kind <= kImprintQuad) ++byKind[a->kind];
      if ((a->marks & kActionProtected) != 0) {
        protectedPrism += a->kind == kExtrusionPrism ? 1 : 0;
        protectedHexa += a->kind == kExtrusionHexa ? 1 : 0;
      }
    }
    const int extracted = byKind[1] + byKind[2] + byKind[3] + byKind[4];
    const int protectedCount = protectedPrism + protectedHexa;
    // The guard avoids a division by zero in the final layer, and the leading 100.0 makes the
    // arithmetic floating point: 1 protected of 8 extracted gives 12.5.
    const double percent = extracted > 0 ? 100.0 * protectedCount / extracted : 0.0;
    Log("  extracted ", byKind[kImprintEdge], " imprint_edge ");
    Log("  extracted ", byKind[kImprintQuad], " imprint_quad");
    Log("  extracted ", byKind[kExtrusionPrism], " extrusion_prism ", byKind[kExtrusionHexa], " extrusion_hexa");
    Log("  protected ", protectedPrism, " extrusion_prism ", protectedHexa, " extrusion_hexa");
    Log("  total     ", stopped, " action stopped");
    Log("  total     ", protectedCount, " action protected ", percent, " %");
    Log("  total     ", extracted, " action extracted");
    extracted_ += extracted;
    // This flag ends the layer loop: the recovery state reads it to choose between another Prepare
    // and Finish.
    layerExtracted_ = extracted > 0;
    return kOk;
  }

  // Vertices that the layers left without a tetrahedron, but for the surface and the
  // volume vertices.
  void RemoveOrphans() {
    kernel::MeshStore& m = k_.mesh;
    if (m.vertexTetra == nullptr) return;
    for (int v = 1; v <= m.vertexCount; ++v) {
      if (kernel::IsVertexDeleted(m, v) || kernel::VertexTetra(m, v) != 0) continue;
      const int kind = kernel::VertexKind(m, v);
      if (kind == kernel::kKindSurface || kind == kernel::kKindVolume) continue;
      // An orphan at the end of the array shortens it, while one in the middle is flagged so that
      // other ids stay valid. With 10 vertices and orphans 4 and 10, vertex 4 is flagged and the
      // count drops to 9. The deleted count goes up only for flagged vertices.
      if (v == m.vertexCount) {
        --m.vertexCount;
      } else {
        kernel::VertexFlags(m, v) |= kernel::kVertexDeleted;
        ++m.deletedVertexCount;
      }
    }
  }

  int Finish() {
    // Runs before the optional face optimisation below, so that step no longer meets the leftover
    // vertices.
    RemoveOrphans();
    int volumeInserted = 0, volumeUninserted = 0, surfaceInserted = 0, surfaceUninserted = 0;
    const int volumeCount = KM::ComplexCount(k_), surfaceCount = KM::SurfaceComplexCount(k_);
    for (int p = 1; p <= ctx_.layer; ++p) {
      int vi = 0, vu = 0, si = 0, su = 0;
      for (int c = 1; c <= volumeCount; ++c) {
        // A complex belongs to the layer whose number equals its reference; references outside 1
        // to the last layer enter no total. The last layer is included even though it extracted
        // nothing.
        if (KM::IsComplexDeleted(k_, c) || KM::GetComplexReference(k_, c) != p) continue;
        // A complex that owns at least one tetrahedron counts as inserted, one without any as
        // uninserted.
        ++(KM::GetFirstTetraOfComplex(k_, c) != 0 ? vi : vu);
      }
      for (int c = 1; c <= surfaceCount; ++c) {
        if (KM::IsSurfaceComplexDeleted(k_, c) || KM::GetSurfaceComplexReference(k_, c) != p) continue;
        ++(KM::GetFirstTriangleOfSurfaceComplex(k_, c) != 0 ? si : su);
      }
      if (vu > 0 || su > 0) Log("Priority ", p, " : ", vu, " complex uninserted ", su, " surface complex uninserted");
      volumeInserted += vi;
      volumeUninserted += vu;
      surfaceInserted += si;
      surfaceUninserted += su;
    }
    Log("TOTAL     ", warnings_, " warnings");
    Log("TOTAL     ", points_, " points inserted");
    Log("TOTAL     ", extracted_, " complex extracted");
    Log("TOTAL     ", surfaceInserted, " surface complex inserted");
    Log("TOTAL     ", surfaceUninserted, " surface complex uninserted");
    Log("TOTAL     ", volumeInserted, " complex inserted");
    Log("TOTAL     ", volumeUninserted, " complex uninserted");
    if (Imprinting(k_)) {
      KYT_CHECK(OptimizeImprintedFaces(k_, &ctx_));
      // Stamped again because the optimisation may have changed the tetrahedra, so the stamps
      // match the mesh when the run ends.
      StampLayerTetras(k_, &ctx_, inside_, outside_);
    }
    return kOk;
  }

  kernel::Kernel& k_;
  // Owned by the driver, so the layer records last for one run and end with it.
  LayerContext ctx_;
  int inside_;
  int outside_;
  int warnings_ = 0;
  int points_ = 0;
  int extracted_ = 0;
  int armor_ = 0;
  // Outcome of the latest Extraction, written there and read in the recovery state of the same
  // layer.
  bool layerExtracted_ = false;
};

}  // namespace

// The middle stamp is accepted but has no effect here. The return value is kOk or the code of the
// state that failed; layers completed before a failure are not undone.
int BoundaryLayerDriver(kernel::Kernel& k, int insideStamp, int middleStamp, int outsideStamp) {
  (void)middleStamp;
  Driver driver(k, insideStamp, outsideStamp);
  return driver.Run();
}

}  // namespace kyt::volume
