// The sweep of the crack surface from a chain's old front to its new one: the old and new
// front edges protected in the edge work set, every old front vertex joined to its new
// front vertex by an edge or by a path of kind-6 vertices through the volume, and the
// collapses along that path that carry the crack triangles over to the new front.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/storage/tetra_faces.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "volume/filling/regular_local_operation.hpp"
#include "volume/morphing/morph_context.hpp"
#include "volume/morphing/morph_mesh.hpp"
#include "volume/morphing/relaxation/relax_support.hpp"
#include "volume/morphing/tracing/front_tracer.hpp"
#include "volume/morphing/tracing/morph_lookups.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::volume {

using kernel::Kernel;
using kernel::LocalRemesher;
namespace KernelMesh = kernel::KernelMesh;

namespace {

constexpr int kWorkSetCapacity = 11;
constexpr int kPasses = 3;
constexpr int kConnectTries = 11;
// A path thus has at most 12 entries: the start, ten vertices between and the new front vertex.
constexpr int kPathSteps = 10;
constexpr int kCollapseAttempts = 10;
constexpr int kRepairLevels = 3;
constexpr int kLocalOperationUnused = 11;
constexpr double kTinyLength = 1e-12;
constexpr double kPathSnap = 0.05;  // of the reference length
constexpr double kTipShift = 0.03;  // of the reference length
// Compared with squared lengths: for a segment of length 2 the limit is 9 * 4 = 36, so a side must
// be shorter than 6.
constexpr double kBlockingLengthFactor = 9.0;  // squared: three segment lengths
constexpr double kSwapTolerance = 1e-12;
constexpr double kHalfwayTangency = 0.9;

// The face split that puts a path vertex inside a crossed face.
constexpr kernel::ShellSwapOptions kFaceSplitOptions{.minRing = 3, .maxRing = 6, .flags = 0x3090};

double Length2(const Kernel& k, int a, int b) {
  return kernel::SquaredDistance3(kernel::VertexPoint(k.mesh, a), kernel::VertexPoint(k.mesh, b));
}

// The volume local operation over the work sets: true when every work-set edge and
// triangle exists.
int MakeWorkSet(kernel::KernelRef& holder, int tag, bool& complete) {
  // The operation covers the whole work set, not just the pair added last. A protected edge lost
  // elsewhere therefore makes the answer false for the pair in hand as well.
  int edges = 0, triangles = 0, third = 0;
  KYT_CHECK(Regular::LocalOperation(holder, tag, kLocalOperationUnused, &edges, &triangles, &third));
  complete = edges == 0 && triangles == 0 && third == 0;
  return kOk;
}

int AddPair(Kernel& k, int a, int b) {
  const int pair[2] = {a, b};
  return KernelMesh::AddWorkSetEdge(k, pair);
}

void RemovePair(Kernel& k, int a, int b) {
  const int pair[2] = {a, b};
  // Looked up first, so removing a pair that is not in the set does nothing; callers need not know
  // whether it was added.
  if (KernelMesh::FindPairInHashTable(k, pair) != 0) (void)KernelMesh::RemoveWorkSetEdge(k, pair);
}

}  // namespace

// Runs in two stages. First the old and new front edges are made to exist and put in the work set;
// without them nothing is swept. Then each position is connected to its new vertex and collapsed
// along that path, in up to three passes. A refused position is put off to the next pass, when its
// neighbours may have moved; an error code ends the sweep at once. An empty chain returns kOk.
int MorphContext::SweepChain(LocalRemesher& remesher, FrontChain* chain) {
  if (chain == nullptr) return kFailed;
  Kernel& k = *kernel;
  KYT_CHECK(KernelMesh::CreateWorkSets(k, kWorkSetCapacity, kWorkSetCapacity, kWorkSetCapacity));
  const std::size_t n = chain->vertices.size();
  std::vector<int> newFront;
  for (std::size_t i = 0; i < n; ++i) {
    // Requires workingRequests to run parallel to the chain, with one request per chain vertex in
    // the same order.
    if (i >= workingRequests.size() || workingRequests[i] == nullptr) return kFailed;
    newFront.push_back(static_cast<int>(workingRequests[i]->frontVertex));
  }
  auto V = [&](std::size_t i) { return static_cast<int>(workingRequests[i]->vertex); };
  auto N = [&](std::size_t i) { return static_cast<int>(workingRequests[i]->frontVertex); };
  kernel::KernelRef holder(&k);

  // The old and the new front edges must stay while the chain is swept.
  bool protectedAll = true;
  for (std::size_t i = 0; n > 1 && i + 1 < n; ++i) {
    bool connected = false;
    // The old edge is connected even where the new one is left alone below.
    KYT_CHECK(ConnectPair(remesher, holder, V(i), V(i + 1), connected));
    protectedAll = protectedAll && connected;
    // The flags apply to the first and last pair only: with four vertices the pairs are i = 0, 1
    // and 2, and i = 2 is the last. A new front edge that crosses a feature is not forced into the
    // mesh.
    const bool leftAlone = (i == 0 && chain->firstEdgeCrossesFeature != 0) ||
                           (i + 2 == n && chain->lastEdgeCrossesFeature != 0);
    if (leftAlone) continue;
    KYT_CHECK(ConnectPair(remesher, holder, N(i), N(i + 1), connected));
    protectedAll = protectedAll && connected;
  }
  // Checked after the loop, so the remaining pairs are still attempted after one could not be
  // connected.
  if (!protectedAll) return kFailed;

  std::vector<std::size_t> todo(n);
  for (std::size_t i = 0; i < n; ++i) todo[i] = i;
  std::vector<int> path;
  for (int pass = 0; pass < kPasses && !todo.empty(); ++pass) {
    // Holds the positions for the next pass. If position 2 of five is refused in the first pass,
    // the second pass handles it alone.
    std::vector<std::size_t> retry;
    for (const std::size_t p : todo) {
      const MorphRequest* r = workingRequests[p].get();
      path.clear();
      const int v = static_cast<int>(r->vertex), nv = static_cast<int>(r->frontVertex);
      bool connected = false;
      if (IsEndVertex(r->vertex)) {
        // Neither retried nor counted as a failure.
        if (v == nv) continue;  // a fixed end: nothing to sweep
        KYT_CHECK(ConnectPair(remesher, holder, v, nv, connected));
        if (connected) path = {v, nv};
      } else {
        // An inner vertex may need a path through several volume vertices, whereas an end vertex
        // uses the direct edge or waits for the next pass.
        KYT_CHECK(ConnectThroughVolume(remesher, holder, v, nv, path, connected));
        if (connected && path.size() < 2) return kFailed;
      }
      if (!connected) {
        retry.push_back(p);
        continue;
      }
      (void)CleanTipTriangle(remesher, r);
      (void)ReleaseOldFrontEdges(chain, p);
      bool done = false;
      // The old front edges at p have to be released before this: the collapse takes the old
      // vertex away, and a pair left in the set would ask for an edge that is gone, making later
      // work-set checks fail.
      KYT_CHECK(CollapseOntoNewFront(remesher, path, newFront, done));
      if (!done) retry.push_back(p);
    }
    todo.swap(retry);
  }
  // A position still not swept leaves the crack where it was: the run must not report
  // success for it.
  return todo.empty() ? kOk : kFailed;
}

// Makes the edge a-b exist. The pair goes into the work set, and as long as the local operation
// cannot complete the set, the first face in the way from a towards b is cleared and the operation
// repeated. The pair stays in the set on return, connected or not; this is what protects the edge
// afterwards. An edge that cannot be made is kOk with connected false.
int MorphContext::ConnectPair(LocalRemesher& remesher, kernel::KernelRef& holder, int a, int b, bool& connected) {
  connected = false;
  Kernel& k = *kernel;
  if (!kernel::IsLiveVertex(k.mesh, a) || !kernel::IsLiveVertex(k.mesh, b)) return kFailed;
  KYT_CHECK(AddPair(k, a, b));
  for (int attempt = 0; attempt < kConnectTries; ++attempt) {
    bool complete = false;
    KYT_CHECK(MakeWorkSet(holder, localOperationTag, complete));
    if (complete) {
      connected = true;
      return kOk;
    }
    int face[3] = {0, 0, 0};
    double x[3];
    KYT_CHECK(FaceTowards(a, b, face, x));
    // No face found in the direction of b, so there is nothing to clear and another attempt would
    // give the same result.
    if (face[0] == 0 || face[1] == 0 || face[2] == 0) return kOk;
    bool changed = false;
    KYT_CHECK(ClearBlockingFace(remesher, a, b, face[0], face[1], face[2], changed));
    if (!changed) return kOk;
  }
  return kOk;
}

// Traces the segment from a towards b out of the tetrahedra at a and returns the first face it
// crosses, with the crossing point in x. Three zeros in face together with kOk mean that no face
// was found; callers must test them before using x.
int MorphContext::FaceTowards(int a, int b, int* face, double* x) {
  face[0] = face[1] = face[2] = 0;
  Kernel& k = *kernel;
  if (!kernel::IsLiveVertex(k.mesh, a) || !kernel::IsLiveVertex(k.mesh, b)) return kFailed;
  const double* pa = kernel::VertexPoint(k.mesh, a);
  const double* pb = kernel::VertexPoint(k.mesh, b);
  std::copy_n(pa, 3, x);
  const double length = std::sqrt(kernel::SquaredDistance3(pa, pb));
  // Written as a negation so that a length that is not a number fails too; the division below
  // needs a real length.
  if (!(length > kTinyLength)) return kFailed;
  MorphRequest r;
  r.vertex = static_cast<std::uint32_t>(a);
  for (int i = 0; i < 3; ++i) {
    r.origin[i] = pa[i];
    r.direction[i] = (pb[i] - pa[i]) / length;
  }
  r.length = length;
  FrontTracer tracer(k);
  double p0[3];
  std::copy_n(pa, 3, p0);
  int tetra = 0;
  bool ok = false;
  KYT_CHECK(tracer.SeedFromVertex(a, r, face, tetra, p0, x, ok));
  if (!ok) face[0] = face[1] = face[2] = 0;
  return kOk;
}

// Gets a face out of the way of the segment a-b. A side that is short compared with the segment is
// collapsed; if there is none, or both directions are barred or refused, the three sides are split
// at their midpoints instead, which gives the next attempt other faces to work with.
int MorphContext::ClearBlockingFace(LocalRemesher& remesher, int a, int b, int p, int q, int r, bool& changed) {
  changed = false;
  Kernel& k = *kernel;
  for (const int v : {a, b, p, q, r}) {
    if (!kernel::IsLiveVertex(k.mesh, v)) return kFailed;
  }
  const double limit = kBlockingLengthFactor * Length2(k, a, b);
  const int sides[3][2] = {{p, q}, {q, r}, {p, r}};
  int x = 0, y = 0;
  double shortest = limit;
  for (const auto& s : sides) {
    const double l = Length2(k, s[0], s[1]);
    if (l < shortest) {
      shortest = l;
      x = s[0];
      y = s[1];
    }
  }
  if (x != 0) {
    // The end nearer to a is removed first; the opposite direction is the second choice.
    if (Length2(k, y, a) < Length2(k, x, a)) std::swap(x, y);
    bool done = false;
    // A vertex with a free edge is not collapsed, since that would pull in the border of the
    // surface.
    if (!MorphMesh::HasFreeEdge(k, x)) {
      KYT_CHECK(CollapseEdge(remesher, x, y, false, false, done));
      if (done) {
        changed = true;
        return kOk;
      }
    }
    if (!MorphMesh::HasFreeEdge(k, y)) {
      KYT_CHECK(CollapseEdge(remesher, y, x, false, false, done));
      if (done) {
        changed = true;
        return kOk;
      }
    }
  }
  int code = kOk;
  for (const auto& s : sides) {
    // The midpoint is copied before the split, and the points are read anew for each side because
    // the split before it changed the mesh.
    double middle[3];
    const double* ps = kernel::VertexPoint(k.mesh, s[0]);
    const double* pt = kernel::VertexPoint(k.mesh, s[1]);
    for (int i = 0; i < 3; ++i) middle[i] = 0.5 * (ps[i] + pt[i]);
    bool done = false;
    int nv = 0;
    code = SplitEdgeAt(remesher, middle, s[0], s[1], false, done, nv);
    if (code != kOk) return code;
    changed = changed || done;
  }
  return code;
}

// Builds the path from the old vertex v to the new front vertex n. A direct edge is tried first.
// Otherwise the walk goes from face to face: where the segment to n leaves the current vertex's
// tetrahedra, a vertex is taken or made, and from there the direct edge to n is tried again.
// Running out of steps or faces is kOk with connected false, and path is then incomplete and must
// not be used.
int MorphContext::ConnectThroughVolume(LocalRemesher& remesher, kernel::KernelRef& holder, int v, int n,
                                       std::vector<int>& path, bool& connected) {
  connected = false;
  Kernel& k = *kernel;
  if (!kernel::IsLiveVertex(k.mesh, v) || !kernel::IsLiveVertex(k.mesh, n)) return kFailed;
  path.push_back(v);
  KYT_CHECK(AddPair(k, v, n));
  bool complete = false;
  KYT_CHECK(MakeWorkSet(holder, localOperationTag, complete));
  if (complete) {
    // The pair v-n stays in the work set here; CollapseOntoNewFront takes it out before the
    // collapse.
    path.push_back(n);
    connected = true;
    return kOk;
  }
  // Must leave the set before the walk: otherwise each later check would still ask for the direct
  // edge that could not be made.
  RemovePair(k, v, n);
  int c = v;
  for (int step = 0; step < kPathSteps; ++step) {
    int face[3] = {0, 0, 0};
    double x[3];
    KYT_CHECK(FaceTowards(c, n, face, x));
    if (face[0] == 0 || face[1] == 0 || face[2] == 0) return kOk;
    int w = 0;
    double q[3];
    int e1 = 0, e2 = 0;
    // Reusing a vertex or an edge close to the crossing, within 5 percent of the reference length,
    // avoids the flat tetrahedra that a new vertex right beside them would create.
    if (MorphMesh::SnapToVertex(k, x, 0, face[0], face[1], face[2], nullptr, referenceLength, false, kPathSnap,
                                kPathSnap, w)) {
    } else if (MorphMesh::SnapToEdge(k, x, face[0], face[1], face[2], 0, 0, referenceLength, kPathSnap, q, e1, e2)) {
      bool done = false;
      int nv = 0;
      KYT_CHECK(SplitEdgeAt(remesher, q, e1, e2, false, done, nv));
      // If the edge split is refused, w stays 0 and the face split below takes over.
      if (done) w = nv;
    }
    if (w == 0) {
      // A new vertex inside the crossed face.
      int t = 0;
      KYT_CHECK(KernelMesh::CollectVertexBall(k, face[0], face[1], face[2], 0, &t));
      if (t == 0) return kFailed;
      // The face's number within this tetrahedron, which the split needs; 0 means that the face is
      // not one of its four.
      const int local = kernel::TetFaceOfTriangle(kernel::TetraVertices(k.mesh, t), face);
      if (local == 0) return kFailed;
      const int nv = KernelMesh::AppendVertex(k, kernel::kKindVolume);
      if (nv == 0) return kNoMemory;
      std::copy_n(x, 3, kernel::VertexPoint(k.mesh, nv));
      // The new vertex gets the mean size of the face's corners: 1, 1.5 and 2 give 1.5.
      if (k.mesh.metric != nullptr) {
        (void)MorphMesh::SetVertexSize(k, nv, (MorphMesh::VertexSize(k, face[0]) + MorphMesh::VertexSize(k, face[1]) +
                                               MorphMesh::VertexSize(k, face[2])) / 3.0);
      }
      int split = 0;
      KYT_CHECK(KernelMesh::SplitTetraFace(&holder, t, local, nv, 0, &kFaceSplitOptions, &split));
      if (split == 0) {
        // A vertex that no tetrahedron uses must not stay behind in the mesh.
        KernelMesh::RetireVertex(k, nv);
        return kFailed;
      }
      w = nv;
    }
    if (w == n) {
      // The segment reached the new front vertex itself.
      path.push_back(n);
      connected = true;
      return kOk;
    }
    path.push_back(w);
    KYT_CHECK(AddPair(k, w, n));
    KYT_CHECK(MakeWorkSet(holder, localOperationTag, complete));
    // Taken out whether or not the edge was made: the pair served to have it built, and if that
    // failed the next step asks for another one.
    RemovePair(k, w, n);
    if (complete) {
      path.push_back(n);
      connected = true;
      return kOk;
    }
    c = w;
  }
  return kOk;
}

// Looks at v for a triangle that hangs on the crack surface by a single inner edge, its other two
// edges not being shared by exactly two triangles. That inner edge is swapped away or, if this is
// refused, split near its middle. The sweep ignores the result, so a failure here does not stop
// the position.
int MorphContext::CleanTipTriangle(LocalRemesher& remesher, const MorphRequest* r) {
  if (r == nullptr) return kFailed;
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  const int v = static_cast<int>(r->vertex);
  if (!kernel::IsLiveVertex(m, v)) return kFailed;
  VertexMorphContext around(k);
  std::vector<int> triangles;
  KYT_CHECK(relax::TrianglesAround(around, v, triangles));
  int tip = 0, e1 = 0, e2 = 0, corner = 0;
  for (const int t : triangles) {
    const int* tv = kernel::TriangleVertices(m, t);
    int odd = 0, inner = -1;
    for (int i = 0; i < 3; ++i) {
      // A pair without an edge counts as 0 triangles and so as odd.
      const int e = MorphMesh::FindEdgeOfPair(k, tv[i], tv[(i + 1) % 3]);
      const int count = e != 0 ? KernelMesh::CountEdgeTriangles(k, e) : 0;
      if (count == 2) {
        inner = i;
      } else {
        ++odd;
      }
    }
    // The inner edge is e1-e2, and corner is where the two odd edges meet. With inner = 1, e1 is
    // tv[1], e2 is tv[2] and corner is tv[0].
    if (odd == 2 && inner >= 0) {
      tip = t;
      e1 = tv[inner];
      e2 = tv[(inner + 1) % 3];
      corner = tv[(inner + 2) % 3];
      break;
    }
  }
  if (tip == 0) return kOk;
  bool swapped = false;
  KYT_CHECK(SwapTipEdge(remesher, e1, e2, tip, swapped));
  if (swapped) return kOk;

  double middle[3];
  for (int i = 0; i < 3; ++i) middle[i] = 0.5 * (kernel::VertexPoint(m, e1)[i] + kernel::VertexPoint(m, e2)[i]);
  // Off the boundary sheet near the corner, so that the new vertex is not pressed onto it.
  const double shift = kTipShift * referenceLength;
  std::vector<int> aroundCorner;
  KYT_CHECK(relax::TrianglesAround(around, corner, aroundCorner));
  FrontTracer tracer(k);
  // Starting from the shift limits the search to boundary triangles no farther than that from the
  // midpoint; the closest one supplies the normal.
  double best = shift, normal[3] = {0.0, 0.0, 0.0}, side = 0.0;
  for (const int t : aroundCorner) {
    if (!MorphMesh::IsOuterBoundaryTriangle(k, t)) continue;
    double p[3];
    bool inside = false;
    int next = 0;
    if (tracer.StepOnSurface(middle, t, p, inside, next) != kOk) continue;
    const double d = std::sqrt(kernel::SquaredDistance3(p, middle));
    if (!(d <= best)) continue;
    best = d;
    const int* tv = kernel::TriangleVertices(m, t);
    kernel::TriangleUnitNormal(kernel::VertexPoint(m, tv[0]), kernel::VertexPoint(m, tv[1]),
                               kernel::VertexPoint(m, tv[2]), normal);
    double off[3];
    kernel::Sub3(middle, p, off);
    // The sign turns the shift away from the sheet, whichever way its normal points.
    side = kernel::Dot3(off, normal) < 0.0 ? -1.0 : 1.0;
  }
  // With no boundary sheet that close the normal is still zero and the plain midpoint is split.
  for (int i = 0; i < 3; ++i) middle[i] += side * shift * normal[i];
  bool done = false;
  int nv = 0;
  return SplitEdgeAt(remesher, middle, e1, e2, true, done, nv);
}

int MorphContext::SwapTipEdge(LocalRemesher& remesher, int e1, int e2, int triangle, bool& swapped) {
  swapped = false;
  Kernel& k = *kernel;
  if (triangle < 1 || triangle > k.mesh.triangleCount) return kFailed;
  const int* tv = kernel::TriangleVertices(k.mesh, triangle);
  int t = 0, negative = 0;
  KYT_CHECK(KernelMesh::FindTetrasOfTriangle(k, tv[0], tv[1], tv[2], 0, &t, &negative));
  // Either side of the triangle will do as the start of the swap.
  if (t == 0) t = negative;
  const int edge = t != 0 ? relax::LocalEdge(k, t, e1, e2) : 0;
  // Not an error: swapped stays false and the caller splits the edge instead.
  if (edge == 0) return kOk;
  remesher.Reset();
  // Set after Reset, which would otherwise discard it.
  remesher.minVolume = kSwapTolerance;
  int done = 0;
  KYT_CHECK(remesher.Swap(t, edge, &done));
  swapped = done != 0;
  return kOk;
}

// Takes the old front edges from position p to its two neighbours out of the work set. At the ends
// of the chain just one neighbour exists. Edges already released by a neighbour's turn are passed
// over without harm.
int MorphContext::ReleaseOldFrontEdges(const FrontChain* chain, std::size_t p) {
  if (chain == nullptr) return kFailed;
  Kernel& k = *kernel;
  auto V = [&](std::size_t i) {
    return i < workingRequests.size() && workingRequests[i] != nullptr ? static_cast<int>(workingRequests[i]->vertex)
                                                                       : 0;
  };
  if (p + 1 < chain->vertices.size()) RemovePair(k, V(p), V(p + 1));
  if (p > 0) RemovePair(k, V(p), V(p - 1));
  return kOk;
}

// Walks along the path with s as the vertex that carries the old front. For a path 5, 90, 91, 12
// in which 90 and 91 are volume vertices and 5 and 12 are not, 90 goes onto 5, 91 goes onto 5, and
// at last 5 goes onto 12. A collapse still refused after ten attempts returns kOk with done false,
// so the position is retried; a failed move returns kFailed, which ends the sweep.
int MorphContext::CollapseOntoNewFront(LocalRemesher& remesher, const std::vector<int>& path,
                                       const std::vector<int>& newFront, bool& done) {
  done = false;
  if (path.size() < 2) return kFailed;
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  int s = path.front();
  for (std::size_t i = 1; i < path.size(); ++i) {
    const int v = path[i];
    // The edge is about to disappear, and the repairs refuse to collapse pairs still in the set.
    RemovePair(k, s, v);
    // A path vertex made in the volume goes onto the old vertex; the old vertex goes
    // onto anything else.
    const bool inward = kernel::VertexKind(m, v) == kernel::kKindVolume && kernel::VertexKind(m, s) != kernel::kKindVolume;
    int x = inward ? v : s;
    const int y = inward ? s : v;
    bool collapsed = false;
    for (int attempt = 0; attempt < kCollapseAttempts && !collapsed; ++attempt) {
      KYT_CHECK(CollapseEdge(remesher, x, y, false, true, collapsed));
      if (collapsed) break;
      bool changed = false;
      // The strictest level first, so the mesh is changed no more than needed to unblock the
      // collapse.
      for (int level = 1; level <= kRepairLevels && !changed; ++level) {
        KYT_CHECK(RepairForCollapse(remesher, x, y, newFront, level, changed));
      }
      // A repair uses up one of the attempts; the collapse is tried again before any vertex is
      // moved.
      if (changed) continue;
      // Halfway toward the other vertex, then try again.
      VertexMorphContext w(k);
      w.vertex = static_cast<std::uint32_t>(x);
      const double* px = kernel::VertexPoint(m, x);
      const double* py = kernel::VertexPoint(m, y);
      for (int c = 0; c < 3; ++c) {
        w.origin[c] = px[c];
        // Each move halves the distance: 0.8 becomes 0.4, then 0.2.
        w.target[c] = 0.5 * (px[c] + py[c]);
      }
      // An end vertex has to stay on the surface while it moves.
      const std::uint8_t slide = IsEndVertex(static_cast<std::uint32_t>(x)) ? 1 : 0;
      w.slideOnSurface[0] = w.slideOnSurface[1] = slide;
      w.surfaceSwapCleanup = 0;
      w.tangencyLimit = kHalfwayTangency;
      std::uint8_t failed = 0, notConverged = 0;
      std::uint32_t out = 0;
      KYT_CHECK(w.MorphVertex(failed, notConverged, out));
      if (failed != 0 || out == 0) return kFailed;
      // The move may hand back another vertex number. s is compared with the old x, so it must be
      // updated before x is overwritten.
      if (x == s) s = static_cast<int>(out);
      x = static_cast<int>(out);
    }
    if (!collapsed) return kOk;
    // The old vertex went onto this path vertex: the rest of the path goes onto that one.
    if (x == s) s = y;
  }
  done = true;
  return kOk;
}

}  // namespace kyt::volume
