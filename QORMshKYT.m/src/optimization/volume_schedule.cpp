// The volume optimizer's fixed schedule: the repairs, then pass-loop runs and quality-band
// optimisations whose thresholds rise step by step, cut short by the optimisation level.
#include "optimization/volume_schedule.hpp"

#include <algorithm>
#include <cstdint>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "optimization/volume_optimizer.hpp"

namespace kyt::volume {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

void SetBits(std::uint32_t& word, std::uint32_t bits, bool on) { word = on ? (word | bits) : (word & ~bits); }

void SetEdgeLengthBits(VolumePassSettings& s, bool on) {
  SetBits(s.insertion.options, kCavityEdgeLengthBounds, on);
  SetBits(s.swap.flags, kShellEdgeLengthBounds, on);
  for (BallOperatorCriteria* r : {&s.move, &s.layerMove, &s.collapse}) SetBits(r->options, kBallEdgeLengthBounds, on);
}

void SetKeepComplexes(VolumePassSettings& s, bool on) {
  SetBits(s.move.options, kBallKeepComplexes, on);
  SetBits(s.layerMove.options, kBallKeepComplexes, on);
}

// The schedule's domain stamp: a fresh byte stamp on every live tetrahedron except those
// of a valid domain that is infinite or not to keep. 0 when the array cannot be made.
int StampDomains(Kernel& k, int* stamp) {
  kernel::MeshStore& m = k.mesh;
  *stamp = 0;
  if (const int code = KernelMesh::RequestTetraByteStamps(k)) return code;
  if (m.tetraByteStamp > 252) {
    m.tetraByteStamp = 0;
    std::fill_n(m.tetraByteStamps, m.tetraCount + 1, std::uint8_t{0});
  }
  const int s = ++m.tetraByteStamp;
  // The answer for a domain is asked once per run of tetrahedra of that domain.
  int domain = 0;
  bool known = false, left = false;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t)) continue;
    const int d = m.tetraDomains != nullptr ? TetraDomain(m, t) : 0;
    if (!known || d != domain) {
      domain = d;
      known = true;
      left = kernel::TopoModel::IsValidTopoDomainIndex(k, d) &&
             (kernel::TopoModel::IsDomainInfinite(k, d) || !kernel::TopoModel::IsDomainToKeep(k, d));
    }
    if (left) continue;
    TetraByteStamp(m, t) = static_cast<std::uint8_t>(s);
  }
  *stamp = s;
  return 0;
}

}  // namespace

ScheduleInputs ReadScheduleInputs(const Kernel& k) {
  const kernel::KernelOptions& o = k.mesh.options;
  ScheduleInputs in;
  in.a = o.overconstrainedElementA != 0;
  in.b = o.overconstrainedElementB != 0;
  in.d = o.volumeMaxEdgeLength > 0.0 || o.volumeMinEdgeLength != 0.0;
  in.e = o.optimizationPreventComplexSmoothing != 0;
  in.f = o.internalPoints != 0;
  in.level = o.optimizationLevel;
  in.anisotropic = o.metricSize == 6;
  return in;
}

VolumePassSettings PrepareSettings(const VolumePassSettings& source, const ScheduleInputs& in,
                                   bool keepOverconstrained) {
  VolumePassSettings s = source;
  if (!keepOverconstrained) {
    SetOverconstrainedBits(s, in.a ? 1 : 0, in.b ? 1 : 0);
    SetEdgeLengthBits(s, in.d);
  }
  if (!in.f) s.passOptions &= ~kPassInsert;
  SetKeepComplexes(s, in.e);
  // The quality alone would collapse the interior of a coarse surface down to the
  // surface's own sizes: every collapse of the schedule keeps to the vertices' sizes.
  s.collapse.options |= kernel::kBallSizeBoundedEdges;
  return s;
}

// One call of the schedule; every step runs on the domain stamp s.
class Schedule {
 public:
  explicit Schedule(VolumeOptimizer& o) : o_(o), k_(o.GetKernel()), in_(ReadScheduleInputs(k_)) {}

  int Run() {
    kernel::Log(k_, 1, "Optimizing");
    if (const int code = StampDomains(k_, &s_)) return code;
    if (in_.C() || in_.d) {
      if (const int code = Repairs()) return code;
    }
    if (const int code = Steps()) return code;
    KernelMesh::RelabelKind7Vertices(k_, kernel::kKindVolume);
    return 0;
  }

 private:
  int Passes(const VolumePassSettings& source, int passes, bool statistics) {
    chain_ = {};
    const VolumePassSettings s = PrepareSettings(source, in_);
    if (const int code = o_.RunPasses(s_, s, passes, measuresCurrent_)) return code;
    measuresCurrent_ = true;
    if (statistics) o_.PrintQualityStatistics(s_);
    kernel::CheckInterruption(k_);
    return 0;
  }

  // Bands in a row are linked: between them only the bands themselves touch the mesh.
  // The other steps, and a new settings object, cut the chain.
  int Band(const VolumePassSettings& s, double upper, double factor, double ratio, double effort) {
    return o_.OptimizeQualityBand(s_, 0.0, upper, factor, ratio, effort, &s, &chain_);
  }

  int Repairs() {
    chain_ = {};
    for (int r = 0; r <= 3; ++r) {
      if (const int code = Passes(PassStart, 1, true)) return code;
      measuresCurrent_ = false;  // the splits and collapses below are not vouched for
      VolumePassSettings s = PrepareSettings(PassRepair, in_, r == 1);
      int failedConstrained = 0, failedEdges = 0;
      if (in_.C()) {
        if (const int code = o_.SplitConstrainedTetras(s_, 0, 0, &s, in_.a ? 1 : 0, in_.b ? 2 : 0, nullptr,
                                                       &failedConstrained)) {
          return code;
        }
        kernel::CheckInterruption(k_);
        o_.PrintQualityStatistics(0);
        SetOverconstrainedBits(s, in_.a ? 1 : 0, in_.b ? 1 : 0);
      }
      if (in_.d) {
        if (const int code = o_.SplitAndCollapseEdges(s_, 0, 0, &s, nullptr, &failedEdges)) return code;
        kernel::CheckInterruption(k_);
        o_.PrintQualityStatistics(s_);
      }
      if (failedConstrained + failedEdges <= 0) break;
    }
    return 0;
  }

  int Steps() {
    const int level = in_.level;
    const bool aniso = in_.anisotropic;
    if (level < 1 || level > 5) return 0;
    if (const int code = Passes(PassStart, 1, true)) return code;                    // step 3
    if (aniso) {
      if (const int code = Passes(PassStartAniso, 21, true)) return code;           // step 4
    }
    if (level == 1) return 0;
    {
      const VolumePassSettings band = PrepareSettings(PassBand, in_);                // step 6
      for (int i = 0; i < 3; ++i) {
        if (const int code = Band(band, 0.01, 0.001, 1.0, 71)) return code;
        kernel::CheckInterruption(k_);
      }
    }
    if (const int code = Passes(PassStart, 1, true)) return code;                    // step 7
    if (level == 2 || level == 3) return 0;
    {
      const VolumePassSettings band = PrepareSettings(PassBand, in_);                // step 9
      const double rows[4] = {1e-6, 0.1, 0.1, 0.1};
      for (const double upper : rows) {
        if (const int code = Band(band, upper, 0.001, 1.0, 3)) return code;
        kernel::CheckInterruption(k_);
      }
    }
    if (const int code = Passes(aniso ? PassSmoothAniso : PassSmooth, aniso ? 21 : 11, false)) return code;
    {
      const VolumePassSettings band = PrepareSettings(PassBand, in_);                // steps 11 to 13
      for (int i = 0; i < 3; ++i) {
        if (const int code = Band(band, 0.1, 0.001, 0.95, 111)) return code;
        if (const int code = Band(band, 0.1, 0.001, 1.0, 111)) return code;
        kernel::CheckInterruption(k_);
      }
      for (int i = 0; i < 7; ++i) {
        if (const int code = Band(band, 0.4, 0.0001, 0.99, 111)) return code;
        kernel::CheckInterruption(k_);
        if (const int code = Band(band, 0.5, 0.0001, 1.0, 111)) return code;
        kernel::CheckInterruption(k_);
      }
      for (int i = 0; i < 7; ++i) {
        if (const int code = Band(band, 1e-6, 0.0001, 1.0, 11)) return code;
        kernel::CheckInterruption(k_);
      }
    }
    if (KernelMesh::HasComplexes(k_)) {                                              // step 14
      const VolumePassSettings& source = aniso ? PassComplexesAniso : PassComplexes;
      if (!in_.e) {
        if (const int code = Passes(source, aniso ? 31 : 7, false)) return code;
      } else {
        VolumePassSettings s = PrepareSettings(source, in_);
        SetKeepComplexes(s, false);
        chain_ = {};  // other settings (perhaps where the last band's were)
        if (const int code = Band(s, 0.001, 0.001, 1.0, 11)) return code;
        if (const int code = Band(s, 0.01, 0.001, 1.0, 11)) return code;
        SetKeepComplexes(s, true);
        kernel::CheckInterruption(k_);
      }
    }
    if (const int code = Passes(aniso ? PassClosing4Aniso : PassClosing4, aniso ? 3 : 1, false)) return code;
    if (level == 4) return 0;
    if (const int code = Passes(aniso ? PassSmooth5Aniso : PassSmooth5, aniso ? 31 : 21, false)) return code;
    {
      const VolumePassSettings band = PrepareSettings(PassBand, in_);                // step 18
      if (const int code = Band(band, 0.5, 0.02, 1.0, 71)) return code;
      kernel::CheckInterruption(k_);
      for (int i = 0; i < 3; ++i) {
        if (const int code = Band(band, 0.7, 0.001, 1.0, 71)) return code;
        if (const int code = Band(band, 0.7, 0.001, 0.8, 11)) return code;
        kernel::CheckInterruption(k_);
      }
      for (int i = 0; i < 3; ++i) {
        if (const int code = Band(band, 0.7, 0.0001, 1.0, 71)) return code;
        kernel::CheckInterruption(k_);
      }
    }
    if (KernelMesh::HasComplexes(k_)) {                                              // step 19
      if (const int code = Passes(aniso ? PassComplexesAniso : PassComplexes, aniso ? 31 : 7, false)) return code;
    }
    return Passes(aniso ? PassClosing5Aniso : PassClosing5, aniso ? 11 : 3, false);  // step 20
  }

  VolumeOptimizer& o_;
  Kernel& k_;
  const ScheduleInputs in_;
  int s_ = 0;
  VolumeOptimizer::BandChain chain_;
  // Whether the cached tetrahedron measures are current: the pass loop and the bands
  // keep them so, and the first pass run resets them.
  bool measuresCurrent_ = false;
};

int VolumeOptimizer::Optimize() {
  Schedule schedule(*this);
  return schedule.Run();
}

int VolumeOptimizer::Run() { return Optimize(); }

}  // namespace kyt::volume
