// Shape and boundary cycle of surface complexes.
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/quality/element_measures.hpp"
#include "foundation/quality/surface_complex_measures.hpp"
#include "foundation/geometry/signs.hpp"

namespace kyt::kernel {

namespace {

// Turns a surface complex id into its ordered boundary and answers shape, side direction, side
// vertices and side count from it. Every query first calls ReadCycle, which decodes the complex
// table into a small view that points into the table's own storage, so nothing is allocated or
// copied. A null vertex pointer in that view is the common sign of an unusable entry, and the
// queries that need vertices test it before reading.
constexpr int kSurfaceTriangle = 0;
constexpr int kSurfaceQuadrangle = 1;
constexpr int kSurfacePolygon = 2;

// The boundary cycle of a surface complex: its kind and its vertices in storage order.
struct Cycle {
  int kind = -1;
  int count = 0;
  const int* vertices = nullptr;
};

// Ids and offsets are 1-based: offset 1 means vertexStorage[0]. A triangle or quadrangle stores
// just its vertices, while a polygon stores its length first, so the entries 5, a, b, c, d, e give
// count 5 with vertices starting at a. An unknown kind leaves vertices null.
Cycle ReadCycle(const Kernel& k, int c) {
  Cycle cy;
  const ComplexTable* table = k.mesh.surfaceComplexes;
  if (!table || c < 1 || c > table->count || !table->kinds || !table->vertexOffsets) return cy;
  cy.kind = table->kinds[c - 1] & kComplexKindMask;
  const int offset = table->vertexOffsets[c - 1];
  if (offset < 1 || !table->vertexStorage) return cy;
  const int* at = table->vertexStorage + (offset - 1);
  switch (cy.kind) {
    case kSurfaceTriangle: cy.count = 3; cy.vertices = at; break;
    case kSurfaceQuadrangle: cy.count = 4; cy.vertices = at; break;
    case kSurfacePolygon: cy.count = at[0]; cy.vertices = at + 1; break;
    default: break;
  }
  return cy;
}


}  // namespace

double KernelMesh::SurfaceComplexShape(Kernel& k, int c) {
  const Cycle cy = ReadCycle(k, c);
  if (!cy.vertices) return 0.0;
  const int* v = cy.vertices;
  if (cy.kind == kSurfaceTriangle) return TriangleShapeMeasure(VertexPoint(k.mesh, v[0]), VertexPoint(k.mesh, v[1]), VertexPoint(k.mesh, v[2]));
  if (cy.kind == kSurfaceQuadrangle)
    return QuadShapeMeasure(VertexPoint(k.mesh, v[0]), VertexPoint(k.mesh, v[1]), VertexPoint(k.mesh, v[2]), VertexPoint(k.mesh, v[3]), nullptr, 0.0, 1.0, 1.0);
  return 0.0;
}

int KernelMesh::SurfaceComplexEdgeOrientation(const Kernel& k, int c, const int* pair) {
  const Cycle cy = ReadCycle(k, c);
  const int m = cy.count;
  if (!pair || !cy.vertices || m < 1) return 0;
  const int a = pair[0], b = pair[1];
  const int* w = cy.vertices;
  for (int i = 0; i + 1 < m; ++i) {
    if (a == w[i] && b == w[i + 1]) return kPositiveSign;
    if (a == w[i + 1] && b == w[i]) return kNegativeSign;
  }
  // The loop covers only neighbouring entries, so the side from the last vertex back to the first
  // is tested here. For the cycle 7, 9, 4 the pair (4, 7) gives 1 and (7, 4) gives -1.
  if (a == w[m - 1]) return b == w[0] ? 1 : 0;
  if (a == w[0]) return b == w[m - 1] ? -1 : 0;
  return 0;
}

int KernelMesh::GetSurfaceComplexEdge(const Kernel& k, int c, int e, int* pair) {
  if (!pair) return 0;
  // Clearing first makes (0, 0) the answer on every later path that finds no side; the return
  // value is 0 either way.
  pair[0] = pair[1] = 0;
  const Cycle cy = ReadCycle(k, c);
  if (!cy.vertices) return 0;
  if (cy.kind == kSurfaceTriangle && e >= 1 && e <= 3) {
    pair[0] = cy.vertices[kTriangleSides[e][0] - 1];
    pair[1] = cy.vertices[kTriangleSides[e][1] - 1];
  } else if (cy.kind == kSurfaceQuadrangle && e >= 1 && e <= 4) {
    pair[0] = cy.vertices[e - 1];
    // The modulo closes the cycle: for e = 4 it picks index 0, giving the fourth and first
    // vertices.
    pair[1] = cy.vertices[e % 4];
  }
  return 0;
}

int KernelMesh::SurfaceComplexEdgeCount(const Kernel& k, int c) {
  const Cycle cy = ReadCycle(k, c);
  if (cy.kind == kSurfaceTriangle) return 3;
  if (cy.kind == kSurfaceQuadrangle) return 4;
  return 0;
}

}  // namespace kyt::kernel
