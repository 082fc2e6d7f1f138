// The thin layer behind the crack front: one vertex inserted behind each front vertex on a
// crack edge that leaves the front, so that the old front stays a line of mesh vertices
// once the front has moved; then the swaps that keep the front vertices off old vertices.
#include <algorithm>
#include <cmath>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "volume/morphing/crack_front_context.hpp"
#include "volume/morphing/morph_mesh.hpp"
#include "volume/morphing/relaxation/relax_support.hpp"

namespace kyt::volume {

using kernel::Kernel;
using kernel::LocalRemesher;
namespace KernelMesh = kernel::KernelMesh;

namespace {

constexpr double kLayerShare = 0.15;  // where the layer vertex sits along its edge
constexpr double kLayerRidge = 15.0;
// Swaps that restart the scan of one front vertex before it is left for a later pass: a
// guard against swaps that keep handing the vertex new edges to old vertices.
constexpr int kMaxRescans = 1000;

// The number of interior triangles among e's live triangles.
int InteriorTriangles(const CrackFrontContext& c, int e) {
  const Kernel& k = *c.kernel;
  int n = 0;
  const int count = KernelMesh::CountEdgeTriangles(k, e);
  for (int i = 1; i <= count; ++i) {
    const int t = KernelMesh::GetEdgeTriangle(k, e, i);
    if (kernel::IsLiveTriangle(k.mesh, t) && c.IsInteriorTriangle(t)) ++n;
  }
  return n;
}

}  // namespace

// Writes (b - a) / |b - a|. For coincident points the zero vector stays, which avoids a division
// by zero.
void CrackFrontContext::UnitDirection(const double* a, const double* b, double* out) const {
  kernel::Sub3(b, a, out);
  const double l = std::sqrt(kernel::SquaredNorm3(out));
  if (l > 0.0) {
    for (int c = 0; c < 3; ++c) out[c] /= l;
  }
}

// edges[i] joins vertices[i] and vertices[i + 1]: of 5 vertices the third uses edges 1 and 2 and
// the last one edge 3. A closed front repeats its first vertex at the end, and that copy is passed
// over. `records` needs room for one entry per vertex.
int CrackFrontContext::CreateThinLayer(LocalRemesher& r, const std::vector<std::uint32_t>& vertices,
                                       const std::vector<std::uint32_t>& edges, LayerRecord* records, int& count) {
  if (records == nullptr) return kFailed;
  count = 0;
  const std::size_t n = vertices.size();
  if (n == 0) return kOk;
  if (edges.size() + 1 < n) return kFailed;
  int code = kOk;
  for (std::size_t i = 0; i < n; ++i) {
    const int v = static_cast<int>(vertices[i]);
    int rc = kOk;
    if (i == 0) {
      rc = LayerAtEndVertex(r, v, static_cast<int>(edges[0]), records, count);
    } else if (i == n - 1 && vertices[i] != vertices[0]) {
      rc = LayerAtEndVertex(r, v, static_cast<int>(edges[n - 2]), records, count);
    } else if (i < n - 1) {
      rc = LayerAtInnerVertex(r, v, static_cast<int>(edges[i - 1]), static_cast<int>(edges[i]), records, count);
    }
    // A failure at one vertex does not stop the others; the last failing code is returned.
    if (rc != kOk) code = rc;
  }
  return code;
}

// t points along the front and out through v. The layer goes on the first other edge with exactly
// one interior triangle, where the interior triangles end; without such an edge the call fails.
int CrackFrontContext::LayerAtEndVertex(LocalRemesher& r, int v, int e, LayerRecord* records, int& count) {
  const Kernel& k = *kernel;
  const int o = relax::OtherEnd(k, e, v);
  if (o == 0) return kFailed;
  double t[3];
  UnitDirection(kernel::VertexPoint(k.mesh, o), kernel::VertexPoint(k.mesh, v), t);
  for (const int f : relax::VertexEdges(k, v)) {
    if (f != e && InteriorTriangles(*this, f) == 1) return CreateLayerBehindVertex(r, v, t, f, records, count);
  }
  return kFailed;
}

// Averages the directions of the two front edges and picks, among the other edges of v with an
// interior triangle, the one most nearly perpendicular to that average. On a straight front along
// x an edge along (0,1,0) scores 0 and beats (0.6,0.8,0), which scores 0.6.
int CrackFrontContext::LayerAtInnerVertex(LocalRemesher& r, int v, int e1, int e2, LayerRecord* records,
                                          int& count) {
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  const int o1 = relax::OtherEnd(k, e1, v), o2 = relax::OtherEnd(k, e2, v);
  if (o1 == 0 || o2 == 0) return kFailed;
  double d1[3], d2[3], mid[3];
  UnitDirection(kernel::VertexPoint(m, o1), kernel::VertexPoint(m, v), d1);
  UnitDirection(kernel::VertexPoint(m, v), kernel::VertexPoint(m, o2), d2);
  for (int c = 0; c < 3; ++c) mid[c] = 0.5 * (d1[c] + d2[c]);
  const int stamp = KernelMesh::NextTriangleStamp(k);
  if (stamp == 0) return kFailed;
  double best = 2.0;
  int f = 0;
  for (const int g : relax::VertexEdges(k, v)) {
    if (g == e1 || g == e2) continue;
    const int n = KernelMesh::CountEdgeTriangles(k, g);
    for (int i = 1; i <= n; ++i) {
      const int t = KernelMesh::GetEdgeTriangle(k, g, i);
      if (kernel::TriangleMark(k.mesh, t) == stamp) continue;
      // The stamp makes a triangle count only for the first edge that reaches it. The break below
      // stops at one interior triangle, so the edge's later triangles stay unmarked for the
      // neighbouring edges.
      kernel::TriangleMark(k.mesh, t) = stamp;
      if (!IsInteriorTriangle(t)) continue;
      double u[3];
      UnitDirection(kernel::VertexPoint(m, v), kernel::VertexPoint(m, relax::OtherEnd(k, g, v)), u);
      const double c = std::fabs(kernel::Dot3(mid, u));
      if (c < best) {
        best = c;
        f = g;
      }
      break;
    }
  }
  if (f == 0) return kFailed;
  return CreateLayerBehindVertex(r, v, mid, f, records, count);
}

// Places the layer vertex on the edge v-w according to the length of the coming move. A move
// longer than half the front size gets the fixed share and a record; a shorter one gets a computed
// place and no record, so CleanLayer later passes the vertex over.
int CrackFrontContext::CreateLayerBehindVertex(LocalRemesher& r, int v, const double* t, int f,
                                               LayerRecord* records, int& count) {
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  const int w = relax::OtherEnd(k, f, v);
  if (w == 0) return kFailed;
  const double* xv = kernel::VertexPoint(m, v);
  const double* xw = kernel::VertexPoint(m, w);
  double u[3];
  UnitDirection(xw, xv, u);
  const FrontTarget* record = nullptr;
  for (const auto& entry : front) {
    if (entry != nullptr && entry->vertex == static_cast<std::uint32_t>(v)) {
      record = entry.get();
      break;
    }
  }
  if (record == nullptr) return kFailed;
  const double* target = record->target;
  double d[3];
  kernel::Sub3(target, xv, d);
  const double q = kernel::SquaredNorm3(d);
  kernel::Vector3Normalize(d);
  const double dt = kernel::Dot3(d, t);
  double p[3] = {d[0] - dt * t[0], d[1] - dt * t[1], d[2] - dt * t[2]};
  kernel::Vector3Normalize(p);

  const double s = 0.5 * frontSize;
  double phi = kLayerShare;
  bool recorded = true;
  if (s * s >= q) {
    // A short move: the layer vertex goes where it ends half the front size from the
    // target, and stays there.
    const double l = std::sqrt(kernel::SquaredDistance3(xv, xw));
    // The target is nearer to w than v is, so the move does not open a gap behind v and no layer
    // is made; this is not an error.
    if (l * l > kernel::SquaredDistance3(target, xw)) return kOk;
    const double c = kernel::Dot3(u, p);
    const double z = s * s - std::min(1.0, std::max(0.0, 1.0 - c * c)) * q;
    // `along` is the distance from v towards w at which the layer vertex lies s from the target:
    // along^2 + 2 along sqrt(q) c + q = s^2. With s = 1, q = 0.25 and c = 1, z is 1 and along 0.5;
    // for l = 2 phi becomes 0.25.
    const double along = z < 0.0 ? -1.0 : std::sqrt(z) - std::sqrt(q) * c;
    // Refused when no point of the line is at distance s, when the point would lie ahead of v, or
    // when less than s would remain between it and w.
    if (z < 0.0 || along < 0.0 || s > l - along) {
      kernel::LogLine(k, 1, "Will not create a layer behind vertex ", v, "\n\n");
      return kOk;
    }
    phi = along / l;
    recorded = false;
    kernel::LogLine(k, 1, "Creating thicker layer behind vertex", v, "\n\n");
  }
  double point[3];
  for (int c = 0; c < 3; ++c) point[c] = (1.0 - phi) * xv[c] + phi * xw[c];
  // xv points into the mesh storage, which the insertion may change, so the position is copied
  // first. From here on `front` hides the member list of that name.
  const double front[3] = {xv[0], xv[1], xv[2]};
  // The share counts from the edge's first vertex: when v is the second, 0.15 from v is passed as
  // 0.85.
  const bool vFirst = kernel::EdgeVertices(m, f)[0] == v;
  int layer = 0;
  KYT_CHECK(InsertVertexOnEdge(r, f, point, vFirst ? phi : 1.0 - phi, layer));
  if (recorded && layer != 0) {
    LayerRecord& out = records[count++];
    out = LayerRecord{};
    out.frontVertex = static_cast<std::uint32_t>(v);
    out.layerVertex = static_cast<std::uint32_t>(layer);
    std::copy_n(front, 3, out.frontPosition);
    std::copy_n(point, 3, out.layerPosition);
  }
  return kOk;
}

int CrackFrontContext::InsertVertexOnEdge(LocalRemesher& r, int f, const double* p, double phi, int& vertexOut) {
  const int* ends = kernel::EdgeVertices(kernel->mesh, f);
  return relax::InsertVertexOnEdge(*kernel, r, ends[0], ends[1], p, operatorTolerance, phi,
                                   "WARNING: vertex inserted in crack front edge", vertexOut);
}

// Runs once over the front, and a second time only if some vertex still had edges to old vertices;
// vertices marked done are then skipped. A vertex without a record is left alone.
int CrackFrontContext::CleanLayer(LocalRemesher& r, LayerRecord* records, const std::vector<std::uint32_t>& vertices,
                                  const std::vector<std::uint32_t>& edges, int oldVertexCount, int count) {
  if (records == nullptr) return kFailed;
  const std::size_t n = vertices.size();
  if (n == 0) return kOk;
  if (edges.size() + 1 < n) return kFailed;
  bool again = false;
  for (int pass = 0; pass < 2 && (pass == 0 || again); ++pass) {
    again = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (i == n - 1 && n > 1 && vertices[i] == vertices[0]) continue;
      int a = 0, b = 0;
      if (i == 0) {
        a = b = static_cast<int>(edges[0]);
      } else if (i == n - 1) {
        a = b = static_cast<int>(edges[n - 2]);
      } else {
        a = static_cast<int>(edges[i - 1]);
        b = static_cast<int>(edges[i]);
      }
      LayerRecord* record = nullptr;
      for (int j = 0; j < count; ++j) {
        if (records[j].frontVertex == vertices[i]) {
          record = &records[j];
          break;
        }
      }
      if (record == nullptr || record->done != 0) continue;
      bool more = false;
      KYT_CHECK(CleanLayerAtVertex(r, static_cast<int>(vertices[i]), a, b, oldVertexCount, more));
      if (more) {
        again = true;
      } else {
        record->done = 1;
      }
    }
  }
  return kOk;
}

// Swaps edges from v to old vertices where they border an interior triangle, sparing the front
// edges a and b. It ends with a scan that swaps nothing, and `more` then tells whether such edges
// remain.
int CrackFrontContext::CleanLayerAtVertex(LocalRemesher& r, int v, int a, int b, int oldVertexCount, bool& more) {
  more = false;
  Kernel& k = *kernel;
  bool rescan = true;
  for (int scans = 0; rescan; ++scans) {
    if (scans == kMaxRescans) {
      more = true;
      return kOk;
    }
    rescan = false;
    bool seen = false;
    for (const int g : relax::VertexEdges(k, v)) {
      if (g == a || g == b) continue;
      const int w = relax::OtherEnd(k, g, v);
      // Ids up to oldVertexCount are old: with a count of 500 an edge to vertex 501 stays and one
      // to 500 is a candidate.
      if (w == 0 || w > oldVertexCount) continue;
      int tetra = 0, edge = 0;
      const int n = KernelMesh::CountEdgeTriangles(k, g);
      for (int i = 1; i <= n; ++i) {
        const int t = KernelMesh::GetEdgeTriangle(k, g, i);
        if (!IsInteriorTriangle(t)) continue;
        // Set before the tetrahedron lookup, so an edge left unswapped for want of a tetrahedron
        // still counts as remaining.
        seen = true;
        const int* tv = kernel::TriangleVertices(k.mesh, t);
        int candidate = 0;
        if (relax::FirstTetraOf(k, tv[0], tv[1], tv[2], candidate) != kOk) continue;
        const int local = relax::LocalEdge(k, candidate, v, w);
        if (local != 0) {
          tetra = candidate;
          edge = local;
          break;
        }
      }
      if (tetra == 0) continue;
      relax::PrepareRemesher(r, operatorTolerance, kLayerRidge, true);
      int done = 0;
      KYT_CHECK(r.Swap(tetra, edge, &done));
      if (done != 0) {
        rescan = true;
        // The swap has changed the edges at v, so the list being walked is out of date and the
        // scan starts again.
        break;
      }
    }
    if (!rescan) more = seen;
  }
  return kOk;
}

}  // namespace kyt::volume
