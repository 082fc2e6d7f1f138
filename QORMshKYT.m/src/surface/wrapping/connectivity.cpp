/*
 * Gathers seed tetrahedra, floods outward from them, stamps what was reached and hands that stamp
 * to the volume optimizer, then compresses the kernel. The flood extends the seed list in place,
 * and the byte stamp alone carries the region from the marking to the optimizer. Both engines
 * share this path and differ in the flood they use and in the kernel that answers triangle
 * lookups.
 */
#include "surface/wrapping/connectivity.hpp"

#include <algorithm>
#include <cstdint>
#include <new>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "optimization/volume_optimizer.hpp"
#include "optimization/volume_pass_settings.hpp"
#include "surface/wrapping/class_operations.hpp"
#include "surface/wrapping/components.hpp"
#include "surface/wrapping/wrap_step_support.hpp"

namespace kyt::kernel {
namespace {

using WrapSteps::Append;

// Byte stamps run 1..252.
constexpr int kByteStampLimit = 252;

// The split of over-constrained tetrahedra the region gets: record 0 alone, with the
// volume floor and the unbounded cavity budgets.
volume::VolumePassSettings SplitSettings() {
  volume::VolumePassSettings s{};
  s.insertion.minVolume = 1e-8;
  s.insertion.unused10 = volume::detail::kNoLimit;
  s.insertion.maxRemovals = volume::detail::kNoLimit;
  s.insertion.maxAdditions = volume::detail::kNoLimit;
  s.insertion.maxBoundaryFaces = 0;
  s.insertion.options = 0x303f8;
  return s;
}

// A fresh byte stamp: every stamp cleared and the counter restarted past the limit.
int NewByteStamp(MeshStore& m) {
  // The test comes before the increment: a counter at 252 still gives 253, and at 253 the stamps
  // are cleared and 1 is returned, so the value handed out fits a byte.
  if (m.tetraByteStamp > kByteStampLimit) {
    std::fill_n(m.tetraByteStamps, m.tetraCount + 1, std::uint8_t{0});
    m.tetraByteStamp = 0;
  }
  return ++m.tetraByteStamp;
}

// The seeds: the tetrahedra touching the box, then, for every finite original implicit
// domain, the tetrahedron on its side of each live triangle bounding it. Each once.
void CollectSeeds(Kernel& k, Kernel& lookup, IntList* list) {
  MeshStore& m = k.mesh;
  if (KernelMesh::RequestTetraMarks(k) != kOk) throw std::bad_alloc();
  const int seeded = KernelMesh::NewTetraStamp(k);
  const auto add = [&](int t) {
    if (!IsLiveTetra(m, t) || TetraMark(m, t) == seeded) return;
    TetraMark(m, t) = seeded;
    Append(list, t);
  };
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (IsLiveTetra(m, t) && TouchesWrapBox(k, t)) add(t);
  }
  if (!WrapSteps::HasSideDomains(m)) return;
  const int domains = static_cast<int>(k.topology.topoDomains.size());
  for (int d = 1; d <= domains; ++d) {
    if (TopoModel::IsDomainInfinite(k, d) || TopoModel::Domain(k, d)->originalId <= 0 ||
        !TopoModel::IsDomainImplicit(k, d)) {
      continue;
    }
    for (int f = 1; f <= m.triangleCount; ++f) {
      if (IsTriangleDeleted(m, f)) continue;
      // Side 0 goes with the positive tetrahedron and side 1 with the negative one. For d = 3,
      // sides (3, 5) add the positive one, (5, 3) the negative one, and (3, 3) the positive one
      // only.
      const bool first = TriangleSideDomain(m, f, 0) == d;
      if (!first && TriangleSideDomain(m, f, 1) != d) continue;
      const int* fv = TriangleVertices(m, f);
      int positive = 0, negative = 0;
      // The ids found come from the lookup kernel but index the marks of k, so both kernels must
      // number vertices and tetrahedra alike. A triangle whose lookup fails gives no seed and does
      // not stop the step.
      if (KernelMesh::FindTetrasOfTriangle(lookup, fv[0], fv[1], fv[2], 1, &positive, &negative) != kOk) continue;
      add(first ? positive : negative);
    }
  }
}

// Frees the byte stamps however the step ends.
struct ByteStampsGuard {
  Kernel& k;
  ~ByteStampsGuard() { KernelMesh::FreeTetraByteStamps(k); }
};

// Requests the byte stamps, grows the region into the list and marks it with a fresh
// byte stamp b. 0 or the first code.
int MarkRegion(Kernel& k, Kernel& lookup, bool olderEngine, IntList* list, int* b) {
  MeshStore& m = k.mesh;
  *b = 0;
  if (const int r = KernelMesh::RequestTetraByteStamps(k); r != kOk) return r;
  CollectSeeds(k, lookup, list);
  const int grown = olderEngine ? VSWWrap::FloodTetraComponent(k, list, nullptr, nullptr, 0, 0, 0, false, true)
                                : KernelMesh::FloodTetraComponent(k, list, nullptr, nullptr, kAnyTetraClass, false,
                                                                  false, false, true);
  if (grown != kOk) return grown;
  *b = NewByteStamp(m);
  for (int i = 1; i <= list->count; ++i) TetraByteStamp(m, IntList::At(list, i)) = static_cast<std::uint8_t>(*b);
  return kOk;
}

int OptimizeRegion(Kernel& k, Kernel& lookup, bool olderEngine) {
  volume::VolumeOptimizer optimizer(k);
  const WrapSteps::ListHandle list = WrapSteps::NewList(k.mesh.tetraCount / 10 + 111);
  {
    // The guard's block ends before the compressions, which may renumber tetrahedra while the byte
    // stamps are indexed by tetrahedron id. It also frees the stamps on the early returns and when
    // an exception leaves the block.
    const ByteStampsGuard stamps{k};
    int b = 0;
    if (const int r = MarkRegion(k, lookup, olderEngine, list.get(), &b); r != kOk) return r;
    {
      volume::VolumeOptimizer splitter(k);
      const volume::VolumePassSettings settings = SplitSettings();
      const int r = splitter.SplitConstrainedTetras(b, 0, 0, &settings, 1, 0, nullptr, nullptr);
      if (r != kOk) return r;
    }
    if (const int r = optimizer.RunPassesForWrap(b); r != kOk) return r;
  }
  // Each compression runs only when the one before it returned kOk, so the first failure is
  // returned and the later element kinds are not compressed.
  int r = KernelMesh::CompressVertices(k);
  if (r == kOk) r = KernelMesh::CompressEdges(k);
  if (r == kOk) r = KernelMesh::CompressTriangles(k);
  if (r == kOk) r = KernelMesh::CompressTetrahedra(k);
  return r;
}

}  // namespace

int NewWrap::OptimizeConnectivity(JobContext& context) {
  return OptimizeRegion(context.GetKernel(), context.kernelRef, false);
}

// No guard is used here, because the caller finds the region by comparing the byte stamps left in
// the mesh with the returned value. When the request or the flood fails, the stamp written is 0.
int NewWrap::MarkConnectivityRegion(JobContext& context, int* stamp) {
  Kernel& k = context.GetKernel();
  const WrapSteps::ListHandle list = WrapSteps::NewList(k.mesh.tetraCount / 10 + 111);
  return MarkRegion(k, context.kernelRef, false, list.get(), stamp);
}

int VSWWrap::OptimizeConnectivity(VSWWrapComponents& components) {
  Kernel& k = components.GetKernel();
  return OptimizeRegion(k, k, true);
}

}  // namespace kyt::kernel
