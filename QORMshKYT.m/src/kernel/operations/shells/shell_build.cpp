// The ShellSwapper's life cycle and the collection of an edge's shell.
#include <new>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/shells/shell_support.hpp"

namespace kyt::kernel {

ShellSwapper::ShellSwapper(Kernel& k, int listCapacity)
    : kernel(&k), a(0), b(0), seedTetra(0), tagFilter(0), tetraLabel(0), triangleLabel(0), edgeLabel(0),
      shellTetras(nullptr), splitTetras(nullptr), ringVertices(nullptr), regionWork(nullptr),
      failedTetras(nullptr), existingEdges(nullptr), existingFaces(nullptr), shellSize(0), maxTetra(0),
      chosenTriangulation(0), newVolumes{}, flipP(0), flipQ(0), flipSignP(0), flipSignQ(0), flipDomainP(0),
      flipDomainQ(0), newQualities{}, volumeDone{}, qualityDone{}, flags(0) {
  // A list cannot be created empty; the smallest capacity still grows on demand.
  const int n = listCapacity > 0 ? listCapacity : 1;
  shellTetras = IntList::Create(n);
  splitTetras = IntList::Create(n);
  ringVertices = IntList::Create(n);
  regionWork = IntList::Create(n);
  failedTetras = IntList::Create(n);
  existingEdges = KeyTable2::Create(21, 2);
  existingFaces = KeyTable3::Create(11, 11);
  if (shellTetras == nullptr || splitTetras == nullptr || ringVertices == nullptr || regionWork == nullptr ||
      failedTetras == nullptr || existingEdges == nullptr || existingFaces == nullptr) {
    this->~ShellSwapper();
    throw std::bad_alloc();
  }
}

ShellSwapper::~ShellSwapper() {
  IntList::Free(shellTetras);
  IntList::Free(splitTetras);
  IntList::Free(ringVertices);
  IntList::Free(regionWork);
  IntList::Free(failedTetras);
  KeyTable2::Free(existingEdges);
  KeyTable3::Free(existingFaces);
  shellTetras = splitTetras = ringVertices = regionWork = failedTetras = nullptr;
  existingEdges = nullptr;
  existingFaces = nullptr;
}

void ShellSwapper::Reset() {
  IntList::Clear(shellTetras);
  IntList::Clear(splitTetras);
  IntList::Clear(ringVertices);
  IntList::Clear(regionWork);
  IntList::Clear(failedTetras);
  a = b = 0;
  seedTetra = tagFilter = tetraLabel = triangleLabel = edgeLabel = 0;
  maxTetra = chosenTriangulation = shellSize = 0;
  flags &= kShellOpenAllowed;
}

namespace {

// Local positions (c, d) in t holding a at pa and b at pb such that (a, b, vc, vd) is
// positive: the edge row of (pa, pb) read forwards, or backwards with c and d exchanged.
// Built once from the edge table, indexed by (pa, pb); (0, 0) where pa = pb.
struct OppositeTable {
  int c[5][5] = {}, d[5][5] = {};
  constexpr OppositeTable() {
    for (int r = 1; r <= 6; ++r) {
      const int* row = kEdgeTable[r];
      c[row[0]][row[1]] = row[2], d[row[0]][row[1]] = row[3];
      c[row[1]][row[0]] = row[3], d[row[1]][row[0]] = row[2];
    }
  }
};
constexpr OppositeTable kOpposite;

inline void OrientedOpposite(int pa, int pb, int* c, int* d) {
  *c = kOpposite.c[pa][pb];
  *d = kOpposite.d[pa][pb];
}

// The same from the masks of the local vertices that are a and b (LocalVertexMasks), the
// first of each as LocalVertexOf finds it: c | d << 4 at ma | mb << 4, 0 when a mask is
// empty.
struct OppositeByMask {
  std::uint8_t cd[256] = {};
  constexpr OppositeByMask() {
    for (unsigned ma = 1; ma < 16; ++ma) {
      for (unsigned mb = 1; mb < 16; ++mb) {
        int pa = 1, pb = 1;
        while ((ma & (1u << (pa - 1))) == 0) ++pa;
        while ((mb & (1u << (pb - 1))) == 0) ++pb;
        cd[ma | mb << 4] = static_cast<std::uint8_t>(kOpposite.c[pa][pb] | kOpposite.d[pa][pb] << 4);
      }
    }
  }
};
constexpr OppositeByMask kOppositeByMask;

}  // namespace

int ShellSwapper::BuildShell(int* built) { return Build(false, 0, built); }

int ShellSwapper::BuildShellFound(int found, int* built) { return Build(true, found, built); }

int ShellSwapper::Build(bool searched, int found, int* built) {
  if (built == nullptr) return kFailed;
  *built = 0;
  Kernel& k = *kernel;
  MeshStore& m = k.mesh;
  if (m.tetraNeighbours == nullptr) return kFailed;
  if (a < 1 || a > m.vertexCount || b < 1 || b > m.vertexCount) return kFailed;
  ++m.counters.shellBuildTried;
  chosenTriangulation = 0;
  flags &= static_cast<std::uint8_t>(~(kShellIsOpen | kShellSwappable));

  int code = 0;
  bool ok = false;
  bool closed = false;
  if (a != b) {
    int start = seedTetra;
    if (start == 0) {
      if (searched) {
        start = found;
      } else {
        code = KernelMesh::FindTetraWithEdge(k, a, b, 0, &start);
      }
    } else if (!IsLiveTetra(k.mesh, start)) {
      code = -1;
    }
    int pass = 1;
    // A sound mesh closes or ends a shell within the tetrahedron count; the cap keeps a
    // corrupt neighbour cycle from running forever.
    const int cap = m.tetraCount;
    // The walk keeps what it reads of the settings and its count of pairs (tetrahedron,
    // ring vertex) in locals, writes the pairs straight into the lists' room and sets their
    // counts when it stops: the lists' own counts, read and written at every append, would
    // make every value of the walk be read again after each store.
    const int va = a, vb = b;
    const int tag = m.tetraByteStamps != nullptr ? tagFilter : 0;
    const int last = maxTetra != 0 ? maxTetra : cap;
    while (code == 0 && start != 0) {
      IntList::Clear(shellTetras);
      IntList::Clear(splitTetras);
      IntList::Clear(ringVertices);
      int pairs = 0;
      int room = shellTetras->capacity < ringVertices->capacity ? shellTetras->capacity : ringVertices->capacity;
      int t = start;
      bool restart = false;
      int tail = 0;  // an open shell's far ring vertex
      for (int steps = 0; steps <= cap; ++steps) {
        if (!IsLiveTetra(k.mesh, t)) break;
        if (tag != 0 && TetraByteStamp(m, t) != tag) break;
        if (t > last) break;
        unsigned ma = 0, mb = 0;
        shells::LocalVertexMasks(k, t, va, vb, &ma, &mb);
        const int cd = kOppositeByMask.cd[ma | mb << 4];
        if (cd == 0) break;
        const int c = cd & 15, d = cd >> 4;
        const int* tv = TetraVertices(k.mesh, t);
        if (pairs < room) {
          shellTetras->data[pairs] = t;
          ringVertices->data[pairs] = tv[c - 1];
          ++pairs;
        } else {
          // Full: the lists take their counts and grow through the append.
          shellTetras->count = ringVertices->count = pairs;
          if (IntList::Append(shellTetras, t) == 0 || IntList::Append(ringVertices, tv[c - 1]) == 0) {
            code = kNoMemory;
            break;
          }
          ++pairs;
          room = shellTetras->capacity < ringVertices->capacity ? shellTetras->capacity : ringVertices->capacity;
        }
        const int next = TetraNeighbours(k.mesh, t)[c - 1];
        if (next == start) {
          ok = closed = true;
          break;
        }
        if (next != 0) {
          t = next;
          continue;
        }
        if (pass == 2) {
          tail = tv[d - 1];
          break;
        }
        if ((flags & kShellOpenAllowed) == 0) break;
        flags |= kShellIsOpen;
        // Back to the far end: across the faces opposite vd until the hull.
        int u = start;
        for (int back = 0; back <= cap; ++back) {
          const int ua = LocalVertexOf(k.mesh, u, va), ub = LocalVertexOf(k.mesh, u, vb);
          if (ua == 0 || ub == 0) {
            u = 0;
            break;
          }
          int uc = 0, ud = 0;
          OrientedOpposite(ua, ub, &uc, &ud);
          const int prev = TetraNeighbours(k.mesh, u)[ud - 1];
          if (prev == 0) break;
          if (prev == start || !IsLiveTetra(k.mesh, prev)) {
            u = 0;
            break;
          }
          u = prev;
        }
        if (u != 0) {
          seedTetra = u;
          start = u;
          pass = 2;
          restart = true;
        }
        break;
      }
      if (code != 0) break;
      shellTetras->count = ringVertices->count = pairs;
      if (tail != 0) {
        if (IntList::Append(ringVertices, tail) == 0) {
          code = kNoMemory;
        } else {
          ok = true;
        }
      }
      if (!restart) break;
    }
  }

  if (ok) {
    if (closed) {
      flags |= kShellSwappable;
    } else {
      const int pair[2] = {a, b};
      const int e = KernelMesh::HasEdgeTriangleLists(k) ? KernelMesh::FindUnmarkedEdgeOfSurfaceVertices(k, pair) : 0;
      if (e != 0 && KernelMesh::CountEdgeTriangles(k, e) == 2) flags |= kShellSwappable;
    }
    *built = 1;
    ++m.counters.shellBuildDone;
  }
  shellSize = shellTetras->count;
  return code;
}

int ShellSwapper::CollectExistingFacets(Kernel& k, const IntList* shellTetras, KeyTable2* edges, KeyTable3* faces,
                                        IntList* work) {
  // The same region walk as the outer edges and faces of a vertex ball: the tetrahedra
  // outside the shell that touch a shell vertex.
  return KernelMesh::CollectOuterBallEdgesAndFaces(k, shellTetras, edges, faces, work);
}

}  // namespace kyt::kernel
