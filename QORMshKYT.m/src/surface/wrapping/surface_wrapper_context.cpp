/*
 * Keeps two versions of a wrapped surface, a working one that moves may change and a saved one to
 * fall back on. The constructor copies the classes into both, registers the surface faces in the
 * working vertex list and copies that list to the saved state. Changes then collect in gain, which
 * SaveIfImproved folds into the objective and RestoreSaved discards. ComputeTriangleCosts belongs
 * before ComputeObjective, because the costs start at zero and FaceCost reads them. After the
 * kernel gains entities, GrowToKernel has to run before their ids are used as indices here.
 */
#include "surface/wrapping/surface_wrapper_context.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/load_time_flags.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_support.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/wrapping/model/wrap_context.hpp"
#include "surface/wrapping/region_flips.hpp"

namespace kyt::kernel {
namespace {

// An area cannot be negative, so this value never clashes with a computed one. It is stored and
// read back unchanged, which makes the exact comparison in FaceArea reliable.
constexpr double kAreaUnknown = -2.0;

template <class T>
T* NewZeroed(int n) {
  // At least one entry is requested, so a count of zero still yields a real array.
  T* p = Allocator::AllocZeroed<T>(static_cast<std::size_t>(std::max(n, 1)));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Grows `array` from `oldN` to `newN` entries, the new ones zeroed.
template <class T>
void GrowZeroed(T*& array, int oldN, int newN) {
  if (newN <= oldN) return;
  T* p = Allocator::Resize(array, static_cast<std::size_t>(newN));
  if (p == nullptr) throw std::bad_alloc();
  // Only the tail is cleared: growing from 22 to 34 entries zeroes the last 12 and keeps the first
  // 22.
  std::memset(static_cast<void*>(p + oldN), 0, sizeof(T) * static_cast<std::size_t>(newN - oldN));
  array = p;
}

IntList* NewWorkList() {
  IntList* list = IntList::Create(SurfaceWrapperCore::kWorkSize);
  if (list == nullptr) throw std::bad_alloc();
  return list;
}


// The address of a source view that lives to the end of the caller's full expression.
const SurfaceWrapperSource* AddressOf(const SurfaceWrapperSource& source) { return &source; }

}  // namespace

SurfaceWrapperSource SourceOf(const NewWrap::WrapContext& context) {
  SurfaceWrapperSource s;
  // The class array is only borrowed here; the core's constructor makes its own two copies.
  s.tetraClasses = context.tetraClasses;
  s.tetraClassCount = context.tetraClasses != nullptr ? context.tetraClassCount : 0;
  s.gapSize = context.gapSize;
  s.gapHitAngleCos = context.gapHitAngleCos;
  s.externalSurfaceEffort = context.avoidExternalSurfacesEffort;
  s.costFactor = context.boundaryFaceCostFactor;
  s.avoidExternalSurfaces = context.avoidExternalSurfaces;
  s.enforceGapFilling = context.enforceGapFilling;
  s.preserveSurfaceGenus = context.preserveSurfaceGenus;
  s.optimizationEffort = context.optimizationEffort;
  s.skipArtificialTriangles = context.skipArtificialTriangles != 0;
  s.mode = static_cast<int>(context.mode);
  return s;
}

SurfaceWrapperCore::SurfaceWrapperCore(Kernel& k, const SurfaceWrapperSource* source, SurfaceWrapperEngine e)
    : kernel(&k), engine(e) {
  saved.kernel = &k;
  working.kernel = &k;
  try {
    MeshStore& m = k.mesh;
    // Step 1: counts and capacities.
    tetraCount = m.tetraCount;
    triangleCount = m.triangleCount;
    vertexCount = m.vertexCount;
    // For 100 tetrahedra this gives 100 + 11 + 10 = 121, which leaves room for some growth before
    // arrays must be resized.
    tetraCapacity = CapacityFor(tetraCount);
    triangleCapacity = CapacityFor(triangleCount);
    vertexCapacity = CapacityFor(vertexCount);
    // Step 2: the work structures always, the arrays with a source.
    // The moves walk the neighbours and stamp vertices and tetrahedra of the kernel.
    if (KernelMesh::RequestVertexMarks(k) != 0 || KernelMesh::RequestTetraMarks(k) != 0 ||
        (m.tetraNeighbours == nullptr && KernelMesh::BuildTetraNeighbours(k) != 0)) {
      throw std::bad_alloc();
    }
    regionList = NewWorkList();
    layerList = NewWorkList();
    componentList = NewWorkList();
    candidateList = NewWorkList();
    ballList = NewWorkList();
    workLists = new KernelWorkLists{};
    KernelWorkLists::Create(*workLists, &k, kWorkSize);
    shells = new ShellSwapper(k, kWorkSize);
    insertion = new IndexMap(k, kWorkSize);
    genus = new NewWrap::GenusCheckTables();
    if (source == nullptr) {
      // Without a source the class, link and area arrays stay null. A zero count also makes the
      // range checks reject every tetrahedron id.
      tetraCount = 0;
      return;
    }
    saved.tetraClasses = NewZeroed<int>(tetraCapacity + 1);
    working.tetraClasses = NewZeroed<int>(tetraCapacity + 1);
    saved.links = NewZeroed<SurfaceVertexLink>(vertexCapacity + 1);
    working.links = NewZeroed<SurfaceVertexLink>(vertexCapacity + 1);
    vertexMarks = NewZeroed<int>(vertexCapacity + 1);
    // No extra entry is needed, because tetrahedron ids start at 1 and the index starts from t -
    // 1. The triangle costs below are indexed by id directly and fit because the capacity exceeds
    // the count by at least 11.
    faceAreas = NewZeroed<double>(4 * tetraCapacity);
    triangleCosts = NewZeroed<double>(triangleCapacity);

    // Step 3: the classes (never past what the arrays hold or the kernel has).
    tetraCount = std::clamp(source->tetraClasses != nullptr ? source->tetraClassCount : 0, 0, m.tetraCount);
    if (source->tetraClasses != nullptr) {
      // Copies one entry more than the count, since entry 0 stands for a missing neighbour. With
      // 50 classes given and 40 tetrahedra in the kernel, the count is cut to 40 and 41 entries
      // are copied.
      std::copy_n(source->tetraClasses, tetraCount + 1, saved.tetraClasses);
      std::copy_n(source->tetraClasses, tetraCount + 1, working.tetraClasses);
    }
    // Step 4: unknown areas; marks (next stamp 0) and counts are zero already.
    std::fill_n(faceAreas, 4L * tetraCount, kAreaUnknown);
    // Step 5: the faces between live tetrahedra on different sides.
    for (int t = 1; t <= tetraCount; ++t) {
      if (!IsLiveTetra(m, t)) continue;
      for (int f = 1; f <= 4; ++f) {
        const int n = TetraNeighbours(m, t)[f - 1];
        // An inner face is seen from both of its tetrahedra and must be registered once: the face
        // between 9 and 4 is taken at 9 and skipped at 4. Counting it twice would leave reference
        // counts that a single removal cannot bring back to zero.
        if (!IsLiveTetra(m, n) || n > t) continue;
        // The test is not symmetric in meaning for classes on neither side: 4 and 6 are on the
        // same side, as are 2 and 3, but 1 and 1 are not, so their common face is registered.
        if (!OnSameSide(working.tetraClasses[t], WorkingClass(n))) AddSurfaceFace(t, f);
      }
    }
    // Step 6.
    saved.head = working.head;
    saved.count = working.count;
    std::copy_n(working.links, vertexCount + 1, saved.links);
    // Step 7: the parameters.
    const bool internal = IsNewer() && (source->mode == static_cast<int>(NewWrapMode::InternalImplicit) ||
                                        source->mode == static_cast<int>(NewWrapMode::InternalExplicit));
    gapSize = source->gapSize;
    gapHitAngleCos = source->gapHitAngleCos;
    // The newer engine's two internal modes ignore the caller's wish to avoid external surfaces:
    // the effort becomes 0 here and the flag below is switched off.
    externalSurfaceEffort = internal ? 0.0 : source->externalSurfaceEffort;
    costFactor = source->costFactor;
    avoidExternalSurfaces = !internal && source->avoidExternalSurfaces;
    enforceGapFilling = source->enforceGapFilling;
    preserveSurfaceGenus = source->preserveSurfaceGenus;
    optimizationEffort = source->optimizationEffort;
    legacySpikes = m.options.wrapLegacySpikes != 0;
    smoothSurface = m.options.wrapSmoothSurface != 0;
    smoothSurfaceAngle = m.options.wrapSmoothSurfaceAngle;
    smoothSurfaceEffort = m.options.wrapSmoothSurfaceEffort;
    skipArtificialTriangles = source->skipArtificialTriangles;
    mode = source->mode;
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so cleanup happens here.
    // It can start at any step because the owned pointers are null until they are filled.
    Release();
    throw;
  }
}

SurfaceWrapperCore::~SurfaceWrapperCore() { Release(); }

void SurfaceWrapperCore::Release() {
  Allocator::Release(saved.tetraClasses);
  Allocator::Release(working.tetraClasses);
  Allocator::Release(saved.links);
  Allocator::Release(working.links);
  Allocator::Release(vertexMarks);
  Allocator::Release(faceAreas);
  Allocator::Release(triangleCosts);
  // Goes through the addresses of the members, so that the members themselves are reset to null
  // and not just copies of them.
  for (IntList** list : {&regionList, &layerList, &componentList, &candidateList, &ballList}) {
    IntList::Free(*list);
    *list = nullptr;
  }
  // The contents are freed first, while the structure that holds them still exists.
  if (workLists != nullptr) KernelWorkLists::Free(*workLists);
  delete workLists;
  workLists = nullptr;
  delete shells;
  shells = nullptr;
  delete insertion;
  insertion = nullptr;
  delete genus;
  genus = nullptr;
}

bool SurfaceWrapperCore::OnNonDomainSide(int c) const {
  if (!IsNonDomainTetraClass(c)) return false;
  // In the older engine without the load-time flag, class 5 is on neither side, because
  // OnDomainSide does not accept it. OnSameSide(5, 5) is then false, and a face between two InGap
  // tetrahedra counts as a surface face.
  return c != WrapTetraClass::InGap || IsNewer() || PreciseWrapGapRefinementOn();
}

// --- the surface vertex list

void SurfaceWrapperCore::AddSurfaceFace(int t, int k) {
  // RemoveSurfaceFace applies the same test. A face must therefore not gain or lose its kernel
  // triangle between being added and being removed, or the reference counts drift.
  if (working.links == nullptr || KernelMesh::GetTetraFaceTriangle(*kernel, t, k) > 0) return;
  int face[3];
  cavity::FaceIds(TetraVertices(kernel->mesh, t), k, face);
  for (const int v : face) {
    SurfaceVertexLink& link = working.links[v];
    // A vertex used by three surface faces has a count of 3 but a single place in the list; only
    // the first registration links it in.
    if (++link.referenceCount != 1) continue;
    ++working.count;
    link.previous = 0;
    link.next = working.head;
    // With an empty list the head is 0, so this writes into the dummy entry, which the next line
    // clears again.
    working.links[working.head].previous = v;
    working.links[0] = {};
    working.head = v;
  }
}

void SurfaceWrapperCore::RemoveSurfaceFace(int t, int k) {
  if (working.links == nullptr || KernelMesh::GetTetraFaceTriangle(*kernel, t, k) > 0) return;
  int face[3];
  cavity::FaceIds(TetraVertices(kernel->mesh, t), k, face);
  for (const int v : face) {
    SurfaceVertexLink& link = working.links[v];
    if (link.referenceCount <= 0) continue;  // never registered: nothing to undo
    if (--link.referenceCount != 0) continue;
    // A previous link of 0 marks the first vertex of the list, so its removal moves the head
    // instead of patching a predecessor.
    if (link.previous != 0) {
      working.links[link.previous].next = link.next;
    } else {
      working.head = link.next;
    }
    working.links[link.next].previous = link.previous;
    working.links[0] = {};
    // Cleared last, because both links are still needed above to join the neighbours.
    link.next = link.previous = 0;
    --working.count;
  }
}

void SurfaceWrapperCore::MoveVertexToFront(int v) {
  if (working.links == nullptr || v == working.head || working.links[v].referenceCount <= 0) return;
  SurfaceVertexLink& link = working.links[v];
  // The vertex is listed and is not the head, so it has a real predecessor and no special case is
  // needed.
  working.links[link.previous].next = link.next;
  working.links[link.next].previous = link.previous;
  link.previous = 0;
  link.next = working.head;
  working.links[working.head].previous = v;
  working.links[0] = {};
  working.head = v;
}

int SurfaceWrapperCore::ActivateVertices(double p) {
  if (working.links == nullptr) return 0;
  const int r = KernelMesh::RandomIndex(*kernel, working.count);
  // The countdown reaches 1 at offset r: for r = 2 it runs 3, 2, 1 and the third vertex is always
  // taken. After that it drops below 1 and does not match again.
  int countdown = r + 1;
  int taken = 0;
  for (int v = working.head; v != 0;) {
    // Read before the vertex is moved, since moving rewrites its next link. Moved vertices land
    // ahead of the walk, so none is visited twice.
    const int successor = working.links[v].next;
    bool take;
    if (countdown == 1) {
      take = true;
    } else if (p <= 0.0) {
      take = false;
    } else {
      // For p of 1 or more the short circuit takes the vertex without calling RandomAccept.
      take = p >= 1.0 || KernelMesh::RandomAccept(*kernel, p) != 0;
    }
    if (take) {
      vertexMarks[v] = nextStamp;
      MoveVertexToFront(v);
      ++taken;
    }
    if (p <= 0.0 && countdown == 1) break;
    --countdown;
    v = successor;
  }
  return taken;
}

// --- areas, costs, objective

double SurfaceWrapperCore::FaceArea(int t, int k) {
  const MeshStore& m = kernel->mesh;
  auto compute = [&] {
    int face[3];
    cavity::FaceIds(TetraVertices(m, t), k, face);
    return TriangleArea(VertexPoint(m, face[0]), VertexPoint(m, face[1]), VertexPoint(m, face[2]));
  };
  if (faceAreas == nullptr || t < 1 || t > tetraCount) return compute();
  // Face 2 of tetrahedron 3 is at 4 * 2 + 1 = 9.
  double& entry = faceAreas[4L * (t - 1) + (k - 1)];
  if (entry != kAreaUnknown) return entry;
  entry = compute();
  // Both tetrahedra of an inner face hold an entry for it, so one computation fills the two.
  if (double* twin = NeighbourAreaEntry(t, k)) *twin = entry;
  return entry;
}

void SurfaceWrapperCore::InvalidateFaceArea(int t, int k) {
  if (faceAreas == nullptr || t < 1 || t > tetraCount) return;
  faceAreas[4L * (t - 1) + (k - 1)] = kAreaUnknown;
  // The twin is found through the current neighbour link, so a face should be invalidated while
  // that link still leads to the tetrahedron whose entry is stale.
  if (double* twin = NeighbourAreaEntry(t, k)) *twin = kAreaUnknown;
}

double* SurfaceWrapperCore::NeighbourAreaEntry(int t, int k) {
  const MeshStore& m = kernel->mesh;
  const int n = TetraNeighbours(m, t)[k - 1];
  if (n < 1 || n > tetraCount) return nullptr;
  const int* nn = TetraNeighbours(m, n);
  // Searches for the slot in which the neighbour points back. With t = 7, n = 3 and neighbours (0,
  // 7, 5, 9), j is 2 and the entry is number 9.
  const int j = nn[0] == t ? 1 : nn[1] == t ? 2 : nn[2] == t ? 3 : 4;
  return faceAreas + 4L * (n - 1) + (j - 1);
}

int SurfaceWrapperCore::CostingTriangle(int t, int k) {
  const int f = KernelMesh::GetTetraFaceTriangle(*kernel, t, k);
  if (f <= 0) return 0;
  if (skipArtificialTriangles != 0 && KernelMesh::IsTriangleValid(*kernel, f)) return 0;
  return f;
}

double SurfaceWrapperCore::FaceCost(int t, int k, double area) {
  const int f = KernelMesh::GetTetraFaceTriangle(*kernel, t, k);
  if (f <= 0) return area;
  if (skipArtificialTriangles != 0 && KernelMesh::IsTriangleValid(*kernel, f)) return 0.0 * area;
  if (triangleCosts == nullptr) return area;
  // A triangle with cost 10 and area 0.5 contributes 5. In the internal modes the cost is negative
  // for a positive factor, so covering such a triangle lowers the objective.
  return triangleCosts[f] * area;
}

void SurfaceWrapperCore::ComputeTriangleCosts() {
  if (triangleCosts == nullptr) return;
  const MeshStore& m = kernel->mesh;
  const double c = costFactor;
  for (int f = 1; f <= std::min(triangleCount, m.triangleCount); ++f) {
    double cost = 0.0;
    if (IsTriangleDeleted(m, f) || (skipArtificialTriangles != 0 && KernelMesh::IsTriangleValid(*kernel, f))) {
      cost = 0.0;
    } else if (!IsNewer()) {
      cost = c;
    } else {
      const bool v6 = kernel->params.IsVersionAtLeast(6);
      // With c = 2 from version 6 on, External gives 20, IdealizeExternal 0.2 and the internal
      // modes -0.2; before it they give 2, 2 and -20. NoGapWork ignores both c and the version.
      switch (static_cast<NewWrapMode>(mode)) {
        case NewWrapMode::External: cost = v6 ? 10.0 * c : c; break;
        case NewWrapMode::IdealizeExternal: cost = v6 ? 0.1 * c : c; break;
        case NewWrapMode::InternalImplicit:
        case NewWrapMode::InternalExplicit: cost = v6 ? -0.1 * c : -10.0 * c; break;
        case NewWrapMode::NoGapWork: cost = 0.0001; break;
        default: cost = v6 ? 0.1 * c : c; break;
      }
    }
    triangleCosts[f] = cost;
  }
}

void SurfaceWrapperCore::ComputeObjective() {
  objective = 0.0;
  if (saved.tetraClasses == nullptr) return;
  const MeshStore& m = kernel->mesh;
  // In the newer engine's other modes, faces of non-domain tetrahedra on the mesh boundary add
  // nothing.
  const bool boundaryCounts = !IsNewer() || InNewMode(NewWrapMode::External) || InNewMode(NewWrapMode::IdealizeExternal);
  auto savedClass = [&](int n) { return WrapClassAt(saved.tetraClasses, tetraCount, n); };
  for (int t = 1; t <= tetraCount; ++t) {
    if (!IsLiveTetra(m, t)) continue;
    const bool nonDomain = OnNonDomainSide(saved.tetraClasses[t]);
    for (int k = 1; k <= 4; ++k) {
      const int n = TetraNeighbours(m, t)[k - 1];
      // A face between the two sides is counted from its non-domain tetrahedron only, which keeps
      // it from being added twice.
      if (nonDomain) {
        const double w = FaceCost(t, k, FaceArea(t, k));
        if (w != 0.0 && (n > 0 ? OnDomainSide(savedClass(n)) : boundaryCounts)) objective += w;
      } else if ((n == 0 || n <= t) && CostingTriangle(t, k) > 0) {
        const double w = FaceArea(t, k) * exposureFactor;
        if (w != 0.0 && (n == 0 || OnDomainSide(savedClass(n)))) objective += w;
      }
    }
  }
}

// --- saved and working states

void SurfaceWrapperCore::CopyState(WrapSurfaceState& to, const WrapSurfaceState& from, int classes) {
  // Copies the contents and leaves the pointers alone, so each state keeps owning its arrays.
  std::copy_n(from.tetraClasses, classes + 1, to.tetraClasses);
  to.head = from.head;
  to.count = from.count;
  std::copy_n(from.links, vertexCount + 1, to.links);
}

void SurfaceWrapperCore::SaveWorking() {
  // The gain is the drop in cost since the last save: an objective of 12 with a gain of 3 becomes
  // 9, and the gain starts again from 0.
  objective -= gain;
  gain = 0.0;
  if (working.tetraClasses != nullptr) CopyState(saved, working, std::min(kernel->mesh.tetraCount, tetraCount));
  savedValid = 1;
}

double SurfaceWrapperCore::SaveIfImproved() {
  if (gain <= 0.0 && (!IsNewer() || savedValid != 0)) return 0.0;
  // Taken before SaveWorking changes both numbers; a gain of 3 on an objective of 12 returns 0.25.
  const double r = objective == 0.0 ? 1.0 : gain / objective;
  SaveWorking();
  return r;
}

void SurfaceWrapperCore::RestoreSaved() {
  // With no valid saved state in the newer engine there is nothing to return to, so the working
  // state becomes the saved one.
  if (IsNewer() && savedValid == 0) {
    SaveWorking();
    return;
  }
  gain = 0.0;
  if (working.tetraClasses == nullptr) return;
  CopyState(working, saved, tetraCount);
  // Walks the list just restored, so it must follow the copy.
  for (int v = working.head; v != 0; v = working.links[v].next) vertexMarks[v] = 0;
}

int SurfaceWrapperCore::GrowToKernel() {
  if (working.tetraClasses == nullptr) return 0;
  const MeshStore& m = kernel->mesh;
  if (m.vertexCount > vertexCapacity) {
    const int capacity = CapacityFor(m.vertexCount);
    GrowZeroed(saved.links, vertexCapacity + 1, capacity + 1);
    GrowZeroed(working.links, vertexCapacity + 1, capacity + 1);
    GrowZeroed(vertexMarks, vertexCapacity + 1, capacity + 1);
    // Updated only after the arrays of this group have grown, so an exception midway leaves the
    // smaller capacity, which they all still hold. From a capacity of 121, 130 vertices lead to
    // 154.
    vertexCapacity = capacity;
  }
  if (m.triangleCount > triangleCapacity) {
    const int capacity = CapacityFor(m.triangleCount);
    GrowZeroed(triangleCosts, triangleCapacity, capacity);
    triangleCapacity = capacity;
  }
  if (m.tetraCount > tetraCapacity) {
    const int capacity = CapacityFor(m.tetraCount);
    GrowZeroed(saved.tetraClasses, tetraCapacity + 1, capacity + 1);
    GrowZeroed(working.tetraClasses, tetraCapacity + 1, capacity + 1);
    GrowZeroed(faceAreas, 4 * tetraCapacity, 4 * capacity);
    tetraCapacity = capacity;
  }
  for (int v = vertexCount + 1; v <= m.vertexCount; ++v) {
    vertexMarks[v] = 0;
    saved.links[v] = {};
    working.links[v] = {};
  }
  for (int f = triangleCount + 1; f <= m.triangleCount; ++f) {
    const bool free =
        IsTriangleDeleted(m, f) || (skipArtificialTriangles != 0 && KernelMesh::IsTriangleValid(*kernel, f));
    // A new triangle gets the plain factor, without the scaling by mode that ComputeTriangleCosts
    // applies.
    triangleCosts[f] = free ? 0.0 : costFactor;
  }
  for (int t = tetraCount + 1; t <= m.tetraCount; ++t) {
    saved.tetraClasses[t] = working.tetraClasses[t] = WrapTetraClass::Unclassified;
    // Needed because grown memory is zeroed, and FaceArea would take a zero for a computed area.
    std::fill_n(faceAreas + 4L * (t - 1), 4, kAreaUnknown);
  }
  // The counts change last, since the loops above start from the old ones. They never shrink, even
  // if the kernel's do.
  vertexCount = std::max(vertexCount, m.vertexCount);
  triangleCount = std::max(triangleCount, m.triangleCount);
  tetraCount = std::max(tetraCount, m.tetraCount);
  return 0;
}

// The temporary source lives until the core's constructor has returned, so the core may copy from
// it but must not keep its address.
NewWrap::SurfaceWrapperContext::SurfaceWrapperContext(Kernel& k, const WrapContext* context)
    : SurfaceWrapperCore(k, context != nullptr ? AddressOf(SourceOf(*context)) : nullptr, SurfaceWrapperEngine::Newer) {}

}  // namespace kyt::kernel
