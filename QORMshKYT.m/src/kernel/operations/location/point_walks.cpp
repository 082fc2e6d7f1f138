// The plain walk, the segment walk that stops at surface triangles and the nearest-vertex
// search.
#include "kernel/operations/location/point_walks.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/location_support.hpp"

namespace kyt::kernel {

namespace {

// The plain walk's tolerance, relative to D(t): q lies beyond a face of t when its
// determinant against the face is below -kWalkTolerance x D(t).
constexpr double kWalkTolerance = 1e-14;

// One step of the plain walk: the neighbour across the first face q lies beyond (its
// determinant below -kWalkTolerance x D(t)) that is not marked with `stamp`; 0 when there
// is none, and then d holds q's four determinants against t. D(t) goes to *volume.
[[gnu::always_inline]] inline int PlainWalkStep(const MeshStore& m, int t, const double* q, int stamp, double d[4],
                                                double* volume) {
  return location::WalkStepFaceByFace(m, t, q, stamp, d, [volume](const double* p1, const double* p2,
                                                                  const double* p3, const double* p4) {
    *volume = OrientedVolume(p1, p2, p3, p4);
    return kWalkTolerance * *volume;
  });
}

// How the plain walk's end stands to q, from q's determinants d against it and its
// volume: holding q (no face has q beyond it by more than the walk's tolerance), q beyond
// a hull face (outside the mesh, when the mesh is convex), or blocked by visited
// neighbours only.
enum class WalkEnd { kHolds, kBeyondHull, kBlocked };

WalkEnd EndOfWalk(const MeshStore& m, int t, const double d[4], double volume) {
  WalkEnd end = WalkEnd::kHolds;
  for (int f = 1; f <= 4; ++f) {
    if (!(d[f - 1] < -(kWalkTolerance * volume))) continue;
    if (TetraNeighbours(m, t)[f - 1] == 0) return WalkEnd::kBeyondHull;
    end = WalkEnd::kBlocked;
  }
  return end;
}

// The most tetrahedra the search around a blocked walk's end looks at.
constexpr int kBlockedSearchLimit = 4096;

// A walk blocked by tetrahedra it visited (on a mesh that is not Delaunay it can circle
// round q) stops in one that does not hold q: the tetrahedra around the stop, outward in
// rings, until one holds q (its determinants in d, its volume in *volume). 0 when none
// within the limit (q outside the mesh, or far away).
int SearchAroundBlockedEnd(Kernel& k, const double* q, int t, double d[4], double* volume) {
  MeshStore& m = k.mesh;
  const int stamp = KernelMesh::NewTetraStamp(k);
  TetraMark(m, 0) = stamp;
  std::vector<int> queue{t};
  TetraMark(m, t) = stamp;
  for (std::size_t i = 0; i < queue.size() && i < static_cast<std::size_t>(kBlockedSearchLimit); ++i) {
    const int u = queue[i];
    double e[4];
    const double v = location::TetraDeterminants(m, u, q, e);
    if (i > 0 && EndOfWalk(m, u, e, v) == WalkEnd::kHolds) {
      std::copy(e, e + 4, d);
      *volume = v;
      return u;
    }
    for (int f = 1; f <= 4; ++f) {
      const int n = TetraNeighbours(m, u)[f - 1];
      if (TetraMark(m, n) == stamp) continue;
      TetraMark(m, n) = stamp;
      queue.push_back(n);
    }
  }
  return 0;
}

// The plain walk from start; `within`, when given, tells whether the end holds q with
// the margin.
int Walk(Kernel& k, const double* q, int start, int* outTetra, bool* within) {
  if (q == nullptr || outTetra == nullptr) return kFailed;
  MeshStore& m = k.mesh;
  if (m.tetraMarks == nullptr || m.tetraNeighbours == nullptr) return kFailed;
  if (start != 0 && !IsLiveTetra(m, start)) return kFailed;
  *outTetra = 0;
  int t = start != 0 ? start : location::LastLiveTetra(m);
  if (t == 0) return 0;
  const int stamp = KernelMesh::NewTetraStamp(k);
  TetraMark(m, 0) = stamp;  // the hull counts as visited
  double d[4], volume = 0.0;
  for (;;) {
    TetraMark(m, t) = stamp;
    const int next = PlainWalkStep(m, t, q, stamp, d, &volume);
    if (next == 0) break;
    t = next;
  }
  // A point beyond no face is held: the test of the neighbours is for the others.
  const double threshold = -(kWalkTolerance * volume);
  const bool beyond = d[0] < threshold || d[1] < threshold || d[2] < threshold || d[3] < threshold;
  if (beyond && EndOfWalk(m, t, d, volume) == WalkEnd::kBlocked) {
    if (const int found = SearchAroundBlockedEnd(k, q, t, d, &volume)) t = found;
  }
  if (within != nullptr) {
    const double margin = 1e-10 * volume;
    *within = volume > 0.0 && d[0] > margin && d[1] > margin && d[2] > margin && d[3] > margin;
  }
  *outTetra = t;
  return 0;
}

}  // namespace

int KernelMesh::LocatePoint(Kernel& k, const double* q, int start, int* outTetra) {
  return Walk(k, q, start, outTetra, nullptr);
}

int KernelMesh::LocatePointWithin(Kernel& k, const double* q, int start, int* outTetra, bool* within) {
  if (within == nullptr) return kFailed;
  *within = false;
  return Walk(k, q, start, outTetra, within);
}

int KernelMesh::WalkTowardPoint(Kernel& k, int start, int entryFace, const double* origin,
                                      const double* direction, double length, int passThrough, int domain,
                                      int* outTetra, int* outFace, double* outHit, double* outDot,
                                      IntList* visited) {
  if (origin == nullptr || direction == nullptr || outTetra == nullptr || outFace == nullptr || outHit == nullptr ||
      outDot == nullptr) {
    return kFailed;
  }
  MeshStore& m = k.mesh;
  if (m.tetraMarks == nullptr || m.tetraNeighbours == nullptr) return kFailed;
  if (entryFace < 0 || entryFace > 4 || (start != 0 && !IsLiveTetra(m, start))) return kFailed;
  *outTetra = 0;
  *outFace = 0;
  IntList::Clear(visited);
  const double target[3] = {origin[0] + length * direction[0], origin[1] + length * direction[1],
                            origin[2] + length * direction[2]};
  const int stamp = KernelMesh::NewTetraStamp(k);
  if (start == 0) return 0;
  // The hull is never marked here: a face without neighbour stays a candidate exit.
  if (entryFace != 0) {
    const int behind = TetraNeighbours(m, start)[entryFace - 1];
    if (behind != 0) TetraMark(m, behind) = stamp;
  }

  constexpr int kMaxSteps = 9999;
  int t = start;
  int entry = entryFace;
  for (int step = 0; step < kMaxSteps; ++step) {
    TetraMark(m, t) = stamp;
    if (visited != nullptr && IntList::Append(visited, t) == 0) return kNoMemory;
    const int* tv = TetraVertices(m, t);

    // Candidate exits: unvisited faces whose plane the target is on or beyond.
    int candidates[4];
    int candidateCount = 0;
    for (int f = 1; f <= 4; ++f) {
      if (f == entry) continue;
      const int n = TetraNeighbours(m, t)[f - 1];
      if (n != 0 && TetraMark(m, n) == stamp) continue;
      const double* a = VertexPoint(m, tv[kFaceTableA[f][0] - 1]);
      const double* b = VertexPoint(m, tv[kFaceTableA[f][1] - 1]);
      const double* c = VertexPoint(m, tv[kFaceTableA[f][2] - 1]);
      if (OrientedVolume(a, b, c, target) < 1e-8) candidates[candidateCount++] = f;
    }
    if (candidateCount == 0) return 0;  // the target lies in t

    // Several: the face the segment passes through has all three edge volumes positive;
    // take the one whose least volume is largest (the earlier face on ties).
    int face = candidates[0];
    if (candidateCount > 1) {
      double best = -std::numeric_limits<double>::infinity();
      for (int i = 0; i < candidateCount; ++i) {
        const int f = candidates[i];
        const double* a = VertexPoint(m, tv[kFaceTableA[f][0] - 1]);
        const double* b = VertexPoint(m, tv[kFaceTableA[f][1] - 1]);
        const double* c = VertexPoint(m, tv[kFaceTableA[f][2] - 1]);
        const double least = std::min({OrientedVolume(c, origin, a, target), OrientedVolume(b, origin, c, target),
                                       OrientedVolume(a, origin, b, target)});
        if (least > best) {
          best = least;
          face = f;
        }
      }
    }

    const int triangle = KernelMesh::GetTetraFaceTriangle(k, t, face);
    const bool stops = triangle != 0 && !(passThrough != 0 && KernelMesh::IsTriangleOnDomain(k, triangle, domain));
    if (stops) {
      const double* a = VertexPoint(m, tv[kFaceTableA[face][0] - 1]);
      const double* b = VertexPoint(m, tv[kFaceTableA[face][1] - 1]);
      const double* c = VertexPoint(m, tv[kFaceTableA[face][2] - 1]);
      double normal[3];
      TriangleUnitNormal(a, b, c, normal);  // points into t
      double toFace = 0.0, toTarget = 0.0, dot = 0.0;
      for (int i = 0; i < 3; ++i) {
        toFace += normal[i] * (a[i] - origin[i]);
        toTarget += normal[i] * (target[i] - origin[i]);
        dot += normal[i] * direction[i];
      }
      const double lambda = toTarget == 0.0 ? 0.5 : toFace / toTarget;
      for (int i = 0; i < 3; ++i) outHit[i] = origin[i] + lambda * (target[i] - origin[i]);
      *outDot = dot;
      *outTetra = t;
      *outFace = face;
      return 0;
    }

    const int next = TetraNeighbours(m, t)[face - 1];
    if (next == 0) return 0;  // the segment leaves the mesh
    entry = 4;
    for (int f = 1; f <= 3; ++f) {
      if (TetraNeighbours(m, next)[f - 1] == t) {
        entry = f;
        break;
      }
    }
    t = next;
  }
  return 0;  // step limit
}

int KernelMesh::FindNearestVertex(Kernel& k, const double* q, int start, int exhaustive,
                                        double* outDistance2, int* outVertex) {
  if (q == nullptr || outDistance2 == nullptr || outVertex == nullptr) return kFailed;
  MeshStore& m = k.mesh;
  if (m.vertexMarks == nullptr || m.tetraMarks == nullptr || m.tetraNeighbours == nullptr) return kFailed;
  if ((exhaustive != 0 && m.vertexTetra == nullptr) || (start != 0 && !IsLiveTetra(m, start))) return kFailed;
  *outVertex = 0;
  *outDistance2 = std::numeric_limits<double>::infinity();

  int t = start;
  if (t == 0) {
    const int rc = LocatePoint(k, q, 0, &t);
    if (rc != 0) return rc;
    if (t == 0) t = location::LastLiveTetra(m);
    if (t == 0) return 0;
  }

  const int vertexStamp = KernelMesh::NewVertexStamp(k);
  const int tetraStamp = KernelMesh::NewTetraStamp(k);
  double best = std::numeric_limits<double>::infinity();
  int bestVertex = 0;
  auto measure = [&](int v) {
    if (VertexMark(m, v) == vertexStamp) return;
    VertexMark(m, v) = vertexStamp;
    const double d2 = location::SquaredDistance(VertexPoint(m, v), q);
    if (d2 < best) {
      best = d2;
      bestVertex = v;
    }
  };
  auto measureTetra = [&](int s) {
    const int* tv = TetraVertices(m, s);
    for (int i = 0; i < 4; ++i) measure(tv[i]);
  };

  // First bound: the tetrahedra of the plain walk toward q, then the face neighbours of
  // the one it ends in.
  TetraMark(m, 0) = tetraStamp;
  for (;;) {
    TetraMark(m, t) = tetraStamp;
    measureTetra(t);
    if (best == 0.0) break;
    double d[4], volume = 0.0;
    const int next = PlainWalkStep(m, t, q, tetraStamp, d, &volume);
    if (next == 0) break;
    t = next;
  }
  for (int f = 1; f <= 4 && best > 0.0; ++f) {
    const int n = TetraNeighbours(m, t)[f - 1];
    if (n != 0 && TetraMark(m, n) != tetraStamp) measureTetra(n);
  }

  if (exhaustive != 0 && best > 0.0) {
    for (int v = 1; v <= m.vertexCount; ++v) {
      if (KernelMesh::IsVertexDeleted(k, v) || VertexTetra(m, v) == 0) continue;
      measure(v);
    }
  }
  if (bestVertex != 0) {
    *outVertex = bestVertex;
    *outDistance2 = best;
  }
  return 0;
}

}  // namespace kyt::kernel
