// The pushes of the relaxation cascade: a neighbouring vertex is moved part of the way
// along the blocked vertex's move, by the ball move, which keeps every tetrahedron valid.
#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "vertex/vertex_insertion.hpp"
#include "volume/morphing/relaxation/relax_support.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::volume {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

constexpr int kPushSteps = 10;             // lambda = 1.0, 0.9, ... 0.1
constexpr double kShellPushShare = 0.333;  // of the remaining move, per shell push
constexpr double kSliverRatio = 10.0;      // the shell's worst tetrahedron against its best

bool HoldsBoth(const Kernel& k, int t, int v, int w) {
  const int* tv = kernel::TetraVertices(k.mesh, t);
  bool hv = false, hw = false;
  for (int i = 0; i < 4; ++i) {
    hv |= tv[i] == v;
    hw |= tv[i] == w;
  }
  return hv && hw;
}

}  // namespace

// Tries the full move first and then shorter ones, stopping at the first the ball move accepts.
// With m = (1, 0, 0) and u at x = 2 the positions tried are 3.0, 2.9 and so on to 2.1. If none is
// accepted the result is still kOk with `moved` false, so callers must look at the flag.
int VertexMorphContext::PushVertex(int u, const double* m, bool& moved) {
  moved = false;
  Kernel& k = *kernel;
  if (m == nullptr || k.mesh.coordinates == nullptr || !kernel::IsLiveVertex(k.mesh, u)) return kFailed;
  // The ball move's record of the vertex step: a volume floor and nothing else.
  const kernel::BallOperatorCriteria criteria = vertex::Insertion::BallMoveRecord();
  for (int step = 0; step < kPushSteps; ++step) {
    const double lambda = 1.0 - 0.1 * step;
    const double* x = kernel::VertexPoint(k.mesh, u);
    const double q[3] = {x[0] + lambda * m[0], x[1] + lambda * m[1], x[2] + lambda * m[2]};
    try {
      // Each attempt gets its own work lists and a newly built ball, so nothing left by a refused
      // attempt reaches the next one.
      relax::VertexBall ball(k);
      bool built = false;
      // A ball that cannot be built, like a refused move, only ends this step; running out of
      // memory is what ends the search early.
      if (ball.Build(u, built) != kOk || !built) continue;
      int done = 0;
      if (KernelMesh::MoveBallUnit(ball.owned.lists, q, &criteria, &done) != kOk) continue;
      if (done != 0) {
        moved = true;
        return kOk;
      }
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
  }
  return kOk;
}

// Runs the shell push for each free edge at v. The edges are gathered before any vertex moves, and
// v is left alone when it has more than two of them.
int VertexMorphContext::PushAtFrontEdges(int v, bool& did) {
  did = false;
  const Kernel& k = *kernel;
  std::vector<int> free;
  for (const int e : relax::VertexEdges(k, v)) {
    if (KernelMesh::CountEdgeTriangles(k, e) == 1) free.push_back(e);
  }
  if (free.size() > 2) return kOk;
  int code = kOk;
  for (const int e : free) {
    bool moved = false;
    code = PushWorstShellTetra(v, e, moved);
    if (code == kOk && moved) did = true;
  }
  return code;
}

// Looks for a sliver among the tetrahedra around the edge e = (v, w) and pushes the sliver's two
// other corners along v's remaining move. Finding nothing to push is not an error: the result is
// kOk with `moved` false.
int VertexMorphContext::PushWorstShellTetra(int v, int e, bool& moved) {
  moved = false;
  Kernel& k = *kernel;
  kernel::MeshStore& mesh = k.mesh;
  const int w = relax::OtherEnd(k, e, v);
  if (w == 0) return kOk;
  const int t = KernelMesh::GetEdgeTriangle(k, e, 1);
  if (t == 0) return kOk;
  const int* tv = kernel::TriangleVertices(mesh, t);
  int t0 = 0;
  KYT_CHECK(KernelMesh::CollectVertexBall(k, tv[0], tv[1], tv[2], 0, &t0));
  if (t0 == 0) return kOk;
  double n[3];
  kernel::TriangleUnitNormal(kernel::VertexPoint(mesh, tv[0]), kernel::VertexPoint(mesh, tv[1]),
                             kernel::VertexPoint(mesh, tv[2]), n);

  // The shell of (v, w) grown from t0 through face neighbours.
  const int stamp = KernelMesh::NewTetraStamp(k);
  // Zero cannot serve as a stamp here, so it is taken as a failure.
  if (stamp == 0) return kFailed;
  std::vector<int> shell = {t0};
  kernel::TetraMark(mesh, t0) = stamp;
  // The vector grows while it is walked, hence the index and the copied element: an iterator or
  // reference could be invalidated by push_back.
  for (std::size_t i = 0; i < shell.size(); ++i) {
    const int s = shell[i];
    if (!kernel::IsLiveTetra(mesh, s)) continue;
    for (int f = 0; f < 4; ++f) {
      const int nb = kernel::TetraNeighbours(mesh, s)[f];
      if (!kernel::IsLiveTetra(mesh, nb) || kernel::TetraMark(mesh, nb) == stamp) continue;
      // The mark is set before the corner test, so a neighbour that is turned down is not tested
      // again from another tetrahedron. Only those holding both v and w are grown from, which
      // keeps the walk on the shell.
      kernel::TetraMark(mesh, nb) = stamp;
      if (HoldsBoth(k, nb, v, w)) shell.push_back(nb);
    }
  }
  int worst = 0;
  double smallest = 1e30, largest = 0.0;
  for (const int s : shell) {
    if (!kernel::IsLiveTetra(mesh, s)) continue;
    const double measure = KernelMesh::CachedTetraMeasure(k, s);
    if (measure < smallest) {
      smallest = measure;
      worst = s;
    }
    largest = std::max(largest, measure);
  }
  // Goes on only when the worst measure is at most a tenth of the best. With a best of 0.4, a
  // worst of 0.05 stops here (0.5 > 0.4) and 0.03 goes on (0.3). A shell of one tetrahedron with a
  // positive measure stops too.
  if (worst == 0 || kSliverRatio * smallest > largest) return kOk;

  int a = 0, b = 0;
  for (int i = 0; i < 4; ++i) {
    const int c = kernel::TetraVertices(mesh, worst)[i];
    if (c == v || c == w) continue;
    (a == 0 ? a : b) = c;
  }
  if (a == 0 || b == 0) return kOk;
  // Both corners must be free of listed edges; a single one that ends an edge rules out the push
  // for the pair.
  if (KernelMesh::CountVertexEdges(k, a) != 0 || KernelMesh::CountVertexEdges(k, b) != 0) return kOk;

  const double* xv = kernel::VertexPoint(mesh, v);
  double m[3], ra[3], rb[3];
  // PushVertex shortens this vector further, so a corner moves between about 3 and 33 percent of
  // what v still has to go.
  for (int c = 0; c < 3; ++c) m[c] = kShellPushShare * (target[c] - xv[c]);
  kernel::Sub3(kernel::VertexPoint(mesh, a), xv, ra);
  kernel::Sub3(kernel::VertexPoint(mesh, b), xv, rb);
  // v lies in the triangle's plane, so the signs tell on which side of it each corner stands.
  const double sa = kernel::Dot3(ra, n), sb = kernel::Dot3(rb, n);
  // The pushes never fail the caller: their codes are dropped.
  bool pushed = false;
  // The corners lie on opposite sides of the plane, zero counting as either, so both are pushed.
  if ((sa <= 0.0 && 0.0 <= sb) || (sb <= 0.0 && 0.0 <= sa)) {
    PushVertex(a, m, pushed);
    // A flag of its own is needed, because PushVertex clears the one it is given and would wipe
    // out the first corner's success.
    bool second = false;
    PushVertex(b, m, second);
    moved = pushed || second;
    return kOk;
  }
  auto unit = [](double* x) {
    const double l = std::sqrt(kernel::SquaredNorm3(x));
    // A zero vector is left as it is, so its dot products below are 0 instead of NaN.
    if (l > 0.0) {
      for (int c = 0; c < 3; ++c) x[c] /= l;
    }
  };
  double mu[3] = {m[0], m[1], m[2]};
  unit(mu);
  unit(ra);
  unit(rb);
  // With both corners on one side, the one lying more in the direction of the move goes first.
  // Equal values, as with a zero move, take the else branch.
  if (kernel::Dot3(mu, ra) > kernel::Dot3(mu, rb)) {
    PushVertex(a, m, pushed);
    if (!pushed) PushVertex(b, m, pushed);
  } else {
    PushVertex(b, m, pushed);
  }
  moved = pushed;
  return kOk;
}

}  // namespace kyt::volume
