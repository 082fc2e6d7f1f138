// The complex stage: the conformity rule of a complex's faces, the pyramid repairs, the
// removal of complexes that stay non-conformal and the clean-up of the trial vertices.
#include "volume/conformity/complex_conformity.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/complexes/surface_complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/containers/multi_map.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "volume/complexes/complex_inserter.hpp"
#include "volume/complexes/pyramid_measures.hpp"
#include "volume/conformity/conformity_vertices.hpp"

namespace kyt::volume {

using kernel::CheckLegacyError;
using kernel::IntList;
using kernel::Kernel;
using kernel::KeyTable1;
using kernel::LegacyMultiMap;
namespace KernelMesh = kernel::KernelMesh;

namespace {

constexpr int kListCapacity = 10;
constexpr int kOperatorCapacity = 100;
// The smallest shape a centre must give a pyramid onto a neighbour's face.
constexpr double kNeighbourPyramidQuality = 1e-8;

// Turns a failed allocation into std::bad_alloc, so the constructor of the work record can handle
// it in its single catch block.
IntList* NewList(int n = kListCapacity) {
  IntList* list = IntList::Create(n);
  if (list == nullptr) throw std::bad_alloc();
  return list;
}

KeyTable1* NewSet(int buckets, int entries) {
  KeyTable1* set = KeyTable1::Create(buckets, entries);
  if (set == nullptr) throw std::bad_alloc();
  return set;
}

// A linear search over 1-based entries, up to and including count.
bool Listed(const IntList* list, int v) {
  for (int i = 1; i <= list->count; ++i) {
    if (IntList::At(list, i) == v) return true;
  }
  return false;
}

bool InSet(const KeyTable1* set, int c) { return KeyTable1::Find(set, &c) != 0; }

// Face f (1 to 4) of tetrahedron t in the tetrahedron face table's order.
void TetraFace(const kernel::MeshStore& m, int t, int f, int* face) {
  // f is 1-based and selects the table row directly. The row's entries are 1-based corner numbers,
  // hence the minus one when they index the tetrahedron's vertices.
  const int* tv = TetraVertices(m, t);
  const int* row = kernel::kFaceTableA[f];
  for (int j = 0; j < 3; ++j) face[j] = tv[row[j] - 1];
}

bool AllSurfaceVertices(const kernel::MeshStore& m, const int* face) {
  return IsSurfaceVertex(m, face[0]) && IsSurfaceVertex(m, face[1]) && IsSurfaceVertex(m, face[2]);
}

// A live complex with tetrahedra that the stage still has to look at.
bool Pending(const Kernel& k, int c, const KeyTable1* done) {
  // Complexes without tetrahedra are passed over, so a complex that holds no elements cannot keep
  // the stage running.
  return !KernelMesh::IsComplexDeleted(k, c) && KernelMesh::GetFirstTetraOfComplex(k, c) != 0 && !InSet(done, c);
}

// The stage's own records, released on every way out.
struct StageRecords {
  // The set's size follows the number of complexes at the start: 7 complexes give 4, and none
  // still gives 1.
  explicit StageRecords(Kernel& k, int complexes)
      : done(NewSet(complexes / 2 + 1, complexes / 2 + 1)), balls(k, kOperatorCapacity), shell(k, kOperatorCapacity) {
    pending = IntList::Create(1000);
    // A constructor that throws gets no destructor call, so the raw set is freed here by hand. The
    // members balls and shell are complete by now and are destroyed by the language.
    if (pending == nullptr) {
      KeyTable1::Free(done);
      throw std::bad_alloc();
    }
  }
  ~StageRecords() {
    IntList::Free(pending);
    KeyTable1::Free(done);
  }
  StageRecords(const StageRecords&) = delete;
  StageRecords& operator=(const StageRecords&) = delete;

  // Complexes found conformal, which later passes skip. An entry is not final: the removal of a
  // neighbouring complex takes it out again.
  KeyTable1* done;
  // Used as a stack in the removal phase: ids are appended in rising order and popped from the
  // end.
  IntList* pending = nullptr;
  kernel::OwnedWorkLists balls;
  kernel::ShellSwapper shell;
};

// Collapses the kind-7 vertex v when its ball allows it, first as it is, then after
// swapping the edges at v; a vertex that stays is moved toward a better place. 1 when v
// was removed.
bool RemoveTrialVertex(Kernel& k, StageRecords& r, int v) {
  kernel::KernelWorkLists& ball = r.balls.lists;
  const kernel::BallOperatorCriteria options = ConformityBallOptions();
  // A false return covers two cases that the code below tells apart by built: 0 when no ball could
  // be built around v, 1 when the ball exists but the collapse was refused.
  const auto collapse = [&](int* built) {
    CheckLegacyError(k, BuildVertexBall(ball, v, false, 0, 0, built));
    if (!*built) return false;
    int kept = 0;
    CheckLegacyError(k, KernelMesh::CollapseBallDefault(ball, &options, &kept));
    if (kept == 0) return false;
    KernelMesh::RetireVertex(k, v);  // the collapse left it without tetrahedra
    return true;
  };
  int built = 0;
  if (collapse(&built)) return true;
  const kernel::ShellSwapOptions swaps = ConformityOptimizeShellOptions();
  // Walks the ball vertices found before any swap. The swaps may change the elements around v,
  // which is why the second collapse builds the ball afresh. Without a ball there is nothing to
  // walk.
  for (int i = 1; built && i <= ball.ballVertices->count; ++i) {
    const int w = IntList::At(ball.ballVertices, i);
    if (w == v) continue;
    int swapped = 0;
    // The result in swapped is not read; whether the swaps helped shows in the second collapse.
    CheckLegacyError(k, SwapEdge(r.shell, v, w, BallSeed(ball, i, v, w), 0, swaps, &swapped));
  }
  if (collapse(&built)) return true;
  // built now describes the second attempt, so the ball that is optimized reflects the swaps.
  // Moving v still returns false, because the caller counts removals only.
  if (built) {
    int optimized = 0;
    CheckLegacyError(k, KernelMesh::OptimizeBallDefault(ball, &options, &optimized));
  }
  return false;
}

}  // namespace

// --- the work record

ComplexConformityWork::ComplexConformityWork(Kernel& k) : kernel(&k), kernelRef(&k) {
  // The destructor does not run for a constructor that throws, so the catch block releases what
  // exists and passes the exception on. pyramidFaces is not built here; each removal makes its
  // own.
  try {
    neighbours = NewSet(kListCapacity, kListCapacity);
    complexVertices = NewList();
    complexTetras = NewList();
    faceVertices = NewList();
    matchVertices = NewList();
    ComplexInserter::InitWork(complexWork, k);
    shell = std::make_unique<kernel::ShellSwapper>(k, kOperatorCapacity);
    for (auto& c : cavities) c = std::make_unique<kernel::IndexMap>(k, kOperatorCapacity);
    seeds = NewList();
    faces = NewList();
  } catch (...) {
    Release();
    throw;
  }
}

ComplexConformityWork::~ComplexConformityWork() { Release(); }

void ComplexConformityWork::Release() noexcept {
  // Iterates over the addresses of the members so that each pointer can also be set to null after
  // its list is freed.
  for (IntList** l : {&faces, &seeds, &matchVertices, &faceVertices, &complexTetras, &complexVertices}) {
    IntList::Free(*l);
    *l = nullptr;
  }
  for (auto& c : cavities) c.reset();
  shell.reset();
  ComplexInserter::ReleaseWork(complexWork);
  kernel::ReleaseKeyTable(pyramidFaces);
  kernel::ReleaseKeyTable(neighbours);
}

// Discards what the previous complex left, including the neighbour set, so a caller that needs the
// neighbours of a removal must read them before the next call. pyramidFaces is left alone, since
// CollectNeighbourFaces replaces it.
void ComplexConformityWork::SetCurrent(int c) {
  for (IntList* l : {complexVertices, complexTetras, faceVertices, matchVertices, seeds, faces}) IntList::Clear(l);
  KeyTable1::Clear(neighbours);
  complex = c;
  tetra = neighbourTetra = neighbourComplex = centre = 0;
  CheckLegacyError(*kernel, KernelMesh::GetComplexVertices(*kernel, c, complexVertices));
}

int ComplexConformityWork::RecoverPyramid(const int* quad, int apex, int* inserted) {
  *inserted = 0;
  Kernel& k = *kernel;
  const int corners[5] = {quad[0], quad[1], quad[2], quad[3], apex};
  const int pyramid = KernelMesh::NewComplex(k, kernel::kComplexPyramid, corners, 5);
  if (pyramid == 0) return kernel::kNoMemory;
  // The inserter's marks and vertex elements describe one complex only, so they are cleared and
  // collected for the new pyramid before the recovery runs.
  ComplexInserter::ClearMarks(complexWork);
  ComplexInserter::CollectVertexElements(complexWork, pyramid);
  complexWork.tetraMark = tetraMark = 0;
  ComplexInserter::RecoverComplex(complexWork, 0);
  // Success is read from the mesh: a recovered pyramid owns at least one tetrahedron. An empty one
  // is deleted, so a failed try leaves no complex behind. Failure to insert is not an error code;
  // only inserted tells the caller.
  if (KernelMesh::GetFirstTetraOfComplex(k, pyramid) != 0) {
    *inserted = 1;
  } else {
    KernelMesh::DeleteComplex(k, pyramid);
  }
  return 0;
}

// --- the conformity rule

int ComplexConformityWork::CheckComplex(int s) {
  if (s == 2) {
    // The order matters: the tetrahedra and their neighbours are looked up through the complex, so
    // the faces must be collected before the complex is deleted.
    CheckLegacyError(*kernel, CollectNeighbourFaces());
    KernelMesh::DeleteComplex(*kernel, complex);
    // No quadrangular neighbour face needs a pyramid, so no centre is made. The complex is gone
    // all the same, and 0 here does not mean that it was kept.
    if (pyramidFaces->keys->count == 0) return 0;
    CheckLegacyError(*kernel, InsertCentre());
    if (centre == 0 || VertexTetra(kernel->mesh, centre) == 0) return 0;
    CheckLegacyError(*kernel, BuildNeighbourPyramids());
    return centre;
  }
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  CheckLegacyError(k, KernelMesh::GetComplexTetras(k, complex, complexTetras));
  int count = 0;
  for (int i = 1; i <= complexTetras->count; ++i) {
    tetra = IntList::At(complexTetras, i);
    for (int f = 1; f <= 4; ++f) {
      // A repair rebuilds only plain tetrahedra, never the complex's own.
      if (!IsLiveTetra(m, tetra)) break;
      TetraFace(m, tetra, f, face);
      neighbourTetra = TetraNeighbours(m, tetra)[f - 1];
      // 0 stands both for no neighbour and for a plain tetrahedron, so the tests below must rule
      // out a missing neighbour before they read 0 as plain.
      neighbourComplex = neighbourTetra != 0 ? KernelMesh::GetTetraComplex(k, neighbourTetra) : 0;
      // A face between two tetrahedra of the same complex is internal and has nothing to conform
      // to.
      if (neighbourTetra != 0 && neighbourComplex == complex) continue;
      int found = 0;
      CheckLegacyError(k, KernelMesh::FindComplexFace(k, complex, face, faceVertices, &found));
      // A tetrahedron face that lies on no face of the complex leaves an empty list. Against plain
      // tetrahedra it then counts as non-conformal, since 0 is not 3, and gets no pyramid.
      if (found == 0) IntList::Clear(faceVertices);
      bool conformal = true;
      // The surface is consulted first, whatever lies beyond the face, so a surface triangle
      // between two volume regions decides the case too.
      const int triangle = found != 0 && AllSurfaceVertices(m, face) ? KernelMesh::FindTriangle(k, face) : 0;
      if (triangle != 0) {
        const int surface = KernelMesh::GetTriangleSurfaceComplex(k, triangle);
        if (surface != 0) {
          CheckLegacyError(k, KernelMesh::GetSurfaceComplexVertices(k, surface, matchVertices));
          conformal = SameVertexSet(faceVertices, matchVertices);
        } else {
          // A surface triangle without a surface complex suits a triangular face (3 vertices) but
          // not a quadrangle (4).
          conformal = faceVertices->count < 4;
        }
      } else if (neighbourTetra == 0 || kernel::TopoModel::IsTetraInInfiniteDomain(k, neighbourTetra)) {
        conformal = true;
      } else if (neighbourComplex == 0) {
        conformal = faceVertices->count == 3;
        // conformal stays false even when the pyramid succeeds, so the count for s = 1 includes
        // repaired faces and the caller has to check again with s = 0. A quadrangle spans two
        // tetrahedron faces: left unrepaired against plain tetrahedra it adds 2 to the count.
        if (!conformal && s == 1 && found != 0 && faceVertices->count == 4) {
          CheckLegacyError(k, BuildPyramidOnFace());
        }
      } else {
        // The neighbour sees the shared face from its other side, so the orientation is turned:
        // (1, 2, 3) becomes (1, 3, 2).
        reversed[0] = face[0];
        reversed[1] = face[2];
        reversed[2] = face[1];
        int other = 0;
        CheckLegacyError(k, KernelMesh::FindComplexFace(k, neighbourComplex, reversed, matchVertices, &other));
        if (other == 0) IntList::Clear(matchVertices);
        // Whole complex faces are compared, not just the shared triangle: {1, 2, 3, 4} against {1,
        // 2, 3} is non-conformal although the two tetrahedra match there.
        conformal = SameVertexSet(faceVertices, matchVertices);
      }
      if (!conformal) ++count;
    }
  }
  return count;
}

// --- the repair of a face

int ComplexConformityWork::BuildPyramidOnFace() {
  Kernel& k = *kernel;
  kernel::MeshStore& m = k.mesh;
  const int* f = faceVertices->data;
  // Reversing the cycle flips the normal: (1, 2, 3, 4) becomes (1, 4, 3, 2).
  const int r[4] = {f[0], f[3], f[2], f[1]};  // the apex goes toward the neighbour
  const double* p[4] = {VertexPoint(m, r[0]), VertexPoint(m, r[1]), VertexPoint(m, r[2]), VertexPoint(m, r[3])};
  const double h0 = ShortestQuadSide(p[0], p[1], p[2], p[3]);
  double n[3], c[3];
  KernelMesh::TetraMeanFaceNormal(p[0], p[1], p[2], p[3], n);
  for (int j = 0; j < 3; ++j) c[j] = (p[0][j] + p[1][j] + p[2][j] + p[3][j]) / 4.0;
  // The offset shrinks as 1 / step, so most tries fall close to the face: a shortest side of 1
  // gives 1, 0.5, 0.33 and so on to 0.1. Each try appends a vertex of its own.
  for (int step = 1; step <= 10; ++step) {
    double x[3];
    for (int j = 0; j < 3; ++j) x[j] = c[j] + h0 / step * n[j];
    const int apex = AppendPlacedVertex(k, kernel::kKindProvisional, x, r, 4);
    int inserted = 0;
    if (QuadPyramidQuality(k, r, x) > 0.0) {
      IntList::Clear(seeds);
      // The tetrahedra beyond the face may split the quadrangle along either diagonal, so the
      // shells of both are gathered as seeds. A diagonal that is no edge of the mesh is skipped.
      for (const auto& [a, b] : {std::pair{r[0], r[2]}, std::pair{r[1], r[3]}}) {
        int t = 0;
        KYT_CHECK(KernelMesh::FindTetraWithEdge(k, a, b, 0, &t));
        if (t == 0) continue;
        shell->Reset();
        shell->a = a;
        shell->b = b;
        shell->seedTetra = t;
        int built = 0;
        KYT_CHECK(shell->BuildShell(&built));
        if (!built) continue;
        for (int i = 1; i <= shell->shellTetras->count; ++i) {
          const int st = IntList::At(shell->shellTetras, i);
          // Tetrahedra owned by a complex are kept out of the seeds, so the repair does not start
          // from another complex's elements. A tetrahedron on all four corners holds both
          // diagonals and would otherwise be listed twice.
          if (KernelMesh::GetTetraComplex(k, st) != 0 || Listed(seeds, st)) continue;
          if (IntList::Append(seeds, st) == 0) return kernel::kNoMemory;
        }
      }
      kernel::IndexMap& map = *cavities[0];
      map.vertex = apex;
      // Read anew at each height, because an earlier try may have starred a cavity and replaced
      // the tetrahedra around the face.
      map.startTetra = VertexTetra(m, r[0]);
      const kernel::BallOperatorCriteria criteria = ConformityCavityOptions(1);
      int built = 0;
      KYT_CHECK(KernelMesh::BuildCavity(k, map, seeds, &criteria, &built));
      int starred = 0;
      if (built) KYT_CHECK(KernelMesh::StarCavity(k, map, &starred));
      if (starred) KYT_CHECK(RecoverPyramid(r, apex, &inserted));
    }
    if (inserted) {
      // The apex now belongs to a pyramid and stops being provisional, so the clean-up of trial
      // vertices passes it by. Just the lowest bit is cleared before the new kind is set; the
      // other flag bits keep their values.
      VertexFlags(m, apex) = static_cast<std::uint8_t>((VertexFlags(m, apex) & 0xFE) | kernel::kKindVolume);
      return 0;
    }
    // A trial apex that entered the mesh stays, kind 7, for the optimize stage.
    if (VertexTetra(m, apex) == 0) KernelMesh::RetireVertex(k, apex);
  }
  return 0;
}

// --- the removal of a complex

int ComplexConformityWork::CollectNeighbourFaces() {
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  centre = 0;
  kernel::ReleaseKeyTable(pyramidFaces);
  pyramidFaces = LegacyMultiMap::Create(5, 5, 5, 5);
  if (pyramidFaces == nullptr) return kernel::kNoMemory;
  KYT_CHECK(KernelMesh::GetComplexTetras(k, complex, complexTetras));
  // The map is already created and empty here, which CheckComplex reads as nothing to rebuild.
  if (complexTetras->count == 0) return 0;
  // The centre candidate: the one vertex of the tetrahedra that is not the complex's.
  int inner = 0, candidate = 0;
  for (int i = 1; i <= complexTetras->count; ++i) {
    const int* tv = TetraVertices(m, IntList::At(complexTetras, i));
    for (int j = 0; j < 4; ++j) {
      // Repeats of the current candidate are ignored. If 9 is the only foreign vertex it remains
      // the candidate; once 10 turns up, inner becomes 2 and the candidate 0, and a later 9 raises
      // inner to 3, so it cannot come back.
      if (Listed(complexVertices, tv[j]) || tv[j] == candidate) continue;
      ++inner;
      candidate = inner == 1 ? tv[j] : 0;
    }
  }
  centre = candidate;
  for (int i = 1; i <= complexTetras->count; ++i) {
    tetra = IntList::At(complexTetras, i);
    for (int f = 1; f <= 4; ++f) {
      neighbourTetra = TetraNeighbours(m, tetra)[f - 1];
      if (neighbourTetra == 0) continue;
      neighbourComplex = KernelMesh::GetTetraComplex(k, neighbourTetra);
      if (neighbourComplex == 0 || neighbourComplex == complex) continue;
      TetraFace(m, tetra, f, face);
      reversed[0] = face[0];
      reversed[1] = face[2];
      reversed[2] = face[1];
      int g = 0;
      KYT_CHECK(KernelMesh::FindComplexFace(k, neighbourComplex, reversed, faces, &g));
      // Triangular faces meet plain tetrahedra conformally, so only quadrangles are stored for a
      // pyramid.
      if (g == 0 || faces->count == 3) continue;
      KYT_CHECK(LegacyMultiMap::AddItem(pyramidFaces, neighbourComplex, g));
      // The stage reads this set after the removal to have these complexes checked again.
      if (KeyTable1::FindOrInsert(neighbours, &neighbourComplex) == 0) return kernel::kNoMemory;
    }
  }
  return 0;
}

int ComplexConformityWork::InsertCentre() {
  // An inner vertex is in the mesh already: it is the centre as it stands.
  if (centre != 0) return 0;
  Kernel& k = *kernel;
  double g[3];
  ComplexInserter::ComputeCentroid(k, complexVertices->data, complexVertices->count, g);
  centre = AppendPlacedVertex(k, kernel::kKindVolume, g, complexVertices->data, complexVertices->count);
  kernel::IndexMap& map = *cavities[1];
  // The list was filled before the complex was deleted. Deleting a complex only makes its
  // tetrahedra plain, so their ids still serve as start and seeds.
  const int start = complexTetras->count > 0 ? IntList::At(complexTetras, 1) : 0;
  int built = 0;
  // Both attempts seed the cavity with the former tetrahedra and differ in the first option, 1 and
  // then 0. Vertex and start are set again each time, so every attempt begins from the same input.
  for (const int seedOnly : {1, 0}) {
    map.vertex = centre;
    map.startTetra = start;
    const kernel::BallOperatorCriteria criteria = ConformityCavityOptions(seedOnly, true);
    KYT_CHECK(KernelMesh::BuildCavity(k, map, complexTetras, &criteria, &built));
    if (built) break;
  }
  // The last resort gives up the seeds and grows the cavity from the start tetrahedron alone.
  if (!built) {
    map.vertex = centre;
    map.startTetra = start;
    const kernel::BallOperatorCriteria criteria = ConformityCavityOptions(0, true);
    KYT_CHECK(KernelMesh::BuildCavityDefault(k, map, &criteria, &built));
  }
  int starred = 0;
  if (built) KYT_CHECK(KernelMesh::StarCavity(k, map, &starred));
  // Covers both a cavity that was not built and one that could not be starred. The zero centre
  // tells CheckComplex to stop before the pyramids.
  if (!starred) {
    // A centre no cavity took is not kept.
    KernelMesh::RetireVertex(k, centre);
    centre = 0;
  }
  return 0;
}

int ComplexConformityWork::BuildNeighbourPyramids() {
  Kernel& k = *kernel;
  const LegacyMultiMap& map = *pyramidFaces;
  const double* apex = VertexPoint(k.mesh, centre);
  for (int e = 1; e <= map.keys->count; ++e) {
    const int other = map.keys->keys[e];
    // The multimap is walked directly: each key owns width slots in rows, and each slot heads a
    // chain through itemNext that ends at 0. Keys count from 1, so with a width of 4, key 2 and
    // slot 3 read rows[7].
    for (int slot = 0; slot < map.width; ++slot) {
      for (int item = map.rows[static_cast<std::size_t>(e - 1) * map.width + slot]; item != 0;
           item = map.itemNext[item]) {
        KYT_CHECK(KernelMesh::GetComplexFaceVertices(k, other, map.items[item], faces));
        if (faces->count != 4) continue;
        const int* f = faces->data;
        // The face is reversed as in BuildPyramidOnFace, so that the pyramid points away from the
        // neighbour, toward the centre.
        const int p[4] = {f[0], f[3], f[2], f[1]};
        if (QuadPyramidQuality(k, p, apex) < kNeighbourPyramidQuality) continue;
        int inserted = 0;
        // A pyramid that fails is not reported. The neighbour's face then stays as it is, and the
        // next cycle checks that complex again.
        KYT_CHECK(RecoverPyramid(p, centre, &inserted));
      }
    }
  }
  return 0;
}

// --- the stage

void EnforceComplexConformity(Kernel& k) {
  kernel::LogNormal(k, "Enforcing complex conformity ...");
  ComplexConformityWork w(k);
  StageRecords r(k, KernelMesh::ComplexCount(k));
  // (faces, complexes) of the two passes of the last cycle, for the stop of a cycle that
  // changed nothing.
  int last[4] = {-1, -1, -1, -1};
  for (;;) {
    int prev = 0;
    int counts[4] = {0, 0, 0, 0};
    for (int s = 0; s <= 1; ++s) {
      int nC = 0, nF = 0;
      // Taken before the loop because repairs append pyramid complexes; those added during a pass
      // are not visited by it.
      const int n = KernelMesh::ComplexCount(k);
      for (int c = 1; c <= n; ++c) {
        if (!Pending(k, c, r.done)) continue;
        w.SetCurrent(c);
        const int first = w.CheckComplex(s);
        // The second check counts what is left after the repairs, and only this figure goes into
        // the log and the stop test. A complex with no fault left goes into done.
        const int again = first != 0 ? w.CheckComplex(0) : 0;
        if (first != 0 && again != 0) {
          ++nC;
          nF += again;
        } else {
          KeyTable1::Insert(r.done, &c);
        }
      }
      // Compares the repair pass with the plain one: 40 complexes before and 10 after give 75. The
      // plain pass has no predecessor and logs 0.
      const double pct = prev > 0 ? 100.0 - nC * 100.0 / prev : 0.0;
      kernel::LogLine(k, 1, "Complex conformity enforcement (s=", s, ") : ", nF, " faces ", nC, " complexes ", pct,
                      " % done");
      prev = nC;
      counts[2 * s] = nF;
      counts[2 * s + 1] = nC;
      if (nC == 0) {
        KernelMesh::ClearKeyTables(k);
        return;
      }
    }

    int removed = 0, processed = 0;
    IntList::Clear(r.pending);
    // The ids are gathered before any removal, because a removal creates pyramid complexes that
    // must not join the list while it is worked through.
    for (int c = 1; c <= KernelMesh::ComplexCount(k); ++c) {
      if (Pending(k, c, r.done) && IntList::Append(r.pending, c) == 0) throw std::bad_alloc();
    }
    while (r.pending->count > 0) {
      const int c = IntList::At(r.pending, r.pending->count);
      --r.pending->count;
      if (KernelMesh::IsComplexDeleted(k, c)) continue;
      w.SetCurrent(c);
      // removed counts only removals that ended with a centre vertex; processed counts every
      // complex taken out.
      if (w.CheckComplex(2) != 0) ++removed;
      ++processed;
      // The neighbours now border on a pyramid or on plain tetrahedra instead of the removed
      // complex, so their earlier verdict no longer holds and the next cycle looks at them again.
      for (int e = 1; e <= w.neighbours->count; ++e) KeyTable1::Remove(r.done, &w.neighbours->keys[e]);
    }
    kernel::LogLine(k, 1, "Complex conformity enforcement (remove) : ", removed, "/", processed, " done");
    // Kept aside because the counters are reused for the vertices, while the stop test needs both
    // results.
    const int removedComplexes = removed;

    removed = processed = 0;
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      // Only provisional vertices that are part of the mesh are tried; accepted apexes and
      // inserted centres have the volume kind.
      if (IsVertexDeleted(k.mesh, v) || VertexTetra(k.mesh, v) == 0 || VertexKind(k.mesh, v) != kernel::kKindProvisional) {
        continue;
      }
      ++processed;
      if (RemoveTrialVertex(k, r, v)) ++removed;
    }
    kernel::LogLine(k, 1, "Complex conformity enforcement (optimize) : ", removed, "/", processed, " done");

    // Another cycle is worthwhile only if something changed. The stop needs no centre made, no
    // trial vertex removed and the same four counts as the cycle before; since last starts at -1,
    // the first cycle cannot match. Complexes may then remain non-conformal only if the counts
    // repeat.
    if (removedComplexes == 0 && removed == 0 && std::equal(counts, counts + 4, last)) {
      KernelMesh::ClearKeyTables(k);
      return;
    }
    std::copy(counts, counts + 4, last);
  }
}

}  // namespace kyt::volume
