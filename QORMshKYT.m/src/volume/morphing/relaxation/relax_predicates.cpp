// The predicates the relaxation operators share, and the swap memory.
#include <algorithm>
#include <cmath>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "volume/morphing/relaxation/relax_support.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::volume {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// cos 20 and cos 5 degrees: the angle band a swap may leave without further checks, and
// the limit past which no smallest (largest) angle is accepted.
constexpr double kCos20 = 0.93969;
constexpr double kCos5 = 0.99619;
// RememberSwap stores each swap as two consecutive entries, so it leaves at most twelve entries in
// the memory.
constexpr std::size_t kSwapMemoryPairs = 6;

// The corner of triangle t that is neither a nor b; 0 when there is none.
int ThirdCorner(const Kernel& k, int t, int a, int b) {
  const int* tv = kernel::TriangleVertices(k.mesh, t);
  for (int i = 0; i < 3; ++i) {
    // If a and b are not both corners of t, this yields merely the first corner that differs from
    // both, so the result is the opposite corner only for an edge of t.
    if (tv[i] != a && tv[i] != b) return tv[i];
  }
  return 0;
}

}  // namespace

// Yields the cosine of the angle at p between the directions to q and r. On failure the cosine
// stays at -1, which is also a legal value, so only the returned code tells the two apart.
int VertexMorphContext::CornerCosine(int p, int q, int r, double& cosine) const {
  cosine = -1.0;
  const kernel::MeshStore& m = kernel->mesh;
  double u[3], w[3];
  kernel::Sub3(kernel::VertexPoint(m, q), kernel::VertexPoint(m, p), u);
  kernel::Sub3(kernel::VertexPoint(m, r), kernel::VertexPoint(m, p), w);
  const double uu = kernel::SquaredNorm3(u), ww = kernel::SquaredNorm3(w);
  // An edge shorter than 1e-8 has no usable direction; leaving here also keeps the divisor below
  // from being zero.
  if (uu < relax::kTinySquaredLength || ww < relax::kTinySquaredLength) return kFailed;
  cosine = kernel::Dot3(u, w) / std::sqrt(uu * ww);
  return kOk;
}

// Measures the angle of t that lies opposite the edge (a, b), and fails when t has no corner
// besides a and b.
int VertexMorphContext::TriangleCornerCosine(int t, int a, int b, double& cosine) const {
  cosine = -1.0;
  const int c = ThirdCorner(*kernel, t, a, b);
  if (c < 1) return kFailed;
  return CornerCosine(c, a, b, cosine);
}

// If the first corner fails, the result stays at 1 and -1, the worst value for both the smallest
// and the largest angle, so a degenerate triangle scores as badly as possible.
void VertexMorphContext::TriangleCosineRange(int a, int b, int c, double& largest, double& smallest) const {
  largest = 1.0;
  smallest = -1.0;
  double cosine = 0.0;
  if (CornerCosine(a, b, c, cosine) != kOk) return;
  largest = smallest = cosine;
  // The edges at a have already passed the length test, so a failure here means b and c coincide;
  // the range is then just the cosine at a.
  if (CornerCosine(b, c, a, cosine) != kOk) return;
  largest = std::max(largest, cosine);
  smallest = std::min(smallest, cosine);
  if (CornerCosine(c, a, b, cosine) != kOk) return;
  largest = std::max(largest, cosine);
  smallest = std::min(smallest, cosine);
}

// Takes cosines, so a larger n means a smaller new angle. Between 5 and 20 degrees the new angle
// must reach two thirds of the old one plus about 1.67 degrees: from 20 degrees it may fall to 15,
// so 16 passes and 14 does not, while from 5 degrees nothing may be lost.
bool VertexMorphContext::SmallestAngleAcceptable(double o, double n) {
  if (n <= kCos20 || o >= n) return true;
  if (n > kCos5) return false;
  const double old = std::acos(o);
  return !(std::acos(n) < old - (0.333333 * old - 0.029088));
}

// The mirror rule for the largest angle, where a smaller n means a wider angle. Between 160 and
// 175 degrees the new angle may reach two thirds of the old one plus about 58.33 degrees: from 160
// degrees it may grow to 165, from 175 not at all.
bool VertexMorphContext::LargestAngleAcceptable(double o, double n) {
  if (n > o || n > -kCos20) return true;
  if (n < -kCos5) return false;
  const double old = std::acos(o);
  return !(std::acos(n) > 1.0181087 - 0.333333 * old + old);
}

// Judges replacing the edge (a, b) by (c, d), the corners opposite it in its two triangles, by
// comparing the worst angles of both pairs of triangles. The mesh is only read.
bool VertexMorphContext::IsSurfaceSwapAcceptable(int a, int b) const {
  const Kernel& k = *kernel;
  if (!kernel::IsSurfaceVertex(k.mesh, a) || !kernel::IsSurfaceVertex(k.mesh, b)) return false;
  const int e = KernelMesh::FindEdgeByIds(k, a, b);
  // With one triangle there is no second opposite corner, and with three or more the pair to
  // re-divide is ambiguous.
  if (e == 0 || KernelMesh::CountEdgeTriangles(k, e) != 2) return false;
  const int t1 = KernelMesh::GetEdgeTriangle(k, e, 1), t2 = KernelMesh::GetEdgeTriangle(k, e, 2);
  const int c = ThirdCorner(k, t1, a, b), d = ThirdCorner(k, t2, a, b);
  if (c == 0 || d == 0) return false;
  // The largest cosine stands for the smallest angle, the smallest for the largest.
  auto range = [&](int x1, int y1, int z1, int x2, int y2, int z2, double& maxCos, double& minCos) {
    double l1, s1, l2, s2;
    TriangleCosineRange(x1, y1, z1, l1, s1);
    TriangleCosineRange(x2, y2, z2, l2, s2);
    maxCos = std::max(std::max(l1, -1.0), l2);
    minCos = std::min(std::min(s1, 1.0), s2);
  };
  double maxN, minN;
  range(a, c, d, b, c, d, maxN, minN);
  // Both new triangles keep their angles strictly between 20 and 160 degrees, so the old pair need
  // not be measured.
  if (minN > -kCos20 && maxN < kCos20) return true;
  const int* v1 = kernel::TriangleVertices(k.mesh, t1);
  const int* v2 = kernel::TriangleVertices(k.mesh, t2);
  double maxO, minO;
  range(v1[0], v1[1], v1[2], v2[0], v2[1], v2[2], maxO, minO);
  return SmallestAngleAcceptable(maxO, maxN) && LargestAngleAcceptable(minO, minN);
}

// Also false when a and b share no edge, because only edges listed at a are searched.
bool VertexMorphContext::IsFreeEdge(int a, int b) const {
  for (const int e : relax::VertexEdges(*kernel, a)) {
    if (KernelMesh::CountEdgeTriangles(*kernel, e) == 1 && relax::OtherEnd(*kernel, e, a) == b) return true;
  }
  return false;
}

bool VertexMorphContext::IsOnNonManifoldEdge(int v) const {
  if (!kernel::IsSurfaceVertex(kernel->mesh, v)) return false;
  for (const int e : relax::VertexEdges(*kernel, v)) {
    if (KernelMesh::CountEdgeTriangles(*kernel, e) >= 3) return true;
  }
  return false;
}

// The order of a and b matters. With neither on a non-manifold edge, or with both, the collapse is
// allowed; with only a on one it is refused; with only b on one it needs b among the protected
// vertices. A free edge is turned down first unless freeEdgeCollapses is set.
bool VertexMorphContext::CanCollapse(int a, int b) const {
  if (!freeEdgeCollapses && IsFreeEdge(a, b)) return false;
  const bool aOn = IsOnNonManifoldEdge(a);
  if (!IsOnNonManifoldEdge(b)) return !aOn;
  return protectedVertices.count(static_cast<std::uint32_t>(b)) != 0 || aOn;
}

// Accepts exactly two free edges, or one free edge together with one edge of exactly three
// triangles. Edges with four or more triangles count towards neither number.
bool VertexMorphContext::IsCrackFrontVertex(int v) const {
  int free = 0, three = 0;
  for (const int e : relax::VertexEdges(*kernel, v)) {
    const int n = KernelMesh::CountEdgeTriangles(*kernel, e);
    free += n == 1;
    three += n == 3;
  }
  return free == 2 || (free == 1 && three == 1);
}

void VertexMorphContext::RememberSwap(int a, int b) {
  const std::size_t pairs = swapMemory.size() / 2;
  if (pairs >= kSwapMemoryPairs) {
    // Drops the oldest pairs until five remain, making room for the new one: six held pairs lose
    // one, eight would lose three.
    const std::size_t drop = pairs - (kSwapMemoryPairs - 1);
    swapMemory.erase(swapMemory.begin(), swapMemory.begin() + static_cast<std::ptrdiff_t>(2 * drop));
  }
  swapMemory.push_back(static_cast<std::uint32_t>(a));
  swapMemory.push_back(static_cast<std::uint32_t>(b));
}

bool VertexMorphContext::IsSwapRemembered(int a, int b) const {
  const auto ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
  for (std::size_t i = 0; i + 1 < swapMemory.size(); i += 2) {
    // A swap matches in either direction, so (3, 9) is found when (9, 3) was stored.
    if ((swapMemory[i] == ua && swapMemory[i + 1] == ub) || (swapMemory[i] == ub && swapMemory[i + 1] == ua)) {
      return true;
    }
  }
  return false;
}

}  // namespace kyt::volume
