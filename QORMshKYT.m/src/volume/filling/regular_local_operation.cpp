#include "volume/filling/regular_local_operation.hpp"

#include <memory>
#include <new>

#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/segment_walk/segment_walker.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"

namespace kyt::volume::Regular {

namespace KernelMesh = kernel::KernelMesh;
using kernel::IntList;
using kernel::Kernel;
using kernel::ShellSwapper;

namespace {


// Loads edge (a, b) into `shell`, found from `seed` (0: looked up), within `stamp`, and
// builds its shell.
int LoadAndBuild(ShellSwapper& shell, int a, int b, int seed, int stamp, int* built) {
  shell.Reset();
  shell.a = a;
  shell.b = b;
  shell.seedTetra = seed;
  shell.tagFilter = stamp;
  return shell.BuildShell(built);
}

// The face swaps and shell swaps done on the kernel so far. The look-ups of this file
// change nothing, and the swaps are the only operators here that change the mesh, each
// counting itself once it changes anything (a swap that finds nothing to do changes
// nothing): while the count stands, the mesh stands.
long MeshSwapCount(const Kernel& k) {
  return long{k.mesh.counters.faceSwapDone} + long{k.mesh.counters.shellSwapDone};
}

// The tetrahedron FindTetraWithEdge(side[0], side[1]) would find now, when `edges` holds
// it (see EdgeLookups); false otherwise.
bool KnownHolder(const Kernel& k, const EdgeLookups* edges, const int* side, int* holder) {
  if (edges == nullptr || edges->keys == nullptr || edges->lookups == nullptr) return false;
  const int e = kernel::KeyTable2::Find(edges->keys, side);
  if (e == 0 || edges->keys->keys[2 * e] != side[0]) return false;
  const LookupMemo& lookup = edges->lookups[e];
  if (lookup.swaps != MeshSwapCount(k)) return false;
  *holder = lookup.found;
  return true;
}

// Whether triangle (a, b, c) exists, answered from a side's look-up in `edges` as
// EdgeLookups says (a turn of a few tetrahedra where the search would go through a whole
// ball); `holder` receives a tetrahedron holding it, 0 for none. False when the mesh is
// not known to be manifold, no side's look-up stands, or the turn leaves it undecided.
bool KnownTriangle(const Kernel& k, const EdgeLookups* edges, const int (&sides)[3][2], const int (&apexes)[3],
                   int* holder) {
  if (edges == nullptr || !edges->manifold || edges->keys == nullptr || edges->lookups == nullptr) return false;
  const long swaps = MeshSwapCount(k);
  for (int s = 0; s < 3; ++s) {
    const int e = kernel::KeyTable2::Find(edges->keys, sides[s]);
    if (e == 0 || edges->lookups[e].swaps != swaps) continue;
    const int found = edges->lookups[e].found;
    if (found == 0) {
      *holder = 0;
      return true;
    }
    const int* key = edges->keys->keys + 2 * e;
    switch (KernelMesh::FindTetraAroundEdge(k, key[0], key[1], apexes[s], found, *holder)) {
      case KernelMesh::AroundEdge::kFound:
      case KernelMesh::AroundEdge::kNone:
        return true;
      case KernelMesh::AroundEdge::kUndecided:
        return false;
    }
  }
  return false;
}

}  // namespace

int RecoverEdge(const RegularContext& context, int a, int b, int stamp, const LocalOperationRow& row,
                ShellSwapper& shell, int* recovered) {
  if (context.kernel == nullptr || recovered == nullptr) return kFailed;
  *recovered = 0;
  Kernel& k = *context.kernel;
  kernel::KernelRef ref(&k);
  KernelMesh::SegmentWalker walker;
  walker.kernel = &k;
  int steps = 0;
  bool restart = true;
  while (true) {
    if (restart) {
      KernelMesh::SegmentWalker::Init(walker, a, b);
      restart = false;
    }
    if (++steps > kRecoverEdgeSteps) return 0;
    KernelMesh::SegmentWalker::Step(walker);
    switch (walker.state) {
      case kernel::kWalkEdgeExists:
        *recovered = 1;
        return 0;
      case kernel::kWalkCrossingFace: {
        int swapped = 0;
        KYT_CHECK(KernelMesh::SwapTetraFaceWithTag(&ref, walker.leftTetra, walker.face, stamp, &row, &swapped));
        if (swapped && KernelMesh::SegmentWalker::CrossesBetweenEnds(walker)) {
          *recovered = 1;
          return 0;
        }
        if (swapped) restart = true;
        break;
      }
      case kernel::kWalkOnEdge: {
        int built = 0;
        KYT_CHECK(LoadAndBuild(shell, walker.edge[0], walker.edge[1], walker.edgeTetra, stamp, &built));
        if (!built) return 0;
        int swapped = 0;
        KYT_CHECK(shell.SwapShell(&row, &swapped));
        if (swapped) restart = true;
        break;
      }
      default:  // through another vertex, or the walk stopped
        return 0;
    }
  }
}

int RecoverTriangle(const RegularContext& context, const int* triangle, int stamp, const LocalOperationRow& row,
                    ShellSwapper& first, ShellSwapper& second, int* tetra, LookupMemo* memo,
                    const EdgeLookups* edges) {
  if (context.kernel == nullptr || triangle == nullptr || tetra == nullptr) return kFailed;
  *tetra = 0;
  Kernel& k = *context.kernel;
  const int a = triangle[0], b = triangle[1], c = triangle[2];
  LookupMemo local;
  LookupMemo& m = memo != nullptr ? *memo : local;
  const int sides[3][2] = {{a, b}, {b, c}, {c, a}};
  const int apexes[3] = {c, a, b};
  // The tetrahedron holding the triangle, looked up unless the mesh is the one of the
  // last look-up. Only whether there is one matters (see `tetra`).
  auto lookUp = [&]() {
    const long swaps = MeshSwapCount(k);
    if (m.swaps == swaps) return 0;
    m.swaps = swaps;
    m.hasHolders = false;
    if (KnownTriangle(k, edges, sides, apexes, &m.found)) return 0;
    return KernelMesh::FindTetraWithVertices(k, a, b, c, 0, &m.found);
  };
  KYT_CHECK(lookUp());
  int found = m.found;
  for (int attempt = 0; found == 0 && attempt < kRecoverTriangleTries; ++attempt) {
    if (!m.hasHolders) {
      for (int s = 0; s < 3; ++s) {
        if (!KnownHolder(k, edges, sides[s], &m.holders[s]))
          KYT_CHECK(KernelMesh::FindTetraWithEdge(k, sides[s][0], sides[s][1], 0, &m.holders[s]));
      }
      m.hasHolders = true;
    }
    const int holders[3] = {m.holders[0], m.holders[1], m.holders[2]};
    if (holders[0] == 0 && holders[1] == 0 && holders[2] == 0) break;
    first.Reset();
    bool swappedAny = false;
    for (int s = 0; s < 3 && !swappedAny; ++s) {
      if (holders[s] == 0) continue;
      int built = 0;
      KYT_CHECK(LoadAndBuild(first, sides[s][0], sides[s][1], holders[s], stamp, &built));
      const int n = first.ringVertices->count;
      if (!built || n <= 2) continue;
      // Ring pair i is (ri, ri+1), held with the side by the shell tetrahedron at i.
      for (int i = 1; i <= n && !swappedAny; ++i) {
        const int r = IntList::At(first.ringVertices, i);
        const int q = IntList::At(first.ringVertices, i < n ? i + 1 : 1);
        const double w =
            kernel::SegmentTriangleIntersection(&k, VertexPoint(k.mesh, r), VertexPoint(k.mesh, q), VertexPoint(k.mesh, a),
                                                VertexPoint(k.mesh, b), VertexPoint(k.mesh, c));
        if (w <= 0.0) continue;
        if (w < 1.0 && KernelMesh::RandomAccept(k, w) == 0) continue;
        int pierceBuilt = 0;
        KYT_CHECK(LoadAndBuild(second, r, q, IntList::At(first.shellTetras, i), stamp, &pierceBuilt));
        if (!pierceBuilt) continue;
        int swapped = 0;
        KYT_CHECK(second.SwapShell(&row, &swapped));
        swappedAny = swapped != 0;
      }
    }
    if (!swappedAny) break;
    KYT_CHECK(lookUp());
    found = m.found;
  }
  *tetra = found;
  return 0;
}

LocalOperationShells::LocalOperationShells() = default;
LocalOperationShells::~LocalOperationShells() = default;

int LocalOperationShells::Make(Kernel& k) {
  try {
    for (auto& s : shells) {
      if (s == nullptr) s = std::make_unique<ShellSwapper>(k, kLocalShellCapacity);
    }
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return 0;
}

int LocalOperation(const RegularContext& context, int stamp, int* missingEdges, int* missingTriangles) {
  LocalOperationShells shells;
  return LocalOperation(context, stamp, shells, missingEdges, missingTriangles);
}

int LocalOperation(const RegularContext& context, int stamp, LocalOperationShells& made, int* missingEdges,
                   int* missingTriangles) {
  if (context.kernel == nullptr || missingEdges == nullptr || missingTriangles == nullptr) return kFailed;
  Kernel& k = *context.kernel;
  const kernel::KernelWorkSets& sets = k.mesh.workSets;
  if (sets.edges == nullptr || sets.triangles == nullptr) return kFailed;
  if (made.Make(k) != 0) return kNoMemory;
  auto& shells = made.shells;
  // The swaps never change the work sets: the entries are read in place.
  const int edgeCount = sets.edges->count, triangleCount = sets.triangles->count;
  // Each stage looks every entry up again; a look-up of a mesh no swap has changed since
  // the last one is taken from there.
  made.edgeLookups.assign(static_cast<std::size_t>(edgeCount) + 1, LookupMemo{});
  made.triangleLookups.assign(static_cast<std::size_t>(triangleCount) + 1, LookupMemo{});
  *missingEdges = edgeCount;
  *missingTriangles = triangleCount;
  const EdgeLookups edges{sets.edges, made.edgeLookups.data(), made.manifold};
  for (int stage = 0; stage < kLocalOperationStages; ++stage) {
    const LocalOperationRow& row = kLocalOperationRows[stage];
    *missingEdges = edgeCount;
    for (int e = 1; e <= edgeCount; ++e) {
      const int a = sets.edges->keys[2 * e], b = sets.edges->keys[2 * e + 1];
      LookupMemo& lookup = made.edgeLookups[static_cast<std::size_t>(e)];
      if (const long swaps = MeshSwapCount(k); lookup.swaps != swaps) {
        lookup.swaps = swaps;
        KYT_CHECK(KernelMesh::FindTetraWithEdge(k, a, b, 0, &lookup.found));
      }
      int present = lookup.found != 0 ? 1 : 0;
      if (!present) KYT_CHECK(RecoverEdge(context, a, b, stamp, row, *shells[0], &present));
      if (!present) KYT_CHECK(RecoverEdge(context, b, a, stamp, row, *shells[0], &present));
      if (present) --*missingEdges;
    }
    *missingTriangles = triangleCount;
    for (int i = 1; i <= triangleCount; ++i) {
      const int* triple = sets.triangles->keys + 3 * i;
      int t = 0;
      KYT_CHECK(RecoverTriangle(context, triple, stamp, row, *shells[1], *shells[2], &t,
                                &made.triangleLookups[static_cast<std::size_t>(i)], &edges));
      if (t != 0) --*missingTriangles;
    }
    if (*missingEdges + *missingTriangles < 1) break;
  }
  return 0;
}

int LocalOperation(kernel::KernelRef holder, int tag, int /*unused*/, int* missingEdges, int* missingTriangles,
                   int* third) {
  if (third == nullptr) return kFailed;
  *third = 0;
  const RegularContext context{holder.kernel, tag, 0, 0};
  return LocalOperation(context, tag, missingEdges, missingTriangles);
}

}  // namespace kyt::volume::Regular
