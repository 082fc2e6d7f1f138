#pragma once
// What the morph engine tests share: an engine context with its remesher on a cracked
// slab, requests along rays, and lookups of lattice points and body-face triangles.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "support/crack_fixtures.hpp"
#include "volume/morphing/crack_front_records.hpp"
#include "volume/morphing/morph_context.hpp"

namespace kyt::test {

using P3 = std::array<double, 3>;

inline P3 At(const kernel::Kernel& k, int v) {
  const double* p = kernel::VertexPoint(k.mesh, v);
  return {p[0], p[1], p[2]};
}

inline double Distance(const P3& a, const P3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}
inline double Distance(const double* a, const P3& b) { return Distance(P3{a[0], a[1], a[2]}, b); }

// The engine on a remeshable cracked slab, reference length h.
struct EngineSlab {
  explicit EngineSlab(const CrackedSlabSpec& spec) : slab(BuildRemeshableSlab(spec)) { Init(); }
  explicit EngineSlab(CrackedSlab&& s) : slab(std::move(s)) { Init(); }
  void Init() {
    context = std::make_unique<volume::MorphContext>(*slab.kernel);
    context->referenceLength = slab.spec.h;
    remesher = std::make_unique<kernel::LocalRemesher>(*slab.kernel);
  }
  kernel::Kernel& k() { return *slab.kernel; }
  int Live() const {
    int n = 0;
    for (int v = 1; v <= slab.kernel->mesh.vertexCount; ++v) n += kernel::IsLiveVertex(slab.kernel->mesh, v) ? 1 : 0;
    return n;
  }
  CrackedSlab slab;
  std::unique_ptr<volume::MorphContext> context;
  std::unique_ptr<kernel::LocalRemesher> remesher;
};

// A request to advance v along the unit direction of d, the ray `length` long.
inline std::unique_ptr<volume::MorphRequest> Request(const kernel::Kernel& k, int v, const P3& d, double length) {
  auto r = std::make_unique<volume::MorphRequest>();
  r->vertex = static_cast<std::uint32_t>(v);
  const P3 o = At(k, v);
  const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int i = 0; i < 3; ++i) {
    r->origin[i] = o[i];
    r->direction[i] = d[i] / l;
  }
  r->length = length;
  return r;
}

// A neighbour request: an end vertex that stays where it is.
inline std::unique_ptr<volume::MorphRequest> InPlace(const kernel::Kernel& k, int v) {
  auto r = Request(k, v, {1.0, 0.0, 0.0}, 0.0);
  r->placement = volume::kPlacedAtVertex;
  r->frontVertex = static_cast<std::uint32_t>(v);
  return r;
}

// The surface triangle with every corner on the plane `axis` = value that holds p.
inline int FaceTriangleAt(const kernel::Kernel& k, int axis, double value, const P3& p) {
  const kernel::MeshStore& m = k.mesh;
  for (int t = 1; t <= m.triangleCount; ++t) {
    const int* tv = kernel::TriangleVertices(m, t);
    bool onPlane = true;
    for (int i = 0; i < 3; ++i) onPlane = onPlane && kernel::VertexPoint(m, tv[i])[axis] == value;
    if (!onPlane) continue;
    // Barycentric test in the two other axes.
    const int u = (axis + 1) % 3, w = (axis + 2) % 3;
    const double* a = kernel::VertexPoint(m, tv[0]);
    const double* b = kernel::VertexPoint(m, tv[1]);
    const double* c = kernel::VertexPoint(m, tv[2]);
    const double det = (b[u] - a[u]) * (c[w] - a[w]) - (c[u] - a[u]) * (b[w] - a[w]);
    const double s = ((p[u] - a[u]) * (c[w] - a[w]) - (c[u] - a[u]) * (p[w] - a[w])) / det;
    const double t2 = ((b[u] - a[u]) * (p[w] - a[w]) - (p[u] - a[u]) * (b[w] - a[w])) / det;
    if (s >= -1e-12 && t2 >= -1e-12 && s + t2 <= 1.0 + 1e-12) return t;
  }
  return 0;
}

// Whether some tetrahedron holds both vertices (they are joined by a mesh edge).
inline bool Joined(kernel::Kernel& k, int a, int b) {
  int t = 0;
  return kernel::KernelMesh::CollectEdgeShell(k, a, b, 0, &t) == 0 && t != 0;
}

}  // namespace kyt::test
