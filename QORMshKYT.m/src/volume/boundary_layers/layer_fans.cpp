/*
 * Orders the triangles around a surface vertex into one closed ring, then derives from it the
 * direction in which layers grow and a tangent frame. OrderFanAroundVertex gives the triangles a
 * common orientation, which VertexLayerNormal relies on because it adds their normals, and
 * opposite ones would cancel. TangentFrameAtVertex takes a normal and the same ring. The functions
 * share no state beyond the mesh and the lists passed in.
 */
#include "volume/boundary_layers/layer_fans.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/metric/eigen_decomposition.hpp"

namespace kyt::volume {
namespace {

const int* Triple(const kernel::KeyTable3* list, int e) { return list->keys + 3 * e; }

bool IsSurfaceVertexId(const kernel::MeshStore& m, int v) {
  return v >= 1 && v <= m.vertexCount && kernel::IsSurfaceVertex(m, v);
}

void Cross(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Normalize(double* v) {
  const double l = std::sqrt(Dot(v, v));
  if (l > 0.0) {
    for (int i = 0; i < 3; ++i) v[i] /= l;
  }
}

// The unit normal of (p0, p1, p2) over the two sides that avoid the longest, oriented
// as (p1 - p0) x (p2 - p0).
void NormalAvoidingLongestSide(const double* p0, const double* p1, const double* p2, double* n) {
  double e01[3], e02[3], e12[3];
  for (int i = 0; i < 3; ++i) {
    e01[i] = p1[i] - p0[i];
    e02[i] = p2[i] - p0[i];
    e12[i] = p2[i] - p1[i];
  }
  const double l01 = Dot(e01, e01), l02 = Dot(e02, e02), l12 = Dot(e12, e12);
  // Since e12 = e02 - e01, the products e02 x e12, e01 x e02 and e01 x e12 are the same vector in
  // exact arithmetic: the choice affects rounding and never flips the normal.
  if (l01 >= l02 && l01 >= l12) {
    Cross(e02, e12, n);
  } else if (l12 >= l02) {
    Cross(e01, e02, n);
  } else {
    Cross(e01, e12, n);
  }
  Normalize(n);
}

}  // namespace

// The walk starts at triangle 1 and crosses to the next through their shared edge at v. For v = 1,
// the list (1,2,3), (1,4,3), (1,4,2) becomes (1,2,3), (1,3,4), (1,4,2) and closes on vertex 2; the
// second triangle is turned round to follow the first.
int OrderFanAroundVertex(const kernel::KeyTable3* triangles, int v, kernel::KeyTable3* fan) {
  if (triangles == nullptr || fan == nullptr) return kernel::kFailed;
  kernel::KeyTable3::Clear(fan);
  const int count = triangles->count;
  if (count < 1) return 0;
  const int* first = Triple(triangles, 1);
  const int at = first[0] == v ? 0 : first[1] == v ? 1 : first[2] == v ? 2 : -1;
  if (at < 0) return 0;
  const int start = first[(at + 1) % 3];
  int current = first[(at + 2) % 3];
  std::vector<char> used(static_cast<std::size_t>(count) + 1, 0);
  used[1] = 1;
  int triple[3] = {v, start, current};
  if (kernel::KeyTable3::Insert(fan, triple) == 0) return kernel::kNoMemory;
  int placed = 1;
  bool closed = false;
  while (!closed) {
    // The next unused triangle through the edge (v, current), turned to go on from it.
    // Two or more of them make the edge non-manifold at v: the triangles form no single
    // fan there, whichever way the walk would go on.
    int next = 0, far = 0, candidates = 0;
    for (int e = 2; e <= count; ++e) {
      if (used[e] != 0) continue;
      const int* t = Triple(triangles, e);
      for (int i = 0; i < 3; ++i) {
        if (t[i] != v) continue;
        const int a = t[(i + 1) % 3], b = t[(i + 2) % 3];
        if (a != current && b != current) continue;
        ++candidates;
        if (next == 0) {
          next = e;
          far = a == current ? b : a;
        }
      }
    }
    // No candidate means an open border, so a list of one triangle ends here with an empty fan.
    if (candidates != 1) break;
    used[next] = 1;
    ++placed;
    triple[0] = v;
    triple[1] = current;
    triple[2] = far;
    if (kernel::KeyTable3::Insert(fan, triple) == 0) return kernel::kNoMemory;
    current = far;
    closed = current == start;
  }
  // A ring that closes with triangles left over is dropped too. The code is 0 either way, so
  // callers tell the cases apart by the fan's count.
  if (!closed || placed != count) kernel::KeyTable3::Clear(fan);
  return 0;
}

int SymmetricEigen3(const double* matrix, double values[3], double vectors[3][3]) {
  // The upper triangle column by column: xx, xy, yy, xz, yz, zz. Entries below the diagonal are
  // not read.
  const double tensor[6] = {matrix[0], matrix[1], matrix[4], matrix[2], matrix[5], matrix[8]};
  return kernel::AnalyticEigenDecomposition(tensor, values, vectors);
}

// Solves (sum n n^T) d = sum n in the eigenbasis, then normalises d. Four coplanar triangles with
// n = (0,0,1) give the eigenvalue 4 and the sum (0,0,4), so w = 4 / 4 = 1 and d = (0,0,1).
int VertexLayerNormal(const kernel::Kernel& k, const kernel::KeyTable3* fan, int v, double* normal) {
  (void)v;
  if (fan == nullptr || normal == nullptr) return kernel::kFailed;
  const kernel::MeshStore& m = k.mesh;
  double matrix[9] = {};
  double sum[3] = {};
  for (int e = 1; e <= fan->count; ++e) {
    const int* t = Triple(fan, e);
    double p[3][3];
    for (int j = 0; j < 3; ++j) {
      const double* x = kernel::VertexPoint(m, t[j]);
      for (int i = 0; i < 3; ++i) p[j][i] = (x[i] - m.normOffset[i]) / m.normFactor[i];
    }
    double n[3];
    NormalAvoidingLongestSide(p[0], p[1], p[2], n);
    for (int r = 0; r < 3; ++r) {
      sum[r] += n[r];
      for (int c = 0; c < 3; ++c) matrix[3 * r + c] += n[r] * n[c];
    }
  }
  double values[3], vectors[3][3];
  SymmetricEigen3(matrix, values, vectors);
  int order[3] = {0, 1, 2};
  std::stable_sort(order, order + 3, [&](int a, int b) { return values[a] > values[b]; });
  const double l1 = values[order[0]], l2 = values[order[1]], l3 = values[order[2]];
  // Directions with an eigenvalue under 0.003 of the largest are cut, since dividing by it would
  // magnify noise. A flat fan keeps one direction, a straight ridge two, a cube corner three.
  const int kept = 0.003 * l1 > l2 ? 1 : 0.003 * l1 > l3 ? 2 : 3;
  double d[3] = {};
  for (int j = 0; j < kept; ++j) {
    const double lambda = values[order[j]];
    if (!(lambda > 0.0)) continue;
    const double* e = vectors[order[j]];
    const double w = Dot(e, sum) / lambda;
    for (int i = 0; i < 3; ++i) d[i] += e[i] * w;
  }
  Normalize(d);
  for (int i = 0; i < 3; ++i) normal[i] = d[i];
  return 0;
}

void TangentFrameAtVertex(const kernel::Kernel& k, const kernel::KeyTable3* fan, int v, const double* n, double* t1,
                          double* t2, double* size) {
  const kernel::MeshStore& m = k.mesh;
  for (int i = 0; i < 3; ++i) t1[i] = t2[i] = 0.0;
  *size = 0.0;
  bool any = false;
  double best = 0.0;
  const double* pv = kernel::VertexPoint(m, v);
  for (int e = 1; fan != nullptr && e <= fan->count; ++e) {
    const int* t = Triple(fan, e);
    if (!IsSurfaceVertexId(m, t[0]) || !IsSurfaceVertexId(m, t[1]) || !IsSurfaceVertexId(m, t[2])) continue;
    if (kernel::KernelMesh::FindTriangle(k, t) == 0) continue;
    for (int j = 0; j < 3; ++j) {
      if (t[j] != v) continue;
      for (const int w : {t[(j + 1) % 3], t[(j + 2) % 3]}) {
        const double* pw = kernel::VertexPoint(m, w);
        double u[3] = {pw[0] - pv[0], pw[1] - pv[1], pw[2] - pv[2]};
        const double raw = std::sqrt(Dot(u, u));
        const double length = raw > 0.0 ? raw : 1.0;
        for (double& x : u) x /= length;
        const double across = std::fabs(Dot(u, n));
        // The size follows the shortest side and t1 the flattest, so they may come from different
        // sides.
        if (!any || raw < *size) *size = raw;
        if (!any || across < best) {
          best = across;
          for (int i = 0; i < 3; ++i) t1[i] = u[i];
        }
        any = true;
      }
    }
  }
  if (!any) return;
  // t1 is a side direction and is not projected, so it may lean towards n; t2 is perpendicular to
  // both.
  Cross(n, t1, t2);
  Normalize(t2);
}

}  // namespace kyt::volume
