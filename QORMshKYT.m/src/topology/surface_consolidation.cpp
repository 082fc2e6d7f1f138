// The surface topology consolidation: after a surface algorithm the topo faces, edges and
// vertices of the mesh are rebuilt so that every topo face is one connected piece of one
// original face, every topo edge one chain of mesh edges between corners, and topo
// vertices sit at the corners.
#include "topology/surface_consolidation.hpp"

#include <algorithm>
#include <new>
#include <set>
#include <unordered_map>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_hash_table.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/geometry/signs.hpp"

namespace kyt::kernel {

namespace {

constexpr int kLeafTableSize = 21;

// The edge of side i (1..3, opposite vertex i) of t, with the side's vertices in order.
// The run changes no edge, triangle or vertex kind, so each side is looked up once. Taken
// inline: most calls only read the table.
[[gnu::always_inline]] inline int SideEdge(SurfaceTopologyRun& run, int t, int i, int* a, int* b) {
  const int* tv = TriangleVertices(run.k.mesh, t);
  *a = tv[kTriangleSides[i][0] - 1];
  *b = tv[kTriangleSides[i][1] - 1];
  // Slots are laid out as 3 * t + (i - 1), so side 2 of triangle 4 is entry 13. The reference lets
  // the lookup below store its result in place. A stored 0 (no edge) is not negative, so a missing
  // edge is not looked up again either.
  int& e = run.sideEdges[3 * static_cast<std::size_t>(t) + static_cast<std::size_t>(i - 1)];
  if (e < 0) e = KernelMesh::FindEdgeOfSurfaceVertices(run.k, *a, *b);
  return e;
}

// +1 when the side a -> b runs from e's first vertex to its second, -1 otherwise.
int SideOrientation(const Kernel& k, int e, int a) { return EdgeVertices(k.mesh, e)[0] == a ? 1 : -1; }

// The edges at v, in the order of v's list.
template <class Fn>
void ForEachVertexEdge(const Kernel& k, int v, Fn&& fn) {
  const OwnerLists& l = k.mesh.vertexEdges;
  // Heads are indexed by the vertex id itself, while list entries are 1-based and stored at entry
  // - 1, with 0 ending the list. An unbuilt list or an id out of range gives no calls at all.
  if (l.heads == nullptr || v < 1 || v > k.mesh.vertexCount) return;
  for (int entry = l.heads[v]; entry != 0; entry = l.next[entry - 1]) {
    // Returning false from fn ends the walk early. The link to the next entry is read after fn
    // returns, so fn must not relink the list.
    if (!fn(l.values[entry - 1])) return;
  }
}

// The triangles on e's list, in order: the list walked in place, as the n-th entry of
// KernelMesh::GetEdgeTriangle is found by walking it from the head.
template <class Fn>
void ForEachEdgeTriangle(const Kernel& k, int e, Fn&& fn) {
  const OwnerLists& l = k.mesh.edgeTriangles;
  if (l.heads == nullptr || e < 1 || e > k.mesh.edgeCount) return;
  for (int entry = l.heads[e]; entry != 0; entry = l.next[entry - 1]) fn(l.values[entry - 1]);
}

bool IsLiveSurfaceVertex(const Kernel& k, int v) {
  return !KernelMesh::IsVertexDeleted(k, v) && KernelMesh::VertexKind(k, v) == kKindSurface;
}

// An int table of 21 buckets and entries.
IntHashTable LeafTable() { return IntHashTable(kLeafTableSize, kLeafTableSize); }

bool Contains(const KeyTable1& table, int key) { return KeyTable1::Find(&table, &key) != 0; }

int FaceCount(const Kernel& k) { return static_cast<int>(k.topology.topoFaces.size()); }
int EdgeCount(const Kernel& k) { return static_cast<int>(k.topology.topoEdges.size()); }
int VertexCount(const Kernel& k) { return static_cast<int>(k.topology.topoVertices.size()); }

// The faces of e's triangles (0 for a triangle without one), sorted, once each, into
// `faces` (a caller's buffer, reused across edges).
const std::vector<int>& EdgeFaces(const Kernel& k, int e, std::vector<int>& faces) {
  faces.clear();
  ForEachEdgeTriangle(k, e, [&](int t) { faces.push_back(KernelMesh::GetTriangleTopoFace(k, t)); });
  // Sorting makes the result comparable as a set: triangles on faces 5, 0, 5 give {0, 5}. What is
  // returned is the caller's buffer, so comparing two edges takes two buffers.
  std::sort(faces.begin(), faces.end());
  faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
  return faces;
}

// A new stamp of the triangle (edge) marks, which the callers requested.
int NewTriangleStamp(Kernel& k) {
  // A triangle counts as marked when its mark equals the current stamp, so asking for a new stamp
  // stands in for clearing the marks. A stamp held by a caller goes stale for its purpose once the
  // marks are used under another one.
  CheckLegacyError(k, KernelMesh::RequestFaceMarks(k));
  return k.mesh.triangleStamp;
}
int NewEdgeStamp(Kernel& k) {
  CheckLegacyError(k, KernelMesh::RequestEdgeMarks(k));
  return k.mesh.edgeStamp;
}

// The working lists of one fan walk, kept by a caller that walks many fans.
struct FanScratch {
  std::vector<int> members;              // the fan's triangles, sorted, once each
  std::vector<char> reached;             // by position in members
  // Triangles already claimed whose sides have not been crossed yet, used as a stack.
  std::vector<int> front;
  std::vector<std::pair<int, int>> sides;  // other end w -> the edge {v, w}, as found
};

// The walk of a fan from its member `first` (already claimed) across the sides at v:
// `sideEdge(t, i, a, b)` gives the edge of side i = (a, b) of t (0: none), `claim(t)`
// takes a member not reached yet (true) and refuses anything else. The number reached.
template <class SideEdgeOf, class Claim>
std::size_t WalkFan(const Kernel& k, int v, int first, FanScratch& s, SideEdgeOf&& sideEdge, Claim&& claim) {
  // Starts at 1 because the caller claimed `first` before the call. If it had not, the walk could
  // claim it a second time and count it twice.
  std::size_t count = 1;
  s.front.assign(1, first);
  while (!s.front.empty()) {
    const int t = s.front.back();
    s.front.pop_back();
    const int* tv = TriangleVertices(k.mesh, t);
    for (int i = 1; i <= 3; ++i) {
      const int a = tv[kTriangleSides[i][0] - 1];
      const int b = tv[kTriangleSides[i][1] - 1];
      // Sides that do not end at v are skipped, which keeps the walk turning around v instead of
      // spreading over the surface.
      if (a != v && b != v) continue;
      const int e = sideEdge(t, i, a, b);
      if (e == 0) continue;
      // Every triangle on the edge is offered, t included, and t is refused because it is already
      // claimed. On an edge with three or more triangles the walk therefore reaches all the
      // accepted ones, not just one neighbour.
      ForEachEdgeTriangle(k, e, [&](int t2) {
        if (!claim(t2)) return;
        ++count;
        s.front.push_back(t2);
      });
    }
  }
  return count;
}

// The fan walk of the two fan predicates: the triangles at v that `counts` accepts.
// A fan holds a few triangles, so its members are a sorted id list with one reached flag
// each; the answer does not depend on the order of the walk. The edge of a side {v, w} is
// looked up once per w (the edge hash is symmetric in its two ends).
template <class Accept>
bool FanConnected(Kernel& k, int v, Accept&& counts, FanScratch& s) {
  std::vector<int>& members = s.members;
  members.clear();
  int first = 0;
  ForEachVertexEdge(k, v, [&](int e) {
    ForEachEdgeTriangle(k, e, [&](int t) {
      if (t == 0 || !counts(t)) return;
      if (first == 0) first = t;
      // A triangle usually arrives twice, through each of its two edges at v, which is why the
      // list is made unique below before its size is compared with the walk's count.
      members.push_back(t);
    });
    return true;
  });
  if (members.empty()) return true;
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());
  const auto slot = [&](int t) -> std::ptrdiff_t {
    // Up to 32 members are scanned in order and larger fans use a binary search. Both rely on the
    // list being final here, since the position found also indexes the reached flags.
    if (members.size() <= 32) {
      const auto it = std::find(members.begin(), members.end(), t);
      return it != members.end() ? it - members.begin() : -1;
    }
    const auto it = std::lower_bound(members.begin(), members.end(), t);
    return it != members.end() && *it == t ? it - members.begin() : -1;
  };
  s.sides.clear();
  const auto sideEdge = [&](int, int, int a, int b) {
    const int w = a == v ? b : a;
    // Two neighbouring triangles ask for the same edge {v, w}, so the second request is answered
    // from this list. A result of 0 is kept as well and stops a repeated failed lookup.
    for (const auto& [end, e] : s.sides) {
      if (end == w) return e;
    }
    const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, a, b);
    s.sides.emplace_back(w, e);
    return e;
  };
  s.reached.assign(members.size(), 0);
  const std::ptrdiff_t start = slot(first);  // first is a member
  if (start < 0) return false;
  s.reached[static_cast<std::size_t>(start)] = 1;
  const std::size_t count = WalkFan(k, v, first, s, sideEdge, [&](int t) {
    const std::ptrdiff_t at = slot(t);
    if (at < 0 || s.reached[static_cast<std::size_t>(at)] != 0) return false;
    s.reached[static_cast<std::size_t>(at)] = 1;
    return true;
  });
  // With six members split into groups of four and two around v, the walk from the first group
  // counts 4, and 4 != 6 reports the fan as not connected.
  return count == members.size();
}

// FanConnected over every triangle at v within a run: the sides' edges come from the
// run's table, and two fresh triangle stamps tell the members apart instead of a sorted
// list: `member` on a member not reached yet, `reached` on one reached. The members, the
// first of them and the walk are those of FanConnected, so the answer is too.
bool RunFanConnected(SurfaceTopologyRun& run, int v, FanScratch& s) {
  Kernel& k = run.k;
  MeshStore& m = k.mesh;
  const int triangles = m.triangleCount;
  // Taken before any mark is set: a restart of the stamps at the second leaves both apart.
  const int member = NewTriangleStamp(k);
  const int reached = NewTriangleStamp(k);
  int first = 0;
  std::size_t members = 0;
  bool inRange = true;
  ForEachVertexEdge(k, v, [&](int e) {
    ForEachEdgeTriangle(k, e, [&](int t) {
      if (t == 0) return;
      // The marks are indexed by triangle id, so an id outside 1..triangleCount cannot be marked.
      // The gathering stops and the sorted-list walk, which needs no marks, gives the answer
      // instead.
      if (t < 0 || t > triangles) {
        inRange = false;
        return;
      }
      int& mark = TriangleMark(m, t);
      // Already counted through its other edge at v. Without this test `members` would be about
      // twice what the walk can reach.
      if (mark == member) return;
      mark = member;
      if (first == 0) first = t;
      ++members;
    });
    return inRange;
  });
  if (!inRange) return FanConnected(k, v, [](int) { return true; }, s);
  if (members == 0) return true;
  // Moving `first` from `member` to `reached` is the claim WalkFan expects to have been made
  // before it starts.
  TriangleMark(m, first) = reached;
  const auto sideEdge = [&](int t, int i, int, int) {
    int a = 0, b = 0;
    return SideEdge(run, t, i, &a, &b);
  };
  const std::size_t count = WalkFan(k, v, first, s, sideEdge, [&](int t) {
    // One comparison refuses both a triangle that is not at v and one already reached, because
    // neither carries the `member` stamp any more.
    if (t < 1 || t > triangles || TriangleMark(m, t) != member) return false;
    TriangleMark(m, t) = reached;
    return true;
  });
  return count == members;
}

// Tallies for the closing log lines. The first three count the pieces, chains and vertices given a
// record. Merged ones held a valid record other than their seed's, and filtered ones lost a valid
// record without getting a new one.
struct Counts {
  int faces = 0, edges = 0, vertices = 0;
  int mergedTriangles = 0, mergedEdges = 0, filteredEdges = 0, filteredVertices = 0;
};

// Per valid record id (1-based), how many live entities carry it.
std::vector<int> CountOnRecords(int records, int entities, auto&& live, auto&& record) {
  std::vector<int> counts(static_cast<std::size_t>(records) + 1, 0);
  for (int x = 1; x <= entities; ++x) {
    if (!live(x)) continue;
    const int r = record(x);
    // Entities with record 0 or an index out of range are left out, so callers must check validity
    // before they decrement an entry.
    if (r >= 1 && r <= records) ++counts[r];
  }
  return counts;
}

// Reads the topo records before the later steps rewrite them, as the original and initialization
// sets must describe the input. The singular vertices come last because their test looks up the
// special edges.
void BuildWorkingSets(SurfaceTopologyRun& run) {
  Kernel& k = run.k;
  const MeshStore& m = k.mesh;
  for (int e = 1; e <= m.edgeCount; ++e) {
    if (KernelMesh::IsEdgeDeleted(k, e)) continue;
    const int g = KernelMesh::GetEdgeTopoEdge(k, e);
    if (!TopoModel::IsValidTopoEdgeIndex(k, g)) continue;
    if (TopoModel::IsTopoEdgeOriginal(k, g)) run.originalEdges.insert(e);
    if (TopoModel::IsTopoEdgeInfinite(k, g)) run.initializationEdges.insert(e);
  }
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!IsLiveSurfaceVertex(k, v)) continue;
    const int w = KernelMesh::GetVertexTopoVertex(k, v);
    if (TopoModel::IsValidTopoVertexIndex(k, w) && TopoModel::IsTopoVertexOriginal(k, w)) run.originalVertices.insert(v);
  }
  for (int e = 1; e <= m.edgeCount; ++e) {
    // Any count other than two makes an edge special: one triangle at a border, three or more
    // where sheets meet, or none at all. Face growth later relies on an edge outside this set
    // having exactly two triangles.
    if (KernelMesh::IsEdgeDeleted(k, e) || KernelMesh::CountEdgeTriangles(k, e) == 2) continue;
    run.specialEdges.insert(e);
    run.specialVertices.insert(EdgeVertices(k.mesh, e)[0]);
    run.specialVertices.insert(EdgeVertices(k.mesh, e)[1]);
  }
  FanScratch fan;
  std::vector<int> triangles;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!IsLiveSurfaceVertex(k, v)) continue;
    triangles.clear();
    ForEachVertexEdge(k, v, [&](int e) {
      if (run.specialEdges.contains(e)) triangles.push_back(KernelMesh::CountEdgeTriangles(k, e));
      return true;
    });
    const std::size_t n = triangles.size();
    // Special edges at v with counts {1, 1} are an ordinary border and {3, 3} an ordinary junction
    // line, so neither is singular here. A single one, {1, 3}, or three and more make v singular.
    bool singular = n == 1 || n >= 3 || (n == 2 && triangles[0] != triangles[1]);
    // Matching counts do not rule out two fans that touch just at v, so the fan walk decides what
    // is left. The setting turns this walk off, and such vertices then stay out of the singular
    // set.
    if (!singular && !run.nonOrientableFanWithoutVertex) {
      singular = !RunFanConnected(run, v, fan);
    }
    if (singular) run.singularVertices.insert(v);
  }
}

// Two passes cover each live triangle once. The first seeds from triangles on original faces that
// are not artificial, so these claim their neighbours before artificial or missing faces do; the
// second seeds from whatever is left.
void ConsolidateFaces(SurfaceTopologyRun& run, Counts& c) {
  Kernel& k = run.k;
  const MeshStore& m = k.mesh;
  const auto live = [&](int t) { return !KernelMesh::IsTriangleDeleted(k, t); };
  // From here on counts[f] is the number of live triangles that carry f and have not been placed
  // in a piece yet.
  std::vector<int> counts = CountOnRecords(FaceCount(k), m.triangleCount, live,
                                           [&](int t) { return KernelMesh::GetTriangleTopoFace(k, t); });
  for (int pass = 1; pass <= 2; ++pass) {
    for (int t = 1; t <= m.triangleCount; ++t) {
      if (!live(t) || run.triangleDone[t]) continue;
      int f = KernelMesh::GetTriangleTopoFace(k, t);
      const bool valid = TopoModel::IsValidTopoFaceIndex(k, f);
      if (pass == 1 && !(valid && !TopoModel::IsTopoFaceArtificial(k, f) && TopoModel::IsTopoFaceOriginal(k, f))) continue;
      // An unusable index becomes 0, which starts the growth with no real faces to match and makes
      // the piece get a new empty record.
      if (!valid) f = 0;
      ++c.faces;
      const std::vector<std::pair<int, int>> piece = TopoModel::GrowSurfaceFace(run, t, 1, f);
      for (const auto& [pt, sign] : piece) {
        const int fp = KernelMesh::GetTriangleTopoFace(k, pt);
        if (!TopoModel::IsValidTopoFaceIndex(k, fp)) continue;
        // Must run for the whole piece before the new face is chosen, since that choice asks
        // whether triangles with f remain elsewhere. The triangles of a piece are not done yet, so
        // fp is still an index from before the run and lies within counts.
        --counts[fp];
        if (fp != f) ++c.mergedTriangles;
      }
      // The last piece to carry f keeps its record and earlier ones get a new parent of it. If
      // face 7 has 10 triangles in pieces of 6 and 4, the first leaves counts[7] at 4 and gets a
      // parent, the second leaves 0 and keeps 7.
      const int face = f == 0 ? TopoModel::NewEmptyTopoFace(k) : counts[f] == 0 ? f : TopoModel::NewParentTopoFace(k, f);
      for (const auto& [pt, sign] : piece) {
        KernelMesh::SetTriangleTopoFace(k, pt, face);
        run.triangleDone[pt] = true;
      }
      // Marks the record as final for this run; GrowSurfaceFace does not grow into a triangle
      // whose face carries this flag.
      TopoModel::Face(k, face)->inserted = true;
    }
  }
}

// Needs the faces that ConsolidateFaces has just assigned. Corners are searched after the feature
// edges because the candidate test reads that set.
void FindFeaturesAndCorners(SurfaceTopologyRun& run) {
  Kernel& k = run.k;
  const MeshStore& m = k.mesh;
  std::vector<int> faces, others;
  for (int e = 1; e <= m.edgeCount; ++e) {
    if (KernelMesh::IsEdgeDeleted(k, e)) continue;
    const int n = KernelMesh::CountEdgeTriangles(k, e);
    // An edge without triangles separates no faces. It is a special edge already and so stays a
    // candidate without being a feature.
    if (n == 0) continue;
    const std::size_t count = EdgeFaces(k, e, faces).size();
    // Two triangles on face 3 give one face and n = 2, so the edge lies inside the face. Faces 3
    // and 4 make it a feature, and so does a lone triangle on face 3.
    if (count >= 2 || (count == 1 && n != 2)) run.featureEdges.insert(e);
  }
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (KernelMesh::IsVertexDeleted(k, v)) continue;
    int candidates[3] = {0, 0, 0};
    int n = 0;
    ForEachVertexEdge(k, v, [&](int e) {
      if (KernelMesh::IsEdgeDeleted(k, e) || !TopoModel::IsSurfaceTopoEdgeCandidate(run, e)) return true;
      candidates[n++] = e;
      // Three candidates already settle that v is a corner, so the walk stops there and the array
      // of three cannot overflow.
      return n < 3;
    });
    // Two candidate edges continue each other when they border the same faces. Edges with {3, 4}
    // and {3, 5} meet at a corner although there are just two of them. No candidates means no
    // corner.
    if (n == 1 || n == 3 || (n == 2 && EdgeFaces(k, candidates[0], faces) != EdgeFaces(k, candidates[1], others))) {
      run.cornerVertices.insert(v);
    }
  }
}

// Runs once features and corners are known, since both decide where a chain may go. Seeds are
// taken in four passes: original edges at a special end, other original edges, the remaining edges
// at a special end, then the rest, such as loops without any special end.
void ConsolidateEdges(SurfaceTopologyRun& run, Counts& c) {
  Kernel& k = run.k;
  const MeshStore& m = k.mesh;
  const auto live = [&](int e) { return !KernelMesh::IsEdgeDeleted(k, e); };
  std::vector<int> counts =
      CountOnRecords(EdgeCount(k), m.edgeCount, live, [&](int e) { return KernelMesh::GetEdgeTopoEdge(k, e); });
  const auto specialEnd = [&](int e) {
    return run.IsSpecialEnd(EdgeVertices(k.mesh, e)[0]) || run.IsSpecialEnd(EdgeVertices(k.mesh, e)[1]);
  };
  for (int pass = 1; pass <= 4; ++pass) {
    for (int e = 1; e <= m.edgeCount; ++e) {
      if (!live(e) || run.edgeDone[e]) continue;
      int g = KernelMesh::GetEdgeTopoEdge(k, e);
      const bool valid = TopoModel::IsValidTopoEdgeIndex(k, g);
      if (!TopoModel::IsSurfaceTopoEdgeCandidate(run, e)) {
        if (valid) {
          // The edge gives up its record, so it must leave the count too. Otherwise counts[g]
          // could not fall to 0 and the last chain of g would get a parent record instead of
          // keeping g.
          --counts[g];
          ++c.filteredEdges;
        }
        KernelMesh::SetEdgeTopoEdge(k, e, 0);
        run.edgeDone[e] = true;
        continue;
      }
      const bool original = valid && TopoModel::IsTopoEdgeOriginal(k, g);
      const bool seeds = pass == 1 ? original && specialEnd(e) : pass == 2 ? original : pass == 3 ? specialEnd(e) : true;
      if (!seeds) continue;
      if (!valid) g = 0;
      ++c.edges;
      std::vector<int> chain{e};
      TopoModel::GrowTopoEdgeChain(run, chain, g);
      // The same accounting as for faces: the chain leaves the counts first, then the record is
      // chosen. The chain is already cut to its final length here, so edges dropped from a closed
      // loop still count for g.
      for (int ce : chain) {
        const int gc = KernelMesh::GetEdgeTopoEdge(k, ce);
        if (!TopoModel::IsValidTopoEdgeIndex(k, gc)) continue;
        --counts[gc];
        if (gc != g) ++c.mergedEdges;
      }
      const int edge = g == 0 ? TopoModel::NewEmptyTopoEdge(k) : counts[g] == 0 ? g : TopoModel::NewParentTopoEdge(k, g);
      for (int ce : chain) {
        KernelMesh::SetEdgeTopoEdge(k, ce, edge);
        run.edgeDone[ce] = true;
      }
      TopoModel::Edge(k, edge)->inserted = true;
    }
  }
}

// Corners that appear only after the edges have their records: places where two chains meet
// although the faces on both sides agree, such as the cuts made in a closed loop. It has to run
// before ConsolidateVertices, which reads the corner set.
void AddChainCorners(SurfaceTopologyRun& run) {
  Kernel& k = run.k;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    if (!IsLiveSurfaceVertex(k, v) || run.cornerVertices.contains(v)) continue;
    std::vector<int> carried;
    ForEachVertexEdge(k, v, [&](int e) {
      const int g = KernelMesh::GetEdgeTopoEdge(k, e);
      if (!KernelMesh::IsEdgeDeleted(k, e) && TopoModel::IsValidTopoEdgeIndex(k, g)) carried.push_back(g);
      return true;
    });
    // Two edges with the same record, {5, 5}, are the inside of a chain. {5}, {5, 6} and {5, 5, 5}
    // are corners, and a vertex with no topo edge is left alone.
    if (!carried.empty() && !(carried.size() == 2 && carried[0] == carried[1])) run.cornerVertices.insert(v);
  }
}

void ConsolidateVertices(SurfaceTopologyRun& run, Counts& c) {
  Kernel& k = run.k;
  const MeshStore& m = k.mesh;
  const auto live = [&](int v) { return !KernelMesh::IsVertexDeleted(k, v); };
  std::vector<int> counts = CountOnRecords(VertexCount(k), m.vertexCount, live, [&](int v) {
    const int w = KernelMesh::GetVertexTopoVertex(k, v);
    // A vertex whose record is already inserted counts as 0, matching the loop below, which leaves
    // such a vertex as it is and does not decrement for it.
    return TopoModel::IsValidTopoVertexIndex(k, w) && !TopoModel::Vertex(k, w)->inserted ? w : 0;
  });
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!live(v)) continue;
    int w = KernelMesh::GetVertexTopoVertex(k, v);
    const bool valid = TopoModel::IsValidTopoVertexIndex(k, w);
    if (valid && TopoModel::Vertex(k, w)->inserted) continue;
    if (!valid) w = 0;
    // Vertices that are neither original, singular nor corners lose their record, and the count
    // drops so that a special vertex sharing it may still keep it.
    if (!run.IsSpecialEnd(v)) {
      if (w != 0) {
        ++c.filteredVertices;
        --counts[w];
      }
      KernelMesh::SetVertexTopoVertex(k, v, 0);
      continue;
    }
    ++c.vertices;
    if (w != 0) --counts[w];
    // Each special vertex ends with a record of its own. If two of them carry record 4, the first
    // leaves counts[4] at 1 and gets a new parent, the second leaves 0 and keeps 4.
    const int vertex = w == 0 ? TopoModel::NewEmptyTopoVertex(k) : counts[w] == 0 ? w : TopoModel::NewParentTopoVertex(k, w);
    KernelMesh::SetVertexTopoVertex(k, v, vertex);
    TopoModel::Vertex(k, vertex)->inserted = true;
  }
}

// The relative orientation of t2 to t across the side a -> b of t: +1 when t2 runs
// through it b -> a (consistently), -1 when a -> b.
int RelativeOrientation(const Kernel& k, int t2, int a, int b) {
  const int* tv = TriangleVertices(k.mesh, t2);
  for (int i = 0; i < 3; ++i) {
    // For t = (1, 2, 3) and the side 1 -> 2, a neighbour (2, 1, 4) runs 2 -> 1 and gives +1, while
    // (1, 2, 4) gives -1. A triangle without the side would also give -1, so t2 must come from
    // that side's edge.
    if (tv[i] == b && tv[(i + 1) % 3] == a) return kernel::kPositiveSign;
  }
  return kernel::kNegativeSign;
}

void AddSides(SurfaceTopologyRun& run, int t, int sign) {
  for (int i = 1; i <= 3; ++i) {
    int a = 0, b = 0;
    const int e = SideEdge(run, t, i, &a, &b);
    // Two consistently oriented neighbours run through their edge in opposite directions, so their
    // terms +1 and -1 cancel to 0. Side edges that are not found take no part.
    if (e != 0) run.orientation.Add(e, SideOrientation(run.k, e, a) * sign);
  }
}

// The manifold check of a piece: excludes, one at a time, the last appended piece
// triangle at a vertex that is not regular inside the piece. Whether one was excluded.
bool ExcludeAtIrregularVertices(SurfaceTopologyRun& run, const std::vector<std::pair<int, int>>& piece,
                                std::unordered_set<int>& excluded) {
  Kernel& k = run.k;
  std::unordered_map<int, int> vertexTriangles, vertexEdges;
  std::unordered_map<long long, int> edgeTriangles;
  std::unordered_set<int> inside;
  // An ordered set, so the smallest vertex id is handled first and the excluded triangles do not
  // depend on hash order.
  std::set<int> work;
  // The smaller id goes into the high 32 bits, which gives a side the same key in both directions:
  // (7, 3) and (3, 7) both pack 3 above 7.
  const auto key = [](int a, int b) { return (static_cast<long long>(std::min(a, b)) << 32) | std::max(a, b); };
  for (const auto& [t, sign] : piece) {
    inside.insert(t);
    const int* tv = TriangleVertices(k.mesh, t);
    for (int j = 0; j < 3; ++j) {
      ++vertexTriangles[tv[j]];
      work.insert(tv[j]);
    }
    for (int i = 1; i <= 3; ++i) {
      const int a = tv[kTriangleSides[i][0] - 1], b = tv[kTriangleSides[i][1] - 1];
      // An edge counts at its two ends when its first triangle brings it, so vertexEdges holds the
      // distinct edges of the piece at each vertex.
      if (edgeTriangles[key(a, b)]++ == 0) ++vertexEdges[a], ++vertexEdges[b];
    }
  }
  bool any = false;
  while (!work.empty()) {
    const int v = *work.begin();
    work.erase(work.begin());
    const int tris = vertexTriangles[v], edges = vertexEdges[v];
    if (tris == 0) continue;
    // A closed fan has as many edges as triangles and an open one has one more: 6 and 6 inside, 4
    // and 3 at a border. Two open fans of two triangles touching at v have 6 edges for 4 triangles
    // and fail.
    bool regular = edges == tris || edges == tris + 1;
    // The count alone can be fooled, as one closed and one open fan together also give one edge
    // more than triangles. At singular and special vertices the fan is therefore walked as well.
    if (regular && (run.singularVertices.contains(v) || run.specialVertices.contains(v))) {
      regular = KernelMesh::IsTriangleFanConnectedWithin(k, v, inside, excluded);
    }
    if (regular) continue;
    int last = 0;
    // Runs from the last triangle down to index 1. Index 0 is the seed and is not excluded, so the
    // next growth can start from it.
    for (std::size_t i = piece.size(); i-- > 1;) {
      const int t = piece[i].first;
      if (excluded.contains(t)) continue;
      const int* tv = TriangleVertices(k.mesh, t);
      if (tv[0] == v || tv[1] == v || tv[2] == v) {
        last = t;
        break;
      }
    }
    if (last == 0) throw KernelException("Internal error");
    excluded.insert(last);
    any = true;
    const int* tv = TriangleVertices(k.mesh, last);
    for (int j = 0; j < 3; ++j) {
      // Removing a triangle changes the fans at its three corners, so those that still have
      // triangles are checked again, even if they passed before.
      if (--vertexTriangles[tv[j]] > 0) work.insert(tv[j]);
    }
    for (int i = 1; i <= 3; ++i) {
      const int a = tv[kTriangleSides[i][0] - 1], b = tv[kTriangleSides[i][1] - 1];
      if (--edgeTriangles[key(a, b)] == 0) --vertexEdges[a], --vertexEdges[b];
    }
  }
  return any;
}

}  // namespace

SurfaceTopologyRun::SurfaceTopologyRun(Kernel& kernel)
    : k(kernel),
      internalMissingEntities(kernel.mesh.options.topologyInternalMissingEntities != 0),
      nonOrientableFaces(kernel.mesh.options.topologyNonOrientableFaces != 0),
      nonManifoldVertexInFace(kernel.mesh.options.topologyNonManifoldVertexInFace != 0),
      nonOrientableFanWithoutVertex(kernel.mesh.options.topologyNonOrientableFanWithoutVertex != 0),
      closedEdges(kernel.mesh.options.topologyClosedEdges != 0),
      triangleDone(static_cast<std::size_t>(kernel.mesh.triangleCount) + 1, false),
      edgeDone(static_cast<std::size_t>(kernel.mesh.edgeCount) + 1, false),
      sideEdges(3 * (static_cast<std::size_t>(kernel.mesh.triangleCount) + 1), -1) {
  // Ids start at 1, so each table has one entry more than the mesh has entities. The sizes are
  // those of the mesh at this moment, and the run has to be built after any step that adds
  // triangles or edges.
  const std::size_t edges = static_cast<std::size_t>(kernel.mesh.edgeCount) + 1;
  const std::size_t vertices = static_cast<std::size_t>(kernel.mesh.vertexCount) + 1;
  for (IdSet* set : {&originalEdges, &initializationEdges, &specialEdges, &featureEdges}) set->in.assign(edges, 0);
  for (IdSet* set : {&originalVertices, &specialVertices, &singularVertices, &cornerVertices}) {
    set->in.assign(vertices, 0);
  }
}

bool KernelMesh::IsTriangleFanConnected(Kernel& k, int v) {
  FanScratch scratch;
  return FanConnected(k, v, [](int) { return true; }, scratch);
}

bool KernelMesh::IsTriangleFanConnectedWithin(Kernel& k, int v, const std::unordered_set<int>& inside,
                                              const std::unordered_set<int>& outside) {
  FanScratch scratch;
  return FanConnected(k, v, [&](int t) { return inside.contains(t) && !outside.contains(t); }, scratch);
}

// The answer depends on how far the run has come: before FindFeaturesAndCorners the feature set is
// empty. Initialization edges qualify only when internal missing entities are switched on.
bool TopoModel::IsSurfaceTopoEdgeCandidate(const SurfaceTopologyRun& run, int e) {
  return run.originalEdges.contains(e) || run.specialEdges.contains(e) || run.featureEdges.contains(e) ||
         (run.internalMissingEntities && run.initializationEdges.contains(e));
}

void TopoModel::CollectRealTopoFaces(const Kernel& k, int f, KeyTable1& table) {
  const TopoRecord* r = Face(k, f);
  if (r == nullptr) return;
  // A face is real when it has an original id or is flagged implicit. The record's parts are
  // visited in either case, and a face reached by several paths is entered once. The recursion
  // ends only if the parts form no cycle.
  if (r->originalId > 0 || r->flags[kFaceImplicit] != 0) IntHashTable::FindOrInsert(table, f);
  for (int p : r->parts) CollectRealTopoFaces(k, p, table);
}

bool TopoModel::CollectRealTopoFacesWithin(const Kernel& k, int f, const KeyTable1& allowed, KeyTable1& table) {
  const TopoRecord* r = Face(k, f);
  if (r == nullptr) return true;
  if (r->originalId > 0 || r->flags[kFaceImplicit] != 0) {
    // Stops at the first real face that is not allowed, leaving the table partly filled. The table
    // means something only after a true result and has to be cleared before the next use.
    if (!Contains(allowed, f)) return false;
    IntHashTable::FindOrInsert(table, f);
  }
  for (int p : r->parts) {
    if (!CollectRealTopoFacesWithin(k, p, allowed, table)) return false;
  }
  return true;
}

void TopoModel::CollectOriginalTopoEdges(const Kernel& k, int g, KeyTable1& table) {
  const TopoRecord* r = Edge(k, g);
  if (r == nullptr) return;
  if (r->originalId > 0) IntHashTable::FindOrInsert(table, g);
  for (int p : r->parts) CollectOriginalTopoEdges(k, p, table);
}

bool TopoModel::CollectOriginalTopoEdgesWithin(const Kernel& k, int g, const KeyTable1& allowed, KeyTable1& table) {
  const TopoRecord* r = Edge(k, g);
  if (r == nullptr) return true;
  if (r->originalId > 0) {
    if (!Contains(allowed, g)) return false;
    IntHashTable::FindOrInsert(table, g);
  }
  for (int p : r->parts) {
    if (!CollectOriginalTopoEdgesWithin(k, p, allowed, table)) return false;
  }
  return true;
}

bool TopoModel::HasSameOriginalTopoEdges(const Kernel& k, int g2, const KeyTable1& leaves, KeyTable1& work) {
  KeyTable1::Clear(&work);
  // Being within `leaves` and having the same number of entries means the sets are equal. For
  // leaves {2, 5}, an edge with {2, 5} matches, {2} fails on the count and {2, 9} fails on the
  // membership.
  return CollectOriginalTopoEdgesWithin(k, g2, leaves, work) && work.count == leaves.count;
}

bool TopoModel::HasOrientationConflict(SurfaceTopologyRun& run, int t2, int s2) {
  for (int i = 1; i <= 3; ++i) {
    int a = 0, b = 0;
    const int e = SideEdge(run, t2, i, &a, &b);
    if (e == 0) continue;
    const int* sum = run.orientation.Find(e);
    if (sum == nullptr) continue;
    // The new side must cancel what is on the edge. With a sum of +1 and a side running against
    // the edge, s2 = +1 fits and s2 = -1 conflicts. An edge already back at 0 has both its sides
    // and refuses a third.
    if (*sum == -s2 * SideOrientation(run.k, e, a)) continue;
    if (!run.specialEdges.contains(e)) run.conflictAvoided = true;
    return true;
  }
  return false;
}

// Grows a piece breadth first from the seed and gives each triangle with its sign relative to the
// seed. Unless vertices that are not manifold are permitted, the piece is then checked, and a
// failed check discards it and grows again without the excluded triangles.
std::vector<std::pair<int, int>> TopoModel::GrowSurfaceFace(SurfaceTopologyRun& run, int seed, int sign, int f) {
  Kernel& k = run.k;
  IntHashTable allowed = LeafTable();
  if (IsValidTopoFaceIndex(k, f)) CollectRealTopoFaces(k, f, allowed);
  IntHashTable leaves = LeafTable();
  std::unordered_set<int> excluded;
  for (;;) {
    // Each attempt starts from nothing: the new stamp drops the marks of the previous piece and
    // the orientation sums are cleared. `excluded` is what carries over.
    const int stamp = NewTriangleStamp(k);
    std::vector<std::pair<int, int>> piece{{seed, sign}};
    TriangleMark(k.mesh, seed) = stamp;
    run.orientation.Clear();
    AddSides(run, seed, sign);
    for (std::size_t i = 0; i < piece.size(); ++i) {
      // Taken by value because emplace_back below may move the storage of the piece while t and s
      // are still in use.
      const auto [t, s] = piece[i];
      const int ft = KernelMesh::GetTriangleTopoFace(k, t);
      for (int side = 1; side <= 3; ++side) {
        int a = 0, b = 0;
        const int e = SideEdge(run, t, side, &a, &b);
        // Special, initialization and original edges bound a face, so growth does not cross them.
        // As special edges are out, e has two triangles and the one that is not t is the
        // neighbour.
        if (e == 0 || run.specialEdges.contains(e) || run.initializationEdges.contains(e) || run.originalEdges.contains(e)) {
          continue;
        }
        int t2 = KernelMesh::GetEdgeTriangle(k, e, 1);
        if (t2 == t) t2 = KernelMesh::GetEdgeTriangle(k, e, 2);
        if (t2 == 0 || TriangleMark(k.mesh, t2) == stamp || run.triangleDone[t2] || excluded.contains(t2)) continue;
        const int f2 = KernelMesh::GetTriangleTopoFace(k, t2);
        const bool valid2 = IsValidTopoFaceIndex(k, f2);
        if (valid2 && Face(k, f2)->inserted) continue;
        if (valid2 && f2 != ft && !IsTopoFaceArtificial(k, f2)) {
          KeyTable1::Clear(&leaves);
          // A neighbour on another face that is not artificial joins only if it stands for exactly
          // the real faces of f. Neighbours without a valid face, on an artificial one or on the
          // same face as t skip this test.
          if (!CollectRealTopoFacesWithin(k, f2, allowed, leaves) || leaves.count != allowed.count) continue;
        }
        // Signs multiply along the way from the seed: if t has -1 and t2 runs against it, t2 gets
        // +1.
        const int s2 = s * RelativeOrientation(k, t2, a, b);
        if (!run.nonOrientableFaces && HasOrientationConflict(run, t2, s2)) continue;
        piece.emplace_back(t2, s2);
        TriangleMark(k.mesh, t2) = stamp;
        AddSides(run, t2, s2);
      }
    }
    // A failed check has added at least one triangle to `excluded`, so the attempts are finite; at
    // worst the seed remains alone, which is regular.
    if (run.nonManifoldVertexInFace || !ExcludeAtIrregularVertices(run, piece, excluded)) return piece;
  }
}

void TopoModel::GrowTopoEdgeChain(SurfaceTopologyRun& run, std::vector<int>& chain, int g) {
  Kernel& k = run.k;
  const int stamp = NewEdgeStamp(k);
  // Number of chain edges at each vertex. A count of 1 is an open end of the chain, and 2 means
  // the chain already passes through.
  std::unordered_map<int, int> ends;
  IntHashTable leaves = LeafTable();
  IntHashTable work = LeafTable();
  const bool valid = IsValidTopoEdgeIndex(k, g);
  if (valid) CollectOriginalTopoEdges(k, g, leaves);
  for (int e : chain) {
    EdgeMark(k.mesh, e) = stamp;
    ++ends[EdgeVertices(k.mesh, e)[0]];
    ++ends[EdgeVertices(k.mesh, e)[1]];
  }
  bool closed = false;
  // Edges appended in the loop are visited as well, so the chain extends from both ends of its
  // seed until neither can go on.
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const int e = chain[i];
    for (int j = 0; j < 2; ++j) {
      const int v = EdgeVertices(k.mesh, e)[j];
      if (ends[v] >= 2 || run.IsSpecialEnd(v)) continue;
      int e2 = 0;
      // A vertex that is not a corner has no more than two candidate edges, so the first one other
      // than e is the only way to continue.
      ForEachVertexEdge(k, v, [&](int x) {
        if (x == e || KernelMesh::IsEdgeDeleted(k, x) || !IsSurfaceTopoEdgeCandidate(run, x)) return true;
        e2 = x;
        return false;
      });
      if (e2 == 0) continue;
      const int* ev = EdgeVertices(k.mesh, e2);
      const int w = ev[0] == v ? ev[1] : ev[0];
      if (ends[w] >= 2 || run.edgeDone[e2] || EdgeMark(k.mesh, e2) == stamp) continue;
      const int g2 = KernelMesh::GetEdgeTopoEdge(k, e2);
      // An edge joins if it has the same record, if either side has no valid record, or if both
      // records stand for the same original edges.
      const bool joins = g2 == g || !valid || !IsValidTopoEdgeIndex(k, g2) || HasSameOriginalTopoEdges(k, g2, leaves, work);
      if (!joins) continue;
      EdgeMark(k.mesh, e2) = stamp;
      chain.push_back(e2);
      ++ends[v];
      // When the far end already belonged to the chain, the new edge closes a loop: after (1, 2)
      // and (2, 3), the edge (3, 1) brings vertex 1 to 2.
      if (++ends[w] == 2) closed = true;
    }
  }
  // Without closed edges a loop is cut in two. Of 8 edges the first 4 stay, connected because each
  // was appended next to an earlier one. The other 4 are not marked done, so they seed another
  // chain, and AddChainCorners then puts corners at the cuts.
  if (closed && !run.closedEdges) chain.resize(chain.size() / 2);
}

void TopoModel::ConsolidateSurfaceTopology(Kernel& k) {
  TopoModel& topo = k.topology;
  if (topo.surfaceTopologyValid) return;
  LogLine(k, 1, "Consolidating surface topology ...");
  InvalidateToKeepTopology(k);
  SurfaceTopologyRun run(k);
  // The inserted flags belong to a single run. Flags left from an earlier one would make the
  // growth refuse faces and the vertex step skip vertices.
  for (TopoRecord& r : topo.topoFaces) r.inserted = false;
  for (TopoRecord& r : topo.topoEdges) r.inserted = false;
  for (TopoVertexRecord& r : topo.topoVertices) r.inserted = false;

  Counts c;
  // The order matters: faces define the feature edges, features and corners bound the chains, and
  // the chains add the last corners before the vertices are settled.
  BuildWorkingSets(run);
  ConsolidateFaces(run, c);
  FindFeaturesAndCorners(run);
  ConsolidateEdges(run, c);
  AddChainCorners(run);
  ConsolidateVertices(run, c);

  LogLine(k, 1, "  Surface topo faces consolidated : ", c.faces);
  LogLine(k, 1, "  Surface topo edges consolidated : ", c.edges);
  LogLine(k, 1, "  Surface topo vertices consolidated : ", c.vertices);
  LogLine(k, 1, "  Artificial surface topoFace triangles merged : ", c.mergedTriangles);
  LogLine(k, 1, "  Artificial surface topoEdge edges merged : ", c.mergedEdges);
  LogLine(k, 1, "  Artificial surface topoEdge edges filtered : ", c.filteredEdges);
  LogLine(k, 1, "  Artificial surface topo vertices filtered : ", c.filteredVertices);
  if (run.nonOrientableFaces) {
    LogLine(k, 1, "  Non orientable faces surfaces not verified");
  } else {
    LogLine(k, 1, "  Manifold non orientable faces avoided : ",
            run.conflictAvoided ? "yes" : "no (does not imply surface is orientable)");
  }
  // Set after every step has finished. An exception on the way does not reach this line, and later
  // calls return at the top until the flag is reset.
  topo.surfaceTopologyValid = true;
}

}  // namespace kyt::kernel
