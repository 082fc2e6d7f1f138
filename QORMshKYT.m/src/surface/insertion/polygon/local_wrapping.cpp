// The local wrapping of a polygon component over the faces of its bubble.
#include "surface/insertion/polygon/local_wrapping.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"

namespace kyt::surface {

using kernel::KernelException;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// Buckets and entries of the face and edge tables: four per bubble tetrahedron.
int TableSize(const Polygon2& polygon) { return 4 * polygon.bubble->count; }

// Looks at the smallest element only, so kFinishedVertex has to sort before the component ids.
bool IsFinished(const std::set<int>& set) { return !set.empty() && *set.begin() == kFinishedVertex; }

// The rank groups of a candidate face.
int RankGroup(int finishedEdges, bool inside, bool near, bool sharedComponent) {
  // A lower group is tried first. An inside face with a shared component and two finished edges
  // gets 2; the same face outside gets 4 if near the border and 5 if not. Three finished edges win
  // wherever the face lies.
  if (finishedEdges == 3) return 1;
  if (!inside) {
    if (near) return 4;
    if (!sharedComponent) return 7;
    return finishedEdges < 2 ? 6 : 5;
  }
  if (!sharedComponent) return 4;
  return finishedEdges < 2 ? 3 : 2;
}

}  // namespace

PolygonWrapper::PolygonWrapper(Polygon2& p, const kernel::KeyTable3* createdTriangles)
    : polygon(&p),
      created(createdTriangles),
      faces(TableSize(p), TableSize(p)),
      edges(TableSize(p), TableSize(p)),
      debug(p.kernel->params.IsDebug()),
      borderCount(p.VertexCount()) {
  // BuildFaces must come first: it gives each vertex of the bubble faces an index entry, even one
  // on no front, and CanAddTriangle and RankCandidates read those entries with at().
  BuildFaces();
  FirstFront();
}

void PolygonWrapper::BuildFaces() {
  const kernel::MeshStore& m = polygon->kernel->mesh;
  // Faces and edges are numbered from 1, so the arrays start with padding for number 0. Each new
  // face appends three edge numbers, which puts those of face f at 3f to 3f + 2, for example 6, 7
  // and 8 for face 2.
  faceEdges.assign(3, 0);
  edgeFaces.assign(1, {});
  borderEdge.assign(1, 0);
  for (int i = 1; i <= polygon->bubble->count; ++i) {
    const int* tv = kernel::TetraVertices(m, polygon->bubble->keys[i]);
    for (int j = 1; j <= 4; ++j) {
      const int* local = kernel::kFaceTableA[j];
      const int key[3] = {tv[local[0] - 1], tv[local[1] - 1], tv[local[2] - 1]};
      const int before = faces.count;
      const int f = kernel::KeyTable3::FindOrInsertRecovery(&faces, key);
      // A face shared with an earlier tetrahedron keeps that one's order and edges.
      if (faces.count == before) continue;
      // A face value is 0 or 1 for selected; an edge value counts the selected faces on that edge.
      KeyTable3::StoreValue(faces, f, 0);
      for (int k = 0; k < 3; ++k) {
        const int pair[2] = {key[k], key[(k + 1) % 3]};
        const int known = edges.count;
        const int e = kernel::KeyTable2::FindOrInsertRecovery(&edges, pair);
        // edgeFaces and borderEdge grow exactly when the edge table does, which keeps entry e of
        // both in step with edge e.
        if (edges.count != known) {
          KeyTable2::StoreValue(edges, e, 0);
          edgeFaces.emplace_back();
          borderEdge.push_back(polygon->IsBorderEdge(pair[0], pair[1]) ? 1 : 0);
        }
        edgeFaces.at(e).insert(f);
        faceEdges.push_back(e);
        index.sets.try_emplace(pair[0]);
        index.sets.try_emplace(pair[1]);
      }
    }
  }
}

void PolygonWrapper::FirstFront() {
  components.clear();
  componentCounter = 1;
  const PolygonComponent& first =
      components.insert_or_assign(1, PolygonComponent(1, polygon->loop)).first->second;
  ComponentIndex::AddComponent(first, index);
}

// Tries each face on each loop edge as the seed of a wrap, best ranked first. A seed succeeds when
// Grow closes the fronts and CheckWrap accepts the surface; otherwise the mapping is reset before
// the next one. Nothing reaches producedTriangles before Produce runs.
WrapEnd PolygonWrapper::Run(bool sizeLimit) {
  kernel::Kernel& k = *polygon->kernel;
  const int* abc = polygon->triangle;
  const int faceCount = FaceCount();
  if (sizeLimit && faceCount > kMaxFaces) {
    if (debug) {
      kernel::LogLine(k, 1, "Triangle", abc[0], " ", abc[1], " ", abc[2], " ",
                      "is potentially too big. nbTri in bubble : ", faceCount);
    }
    return WrapEnd::TooBig;
  }
  // Both counters run over all the starts of this call; ResetMapping leaves them alone.
  failedStarts = 0;
  undoCount = 0;
  const IdList& loop = polygon->loop;
  for (int s = loop.head; s != 0; s = loop.Next(s)) {
    const int pair[2] = {loop.Value(s), loop.Value(CyclicNext(loop, s))};
    const int e = kernel::KeyTable2::Find(&edges, pair);
    if (debug) {
      kernel::LogLine(k, 2, "\tNew border edge : ", e, " (", pair[0], " ", pair[1], ") nb triangles : ", faceCount);
    }
    // A loop edge that no bubble face holds offers no start.
    if (e == 0) continue;
    // Works on a copy, as ranking reorders the list. One ranking per edge is enough because each
    // seed starts from the same reset front.
    std::vector<int> candidates(edgeFaces.at(e).begin(), edgeFaces.at(e).end());
    RankCandidates(candidates);
    for (const int t : candidates) {
      const Admission admission = CanAddTriangle(t);
      // A refused seed has changed nothing, so it needs no reset and does not count as a failure.
      if (!admission.admitted) continue;
      if (debug) KernelMesh::LogTextInt2(k, 2, "\tINIT : ", t);
      AddTriangle(t, admission.component);
      stack.push_back(t);
      closedFlag = false;
      Grow();
      // An empty stack alone is no success: undoing the seed empties it too, but clears
      // closedFlag. A search given up by the undo limit may leave faces on the stack.
      if (stack.empty() && closedFlag) {
        // Every front closed: a start refused by the check does not count as failed.
        if (CheckWrap()) {
          Produce();
          return WrapEnd::Wrapped;
        }
      } else {
        ++failedStarts;
      }
      if (failedStarts > kMaxFailedStarts) return WrapEnd::TooManyFailures;
      ResetMapping();
      if (debug) kernel::Log(k, 2, "\tNo success on this init tri, try with new tri");
    }
  }
  if (debug) kernel::LogLine(k, 1, "ECHEC local wrapping of polygon ", abc[0], " ", abc[1], " ", abc[2]);
  return WrapEnd::Exhausted;
}

// A depth-first search with its own stack. The top face either has three finished edges and is
// popped as closed, gains a neighbour that becomes the new top, or is undone. A neighbour enters
// the tried set of a face when it is added, so a pair is tried at most once per start and the
// search ends.
void PolygonWrapper::Grow() {
  while (!stack.empty()) {
    const int t = stack.back();
    // Taken each time t is on top, so the snapshot includes what has closed under t so far and
    // excludes the neighbour about to be added. That is the state Undo must return to when this
    // neighbour fails.
    componentSnapshots.insert_or_assign(t, components);
    indexSnapshots.insert_or_assign(t, index);
    closedLists.try_emplace(t);
    triedSets.try_emplace(t);
    int finished = 0;
    for (int k = 0; k < 3; ++k) {
      // t itself is already counted, so a border edge needs no more faces and an inner edge is
      // finished at 2.
      const int e = EdgeOf(t, k);
      if (borderEdge.at(e) != 0 || edges.values[e] == 2) ++finished;
    }
    if (finished == 3) {
      closedFlag = true;
      stack.pop_back();
      if (stack.empty()) return;
      // The parent inherits t and all that closed under it. If u closed under t, the parent's list
      // gains t and u, and undoing the parent later removes both.
      std::vector<int>& into = closedLists.at(stack.back());
      const std::vector<int>& under = closedLists.at(t);
      into.push_back(t);
      into.insert(into.end(), under.begin(), under.end());
      continue;
    }
    const std::set<int>& tried = triedSets.at(t);
    int chosen = 0, component = 0;
    // Ranked anew on each pass, because groups and scores depend on the front as it stands now.
    for (const int s : NeighbourCandidates(t)) {
      if (tried.count(s) != 0) continue;
      const Admission admission = CanAddTriangle(s);
      if (admission.admitted) {
        chosen = s;
        component = admission.component;
        break;
      }
    }
    if (chosen != 0) {
      AddTriangle(chosen, component);
      triedSets.at(t).insert(chosen);
      stack.push_back(chosen);
      continue;
    }
    Undo();
    if (undoCount > FaceCount()) return;  // the start is abandoned
  }
}

// Reverses the selection counts of AddTriangle. The components and the index are not rolled back
// here but restored from snapshots in Undo.
void PolygonWrapper::Deselect(int f) {
  faces.values[f] = 0;
  for (int k = 0; k < 3; ++k) --edges.values[EdgeOf(f, k)];
}

void PolygonWrapper::Undo() {
  const int t = stack.back();
  ++undoCount;
  closedFlag = false;
  Deselect(t);
  // The list of t must be read before it is erased below; the entries erased in the loop belong to
  // other faces.
  for (const int u : closedLists.at(t)) {
    Deselect(u);
    closedLists.erase(u);
    componentSnapshots.erase(u);
    indexSnapshots.erase(u);
  }
  closedLists.erase(t);
  componentSnapshots.erase(t);
  indexSnapshots.erase(t);
  stack.pop_back();
  // With the seed gone there is no snapshot to restore; Run resets the mapping instead.
  if (stack.empty()) return;
  // Back to the state in which the face now on top last looked for a neighbour.
  components = componentSnapshots.at(stack.back());
  index = indexSnapshots.at(stack.back());
}

// Admits t if it is unselected, its edges have room and its vertices fit a single front. The
// component returned is the one AddTriangle must change; 0 means that no edge of t has both ends
// on a front.
PolygonWrapper::Admission PolygonWrapper::CanAddTriangle(int t) const {
  if (faces.values[t] == 1) return {};
  for (int k = 0; k < 3; ++k) {
    const int e = EdgeOf(t, k);
    const int selected = edges.values[e];
    // A border edge takes one face and an inner edge two, so the surface does not branch.
    if (borderEdge.at(e) != 0 ? selected > 0 : selected > 1) return {};
  }
  const int* key = FaceKey(t);
  int component = 0;
  for (int k = 0; k < 3; ++k) {
    const std::set<int>& a = index.sets.at(key[k]);
    const std::set<int>& b = index.sets.at(key[(k + 1) % 3]);
    if (a.empty() || b.empty()) continue;
    if (IsFinished(a) || IsFinished(b)) return {};
    const std::set<int> common = IntersectSets(a, b);
    // Ends on different fronts, say {1} and {2}, refuse the face, which would otherwise tie two
    // components together.
    if (common.empty()) return {};
    if (component == 0) {
      component = *common.begin();
    } else if (component != *common.begin()) {
      return {};
    }
  }
  return {true, component};
}

// Updates the front by the number m of edges of t on the loop of component c: 3 close it, 2 cut
// off a corner, 1 adds a vertex or splits it. The caller must have the component from
// CanAddTriangle.
void PolygonWrapper::AddTriangle(int t, int c) {
  faces.values[t] = 1;
  const int* key = FaceKey(t);
  const auto found = components.find(c);
  bool onFront[3] = {false, false, false};
  int m = 0;
  for (int k = 0; k < 3; ++k) {
    int direction = 0, slot = 0;
    if (found != components.end()) {
      onFront[k] = PolygonComponent::EdgeDirection(found->second, key[k], key[(k + 1) % 3], &direction, &slot);
    }
    if (onFront[k]) ++m;
    ++edges.values[EdgeOf(t, k)];
  }
  // Also covers an unknown component, for which m stays 0, so found can be dereferenced after this
  // line. The counts have already been raised when it throws.
  if (m == 0) throw KernelException("Bad component management in polygon2");
  PolygonComponent& component = found->second;
  if (m == 3) {
    component.closed = 1;
    for (int k = 0; k < 3; ++k) RetireVertex(component, key[k], index);
    return;
  }
  if (m == 2) {
    // The vertex opposite the edge that is not on the front.
    const int k = static_cast<int>(std::find(onFront, onFront + 3, false) - onFront);
    RetireVertex(component, key[(k + 2) % 3], index);
    return;
  }
  const int k = static_cast<int>(std::find(onFront, onFront + 3, true) - onFront);
  const int p = key[k], q = key[(k + 1) % 3], o = key[(k + 2) % 3];
  // The third vertex is already on this front, so inserting it again would make the loop touch
  // itself; the loop is split there instead.
  if (PolygonComponent::FindVertex(component, o) != 0) {
    SplitAtEdge(components, componentCounter, component, p, q, o, index);
    return;
  }
  int direction = 0, slot = 0;
  // The first loop kept only whether each edge was found, so the direction and slot are looked up
  // again for the insertion.
  if (!PolygonComponent::EdgeDirection(component, p, q, &direction, &slot)) {
    throw KernelException(kComponentCoherenceText);
  }
  PolygonComponent::InsertVertex(component, slot, direction, o, index);
}

std::vector<int> PolygonWrapper::NeighbourCandidates(int t) const {
  std::vector<int> out;
  for (int k = 0; k < 3; ++k) {
    // Faces on finished edges are listed too; CanAddTriangle turns them away later.
    for (const int f : edgeFaces.at(EdgeOf(t, k))) {
      if (f != t && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    }
  }
  RankCandidates(out);
  return out;
}

// Per face: C the components common to its three vertices; g its centroid; n its edges
// that already carry a selected face or lie on the loop; inside when g (and, with C
// empty, every vertex of t on no front) projects inside the loop; near when g is within
// the numerical resolution of a loop edge. The score (d + 1e-9) x area takes d as the
// distance of g to the mean plane when inside or near, to the centre otherwise.
void PolygonWrapper::RankCandidates(std::vector<int>& candidates) const {
  struct Ranked {
    int group;
    double score;
    int face;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(candidates.size());
  for (const int t : candidates) {
    const int* key = FaceKey(t);
    const std::set<int>* sets[3];
    for (int k = 0; k < 3; ++k) sets[k] = &index.sets.at(key[k]);
    const bool shared = !IntersectSets(IntersectSets(*sets[0], *sets[1]), *sets[2]).empty();
    const double* x[3] = {polygon->Point(key[0]), polygon->Point(key[1]), polygon->Point(key[2])};
    double g[3], u[3], v[3], n[3];
    for (int i = 0; i < 3; ++i) {
      g[i] = (x[0][i] + x[1][i] + x[2][i]) / 3.0;
      u[i] = x[1][i] - x[0][i];
      v[i] = x[2][i] - x[0][i];
    }
    kernel::Cross3(u, v, n);
    const double area = 0.5 * std::sqrt(kernel::SquaredNorm3(n));
    int finished = 0;
    for (int k = 0; k < 3; ++k) {
      const int e = EdgeOf(t, k);
      // One selected face is enough here, unlike in Grow, because the candidate itself is not yet
      // counted.
      if (edges.values[e] > 0 || borderEdge.at(e) != 0) ++finished;
    }
    bool inside = true;
    // A shared component means that the three vertices are on a front, so there is no free vertex
    // to test.
    if (!shared) {
      for (int k = 0; k < 3; ++k) {
        if (sets[k]->empty() && !polygon->ContainsProjected(x[k])) inside = false;
      }
    }
    inside = inside && polygon->ContainsProjected(g);
    const bool near = polygon->IsNearBorder(g);
    double offset[3];
    kernel::Sub3(g, polygon->centre, offset);
    const double d = !inside && !near ? std::sqrt(kernel::SquaredNorm3(offset))
                                      : std::fabs(kernel::Dot3(offset, polygon->normal));
    // The 1e-9 keeps area in play when d is 0: areas 2 and 3 in the mean plane score 2e-9 and
    // 3e-9, so the smaller face goes first.
    ranked.push_back({RankGroup(finished, inside, near, shared), (d + 1e-9) * area, t});
  }
  // The stable sort keeps faces with equal group and score in their incoming order, so ties do not
  // make the search vary.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    return a.group != b.group ? a.group < b.group : a.score < b.score;
  });
  for (std::size_t i = 0; i < ranked.size(); ++i) candidates[i] = ranked[i].face;
}

void PolygonWrapper::ResetMapping() {
  // The + 1 reaches the last entry, as numbering starts at 1.
  std::fill_n(edges.values, edges.count + 1, 0);
  std::fill_n(faces.values, faces.count + 1, 0);
  componentCounter = 0;
  components.clear();
  // The sets are emptied but their entries stay, because later lookups use at() for vertices on no
  // front as well.
  for (auto& entry : index.sets) entry.second.clear();
  FirstFront();
  stack.clear();
  closedLists.clear();
  triedSets.clear();
  componentSnapshots.clear();
  indexSnapshots.clear();
  closedFlag = false;
  if (debug) KernelMesh::LogText(*polygon->kernel, 2, "\tMapping reset");
}

// Tests by counting that the selected faces form one disc filling the loop. A disc with h border
// edges and i inner vertices has h - 2 + 2i triangles: 4 border edges and 1 inner vertex need 4,
// so a selection of 3 or 5 is refused.
bool PolygonWrapper::CheckWrap() const {
  kernel::Kernel& k = *polygon->kernel;
  std::set<int> selected, inner;
  int h = 0;
  for (int e = 1; e <= edges.count; ++e) {
    int onEdge = 0;
    for (const int f : edgeFaces.at(e)) {
      if (faces.values[f] != 1) continue;
      ++onEdge;
      selected.insert(f);
    }
    if (onEdge == 0) continue;
    if (borderEdge.at(e) != 0) {
      ++h;
      continue;
    }
    // Inner vertices are gathered from non-border edges only, since both ends of a border edge are
    // on the loop.
    for (int i = 0; i < 2; ++i) {
      const int v = edges.keys[2 * e + i];
      if (!polygon->OnLoop(v)) inner.insert(v);
    }
  }
  // A closed loop has as many edges as vertices, which is why borderCount can be compared with an
  // edge count.
  if (h != borderCount) {
    if (debug) kernel::LogLine(k, 2, "\tAll of hard edge not covered");
    return false;
  }
  const int faceCount = static_cast<int>(selected.size());
  const int innerCount = static_cast<int>(inner.size());
  const int expected = h - 2 + 2 * innerCount;
  if (faceCount == expected) {
    if (debug) {
      kernel::LogLine(k, 2, "\tCheck ok : nbTri = ", faceCount, " nbHedge = ", h, " nbFvert = ", innerCount);
    }
    return true;
  }
  if (debug) {
    kernel::LogLine(k, 2, "\tCheck X : nbTri = ", faceCount, " nbHedge = ", h, " nbFvert = ", innerCount,
                    " c = ", expected);
  }
  return false;
}

// Adds the selected faces to the polygon's output, leaving out those the front already created or
// the output already holds. It is all or nothing: if an insertion throws, the new entries are
// removed from the end until the earlier count is back.
void PolygonWrapper::Produce() {
  kernel::KeyTable3* out = polygon->producedTriangles;
  const int before = out->count;
  try {
    for (int f = 1; f <= FaceCount(); ++f) {
      if (faces.values[f] != 1) continue;
      const int* key = FaceKey(f);
      if (created != nullptr && kernel::KeyTable3::Find(created, key) != 0) continue;
      if (kernel::KeyTable3::Find(out, key) != 0) continue;
      kernel::KeyTable3::InsertRecovery(out, key);
    }
  } catch (...) {
    while (out->count > before) kernel::KeyTable3::RemoveLast(out);
    throw;
  }
}

WrapEnd LocalWrap(Polygon2& polygon, const kernel::KeyTable3* created, bool sizeLimit) {
  kernel::Kernel& k = *polygon.kernel;
  if (k.params.IsDebug()) {
    kernel::LogLine(k, 2, "W4 Wrapping triangle : ", polygon.triangle[0], " ", polygon.triangle[1], " ",
                    polygon.triangle[2], " nb border edge = ", polygon.VertexCount());
  }
  // Must precede the wrapper, whose tables are sized from the bubble count and would get size 0.
  if (polygon.bubble->count == 0) return WrapEnd::EmptyBubble;
  PolygonWrapper wrapper(polygon, created);
  return wrapper.Run(sizeLimit);
}

// The reasons for failure all become false here; a caller that has to tell TooBig from Exhausted
// needs LocalWrap.
bool WrapPolygon(Polygon2& polygon, const kernel::KeyTable3* created, bool sizeLimit) {
  return LocalWrap(polygon, created, sizeLimit) == WrapEnd::Wrapped;
}

}  // namespace kyt::surface
