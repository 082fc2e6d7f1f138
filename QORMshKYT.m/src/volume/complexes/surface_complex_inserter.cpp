// The surface complex insertion pass: the work record, the pass over the surface
// complexes, the collection and matching of their triangles, and the side recovery and
// inner-vertex removal of the strategies above 0.
#include "volume/complexes/surface_complex_inserter.hpp"

#include <cmath>
#include <new>

#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/quality/surface_complex_measures.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "volume/complexes/complex_work.hpp"

namespace kyt::kernel {

namespace {

// Sizes handed to the containers that Init creates: the first for the id lists, the second for the
// set of collected triangles, the third for the candidate and blocked-side tables, the fourth for
// the ball bundles.
constexpr int kListCapacity = 10;
constexpr int kCollectedSize = 100;
constexpr int kSmallSetSize = 10;
constexpr int kBallCapacity = 100;
constexpr double kOperatorTolerance = 1e-8;

bool IsSurfaceVertex(const Kernel& k, int v) { return KernelMesh::VertexKind(k, v) == kKindSurface; }

// A first triangle of 0 means that nothing is recorded for the complex. Run uses this both to skip
// complexes already done and to tell whether an attempt succeeded.
bool HasTriangles(const Kernel& k, int c) { return KernelMesh::GetFirstTriangleOfSurfaceComplex(k, c) != 0; }

// Linear search over positions 1 to count, which is enough for the three or four corners of a
// cycle.
bool ListHolds(const IntList* list, int v) {
  for (int i = 1; i <= list->count; ++i) {
    if (IntList::At(list, i) == v) return true;
  }
  return false;
}

// The vertex triples of the complex's triangulations: its triangle, or the four corner
// triangles of a quadrilateral, (q1 q2 q3), (q3 q4 q1), (q4 q1 q2), (q2 q3 q4).
int CandidateTriples(const Kernel& k, int c, const IntList* cycle, int (*out)[3]) {
  // Returns the number of rows written, so `out` needs room for four. Another kind, or a cycle too
  // short for its kind, gives 0; nothing is then collected and the complex can't match.
  const int kind = KernelMesh::GetSurfaceComplexKind(k, c);
  if (kind == kSurfaceComplexTriangle && cycle->count >= 3) {
    for (int j = 0; j < 3; ++j) out[0][j] = IntList::At(cycle, j + 1);
    return 1;
  }
  if (kind != kSurfaceComplexQuadrangle || cycle->count < 4) return 0;
  for (int r = 0; r < 4; ++r) {
    // The table's corner indices start at 0 and list positions at 1, hence the + 1.
    for (int j = 0; j < 3; ++j) out[r][j] = IntList::At(cycle, kQuadTriangles[r][j] + 1);
  }
  return 4;
}

// The remesher's settings shared by the flips and collapses of the pass: volume floor
// 1e-8, triangles of surface complexes kept; with s = 1 the topological faces and edges
// are kept too.
void ResetRemesher(LocalRemesher& r, int s) {
  // One remesher serves the shell swaps, flips and collapses, so each flip or collapse starts from
  // Reset and then states its settings. Extra settings of a caller have to be set after this call.
  r.Reset();
  r.minVolume = kOperatorTolerance;
  r.keepSurfaceComplexes = 1;
  if (s == 1) r.respectTopoEdges = 1;
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Scales v to unit length; false (v unchanged) when it is zero.
bool Normalise(double* v) {
  const double n = std::sqrt(Dot(v, v));
  // Written as a negated comparison so that a NaN length is refused as well as zero. For example
  // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
  if (!(n > 0.0)) return false;
  for (int i = 0; i < 3; ++i) v[i] /= n;
  return true;
}

}  // namespace

// --- the work record

SurfaceComplexWork::~SurfaceComplexWork() { Release(); }

// Builds every container for kernel k, which is kept by pointer and not owned. Whatever the record
// held before is released first, so it can be initialised again; on failure it is emptied and the
// exception passed on.
void SurfaceComplexWork::Init(Kernel& k) {
  Release();
  kernel = &k;
  finder = KernelRef(&k);
  try {
    // Turns a null list into an exception, so that every failed allocation ends in the one handler
    // below.
    const auto list = [] {
      IntList* l = IntList::Create(kListCapacity);
      if (l == nullptr) throw std::bad_alloc();
      return l;
    };
    vertices = list();
    triangles = list();
    collected = KeyTable1::Create(kCollectedSize, kCollectedSize);
    if (collected == nullptr) throw std::bad_alloc();
    recording = list();
    for (KernelWorkLists& b : balls) KernelWorkLists::Create(b, &k, kBallCapacity);
    candidates = KeyTable1::Create(kSmallSetSize, kSmallSetSize);
    if (candidates == nullptr) throw std::bad_alloc();
    blocked = KeyTable2::Create(kSmallSetSize, kSmallSetSize);
    if (blocked == nullptr) throw std::bad_alloc();
    remesher = std::make_unique<LocalRemesher>(k);
  } catch (...) {
    // The record may be only partly built here, so Release has to cope with members that were not
    // created yet.
    Release();
    throw;
  }
}

void SurfaceComplexWork::Release() noexcept {
  remesher.reset();
  ReleaseKeyTable(blocked);
  ReleaseKeyTable(candidates);
  for (KernelWorkLists& b : balls) KernelWorkLists::Free(b);
  // The list pointers are set to null after freeing because Release can run more than once: from
  // Init, from its failure path and again from the destructor.
  for (IntList** l : {&recording, &triangles, &vertices}) {
    IntList::Free(*l);
    *l = nullptr;
  }
  ReleaseKeyTable(collected);
}

// Empties what one complex leaves behind. `vertices` is loaded by Run for each complex, and
// `candidates` and `blocked` are cleared by the methods that fill them.
void SurfaceComplexWork::ClearState() {
  IntList::Clear(triangles);
  IntList::Clear(recording);
  KeyTable1::Clear(collected);
}

// --- one complex

int SurfaceComplexWork::RecoverSurfaceComplex(int s) {
  // Protects the sides of the current complex, then looks for its triangles. Returning kOk doesn't
  // mean success: a complex that could not be recovered also gives kOk and simply has no triangles
  // recorded. `complex` and `vertices` must be set beforehand.
  Kernel& k = *kernel;
  // Drops the sides of the complex handled before; otherwise they would stay protected and hinder
  // the swaps for this one.
  KernelMesh::ClearWorkSets(k);
  const int sides = KernelMesh::SurfaceComplexEdgeCount(k, complex);
  for (int e = 1; e <= sides; ++e) {
    int pair[2] = {0, 0};
    KYT_CHECK(KernelMesh::GetSurfaceComplexEdge(k, complex, e, pair));
    KYT_CHECK(KernelMesh::AddWorkSetEdge(k, pair));
  }
  // Strategy 0 leaves the mesh as it is and records the complex only if its triangles are already
  // there.
  if (s == 0) {
    KYT_CHECK(CollectSurfaceTriangles());
    return MatchesComplex() ? Record() : kOk;
  }
  for (;;) {
    // A side is tried from its first end and, failing that, from the other, since RecoverSide
    // flips edges facing its starting vertex and so has different flips to choose from. The second
    // result is not tested: the match below decides.
    for (int e = 1; e <= sides; ++e) {
      int pair[2] = {0, 0};
      KYT_CHECK(KernelMesh::GetSurfaceComplexEdge(k, complex, e, pair));
      int recovered = 0;
      KYT_CHECK(RecoverSide(pair[0], pair[1], s, &recovered));
      if (!recovered) KYT_CHECK(RecoverSide(pair[1], pair[0], s, &recovered));
    }
    KYT_CHECK(CollectSurfaceTriangles());
    if (MatchesComplex()) return Record();
    int removed = 0;
    KYT_CHECK(RemoveInnerSurfaceVertices(s, &removed));
    // Another turn is worth taking only when a vertex was removed, since that changes the surface
    // the sides are recovered on.
    if (removed == 0) return kOk;
  }
}

// For a quadrilateral this gathers the triangles of both possible diagonals; MatchesComplex
// decides whether they form one proper pair. The keyed set holds a triangle found twice only once.
int SurfaceComplexWork::CollectSurfaceTriangles() {
  KeyTable1::Clear(collected);
  int triples[4][3];
  const int n = CandidateTriples(*kernel, complex, vertices, triples);
  for (int r = 0; r < n; ++r) KYT_CHECK(CollectTriangle(triples[r][0], triples[r][1], triples[r][2]));
  return kOk;
}

// Collects the triangle only when the three vertices span a face of some tetrahedron and also a
// recorded surface triangle. Missing either is an ordinary miss, not an error; kNoMemory is
// returned when the insertion fails.
int SurfaceComplexWork::CollectTriangle(int a, int b, int c) {
  int t = 0;
  KYT_CHECK(KernelMesh::FindTetraWithVertices(finder, a, b, c, 0, &t));
  if (t == 0) return kOk;
  const int triple[3] = {a, b, c};
  const int triangle = KernelMesh::FindTriangleOfSurfaceVertexArray(*kernel, triple);
  if (triangle == 0) return kOk;
  return KeyTable1::FindOrInsert(collected, &triangle) != 0 ? kOk : kNoMemory;
}

// Accepts exactly one triangle on the corners of a triangle complex, or exactly two triangles
// sharing a diagonal of a quadrilateral. With the cycle 5 8 9 12, triangles 5 8 9 and 9 12 5 share
// 5-9, positions 1 and 3, and match; 5 8 9 and 12 5 8 share the side 5-8 and don't.
bool SurfaceComplexWork::MatchesComplex() const {
  const Kernel& k = *kernel;
  const int kind = KernelMesh::GetSurfaceComplexKind(k, complex);
  if (kind == kSurfaceComplexTriangle) {
    if (collected->count != 1 || vertices->count < 3) return false;
    const int* tv = TriangleVertices(k.mesh, collected->keys[1]);
    for (int j = 0; j < 3; ++j) {
      if (!ListHolds(vertices, tv[j])) return false;
    }
    return true;
  }
  if (kind != kSurfaceComplexQuadrangle || collected->count != 2 || vertices->count < 4) return false;
  int shared[2] = {0, 0};
  const int* t1 = TriangleVertices(k.mesh, collected->keys[1]);
  const int* t2 = TriangleVertices(k.mesh, collected->keys[2]);
  if (KernelMesh::CompareTriangleVertices(t1, t2, shared) != 1) return false;
  // The shared edge may come in either order, so both are compared.
  const auto joins = [&shared](int x, int y) {
    return (shared[0] == x && shared[1] == y) || (shared[0] == y && shared[1] == x);
  };
  return joins(IntList::At(vertices, 1), IntList::At(vertices, 3)) ||
         joins(IntList::At(vertices, 2), IntList::At(vertices, 4));
}

// Copies the collected set into a list, because the kernel takes the triangles as an array, then
// makes the cycle agree with their orientation. It relies on MatchesComplex having accepted the
// set.
int SurfaceComplexWork::Record() {
  Kernel& k = *kernel;
  IntList::Clear(recording);
  for (int i = 1; i <= collected->count; ++i) {
    if (IntList::Append(recording, collected->keys[i]) == 0) return kNoMemory;
  }
  KYT_CHECK(KernelMesh::SetSurfaceComplexTriangles(k, complex, recording->data, recording->count));
  // The cycle turns the way its triangles do: read at the first triangle side joining its
  // first two vertices.
  const int c0 = IntList::At(vertices, 1), c1 = IntList::At(vertices, 2);
  KYT_CHECK(KernelMesh::GetSurfaceComplexTriangles(k, complex, triangles));
  // Each side runs in the triangle's own turning direction, so the order of its ends tells the
  // orientation.
  constexpr int kSides[3][2] = {{1, 2}, {2, 0}, {0, 1}};
  for (int i = 1; i <= triangles->count; ++i) {
    const int* tv = TriangleVertices(k.mesh, IntList::At(triangles, i));
    for (const auto& side : kSides) {
      const int x = tv[side[0]], y = tv[side[1]];
      if (x == c0 && y == c1) return kOk;
      // The side is met backwards, so the cycle is reversed. With a cycle starting 5 8, a triangle
      // stored as 8 5 9 has the side 8 to 5 and causes the reversal; 5 8 9 leaves the cycle alone.
      if (x == c1 && y == c0) {
        KernelMesh::ReverseSurfaceComplex(k, complex);
        return kOk;
      }
    }
  }
  return kOk;
}

// --- strategies above 0

int SurfaceComplexWork::RecoverSide(int a, int b, int s, int* recovered) {
  *recovered = 0;
  // Each turn looks at the pair afresh. If it is a surface edge, the side is recovered; if it is
  // only a volume edge, it is swapped out; if it is absent, the surface edge facing a that lies
  // best towards b is flipped. Giving up returns kOk with `recovered` 0.
  Kernel& k = *kernel;
  LocalRemesher& r = *remesher;
  KernelWorkLists& ball = balls[1];
  // Refusals count for this call only: the same edge may be tried again from the other end or for
  // another side.
  KeyTable2::Clear(blocked);
  const int pair[2] = {a, b};
  // Each turn removes the volume edge (a, b), flips a surface edge facing a (which adds a
  // surface edge at a, so the flips are bounded) or blocks a side: the loop ends.
  for (;;) {
    int t = 0;
    KYT_CHECK(KernelMesh::FindTetraWithEdge(finder, a, b, 0, &t));
    if (t != 0) {
      // An edge of the tetrahedra is not enough: both ends must be surface vertices and the pair
      // must be a recorded edge.
      if (IsSurfaceVertex(k, a) && IsSurfaceVertex(k, b) && KernelMesh::FindEdge(k, pair) != 0) {
        *recovered = 1;
        return kOk;
      }
      // A volume edge between the two: swapped out of the volume mesh, its protection
      // lifted meanwhile.
      const bool held = KernelMesh::FindPairInHashTable(k, pair) != 0;
      // The caller has put this very side in the work set, which would protect it from the swap.
      if (held) KernelMesh::RemoveWorkSetEdge(k, pair);
      r.Reset();
      int done = 0;
      int rc = r.ShellSwapLoop(a, b, &done);
      if (held) {
        // The protection is restored before rc is checked, so that it comes back even when the
        // swap loop failed. An error of the swap takes precedence over one of the restoration.
        const int back = KernelMesh::AddWorkSetEdge(k, pair);
        if (rc == kOk) rc = back;
      }
      KYT_CHECK(rc);
      if (!done) return kOk;
      continue;
    }

    int built = 0;
    // Only a closed ball of a is accepted, with no restriction to marked tetrahedra. It is rebuilt
    // every turn, because a flip changes the tetrahedra around a.
    KYT_CHECK(volume::BuildVertexBall(ball, a, false, 0, 0, &built));
    if (!built) return kOk;
    const double* pa = VertexPoint(k.mesh, a);
    const double* pb = VertexPoint(k.mesh, b);
    bool haveSide = false;
    double best = 0.0;
    int side[2] = {0, 0};
    // Scans the faces at a for surface triangles and picks the one that points best towards b. The
    // mesh is not changed during the scan, so the point and vertex pointers stay usable until the
    // flip.
    for (int i = 1; i <= ball.ballTetras->count; ++i) {
      const int* tv = TetraVertices(k.mesh, IntList::At(ball.ballTetras, i));
      for (int f = 1; f <= 4; ++f) {
        int triple[3];
        bool holdsA = false, surface = true;
        for (int j = 0; j < 3; ++j) {
          triple[j] = tv[kFaceTableB[f][j] - 1];
          holdsA = holdsA || triple[j] == a;
          surface = surface && IsSurfaceVertex(k, triple[j]);
        }
        if (!holdsA || !surface) continue;
        // Three surface vertices can also span a face inside the volume, so the face must be a
        // recorded triangle too.
        const int tri = KernelMesh::FindTriangle(k, triple);
        if (tri == 0) continue;
        const int* sv = TriangleVertices(k.mesh, tri);
        // Finds the place of a in the stored triangle; the next two vertices in cyclic order are
        // the side facing it, which is the edge a flip would replace.
        const int at = sv[0] == a ? 0 : (sv[1] == a ? 1 : 2);
        const int cd[2] = {sv[(at + 1) % 3], sv[(at + 2) % 3]};
        if (KeyTable2::Find(blocked, cd) != 0) continue;
        double n[3];
        TriangleUnitNormal(VertexPoint(k.mesh, sv[0]), VertexPoint(k.mesh, sv[1]), VertexPoint(k.mesh, sv[2]), n);
        double v[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
        const double along = Dot(v, n);
        // Takes the part along the normal out of the direction to b, leaving its projection on the
        // triangle's plane. With a at the origin, b at (1, 0, 1) and normal (0, 0, 1), `along` is
        // 1 and v becomes (1, 0, 0).
        for (int c = 0; c < 3; ++c) v[c] -= along * n[c];
        double w[3];
        for (int c = 0; c < 3; ++c) {
          w[c] = (VertexPoint(k.mesh, sv[0])[c] + VertexPoint(k.mesh, sv[1])[c] + VertexPoint(k.mesh, sv[2])[c]) / 3.0 -
                 pa[c];
        }
        // The cosine of the angle between the projected direction to b and the direction to the
        // centroid: 1 when the triangle lies straight towards b. A direction of zero length scores
        // 0.
        const double score = Normalise(v) && Normalise(w) ? Dot(v, w) : 0.0;
        // The first triangle is taken whatever its score, even a negative one, and later ones must
        // be strictly better. A triangle seen again from its other tetrahedron therefore changes
        // nothing.
        if (!haveSide || score > best) {
          best = score;
          haveSide = IsSurfaceVertex(k, cd[0]) && IsSurfaceVertex(k, cd[1]);
          side[0] = haveSide ? cd[0] : 0;
          side[1] = haveSide ? cd[1] : 0;
        }
      }
    }
    // No surface triangle at a is left to try, either because none was found or because all their
    // facing sides are blocked.
    if (!haveSide) return kOk;

    int flipTetra = 0;
    // The remesher addresses an edge by a tetrahedron holding it and the edge's local number
    // there.
    KYT_CHECK(KernelMesh::FindTetraWithEdge(finder, side[0], side[1], 0, &flipTetra));
    const int local = flipTetra != 0 ? TetEdgeOfVertexPair(TetraVertices(k.mesh, flipTetra), side) : 0;
    ResetRemesher(r, s);
    int flipped = 0;
    KYT_CHECK(r.Swap(flipTetra, local, &flipped));
    if (flipped) continue;
    // Only a refusal leads to another candidate: the side is blocked and the next turn takes the
    // best of the rest. Any other outcome without a flip ends the attempt.
    if (r.outcome != kRemeshRefused) return kOk;
    if (KeyTable2::InsertNoThrow(blocked, side) == 0) return kNoMemory;
  }
}

// Works in two passes: it first gathers the removable vertices around all corners, then collapses
// them, so that the balls are not read while the mesh changes under them. `count` tells the caller
// whether another round makes sense.
int SurfaceComplexWork::RemoveInnerSurfaceVertices(int s, int* count) {
  *count = 0;
  Kernel& k = *kernel;
  KernelWorkLists& ball = balls[0];
  KeyTable1::Clear(candidates);
  for (int i = 1; i <= vertices->count; ++i) {
    int built = 0;
    KYT_CHECK(volume::BuildVertexBall(ball, IntList::At(vertices, i), false, 0, 0, &built));
    if (!built) continue;
    for (int j = 1; j <= ball.ballVertices->count; ++j) {
      const int u = IntList::At(ball.ballVertices, j);
      // The complex's own corners lie on it too, but removing one would unmake it.
      if (!IsSurfaceVertex(k, u) || KernelMesh::GetVertexTopoVertex(k, u) != 0 || ListHolds(vertices, u)) continue;
      // Being next to a corner is not enough; the vertex must also lie close to one of the
      // complex's possible triangles.
      if (!LiesOnComplex(u)) continue;
      // A vertex adjacent to several corners is entered once.
      if (KeyTable1::FindOrInsert(candidates, &u) == 0) return kNoMemory;
    }
  }
  for (int i = 1; i <= candidates->count; ++i) {
    const int u = candidates->keys[i];
    // An earlier collapse may have removed this candidate already.
    if (!IsLiveVertex(k.mesh, u)) continue;
    int collapsed = 0;
    KYT_CHECK(CollapseSurfaceVertex(u, s, &collapsed));
    *count += collapsed;
  }
  return kOk;
}

// True when u is nearer to one of the possible triangles than a tenth of that triangle's mean
// side. Sides of 3, 4 and 5 have mean 4, so the distance must be below 0.4. For a quadrilateral,
// the triangles of both diagonals count, which matters when its corners are not coplanar.
bool SurfaceComplexWork::LiesOnComplex(int u) const {
  const Kernel& k = *kernel;
  int triples[4][3];
  const int n = CandidateTriples(k, complex, vertices, triples);
  const double* p = VertexPoint(k.mesh, u);
  for (int r = 0; r < n; ++r) {
    const double* a = VertexPoint(k.mesh, triples[r][0]);
    const double* b = VertexPoint(k.mesh, triples[r][1]);
    const double* c = VertexPoint(k.mesh, triples[r][2]);
    const double mean = (std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]) +
                         std::hypot(c[0] - b[0], c[1] - b[1], c[2] - b[2]) +
                         std::hypot(a[0] - c[0], a[1] - c[1], a[2] - c[2])) /
                        3.0;
    if (std::sqrt(KernelMesh::PointTriangleSquaredDistance(p, a, b, c)) < 0.1 * mean) return true;
  }
  return false;
}

int SurfaceComplexWork::CollapseSurfaceVertex(int u, int s, int* collapsed) {
  *collapsed = 0;
  // Tries the recorded edges of u in stored order and stops at the first collapse that succeeds;
  // the edge list read for u can't be relied on after that. If none succeeds, u stays and
  // `collapsed` is 0.
  Kernel& k = *kernel;
  LocalRemesher& r = *remesher;
  // A collapse that fails changes nothing (no repairs), so the edge list stays as read.
  for (int i = 1; i <= KernelMesh::CountVertexEdges(k, u); ++i) {
    const int e = KernelMesh::GetVertexEdge(k, u, i);
    const int* ev = EdgeVertices(k.mesh, e);
    const int w = ev[0] == u ? ev[1] : ev[0];
    int t = 0;
    KYT_CHECK(KernelMesh::FindTetraWithEdge(finder, u, w, 0, &t));
    if (t == 0) continue;
    const int pair[2] = {u, w};
    const int code = TetEdgeOfPair(TetraVertices(k.mesh, t), pair);
    // Must come before the three settings below, which belong to this collapse alone; the flips of
    // RecoverSide share the remesher and start from their own reset.
    ResetRemesher(r, s);
    r.keepTopoVertices = 1;  // a vertex carrying a topological vertex stays
    r.surfaceCollapse = 1;   // along surface edges only
    r.noRepair = 1;          // a refused collapse is not escalated through the repairs
    int done = 0;
    KYT_CHECK(r.Collapse(t, code, &done));
    if (done) {
      *collapsed = 1;
      return kOk;
    }
  }
  return kOk;
}

// --- the pass

SurfaceComplexInserter::SurfaceComplexInserter(Kernel& k) : kernel(&k) { work.Init(k); }

SurfaceComplexInserter::~SurfaceComplexInserter() = default;

// Runs strategy s over the complexes with reference `label`, or over every one when it is 0.
// Complexes that already have triangles are passed over, so a later run with a higher s takes up
// only what is left.
void SurfaceComplexInserter::Run(int label, int s) {
  Kernel& k = *kernel;
  progress = 0.0;
  const int count = KernelMesh::SurfaceComplexCount(k);
  if (count > 0 && k.mesh.vertexTetra == nullptr) CheckLegacyError(k, kFailed);  // no vertex links: nothing to find
  const KernelWorkSets& sets = k.mesh.workSets;
  // RecoverSurfaceComplex stores the protected sides in these sets, so they are created before the
  // first complex if one is missing.
  if (count > 0 && (sets.vertices == nullptr || sets.edges == nullptr || sets.triangles == nullptr)) {
    CheckLegacyError(k, KernelMesh::CreateWorkSets(k, 10, 10, 10));
  }
  int attempted = 0, inserted = 0;
  for (int c = 1; c <= count; ++c) {
    if (KernelMesh::IsSurfaceComplexDeleted(k, c)) continue;
    if (label != 0 && KernelMesh::GetSurfaceComplexReference(k, c) != label) continue;
    if (HasTriangles(k, c)) continue;
    work.ClearState();
    work.complex = c;
    CheckLegacyError(k, KernelMesh::GetSurfaceComplexVertices(k, c, work.vertices));
    // Every corner must be a live vertex linked to a tetrahedron. A complex failing this is
    // skipped and does not count as attempted.
    bool inMesh = true;
    for (int i = 1; i <= work.vertices->count && inMesh; ++i) {
      const int v = IntList::At(work.vertices, i);
      inMesh = IsLiveVertex(k.mesh, v) && VertexTetra(k.mesh, v) != 0;
    }
    if (!inMesh) continue;
    CheckLegacyError(k, work.RecoverSurfaceComplex(s));
    ++attempted;
    // Success is read from the recorded triangles, since the recovery returns kOk in either case.
    if (HasTriangles(k, c)) ++inserted;
  }
  // The last complex's sides leave the protection with it.
  if (count > 0) KernelMesh::ClearWorkSets(k);
  // With nothing attempted, `progress` stays 0, no line is logged and the division below is
  // avoided. Otherwise 3 inserted of 4 attempted gives 75.
  if (attempted == 0) return;
  progress = inserted * 100.0 / attempted;
  LogPassLine(k, 1, "SCI with s=", s, ", p=", label, " : ", inserted, "/", attempted, " inserted ",
              attempted - inserted, " uninserted ", progress, " %done");
}

}  // namespace kyt::kernel
