#include "surface/idealization/tetra_swap.hpp"

#include <new>

#include "foundation/complexes/surface_complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/composite_records.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"

namespace kyt::kernel {
namespace {

// Vertex kind changes of the handover: the low three flag bits, higher bits kept.
constexpr std::uint8_t kBit1 = 0x01;
constexpr std::uint8_t kBit2 = 0x02;
constexpr std::uint8_t kBit4 = 0x04;

void GiveSurfaceKind(MeshStore& m, int v) {
  std::uint8_t& f = VertexFlags(m, v);
  f = static_cast<std::uint8_t>((f & ~kBit4) | kBit1 | kBit2);
}

void GiveFreeKind(MeshStore& m, int v) {
  std::uint8_t& f = VertexFlags(m, v);
  f = static_cast<std::uint8_t>((f & ~kBit2) | kBit1 | kBit4);
}

bool InSelection(const KeyTable1* s, int t) { return t != 0 && KeyTable1::Find(s, &t) != 0; }

int Label(const MeshStore& m, int t) { return t == 0 ? 0 : TetraDomain(m, t); }

// The vertices of local face `face` (opposite vertex `face`) of t, outward order.
void LocalFace(const MeshStore& m, int t, int face, int* out) {
  const int* v = TetraVertices(m, t);
  for (int i = 0; i < 3; ++i) out[i] = v[kFaceTableB[face][i] - 1];
}

// The local face of t made of the triple's vertices, 0 when t does not hold them all.
int FaceOf(const MeshStore& m, int t, const int* triple) {
  const int* v = TetraVertices(m, t);
  int missing = 0;
  for (int i = 0; i < 4; ++i) {
    if (v[i] != triple[0] && v[i] != triple[1] && v[i] != triple[2]) {
      if (missing != 0) return 0;
      missing = i + 1;
    }
  }
  return missing;
}

int StoredTriangle(const Kernel& k, const int* triple) {
  return KernelMesh::FindTriangleOfSurfaceVertices(k, triple[0], triple[1], triple[2]);
}

// Stored surface triangles around edge (a, b): 0 when an end is not a surface vertex.
int TrianglesAroundEdge(const Kernel& k, int a, int b) {
  const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, a, b);
  return e == 0 ? 0 : KernelMesh::CountEdgeTriangles(k, e);
}

// The two vertices local faces f and g of one tetrahedron share: every vertex but the
// two opposite ones.
void SharedEdge(const MeshStore& m, int t, int f, int g, int* out) {
  const int* v = TetraVertices(m, t);
  int n = 0;
  for (int i = 1; i <= 4; ++i) {
    if (i != f && i != g) out[n++] = v[i - 1];
  }
}

int BuildLists(Kernel& k) {
  if (const int c = KernelMesh::BuildVertexEdgeLists(k); c != 0) return c;
  return KernelMesh::BuildEdgeTriangleLists(k);
}

int AddToFront(KeyTable3* front, const int* triple) {
  return KeyTable3::FindOrInsert(front, triple) == 0 ? kNoMemory : 0;
}

// Face g of s lies on the boundary: its vertices become surface vertices and, when it
// carries no triangle yet, the triangle is made in f's topological face; g joins the front.
int MakeBoundaryTriangle(Kernel& k, int s, int g, int fTriangle, KeyTable3* front) {
  MeshStore& m = k.mesh;
  int triple[3];
  LocalFace(m, s, g, triple);
  for (const int v : triple) {
    if (VertexKind(m, v) != kKindSurface) GiveSurfaceKind(m, v);
  }
  if (StoredTriangle(k, triple) != 0) return AddToFront(front, triple);
  int made = 0;
  if (const int c = KernelMesh::NewTriangle(k, triple, &made); c != 0) return c;
  if (made != 0 && fTriangle != 0) KernelMesh::MergeTriangleTopoFaces(k, made, fTriangle);
  return AddToFront(front, triple);
}

// The side of a boundary face the fronts swap: -1 on a failed search, 0 when nothing is
// to be done.
int SideOfFace(Kernel& k, const int* face, const KeyTable1* selection, int label, int* outSide) {
  *outSide = 0;
  int t = 0;
  if (const int c = KernelMesh::FindTetraHoldingTriangle(k, face[0], face[1], face[2], 1, &t); c != 0) return c;
  if (t == 0) return 0;
  const MeshStore& m = k.mesh;
  const int across = TetraNeighbours(m, t)[FaceOf(m, t, face) - 1];
  int side = across;
  if (Label(m, t) == label && InSelection(selection, t)) side = t;
  if (InSelection(selection, side)) *outSide = side;
  return 0;
}

int SwapOne(Kernel& k, const int* face, int s, KeyTable1* selection, KeyTable3* front) {
  return k.mesh.options.idealizationRegularizeInternalSurfaces != 0
             ? KernelMesh::SwapTetraRegularized(k, face, s, selection, front)
             : KernelMesh::SwapTetraKeepingSurface(k, face, s, selection, front);
}

// Swaps the side of `face` when it is selected, the new faces going to `front`.
int SwapAcross(Kernel& k, const int* face, KeyTable1* selection, int label, KeyTable3* front) {
  int side = 0;
  if (const int c = SideOfFace(k, face, selection, label, &side); c != 0 || side == 0) return c;
  if (const int c = SwapOne(k, face, side, selection, front); c != 0) return c;
  KeyTable1::Remove(selection, &side);
  return 0;
}

struct Fronts {
  KeyTable3* boundary = nullptr;   // F
  KeyTable3* bare = nullptr;       // G
  KeyTable3* current = nullptr;    // H
  KeyTable3* next = nullptr;       // J
  ~Fronts() {
    ReleaseKeyTable(boundary);
    ReleaseKeyTable(bare);
    ReleaseKeyTable(current);
    ReleaseKeyTable(next);
  }
  bool Made() const { return boundary && bare && current && next; }
};

int CollectBoundary(Kernel& k, const KeyTable1* selection, Fronts& fr) {
  const MeshStore& m = k.mesh;
  for (int e = 1; e <= selection->count; ++e) {
    const int t = selection->keys[e];
    if (!IsLiveTetra(m, t)) continue;
    for (int face = 1; face <= 4; ++face) {
      const int n = TetraNeighbours(m, t)[face - 1];
      if (n != 0 && InSelection(selection, n)) continue;
      int triple[3];
      LocalFace(m, t, face, triple);
      if (KeyTable3::FindOrInsert(fr.boundary, triple) == 0) return kNoMemory;
    }
  }
  for (int e = 1; e <= fr.boundary->count; ++e) {
    const int* triple = fr.boundary->keys + 3L * e;
    if (StoredTriangle(k, triple) == 0 && KeyTable3::FindOrInsert(fr.bare, triple) == 0) return kNoMemory;
  }
  return 0;
}

}  // namespace

int KernelMesh::SwapSelectedTetras(Kernel& k, double /*tolerance*/, KeyTable1* selection, int label) {
  if (selection == nullptr || k.mesh.tetraNeighbours == nullptr || k.mesh.tetraDomains == nullptr) return kFailed;
  // The face searches walk the balls of the face vertices.
  if (const int c = RequestTetraMarks(k); c != 0) return c;
  if (const int c = BuildVertexToTetra(k); c != 0) return c;
  Fronts fr;
  fr.boundary = KeyTable3::Create(1031, 0);
  fr.bare = KeyTable3::Create(1031, 0);
  fr.current = KeyTable3::Create(1031, 0);
  fr.next = KeyTable3::Create(1031, 0);
  if (!fr.Made()) return kNoMemory;
  if (const int c = CollectBoundary(k, selection, fr); c != 0) return c;

  for (int e = 1; e <= fr.boundary->count; ++e) {
    const int* triple = fr.boundary->keys + 3L * e;
    if (KeyTable3::Find(fr.bare, triple) != 0) continue;
    const int face[3] = {triple[0], triple[1], triple[2]};
    if (const int c = SwapAcross(k, face, selection, label, fr.current); c != 0) return c;
  }
  while (fr.current->count > 0 && selection->count > 0) {
    for (int e = 1; e <= fr.current->count; ++e) {
      const int face[3] = {fr.current->keys[3L * e], fr.current->keys[3L * e + 1], fr.current->keys[3L * e + 2]};
      if (const int c = SwapAcross(k, face, selection, label, fr.next); c != 0) return c;
    }
    KeyTable3::Clear(fr.current);
    for (int e = 1; e <= fr.next->count; ++e) {
      if (KeyTable3::FindOrInsert(fr.current, fr.next->keys + 3L * e) == 0) return kNoMemory;
    }
    KeyTable3::Clear(fr.next);
  }

  const MeshStore& m = k.mesh;
  for (int e = 1; e <= fr.bare->count; ++e) {
    const int* triple = fr.bare->keys + 3L * e;
    const int tri = StoredTriangle(k, triple);
    if (tri == 0) continue;
    int t = 0;
    if (const int c = FindTetraHoldingTriangle(k, triple[0], triple[1], triple[2], 1, &t); c != 0) return c;
    if (t == 0) continue;
    const int u = TetraNeighbours(m, t)[FaceOf(m, t, triple) - 1];
    if (u != 0 && Label(m, u) == Label(m, t)) RemoveTriangleAndComplex(k, tri);
  }
  return 0;
}

int KernelMesh::SwapTetraRegularized(Kernel& k, const int* face, int s, KeyTable1* selection, KeyTable3* front) {
  MeshStore& m = k.mesh;
  if (face == nullptr || selection == nullptr || front == nullptr || !IsLiveTetra(m, s)) return kFailed;
  if (const int c = BuildLists(k); c != 0) return c;
  const int f = FaceOf(m, s, face);
  if (f == 0) return kFailed;
  const int lambda = Label(m, TetraNeighbours(m, s)[f - 1]);
  const int fTriangle = StoredTriangle(k, face);
  for (int g = 1; g <= 4; ++g) {
    if (g == f) continue;
    const int w = TetraNeighbours(m, s)[g - 1];
    int triple[3];
    LocalFace(m, s, g, triple);
    if (w != 0 && Label(m, w) == lambda && !InSelection(selection, w)) {
      if (const int tri = StoredTriangle(k, triple); tri != 0) {
        RemoveTriangleAndComplex(k, tri);
        KeyTable3::Remove(front, triple);
      }
      continue;
    }
    if (const int c = MakeBoundaryTriangle(k, s, g, fTriangle, front); c != 0) return c;
  }
  TetraDomain(m, s) = lambda;
  if (const int tri = StoredTriangle(k, face); tri != 0) RemoveTriangleAndComplex(k, tri);
  return 0;
}

// The keep-surface handover. With nt faces of s carrying triangles (f included), g and h
// the first two others that do, mu and mu' the labels beyond them and lambda the label
// beyond f: a triangle toward lambda goes only where it would leave a fold, that is where
// the triangle counts around the edges it shares with f and with the other triangle face
// are 2 (the two faces themselves). With three faces c4, the triangle count over every
// edge at the far end of f ^ g, tells whether the corner of g and h stays a fold.
// The faces that had no triangle when the handover began all get one.
int KernelMesh::SwapTetraKeepingSurface(Kernel& k, const int* face, int s, KeyTable1* selection, KeyTable3* front) {
  MeshStore& m = k.mesh;
  if (face == nullptr || selection == nullptr || front == nullptr || !IsLiveTetra(m, s)) return kFailed;
  if (const int c = BuildLists(k); c != 0) return c;
  const int f = FaceOf(m, s, face);
  if (f == 0) return kFailed;
  const int* nb = TetraNeighbours(m, s);
  const int lambda = Label(m, nb[f - 1]);
  const int fTriangle = StoredTriangle(k, face);

  int faceTriangle[5] = {};
  int nt = 0;
  for (int g = 1; g <= 4; ++g) {
    int triple[3];
    LocalFace(m, s, g, triple);
    faceTriangle[g] = g == f ? fTriangle : StoredTriangle(k, triple);
    if (faceTriangle[g] != 0) ++nt;
  }
  const auto removeFace = [&](int g) {
    int triple[3];
    LocalFace(m, s, g, triple);
    const int c = RemoveTriangle(k, faceTriangle[g]);
    if (c == kNoMemory) throw std::bad_alloc();
    if (c != 0) throw KernelException(kLegacyKernelErrorText);
    KeyTable3::Remove(front, triple);
  };

  if (nt == 4) {
    for (int g = 1; g <= 4; ++g) {
      if (g == f) continue;
      int triple[3];
      LocalFace(m, s, g, triple);
      if (const int c = AddToFront(front, triple); c != 0) return c;
    }
  } else if (nt == 2 || nt == 3) {
    int g = 0;
    int h = 0;
    for (int i = 1; i <= 4; ++i) {
      if (i == f || faceTriangle[i] == 0) continue;
      if (g == 0) {
        g = i;
      } else if (h == 0) {
        h = i;
      }
    }
    const int mu = Label(m, nb[g - 1]);
    int fg[2];
    SharedEdge(m, s, f, g, fg);
    if (nt == 2) {
      if (lambda == mu && TrianglesAroundEdge(k, fg[0], fg[1]) < 3) removeFace(g);
    } else {
      const int muPrime = Label(m, nb[h - 1]);
      int fh[2];
      int gh[2];
      SharedEdge(m, s, f, h, fh);
      SharedEdge(m, s, g, h, gh);
      const int c1 = TrianglesAroundEdge(k, fg[0], fg[1]);
      const int c2 = TrianglesAroundEdge(k, fh[0], fh[1]);
      const int c3 = TrianglesAroundEdge(k, gh[0], gh[1]);
      const int far = (fg[0] == fh[0] || fg[0] == fh[1]) ? fg[1] : fg[0];
      int c4 = 0;
      for (int i = 1; i <= CountVertexEdges(k, far); ++i) {
        const int* ends = EdgeVertices(m, GetVertexEdge(k, far, i));
        c4 += TrianglesAroundEdge(k, ends[0], ends[1]);
      }
      const bool gToLambda = lambda == mu;
      const bool hToLambda = lambda == muPrime;
      bool dropG = false;
      bool dropH = false;
      if (c1 == 2 && c2 == 2 && c3 == 2) {
        dropG = gToLambda;
        dropH = hToLambda && (c4 < 4 || !gToLambda);
      } else if (c1 == 2 && c2 == 2 && c3 >= 3) {
        dropG = gToLambda;
      } else if (c1 == 2 && c2 >= 3 && c3 >= 2) {
        dropG = gToLambda;
      } else if (c1 >= 3 && c2 == 2 && c3 >= 2) {
        dropH = hToLambda;
      }
      if (dropG) removeFace(g);
      if (dropH) removeFace(h);
    }
  }
  for (int g = 1; g <= 4; ++g) {
    if (g == f || faceTriangle[g] != 0) continue;
    if (const int c = MakeBoundaryTriangle(k, s, g, fTriangle, front); c != 0) return c;
  }
  TetraDomain(m, s) = lambda;
  if (const int tri = StoredTriangle(k, face); tri != 0) RemoveTriangleAndComplex(k, tri);
  return 0;
}

void KernelMesh::RemoveTriangleWithMarks(Kernel& k, int t) {
  MeshStore& m = k.mesh;
  int v[3] = {0, 0, 0};
  if (t >= 1 && t <= m.triangleCount) {
    const int* tv = TriangleVertices(m, t);
    v[0] = tv[0];
    v[1] = tv[1];
    v[2] = tv[2];
  }
  if (HasEdgeTriangleLists(k) && v[0] != 0) {
    for (int i = 0; i < 3; ++i) {
      const int pair[2] = {v[i], v[(i + 1) % 3]};
      if (VertexKind(m, pair[0]) != kKindSurface || VertexKind(m, pair[1]) != kKindSurface) continue;
      const int e = FindEdge(k, pair);
      if (e != 0 && CountEdgeTriangles(k, e) == 1) EdgeFlags(m, e) |= kEdgeImplicit;
    }
  }
  const int c = RemoveTriangle(k, t);
  if (c == kNoMemory) throw std::bad_alloc();
  if (c != 0) throw KernelException(kLegacyKernelErrorText);
  if (!HasVertexEdgeLists(k)) return;
  for (const int w : v) {
    if (IsLiveVertex(m, w) && CountVertexEdges(k, w) == 0) GiveFreeKind(m, w);
  }
}

int KernelMesh::RemoveTriangleAndComplex(Kernel& k, int t) {
  MeshStore& m = k.mesh;
  const int complex = m.triangleSurfaceComplex != nullptr && t >= 1 && t <= m.triangleCount
                          ? TriangleSurfaceComplex(m, t)
                          : 0;
  RemoveTriangleWithMarks(k, t);
  if (complex > 0) (void)DeleteSurfaceComplex(k, complex);
  return 0;
}

}  // namespace kyt::kernel
