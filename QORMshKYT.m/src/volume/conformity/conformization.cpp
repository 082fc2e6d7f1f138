/*
 * Builds the kernel tables that conformization needs, then drives the stages in a fixed order:
 * volume complexes, surface quads, purge of empty complexes. The preparation comes first, because
 * the driver walks the complex tables. If the first surface pass leaves quads open, a volume
 * optimisation changes the mesh and a second pass tries again; its failure is only reported, so
 * the purge runs in either case.
 */
#include "volume/conformity/conformization.hpp"

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/complexes/surface_complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "volume/complexes/complex_inserter.hpp"
#include "volume/conformity/complex_conformity.hpp"
#include "volume/conformity/surface_quad_conformity.hpp"

namespace kyt::volume {

using kernel::CheckLegacyError;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

void PrepareConformization(Kernel& k) {
  KernelMesh::FreeVertexGrid(k);
  KernelMesh::ResetByteStamps(k);
  KernelMesh::UseDefaultMeasures(k);
  if (!KernelMesh::HasEdgeHash(k) || !KernelMesh::HasTriangleHash(k)) {
    CheckLegacyError(k, KernelMesh::BuildEdgeFaceHashes(k));
  }
  if (!KernelMesh::HasVertexEdgeLists(k)) CheckLegacyError(k, KernelMesh::BuildVertexEdgeLists(k));
  if (!KernelMesh::HasComplexes(k)) CheckLegacyError(k, KernelMesh::BuildComplexes(k));
  const kernel::KernelWorkSets& sets = k.mesh.workSets;
  // One missing set is enough to have all three created.
  if (sets.vertices == nullptr || sets.edges == nullptr || sets.triangles == nullptr) {
    CheckLegacyError(k, KernelMesh::CreateWorkSets(k, 10, 10, 10));
  }
  CheckLegacyError(k, KernelMesh::ResetKeyTables(k));
}

void ConformizeMesh(Kernel& k, const OptimizationJobs::OptimizeCall& optimize) {
  ComplexInserter inserter(k);
  inserter.ClearTetraMark();
  inserter.CleanInsideComplexes();
  EnforceComplexConformity(k);
  kernel::LogNormal(k, "Enforcing surface complex conformity ...");
  // This pass may delete unused quads and does not list the sides left open; the second keeps
  // every quad and reports each open side, since no other try follows.
  if (!EnforceSurfaceComplexConformity(k, true, false)) {
    kernel::LogNormal(k, "Last chance for surface conformisation");
    OptimizationJobs::DoJobTask(k, optimize);
    if (!EnforceSurfaceComplexConformity(k, false, true)) kernel::Message(k, 7490, "Cannot build a conformal mesh");
  }
  // Ids start at 1 and deleted ones stay in the range, so each is tested before its first
  // tetrahedron is read.
  for (int c = 1; c <= KernelMesh::ComplexCount(k); ++c) {
    if (!KernelMesh::IsComplexDeleted(k, c) && KernelMesh::GetFirstTetraOfComplex(k, c) == 0) {
      KernelMesh::DeleteComplex(k, c);
    }
  }
  for (int c = 1; c <= KernelMesh::SurfaceComplexCount(k); ++c) {
    if (!KernelMesh::IsSurfaceComplexDeleted(k, c) && KernelMesh::GetFirstTriangleOfSurfaceComplex(k, c) == 0) {
      CheckLegacyError(k, KernelMesh::DeleteSurfaceComplex(k, c));
    }
  }
}

}  // namespace kyt::volume
