// The crack-front morphing run: the front read from the constraints, a thin layer behind
// it, the ends of an open front treated, the front moved, the engine where the front meets
// the body's surface, the layer vertices moved back to the old front, the sizes graded
// around the new front and the mesh optimised. Any failure ends the run with one
// exception.
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/owned.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "volume/morphing/crack_front_context.hpp"
#include "volume/morphing/driver/crack_front_probe.hpp"
#include "volume/morphing/incremental_morpher.hpp"
#include "volume/morphing/morph_context.hpp"

namespace kyt::volume {

using kernel::IntList;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

CrackFrontRunHook& Hook() {
  static CrackFrontRunHook hook;
  return hook;
}

void Before(CrackFrontRunStep step) {
  if (Hook()) Hook()(step);
}

constexpr const char* kRunFailure = "ERROR while morphing mesh";

// Ends the run. Out of memory in a morpher stays out of memory; everything else is the
// run's one failure.
[[noreturn]] void Fail(int code = kFailed) {
  if (code == kNoMemory) throw std::bad_alloc();
  throw std::runtime_error(kRunFailure);
}

// The layer records of the thin layer, through the kernel's allocator.
struct FreeLayerRecords {
  void operator()(LayerRecord* p) const { kernel::Allocator::Free(p); }
};
using LayerRecords = std::unique_ptr<LayerRecord, FreeLayerRecords>;

// Refreshes the kernel lists the front routines read (vertex -> edge, edge -> triangle).
int RefreshLists(Kernel& k) {
  MorphContext lists(k);
  return lists.RefreshKernelLists();
}

}  // namespace

void SetCrackFrontRunHook(CrackFrontRunHook hook) { Hook() = std::move(hook); }

void CrackFrontContext::Run() {
  Kernel& k = *kernel;
  kernel::MeshStore& m = k.mesh;
  // 1. The remesher every local operation of the run shares; every path out frees it,
  // the lists and the layer records.
  kernel::LogLine(k, 1, "Applying mesh morphing Version 9.3, November 18, 2025");
  densityAdjust = m.options.surfaceOptimizationDensity != 0 ? 1 : 0;
  kernel::LocalRemesher remesher(k);

  // 2 - 4. The front, the kernel lists and the target sizes on the surface.
  if (GetVertexConstraints() != kOk) {
    kernel::LogLine(k, 1, "Failed to get vertex constraints\n");
    Fail();
  }
  if (RefreshLists(k) != kOk) {
    kernel::LogLine(k, 1, "Failed to MakeRequests\n");
    Fail();
  }
  if (ResetTargetMeshSizeOnFaces() != kOk) {
    kernel::LogLine(k, 1, "Failed to ResetTargetMeshSizeOnFaces\n");
    Fail();
  }

  // 5. The front's vertices and the edges between consecutive ones (0 where either is
  // not a surface vertex).
  const int n = static_cast<int>(front.size());
  kernel::Owned<IntList> edges(IntList::Create(n + 1));
  kernel::Owned<IntList> vertices(IntList::Create(n + 1));
  if (edges == nullptr || vertices == nullptr) Fail();
  int previous = 0;
  for (const auto& record : front) {
    if (!record) continue;
    const int v = static_cast<int>(record->vertex);
    if (previous != 0) {
      const int e = kernel::IsSurfaceVertex(m, previous) && kernel::IsSurfaceVertex(m, v)
                        ? KernelMesh::FindEdgeByIds(k, previous, v)
                        : 0;
      if (IntList::Append(edges.get(), e) == 0) {
        kernel::LogLine(k, 1, "Failed to GetCrackFrontEdges\n");
        Fail();
      }
    }
    if (IntList::Append(vertices.get(), v) == 0) {
      kernel::LogLine(k, 1, "Failed to GetCrackFrontEdges\n");
      Fail();
    }
    previous = v;
  }

  // 6 - 7. The mean front edge length, then the front as a chain.
  if (MeasureFrontEdges(edges.get()) != kOk) Fail();
  kernel::LogLine(k, 1, "Average crack front length: ", meanFrontEdgeLength, "\n");
  if (RefreshLists(k) != kOk) Fail();
  FrontChain chain;
  if (BuildFrontChain(chain.vertices, chain.edges) != kOk) Fail();

  // 8. The thin layer behind the front; a failed layer is reported and the run goes on.
  kernel::LogLine(k, 1, "Creating thin layer near crack front ...\n");
  Before(CrackFrontRunStep::ThinLayer);
  LayerRecords records(kernel::Allocator::AllocZeroed<LayerRecord>(static_cast<std::size_t>(n)));
  int written = 0;
  int layer = kNoMemory;
  if (records != nullptr) {
    const int oldVertexCount = m.vertexCount;
    layer = CreateThinLayer(remesher, chain.vertices, chain.edges, records.get(), written);
    if (m.vertexCount != oldVertexCount) {
      const int cleaned = CleanLayer(remesher, records.get(), chain.vertices, chain.edges, oldVertexCount, written);
      if (layer == kOk) layer = cleaned;
    }
  }
  if (layer != kOk) kernel::LogLine(k, 1, "Failed to create a complete layer behind the crack front!\n");

  // 9. The ends of an open front.
  if (closedFront == 0) {
    Before(CrackFrontRunStep::FrontEnds);
    if (TreatFrontEnd(remesher, front[1].get(), front[0].get()) != kOk) Fail();
    if (TreatFrontEnd(remesher, front[n - 2].get(), front[n - 1].get()) != kOk) Fail();
  }

  // 10. The front's move; only running out of memory ends the run here.
  kernel::LogLine(k, 1, "Morphing crack front nodes ...\n");
  Before(CrackFrontRunStep::FrontMove);
  bool optimizationApplied = false;
  if (MorphFrontVertices(optimizationApplied) == kNoMemory) Fail(kNoMemory);
  if (!failedVertices.empty()) {
    kernel::LogLine(k, 1, "Failed to morph ", static_cast<int>(failedVertices.size()), " vertices\n");
  }

  // 11. The engine where the front meets the body's surface.
  if (!frontRequests.empty()) {
    kernel::LogLine(k, 1, "Intersecting subset of crack front with exterior faces...\n");
    Before(CrackFrontRunStep::Engine);
    if (SplitPartBoundaries() != kOk) {
      kernel::LogLine(k, 1, "Failed to split part boundaries\n");
      Fail();
    }
  }

  // 12. The layer vertices to where the front stood, unless the help near failed
  // vertices already reshaped the mesh there.
  if (!optimizationApplied) {
    kernel::LogLine(k, 1, "Morphing nodes to previous crack locations ...\n");
    Before(CrackFrontRunStep::MoveBack);
    IncrementalMorpher back(k);
    for (int i = 0; i < written; ++i) {
      const LayerRecord& r = records.get()[i];
      const int v = static_cast<int>(r.layerVertex);
      if (!kernel::IsLiveVertex(m, v) || kernel::VertexTetra(m, v) == 0) continue;
      const double* x = kernel::VertexPoint(m, v);
      back.vertices.push_back(r.layerVertex);
      back.starts.insert(back.starts.end(), x, x + 3);
      back.targets.insert(back.targets.end(), r.frontPosition, r.frontPosition + 3);
    }
    back.referenceLength = meanFrontEdgeLength;
    if (back.Run() == kNoMemory) Fail(kNoMemory);
  }

  // 13. The sizes around the new front, the optimisation and the short edges.
  std::vector<int> triangles;
  if (GradeSizesAroundFront(triangles) != kOk) Fail();
  kernel::LogLine(k, 1, "Optimizing mesh ...\n");
  if (OptimizeMesh(triangles) != kOk) Fail();
  if (shortEdgePass != 0 && CollapseShortEdges(remesher) != kOk) Fail();

  // 14.
  kernel::LogLine(k, 1, "Mesh morphing completed...\n");
}

}  // namespace kyt::volume
