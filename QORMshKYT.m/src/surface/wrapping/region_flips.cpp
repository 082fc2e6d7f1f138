/*
 * Turns connected sets of tetrahedra from the Domain class to NonDomain or back, pricing the
 * wrapped surface and exposed input surface each flip would create or end. FlipComponent cuts a
 * candidate list into components and offers them one at a time to FlipRegion until one flips.
 * FlipRegion runs its cost and optional topology tests before it touches classes, surface faces or
 * vertex order, so a refused region leaves these unchanged. The methods share tetrahedron marks:
 * FlipRegion stamps the region, and PassesGenusTest relies on that stamp while it fills the genus
 * tables.
 */
#include "surface/wrapping/region_flips.hpp"

#include <cmath>
#include <cstring>
#include <new>

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_support.hpp"
#include "surface/wrapping/surface_wrapper_context.hpp"

namespace kyt::kernel {

// --- genus-check tables

namespace NewWrap {

GenusCheckTables::GenusCheckTables() {
  vertices = KeyTable1::Create(kSize, kSize);
  layerFaces = KeyTable3::Create(kSize, kSize);
  edges = KeyTable2x3::Create(kSize, kSize);
  faces = Allocator::AllocZeroed<GenusFaceRecord>(static_cast<std::size_t>(faceCapacity) + 1);
  if (vertices == nullptr || layerFaces == nullptr || edges == nullptr || faces == nullptr) {
    // The destructor does not run for an object whose constructor throws, so whatever was created
    // before the failure is given back here.
    Release();
    throw std::bad_alloc();
  }
}

GenusCheckTables::~GenusCheckTables() { Release(); }

void GenusCheckTables::Release() {
  ReleaseKeyTable(vertices);
  ReleaseKeyTable(layerFaces);
  ReleaseKeyTable(edges);
  Allocator::Release(faces);
}

void GenusCheckTables::Clear() {
  KeyTable1::Clear(vertices);
  KeyTable3::Clear(layerFaces);
  // Only the keys are emptied. The edge values keep their old contents until EdgeEntry zeroes a
  // slot on its next insertion, and face records are overwritten by AddRegionFace. Room gained by
  // earlier growth stays available.
  KeyTable2::Clear(edges->keyTable);
  faceCount = 0;
}

// The edge's three values, the entry found or inserted ({0, 0, 0} when new).
int* GenusCheckTables::EdgeEntry(int a, int b) {
  const int key[2] = {a, b};
  const int before = edges->keyTable->count;
  const int e = KeyTable2::FindOrInsertWrap(edges->keyTable, key);
  if (e == 0) throw std::bad_alloc();
  // Keys and values have separate storage, so an insertion can yield an id beyond the value array,
  // which must then catch up with the key capacity. If that fails, a newly inserted key is taken
  // out again so that no key is left without values.
  if (e > edges->valueCapacity && KeyTable2x3::ResizeNoThrow(edges, 0, edges->keyTable->capacity) != 0) {
    if (edges->keyTable->count > before) KeyTable2::Remove(edges->keyTable, key);
    throw std::bad_alloc();
  }
  int* values = KeyTable2x3::ValuesOf(edges, e);
  if (edges->keyTable->count > before) values[0] = values[1] = values[2] = 0;
  return values;
}

// A rejected face is not rolled back: its record and the edges entered so far remain. After *ok =
// 0 the tables are fit only for Clear.
int GenusCheckTables::AddRegionFace(int a, int b, int c, int kind, int* ok) {
  if (ok == nullptr) return -1;
  *ok = 0;
  if (faceCount >= faceCapacity) {
    // Growth is by half plus 11, so 311 becomes 311 + 11 + 155 = 477. One extra record is
    // allocated because ids start at 1, and id 0 ends a chain.
    const int capacity = faceCapacity + 11 + faceCapacity / 2;
    GenusFaceRecord* grown = Allocator::Resize(faces, static_cast<std::size_t>(capacity) + 1);
    if (grown == nullptr) throw std::bad_alloc();
    std::memset(static_cast<void*>(grown + faceCapacity + 1), 0,
                sizeof(GenusFaceRecord) * static_cast<std::size_t>(capacity - faceCapacity));
    faces = grown;
    faceCapacity = capacity;
  }
  const int f = ++faceCount;
  // The face starts as a group of its own in both groupings: its id is the label and nothing
  // follows it in the chain.
  faces[f] = {kind, f, 0, f, 0};
  const int corners[4] = {a, b, c, a};
  for (int i = 0; i < 3; ++i) {
    int* edge = EdgeEntry(corners[i], corners[i + 1]);
    if (edge[0] == 0) {
      edge[0] = f;
    } else if (edge[1] == 0) {
      edge[1] = f;
    } else {
      return 0;  // a third region face on the edge
    }
  }
  for (const int v : {a, b, c}) {
    if (KeyTable1::FindOrInsert(vertices, &v) == 0) throw std::bad_alloc();
  }
  *ok = 1;
  return 0;
}

// The rejection here needs edge[0] to be set already, so region faces have to be entered before
// layer faces. The edge count rises on every call, even for a triangle already in the table, so
// the caller must enter each face once.
int GenusCheckTables::AddLayerFace(int a, int b, int c, int* ok) {
  if (ok == nullptr) return -1;
  *ok = 0;
  const int triangle[3] = {a, b, c};
  if (KeyTable3::FindOrInsert(layerFaces, triangle) == 0) throw std::bad_alloc();
  const int corners[4] = {a, b, c, a};
  for (int i = 0; i < 3; ++i) {
    int* edge = EdgeEntry(corners[i], corners[i + 1]);
    if (++edge[2] > 2 && edge[0] != 0) return 0;
  }
  *ok = 1;
  return 0;
}

namespace {

// Merges the groups of faces f and g (label and next of one grouping); true when they
// were apart. The larger label's members take the smaller label, and its chain goes
// after the smaller group's first member.
template <int GenusFaceRecord::*Label, int GenusFaceRecord::*Next>
bool MergeGroups(GenusFaceRecord* faces, int f, int g) {
  // A label is both the smallest id in its group and the head of its chain, which lets the walk
  // start at the label itself. For example, chains 1, 3 and 2, 4 merge into 1, 2, 4, 3, all
  // labelled 1.
  const int lf = faces[f].*Label;
  const int lg = faces[g].*Label;
  if (lf == lg) return false;
  const int small = lf < lg ? lf : lg;
  const int large = lf < lg ? lg : lf;
  int last = large;
  for (int x = large; x != 0; x = faces[x].*Next) {
    faces[x].*Label = small;
    last = x;
  }
  faces[last].*Next = faces[small].*Next;
  faces[small].*Next = large;
  return true;
}

}  // namespace

int GenusCheckTables::Check(int* ok) {
  if (ok == nullptr) return -1;
  *ok = 0;
  const KeyTable2* keys = edges->keyTable;
  int regionEdges = 0;
  for (int e = 1; e <= keys->count; ++e) {
    const int* edge = KeyTable2x3::ValuesOf(edges, e);
    if (edge[0] == 0) continue;
    ++regionEdges;
    if (edge[2] > 0) {
      // A surrounding surface face may touch the region boundary only where the two kinds meet,
      // and only one per edge. Edges without a region face were skipped above and do not matter.
      if (edge[2] > 1) return 0;
      if (edge[1] != 0 && faces[edge[0]].kind == faces[edge[1]].kind) return 0;
    }
  }
  // Euler's formula for a sphere, counting only what region faces use. A single tetrahedron gives
  // 4 - 6 + 4 = 2.
  if (vertices->count - regionEdges + faceCount != 2) return 0;
  // Both counts start at one group per face and drop by one for each merge that joins separate
  // groups. A tetrahedron with two faces of each kind goes from 4 to 1 overall and from 4 to 2
  // within kinds, which passes; with all four faces of one kind the second count ends at 1 and
  // fails.
  int groups = faceCount;
  int sameKindGroups = faceCount;
  for (int e = 1; e <= keys->count; ++e) {
    const int* edge = KeyTable2x3::ValuesOf(edges, e);
    if (edge[0] == 0 || edge[1] == 0) continue;
    if (MergeGroups<&GenusFaceRecord::groupLabel, &GenusFaceRecord::groupNext>(faces, edge[0], edge[1])) --groups;
    if (faces[edge[0]].kind == faces[edge[1]].kind &&
        MergeGroups<&GenusFaceRecord::sameKindLabel, &GenusFaceRecord::sameKindNext>(faces, edge[0], edge[1])) {
      --sameKindGroups;
    }
  }
  bool kindOne = false;
  bool otherKind = false;
  for (int f = 1; f <= faceCount; ++f) (faces[f].kind == 1 ? kindOne : otherKind) = true;
  if (groups != 1 || sameKindGroups != 2 || !kindOne || !otherKind) return 0;
  *ok = 1;
  return 0;
}

}  // namespace NewWrap

// --- region flips

namespace {

void AppendOrThrow(IntList* list, int value) {
  if (IntList::Append(list, value) == 0) throw std::bad_alloc();
}

// Copies `source` after the entries of `list`; an empty source copies nothing (and is no
// failure).
void AppendListOrThrow(IntList* list, const IntList* source) {
  if (source->count > 0 && IntList::AppendList(list, source) == 0) throw std::bad_alloc();
}

}  // namespace

// The caller must have marked the region's tetrahedra with s and reserved s + 1, which marks the
// layer here. The class c must be Domain or NonDomain, and the region must not be layerList
// itself, which is cleared first.
bool SurfaceWrapperCore::PassesGenusTest(const IntList* region, int c, int s) {
  MeshStore& m = kernel->mesh;
  genus->Clear();
  IntList::Clear(layerList);
  AppendListOrThrow(layerList, region);
  const int vs = KernelMesh::NewVertexStamp(*kernel);
  for (int i = 1; i <= region->count; ++i) {
    const int t = IntList::At(region, i);
    if (!IsLiveTetra(m, t)) continue;
    for (int j = 0; j < 4; ++j) VertexMark(m, TetraVertices(m, t)[j]) = vs;
  }
  // The layer: tetrahedra around the region that touch its vertices.
  for (int i = 1; i <= layerList->count; ++i) {
    // The list grows while it is walked, so the layer spreads from neighbour to neighbour. Only
    // tetrahedra sharing a region vertex join, which keeps the spread local.
    const int t = IntList::At(layerList, i);
    if (!IsLiveTetra(m, t)) continue;
    for (int k = 0; k < 4; ++k) {
      const int n = TetraNeighbours(m, t)[k];
      if (!IsLiveTetra(m, n) || TetraMark(m, n) == s || TetraMark(m, n) == s + 1) continue;
      const int* nv = TetraVertices(m, n);
      if (VertexMark(m, nv[0]) != vs && VertexMark(m, nv[1]) != vs && VertexMark(m, nv[2]) != vs &&
          VertexMark(m, nv[3]) != vs) {
        continue;
      }
      TetraMark(m, n) = s + 1;
      AppendOrThrow(layerList, n);
    }
  }
  int ok = 0;
  for (int i = 1; i <= layerList->count; ++i) {
    // The region was copied to the front of the list, so its faces are all entered before the
    // first layer face, as AddLayerFace needs.
    const int t = IntList::At(layerList, i);
    if (!IsLiveTetra(m, t)) continue;
    const bool inRegion = TetraMark(m, t) == s;
    for (int k = 1; k <= 4; ++k) {
      const int n = TetraNeighbours(m, t)[k - 1];
      int face[3];
      cavity::FaceIds(TetraVertices(m, t), k, face);
      if (inRegion) {
        if (n > 0 && TetraMark(m, n) == s) continue;
        int kind;
        if (n <= 0) {
          // Beyond the mesh boundary counts as the Domain side: a Domain region gains a surface
          // face there and a NonDomain region loses one.
          kind = c == WrapTetraClass::NonDomain ? 2 : 1;
        } else {
          const bool nonDomain = OnNonDomainSide(WorkingClass(n));
          kind = (nonDomain && c == WrapTetraClass::NonDomain) || (!nonDomain && c == WrapTetraClass::Domain) ? 1 : 2;
        }
        genus->AddRegionFace(face[0], face[1], face[2], kind, &ok);
      } else {
        // A face between two layer tetrahedra is entered from the lower id only. Faces shared with
        // the region were already entered from the region's side.
        const bool layerFace = n <= 0 || (TetraMark(m, n) == s + 1 && t <= n);
        if (!layerFace || OnSameSide(WorkingClass(t), WorkingClass(n > 0 ? n : 0))) continue;
        genus->AddLayerFace(face[0], face[1], face[2], &ok);
      }
      if (ok == 0) return false;
    }
  }
  genus->Check(&ok);
  return ok != 0;
}

// The sign of t limits the direction: positive flips only Domain regions, negative only NonDomain
// ones, zero either. Each tetrahedron should be listed once, since costs and *out are summed per
// entry.
int SurfaceWrapperCore::FlipRegion(const IntList* region, double t, int* out) {
  if (region == nullptr || out == nullptr) return -1;
  *out = 0;
  if (region->count < 1 || working.tetraClasses == nullptr) return 0;
  MeshStore& m = kernel->mesh;
  // Step 1: the region's class and direction.
  const int s = KernelMesh::SetTetraStamp(*kernel, 2);
  const int c = WorkingClass(IntList::At(region, 1));
  if (c != WrapTetraClass::Domain && c != WrapTetraClass::NonDomain) return 0;
  if ((t > 0 && c == WrapTetraClass::NonDomain) || (t < 0 && c == WrapTetraClass::Domain)) return 0;
  for (int i = 1; i <= region->count; ++i) {
    const int tau = IntList::At(region, i);
    if (tau < 1 || tau > tetraCount || working.tetraClasses[tau] != c) return 0;
    TetraMark(m, tau) = s;
  }
  auto inRegion = [&](int n) { return n >= 1 && n <= m.tetraCount && TetraMark(m, n) == s; };
  // Step 2: what becomes wrapped surface or exposed input surface, and what stops being.
  double added = 0.0;
  double removed = 0.0;
  for (int i = 1; i <= region->count; ++i) {
    const int tau = IntList::At(region, i);
    if (!IsLiveTetra(m, tau)) continue;
    for (int k = 1; k <= 4; ++k) {
      const int n = TetraNeighbours(m, tau)[k - 1];
      const double area = FaceArea(tau, k);
      const double w = FaceCost(tau, k, area);
      const double e = CostingTriangle(tau, k) > 0 ? area * exposureFactor : 0.0;
      if (!inRegion(n)) {
        const int cn = WorkingClass(n > 0 ? n : 0);
        // The region is about to change side, so a face whose two sides agree now will become
        // surface, and one whose sides differ will stop being surface.
        if (w != 0.0) (OnSameSide(c, cn) ? added : removed) += w;
        // An input triangle costs exposure when Domain lies on both its sides. Within the region
        // both sides change together, so the branch below counts such a face once, from the lower
        // id.
        if (e != 0.0 && OnDomainSide(cn)) (!OnDomainSide(c) ? added : removed) += e;
      } else if (tau < n && e != 0.0) {
        (c != WrapTetraClass::NonDomain ? removed : added) += e;
      }
    }
  }
  // Step 3: acceptance.
  const bool internal = InternalMode();
  if (!internal && removed == 0.0) return 0;
  // The small margin keeps flips of equal cost from passing on rounding alone: with 100 added,
  // more than 100.001 must be removed. In internal mode a flip that adds nothing is taken even if
  // it removes nothing.
  if (!(removed > added * 1.00001) && !(internal && added == 0.0)) {
    if (t == 0.0 || std::isnan(t)) return 0;
    // With added cost, 1 - rho equals removed / added. Adding 10 and removing 8 gives rho = 0.2
    // and hands 0.64 to RandomAccept, so costlier flips get a smaller value.
    const double rho = added > 0.0 ? (added - removed) / added : 0.0;
    if (KernelMesh::RandomAccept(*kernel, (1.0 - rho) * (1.0 - rho)) == 0) return 0;
  }
  // Step 4: the topological test.
  if (preserveSurfaceGenus != 0 && !PassesGenusTest(region, c, s)) return 0;
  // Step 5: apply. Faces on the mesh boundary are never registered (see the construction).
  gain += removed - added;
  for (int i = 1; i <= region->count; ++i) {
    const int tau = IntList::At(region, i);
    ++*out;
    working.tetraClasses[tau] = c == WrapTetraClass::NonDomain ? WrapTetraClass::Domain : WrapTetraClass::NonDomain;
    if (!IsLiveTetra(m, tau)) continue;
    for (int k = 1; k <= 4; ++k) {
      const int n = TetraNeighbours(m, tau)[k - 1];
      if (inRegion(n) || !IsLiveTetra(m, n)) continue;
      // The comparison uses the old class c, although tau has already been rewritten. Neighbours
      // outside the region keep their class throughout, so this agrees with the pricing in step 2.
      if (OnSameSide(c, WorkingClass(n))) {
        AddSurfaceFace(tau, k);
      } else {
        RemoveSurfaceFace(tau, k);
      }
    }
  }
  // Step 6: the region's surface vertices become active in the next sweep.
  for (int i = 1; i <= region->count; ++i) {
    const int tau = IntList::At(region, i);
    if (!IsLiveTetra(m, tau)) continue;
    for (int j = 0; j < 4; ++j) {
      const int v = TetraVertices(m, tau)[j];
      // The mark ensures that a vertex shared by several tetrahedra of the region is moved only
      // once.
      if (working.links[v].referenceCount <= 0 || vertexMarks[v] == nextStamp) continue;
      vertexMarks[v] = nextStamp;
      MoveVertexToFront(v);
    }
  }
  return 0;
}

// Works on a copy in candidateList, so the caller's list stays as it was; it must not be
// candidateList itself, which is emptied first. At most one component flips per call, and *out is
// its size.
int SurfaceWrapperCore::FlipComponent(const IntList* candidates, double t, int* out) {
  if (candidates == nullptr || out == nullptr) return -1;
  *out = 0;
  MeshStore& m = kernel->mesh;
  IntList::Clear(candidateList);
  AppendListOrThrow(candidateList, candidates);
  while (candidateList->count > 0) {
    const int tau = IntList::At(candidateList, candidateList->count);
    --candidateList->count;
    if (!IsLiveTetra(m, tau)) continue;
    const int c = WorkingClass(tau);
    const bool wanted = t > 0 ? c == WrapTetraClass::Domain
                        : t < 0 ? c == WrapTetraClass::NonDomain
                                : c == WrapTetraClass::Domain || c == WrapTetraClass::NonDomain;
    if (!wanted) continue;
    IntList::Clear(componentList);
    AppendOrThrow(componentList, tau);
    const int s = KernelMesh::SetTetraStamp(*kernel, 2);
    for (int i = 1; i <= candidateList->count; ++i) {
      const int x = IntList::At(candidateList, i);
      if (x >= 1 && x <= m.tetraCount) TetraMark(m, x) = s;
    }
    // Set after the candidates are marked, so that a second entry of tau in the list cannot join
    // the component again.
    TetraMark(m, tau) = s + 1;
    for (int i = 1; i <= componentList->count; ++i) {
      const int member = IntList::At(componentList, i);
      for (int k = 1; k <= 4; ++k) {
        const int n = TetraNeighbours(m, member)[k - 1];
        if (!IsLiveTetra(m, n) || TetraMark(m, n) != s || WorkingClass(n) != c) continue;
        const int f = KernelMesh::GetTetraFaceTriangle(*kernel, member, k);
        if (f > 0 && !IsTriangleDeleted(m, f)) continue;  // the input surface parts components
        TetraMark(m, n) = s + 1;
        AppendOrThrow(componentList, n);
      }
    }
    int flipped = 0;
    const int code = FlipRegion(componentList, t, &flipped);
    if (code != 0) return code;
    if (flipped > 0) {
      *out = flipped;
      return 0;
    }
    // FlipRegion may have overwritten the component's marks with its own stamp, so a fresh one
    // identifies the refused members. They leave the candidates, since another seed among them
    // would only gather the same component again.
    const int tried = KernelMesh::NewTetraStamp(*kernel);
    for (int i = 1; i <= componentList->count; ++i) TetraMark(m, IntList::At(componentList, i)) = tried;
    for (int i = candidateList->count; i >= 1; --i) {
      const int x = IntList::At(candidateList, i);
      if (x < 1 || x > m.tetraCount || TetraMark(m, x) != tried) continue;
      // Going backwards, the entry moved in from the end has already been checked, so nothing is
      // missed. The order of the remaining candidates may change.
      candidateList->data[i - 1] = candidateList->data[candidateList->count - 1];
      --candidateList->count;
    }
  }
  return 0;
}

}  // namespace kyt::kernel
