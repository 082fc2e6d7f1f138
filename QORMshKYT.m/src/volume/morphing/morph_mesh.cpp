/*
 * Reads the kernel's connectivity lists to tell free, odd and crack-surface entities apart, and
 * converts between a plain target size and the metric stored at a vertex. The edge queries are
 * simple counts, while the triangle collection uses the kernel's mark array and the size functions
 * branch on the number of metric values. The lists and marks must be up to date before a call,
 * because nothing here builds them.
 */
#include "volume/morphing/morph_mesh.hpp"

#include <cmath>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/size_metric.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"

namespace kyt::volume::MorphMesh {

using kernel::IntList;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

bool IsFreeEdge(const Kernel& k, int e) { return KernelMesh::CountEdgeTriangles(k, e) == 1; }

bool HasFreeEdge(const Kernel& k, int v) {
  const int edges = KernelMesh::CountVertexEdges(k, v);
  for (int i = 1; i <= edges; ++i) {
    if (KernelMesh::CountEdgeTriangles(k, KernelMesh::GetVertexEdge(k, v, i)) == 1) return true;
  }
  return false;
}

bool HasOddEdge(const Kernel& k, int v) {
  const int edges = KernelMesh::CountVertexEdges(k, v);
  for (int i = 1; i <= edges; ++i) {
    // A count of 0 answers true just as 1 or 3 does; a vertex without edges answers false.
    if (KernelMesh::CountEdgeTriangles(k, KernelMesh::GetVertexEdge(k, v, i)) != 2) return true;
  }
  return false;
}

int CollectVertexTriangles(Kernel& k, int v, IntList* out) {
  kernel::MeshStore& m = k.mesh;
  if (out == nullptr || m.triangleMarks == nullptr) return kFailed;
  const int stamp = KernelMesh::NextTriangleStamp(k);
  const int edges = KernelMesh::CountVertexEdges(k, v);
  for (int i = 1; i <= edges; ++i) {
    const int e = KernelMesh::GetVertexEdge(k, v, i);
    const int triangles = KernelMesh::CountEdgeTriangles(k, e);
    for (int j = 1; j <= triangles; ++j) {
      const int t = KernelMesh::GetEdgeTriangle(k, e, j);
      // A triangle with two edges at v turns up in both of their lists; the stamp lets it through
      // once.
      if (kernel::TriangleMark(m, t) == stamp) continue;
      kernel::TriangleMark(m, t) = stamp;
      if (IntList::Append(out, t) == 0) return kNoMemory;
    }
  }
  return kOk;
}

bool IsInteriorTriangle(Kernel& k, int t) {
  if (t < 1 || t > k.mesh.triangleCount) return false;
  const int* tv = kernel::TriangleVertices(k.mesh, t);
  int positive = 0, negative = 0;
  // A tetrahedron id left at 0 means that side has none, so a boundary triangle fails the test
  // below.
  if (KernelMesh::FindTetrasOfTriangle(k, tv[0], tv[1], tv[2], 0, &positive, &negative) != 0) return false;
  return positive != 0 && negative != 0 && !kernel::TopoModel::IsTetraInInfiniteDomain(k, positive) &&
         !kernel::TopoModel::IsTetraInInfiniteDomain(k, negative);
}

int SetVertexSize(Kernel& k, int v, double size) {
  if (k.mesh.options.metricSize == 6) {
    double tensor[6];
    kernel::SizeMetric::SetIsotropic(tensor, size);
    return KernelMesh::SetVertexMetric(k, v, tensor);
  }
  return KernelMesh::SetVertexMetric(k, v, &size);
}

double VertexSize(Kernel& k, int v) {
  double* metric = nullptr;
  if (KernelMesh::GetVertexMetric(k, v, &metric) != 0) return -1.0;
  // Inverts the tensor form: a first entry of 4 reads back as size 1 / sqrt(4) = 0.5.
  return k.mesh.options.metricSize == 6 ? 1.0 / std::sqrt(metric[0]) : metric[0];
}

}  // namespace kyt::volume::MorphMesh
