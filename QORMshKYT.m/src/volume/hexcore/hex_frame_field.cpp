// The initial frame field of the background mesh: angle-weighted surface normals, sharp
// surface vertices, the frames of the best right-angled surface corners, the identity
// inside, and the layer numbers from the surface inwards; with the ball neighbours and
// the interpolation of the field at a point.
#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <new>
#include <utility>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "volume/hexcore/hex_core_builder.hpp"

namespace kyt::volume {

using kernel::CheckLegacyError;
using kernel::Dot3;
using kernel::IntList;
using kernel::Kernel;
using kernel::MeshStore;
namespace KernelMesh = kernel::KernelMesh;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// A value above every corner deviation (not exactly 2 pi).
constexpr double kNoDeviation = 6.28319;
// The right angle the corners are measured against (not exactly pi / 2).
constexpr double kRightAngle = 1.5708;
// A surface edge leaving the tangent plane by more than 15 degrees makes its end sharp.
constexpr double kFlatLow = 75.0;
constexpr double kFlatHigh = 105.0;
constexpr int kBallCapacity = 300;

// The angle between u and v in degrees; with a zero vector the dot product stands for
// the cosine.
double AngleDegrees(const double* u, const double* v) {
  const double product = kernel::SquaredNorm3(u) * kernel::SquaredNorm3(v);
  double c = Dot3(u, v);
  if (product > 0.0) c /= std::sqrt(product);
  // Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN; the clamp
  // prevents that. A zero vector has a dot product of 0 and so yields 90 degrees.
  return std::acos(std::clamp(c, -1.0, 1.0)) * kDegreesPerRadian;
}

using ListPtr = std::unique_ptr<IntList, void (*)(IntList*)>;
ListPtr NewList(int capacity) {
  ListPtr list(IntList::Create(capacity), &IntList::Free);
  if (list == nullptr) throw std::bad_alloc();
  return list;
}

}  // namespace

bool HexCoreBuilder::IsInteriorVertex(int v) const {
  const MeshStore& m = background->mesh;
  if (!IsLiveVertex(m, v) || IsSurfaceVertex(m, v)) return false;
  const int t = VertexTetra(m, v);
  // Only the one tetrahedron recorded for the vertex is tested, not its whole ball.
  return IsLiveTetra(m, t) && !kernel::TopoModel::IsTetraInInfiniteDomain(*background, t);
}

bool HexCoreBuilder::IsSurfaceTriangleAccepted(int t) const {
  const MeshStore& m = background->mesh;
  const int* tv = TriangleVertices(m, t);
  for (int i = 0; i < 3; ++i) {
    if (tv[i] < 1 || tv[i] > m.vertexCount || !IsSurfaceVertex(m, tv[i])) return false;
  }
  return KernelMesh::FindTriangle(*background, tv) != 0;
}

// Must run before anything calls FrameOf, since it gives both arrays their length. The zero rows
// are the starting sums of ComputeSurfaceNormals, and the large deviation lets the first corner
// measured at a vertex win. The sharp set and the layers are left as they are.
void HexCoreBuilder::ResetFrames() {
  const auto n = static_cast<std::size_t>(background->mesh.vertexCount);
  frames.assign(n, kZeroFrame);
  bestDeviation.assign(n, kNoDeviation);
}

void HexCoreBuilder::ComputeSurfaceNormals() {
  const MeshStore& m = background->mesh;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (!IsSurfaceTriangleAccepted(t)) continue;
    const int* tv = TriangleVertices(m, t);
    const double* p[3] = {VertexPoint(m, tv[0]), VertexPoint(m, tv[1]), VertexPoint(m, tv[2])};
    double n[3];
    kernel::TriangleUnitNormal(p[0], p[1], p[2], n);
    for (int i = 0; i < 3; ++i) {
      double e1[3], e2[3];
      kernel::Sub3(p[(i + 1) % 3], p[i], e1);
      kernel::Sub3(p[(i + 2) % 3], p[i], e2);
      // Weighting by the corner angle makes the normal independent of how a flat face is split: a
      // square's corner adds 90 whether one triangle covers it or two cover 45 each.
      const double angle = AngleDegrees(e1, e2);
      double* row = FrameRow(FrameOf(tv[i]), 0);
      for (int c = 0; c < 3; ++c) row[c] += angle * n[c];
    }
  }
  for (CrossFrame& f : frames) kernel::Vector3Normalize(FrameRow(f, 0));
}

// Reads row 0 as a finished unit normal, so it must follow ComputeSurfaceNormals and precede
// InitSurfaceFrames, which may rewrite that row. At a cube's corner the normal lies along (1, 1,
// 1) and an edge along (-1, 0, 0) makes about 125 degrees with it, above 105, so the vertex is
// sharp; on a flat patch the edges stay at 90.
void HexCoreBuilder::FindSharpVertices() {
  const MeshStore& m = background->mesh;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (!IsSurfaceTriangleAccepted(t)) continue;
    const int* tv = TriangleVertices(m, t);
    for (int i = 0; i < 3; ++i) {
      const int a = tv[i];
      for (int j = 0; j < 3; ++j) {
        if (j == i) continue;
        double d[3];
        kernel::Sub3(VertexPoint(m, tv[j]), VertexPoint(m, a), d);
        const double angle = AngleDegrees(FrameRow(FrameOf(a), 0), d);
        if (angle < kFlatLow || angle > kFlatHigh) sharp.insert(a);
      }
    }
  }
}

// Measures how far the corner is from a right angle, builds two perpendicular directions that
// split the error between its two edges, and stores them as rows 1 and 2 only if the corner beats
// the best one seen at c. Repeated calls for one vertex thus compete through bestDeviation.
void HexCoreBuilder::UpdateCornerFrame(int a, int c, int b) {
  const MeshStore& m = background->mesh;
  CrossFrame& frame = FrameOf(c);
  // A copy, because row 0 can be overwritten below; at a sharp vertex the next corner tried then
  // starts from the rewritten row.
  const double n[3] = {frame[0], frame[1], frame[2]};
  const bool isSharp = sharp.count(c) != 0;
  double e1[3], e2[3];
  kernel::Sub3(VertexPoint(m, a), VertexPoint(m, c), e1);
  kernel::Sub3(VertexPoint(m, b), VertexPoint(m, c), e2);
  kernel::Vector3Normalize(e1);
  kernel::Vector3Normalize(e2);
  // Projection onto the tangent plane keeps rows 1 and 2 perpendicular to the normal. At a sharp
  // vertex the averaged normal need not be perpendicular to any adjoining face, so the true edge
  // directions are kept.
  if (!isSharp) {
    for (double* e : {e1, e2}) {
      const double d = Dot3(n, e);
      for (int i = 0; i < 3; ++i) e[i] -= n[i] * d;
      kernel::Vector3Normalize(e);
    }
  }
  double cross[3];
  kernel::Cross3(e1, e2, cross);
  // The signed angle from e1 to e2 about n, taken before e2 is made perpendicular to e1, which
  // would lose it.
  const double theta = std::atan2(Dot3(n, cross), Dot3(e1, e2));
  const double d12 = Dot3(e1, e2);
  for (int i = 0; i < 3; ++i) e2[i] -= d12 * e1[i];
  kernel::Vector3Normalize(e2);
  const double dev = std::fabs(std::fabs(theta) - kRightAngle);
  // The sign turns the pair towards the real edges. For theta = 100 degrees dev is 10 and rot is
  // +5: the pair at 0 and 90 moves to 5 and 95, each 5 away from its edge at 0 or 100. For 80
  // degrees the flip gives -5, hence -5 and 85 against 0 and 80.
  double sigma = std::signbit(theta) ? -1.0 : 1.0;
  if (std::fabs(theta) < kRightAngle) sigma = -sigma;
  const double rot = sigma * dev * 0.5;
  RotateAboutAxis(n, rot, e1);
  RotateAboutAxis(n, rot, e2);
  kernel::Vector3Normalize(e1);
  kernel::Vector3Normalize(e2);
  double& best = bestDeviation[static_cast<std::size_t>(c - 1)];
  // Strict, so on a tie the earlier corner stays; written as a negation, it also rejects a NaN
  // deviation.
  if (!(best > dev)) return;
  if (isSharp) {
    // The winning corner's own normal replaces the averaged one, so that the three rows are
    // perpendicular to each other.
    kernel::Cross3(e1, e2, FrameRow(frame, 0));
    kernel::Normalize3(FrameRow(frame, 0));
  }
  std::copy(e1, e1 + 3, FrameRow(frame, 1));
  std::copy(e2, e2 + 3, FrameRow(frame, 2));
  best = dev;
}

void HexCoreBuilder::InitSurfaceFrames() {
  Kernel& k = *background;
  const MeshStore& m = k.mesh;
  ListPtr quad = NewList(10);
  for (int c = 1; c <= KernelMesh::SurfaceComplexCount(k); ++c) {
    if (KernelMesh::IsSurfaceComplexDeleted(k, c)) continue;
    CheckLegacyError(k, KernelMesh::GetSurfaceComplexVertices(k, c, quad.get()));
    if (quad->count != 4) continue;
    const int q[4] = {IntList::At(quad.get(), 1), IntList::At(quad.get(), 2), IntList::At(quad.get(), 3),
                      IntList::At(quad.get(), 4)};
    // A corner goes with its two neighbours along the sides, never with the opposite vertex, whose
    // diagonal would spoil the angle.
    UpdateCornerFrame(q[0], q[1], q[2]);
    UpdateCornerFrame(q[3], q[2], q[1]);
    UpdateCornerFrame(q[2], q[3], q[0]);
    UpdateCornerFrame(q[1], q[0], q[3]);
  }
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (IsTriangleDeleted(m, t) || !IsSurfaceTriangleAccepted(t)) continue;
    // The diagonal that splits a quadrangle would offer false corners, 45 degrees in a square.
    // Coming after the quadrangles, a loose triangle takes over a shared vertex only with a
    // strictly smaller deviation.
    if (KernelMesh::GetTriangleSurfaceComplex(k, t) != 0) continue;
    const int* tv = TriangleVertices(m, t);
    const int a = tv[0], b = tv[1], c = tv[2];
    UpdateCornerFrame(a, b, c);
    UpdateCornerFrame(b, c, a);
    UpdateCornerFrame(c, a, b);
  }
}

void HexCoreBuilder::SetInteriorFrames() {
  for (int v = 1; v <= background->mesh.vertexCount; ++v) {
    if (IsInteriorVertex(v)) FrameOf(v) = kIdentityFrame;
  }
}

std::vector<int> HexCoreBuilder::BallNeighbours(int v) {
  Kernel& k = *background;
  kernel::OwnedWorkLists owned(k, kBallCapacity);
  kernel::KernelWorkLists& ball = owned.lists;
  ball.vertex = v;
  ball.startTetra = VertexTetra(k.mesh, v);
  // Every tetrahedron around v counts, also where the mesh ends.
  ball.flags = static_cast<std::uint8_t>(ball.flags | kernel::kBallMayBeOpen);
  int built = 0;
  CheckLegacyError(k, KernelMesh::BuildBall(ball, nullptr, &built));
  std::vector<int> out;
  // An unbuilt ball reads as no neighbours: smoothing then averages the vertex with nothing but
  // itself, and the layer walk does not spread from it.
  if (!built) return out;
  for (int i = 1; i <= ball.ballVertices->count; ++i) {
    const int u = IntList::At(ball.ballVertices, i);
    if (u != v && IsLiveVertex(k.mesh, u)) out.push_back(u);
  }
  return out;
}

// Walks breadth-first from the whole surface at once. The queue hands out depths in ascending
// order, so layers count edges from the surface: an interior neighbour of a surface vertex gets 2,
// the next vertex inwards 3.
void HexCoreBuilder::NumberLayers() {
  const MeshStore& m = background->mesh;
  std::unordered_set<int> processed;
  std::unordered_set<int> queued;
  std::deque<std::pair<int, int>> queue;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!IsSurfaceVertex(m, v)) continue;
    processed.insert(v);
    layers[v] = 1;
    // A surface vertex without a tetrahedron still gets layer 1, but has no ball to start from.
    if (VertexTetra(m, v) == 0) continue;
    for (const int u : BallNeighbours(v)) {
      if (!IsInteriorVertex(u) || processed.count(u) != 0 || queued.count(u) != 0) continue;
      queue.emplace_back(u, 2);
      queued.insert(u);
    }
  }
  unsigned int count = 0;
  while (!queue.empty()) {
    const auto [w, d] = queue.front();
    queue.pop_front();
    queued.erase(w);
    // Only live vertices with a live incident tetrahedron of a finite label are numbered.
    const int t = IsLiveVertex(m, w) ? VertexTetra(m, w) : 0;
    if (!IsLiveTetra(m, t) || kernel::TopoModel::IsTetraInInfiniteDomain(*background, t)) continue;
    if (processed.count(w) != 0) continue;
    const std::vector<int> around = BallNeighbours(w);
    // A processed vertex is never queued again, and inside this loop only a newly processed vertex
    // queues others, so the queue runs empty.
    processed.insert(w);
    layers[w] = d;
    ++count;
    for (const int u : around) {
      if (IsSurfaceVertex(m, u) || processed.count(u) != 0 || queued.count(u) != 0) continue;
      layers[u] = d + 1;
      queue.emplace_back(u, d + 1);
      queued.insert(u);
    }
  }
  kernel::LogTextUIntText(mainKernel, 1, "We processed a total of ", count, " vertices ");
}

CrossFrame HexCoreBuilder::InterpolateFrame(const double* x) {
  Kernel& k = *backgroundRef->kernel;
  int t = 0;
  if (KernelMesh::LocatePoint(k, x, 0, &t) != 0 || t == 0) return kIdentityFrame;
  const int* tv = TetraVertices(k.mesh, t);
  for (int i = 0; i < 4; ++i) {
    if (VertexKind(k.mesh, tv[i]) < kernel::kKindAuxiliary) return kIdentityFrame;
  }
  int sorted[4] = {tv[0], tv[1], tv[2], tv[3]};
  const CloserToPoint closer{x};
  std::sort(sorted, sorted + 4,
            [&](int a, int b) { return closer(VertexPoint(k.mesh, a), VertexPoint(k.mesh, b)); });
  const double d0 = std::sqrt(kernel::SquaredDistance3(VertexPoint(k.mesh, sorted[0]), x));
  const double d1 = std::sqrt(kernel::SquaredDistance3(VertexPoint(k.mesh, sorted[1]), x));
  // The weights add up to 1 and favour the nearer vertex: distances 1 and 3 give 0.75 and 0.25,
  // and a point on the nearest vertex gives 1 and 0.
  const double w0 = 1.0 - d0 / (d0 + d1);
  const double w1 = 1.0 - d1 / (d0 + d1);
  const double* p[4];
  CrossFrame* f[4];
  for (int i = 0; i < 4; ++i) {
    p[i] = VertexPoint(k.mesh, tv[i]);
    f[i] = &FrameOf(tv[i]);
  }
  return InterpolateTetraFrame(p, f, x, w0, &FrameOf(sorted[0]), w1, &FrameOf(sorted[1]));
}

}  // namespace kyt::volume
