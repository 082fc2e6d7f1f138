// The local repairs that unblock a refused collapse of the sweep: swaps of edges opposite
// wide angles, collapses of short edges, of a vertex aligned with the pair, of needle
// triangles and around the worst tetrahedra of a ball. They remove only plain vertices
// (no free or non-manifold edge) and never collapse an edge of the edge work set.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "volume/morphing/morph_context.hpp"
#include "volume/morphing/morph_mesh.hpp"
#include "volume/morphing/relaxation/relax_support.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::volume {

using kernel::Kernel;
using kernel::LocalRemesher;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// The tolerances of one repair level (levels above 3 use the third row).
struct RepairLevel {
  // The cosines are compared directly, so no angle is computed: a wide angle has a cosine below
  // wideCosine, a sharp one a cosine above needleCosine. At the first level 175 degrees (cosine
  // -0.9962) counts as wide and 165 degrees (-0.9659) does not; the second level takes both.
  double wideCosine;   // cosine of the widest angle at a vertex that is left alone
  double shortEdge;    // factor of the reference length
  double needleCosine; // cosine of the sharpest angle at a vertex that is left alone
  double swapRidge;    // degrees
};
constexpr RepairLevel kLevels[3] = {
    {-0.984807, 0.01, 0.984807, 15.0},  // 170 and 10 degrees
    {-0.939692, 0.03, 0.939692, 15.0},  // 160 and 20 degrees
    {-0.866025, 0.1, 0.866025, 45.0},   // 150 and 30 degrees
};
// Level 1 picks the first row; 0 and negative levels are clamped to it as well.
const RepairLevel& Level(int level) { return kLevels[std::clamp(level, 1, 3) - 1]; }

constexpr double kRepairTolerance = 1e-8;
constexpr double kCoincident = 1e-8;
// About 5 degrees off a straight line.
constexpr double kAligned = 0.9961;  // |cos| of a vertex on a nearly straight line
constexpr int kWorstTetrahedra = 3;

bool Plain(const Kernel& k, int v) { return !MorphMesh::HasOddEdge(k, v); }

double Length(const Kernel& k, int a, int b) {
  return std::sqrt(kernel::SquaredDistance3(kernel::VertexPoint(k.mesh, a), kernel::VertexPoint(k.mesh, b)));
}

// The cosine of the angle at v of the triangle (v, p, q); false for a side shorter than
// 1e-8.
bool CornerCosine(const Kernel& k, int v, int p, int q, double& cosine) {
  double u[3], w[3];
  if (!relax::UnitVector(k, v, p, u) || !relax::UnitVector(k, v, q, w)) return false;
  cosine = kernel::Dot3(u, w);
  return true;
}

// The lookup behind the protection rule: a pair found here is an edge the sweep still needs.
bool InWorkSet(const Kernel& k, int a, int b) {
  const int pair[2] = {a, b};
  return KernelMesh::FindPairInHashTable(k, pair) != 0;
}

}  // namespace

// Every collapse of the repairs: an edge the sweep protects stays.
static int RepairCollapse(MorphContext& c, LocalRemesher& r, int x, int y, bool ridge, bool& done) {
  done = false;
  // A protected edge is a refusal, not an error: kOk with done false, so the caller goes on to its
  // next candidate.
  if (InWorkSet(*c.kernel, x, y)) return kOk;
  return c.CollapseEdge(r, x, y, ridge, false, done);
}

// Makes one kind of repair per call and returns as soon as something changed, because the caller
// tries its refused collapse again on the new mesh. The order at a vertex is swaps, short edges,
// aligned vertex, needles, worst tetrahedra. The level loosens the swaps, short edges and needles;
// the other two repairs take no level and work alike at each. kOk with done false means that
// nothing could be changed, kFailed for a dead a or b comes before any change.
int MorphContext::RepairForCollapse(LocalRemesher& remesher, int a, int b, const std::vector<int>& newFront, int level,
                                    bool& done) {
  done = false;
  Kernel& k = *kernel;
  if (!kernel::IsLiveVertex(k.mesh, a) || !kernel::IsLiveVertex(k.mesh, b)) return kFailed;
  // The surroundings of a are repaired first, and only when a is a surface vertex; a vertex of
  // another kind is skipped and the work starts at b.
  if (kernel::VertexKind(k.mesh, a) == kernel::kKindSurface) {
    KYT_CHECK(SwapWideAngles(remesher, a, level, done));
    if (done) return kOk;
    KYT_CHECK(CollapseShortEdges(remesher, a, a, b, level, done));
    if (done) return kOk;
    KYT_CHECK(CollapseAlignedVertex(remesher, a, a, b, done));
    if (done) return kOk;
    KYT_CHECK(CollapseNeedles(remesher, a, a, b, level, done));
    if (done) return kOk;
    KYT_CHECK(CollapseAroundWorstTetrahedra(remesher, a, b, newFront, done));
    if (done) return kOk;
  }
  KYT_CHECK(SwapWideAngles(remesher, b, level, done));
  if (done) return kOk;
  KYT_CHECK(CollapseShortEdges(remesher, b, a, b, level, done));
  if (done) return kOk;
  KYT_CHECK(CollapseAlignedVertex(remesher, b, a, b, done));
  if (done) return kOk;
  KYT_CHECK(CollapseNeedles(remesher, b, a, b, level, done));
  if (done) return kOk;
  return CollapseAroundWorstTetrahedra(remesher, b, a, newFront, done);
}

// Collects the triangles at v whose angle there is too wide, then swaps the edge opposite v in
// each. Unlike the collapses below it does not stop at the first success: done tells whether at
// least one swap was made.
int MorphContext::SwapWideAngles(LocalRemesher& remesher, int v, int level, bool& done) {
  done = false;
  Kernel& k = *kernel;
  const RepairLevel& l = Level(level);
  VertexMorphContext around(k);
  std::vector<int> triangles;
  KYT_CHECK(relax::TrianglesAround(around, v, triangles));
  // Held as corner vertices rather than triangle numbers, since the swaps below change the mesh
  // while the list is being worked through.
  std::vector<std::array<int, 2>> wide;
  for (const int t : triangles) {
    int p = 0, q = 0;
    if (!relax::OtherCorners(k, t, v, p, q)) continue;
    // A corner lying on v gives no usable direction, so its triangle is passed over.
    if (Length(k, v, p) < kCoincident || Length(k, v, q) < kCoincident) continue;
    double cosine = 0.0;
    if (CornerCosine(k, v, p, q, cosine) && cosine < l.wideCosine) wide.push_back({p, q});
  }
  for (const auto& [p, q] : wide) {
    int t = 0, negative = 0;
    KYT_CHECK(KernelMesh::FindTetrasOfTriangle(k, v, p, q, 0, &t, &negative));
    // The swap needs a tetrahedron to start from; where one side of the triangle has none, the one
    // on the other side serves. With none on either side, or when p and q are no edge of it, the
    // entry is skipped.
    if (t == 0) t = negative;
    const int edge = t != 0 ? relax::LocalEdge(k, t, p, q) : 0;
    if (edge == 0) continue;
    relax::PrepareRemesher(remesher, kRepairTolerance, l.swapRidge, true);
    int swapped = 0;
    KYT_CHECK(remesher.Swap(t, edge, &swapped));
    done = done || swapped != 0;
  }
  return kOk;
}

// Looks for the one shortest unprotected edge of the triangles around v, the sides opposite v
// included, and collapses it when it is under the level's limit. With a reference length of 2 that
// limit is 0.02 at level 1 and 0.2 at level 3.
int MorphContext::CollapseShortEdges(LocalRemesher& remesher, int v, int a, int b, int level, bool& done) {
  done = false;
  Kernel& k = *kernel;
  VertexMorphContext around(k);
  std::vector<int> triangles;
  KYT_CHECK(relax::TrianglesAround(around, v, triangles));
  // Starting from the limit makes one comparison do both jobs: an edge has to be under the limit
  // and shorter than the best so far. Of equal edges the first found stays.
  double shortest = Level(level).shortEdge * referenceLength;
  int x = 0, y = 0;
  for (const int t : triangles) {
    const int* tv = kernel::TriangleVertices(k.mesh, t);
    for (int i = 0; i < 3; ++i) {
      const int u = tv[i], w = tv[(i + 1) % 3];
      if (InWorkSet(k, u, w)) continue;
      const double l = Length(k, u, w);
      if (l < shortest) {
        shortest = l;
        x = u;
        y = w;
      }
    }
  }
  if (x == 0) return kOk;
  // The pair whose collapse is being unblocked must survive the repair, so neither a nor b may be
  // the vertex removed.
  auto free = [&](int z) { return z != a && z != b && Plain(k, z); };
  if (free(x)) {
    KYT_CHECK(RepairCollapse(*this, remesher, x, y, true, done));
    if (done) return kOk;
  }
  // The other direction, when x may not go or its collapse was refused.
  if (free(y)) KYT_CHECK(RepairCollapse(*this, remesher, y, x, true, done));
  return kOk;
}

// Treats the triangles that hold both vertices of the pair. The third corner c of such a triangle
// is collapsed onto x, the pair's other vertex, when c has a neighbour z in nearly the same or the
// opposite direction as x, so that x, c and z are almost in line.
int MorphContext::CollapseAlignedVertex(LocalRemesher& remesher, int v, int a, int b, bool& done) {
  done = false;
  Kernel& k = *kernel;
  const int x = v == a ? b : a;
  VertexMorphContext around(k);
  std::vector<int> triangles;
  KYT_CHECK(relax::TrianglesAround(around, v, triangles));
  for (const int t : triangles) {
    int p = 0, q = 0;
    if (!relax::OtherCorners(k, t, v, p, q) || (p != x && q != x)) continue;
    // c is neither v nor x, hence neither a nor b; being plain is the one condition left to test.
    const int c = p == x ? q : p;
    double u[3];
    if (!relax::UnitVector(k, c, x, u) || !Plain(k, c)) continue;
    std::vector<int> aroundC;
    KYT_CHECK(relax::TrianglesAround(around, c, aroundC));
    for (const int s : aroundC) {
      const int* sv = kernel::TriangleVertices(k.mesh, s);
      for (int i = 0; i < 3; ++i) {
        const int z = sv[i];
        if (z == c || z == v || z == x) continue;
        double w[3];
        // The absolute value accepts both cases: a cosine near -1 puts c between x and z, one near
        // 1 puts x and z on the same side of c.
        if (!relax::UnitVector(k, c, z, w) || !(std::fabs(kernel::Dot3(u, w)) > kAligned)) continue;
        KYT_CHECK(RepairCollapse(*this, remesher, c, x, true, done));
        if (done) return kOk;
      }
    }
  }
  return kOk;
}

// Gathers the triangles whose angle at v is sharper than the level allows and tries to remove one
// of them through its sides, stopping at the first collapse.
int MorphContext::CollapseNeedles(LocalRemesher& remesher, int v, int a, int b, int level, bool& done) {
  done = false;
  Kernel& k = *kernel;
  const double needle = Level(level).needleCosine;
  VertexMorphContext around(k);
  std::vector<int> triangles;
  KYT_CHECK(relax::TrianglesAround(around, v, triangles));
  std::vector<std::array<int, 2>> needles;
  double sharpest = needle;
  for (const int t : triangles) {
    int p = 0, q = 0;
    double cosine = 0.0;
    if (!relax::OtherCorners(k, t, v, p, q) || !CornerCosine(k, v, p, q, cosine) || !(cosine > needle)) continue;
    // This is not a full sort; the sharpest ends up in front and the rest stay roughly as found.
    // Cosines 0.99, 0.998, 0.995 at level 1 give the order 0.998, 0.99, 0.995.
    if (cosine > sharpest) {
      // Sharper than every one before: tried first.
      sharpest = cosine;
      needles.insert(needles.begin(), {p, q});
    } else {
      needles.push_back({p, q});
    }
  }
  for (const auto& [p, q] : needles) {
    KYT_CHECK(CollapseTriangleEdges(remesher, v, p, q, a, b, done));
    if (done) return kOk;
  }
  return kOk;
}

// Tries the sides from shortest to longest, each in both directions, up to six collapses. In a
// needle with sides v-p 1.0, p-q 0.1 and q-v 1.02, p goes onto q first, then q onto p, and only
// then is v-p tried.
int MorphContext::CollapseTriangleEdges(LocalRemesher& remesher, int v, int p, int q, int a, int b, bool& done) {
  done = false;
  Kernel& k = *kernel;
  std::array<std::array<int, 2>, 3> sides = {{{v, p}, {p, q}, {q, v}}};
  std::stable_sort(sides.begin(), sides.end(), [&](const auto& s, const auto& t) {
    return Length(k, s[0], s[1]) < Length(k, t[0], t[1]);
  });
  auto free = [&](int z) { return z != a && z != b && Plain(k, z); };
  for (const auto& [x, y] : sides) {
    if (free(x)) {
      KYT_CHECK(RepairCollapse(*this, remesher, x, y, true, done));
      if (done) return kOk;
    }
    if (free(y)) {
      KYT_CHECK(RepairCollapse(*this, remesher, y, x, true, done));
      if (done) return kOk;
    }
  }
  return kOk;
}

int MorphContext::CollapseAroundWorstTetrahedra(LocalRemesher& remesher, int a, int b, const std::vector<int>& newFront,
                                                bool& done) {
  done = false;
  (void)b;
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  std::vector<int> ball;
  KYT_CHECK(relax::BallTetras(k, a, ball));
  // A live vertex is expected to have tetrahedra, so an empty ball is a failure and not a case of
  // nothing to do.
  if (ball.empty()) return kFailed;
  // The worst tetrahedra first, the first of equal ones kept in front.
  std::vector<std::pair<double, int>> measured;
  for (const int t : ball) {
    if (kernel::IsLiveTetra(m, t)) measured.emplace_back(KernelMesh::CachedTetraMeasure(k, t), t);
  }
  if (measured.empty()) return kFailed;
  // Ascending order: a smaller measure means a worse tetrahedron.
  std::stable_sort(measured.begin(), measured.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  if (measured.size() > kWorstTetrahedra) measured.resize(kWorstTetrahedra);
  int code = kOk;
  for (const auto& [measure, t] : measured) {
    (void)measure;
    if (!kernel::IsLiveTetra(m, t)) continue;
    int corners[4];
    // Copied, so that the loops do not read the tetrahedron's own storage while collapses are
    // attempted.
    std::copy_n(kernel::TetraVertices(m, t), 4, corners);
    for (const int q : corners) {
      // The new front vertices are kept along with a, since the crack triangles are to end on
      // them.
      if (q == a || !Plain(k, q) || std::find(newFront.begin(), newFront.end(), q) != newFront.end()) continue;
      for (const int p : corners) {
        if (p == q) continue;
        code = RepairCollapse(*this, remesher, q, p, false, done);
        // Running out of memory stops the search at once. Other codes do not: the next pair is
        // tried, a success returns kOk, and without one the code of the last attempt is returned.
        if (code == kNoMemory) return code;
        if (done) return kOk;
      }
    }
  }
  return code;
}

}  // namespace kyt::volume
