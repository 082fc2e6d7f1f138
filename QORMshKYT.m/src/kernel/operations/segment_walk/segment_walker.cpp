// The start step (turning around A) and the crossing step (from tetrahedron to
// tetrahedron toward B) of the segment walk.
//
// Side volumes: for a face (P0, P1, P2) in kFaceTableA order (normal into a positive
// tetrahedron), s1 = OV(P2, B, A, P0), s2 = OV(P0, B, A, P1), s3 = OV(P1, B, A, P2) tell on
// which side of the edges (P2, P0), (P0, P1) and (P1, P2) the line from A toward B passes;
// all three are positive when it leaves the tetrahedron through the face's interior, and
// one is about 0 when it passes near that edge.
#include <algorithm>

#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/tetra_local_vertices.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/segment_walk/segment_walker.hpp"

namespace kyt::kernel {

namespace {

using Walker = KernelMesh::SegmentWalker;

// Values of a face that the crossing step may not leave through.
inline constexpr double kFaceOut = -1e30;


// The three side volumes of local face `face` of t against the segment, with the edge
// each belongs to.
struct FaceSides {
  double s[3];
  int edge[3][2];
  double min, sum;
};

FaceSides SideVolumes(const Kernel& k, int t, int face, const double* a, const double* b) {
  const int* tv = TetraVertices(k.mesh, t);
  const int* row = kFaceTableA[face];
  const int ids[3] = {tv[row[0] - 1], tv[row[1] - 1], tv[row[2] - 1]};
  const double* P0 = VertexPoint(k.mesh, ids[0]);
  const double* P1 = VertexPoint(k.mesh, ids[1]);
  const double* P2 = VertexPoint(k.mesh, ids[2]);
  FaceSides f{{OrientedVolume(P2, b, a, P0), OrientedVolume(P0, b, a, P1), OrientedVolume(P1, b, a, P2)},
              {{ids[2], ids[0]}, {ids[0], ids[1]}, {ids[1], ids[2]}},
              0.0,
              0.0};
  f.min = std::min({f.s[0], f.s[1], f.s[2]});
  f.sum = f.s[0] + f.s[1] + f.s[2];
  return f;
}

// Probability that a crossing this close to an edge is taken as meeting the edge, and the
// tolerance that selects the edges concerned. The start step and the crossing step weigh
// differently.
void EdgeOdds(double m, double sum, bool start, double* p, double* tau) {
  if (start ? m <= 1e-12 : m < 1e-12) {
    *p = start ? 1.0 : 0.9;
    *tau = 1e-12;
  } else if (m < 1e-4 * sum) {
    *p = 0.7;
    *tau = 1e-4 * sum;
  } else if (m < 0.01 * sum) {
    *p = start ? 0.1 : 0.5;
    *tau = 0.01 * sum;
  } else if (m < 1.0) {
    *p = start ? 0.01 : 0.1;
    *tau = 1.0;
  } else {
    *p = 0.0;
    *tau = m;
  }
}

// State 2 on one of the face's edges whose side volume is at most tau (drawn when
// several). False when none qualifies.
bool MeetEdge(Kernel& k, Walker& w, const FaceSides& f, double tau, int tetra, double p) {
  int candidates[3], n = 0;
  for (int i = 0; i < 3; ++i) {
    if (f.s[i] <= tau) candidates[n++] = i;
  }
  if (n == 0) return false;
  const int pick = candidates[KernelMesh::RandomIndex(k, n)];
  w.state = kWalkOnEdge;
  w.edge[0] = f.edge[pick][0];
  w.edge[1] = f.edge[pick][1];
  w.edgeTetra = tetra;
  w.weight = p;
  return true;
}

// State 3 from `left` across its local face `face` into its neighbour there.
void CrossFace(const Kernel& k, Walker& w, int left, int face, double weight) {
  const int entered = TetraNeighbours(k.mesh, left)[face - 1];
  const int* lv = TetraVertices(k.mesh, left);
  int apex = 0;
  const int* ev = TetraVertices(k.mesh, entered);
  for (int j = 0; j < 4; ++j) {
    const int x = ev[j];
    bool onFace = false;
    for (int i = 0; i < 4; ++i) onFace = onFace || (i != face - 1 && lv[i] == x);
    if (!onFace) apex = x;
  }
  w.state = kWalkCrossingFace;
  w.leftTetra = left;
  w.enteredTetra = entered;
  w.face = face;
  w.leftApex = lv[face - 1];
  w.enteredApex = apex;
  w.weight = weight;
}

int StartStep(Kernel& k, Walker& w) {
  MeshStore& m = k.mesh;
  w.state = kWalkStopped;
  const int A = w.start, B = w.end;
  if (A < 1 || A > m.vertexCount || B < 1 || B > m.vertexCount || m.tetraNeighbours == nullptr) return 0;
  const int stamp = KernelMesh::NewTetraStamp(k);
  const bool hasMarks = m.tetraMarks != nullptr;
  int t = m.vertexTetra != nullptr ? VertexTetra(m, A) : 0;
  if (!IsLiveTetra(k.mesh, t)) return 0;
  if (hasMarks) TetraMark(m, t) = stamp;
  const double* pa = VertexPoint(k.mesh, A);
  const double* pb = VertexPoint(k.mesh, B);

  // Turn around A while a face through A separates t from B. Without tetra marks nothing
  // stops the walk from circling, so the turns are capped by the number of tetrahedra.
  long turns = 0;
  int a = 0;
  bool blocked = false;
  for (;;) {
    const int* tv = TetraVertices(k.mesh, t);
    if (LocalVertexOf(k.mesh, t, B) != 0) {
      w.state = kWalkEdgeExists;
      w.weight = 1.0;
      return 0;
    }
    a = LocalVertexOf(k.mesh, t, A);
    if (a == 0) return 0;
    int next = 0;
    blocked = false;
    for (int f = 1; f <= 4 && next == 0; ++f) {
      if (f == a) continue;
      const double* x[4] = {VertexPoint(k.mesh, tv[0]), VertexPoint(k.mesh, tv[1]), VertexPoint(k.mesh, tv[2]),
                            VertexPoint(k.mesh, tv[3])};
      x[f - 1] = pb;
      const double v = OrientedVolume(x[0], x[1], x[2], x[3]);
      if (v < -0.001 || (v < 1e-8 && KernelMesh::RandomAccept(k, 0.5))) {
        const int n = TetraNeighbours(k.mesh, t)[f - 1];
        if (n != 0 && (!hasMarks || TetraMark(m, n) != stamp)) {
          next = n;
        } else if (v < -0.001) {
          blocked = true;
        }
      }
    }
    if (next == 0) break;
    if (hasMarks) TetraMark(m, next) = stamp;
    t = next;
    if (!hasMarks && ++turns > m.tetraCount) return 0;
  }

  // B lies strictly behind a face through A that the walk cannot cross (the hull, or a
  // tetrahedron already turned through): the segment does not leave t through the face
  // opposite A, and whatever that face would report is not on the segment.
  if (blocked) return 0;
  // The segment leaves t through the face opposite A.
  if (TetraNeighbours(k.mesh, t)[a - 1] == 0) return 0;
  const FaceSides f = SideVolumes(k, t, a, pa, pb);
  double p, tau;
  EdgeOdds(f.min, f.sum, true, &p, &tau);
  const bool below[3] = {f.s[0] < 1e-12, f.s[1] < 1e-12, f.s[2] < 1e-12};
  if (below[0] + below[1] + below[2] >= 2) {
    // Through the vertex the two edges concerned share.
    w.state = kWalkAtVertex;
    w.vertex = !below[0] ? f.edge[1][1] : (below[1] ? f.edge[1][0] : f.edge[0][0]);
    w.weight = 1.0;
    return 0;
  }
  if (KernelMesh::RandomAccept(k, p) && MeetEdge(k, w, f, tau, t, p)) return 0;
  CrossFace(k, w, t, a, 1.0 - p);
  return 0;
}

int CrossingStep(Kernel& k, Walker& w) {
  MeshStore& m = k.mesh;
  const int c = w.enteredTetra, left = w.leftTetra;
  w.state = kWalkStopped;
  if (m.tetraNeighbours == nullptr || !IsLiveTetra(k.mesh, c)) return 0;
  const int A = w.start, B = w.end;
  if (LocalVertexOf(k.mesh, c, B) != 0) return 0;
  const double* pa = VertexPoint(k.mesh, A);
  const double* pb = VertexPoint(k.mesh, B);

  FaceSides sides[5];
  bool out[5];
  for (int f = 1; f <= 4; ++f) {
    const int n = TetraNeighbours(k.mesh, c)[f - 1];
    out[f] = n == 0 || !IsLiveTetra(k.mesh, n) || n == left;
    if (out[f]) {
      sides[f] = FaceSides{{kFaceOut, kFaceOut, kFaceOut}, {{0, 0}, {0, 0}, {0, 0}}, kFaceOut, kFaceOut};
    } else {
      sides[f] = SideVolumes(k, c, f, pa, pb);
    }
  }
  int exit = 1;
  for (int f = 2; f <= 4; ++f) {
    if (sides[f].min > sides[exit].min) exit = f;
  }
  if (sides[exit].min <= 1e-6) {
    // No face is clearly crossed: choose among those that nearly are.
    int candidates[4], n = 0;
    for (int f = 1; f <= 4; ++f) {
      if (sides[f].min >= -0.001) candidates[n++] = f;
    }
    if (n > 0) exit = candidates[KernelMesh::RandomIndex(k, n)];
  }
  // Every face is a hull face or the one just crossed: the walk cannot go on.
  if (out[exit]) return 0;
  const FaceSides& f = sides[exit];
  double p, tau;
  EdgeOdds(f.min, f.sum, false, &p, &tau);

  // A and B strictly on one side of the exit face's plane: the segment does not cross it.
  const int* cv = TetraVertices(k.mesh, c);
  const int* rowB = kFaceTableB[exit];
  const double* Q0 = VertexPoint(k.mesh, cv[rowB[0] - 1]);
  const double* Q1 = VertexPoint(k.mesh, cv[rowB[1] - 1]);
  const double* Q2 = VertexPoint(k.mesh, cv[rowB[2] - 1]);
  const double vA = OrientedVolume(pa, Q0, Q1, Q2), vB = OrientedVolume(pb, Q0, Q1, Q2);
  if ((vA > 1e-12 && vB > 1e-12) || (vA < -1e-12 && vB < -1e-12)) return 0;

  if (!KernelMesh::RandomAccept(k, p)) {
    CrossFace(k, w, c, exit, 1.0 - p);
    return 0;
  }
  MeetEdge(k, w, f, tau, c, p);
  return 0;
}

}  // namespace

void KernelMesh::SegmentWalker::Init(SegmentWalker& w, int a, int b) {
  w.state = kWalkAtVertex;
  w.weight = 1.0;
  w.steps = 0;
  w.start = a;
  w.end = b;
  w.vertex = a;
}

void KernelMesh::SegmentWalker::Step(SegmentWalker& w) {
  if (w.kernel == nullptr) CheckLegacyError(-1);
  int code = 0;
  if (w.state == kWalkAtVertex) {
    code = StartStep(*w.kernel, w);
  } else if (w.state == kWalkCrossingFace) {
    code = CrossingStep(*w.kernel, w);
  } else {
    w.state = kWalkStopped;
  }
  ++w.steps;
  CheckLegacyError(code);
}

int KernelMesh::SegmentWalker::IsSingleFaceCrossing(const SegmentWalker& w) {
  return w.state == kWalkCrossingFace && w.leftApex == w.start && w.enteredApex == w.end ? 1 : 0;
}

}  // namespace kyt::kernel
