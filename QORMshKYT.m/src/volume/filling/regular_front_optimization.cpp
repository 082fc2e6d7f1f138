#include "volume/filling/regular_front_optimization.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <sstream>

#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "optimization/tetra_sweep.hpp"

namespace kyt::volume::Regular {

namespace KernelMesh = kernel::KernelMesh;
using kernel::Kernel;
using kernel::KeyTable2;
using kernel::MeshStore;
using kernel::ShellSwapper;
using kernel::TopoModel;

namespace {

// Values of the second byte-mark counter one call takes: 21 sweep marks and the mark
// of the last sweep's new tetrahedra.
constexpr int kSweepMarks = 22;
constexpr int kByteMarkLimit = 254;

struct KeyTable2Deleter {
  void operator()(KeyTable2* t) const { KeyTable2::Free(t); }
};

// A live tetrahedron outside the infinite domains whose byte stamp is `stamp` (0: any).
bool IsWorkTetra(const Kernel& k, int t, int stamp) {
  const MeshStore& m = k.mesh;
  if (TetraVertices(m, t)[0] == 0) return false;
  // The byte stamp first: it is one read, the domain test walks the domain tree.
  if (stamp != 0 && (m.tetraByteStamps == nullptr || TetraByteStamp(m, t) != stamp)) return false;
  if (m.tetraDomains != nullptr) {
    const int d = TetraDomain(m, t);
    if (TopoModel::IsValidTopoDomainIndex(k, d) && TopoModel::IsDomainInfinite(k, d)) return false;
  }
  return true;
}

// Takes the sweep marks from the counter; the first one.
int ReserveSweepMarks(MeshStore& m) {
  int c = m.tetraByteMark;
  if (c + kSweepMarks > kByteMarkLimit) {
    if (m.tetraByteMarks != nullptr) std::fill_n(m.tetraByteMarks, m.tetraCount + 1, std::uint8_t{0});
    c = 0;
  }
  m.tetraByteMark = static_cast<std::uint8_t>(c + kSweepMarks);
  return m.tetraByteMarks != nullptr ? c + 2 : 1;
}

}  // namespace

int OptimizeFront(const RegularContext& context, FrontRecord* records, int count, int stamp) {
  if (records == nullptr || context.kernel == nullptr) return kFailed;
  if (count < 1) return 0;
  Kernel& k = *context.kernel;
  MeshStore& m = k.mesh;
  std::unique_ptr<ShellSwapper> shell;
  try {
    shell = std::make_unique<ShellSwapper>(k, kFrontShellCapacity);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  KYT_CHECK(KernelMesh::ResetTetraVolumeCache(k));
  KYT_CHECK(KernelMesh::ResetTetraQualityCache(k));
  KYT_CHECK(KernelMesh::RequestTetraByteMarks(k));
  KYT_CHECK(KernelMesh::RequestVertexMarks(k));

  // The request gave a fresh vertex stamp.
  const int s = m.vertexStamp;
  for (int i = 0; i < count; ++i) {
    const FrontRecord& r = records[i];
    for (const int v : {r.a, r.b, r.c, r.vertex}) {
      if (v > 0 && v <= m.vertexCount) VertexMark(m, v) = s;
    }
  }

  const int first = ReserveSweepMarks(m);
  int selected = 0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!IsWorkTetra(k, t, stamp)) continue;
    const int* tv = TetraVertices(m, t);
    int stamped = 0;
    for (int j = 0; j < 4; ++j) stamped += VertexMark(m, tv[j]) == s ? 1 : 0;
    if (stamped >= 2) {
      TetraByteMark(m, t) = static_cast<std::uint8_t>(first);
      ++selected;
    }
  }

  // Without the edge set an edge shared by several tetrahedra is tried once per holder.
  std::unique_ptr<KeyTable2, KeyTable2Deleter> tried(KeyTable2::Create(2 * selected + 11, 2 * selected + 11));
  for (int sweep = 0; sweep < kFrontSweeps; ++sweep) {
    const int cur = first + sweep;
    if (tried != nullptr) KeyTable2::Clear(tried.get());
    int attempts = 0, optimizations = 0;
    // The tetrahedra this sweep creates at the end of the array wait for the next one.
    // The next tetrahedron marked for the sweep is looked for after each one is done,
    // so a slot that a swap refills further on is met as a plain walk would meet it.
    const int last = m.tetraCount;
    for (int t = volume::sweep::NextMarked(m, 1, last, cur, false); t <= last;
         t = volume::sweep::NextMarked(m, t + 1, last, cur, false)) {
      if (!IsWorkTetra(k, t, stamp)) continue;
      for (int e = 1; e <= 6; ++e) {
        const int* tv = TetraVertices(m, t);
        const int pair[2] = {tv[kernel::kEdgeTable[e][0] - 1], tv[kernel::kEdgeTable[e][1] - 1]};
        if (tried != nullptr) {
          if (KeyTable2::Find(tried.get(), pair) != 0) continue;
          KeyTable2::InsertNoThrow(tried.get(), pair);  // a failed growth only loses the skip
        }
        shell->Reset();
        shell->a = pair[0];
        shell->b = pair[1];
        shell->seedTetra = t;
        shell->tagFilter = stamp;
        shell->tetraLabel = cur + 1;
        ++attempts;
        int built = 0;
        KYT_CHECK(shell->BuildShell(&built));
        if (!built) continue;
        int swapped = 0;
        KYT_CHECK(shell->SwapShell(&kFrontSwapCriteria, &swapped));
        if (swapped) {
          ++optimizations;
          break;  // t is gone
        }
      }
    }
    if (k.params.GetVerbose() >= kernel::kVerboseMaximal) {
      std::ostringstream text;
      text << "     optimizations : " << optimizations << " / " << attempts;
      kernel::SendMessage(k, 0, kernel::Severity::Log, text.str());
    }
    if (optimizations == 0) break;
  }
  return 0;
}

}  // namespace kyt::volume::Regular
