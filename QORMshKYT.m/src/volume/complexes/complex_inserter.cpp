// The engine of the complex insertion: the work record's life, the pass over the
// complexes, the dispatch of one recovery and the cleaning of complexes that hold a flat
// tetrahedron in one of their quadrilateral faces.
#include "volume/complexes/complex_inserter.hpp"

#include <new>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"

namespace kyt::volume {

using kernel::IntList;
using kernel::Kernel;
using kernel::KeyTable1;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// Turns a null result into std::bad_alloc, so that the catch blocks of InitWork and the
// constructor handle every failed allocation alike.
IntList* NewList(int n) {
  IntList* list = IntList::Create(n);
  if (list == nullptr) throw std::bad_alloc();
  return list;
}

KeyTable1* NewSet(int n) {
  KeyTable1* set = KeyTable1::Create(n, n);
  if (set == nullptr) throw std::bad_alloc();
  return set;
}

// Resets the caller's pointer as well, so a record released twice does not free the same list
// again.
void FreeList(IntList*& list) {
  IntList::Free(list);
  list = nullptr;
}

// Insertion has no flag of its own: it is read from the tetra list, so emptying that list makes a
// complex count as not inserted.
bool IsInserted(const Kernel& k, int c) { return KernelMesh::GetFirstTetraOfComplex(k, c) != 0; }

// Every vertex of the loaded complex is live and has an incident tetrahedron.
bool VerticesInMesh(const ComplexWork& w) {
  const kernel::MeshStore& m = w.kernel->mesh;
  for (int i = 1; i <= w.vertices->count; ++i) {
    const int v = IntList::At(w.vertices, i);
    // Reads the vertex links, which is why InsertPass checks that they exist before calling this.
    if (!IsLiveVertex(m, v) || VertexTetra(m, v) == 0) return false;
  }
  return true;
}

// The strategies protect edges and triangles in the kernel's work sets and keep swapped
// edges in its key tables: tables a caller did not make are made here. 0 or -5.
int EnsureKernelSets(Kernel& k) {
  const kernel::KernelWorkSets& sets = k.mesh.workSets;
  // One missing set is enough to create all three, and likewise one missing key table resets both.
  if (sets.vertices == nullptr || sets.edges == nullptr || sets.triangles == nullptr) {
    KYT_CHECK(KernelMesh::CreateWorkSets(k, 10, 10, 10));
  }
  if (k.mesh.edgeKeys == nullptr || k.mesh.triangleKeys == nullptr) return KernelMesh::ResetKeyTables(k);
  return 0;
}

bool ListHolds(const IntList* list, int v) {
  for (int i = 1; i <= list->count; ++i) {
    if (IntList::At(list, i) == v) return true;
  }
  return false;
}

}  // namespace

// InitWork stands outside the try because it releases its own partial work. After it succeeds, a
// failing list must release work_ here, as the destructor will not run.
ComplexInserter::ComplexInserter(Kernel& k) : kernel_(&k), progress_(0.0), tetraMark_(0) {
  InitWork(work_, k);
  try {
    faceVertices_ = NewList(10);
    tetras_ = NewList(20);
  } catch (...) {
    FreeList(faceVertices_);
    ReleaseWork(work_);
    throw;
  }
}

ComplexInserter::~ComplexInserter() {
  FreeList(tetras_);
  FreeList(faceVertices_);
  ReleaseWork(work_);
}

void ComplexInserter::InitWork(ComplexWork& w, Kernel& k) {
  // Puts the defaults in place first, so that ReleaseWork in the catch block meets no stray
  // pointers. The raw pointers are overwritten without being freed, so a record already built has
  // to go through ReleaseWork before it is initialised again.
  w = ComplexWork{};
  w.kernel = &k;
  try {
    w.vertices = NewList(kComplexListCapacity);
    w.tetraSet = NewSet(kComplexSetSize);
    w.faceSet = NewSet(kComplexSetSize);
    w.tetras = NewList(kComplexListCapacity);
    w.protectedVertices = NewSet(kComplexSmallSetSize);
    for (kernel::KernelWorkLists& b : w.balls) kernel::KernelWorkLists::Create(b, &k, kComplexOperatorCapacity);
    for (kernel::ShellSwapper*& s : w.shells) s = new kernel::ShellSwapper(k, kComplexOperatorCapacity);
    for (kernel::IndexMap*& c : w.cavities) c = new kernel::IndexMap(k, kComplexOperatorCapacity);
    w.faceRef = kernel::KernelRef(&k);
    w.spareRef = kernel::KernelRef(&k);
    w.walker.kernel = &k;
    w.splitPoints = NewList(kComplexListCapacity);
    w.starList = NewList(kComplexListCapacity);
    w.faceVertices = NewList(kComplexListCapacity);
    w.scratch = NewList(kComplexListCapacity);
    w.spareList = NewList(kComplexListCapacity);
    w.spareSet = NewSet(kComplexSetSize);
    w.candidateSet = NewSet(kComplexSmallSetSize);
  } catch (...) {
    ReleaseWork(w);
    throw;
  }
}

// Runs from catch blocks and the destructor, possibly on a half-built record. An exception
// escaping from here would end the program, hence noexcept.
void ComplexInserter::ReleaseWork(ComplexWork& w) noexcept {
  kernel::ReleaseKeyTable(w.candidateSet);
  kernel::ReleaseKeyTable(w.spareSet);
  for (IntList** list : {&w.spareList, &w.scratch, &w.faceVertices, &w.starList, &w.splitPoints}) FreeList(*list);
  for (kernel::IndexMap*& c : w.cavities) {
    delete c;
    c = nullptr;
  }
  for (kernel::ShellSwapper*& s : w.shells) {
    delete s;
    s = nullptr;
  }
  for (kernel::KernelWorkLists& b : w.balls) kernel::KernelWorkLists::Free(b);
  kernel::ReleaseKeyTable(w.protectedVertices);
  FreeList(w.tetras);
  kernel::ReleaseKeyTable(w.faceSet);
  kernel::ReleaseKeyTable(w.tetraSet);
  FreeList(w.vertices);
}

// Empties the vertex list too, so it has to come before CollectVertexElements, never between that
// and a recovery. The conflict complex is not reset here.
void ComplexInserter::ClearMarks(ComplexWork& w) {
  w.tetraMark = 0;
  KeyTable1::Clear(w.tetraSet);
  IntList::Clear(w.tetras);
  IntList::Clear(w.vertices);
}

void ComplexInserter::CollectVertexElements(ComplexWork& w, int c) {
  w.complex = c;
  kernel::CheckLegacyError(*w.kernel, KernelMesh::GetComplexVertices(*w.kernel, c, w.vertices));
}

void ComplexInserter::ComputeCentroid(const Kernel& k, const int* ids, int n, double* out) {
  out[0] = out[1] = out[2] = 0.0;
  if (n <= 0) return;
  // Each point is weighted as it is added: four x values 0, 0, 1 and 3 with weight 0.25 give 1.
  const double w = 1.0 / n;
  for (int i = 0; i < n; ++i) {
    const double* p = VertexPoint(k.mesh, ids[i]);
    for (int j = 0; j < 3; ++j) out[j] += p[j] * w;
  }
}

void ComplexInserter::RecoverComplex(ComplexWork& w, int s) {
  Kernel& k = *w.kernel;
  w.conflictComplex = 0;
  // Has to precede ClearWorkSets, which empties the sets that this call may just have created.
  kernel::CheckLegacyError(k, EnsureKernelSets(k));
  KernelMesh::ClearWorkSets(k);
  int code = 0, inserted = 0;
  switch (s) {
    case 0: code = TakeComplex(w, &inserted); break;
    case 1: code = RecoverWithRemovals(w, &inserted); break;
    case 2: code = RecoverWithSwaps(w, &inserted); break;
    case 3: code = RecoverWithSplits(w, &inserted); break;
    case 4: code = StarFromCentroid(w, &inserted); break;
    default: break;
  }
  // The returned code is raised only after the sets are emptied, so edges and triangles protected
  // for a failed recovery do not linger. The inserted flag is not passed on; callers ask
  // IsInserted instead.
  KernelMesh::ClearWorkSets(k);
  kernel::CheckLegacyError(k, code);
}

void ComplexInserter::InsertPass(int label, int s) {
  Kernel& k = *kernel_;
  ComplexWork& w = work_;
  progress_ = 0.0;
  KernelMesh::ClearKeyTables(k);
  int attempted = 0, inserted = 0;
  const int count = KernelMesh::ComplexCount(k);
  for (int c = 1; c <= count; ++c) {
    if (KernelMesh::IsComplexDeleted(k, c)) continue;
    if (label != 0 && KernelMesh::GetComplexReference(k, c) != label) continue;
    if (IsInserted(k, c)) continue;
    ClearMarks(w);
    CollectVertexElements(w, c);
    // Set after ClearMarks, which has just zeroed the record's copy.
    w.tetraMark = tetraMark_;
    if (k.mesh.vertexTetra == nullptr) kernel::CheckLegacyError(k, kFailed);  // no vertex links: nothing to find
    if (!VerticesInMesh(w)) continue;  // not in the mesh yet: left for a later pass
    RecoverComplex(w, s);
    // The recovery ran into a tetrahedron of another, inserted complex. That one is kept and this
    // one goes, before the counters are touched, so it does not affect the percentage.
    if (w.conflictComplex != 0) {
      KernelMesh::DeleteComplex(k, c);
      continue;
    }
    ++attempted;
    if (IsInserted(k, c)) ++inserted;
  }
  // Leaves progress_ at 0 and avoids dividing by zero below.
  if (attempted == 0) return;
  // Multiplying by 100.0 first keeps the division in floating point: 7 of 8 gives 87.5.
  progress_ = inserted * 100.0 / attempted;
  kernel::LogPassLine(k, 1, "CI  with s=", s, ", p=", label, " : ", inserted, "/", attempted, " inserted ",
                      attempted - inserted, " uninserted ", progress_, "% done");
  KernelMesh::ClearKeyTables(k);
}

void ComplexInserter::CleanInsideComplexes() {
  Kernel& k = *kernel_;
  ComplexWork& w = work_;
  int found = 0, starred = 0, onHold = 0;
  IntList::Clear(faceVertices_);
  IntList::Clear(tetras_);
  const int count = KernelMesh::ComplexCount(k);
  for (int c = 1; c <= count; ++c) {
    if (KernelMesh::IsComplexDeleted(k, c) || !IsInserted(k, c)) continue;
    kernel::CheckLegacyError(k, KernelMesh::GetComplexTetras(k, c, tetras_));
    bool flat = false;
    const int faces = KernelMesh::ComplexFaceCount(k, c);
    for (int f = 1; f <= faces && !flat; ++f) {
      kernel::CheckLegacyError(k, KernelMesh::GetComplexFaceVertices(k, c, f, faceVertices_));
      // A tetrahedron has four distinct vertices, so a triangular face cannot contain them all.
      if (faceVertices_->count <= 3) continue;
      for (int i = 1; i <= tetras_->count && !flat; ++i) {
        const int* tv = TetraVertices(k.mesh, IntList::At(tetras_, i));
        // Flatness is decided by ids alone, without coordinates. For the face {1, 2, 3, 4}, a
        // tetrahedron (1, 3, 2, 4) is flat, while (1, 2, 3, 5) is not; one flat tetrahedron is
        // enough to stop both loops.
        flat = ListHolds(faceVertices_, tv[0]) && ListHolds(faceVertices_, tv[1]) &&
               ListHolds(faceVertices_, tv[2]) && ListHolds(faceVertices_, tv[3]);
      }
    }
    if (!flat) continue;
    ++found;
    // Frees the tetrahedra from the complex before the star is tried: the collection behind
    // strategies 0 and 4 accepts only tetrahedra that belong to no complex, so it would otherwise
    // reject the complex's own.
    kernel::CheckLegacyError(k, KernelMesh::SetComplexTetras(k, c, nullptr, 0));
    ClearMarks(w);
    CollectVertexElements(w, c);
    w.tetraMark = tetraMark_;
    // StarFromCentroid is called directly rather than through RecoverComplex, so the conflict
    // reset, the emptying of the work sets and the delayed raising of the code are repeated here.
    w.conflictComplex = 0;
    KernelMesh::ClearWorkSets(k);
    int starredNow = 0;
    const int code = StarFromCentroid(w, &starredNow);
    KernelMesh::ClearWorkSets(k);
    kernel::CheckLegacyError(k, code);
    if (IsInserted(k, c)) {
      ++starred;
    } else if (w.newVertex == 0 || VertexTetra(k.mesh, w.newVertex) == 0) {
      // No centre in the mesh: the complex goes back by its own tetrahedra.
      RecoverComplex(w, 0);
      if (IsInserted(k, c)) ++onHold;
    }
  }
  // The first number includes those on hold: 3 starred and 1 on hold out of 5 found prints "4/5
  // done (1 on hold)".
  KernelMesh::LogTextIntTextIntTextIntText(k, 1, "Cleaning inside complex ", starred + onHold, "/", found,
                                           " done (", onHold, " on hold)");
}

}  // namespace kyt::volume
