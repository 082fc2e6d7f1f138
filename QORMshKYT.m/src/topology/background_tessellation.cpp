// The background tessellation and its grids.
//
// The incidence lists and the temporary maps are sized to half the kernel's vertex and
// edge counts: only the surface part of the mesh is copied. Kernel vertices and edges are
// mapped to their background ids; every side with no kernel edge between two surface
// vertices has key 0 and so shares the segment made for the first of them.
#include "topology/background_tessellation.hpp"

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/containers/multi_map.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/grid/bucket_grid.hpp"
#include "foundation/grid/bucket_grid_config.hpp"
#include "foundation/grid/bucket_grid_search.hpp"
#include "foundation/grid/grid_item_boxes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/process/mesh_release.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {
namespace {

// The announcements go out as level-1 messages would: not under minimal verbosity.
void Announce(Kernel& k, const char* text) {
  if (LogLevelPasses(k, 1)) SendMessage(k, 0, Severity::Log, text);
}

// The two temporary maps of a build, freed however it ends.
struct BuildMaps {
  LegacyIntMap* vertices = nullptr;  // kernel vertex -> background point
  LegacyIntMap* edges = nullptr;     // kernel edge (0: none) -> background segment
  BuildMaps() = default;
  BuildMaps(const BuildMaps&) = delete;
  BuildMaps& operator=(const BuildMaps&) = delete;
  ~BuildMaps() {
    LegacyIntMap::Free(vertices);
    LegacyIntMap::Free(edges);
  }
};

// The mapped value of key, 0 when absent.
int Mapped(const LegacyIntMap* map, int key) {
  const int e = KeyTable1::Find(map->keyTable, &key);
  return e == 0 ? 0 : map->values[e];
}

// The background point of kernel vertex v, appended when v is new; 0 when the map
// cannot grow.
int PointOf(Kernel& k, BackgroundTessellation& b, LegacyIntMap* map, int v) {
  if (const int p = Mapped(map, v); p != 0) return p;
  const double* x = VertexPoint(k.mesh, v);
  b.points.insert(b.points.end(), x, x + 3);
  b.pointTopoVertices.push_back(KernelMesh::GetVertexTopoVertex(k, v));
  const int p = static_cast<int>(b.pointTopoVertices.size());
  return LegacyIntMap::Insert(map, v, p) != 0 ? p : 0;
}

// The background segment of a side (kernel edge e, 0 for none) from point a to point b,
// appended when e is new; 0 when the map cannot grow.
int SegmentOf(Kernel& k, BackgroundTessellation& b, LegacyIntMap* map, int e, int pa, int pb) {
  if (const int s = Mapped(map, e); s != 0) return s;
  b.segments.push_back(pa);
  b.segments.push_back(pb);
  b.segmentTopoEdges.push_back(e != 0 ? KernelMesh::GetEdgeTopoEdge(k, e) : 0);
  const int s = static_cast<int>(b.segmentTopoEdges.size());
  return LegacyIntMap::Insert(map, e, s) != 0 ? s : 0;
}

// Appends triangle f as a facet of topo face `face`, with its points and sides and their
// incidences; false when a map could not grow (what was appended stays).
bool AppendFacet(Kernel& k, BuildMaps& maps, int f, int face) {
  BackgroundTessellation& b = k.backgroundTessellation;
  LegacyMultiMap* pointSegments = k.mesh.tessellationMaps[0];
  LegacyMultiMap* segmentFacets = k.mesh.tessellationMaps[1];
  const int* tv = TriangleVertices(k.mesh, f);
  int p[3];
  for (int i = 0; i < 3; ++i) {
    p[i] = PointOf(k, b, maps.vertices, tv[i]);
    if (p[i] == 0) return false;
  }
  b.facets.insert(b.facets.end(), p, p + 3);
  b.facetTopoFaces.push_back(face);
  const int facet = static_cast<int>(b.facetTopoFaces.size());
  // Sides (second, third), (third, first), (first, second).
  constexpr int kSides[3][2] = {{1, 2}, {2, 0}, {0, 1}};
  for (const auto& side : kSides) {
    const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, tv[side[0]], tv[side[1]]);
    const int pa = p[side[0]], pb = p[side[1]];
    const int s = SegmentOf(k, b, maps.edges, e, pa, pb);
    if (s == 0) return false;
    if (LegacyMultiMap::AddItem(segmentFacets, s, facet) != 0) return false;
    if (LegacyMultiMap::AddItem(pointSegments, pa, s) != 0) return false;
    if (LegacyMultiMap::AddItem(pointSegments, pb, s) != 0) return false;
  }
  return true;
}

}  // namespace

void TopoModel::CreateBackgroundTessellation(Kernel& k) {
  Announce(k, "Creating background tessellation ... ");
  MeshStore& m = k.mesh;
  // Lists and grids of an earlier build would describe other arrays (and the grids'
  // view would not follow the vectors as they grow).
  KernelMesh::FreeTessellationGrids(k);
  KernelMesh::FreeMultiMaps(k);
  const int nv = m.vertexCount / 2 + 1;
  const int ne = m.edgeCount / 2 + 1;
  m.tessellationMaps[0] = LegacyMultiMap::Create(nv, nv, 10, 10);
  if (m.tessellationMaps[0] == nullptr) return;
  m.tessellationMaps[1] = LegacyMultiMap::Create(ne, ne, 4, 4);
  if (m.tessellationMaps[1] == nullptr) return;
  BuildMaps maps;
  maps.vertices = LegacyIntMap::Create(nv, nv);
  if (maps.vertices == nullptr) return;
  maps.edges = LegacyIntMap::Create(ne, ne);
  if (maps.edges == nullptr) return;

  for (int f = 1; f <= m.triangleCount; ++f) {
    // A deleted slot is no part of the current surface.
    if (KernelMesh::IsTriangleDeleted(k, f)) continue;
    const int face = KernelMesh::GetTriangleTopoFace(k, f);
    if (!IsValidTopoFaceIndex(k, face)) continue;
    if (!AppendFacet(k, maps, f, face)) return;
  }
  const BackgroundTessellation& b = k.backgroundTessellation;
  KernelMesh::LogThreeCounts(k, 1, "Geometry created (v=", b.pointTopoVertices.size(), ", e=",
                             b.segmentTopoEdges.size(), ", t=", b.facetTopoFaces.size(), ")");
  KernelMesh::LogNormal(k, "Tessellation created");
  k.backgroundTessellation.built = true;
}

void TopoModel::TessTriangleBoundingBox(const Kernel& k, int facet, double* lower, double* upper) {
  const BackgroundTessellation& b = k.backgroundTessellation;
  const int count = static_cast<int>(b.facetTopoFaces.size());
  if (lower == nullptr || upper == nullptr || facet < 1 || facet > count) return;
  grid_detail::PointIdsBox(b.points.data(), static_cast<int>(b.pointTopoVertices.size()),
                           b.facets.data() + 3L * (facet - 1), 3, lower, upper);
}

void TopoModel::CreateTessellationGrid(Kernel& k) {
  Announce(k, "Creating tessellation grid ... ");
  KernelMesh::FreeTessellationGrids(k);
  const BackgroundTessellation& b = k.backgroundTessellation;
  TessellationGrids& t = k.tessellationGrids;
  // The grids' splits read the item boxes through this view.
  t.geometry = TessellationGeometry{b.points.data(),
                                    b.segments.data(),
                                    b.facets.data(),
                                    static_cast<int>(b.pointTopoVertices.size()),
                                    static_cast<int>(b.segmentTopoEdges.size()),
                                    static_cast<int>(b.facetTopoFaces.size())};
  const int counts[3] = {t.geometry.pointCount, t.geometry.segmentCount, t.geometry.triangleCount};
  for (int i = 0; i < 3; ++i) {
    t.grids[i] = BucketGrid::Create(k.mesh.boxMin, k.mesh.boxMax, kTessellationGridConfigs[i], counts[i] + 1, &k);
    if (t.grids[i] == nullptr) return;
  }
  for (int i = 0; i < 3; ++i) {
    t.searches[i] = BucketGridSearch::Create(t.grids[i], false);
    if (t.searches[i] == nullptr) return;
  }
  for (int p = 1; p <= counts[0]; ++p) {
    const double* x = b.points.data() + 3L * (p - 1);
    if (BucketGrid::InsertTessellationItem3(t.grids[kGridItemPoints], 0, p, x, x, 0) != 0) return;
  }
  double lo[3], hi[3];
  for (int s = 1; s <= counts[1]; ++s) {
    grid_detail::PointIdsBox(t.geometry.points, counts[0], b.segments.data() + 2L * (s - 1), 2, lo, hi);
    if (BucketGrid::InsertTessellationItem1(t.grids[kGridItemSegments], 0, s, lo, hi, 0) != 0) return;
  }
  for (int f = 1; f <= counts[2]; ++f) {
    TessTriangleBoundingBox(k, f, lo, hi);
    if (BucketGrid::InsertTessellationItem2(t.grids[kGridItemTriangles], 0, f, lo, hi, 0) != 0) return;
  }
}

}  // namespace kyt::kernel
