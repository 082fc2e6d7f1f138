// The re-route of a recovery segment along the edges of the tetrahedra it crosses.
#include "surface/insertion/resilient/edge_path.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <unordered_map>

#include "foundation/connectivity/work_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/debug/tarnvelt_export.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"

namespace kyt::surface {

namespace {

using kernel::CheckLegacyError;
using kernel::IntList;

// The ball option word of the edge path's ball of p.
constexpr std::uint32_t kPathBallOptions = 3135;

// det(a - o, b - o, c - o).
double Det(const double* o, const double* a, const double* b, const double* c) {
  return kernel::OrientedVolume(o, a, b, c);
}

// det(a - o, b - o, d) for a direction d.
double DetWithDirection(const double* o, const double* a, const double* b, const double* d) {
  // Unlike a and b, d is used as given, without subtracting o. With d = q - p and o = p, the sign
  // tells on which side of the directed line (p, q) the edge (a, b) passes.
  const double x[3] = {a[0] - o[0], a[1] - o[1], a[2] - o[2]};
  const double y[3] = {b[0] - o[0], b[1] - o[1], b[2] - o[2]};
  return x[0] * (y[1] * d[2] - y[2] * d[1]) - x[1] * (y[0] * d[2] - y[2] * d[0]) + x[2] * (y[0] * d[1] - y[1] * d[0]);
}

double Distance(const kernel::Kernel& k, int u, int w) {
  const double* x = VertexPoint(k.mesh, u);
  const double* y = VertexPoint(k.mesh, w);
  return std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]));
}

bool IsSurfaceVertex(const kernel::Kernel& k, int v) {
  return kernel::KernelMesh::VertexKind(k, v) == kernel::kKindSurface;
}

// "list <count> : " then "<v>(<w>) " per vertex, w = v for a surface vertex, else 0.
void PrintKindList(const kernel::Kernel& k, const IntList* list) {
  const int n = list != nullptr ? list->count : 0;
  kernel::KernelMesh::Printf("list %d : ", n);
  for (int i = 1; i <= n; ++i) {
    const int v = IntList::At(list, i);
    kernel::KernelMesh::Printf("%d(%d) ", v, IsSurfaceVertex(k, v) ? v : 0);
  }
  kernel::KernelMesh::Printf("\n");
}

}  // namespace

// The ball bundle is borrowed from the edge recovery walk, so it must outlive this object, and a
// ball the walk has built there is lost once a collection runs.
EdgePath::EdgePath(kernel::Kernel& k, kernel::KernelWorkLists& ball)
    : k_(k), ball_(ball), ballRecord_{.minVolume = 1e-8, .options = kPathBallOptions} {}

void EdgePath::SetEndpoints(int p, int q) {
  // Results of an earlier segment stay in place here, including the edge-present flag, so a caller
  // that changes the ends calls Reset or Build before it reads anything. An id of 0 counts as an
  // unset end.
  p_ = p;
  q_ = q;
}

void EdgePath::Reset() {
  edgePresent_ = false;
  crossedFaces_.clear();
  crossedTetrahedra_.clear();
  path_.clear();
  adjacency_.clear();
}

// Two tests decide. The signed volumes vp and vq first rule out a segment whose ends are both
// clearly on one side of the face's plane; then the line through p and q must pass the three face
// edges on the same side. The face is enlarged beforehand, so a segment that grazes an edge or a
// vertex counts for the faces around it and the chain of tetrahedra is not broken there.
int EdgePath::SegmentCrossesFace(int j, int t) const {
  const int* tv = TetraVertices(k_.mesh, t);
  const int* row = kernel::kFaceTableB[j];
  // j runs from 1 to 4 and indexes the table directly, while the table's entries are local vertex
  // numbers counted from 1, hence the - 1.
  const int ids[3] = {tv[row[0] - 1], tv[row[1] - 1], tv[row[2] - 1]};
  const double r = k_.mesh.options.numericalResolution;
  double f[3][3];
  double c[3] = {0.0, 0.0, 0.0};
  for (int i = 0; i < 3; ++i) {
    const double* x = VertexPoint(k_.mesh, ids[i]);
    for (int d = 0; d < 3; ++d) {
      f[i][d] = x[d];
      c[d] += x[d] / 3.0;
    }
  }
  // Each face vertex pushed away from the centroid by r.
  for (auto& x : f) {
    const double u[3] = {x[0] - c[0], x[1] - c[1], x[2] - c[2]};
    const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // A vertex that coincides with the centroid has no outward direction; it stays put, which
    // avoids a division by zero. The negated test also skips a length that is not a number.
    if (!(length > 0.0)) continue;
    for (int d = 0; d < 3; ++d) x[d] += u[d] * r / length;
  }
  const double* p = VertexPoint(k_.mesh, p_);
  const double* q = VertexPoint(k_.mesh, q_);
  const double vp = Det(p, f[0], f[1], f[2]);
  const double vq = Det(q, f[0], f[1], f[2]);
  // vp and vq are volumes, so the length r enters as a cube. With r = 0.001, theta is just under
  // 1e-9, and an end whose volume stays within that counts as lying in the plane.
  const double theta = std::pow(0.999999 * r, 3);
  const bool pOnFace = ids[0] == p_ || ids[1] == p_ || ids[2] == p_;
  const bool qOnFace = ids[0] == q_ || ids[1] == q_ || ids[2] == q_;
  // A face that has p as a vertex touches the segment at p anyway. It counts as crossed only if q
  // lies in its plane too, that is, if the segment runs along the face; the next line is the same
  // for q.
  if (pOnFace && std::fabs(vq) > theta) return 0;
  if (qOnFace && std::fabs(vp) > theta) return 0;
  // Both volumes must exceed theta for this rejection. With theta = 1e-9, volumes 5e-4 and 2e-4
  // are rejected, while 5e-4 and 1e-12 go on to the edge tests.
  if ((vp > 0) == (vq > 0) && std::fabs(vp) > theta && std::fabs(vq) > theta) return 0;
  const double dir[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  const double w1 = DetWithDirection(p, f[0], f[1], dir);
  const double w2 = DetWithDirection(p, f[1], f[2], dir);
  const double w3 = DetWithDirection(p, f[2], f[0], dir);
  constexpr double kBound = 1e-14;
  // Which sign means inside depends on the face's orientation relative to the direction, so both
  // are accepted: (2, 1, 3) and (-2, -1, -3) are hits, (2, -1, 3) passes outside one edge.
  if (w1 > kBound && w2 > kBound && w3 > kBound) return 1;
  if (w1 < kBound && w2 < kBound && w3 < kBound) return 1;
  return 0;
}

bool EdgePath::CollectCrossedTetrahedra() {
  if (!crossedFaces_.empty()) Reset();
  // Tetrahedra carrying this fresh stamp are already in the list, which spares clearing old marks.
  // A stamp of 0 is a failure and is raised below, once the ends are known to be set.
  const int stamp = kernel::KernelMesh::NewTetraStamp(k_);
  if (p_ == 0 || q_ == 0) return false;
  if (stamp == 0) CheckLegacyError(kernel::kFailed);
  int shellTetra = 0;
  CheckLegacyError(kernel::KernelMesh::CollectEdgeShell(k_, p_, q_, 0, &shellTetra));
  // A shell tetrahedron means the mesh already holds the edge. The flag alone records it: the
  // crossed lists stay empty, and the later steps succeed on the flag without a path.
  if (shellTetra != 0) {
    kernel::KernelMesh::Printf("\t\tedge inserted\n");
    edgePresent_ = true;
    return true;
  }
  kernel::KernelWorkLists::Clear(ball_);
  ball_.vertex = p_;
  ball_.startTetra = 0;
  int built = 0;
  CheckLegacyError(kernel::KernelMesh::BuildBall(ball_, &ballRecord_, &built));
  if (built == 0) return false;
  for (int i = ball_.ballTetras->count; i >= 1; --i) {
    const int t = IntList::At(ball_.ballTetras, i);
    const int* tv = TetraVertices(k_.mesh, t);
    int local = 0;
    for (int j = 0; j < 4; ++j) {
      if (tv[j] == p_) local = j + 1;
    }
    // Only the face opposite p is tested in the ball, because the segment leaves p's tetrahedra
    // through it. Its number equals p's local number.
    if (local == 0 || SegmentCrossesFace(local, t) == 0) continue;
    crossedTetrahedra_.push_back(t);
    crossedFaces_[t].insert(local);
    TetraMark(k_.mesh, t) = stamp;
  }
  // The vector grows while it is walked; the face sets are copied because a neighbour's
  // set may be the one of a tetrahedron still to come.
  for (std::size_t i = 0; i < crossedTetrahedra_.size(); ++i) {
    const int t = crossedTetrahedra_[i];
    const std::set<int> faces = crossedFaces_[t];
    for (const int face : faces) {
      const int next = TetraNeighbours(k_.mesh, t)[face - 1];
      // The neighbour slot may hold no usable tetrahedron, for instance beyond the outer boundary,
      // so it is checked before its vertices are read.
      if (!IsLiveTetra(k_.mesh, next)) continue;
      for (int j = 1; j <= 4; ++j) {
        if (SegmentCrossesFace(j, next) == 0) continue;
        // The stamp lets a tetrahedron into the list once, which ends the walk even though the
        // face it was entered through is tested and recorded again from its side.
        if (TetraMark(k_.mesh, next) != stamp) {
          TetraMark(k_.mesh, next) = stamp;
          crossedTetrahedra_.push_back(next);
        }
        crossedFaces_[next].insert(j);
      }
    }
  }
  return !crossedFaces_.empty();
}

bool EdgePath::Build() {
  Reset();
  if (p_ == 0 || q_ == 0) return false;
  const bool deep = k_.params.IsDebugDeep();
  if (deep) kernel::KernelMesh::Printf("---- edge %d - %d\n", p_, q_);
  if (CollectCrossedTetrahedra() && !edgePresent_ && deep) {
    WriteTestMesh("TestEdge" + std::to_string(p_) + "_" + std::to_string(q_) + ".mesh");
  }
  return true;
}

// Dijkstra's search with a linear scan instead of a heap. path_ has two roles: during the search
// it is the queue of vertices not yet settled, and once that is empty it receives the result, from
// q back to p. When q is not reached it stays empty, which HasCompletePath relies on.
bool EdgePath::ComputeShortestPath() {
  if (p_ == 0 || q_ == 0) return false;
  if (edgePresent_) return true;
  if (crossedFaces_.empty()) return false;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  std::unordered_map<int, double> distance;
  std::unordered_map<int, int> predecessor;
  adjacency_.clear();
  path_.clear();
  for (const int t : crossedTetrahedra_) {
    const int* tv = TetraVertices(k_.mesh, t);
    for (int j = 0; j < 4; ++j) {
      const int u = tv[j];
      std::set<int>& around = adjacency_[u];
      for (int i = 0; i < 4; ++i) {
        if (i != j) around.insert(tv[i]);
      }
      // emplace succeeds only at the first sight of a vertex, so one shared by several tetrahedra
      // is queued once. The predecessor -1 stays on p and on vertices that are not reached, and
      // ends the walk back.
      if (predecessor.emplace(u, -1).second) {
        path_.push_back(u);
        distance[u] = u == p_ ? 0.0 : kInfinity;
      }
    }
  }
  const int stamp = kernel::KernelMesh::NewVertexStamp(k_);
  if (stamp == 0) CheckLegacyError(kernel::kFailed);
  while (!path_.empty()) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < path_.size(); ++i) {
      // When only unreached vertices remain, their infinite distance is picked too. They change
      // nothing, since infinity plus a length is not smaller than infinity, and the queue still
      // empties.
      if (distance[path_[i]] <= distance[path_[best]]) best = i;
    }
    const int u = path_[best];
    VertexMark(k_.mesh, u) = stamp;
    path_.erase(path_.begin() + static_cast<std::ptrdiff_t>(best));
    for (const int w : adjacency_[u]) {
      // Edge lengths are not negative, so a settled vertex already has its final distance.
      if (VertexMark(k_.mesh, w) == stamp) continue;
      const double through = distance[u] + Distance(k_, u, w);
      if (distance[w] > through) {
        distance[w] = through;
        predecessor[w] = u;
      }
    }
  }
  // Without a finite distance q is not reached: there is no path to follow.
  const auto reached = distance.find(q_);
  if (reached == distance.end() || !std::isfinite(reached->second)) return false;
  // Follows the predecessors from q. For a route 3, 8, 5, 9 with p = 3 and q = 9, path_ becomes 9,
  // 5, 8, 3.
  for (int v = q_; v != -1;) {
    path_.push_back(v);
    const auto before = predecessor.find(v);
    v = before != predecessor.end() ? before->second : -1;
  }
  if (k_.params.IsDebugDeep()) {
    const double length = distance[q_];
    const double straight = Distance(k_, p_, q_);
    kernel::KernelMesh::Printf("path : ");
    for (const int v : path_) kernel::KernelMesh::Printf(" %d", v);
    kernel::KernelMesh::Printf("\n");
    kernel::KernelMesh::Printf(" path dist : %g\n", length);
    kernel::KernelMesh::Printf(" true dist : %g\n", straight);
    kernel::KernelMesh::Printf(" diff      : %g | \\%% bigger : %g\n", length - straight,
                               (length - straight) / straight * 100.0);
  }
  return true;
}

bool EdgePath::HasCompletePath() const {
  // The size is tested first because front and back must not be called on an empty vector.
  return path_.size() >= 2 && path_.front() == q_ && path_.back() == p_;
}

bool EdgePath::ApplyDiscretisation(IntList* path, IntList* targets, kernel::KeyTable1* table) {
  if (p_ == 0 || q_ == 0) {
    kernel::Log(k_, 1, "PROBLEM : No Edge End Found");
    return false;
  }
  const bool deep = k_.params.IsDebugDeep();
  if (deep) {
    kernel::KernelMesh::LogTextIntTextIntText2(k_, 1, "edge : (", p_, " ", q_, ")");
    PrintList(path);
    PrintList(targets);
    kernel::KernelMesh::Printf("edge_path : ");
    for (const int v : path_) kernel::KernelMesh::Printf("%d ", v);
    kernel::KernelMesh::Printf("\n");
  }
  if (!edgePresent_ && !HasCompletePath()) return false;
  // With the edge present, or with a path of just q and p, there is no inner vertex to hand over,
  // and the null checks on the list and the table do not apply.
  if (!edgePresent_ && path_.size() > 2) {
    if (path == nullptr || table == nullptr) CheckLegacyError(kernel::kFailed);
    // The inner vertices v1 .. vm, from p's side: path_ holds q, vm, ..., v1, p.
    const int last = static_cast<int>(path_.size()) - 2;
    // This pass only looks, and the lists are written after every inner vertex has passed, so a
    // refusal leaves them unchanged. For path_ = 9, 5, 8, 3, last is 2 and the order is 8, then 5.
    for (int i = last; i >= 1; --i) {
      const int v = path_[i];
      if (kernel::KeyTable1::Find(table, &v) != 0) {
        kernel::LogTextUIntText(k_, 1, "WARNING : ", static_cast<unsigned>(v), " is already in discretization");
        return false;
      }
    }
    int before = p_;
    for (int i = last; i >= 1; --i) {
      const int v = path_[i];
      if (IntList::Append(path, v) == 0) throw std::bad_alloc();
      kernel::KeyTable1::Insert(table, &v);
      CheckLegacyError(kernel::KernelMesh::AddWorkSetVertex(k_, v));
      // Protects the edge from the vertex before to v. The last edge, from the final inner vertex
      // to q, is not entered here: the recovery walk finds it present in its next step and enters
      // it when it takes the segment.
      CheckLegacyError(kernel::KernelMesh::AddWorkSetEdgeIds(k_, before, v));
      before = v;
    }
  }
  if (deep) {
    kernel::KernelMesh::LogTextIntTextIntText2(k_, 1, "new discretisation : (", p_, " ", q_, ")");
    PrintKindList(k_, path);
    PrintKindList(k_, targets);
  }
  return true;
}

void EdgePath::PrintList(const IntList* list) {
  const int n = list != nullptr ? list->count : 0;
  kernel::KernelMesh::Printf("list %d : ", n);
  for (int i = 1; i <= n; ++i) kernel::KernelMesh::Printf("%d ", IntList::At(list, i));
  kernel::KernelMesh::Printf("\n");
}

void EdgePath::WriteTestMesh(const std::string& fileName) const {
  kernel::TarnveltExport out;
  out.SetVertices(k_, false);
  const int edge[2] = {p_, q_};
  out.SetCount(kernel::ExportKind::Edge, 1);
  out.SetElementVertices(kernel::ExportKind::Edge, 1, edge);
  if (!crossedTetrahedra_.empty()) {
    out.SetCount(kernel::ExportKind::Tetrahedron, static_cast<int>(crossedTetrahedra_.size()));
    for (std::size_t i = 0; i < crossedTetrahedra_.size(); ++i) {
      // The export counts elements from 1, the vector from 0.
      out.SetElementVertices(kernel::ExportKind::Tetrahedron, static_cast<int>(i) + 1,
                             TetraVertices(k_.mesh, crossedTetrahedra_[i]));
    }
  }
  out.Write(fileName.c_str());
}

}  // namespace kyt::surface
