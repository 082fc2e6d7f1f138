/*
 * Turns the layer-1 height table into vertex metrics by building lookup tables that feed one
 * another. The live triangles fill an edge table and a vertex-to-triangle table, and edges whose
 * two triangles pass the fold test are then filed as ridges under both end vertices. The vertex
 * pass reads these tables, writes a frame with three sizes where the triangles order into a fan,
 * and notes the other vertices as open. The closing pass over the edges must come last, because it
 * intersects the metrics that the vertex pass has stored in the kernel.
 */
#include "volume/boundary_layers/layer_size_update.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "foundation/containers/owned.hpp"
#include "foundation/containers/keyed_multimaps.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/basis.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "vertex/size_zones.hpp"
#include "volume/boundary_layers/layer_fans.hpp"
#include "volume/boundary_layers/layer_heights.hpp"

namespace kyt::volume {
namespace {

using kernel::IdTable;
using kernel::KeyTable1;
using kernel::KeyTable3;
using kernel::LegacyMultiMap;

// From this version the tangential size is at least the size field's (up to the
// volume's smallest size).
constexpr int kClampedTangentVersion = 6;

using kernel::Owned;

template <class T>
Owned<T> Made(T* t) {
  if (t == nullptr) throw std::bad_alloc();
  return Owned<T>(t);
}

// Table entries count from 1, so an insert that returns 0 has stored nothing and must not go
// unnoticed.
void Grew(int entry) {
  if (entry == 0) throw std::bad_alloc();
}

// The values of key entry e, chain by chain.
template <class Map>
std::vector<int> ValuesOf(const Map& map, int e) {
  // Each key owns `width` chain heads, and index 0 ends a chain. With width 5, entry 3 has its
  // heads in rows 10 to 14.
  std::vector<int> out;
  for (int b = 0; b < map.width; ++b) {
    for (int i = map.rows[static_cast<std::size_t>(e - 1) * map.width + b]; i != 0; i = map.itemNext[i]) {
      out.push_back(map.items[i]);
    }
  }
  return out;
}

std::vector<int> ValuesOfKey(const LegacyMultiMap& map, int key) {
  const int e = KeyTable1::Find(map.keys, &key);
  return e == 0 ? std::vector<int>{} : ValuesOf(map, e);
}

// Entry e keeps its two vertices at 2e and 2e + 1, without the minus one that the chain rows need.
// The pointer goes into the table's own storage, so take it after the edge table has stopped
// growing.
const int* EdgeKey(const IdTable& edges, int e) { return edges.keys->keys + 2 * e; }

// The size record of v's metric.
kernel::VertexSizeRecord RecordOfVertex(kernel::Kernel& k, int v) {
  double* metric = nullptr;
  kernel::CheckLegacyError(k, kernel::KernelMesh::GetVertexMetric(k, v, &metric));
  kernel::VertexSizeRecord r{};
  kernel::VertexSizeRecord::SetMetric(&r, metric);
  return r;
}

void Normalize(double* v) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0.0) {
    for (int i = 0; i < 3; ++i) v[i] /= l;
  }
}

}  // namespace

void UpdateSizesForBoundaryLayers(kernel::Kernel& k) {
  kernel::MeshStore& m = k.mesh;
  kernel::LogLine(k, 1, "Updating sizes for boundary layers");
  if (m.options.metricSize != 6) throw VolumeException("Isotropic metric not supported for boundary layer insertion");
  const bool imprinting = m.options.boundaryLayerImprinting != 0;

  // 1. The layer-1 heights, the size field and the containers.
  LayerHeightTable heights(k);
  // The layer number must be set before Compute, which fills the heights for whatever layer is
  // current.
  heights.Reset();
  heights.SetLayer(1);
  heights.Compute();
  kernel::VertexSizeClamp clamp(k);
  kernel::SizeField::ApplySizeConstraints(clamp);
  const int nt = m.triangleCount;
  const Owned<IdTable> edges = Made(IdTable::Create(nt + 1, nt + 1, 5, 5));
  const Owned<LegacyMultiMap> vertexTriangles = Made(LegacyMultiMap::Create(nt / 2 + 1, nt / 2 + 1, 5, 5));
  const Owned<LegacyMultiMap> vertexRidges = Made(LegacyMultiMap::Create(nt / 2 + 1, nt / 2 + 1, 5, 5));
  const Owned<KeyTable1> open = Made(KeyTable1::Create(nt / 5 + 1, nt / 5 + 1));
  const Owned<KeyTable3> around = Made(KeyTable3::Create(0, 10));
  const Owned<KeyTable3> fan = Made(KeyTable3::Create(0, 10));

  // 2. The triangles of every edge and of every vertex.
  for (int t = 1; t <= nt; ++t) {
    if ((kernel::TriangleFlags(m, t) & kernel::kTriangleDeleted) != 0) continue;
    const int* tv = kernel::TriangleVertices(m, t);
    for (int i = 0; i < 3; ++i) {
      const int a = tv[i], b = tv[(i + 1) % 3];
      Grew(IdTable::Find(edges.get(), a, b, t));
      // Over the three edges a vertex comes up once as a and once as b, so t is offered to it
      // twice. The minimum height taken later is unaffected by a repeat.
      Grew(kernel::RowHashTable::Insert(vertexTriangles.get(), a, t));
      Grew(kernel::RowHashTable::Insert(vertexTriangles.get(), b, t));
    }
  }

  // 3. The ridge edges of every vertex.
  for (int e = 1; e <= edges->keys->count; ++e) {
    const std::vector<int> triangles = ValuesOf(*edges, e);
    // A border edge (one triangle) or a branching one (three or more) has no single pair to
    // compare, so it never counts as a ridge.
    if (triangles.size() != 2) continue;
    if (kernel::KernelMesh::TriangleFoldTest(k, kernel::TriangleVertices(m, triangles[0]),
                                             kernel::TriangleVertices(m, triangles[1])) == 0) {
      continue;
    }
    // The value filed is the edge entry, not the neighbouring vertex; readers find the other end
    // through EdgeKey.
    Grew(kernel::RowHashTable::Insert(vertexRidges.get(), EdgeKey(*edges, e)[0], e));
    Grew(kernel::RowHashTable::Insert(vertexRidges.get(), EdgeKey(*edges, e)[1], e));
  }

  // 4. A frame and sizes at every vertex with a layered triangle.
  for (int e = 1; e <= vertexTriangles->keys->count; ++e) {
    const int v = vertexTriangles->keys->keys[e];
    const std::vector<int> triangles = ValuesOf(*vertexTriangles, e);
    KeyTable3::Clear(around.get());
    for (int t : triangles) Grew(KeyTable3::Insert(around.get(), kernel::TriangleVertices(m, t)));
    if (const int rc = OrderFanAroundVertex(around.get(), v, fan.get()); rc != 0) kernel::CheckLegacyError(k, rc);
    if (fan->count == 0) {
      // No frame is written here, so the vertex keeps its metric until step 5 lowers it.
      Grew(KeyTable1::FindOrInsert(open.get(), &v));
      continue;
    }
    double h = 0.0;
    for (int t : triangles) {
      const int* tv = kernel::TriangleVertices(m, t);
      const double x = heights.TriangleHeight(tv[0], tv[1], tv[2]).height;
      // Zero means no layer and also that nothing has been found yet, so zeros are passed over:
      // heights 0, 0.3 and 0.2 give 0.2.
      if (x != 0.0 && (h == 0.0 || x < h)) h = x;
    }
    if (h == 0.0) continue;
    double n[3], t1[3], t2[3], s = 0.0;
    kernel::CheckLegacyError(k, VertexLayerNormal(k, fan.get(), v, n));
    const std::vector<int> ridges = ValuesOfKey(*vertexRidges, v);
    if (ridges.size() == 2) {
      // A straight run of ridge through v: the tangential size is half its span there.
      const int* r1 = EdgeKey(*edges, ridges[0]);
      const int* r2 = EdgeKey(*edges, ridges[1]);
      const double* x1 = kernel::VertexPoint(m, r1[0] == v ? r1[1] : r1[0]);
      const double* x2 = kernel::VertexPoint(m, r2[0] == v ? r2[1] : r2[0]);
      double d[3] = {x2[0] - x1[0], x2[1] - x1[1], x2[2] - x1[2]};
      // The span runs between the far ends of the two ridge edges: ends at x = 0 and x = 4 give s
      // = 2.
      s = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / 2;
      Normalize(d);
      for (int i = 0; i < 3; ++i) t1[i] = d[i];
      t2[0] = n[1] * t1[2] - n[2] * t1[1];
      t2[1] = n[2] * t1[0] - n[0] * t1[2];
      t2[2] = n[0] * t1[1] - n[1] * t1[0];
      Normalize(t2);
    } else {
      TangentFrameAtVertex(k, fan.get(), v, n, t1, t2, &s);
    }
    // The chord between the ridge neighbours need not be perpendicular to n, so the three axes are
    // made orthonormal before they serve as eigenvectors.
    kernel::OrthonormalizeBasis(n, t1, t2, n, t1, t2);
    if (k.params.GetVersion() >= kClampedTangentVersion) {
      // This can raise s but not lower it. With s = 0.2, a field size of 1.0 and a volume minimum
      // of 0.5, s becomes 0.5.
      s = std::max(s, std::min(clamp.SizeAtVertex(v), m.options.volumeMinSize));
    }
    // The size along t2. With h = 0.1 and s = 2 it is 0.11 at a ridge vertex when imprinting,
    // close to the layer height, and 1.8 otherwise.
    const double third = !ridges.empty() && imprinting ? 1.1 * h : 0.9 * s;
    kernel::VertexSizeRecord record{};
    kernel::VertexSizeRecord::SetEigenSystem(&record, n, t1, t2, h, s, third);
    double tensor[6];
    kernel::VertexSizeRecord::GetMetric(&record, tensor);
    kernel::CheckLegacyError(k, kernel::KernelMesh::SetVertexMetric(k, v, tensor));
  }

  // 5. Open vertices, and ridge corners when imprinting, take no more than the layered
  // triangles' far vertices give along each of their axes.
  for (int e = 1; e <= edges->keys->count; ++e) {
    const std::vector<int> triangles = ValuesOf(*edges, e);
    if (triangles.size() < 2) continue;
    const int* ends = EdgeKey(*edges, e);
    for (int t : triangles) {
      const int* tv = kernel::TriangleVertices(m, t);
      if (heights.TriangleHeight(tv[0], tv[1], tv[2]).height == 0.0) continue;
      // The vertex of t opposite the edge; if neither of the first two qualifies, it is the third.
      const int w = tv[0] != ends[0] && tv[0] != ends[1] ? tv[0] : tv[1] != ends[0] && tv[1] != ends[1] ? tv[1] : tv[2];
      kernel::VertexSizeRecord a = RecordOfVertex(k, w);
      for (int j = 0; j < 2; ++j) {
        const int u = ends[j];
        const bool isOpen = KeyTable1::Find(open.get(), &u) != 0;
        if (!isOpen && !(imprinting && ValuesOfKey(*vertexRidges, u).size() > 2)) continue;
        // Read afresh for each triangle, so the lowerings of u add up over all its edges instead
        // of the last one replacing the others.
        kernel::VertexSizeRecord b = RecordOfVertex(k, u);
        kernel::VertexSizeRecord lowered{};
        kernel::VertexSizeRecord::IntersectAlongAxes(&a, &b, &lowered);
        double tensor[6];
        kernel::VertexSizeRecord::GetMetric(&lowered, tensor);
        kernel::CheckLegacyError(k, kernel::KernelMesh::SetVertexMetric(k, u, tensor));
      }
    }
  }
  // 6. Everything is freed by its owner.
}

}  // namespace kyt::volume
