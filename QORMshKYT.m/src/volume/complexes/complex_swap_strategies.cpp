// Strategies 1 and 2 of the complex insertion, which change the mesh by swaps and vertex
// removals only until strategy 0 finds a filling of the current complex.
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "volume/complexes/complex_inserter.hpp"

namespace kyt::volume {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

constexpr int kSwapSweeps = 5;

void SetSwapSettings(ComplexWork& w, double f, double g) {
  w.improvementFactor = f;
  w.goodEnoughQuality = g;
  w.thirdSetting = 0.0;
}

int SwapSweep(ComplexWork& w, int* complete) {
  Kernel& k = *w.kernel;
  *complete = 0;
  int swaps = 0;
  KYT_CHECK(ComplexInserter::SwapAroundComplex(w, &swaps));
  bool all = true;
  const int edges = KernelMesh::ComplexEdgeCount(k, w.complex);
  for (int e = 1; e <= edges; ++e) {
    int pair[2];
    KYT_CHECK(KernelMesh::GetComplexEdge(k, w.complex, e, pair));
    int t = 0;
    KYT_CHECK(KernelMesh::FindTetraWithEdge(k, pair[0], pair[1], 0, &t));
    if (t != 0) continue;
    int recovered = 0;
    KYT_CHECK(ComplexInserter::RecoverEdgeBySwaps(w, pair[0], pair[1], &recovered));
    if (w.conflictComplex != 0) return 0;
    if (!recovered) KYT_CHECK(ComplexInserter::RecoverEdgeBySwaps(w, pair[1], pair[0], &recovered));
    if (w.conflictComplex != 0) return 0;
    all = all && recovered != 0;
  }
  *complete = all ? 1 : 0;
  return 0;
}

// Swaps out one edge of the collected tetrahedra that is not a complex edge, and keeps
// it from coming back through the kernel's edge key table. `swapped` 1 when done.
int ForceForeignEdge(ComplexWork& w, int* swapped) {
  Kernel& k = *w.kernel;
  const kernel::MeshStore& m = k.mesh;
  *swapped = 0;
  const kernel::ShellSwapOptions options = ComplexShellOptions(0.0, 0.0, kComplexShellKeyBits);
  kernel::ShellSwapper& shell = *w.shells[4];
  for (int i = 1; i <= w.tetraSet->count; ++i) {
    const int t = w.tetraSet->keys[i];
    if (!IsLiveTetra(m, t)) continue;
    for (int e = 1; e <= 6; ++e) {
      const int* tv = TetraVertices(m, t);
      const int pair[2] = {tv[kernel::kEdgeTable[e][0] - 1], tv[kernel::kEdgeTable[e][1] - 1]};
      if (KernelMesh::ComplexHasEdge(k, w.complex, pair)) continue;
      shell.Reset();
      shell.a = pair[0];
      shell.b = pair[1];
      shell.seedTetra = t;
      shell.tagFilter = w.tetraMark;
      int built = 0;
      KYT_CHECK(shell.BuildShell(&built));
      if (!built) continue;
      KYT_CHECK(shell.SwapShell(&options, swapped));
      if (*swapped) return KernelMesh::AddEdgeKey(k, pair);
    }
  }
  return 0;
}

}  // namespace

int ComplexInserter::FirstMissingEdge(ComplexWork& w, int* missing) {
  Kernel& k = *w.kernel;
  *missing = 0;
  const int edges = KernelMesh::ComplexEdgeCount(k, w.complex);
  for (int e = 1; e <= edges; ++e) {
    int pair[2];
    KYT_CHECK(KernelMesh::GetComplexEdge(k, w.complex, e, pair));
    int t = 0;
    KYT_CHECK(KernelMesh::FindTetraWithEdge(k, pair[0], pair[1], 0, &t));
    if (t == 0) {
      *missing = e;
      return 0;
    }
  }
  return 0;
}

// One sweep of strategy 2: swaps around the complex, then every missing edge recovered
// along its segment from either end. `complete` 1 when every edge is present at the end.
int ComplexInserter::RecoverWithRemovals(ComplexWork& w, int* inserted) {
  *inserted = 0;
  SetSwapSettings(w, 0.0, 0.0);
  for (;;) {  // every turn removes a vertex or makes a strictly improving swap
    KYT_CHECK(TakeComplex(w, inserted));
    if (*inserted) return 0;
    int removed = 0;
    KYT_CHECK(RemoveInnerVertices(w, &removed));
    if (removed > 0) continue;
    SetSwapSettings(w, 1.01, 0.5);
    int swaps = 0;
    KYT_CHECK(SwapAroundComplex(w, &swaps));
    if (swaps == 0) return 0;
  }
}

int ComplexInserter::RecoverWithSwaps(ComplexWork& w, int* inserted) {
  *inserted = 0;
  KYT_CHECK(ProtectComplexEdgesAndTriangles(w));
  constexpr double kSweepFactors[kSwapSweeps] = {1.1, 0.9, 0.5, 0.5, 0.5};
  const bool hasEdges = KernelMesh::ComplexEdgeCount(*w.kernel, w.complex) > 0;
  for (int r = 0; r < kSwapSweeps && hasEdges; ++r) {
    SetSwapSettings(w, kSweepFactors[r], 0.5);
    int complete = 0;
    KYT_CHECK(SwapSweep(w, &complete));
    if (w.conflictComplex != 0) return 0;
    if (complete) break;
  }
  int missing = 0;
  KYT_CHECK(FirstMissingEdge(w, &missing));
  if (missing != 0) return 0;
  KYT_CHECK(ProtectQuadTriangulations(w));
  constexpr double kRelaxedFactors[3] = {1.01, 0.9, 0.5};
  for (;;) {  // every turn swaps out an edge that the key table keeps out
    int taken = 0;
    KYT_CHECK(TakeComplex(w, &taken));
    for (int i = 0; i < 3 && !taken; ++i) {
      SetSwapSettings(w, kRelaxedFactors[i], 0.5);
      int swaps = 0;
      KYT_CHECK(SwapAroundComplex(w, &swaps));
      KYT_CHECK(TakeComplex(w, &taken));
    }
    if (taken) {
      // The mesh around the recorded complex is improved once more.
      SetSwapSettings(w, 1.01, 0.5);
      int swaps = 0;
      KYT_CHECK(SwapAroundComplex(w, &swaps));
      *inserted = 1;
      return 0;
    }
    KYT_CHECK(TakeComplex(w, &taken));
    if (taken) {
      *inserted = 1;
      return 0;
    }
    int swapped = 0;
    KYT_CHECK(ForceForeignEdge(w, &swapped));
    if (!swapped) return 0;
  }
}

}  // namespace kyt::volume
