#pragma once
// "Vertex-Insertion": every input vertex inserted into the mesh of the enlarged cube, the
// last algorithm of the vertex step (queued inside the vertex decorator). Every job runs
// on the master kernel only; the reporter tells the host about the vertices that could not
// be placed, and the step fails when one of them is an error.
#include <algorithm>
#include <string>
#include <vector>

#include "bridge/reporter.hpp"
#include "engine/algorithm.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "vertex/vertex_insertion.hpp"

namespace kyt::vertex {

namespace InsertionJobs {
// With debug on, the whole kernel mesh to the debug prefix + `suffix`, announced at level 1.
inline void ExportMesh(kernel::Kernel& k, const char* suffix) {
  if (!k.params.IsDebug()) return;
  const std::string name = k.params.GetDebugPrefix() + suffix;  // "No default for debug prefix"
  kernel::LogTextString(k, 1, "Exporting mesh : ", name);
  kernel::KernelMesh::WriteMeshFile(k, name.c_str(), false, true, kernel::kTagInputTag, true, true,
                                    kernel::kTagInputTag);
}
// The pre-insertion when the numerical resolution is enforced and the per-vertex
// tetrahedron counts exist, else the partial insertion.
inline bool RunVariant(VertexInsertionContext& context) {
  const kernel::MeshStore& m = context.kernel.mesh;
  if (m.options.enforceNumericalResolution != 0 && m.incidentTetraCounts != nullptr) {
    return Insertion::PreInsertion(context);
  }
  return Insertion::PartialInsertion(context);
}
}  // namespace InsertionJobs

template <class Sched>
class InsertionAlgorithm : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Vertex-Insertion"; }
  unsigned GetWeight() const override { return 1; }

  void StartJob(Sched& scheduler) override {
    scheduler.template NewTask<0>(
        [](kernel::Kernel& k) { InsertionJobs::ExportMesh(k, "_before_vertex_insertion.meshb"); });
  }

  void DoJob(Sched& scheduler) override {
    bool ok = true;
    kernel::Reporter<Sched> reporter(scheduler);
    scheduler.template NewTask<0>([&](kernel::Kernel& k) {
      // The reports below walk a vertex's edges and an edge's triangles.
      kernel::CheckLegacyError(k, kernel::KernelMesh::BuildVertexEdgeLists(k));
      kernel::CheckLegacyError(k, kernel::KernelMesh::BuildEdgeTriangleLists(k));
      VertexInsertionContext context{k, {}, 0, 0};
      const bool result = InsertionJobs::RunVariant(context);
      scheduler.ExecuteSafe([&] { ok = ok && result; });
      // Ascending ids, so that the reports come out in a reproducible order.
      std::vector<int> ids(context.toReport.begin(), context.toReport.end());
      std::sort(ids.begin(), ids.end());
      for (const int v : ids) reporter.AddVertexToReport(k, v);
    });
    reporter.ReportFromAllToMain();
    if (!ok) {
      scheduler.template NewTask<0>(
          [](kernel::Kernel& k) { InsertionJobs::ExportMesh(k, "_failure_vertex_insertion.meshb"); });
      throw VertexException("Cannot insert all surface elements");
    }
  }

  // Vertex ids are renumbered here.
  void StopJob(Sched& scheduler) override {
    scheduler.template NewTask<0>([](kernel::Kernel& k) {
      kernel::CheckLegacyError(k, kernel::KernelMesh::CompressTetrahedra(k));
      kernel::CheckLegacyError(k, kernel::KernelMesh::CompressVertices(k));
    });
  }
};

}  // namespace kyt::vertex
