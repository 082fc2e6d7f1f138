// The split of a built shell's edge (a, b) at a vertex v: every shell tetrahedron
// {a, b, ri, ri+1} gives way to (a, v, ri, ri+1) and (v, b, ri, ri+1), and an unsplit
// surface edge takes its triangles with it when the options allow. Every check runs, and
// every storage the split needs is reserved, before the mesh changes, so a refusal, a
// failed check or an early -5 leaves the mesh as it was.
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/shells/shell_support.hpp"

namespace kyt::kernel {

using shells::BackFace;
using shells::RingVertex;
using shells::ShellTetra;

namespace {


bool IsComplexTetra(const Kernel& k, int t) {
  return KernelMesh::HasComplexes(k) && KernelMesh::GetTetraComplex(k, t) != 0;
}

void ClearUntouched(Kernel& k, int v) { VertexFlags(k.mesh, v) &= static_cast<std::uint8_t>(~kVertexUntouched); }

// Ring vertex i of the shell, r_{n+1} being r1 (closed shells only reach it).
int Ring(const ShellSwapper& s, int i) { return RingVertex(s, i > s.ringVertices->count ? 1 : i); }

// Whether v can become the split vertex: a live vertex that is none of the shell's.
bool IsUsableSplitVertex(const ShellSwapper& s, int v) {
  const Kernel& k = *s.kernel;
  if (v < 1 || v > k.mesh.vertexCount || KernelMesh::IsVertexDeleted(k, v)) return false;
  if (v == s.a || v == s.b) return false;
  for (int i = 1; i <= s.ringVertices->count; ++i) {
    if (RingVertex(s, i) == v) return false;
  }
  return true;
}

// The refusals that concern the edge itself and the shell tetrahedra. `e` is (a, b) as an
// unsplit surface edge, 0 when it is none.
bool IsRefused(const ShellSwapper& s, const ShellSwapOptions& o, int e) {
  const Kernel& k = *s.kernel;
  const MeshStore& m = k.mesh;
  const int pair[2] = {s.a, s.b};
  if ((o.flags & kShellRefuseSurfaceEdge) != 0 && e != 0) return true;
  if ((o.flags & kShellRefuseWorkSetEdge) != 0 && KernelMesh::FindPairInHashTable(k, pair) != 0) return true;
  if ((s.flags & kShellIsOpen) != 0) {
    // Only a boundary edge with exactly two triangles splits open: its two hull faces
    // then become two pairs of surface triangles.
    if (e == 0 || !KernelMesh::HasEdgeTriangleLists(k) || KernelMesh::CountEdgeTriangles(k, e) != 2) return true;
  }
  if ((o.flags & kShellRefuseSurfaceFace) != 0 && (o.flags & kShellRefuseSurfaceEdge) == 0) {
    for (int i = 1; i <= s.ringVertices->count; ++i) {
      if (KernelMesh::FindUnsplitTriangle(k, s.a, s.b, RingVertex(s, i)) != 0) return true;
    }
  }
  for (int i = 1; i <= s.shellTetras->count; ++i) {
    const int t = ShellTetra(s, i);
    if (s.tagFilter != 0 && m.tetraByteStamps != nullptr && TetraByteStamp(m, t) != s.tagFilter) return true;
    if (IsLockedTetra(k.mesh, t) || IsComplexTetra(k, t)) return true;
  }
  return false;
}

// Room for everything the split appends, so that the only failures left once the mesh
// changes are those inside the triangle and edge routines. 0 or -5.
int ReserveSplitStorage(ShellSwapper& s, int m, int surfaceTriangles) {
  Kernel& k = *s.kernel;
  if (KernelMesh::ReserveTetrahedra(k, 2 * m) != 0) return kNoMemory;
  const int needed = s.splitTetras->count + 2 * m;
  if (s.splitTetras->capacity < needed && IntList::SetCapacity(s.splitTetras, needed) < needed) return kNoMemory;
  if (surfaceTriangles > 0) {
    // Two half edges, one new inner side and two triangles per split triangle.
    if (KernelMesh::ReserveEdges(k, 2 + surfaceTriangles) != 0) return kNoMemory;
    if (KernelMesh::ReserveFaces(k, 2 * surfaceTriangles) != 0) return kNoMemory;
  }
  return 0;
}

// The removal routines drop the `inserted` mark of the topological entity of what they
// delete; after a split the halves still carry that entity, so the mark is put back.
struct InsertedMark {
  TopoRecord* record = nullptr;
  bool value = false;
  explicit InsertedMark(TopoRecord* r) : record(r), value(r != nullptr && r->inserted) {}
  void Restore() const {
    if (record != nullptr) record->inserted = value;
  }
};

// Step 7: the surface edge e and each of its triangles are split at v. Returns 0 or the
// code of the failing edge or triangle routine (the surface is then partly split).
int SplitSurfaceEdge(ShellSwapper& s, int e, int v) {
  Kernel& k = *s.kernel;
  MeshStore& m = k.mesh;
  const int ea = EdgeVertices(m, e)[0];
  const int eb = EdgeVertices(m, e)[1];
  // An implicit edge exists only as a side of its triangles: the new triangles make their
  // own implicit halves, and the last removal takes e away.
  const bool implicit = (EdgeFlags(m, e) & kEdgeImplicit) != 0;
  const int topoEdge = KernelMesh::GetEdgeTopoEdge(k, e);
  const InsertedMark edgeMark(TopoModel::Edge(k, topoEdge));

  if (!implicit) {
    const int ends[2][2] = {{ea, v}, {v, eb}};
    for (const auto& end : ends) {
      int half = KernelMesh::FindEdgeOfSurfaceVertices(k, end[0], end[1]);
      if (half == 0) {
        const int code = KernelMesh::NewEdgeFromIds(k, end[0], end[1], &half);
        if (code != 0) return code;
      }
      KernelMesh::CopyEdgeAttributes(k, e, half);
      if (s.edgeLabel != 0 && m.edgeByteMarks != nullptr) EdgeByteMark(m, half) = static_cast<std::uint8_t>(s.edgeLabel);
    }
  }

  const bool giveTopoEdge = TopoModel::IsValidTopoEdgeIndex(k, topoEdge);
  // Each triangle is replaced as soon as its halves exist; the list of e shrinks by one
  // each time, and an implicit e disappears with its last triangle.
  while (!KernelMesh::IsEdgeDeleted(k, e)) {
    const int t = KernelMesh::GetEdgeTriangle(k, e, 1);
    if (t == 0) break;
    const int* tv = TriangleVertices(m, t);
    // The rotation (p, q, x) of the stored order with {p, q} = {ea, eb}: the halves
    // (p, v, x) and (v, q, x) keep the triangle's orientation.
    int p = 0, q = 0, x = 0;
    for (int j = 0; j < 3; ++j) {
      const int u = tv[j], w = tv[(j + 1) % 3];
      if ((u == ea && w == eb) || (u == eb && w == ea)) {
        p = u;
        q = w;
        x = tv[(j + 2) % 3];
      }
    }
    if (x == 0) return kFailed;  // e's list names a triangle without e: the lists are corrupt
    // Each new triangle with the half of e it holds.
    const int halves[2][3] = {{p, v, x}, {v, q, x}};
    for (const auto& h : halves) {
      int n = 0;
      const int code = KernelMesh::NewTriangle(k, h, &n);
      if (code != 0) return code;
      KernelMesh::CopyTriangleAttributes(k, t, n);
      KernelMesh::SetTriangleByteMarks(k, n, s.triangleLabel, s.edgeLabel);
      if (giveTopoEdge) {
        const int half = KernelMesh::FindEdgeOfSurfaceVertices(k, h[0], h[1]);
        if (half != 0) KernelMesh::SetEdgeTopoEdge(k, half, topoEdge);
      }
    }
    const InsertedMark faceMark(TopoModel::Face(k, KernelMesh::GetTriangleTopoFace(k, t)));
    const int code = KernelMesh::RemoveTriangle(k, t);
    if (code != 0) return code;
    faceMark.Restore();
  }
  if (!implicit && !KernelMesh::IsEdgeDeleted(k, e)) {
    const int code = KernelMesh::RemoveEdge(k, e);
    if (code != 0) return code;
  }
  edgeMark.Restore();
  return 0;
}

}  // namespace

int ShellSwapper::ProcessEdge(int v, const ShellSwapOptions* options, int* done) {
  if (options == nullptr || done == nullptr) return kFailed;
  *done = 0;
  if ((flags & kShellRecordFailures) != 0) IntList::Clear(failedTetras);
  if ((flags & kShellSwappable) == 0) return 0;

  Kernel& k = *kernel;
  MeshStore& mesh = k.mesh;
  const ShellSwapOptions& o = *options;
  const int m = shellTetras->count;
  const bool open = (flags & kShellIsOpen) != 0;
  const int n = ringVertices->count;
  if (mesh.tetraNeighbours == nullptr || k.measures.volume == nullptr) return kFailed;
  if (m < 1 || n != (open ? m + 1 : m) || !IsUsableSplitVertex(*this, v)) return kFailed;

  const int pair[2] = {a, b};
  const int e = KernelMesh::FindUnmarkedEdgeOfSurfaceVertices(k, pair);
  if (IsRefused(*this, o, e)) return 0;
  // The halves of a surface edge are surface entities: v must be a surface vertex, and
  // the triangles of e are found and removed through the edge -> triangle lists.
  const bool splitSurface = e != 0 && (o.flags & kShellFlipSurfaceEdge) != 0;
  if (splitSurface && (!IsSurfaceVertex(k.mesh, v) || !KernelMesh::HasEdgeTriangleLists(k))) return kFailed;

  // Current measures of the shell, from the caches when set.
  const bool qualityInUse = o.qualityFactor > 0.0 || o.qualityTarget != 0.0;
  if (qualityInUse && k.measures.tetraQuality == nullptr) return kFailed;
  double minV = 1e30, minQ = 2.0;
  for (int i = 1; i <= m; ++i) {
    const int t = ShellTetra(*this, i);
    const double vol = KernelMesh::CachedTetraMeasure(k, t);
    if (vol < minV) minV = vol;
    if (qualityInUse) {
      const double q = KernelMesh::CachedTetraQualityFromVertices(k, t);
      if (q < minQ) minQ = q;
    }
  }
  double requiredV = o.volumeFactor > 0.0 ? o.volumeFactor * minV : 0.0;
  if (o.volumeFloor > 0.0 && o.volumeFloor > requiredV) {
    requiredV = minV > 0.0 && o.volumeFloor >= minV ? minV : o.volumeFloor;
  }
  if (o.qualityTarget != 0.0 && minQ >= o.qualityTarget) return 0;
  double requiredQ = o.qualityFactor > 0.0 ? o.qualityFactor * minQ : 0.0;
  if (o.qualityFloor > 0.0 && o.qualityFloor > requiredQ) requiredQ = minQ < o.qualityFloor ? minQ : o.qualityFloor;

  // The new tetrahedra, first failure only.
  for (int i = 1; i <= m; ++i) {
    const int r0 = Ring(*this, i), r1 = Ring(*this, i + 1);
    const int tetras[2][4] = {{a, v, r0, r1}, {v, b, r0, r1}};
    bool ok = true;
    for (const auto& t : tetras) {
      const double vol = k.measures.volume(k, t[0], t[1], t[2], t[3]);
      if (vol < requiredV) {
        ok = false;
        break;
      }
      if (qualityInUse && !(k.measures.tetraQuality(k, t[0], t[1], t[2], t[3], vol) > requiredQ)) {
        ok = false;
        break;
      }
    }
    if (!ok) {
      if ((flags & kShellRecordFailures) != 0 && IntList::Append(failedTetras, ShellTetra(*this, i)) == 0) return kNoMemory;
      return 0;
    }
  }

  const int surfaceTriangles = splitSurface ? KernelMesh::CountEdgeTriangles(k, e) : 0;
  if (const int code = ReserveSplitStorage(*this, m, surfaceTriangles); code != 0) return code;
  if (splitSurface) {
    if (const int code = SplitSurfaceEdge(*this, e, v); code != 0) return code;
  }

  // Pair i of the split list is (T1, T2) = (a, v, ri, ri+1), (v, b, ri, ri+1).
  const int first = splitTetras->count + 1;
  for (int j = 0; j < 2 * m; ++j) {
    const int t = KernelMesh::NewTetra(k);
    if (t == 0 || IntList::Append(splitTetras, t) == 0) return kNoMemory;  // reserved above: not reached
  }
  auto t1Of = [&](int i) { return IntList::At(splitTetras, first + 2 * (i - 1)); };
  auto t2Of = [&](int i) { return IntList::At(splitTetras, first + 2 * (i - 1) + 1); };
  auto pairIndex = [&](int i) { return open ? (i >= 1 && i <= m ? i : 0) : (i < 1 ? m : i > m ? 1 : i); };

  for (int i = 1; i <= m; ++i) {
    const int old = ShellTetra(*this, i);
    const int r0 = Ring(*this, i), r1 = Ring(*this, i + 1);
    const int t1 = t1Of(i), t2 = t2Of(i);
    const int next = pairIndex(i + 1), prev = pairIndex(i - 1);
    // Outer neighbours of the old tetrahedron: across (a, ri, ri+1) and (b, ri, ri+1).
    const int outerA = TetraNeighbours(k.mesh, old)[LocalVertexOf(k.mesh, old, b) - 1];
    const int outerB = TetraNeighbours(k.mesh, old)[LocalVertexOf(k.mesh, old, a) - 1];

    const int vertices1[4] = {a, v, r0, r1};
    const int vertices2[4] = {v, b, r0, r1};
    // Face k is opposite local vertex k: T1 sees T2 across (v, ri, ri+1), the outside
    // across (a, ri, ri+1), pair i + 1 across (a, v, ri+1) and pair i - 1 across (a, v, ri);
    // T2 likewise with b.
    const int neighbours1[4] = {t2, outerA, next ? t1Of(next) : 0, prev ? t1Of(prev) : 0};
    const int neighbours2[4] = {outerB, t1, next ? t2Of(next) : 0, prev ? t2Of(prev) : 0};
    for (int j = 0; j < 4; ++j) {
      TetraVertices(k.mesh, t1)[j] = vertices1[j];
      TetraVertices(k.mesh, t2)[j] = vertices2[j];
      TetraNeighbours(k.mesh, t1)[j] = neighbours1[j];
      TetraNeighbours(k.mesh, t2)[j] = neighbours2[j];
    }
    if (const int f = BackFace(k, outerA, old)) TetraNeighbours(k.mesh, outerA)[f - 1] = t1;
    if (const int f = BackFace(k, outerB, old)) TetraNeighbours(k.mesh, outerB)[f - 1] = t2;

    for (const int t : {t1, t2}) {
      KernelMesh::InvalidateTetra(k, t);
      if (mesh.tetraFlags != nullptr) TetraFlags(mesh, t) = TetraFlags(mesh, old);
      if (mesh.tetraDomains != nullptr) TetraDomain(mesh, t) = TetraDomain(mesh, old);
      if (tetraLabel != 0 && mesh.tetraByteMarks != nullptr) TetraByteMark(mesh, t) = static_cast<std::uint8_t>(tetraLabel);
      // Without a tag filter the halves keep the region stamp of the tetrahedron they fill.
      if (mesh.tetraByteStamps != nullptr) {
        TetraByteStamp(mesh, t) = tagFilter != 0 ? static_cast<std::uint8_t>(tagFilter) : TetraByteStamp(mesh, old);
      }
    }
    if (mesh.vertexTetra != nullptr) {
      KernelMesh::SetVertexToTetra(k, t2);
      KernelMesh::SetVertexToTetra(k, t1);  // a, v, ri, ri+1 -> T1; b stays on T2
    }
    TetraVertices(k.mesh, old)[0] = 0;
    ++mesh.deletedTetraCount;
  }

  if (mesh.incidentTetraCounts != nullptr) {
    KernelMesh::SetVertexTetraCount(k, v, 2 * m);
    for (int i = 1; i <= n; ++i) {
      KernelMesh::AddVertexTetraCount(k, RingVertex(*this, i), open && (i == 1 || i == n) ? 1 : 2);
    }
  }
  ClearUntouched(k, a);
  ClearUntouched(k, b);
  ClearUntouched(k, v);
  for (int i = 1; i <= n; ++i) ClearUntouched(k, RingVertex(*this, i));
  *done = 1;
  return 0;
}

}  // namespace kyt::kernel
