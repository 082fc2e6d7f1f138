// The swaps of the relaxation cascade: surface edge swaps through the local remesher and
// edge-shell swaps of the tetrahedra that blocked the move. Each swapped pair goes into the
// swap memory, so that the cascade does not swap an edge back and forth.
#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/shell_swap_options.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "volume/morphing/relaxation/relax_support.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::volume {

using kernel::Kernel;
using kernel::LocalRemesher;
namespace KernelMesh = kernel::KernelMesh;

namespace {

constexpr double kCos20 = 0.9396;
constexpr double kSharpCorner = 0.9;  // e_a . e_b of a corner narrower than about 26 degrees
// Ridge angle limits of the surface swaps, plain and relaxed.
constexpr double kTowardsRidge = 15.0, kTowardsRelaxedRidge = 45.0;
constexpr double kNarrowRidge = 45.0, kNarrowRelaxedRidge = 80.0;
// |n . d| below this: the move direction may follow the triangle's plane (about cos 70).
constexpr double kTangency = 0.342;
// The largest excess of the corner angle over the two angles to the projected direction.
constexpr double kCornerExcess = 0.349;
constexpr double kClamp = 0.999999;

// The shell swap settings: a volume floor, rings of 3 to 6, surface edges and faces refused
// except that a surface edge may flip with its triangles, the work-set edges refused.
const kernel::ShellSwapOptions kShellOptions{
    .volumeFloor = 1e-8,
    .minRing = 3,
    .maxRing = 6,
    .flags = kernel::kShellRefuseSurfaceEdge | kernel::kShellRefuseSurfaceFace | kernel::kShellRefuseWorkSetEdge |
             kernel::kShellFlipSurfaceEdge};
static_assert(kernel::kShellRefuseSurfaceEdge + kernel::kShellRefuseSurfaceFace + kernel::kShellRefuseWorkSetEdge +
                  kernel::kShellFlipSurfaceEdge ==
              156);

double ClampedAcos(double c) { return std::acos(std::clamp(c, -kClamp, kClamp)); }

}  // namespace

// Goes through the whole list and swaps, in each triangle, the edge from v to the corner that is
// less in line with dir. A triangle that fails a lookup or a test is passed over, so kOk with
// `did` false means that no edge was swapped.
int VertexMorphContext::SwapTowardsTarget(LocalRemesher& r, const std::vector<int>& triangles, int v,
                                          const double* dir, bool& did) {
  did = false;
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  const double ridge = relaxed ? kTowardsRelaxedRidge : kTowardsRidge;
  for (const int t : triangles) {
    int a = 0, b = 0;
    if (!kernel::IsLiveTriangle(m, t) || !relax::OtherCorners(k, t, v, a, b)) continue;
    // The list was gathered before the first swap, so after one its entries may describe a changed
    // mesh. From then on a triangle counts only while its corners are surface vertices and both
    // edges at v exist.
    if (did && !(kernel::IsSurfaceVertex(m, v) && kernel::IsSurfaceVertex(m, a) && kernel::IsSurfaceVertex(m, b) &&
                 KernelMesh::FindEdgeByIds(k, v, a) != 0 && KernelMesh::FindEdgeByIds(k, v, b) != 0)) {
      continue;
    }
    int tetra = 0;
    if (relax::FirstTetraOf(k, v, a, b, tetra) != kOk || tetra < 1 || tetra > m.tetraCount) continue;
    double ea[3], eb[3];
    if (!relax::UnitVector(k, v, a, ea) || !relax::UnitVector(k, v, b, eb)) continue;
    const bool aAhead = kernel::Dot3(ea, dir) > kernel::Dot3(eb, dir);
    // g is the corner further ahead; v-w is swapped first. With dir (1,0,0), ea (0.8,0.6,0) and eb
    // (0.6,0.8,0) the products are 0.8 and 0.6, so v-b goes; ea . eb is 0.96, above 0.9, so v-a is
    // tried next.
    const int g = aAhead ? a : b, w = aAhead ? b : a;
    const int edge = relax::LocalEdge(k, tetra, w, v);
    if (!IsSurfaceSwapAcceptable(v, w) || IsSwapRemembered(v, w) || edge == 0) continue;
    relax::PrepareRemesher(r, tolerance, ridge, true);
    int done = 0;
    KYT_CHECK(r.Swap(tetra, edge, &done));
    if (done == 0) continue;
    RememberSwap(v, w);
    did = true;
    if (kernel::Dot3(ea, eb) <= kSharpCorner) continue;
    // The first swap may have rebuilt this tetrahedron, so the local number of v-g is looked up
    // only now and the edge and its ends are checked again.
    const int second = relax::LocalEdge(k, tetra, g, v);
    if (!IsSurfaceSwapAcceptable(v, g) || !kernel::IsSurfaceVertex(m, v) || !kernel::IsSurfaceVertex(m, g) ||
        KernelMesh::FindEdgeByIds(k, v, g) == 0 || IsSwapRemembered(v, g) || second == 0) {
      continue;
    }
    relax::PrepareRemesher(r, tolerance, ridge, false);
    done = 0;
    KYT_CHECK(r.Swap(tetra, second, &done));
    if (done != 0) RememberSwap(v, g);
  }
  return kOk;
}

// Looks for a triangle that is almost flat at v and swaps the side a-b facing v. It returns after
// the first swap, so the rest of the list is never read against the changed mesh.
int VertexMorphContext::SwapFlatTriangleEdge(LocalRemesher& r, const std::vector<int>& triangles, int v,
                                             bool& did) {
  did = false;
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  for (const int t : triangles) {
    int a = 0, b = 0;
    if (!kernel::IsLiveTriangle(m, t) || !relax::OtherCorners(k, t, v, a, b)) continue;
    int tetra = 0;
    if (relax::FirstTetraOf(k, v, a, b, tetra) != kOk || tetra < 1 || tetra > m.tetraCount) continue;
    double atB = 0.0, atA = 0.0;
    if (TriangleCornerCosine(t, v, a, atB) != kOk || TriangleCornerCosine(t, v, b, atA) != kOk) continue;
    // Two corners under 20 degrees leave more than 140 for the one at v. Corners of 10 and 12
    // degrees (cosines 0.985 and 0.978) pass, 10 and 25 (0.906) do not; the negated form also
    // skips a NaN.
    if (!(atB > kCos20 && atA > kCos20)) continue;
    const int edge = relax::LocalEdge(k, tetra, a, b);
    if (!IsSurfaceSwapAcceptable(a, b) || IsSwapRemembered(a, b) || edge == 0) continue;
    relax::PrepareRemesher(r, tolerance, relaxed ? kTowardsRelaxedRidge : kTowardsRidge, true);
    int done = 0;
    KYT_CHECK(r.Swap(tetra, edge, &done));
    if (done != 0) {
      did = true;
      RememberSwap(a, b);
      return kOk;
    }
  }
  return kOk;
}

// Only filters: the triangles now around v that are not in `excluded` and have a corner at v under
// about 26 degrees go to SwapTowardsTarget, which picks the edges and swaps them.
int VertexMorphContext::SwapAtSharpCorners(LocalRemesher& r, const std::vector<int>& excluded, int v,
                                           const double* dir, bool& did) {
  did = false;
  const Kernel& k = *kernel;
  std::vector<int> around;
  KYT_CHECK(relax::TrianglesAround(*this, v, around));
  std::vector<int> kept;
  for (const int t : around) {
    if (std::find(excluded.begin(), excluded.end(), t) != excluded.end()) continue;
    int a = 0, b = 0;
    double ea[3], eb[3];
    if (!relax::OtherCorners(k, t, v, a, b) || !relax::UnitVector(k, v, a, ea) || !relax::UnitVector(k, v, b, eb)) {
      continue;
    }
    if (kernel::Dot3(ea, eb) > kSharpCorner) kept.push_back(t);
  }
  return SwapTowardsTarget(r, kept, v, dir, did);
}

// Makes at most one swap, at the narrowest corner at v that still has an edge outside the swap
// memory. The scan only selects and the mesh changes after it, so the triangle list stays valid
// throughout.
int VertexMorphContext::SwapAtNarrowestCorner(LocalRemesher& r, int v, bool& did) {
  did = false;
  Kernel& k = *kernel;
  std::vector<int> around;
  KYT_CHECK(relax::TrianglesAround(*this, v, around));
  double best = kCos20;
  int candidate = 0, chosenW = 0;
  for (const int t : around) {
    int a = 0, b = 0;
    if (!relax::OtherCorners(k, t, v, a, b)) return kFailed;
    double ea[3], eb[3];
    if (!relax::UnitVector(k, v, a, ea) || !relax::UnitVector(k, v, b, eb)) continue;
    const double c = kernel::Dot3(ea, eb);
    if (!(c > best)) continue;
    int w = 0;
    // A remembered edge leaves the other one as the only choice. With both remembered the triangle
    // is dropped without raising `best`, so a wider corner can still be chosen.
    if (IsSwapRemembered(v, a)) {
      if (IsSwapRemembered(v, b)) continue;
      w = b;
    } else if (IsSwapRemembered(v, b)) {
      w = a;
    } else {
      const double* xa = kernel::VertexPoint(k.mesh, a);
      const double* xb = kernel::VertexPoint(k.mesh, b);
      const double* xv = kernel::VertexPoint(k.mesh, v);
      double ab[3], vb[3];
      kernel::Sub3(xb, xa, ab);
      kernel::Sub3(xb, xv, vb);
      // The sign tells whether the angle at b is acute. With v (0,0), a (1,0) and b (3,0.5) the
      // product is 6.25 and the long edge v-b goes; with a and b exchanged it is -2, the angle at
      // b is obtuse and v-a, the side facing it, goes.
      w = kernel::Dot3(ab, vb) > 0.0 ? b : a;
    }
    candidate = t;
    chosenW = w;
    best = c;
  }
  if (candidate == 0) return kOk;
  const int* tv = kernel::TriangleVertices(k.mesh, candidate);
  int tetra = 0;
  KYT_CHECK(relax::FirstTetraOf(k, tv[0], tv[1], tv[2], tetra));
  if (tetra == 0) return kOk;
  const int edge = relax::LocalEdge(k, tetra, v, chosenW);
  if (edge == 0) return kOk;
  relax::PrepareRemesher(r, tolerance, relaxed ? kNarrowRelaxedRidge : kNarrowRidge, false);
  int done = 0;
  KYT_CHECK(r.Swap(tetra, edge, &done));
  if (done != 0) {
    did = true;
    RememberSwap(v, chosenW);
  }
  return kOk;
}

// Finds the triangle around v whose plane dir follows most closely and whose corner at v it
// enters, then swaps the side a-b that lies across its path. A triangle wins only if that side may
// be swapped.
int VertexMorphContext::SwapEdgeAhead(LocalRemesher& r, int v, const double* dir, bool& did, bool& extra) {
  did = extra = false;
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  std::vector<int> around;
  KYT_CHECK(relax::TrianglesAround(*this, v, around));
  double best = 2.0;
  int chosenTetra = 0, chosenEdge = 0, chosenA = 0, chosenB = 0;
  int lookup = kOk;
  for (const int t : around) {
    int a = 0, b = 0;
    if (!relax::OtherCorners(k, t, v, a, b)) return kFailed;
    const int* tv = kernel::TriangleVertices(m, t);
    double n[3];
    kernel::TriangleUnitNormal(kernel::VertexPoint(m, tv[0]), kernel::VertexPoint(m, tv[1]),
                               kernel::VertexPoint(m, tv[2]), n);
    const double nd = kernel::Dot3(n, dir);
    const double q = std::fabs(nd);
    if (q >= kTangency) continue;
    const double p[3] = {dir[0] - nd * n[0], dir[1] - nd * n[1], dir[2] - nd * n[2]};
    double ea[3], eb[3];
    if (!relax::UnitVector(k, v, a, ea) || !relax::UnitVector(k, v, b, eb)) continue;
    const double ca = kernel::Dot3(p, ea), cb = kernel::Dot3(p, eb), c = kernel::Dot3(ea, eb);
    if (ca < 0.0 && cb < 0.0) continue;
    // An obtuse corner may have one edge behind the direction: within 120 degrees a direction can
    // be 100 from one edge and 20 from the other.
    if (c > 0.0 && (ca < 0.0 || cb < 0.0)) continue;
    // Inside the corner the two angles add up to the corner angle. For 60 degrees, 20 + 40 leaves
    // no difference; a direction 15 degrees outside gives 15 + 75, which is 30 degrees or 0.52
    // radians too much, and is skipped.
    if (std::fabs(ClampedAcos(c) - ClampedAcos(ca) - ClampedAcos(cb)) >= kCornerExcess) continue;
    if (!(q < best)) continue;
    int tetra = 0;
    lookup = relax::FirstTetraOf(k, v, a, b, tetra);
    if (lookup != kOk || tetra == 0) continue;
    const int edge = relax::LocalEdge(k, tetra, a, b);
    if (!IsSurfaceSwapAcceptable(a, b) || IsSwapRemembered(a, b) || edge == 0) continue;
    chosenTetra = tetra;
    chosenEdge = edge;
    chosenA = a;
    chosenB = b;
    best = q;
  }
  if (chosenTetra == 0) return lookup;
  int corners[4];
  std::copy_n(kernel::TetraVertices(m, chosenTetra), 4, corners);
  relax::PrepareRemesher(r, tolerance, 0.0, true);
  int done = 0;
  KYT_CHECK(r.Swap(chosenTetra, chosenEdge, &done));
  if (done != 0) {
    did = true;
    RememberSwap(chosenA, chosenB);
  }
  // Tested whatever `done` says, so a tetrahedron that changed without a reported swap is noticed
  // too.
  if (!relax::SameCorners(k, chosenTetra, corners)) extra = true;
  return kOk;
}

// One attempt to swap the edge p-q through the shell built from t. A remembered pair or a shell
// that cannot be built is no error: the result is kOk with `did` false.
int VertexMorphContext::ShellSwap(int p, int q, int t, bool& did) {
  did = false;
  if (IsSwapRemembered(p, q)) return kOk;
  try {
    kernel::ShellSwapper shell(*kernel, kernel::kLocalCapacity);
    shell.a = p;
    shell.b = q;
    shell.seedTetra = t;
    int built = 0;
    KYT_CHECK(shell.BuildShell(&built));
    if (built == 0) return kOk;
    int swapped = 0;
    KYT_CHECK(shell.SwapShell(&kShellOptions, &swapped));
    if (swapped != 0) {
      did = true;
      RememberSwap(p, q);
    }
    return kOk;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

// Two sweeps, ended by the first swap: edges without a surface end come first, then every edge
// with at most one surface end.
int VertexMorphContext::SwapEdgesOfBlockingTetras(const std::vector<int>& tetras, int v, bool& did) {
  did = false;
  const kernel::MeshStore& m = kernel->mesh;
  int code = kOk;
  // One shell swap in t; false when the call ends, with `code` its result.
  auto swap = [&](int t, int p, int q) {
    code = ShellSwap(p, q, t, did);
    if (code < 0 || did) return false;
    // An attempt without a swap may still have removed t, whose corners the loops would go on
    // reading, so the call ends here with kOk.
    if (!kernel::IsLiveTetra(m, t)) {
      code = kOk;
      return false;
    }
    return true;
  };
  for (const int t : tetras) {
    if (t < 1 || t > m.tetraCount) return kFailed;
    if (!kernel::IsLiveTetra(m, t)) continue;
    for (int i = 0; i < 4; ++i) {
      const int p = kernel::TetraVertices(m, t)[i];
      if (p == v || kernel::IsSurfaceVertex(m, p)) continue;
      for (int j = i + 1; j < 4; ++j) {
        const int q = kernel::TetraVertices(m, t)[j];
        if (kernel::IsSurfaceVertex(m, q)) continue;
        if (!swap(t, p, q)) return code;
      }
    }
  }
  for (const int t : tetras) {
    if (!kernel::IsLiveTetra(m, t)) continue;
    for (int i = 0; i < 4; ++i) {
      for (int j = i + 1; j < 4; ++j) {
        const int p = kernel::TetraVertices(m, t)[i], q = kernel::TetraVertices(m, t)[j];
        if (kernel::IsSurfaceVertex(m, p) && kernel::IsSurfaceVertex(m, q)) continue;
        if (!swap(t, p, q)) return code;
      }
    }
  }
  return code;
}

}  // namespace kyt::volume
