/*
 * Prepares the settings for the optimizer's pass loop, starts runs of it for three callers and
 * reports mesh quality. Each entry point copies or borrows a fixed template, hands it to RunPasses
 * and turns the returned code into its own outcome: passed on, logged or thrown. The constructor
 * and destructor share one release routine for the work objects that the instance owns.
 */
#include "optimization/volume_optimizer.hpp"

#include <algorithm>
#include <new>
#include <string>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/work_capacities.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"

namespace kyt::volume {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

void SetBits(std::uint32_t& word, std::uint32_t bits, bool on) {
  word = on ? (word | bits) : (word & ~bits);
}

}  // namespace

// The record groups keep the A and B bits at different positions, so each needs its own masks: A
// is 0x1000 in a cavity record, 0x100 in the swap record and 0x40 in a ball record. The masks must
// not be mixed: 0x1000 in a ball record is kBallKeepComplexes.
void SetOverconstrainedBits(VolumePassSettings& table, int a, int b) {
  const bool onA = (a & 1) != 0, onB = (b & 1) != 0;
  for (BallOperatorCriteria* r : {&table.insertion, &table.restar}) {
    SetBits(r->options, kCavityOverconstrainedA, onA);
    SetBits(r->options, kCavityOverconstrainedB, onB);
  }
  SetBits(table.swap.flags, kShellOverconstrainedA, onA);
  SetBits(table.swap.flags, kShellOverconstrainedB, onB);
  for (BallOperatorCriteria* r : {&table.move, &table.layerMove, &table.collapse}) {
    SetBits(r->options, kBallOverconstrainedA, onA);
    SetBits(r->options, kBallOverconstrainedB, onB);
  }
}

double PhaseThreshold(double value, double volumeGradation) {
  if (value <= 0.0) return 1.0;
  // At a gradation of 3, a value of 0.5 becomes 0.25. The divisor is above 1 here, so the
  // threshold only shrinks, and a gradation of 1 never divides by zero.
  return volumeGradation > 2.0 ? value / (volumeGradation - 1.0) : value;
}

VolumeOptimizer::VolumeOptimizer(Kernel& k) : kernel_(&k) {
  try {
    shells_ = new kernel::ShellSwapper(k, kernel::kLocalCapacity);
    kernel::KernelWorkLists::Create(firstLists_, &k, kernel::kLocalCapacity);
    kernel::KernelWorkLists::Create(secondLists_, &k, kernel::kLocalCapacity);
    cavity_ = new kernel::IndexMap(k, kernel::kLocalCapacity);
    vertices_ = kernel::IntList::Create(kernel::kLocalCapacity);
    if (vertices_ == nullptr) throw std::bad_alloc();
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so whatever was built is
    // freed here.
    Release();
    throw;
  }
}

VolumeOptimizer::~VolumeOptimizer() { Release(); }

void VolumeOptimizer::Release() noexcept {
  kernel::IntList::Free(vertices_);
  vertices_ = nullptr;
  delete cavity_;
  cavity_ = nullptr;
  kernel::KernelWorkLists::Free(secondLists_);
  kernel::KernelWorkLists::Free(firstLists_);
  delete shells_;
  shells_ = nullptr;
}

VolumePassSettings VolumeOptimizer::WrapSettings() {
  VolumePassSettings s = PassWrap;
  SetOverconstrainedBits(s, 1, 0);
  return s;
}

VolumePassSettings VolumeOptimizer::SubsetSettings() {
  VolumePassSettings s = PassSmooth;
  SetOverconstrainedBits(s, 1, 1);
  // Replaces the template's 0x1b with the same four phases plus kPassNoCompression, so entity ids
  // stay stable during the run.
  s.passOptions = kPassMove | kPassCollapse | kPassInsert | kPassSwapAllEdges | kPassNoCompression;
  return s;
}

int VolumeOptimizer::RunPassesForWrap(int stamp) {
  const int code = RunPasses(stamp, WrapSettings(), 71);
  if (code == 0) KernelMesh::RelabelKind7Vertices(*kernel_, kernel::kKindVolume);
  return code;
}

void VolumeOptimizer::RunPassesForInsertion() {
  // The template's pass options are 0x10, so edge-shell swapping is the only phase that runs.
  const int code = RunPasses(0, InsertionSettings(), 1);
  // Relabels before the code is examined, so a failed run is relabelled too, unlike in
  // RunPassesForWrap.
  KernelMesh::RelabelKind7Vertices(*kernel_, kernel::kKindVolume);
  if (code == kNoMemory) throw std::bad_alloc();
  if (code != 0) kernel::Message(*kernel_, 1, "Volume optimization ended early (code " + std::to_string(code) + ")");
}

int VolumeOptimizer::OptimizeSubset(int stamp) { return RunPasses(stamp, SubsetSettings(), 1); }

void VolumeOptimizer::PrintQualityStatistics(int stamp) {
  Kernel& k = *kernel_;
  if (!k.params.IsDebugDeep()) return;
  static constexpr double kBounds[10] = {0.5, 1.0 / 3.0, 0.25, 0.2, 0.1, 0.01, 0.001, 0.0001, 0.0, -1.0};
  int bins[10] = {};
  // With nothing counted, these starting values are what gets printed.
  double minimum = 2.0, maximum = -2.0, mean = 0.0;
  long counted = 0;
  const kernel::MeshStore& m = k.mesh;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t)) continue;
    if (stamp != 0 && (m.tetraByteStamps == nullptr || TetraByteStamp(m, t) != stamp)) continue;
    const int c = KernelMesh::GetTetraComplex(k, t);
    // The stamp test comes first, so a complex counts only if its first tetrahedron passes it.
    if (c != 0 && KernelMesh::GetComplexFirstTetra(k, t) != t) continue;
    const double q = c != 0 ? KernelMesh::EvaluateComplexQuality(k, c) : KernelMesh::CachedTetraQualityFromVertices(k, t);
    ++counted;
    minimum = std::min(minimum, q);
    maximum = std::max(maximum, q);
    // Running mean: after 0.2, a quality of 0.4 gives 0.2 * 1 / 2 + 0.4 / 2 = 0.3.
    mean = mean * static_cast<double>(counted - 1) / static_cast<double>(counted) + q / static_cast<double>(counted);
    for (int b = 0; b < 10; ++b) {
      // The bounds descend and the first one reached wins: 0.3 misses 0.5 and 1/3 and lands in bin
      // 2. A quality below -1 enters the mean but no bin.
      if (q >= kBounds[b]) {
        ++bins[b];
        break;
      }
    }
  }
  kernel::LogTextDoubles3(k, 1, "q min/avg/max : ", minimum, " / ", mean, " / ", maximum);
  kernel::LogTextInts10(k, 1, "   h 2,3,4,5,10,100,1e3,1e4,0,-  :  ", bins[0], " ", bins[1], " ", bins[2], " ",
                        bins[3], " | ", bins[4], " | ", bins[5], " | ", bins[6], " | ", bins[7], " | ", bins[8],
                        " || ", bins[9]);
}

}  // namespace kyt::volume
