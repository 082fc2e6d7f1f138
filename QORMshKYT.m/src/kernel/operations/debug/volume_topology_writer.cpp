// The volume-topology debug mesh file of BREP domain mode: triangles tagged with their
// topological face and, on each side of every triangle, the tetrahedron there tagged with
// the triangle's side domain.
#include "kernel/operations/debug/volume_topology_file.hpp"

#include <vector>

#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/debug/tarnvelt_export.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/queries/entity_queries.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"

namespace kyt::kernel {

int KernelMesh::WriteVolumeTopologyFile(Kernel& k, const char* fileName) {
  const MeshStore& m = k.mesh;
  if (fileName == nullptr || m.triangleSideDomains[0] == nullptr || m.triangleSideDomains[1] == nullptr) return 0;

  struct SideTetra {
    int tetra;
    int domain;
  };
  std::vector<int> triangles;
  std::vector<SideTetra> sides;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t)) continue;
    triangles.push_back(t);
    const int* v = TriangleVertices(m, t);
    int found[2] = {0, 0};
    // Exhaustive: a triangle at a non-manifold vertex still finds both of its sides.
    CheckLegacyError(KernelMesh::FindTetrasOfTriangle(k, v[0], v[1], v[2], 1, &found[0], &found[1]));
    for (int side = 0; side < 2; ++side) {
      if (found[side] != 0) sides.push_back({found[side], TriangleSideDomain(m, t, side)});
    }
  }

  TarnveltExport out;
  out.SetVertices(k, false);
  out.SetCount(ExportKind::Triangle, static_cast<int>(triangles.size()));
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    const int t = triangles[i];
    out.SetElement(ExportKind::Triangle, static_cast<int>(i) + 1, TriangleVertices(m, t),
                   KernelMesh::GetTriangleTopoFace(k, t));
  }
  out.SetCount(ExportKind::Tetrahedron, static_cast<int>(sides.size()));
  for (std::size_t i = 0; i < sides.size(); ++i) {
    out.SetElement(ExportKind::Tetrahedron, static_cast<int>(i) + 1, TetraVertices(m, sides[i].tetra),
                   sides[i].domain);
  }
  out.Write(fileName);
  return 0;
}

void KernelMesh::WriteVolumeTopologyMapping(Kernel& k, const char* fileName) {
  if (IsBrepMode(k)) {
    CheckLegacyError(k, WriteVolumeTopologyFile(k, fileName));
  } else {
    WriteMeshFile(k, fileName, false, true, kTagTopology, true, true, kTagTopology);
  }
}

}  // namespace kyt::kernel
