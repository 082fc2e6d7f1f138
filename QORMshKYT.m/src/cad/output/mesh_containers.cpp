/*
 * Holds selections of mesh entities as sets of kernel ids and serves them to the host as one walk
 * of indices and records. An element container is filled by a Select method, and a vertex
 * container can then be built from it, collecting the vertices of the chosen elements. Host
 * indices put edges first, then triangles, then tetrahedra: with 10 edges and 20 triangles, index
 * 14 is triangle 4 and index 31 is tetrahedron 1. Selections need a living kernel and throw
 * without one, while the read methods answer as empty. Coordinates, vertices and tags are read
 * from the kernel at each call.
 */
#include "cad/output/mesh_containers.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <vector>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/element_types.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/geometry/signs.hpp"

namespace kyt::kernel {

namespace {

// The size of a set: hint + 1, a hint of 0 standing for count / 5.
int SetSize(int hint, int count) { return (hint > 0 ? hint : count / 5) + 1; }

// The caller owns the list and gives it back with IntList::Free. A null from Create becomes
// std::bad_alloc, so the code after it can use the list untested.
IntList* NewScratch() {
  IntList* list = IntList::Create(10);
  if (list == nullptr) throw std::bad_alloc();
  return list;
}

// The entry of `key` in the set, 0 when it is not there.
int EntryOf(const IntHashTable& set, int key) { return KeyTable1::Find(&set, &key); }

void Insert(IntHashTable& set, int key) { IntHashTable::FindOrInsert(set, key); }

// The element selections, except the consolidated one, apply the to-keep flags only when this
// holds. Otherwise the flags are ignored and nothing is left out on their account.
bool AllMarksValid(const Kernel& k) {
  return k.mesh.domainsValid != 0 && k.topology.surfaceTopologyValid && k.topology.toKeepTopologyValid;
}

// The domain label of a tetrahedron, 0 without labels.
int DomainLabel(const Kernel& k, int t) { return k.mesh.tetraDomains != nullptr ? TetraDomain(k.mesh, t) : 0; }


// Host type codes of the surface complex kinds (triangle, quadrangle, polygon) and of the
// volume complex kinds (tetrahedron, pyramid, prism, hexahedron, polyhedron).
std::int32_t SurfaceComplexType(int kind) { return kind == 0 ? 3 : kind == 1 ? 5 : 0; }
// A kind outside 0 to 4 gets 0, the same code as a polyhedron.
std::int32_t VolumeComplexType(int kind) {
  constexpr std::int32_t kTypes[5] = {7, 13, 11, 9, 0};
  return kind >= 0 && kind <= 4 ? kTypes[kind] : 0;
}

// A rule over domain labels decided once per label of the domain table (labels outside it
// each time): the rules of the selections read the domain tree alone, which a selection
// does not change.
template <class Rule>
class PerLabel {
 public:
  // One slot more than there are domains, because labels start at 1 while slot 0 serves tetrahedra
  // without a label: 3 domains give slots 0 to 3.
  PerLabel(const Kernel& k, Rule rule) : verdicts_(k.topology.topoDomains.size() + 1, -1), rule_(rule) {}
  bool operator()(int d) {
    // A label outside the table has no slot, so its verdict is worked out afresh and not stored.
    if (d < 0 || static_cast<std::size_t>(d) >= verdicts_.size()) return rule_(d);
    signed char& verdict = verdicts_[static_cast<std::size_t>(d)];
    if (verdict < 0) verdict = rule_(d) ? 1 : 0;
    return verdict != 0;
  }

 private:
  std::vector<signed char> verdicts_;  // -1 not decided yet
  Rule rule_;
};

// A vertex id of the mesh that is a surface vertex.
bool OnSurface(const Kernel& k, int v) {
  // The range test comes first, so VertexKind is asked only about ids of the vertex table.
  return v >= 1 && v <= k.mesh.vertexCount && KernelMesh::VertexKind(k, v) == kKindSurface;
}

// The entry of `key` in `set`: `hint` when the set holds the key there (the entry after the
// last one handed out, in a walk), else the set's own look-up.
int EntryFrom(const IntHashTable& set, int hint, int key) {
  // The hint is compared with the set before it is believed. A stale one, left by another walk,
  // costs a look-up and cannot give a wrong entry.
  if (hint >= 1 && hint <= set.count && set.keys[hint] == key) return hint;
  return EntryOf(set, key);
}

}  // namespace

// ---- the link to the kernel

KernelLink::KernelLink(Kernel& k) : kernel_(&k), alive_(k.lifetime) {}

// The selections go through this throwing form; End, Size, Next and Get of the containers use Live
// instead and answer as empty.
Kernel& KernelLink::Get() const {
  Kernel* live = Live();
  if (live == nullptr) throw KernelException("The mesher of this mesh has been deleted");
  return *live;
}

// ---- element container

MeshElementContainer::MeshElementContainer(Kernel& k, int tetraHint, int triangleHint, int edgeHint)
    : kernel_(k),
      scratch_(nullptr),
      edges_(SetSize(edgeHint, k.mesh.edgeCount), SetSize(edgeHint, k.mesh.edgeCount)),
      triangles_(SetSize(triangleHint, k.mesh.triangleCount), SetSize(triangleHint, k.mesh.triangleCount)),
      tetras_(SetSize(tetraHint, k.mesh.tetraCount), SetSize(tetraHint, k.mesh.tetraCount)),
      orientations_(SetSize(triangleHint, k.mesh.triangleCount), SetSize(triangleHint, k.mesh.triangleCount)) {
  // Taken last, so no later step of the constructor can throw and lose the list, which only the
  // destructor frees.
  scratch_ = NewScratch();
}

MeshElementContainer::~MeshElementContainer() { IntList::Free(scratch_); }

// One past the whole index space, not past the selection: 10 edges, 20 triangles and 30 tetrahedra
// give 61, however few of them are selected.
QORMshElementsContainer::Iterator MeshElementContainer::End() const {
  const Kernel* live = kernel_.Live();
  if (live == nullptr) return Iterator(QORMshElementIndex(kGoneEnd), this);
  const MeshStore& m = live->mesh;
  return Iterator(QORMshElementIndex(m.edgeCount + m.triangleCount + m.tetraCount + 1), this);
}

// Counts the selected elements only, so it says nothing about the highest index. A loop has to go
// through Next and compare with End.
std::int32_t MeshElementContainer::Size() const {
  if (kernel_.Live() == nullptr) return 0;
  return edges_.count + triangles_.count + tetras_.count;
}

// Finds which set the index belongs to by its range, locates its entry there and returns the
// entity of the following entry, moving on to the next set when one is used up. Elements therefore
// come in entry order within a set, not in ascending order of index.
QORMshElementIndex MeshElementContainer::Next(QORMshElementIndex index) const {
  const Kernel* live = kernel_.Live();
  if (live == nullptr) return QORMshElementIndex(kGoneEnd);
  const MeshStore& m = live->mesh;
  const int e = m.edgeCount, t = m.triangleCount, end = m.edgeCount + m.triangleCount + m.tetraCount + 1;
  // The entity after entry p (0: before the first) of each set, then of the next sets.
  const auto tetraAfter = [&](int p) { return p < tetras_.count ? e + t + tetras_.keys[p + 1] : end; };
  const auto triangleAfter = [&](int p) { return p < triangles_.count ? e + triangles_.keys[p + 1] : tetraAfter(0); };
  // Entry 0 means before the first, which lets an empty set fall through. With no edges selected,
  // edgeAfter(0) gives the first selected triangle, without triangles the first tetrahedron, and
  // without either the end.
  const auto edgeAfter = [&](int p) { return p < edges_.count ? edges_.keys[p + 1] : triangleAfter(0); };
  const int i = index.Value();
  // Stays the end for an index that is negative, too large or not selected, so a walk from such an
  // index stops.
  int next = end;
  // Index 0 stands before the first element and starts the walk.
  if (i == 0) {
    next = edgeAfter(0);
  } else if (i >= 1 && i <= e) {
    if (const int p = EntryFrom(edges_, nextEntry_[0].load(std::memory_order_relaxed), i); p != 0) {
      next = edgeAfter(p);
      nextEntry_[0].store(p + 1, std::memory_order_relaxed);
    }
  } else if (i > e && i <= e + t) {
    // With 10 edges and triangles 4 and 7 selected in that order, index 14 is key 4 at entry 1,
    // and the next index is 10 + 7 = 17. From 17 the walk goes on to the tetrahedra.
    if (const int p = EntryFrom(triangles_, nextEntry_[1].load(std::memory_order_relaxed), i - e); p != 0) {
      next = triangleAfter(p);
      // Remembers where the following call will probably look. Relaxed order is enough, because
      // EntryFrom checks the value against the set and no other data hangs on it.
      nextEntry_[1].store(p + 1, std::memory_order_relaxed);
    }
  } else if (i > e + t) {
    if (const int p = EntryFrom(tetras_, nextEntry_[2].load(std::memory_order_relaxed), i - e - t); p != 0) {
      next = tetraAfter(p);
      nextEntry_[2].store(p + 1, std::memory_order_relaxed);
    }
  }
  return QORMshElementIndex(next);
}

// Fills the record from the kernel for any index in the index space, selected or not. The record
// is cleared first, so each early return hands back an empty one and not the caller's old content.
QORMshElement& MeshElementContainer::Get(QORMshElementIndex index, QORMshElement& record) const {
  record = QORMshElement{};
  const Kernel* live = kernel_.Live();
  if (live == nullptr) return record;
  const Kernel& k = *live;
  const MeshStore& m = k.mesh;
  const long e = m.edgeCount, t = m.triangleCount, kk = m.tetraCount;
  const long i = index.Value();
  // Outside the index space nothing of the kernel is read.
  if (i < 1 || i > e + t + kk) return record;

  // Points either into the kernel's own arrays or into the scratch list. The scratch content lasts
  // only until the next complex is read, hence the copy into the record at the end.
  const int* ids = nullptr;
  int available = 0;
  std::int32_t type = 0;
  std::int32_t tag = 0;
  std::int32_t orientation = 0;
  if (i <= e) {
    const int edge = static_cast<int>(i);
    type = 1;
    ids = EdgeVertices(m, edge);
    available = 2;
    tag = TopoModel::GetEdgeImportedTag(k, edge);
  } else if (i <= e + t) {
    const int triangle = static_cast<int>(i - e);
    // A triangle that belongs to a surface complex is reported as the whole complex, with its type
    // and all its vertices.
    if (const int c = KernelMesh::GetTriangleSurfaceComplex(k, triangle); c != 0) {
      // A complex whose vertices cannot be read leaves the scratch list with another
      // element's: the record stays empty.
      if (KernelMesh::GetSurfaceComplexVertices(k, c, scratch_) != 0) return record;
      type = SurfaceComplexType(KernelMesh::GetSurfaceComplexKind(k, c));
      ids = scratch_->data;
      available = scratch_->count;
    } else {
      type = 3;
      ids = TriangleVertices(m, triangle);
      available = 3;
    }
    tag = TopoModel::GetTriangleImportedTag(k, triangle);
    // A nonzero tag replaces the imported one for triangles on an implicit topological face; 0
    // leaves the imported tag alone.
    if (implicitFaceTag_ != 0) {
      const int f = KernelMesh::GetTriangleTopoFace(k, triangle);
      if (TopoModel::IsValidTopoFaceIndex(k, f) && TopoModel::IsTopoFaceImplicit(k, f)) {
        tag = static_cast<std::int32_t>(implicitFaceTag_);
      }
    }
    // Side 1 becomes 1 and side -1 becomes 2. A triangle with no recorded side reads as 0 and
    // stays 0.
    const int side = EntityTable::ValueOf(orientations_, triangle, 0);
    orientation = side == 1 ? 1 : side == -1 ? 2 : 0;
  } else {
    const int tetra = static_cast<int>(i - e - t);
    if (const int c = KernelMesh::GetTetraComplex(k, tetra); c != 0) {
      if (KernelMesh::GetComplexVertices(k, c, scratch_) != 0) return record;
      type = VolumeComplexType(KernelMesh::GetComplexKind(k, c));
      ids = scratch_->data;
      available = scratch_->count;
    } else {
      type = 7;
      ids = TetraVertices(m, tetra);
      available = 4;
    }
    // Domain labels give a tag only in this mode and only for a valid domain; otherwise the tag
    // stays 0.
    if (m.domainMode == kDomainModeTetra) {
      const int d = DomainLabel(k, tetra);
      if (TopoModel::IsValidTopoDomainIndex(k, d)) tag = TopoModel::GetTopoDomainImportedTag(k, d);
    }
  }
  record.type = type;
  record.orientation = orientation;
  record.index = static_cast<std::int32_t>(i);
  record.tag = tag;
  // The smallest of what the type calls for, what was read and what the record can hold, so the
  // copy overruns neither side.
  const int n = std::min({ElementVertexCount(type), available, QORMshElement::kMaxVertices});
  // The lower bound of 0 keeps a negative count from forming a reversed range.
  std::copy(ids, ids + std::max(n, 0), record.vertices);
  return record;
}

void MeshElementContainer::AddEdge(int e) { Insert(edges_, e); }
void MeshElementContainer::AddTriangle(int t) { Insert(triangles_, t); }
void MeshElementContainer::AddTetra(int t) { Insert(tetras_, t); }

// The first recorded orientation wins. A triangle between two selected tetrahedra is met from both
// sides, and the second meeting must not overwrite the first; a recorded 0 counts as recorded too.
void MeshElementContainer::AddOrientedTriangle(int t, int orientation) {
  Insert(triangles_, t);
  if (EntryOf(orientations_, t) == 0) EntityTable::SetValue(orientations_, t, orientation);
}

// Adds the edge between two vertices if there is one to add, and otherwise returns without a word.
// Callers can therefore pass every side of a triangle or tetrahedron without testing it first.
void MeshElementContainer::AddSurfaceEdge(int a, int b, bool includeImplicit) {
  const Kernel& k = kernel_.Get();
  if (!IsSurfaceVertex(k.mesh, a) || !IsSurfaceVertex(k.mesh, b)) return;
  const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, a, b);
  if (e == 0 || KernelMesh::IsEdgeDeleted(k, e)) return;
  const bool implicit = (EdgeFlags(k.mesh, e) & kEdgeImplicit) != 0;
  // An implicit edge still goes in when it lies on a valid topological edge, even with implicit
  // entities switched off.
  if (!includeImplicit && implicit && !TopoModel::IsValidTopoEdgeIndex(k, KernelMesh::GetEdgeTopoEdge(k, e))) return;
  AddEdge(e);
}

// Scans the three entity tables independently, so a triangle or an edge can be selected although
// no tetrahedron next to it is.
void MeshElementContainer::SelectAll(bool includeImplicit, bool includeInfinite) {
  const Kernel& k = kernel_.Get();
  const MeshStore& m = k.mesh;
  const bool filterToKeep = AllMarksValid(k);
  const bool skipInfinite = !includeInfinite && m.domainMode == kDomainModeTetra;
  // Only a valid domain can be left out; a tetrahedron whose label names no domain is kept.
  PerLabel leftOut(k, [&](int d) {
    return TopoModel::IsValidTopoDomainIndex(k, d) && ((filterToKeep && !TopoModel::IsDomainToKeep(k, d)) ||
                                                       (skipInfinite && TopoModel::IsDomainInfinite(k, d)));
  });
  for (int t = 1; t <= m.tetraCount; ++t) {
    // A complex is represented by its first tetrahedron, so one made of several goes in once. A
    // tetrahedron outside any complex is its own first.
    if (KernelMesh::IsTetraDeleted(k, t) || KernelMesh::GetComplexFirstTetra(k, t) != t) continue;
    if (leftOut(DomainLabel(k, t))) continue;
    AddTetra(t);
  }
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t) || KernelMesh::GetSurfaceComplexFirstTriangle(k, t) != t) continue;
    const int f = KernelMesh::GetTriangleTopoFace(k, t);
    const bool valid = TopoModel::IsValidTopoFaceIndex(k, f);
    // Topological indices start at 1 and their records at 0, hence f - 1. The validity test has to
    // come first, as it keeps an index of no face away from the array.
    if (filterToKeep && valid && !k.topology.topoFaces[f - 1].toKeep) continue;
    if (!includeImplicit && !valid && (TriangleFlags(m, t) & kTriangleImplicit) != 0) continue;
    AddTriangle(t);
  }
  for (int e = 1; e <= m.edgeCount; ++e) {
    if (KernelMesh::IsEdgeDeleted(k, e)) continue;
    const int x = KernelMesh::GetEdgeTopoEdge(k, e);
    const bool valid = TopoModel::IsValidTopoEdgeIndex(k, x);
    if (filterToKeep && valid && !k.topology.topoEdges[x - 1].toKeep) continue;
    if (!includeImplicit && !valid && (EdgeFlags(m, e) & kEdgeImplicit) != 0) continue;
    AddEdge(e);
  }
}

// Starts from the tetrahedra of inserted domains and reaches triangles and edges only through
// their faces. A triangle that bounds no such tetrahedron is not selected, unlike in SelectAll.
void MeshElementContainer::SelectAllConsolidated(bool includeImplicit, bool includeInfinite) {
  Kernel& k = kernel_.Get();
  const MeshStore& m = k.mesh;
  // A fresh stamp marks the triangles already handled in this run, so old marks need no clearing.
  // Taking it changes the kernel, which is why the reference is not const.
  const int stamp = KernelMesh::NextTriangleStamp(k);
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (KernelMesh::IsTetraDeleted(k, t)) continue;
    const int d = DomainLabel(k, t);
    if (!TopoModel::IsValidTopoDomainIndex(k, d) || !k.topology.topoDomains[d - 1].inserted) continue;
    const bool infinite = TopoModel::IsDomainInfinite(k, d);
    if (KernelMesh::GetComplexFirstTetra(k, t) == t && (includeInfinite || !infinite)) AddTetra(t);
    // Faces are visited for infinite and for original domains. An infinite one gives its faces
    // even when includeInfinite is off and its tetrahedra were left out just above.
    if (!infinite && !TopoModel::IsDomainOriginal(k, d)) continue;
    for (int f = 1; f <= 4; ++f) {
      const int tri = KernelMesh::GetTetraFaceTriangle(k, t, f);
      if (tri == 0 || KernelMesh::IsTriangleDeleted(k, tri)) continue;
      // Without marks the set alone keeps each triangle once.
      if (m.triangleMarks != nullptr) {
        // A triangle between two visited tetrahedra is reached twice; the second time its three
        // edge look-ups are spared as well.
        if (TriangleMark(m, tri) == stamp) continue;
        TriangleMark(k.mesh, tri) = stamp;
      }
      AddTriangle(tri);
      const int* v = TriangleVertices(m, tri);
      for (int side = 1; side <= 3; ++side) {
        // The side table holds vertex positions counted from 1, hence the - 1 for the array.
        AddSurfaceEdge(v[kTriangleSides[side][0] - 1], v[kTriangleSides[side][1] - 1], includeImplicit);
      }
    }
  }
}

namespace {

// +1 when the stored vertices of triangle t are a rotation of face f of tetrahedron k in
// the orientation table's order, -1 for a rotation of the reversed face, else 0.
int OrientationAgainstFace(const Kernel& k, int tetra, int f, int t) {
  const int* tv = TetraVertices(k.mesh, tetra);
  const int face[3] = {tv[kFaceTableA[f][0] - 1], tv[kFaceTableA[f][1] - 1], tv[kFaceTableA[f][2] - 1]};
  const int* v = TriangleVertices(k.mesh, t);
  // Tries the three rotations. For face (5, 8, 9), stored vertices (8, 9, 5) match at r = 1 in the
  // same order and give the positive sign, while (8, 5, 9) match at r = 1 in reversed order and
  // give the negative one.
  for (int r = 0; r < 3; ++r) {
    if (v[0] == face[r] && v[1] == face[(r + 1) % 3] && v[2] == face[(r + 2) % 3]) return kPositiveSign;
    if (v[0] == face[r] && v[1] == face[(r + 2) % 3] && v[2] == face[(r + 1) % 3]) return kNegativeSign;
  }
  return 0;
}

}  // namespace

// Walks the tetrahedra that the topology mapping lists for the domain's representatives and adds
// each with its face triangles and surface edges. The mapping must have been computed for the
// kernel's present state.
void MeshElementContainer::SelectDomain(int d, bool withRepresentatives, bool withOrientation, bool includeImplicit,
                                        bool includeInfinite) {
  Kernel& k = kernel_.Get();
  const bool filterToKeep = AllMarksValid(k);
  // The infinite domains are left out here whatever the domain mode is, whereas SelectAll does so
  // in one mode only.
  PerLabel leftOut(k, [&](int label) {
    return TopoModel::IsValidTopoDomainIndex(k, label) &&
           ((filterToKeep && !TopoModel::IsDomainToKeep(k, label)) ||
            (!includeInfinite && TopoModel::IsDomainInfinite(k, label)));
  });
  // Without the face cache a face with a vertex off the surface holds no triangle (the
  // look-up says 0), and an edge between two surface vertices only is a surface edge: a
  // tetrahedron with fewer surface vertices skips those look-ups.
  const bool faceCache = KernelMesh::HasTetraFaceCache(k);
  for (const int r : TopoModel::DomainRepresentatives(k, d, withRepresentatives)) {
    for (const int tetra : k.topology.mapping.domainTetras.at(r)) {
      if (KernelMesh::GetComplexFirstTetra(k, tetra) != tetra) continue;
      if (leftOut(DomainLabel(k, tetra))) continue;
      const int* v = TetraVertices(k.mesh, tetra);
      const int surface = (OnSurface(k, v[0]) ? 1 : 0) + (OnSurface(k, v[1]) ? 1 : 0) + (OnSurface(k, v[2]) ? 1 : 0) +
                          (OnSurface(k, v[3]) ? 1 : 0);
      for (int f = 1; f <= 4 && (surface >= 3 || faceCache); ++f) {
        const int t = KernelMesh::GetTetraFaceTriangle(k, tetra, f);
        // No triangle on the face gives 0. Of a surface complex only the first triangle goes in,
        // standing for the whole.
        if (t == 0 || KernelMesh::GetSurfaceComplexFirstTriangle(k, t) != t) continue;
        const bool implicit = (TriangleFlags(k.mesh, t) & kTriangleImplicit) != 0;
        if (!includeImplicit && implicit && !TopoModel::IsValidTopoFaceIndex(k, KernelMesh::GetTriangleTopoFace(k, t))) {
          continue;
        }
        if (withOrientation) {
          // The orientation is taken against the tetrahedron being visited, so for a shared
          // triangle the tetrahedron visited first decides.
          AddOrientedTriangle(t, OrientationAgainstFace(k, tetra, f, t));
        } else {
          AddTriangle(t);
        }
      }
      // Two surface vertices are the least that can span a surface edge. AddSurfaceEdge drops the
      // pairs that have a vertex elsewhere.
      for (int edge = 1; edge <= 6 && surface >= 2; ++edge) {
        AddSurfaceEdge(v[kEdgeTable[edge][0] - 1], v[kEdgeTable[edge][1] - 1], includeImplicit);
      }
      AddTetra(tetra);
    }
  }
}

// Triangles come from the mapping's lists for the face's representatives. The implicit switch
// affects only the edges around them, not the triangles themselves.
void MeshElementContainer::SelectTopoFace(int f, bool withRepresentatives, bool includeImplicit) {
  const Kernel& k = kernel_.Get();
  const bool filterToKeep = AllMarksValid(k);
  for (const int r : TopoModel::TopoFaceRepresentatives(k, f, withRepresentatives)) {
    for (const int t : k.topology.mapping.faceTriangles.at(r)) {
      if (KernelMesh::GetSurfaceComplexFirstTriangle(k, t) != t) continue;
      const int face = KernelMesh::GetTriangleTopoFace(k, t);
      if (filterToKeep && TopoModel::IsValidTopoFaceIndex(k, face) && !k.topology.topoFaces[face - 1].toKeep) continue;
      const int* v = TriangleVertices(k.mesh, t);
      for (int side = 1; side <= 3; ++side) {
        AddSurfaceEdge(v[kTriangleSides[side][0] - 1], v[kTriangleSides[side][1] - 1], includeImplicit);
      }
      AddTriangle(t);
    }
  }
}

// Takes the edges straight from the mapping, with no test for implicit ones; only the to-keep flag
// of a valid topological edge can leave one out.
void MeshElementContainer::SelectTopoEdge(int e, bool withRepresentatives) {
  const Kernel& k = kernel_.Get();
  const bool filterToKeep = AllMarksValid(k);
  for (const int r : TopoModel::TopoEdgeRepresentatives(k, e, withRepresentatives)) {
    for (const int edge : k.topology.mapping.edgeEdges.at(r)) {
      const int x = KernelMesh::GetEdgeTopoEdge(k, edge);
      if (filterToKeep && TopoModel::IsValidTopoEdgeIndex(k, x) && !k.topology.topoEdges[x - 1].toKeep) continue;
      AddEdge(edge);
    }
  }
}

// ---- vertex container

MeshVertexContainer::MeshVertexContainer(Kernel& k, MeshElementContainer* elements, int hint)
    : kernel_(k), scratch_(nullptr) {
  // The container takes over the caller's reference to the elements. It is stored before the
  // vertices are collected, because AddElementVertices reads the sets through it.
  elements_ = elements;
  try {
    const int size = (hint > 0 ? hint : elements->Size() / 10) + 1;
    vertices_ = IntHashTable(size, size);
    scratch_ = NewScratch();
    AddElementVertices();
  } catch (...) {
    // A constructor that throws gets no destructor call, so the list and the reference taken over
    // are given back here. The caller must not release the elements again after a failure.
    IntList::Free(scratch_);
    elements->Release();
    throw;
  }
}

MeshVertexContainer::MeshVertexContainer(Kernel& k, int hint) : kernel_(k), scratch_(nullptr) {
  // Sized from all kernel vertices: 1000 vertices and a hint of 0 give 201, a hint of 50 gives 51.
  const int size = SetSize(hint, k.mesh.vertexCount);
  vertices_ = IntHashTable(size, size);
  scratch_ = NewScratch();
}

MeshVertexContainer::~MeshVertexContainer() {
  IntList::Free(scratch_);
  if (elements_ != nullptr) elements_->Release();
}

// Collects each vertex of the selected elements once: edges first, then triangles, then
// tetrahedra. That order also decides the order in which vertices are first added.
void MeshVertexContainer::AddElementVertices() {
  const Kernel& k = kernel_.Get();
  const MeshStore& m = k.mesh;
  // A vertex met again (most are, once per element around it) is already in the set: a flag
  // per kernel vertex spares its look-up.
  std::vector<bool> added(static_cast<std::size_t>(std::max(m.vertexCount, 0)) + 1, false);
  const auto addVertex = [&](int v) {
    // Only ids of the vertex table have a flag. Another id goes straight to the set, which keeps
    // it once by itself.
    if (v >= 1 && v <= m.vertexCount) {
      if (added[static_cast<std::size_t>(v)]) return;
      added[static_cast<std::size_t>(v)] = true;
    }
    AddVertex(v);
  };
  const auto addList = [&](const IntList& list) {
    for (int i = 0; i < list.count; ++i) addVertex(list.data[i]);
  };
  const IntHashTable& edges = elements_->Edges();
  for (int p = 1; p <= edges.count; ++p) {
    const int* v = EdgeVertices(m, edges.keys[p]);
    addVertex(v[0]);
    addVertex(v[1]);
  }
  const IntHashTable& triangles = elements_->Triangles();
  for (int p = 1; p <= triangles.count; ++p) {
    const int t = triangles.keys[p];
    if (const int c = KernelMesh::GetTriangleSurfaceComplex(k, t); c != 0) {
      // A complex that cannot be read throws here and ends the construction, whereas the element
      // container's Get answers with an empty record.
      CheckLegacyError(KernelMesh::GetSurfaceComplexVertices(k, c, scratch_));
      addList(*scratch_);
    } else {
      for (int i = 0; i < 3; ++i) addVertex(TriangleVertices(m, t)[i]);
    }
  }
  const IntHashTable& tetras = elements_->Tetras();
  for (int p = 1; p <= tetras.count; ++p) {
    const int t = tetras.keys[p];
    // The selected tetrahedron may stand for a whole complex, so the vertices of all of it are
    // needed, not just its own four.
    if (const int c = KernelMesh::GetTetraComplex(k, t); c != 0) {
      CheckLegacyError(KernelMesh::GetComplexVertices(k, c, scratch_));
      addList(*scratch_);
    } else {
      for (int i = 0; i < 4; ++i) addVertex(TetraVertices(m, t)[i]);
    }
  }
}

QORMshVerticesContainer::Iterator MeshVertexContainer::End() const {
  const Kernel* live = kernel_.Live();
  return Iterator(QORMshVertexIndex(live != nullptr ? live->mesh.vertexCount + 1 : kGoneEnd), this);
}

// Counts the selected vertices, while End depends on all vertices of the kernel.
std::int32_t MeshVertexContainer::Size() const { return kernel_.Live() != nullptr ? vertices_.count : 0; }

// Follows the entries of the set, not ascending ids. With keys 4, 9, 2 at entries 1 to 3, index 0
// gives 4, then come 9, 2 and the end. A negative or unselected index gives the end at once.
QORMshVertexIndex MeshVertexContainer::Next(QORMshVertexIndex index) const {
  const Kernel* live = kernel_.Live();
  if (live == nullptr) return QORMshVertexIndex(kGoneEnd);
  const int end = live->mesh.vertexCount + 1;
  const int i = index.Value();
  if (i == 0) return QORMshVertexIndex(vertices_.count > 0 ? vertices_.keys[1] : end);
  const int p = i > 0 ? EntryFrom(vertices_, nextEntry_.load(std::memory_order_relaxed), i) : 0;
  if (p != 0) nextEntry_.store(p + 1, std::memory_order_relaxed);
  return QORMshVertexIndex(p != 0 && p < vertices_.count ? vertices_.keys[p + 1] : end);
}

// Answers for any vertex id of the kernel, selected or not. The tag stays at its cleared value
// when the vertex lies on no valid topological vertex.
QORMshVertex& MeshVertexContainer::Get(QORMshVertexIndex index, QORMshVertex& record) const {
  record = QORMshVertex{};
  const Kernel* live = kernel_.Live();
  if (live == nullptr) return record;
  const Kernel& k = *live;
  const MeshStore& m = k.mesh;
  const int v = index.Value();
  if (v < 1 || v > m.vertexCount) return record;
  record.index = v;
  KernelMesh::VertexCallerPoint(k, v, record.coordinates);
  const int tv = KernelMesh::GetVertexTopoVertex(k, v);
  if (TopoModel::IsValidTopoVertexIndex(k, tv)) record.tag = TopoModel::GetTopoVertexImportedTag(k, tv);
  return record;
}

void MeshVertexContainer::AddVertex(int v) { Insert(vertices_, v); }

// Adds the mesh vertices that the mapping lists for the representatives of a topological vertex;
// one that carries no valid topological vertex itself is kept.
void MeshVertexContainer::SelectTopoVertex(int v, bool withRepresentatives) {
  const Kernel& k = kernel_.Get();
  for (const int r : TopoModel::TopoVertexRepresentatives(k, v, withRepresentatives)) {
    for (const int vertex : k.topology.mapping.vertexVertices.at(r)) {
      const int tv = KernelMesh::GetVertexTopoVertex(k, vertex);
      if (TopoModel::IsValidTopoVertexIndex(k, tv) && !k.topology.topoVertices[tv - 1].toKeep) continue;
      AddVertex(vertex);
    }
  }
}

}  // namespace kyt::kernel
