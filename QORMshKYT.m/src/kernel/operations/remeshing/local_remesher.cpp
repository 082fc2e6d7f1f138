// Construction, reset and the result lists of the local remeshing context.
#include "kernel/operations/remeshing/local_remesher.hpp"

#include <cstring>
#include <new>

#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/containers/work_capacities.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"

namespace kyt::kernel {
namespace {

// Capacities of the context's workspaces.
constexpr int kBundleCapacity = kLocalCapacity;
constexpr int kShellCapacity = 11;
constexpr int kCavityCapacity = kLocalCapacity;
constexpr int kResultListCapacity = 10;
constexpr int kSeedListCapacity = 20;
constexpr int kScratchSize = 100;

// Turns a null result of a Create call into an exception, so every allocation failure in the
// constructor ends in its one catch block.
template <class T>
T* Required(T* made) {
  if (made == nullptr) throw std::bad_alloc();
  return made;
}

// Counts to 0 and bucket heads zeroed; the storage stays.
template <class Table>
void EmptyTable(Table* t) {
  if (t == nullptr) return;
  t->count = 0;
  // A head left over from earlier use would still lead lookups to entries that the zero count has
  // given up. The bucketCount test also keeps a negative count from becoming a huge unsigned size.
  if (t->heads != nullptr && t->bucketCount > 0) std::memset(t->heads, 0, sizeof(int) * t->bucketCount);
}

}  // namespace

LocalRemesher::LocalRemesher(Kernel& k) : kernel(&k), handles{KernelRef(&k), KernelRef(&k)} {
  try {
    touchedVertices = Required(KeyTable1::Create(10, 10));
    candidateTrianglePoints = Required(KeyTable3Map::Create(20, 20));
    candidateEdgePoints = Required(KeyTable5Map::Create(10, 10));
    steinerVertices = Required(KeyTable1::Create(30, 30));
    triedTriangles = Required(KeyTable3::Create(10, 10));
    flippedTriangles = Required(IntList::Create(kResultListCapacity));
    failedTetras = Required(IntList::Create(kResultListCapacity));
    for (KernelWorkLists& b : bundles) KernelWorkLists::Create(b, &k, kBundleCapacity);
    for (auto& s : shells) s = std::make_unique<ShellSwapper>(k, kShellCapacity);
    for (auto& c : cavities) c = std::make_unique<IndexMap>(k, kCavityCapacity);
    for (IntList*& l : seedLists) l = Required(IntList::Create(kSeedListCapacity));
    for (KeyTable1*& s : scratchSets) s = Required(KeyTable1::Create(kScratchSize, kScratchSize));
    candidateTriangles = Required(KeyTable3::Create(kScratchSize, kScratchSize));
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the partial build is
    // released here. Members not reached yet still hold the null of their initializers.
    Release();
    // Whatever was thrown above, the caller sees only std::bad_alloc.
    throw std::bad_alloc();
  }
  // Runs last because it dereferences both candidate point maps without a null test. It also gives
  // the numeric parameters their first values, as they have no initializers.
  Reset();
}

LocalRemesher::~LocalRemesher() { Release(); }

// Shared by the destructor and the constructor's catch, so it has to cope with a context built
// only in part. Pointers are nulled once freed, so none is left dangling.
void LocalRemesher::Release() noexcept {
  KeyTable1::Free(touchedVertices);
  KeyTable3Map::Free(candidateTrianglePoints);
  KeyTable5Map::Free(candidateEdgePoints);
  KeyTable1::Free(steinerVertices);
  KeyTable3::Free(triedTriangles);
  IntList::Free(flippedTriangles);
  IntList::Free(failedTetras);
  touchedVertices = nullptr;
  candidateTrianglePoints = nullptr;
  candidateEdgePoints = nullptr;
  steinerVertices = nullptr;
  triedTriangles = nullptr;
  flippedTriangles = nullptr;
  failedTetras = nullptr;
  // The bundles are value-initialised in the class, so one that Create never reached is handed
  // over zeroed.
  for (KernelWorkLists& b : bundles) KernelWorkLists::Free(b);
  for (auto& s : shells) s.reset();
  for (auto& c : cavities) c.reset();
  for (IntList*& l : seedLists) {
    IntList::Free(l);
    l = nullptr;
  }
  for (KeyTable1*& s : scratchSets) {
    KeyTable1::Free(s);
    s = nullptr;
  }
  KeyTable3::Free(candidateTriangles);
  candidateTriangles = nullptr;
}

void LocalRemesher::Reset() {
  // Zero switches a limit off: Collapse applies minSurfaceQuality and the squared lengths only
  // when positive, and ridgeAngle only when nonzero.
  minVolume = ballQualityFloor = ballQualityFactor = 0.0;
  minTriangleArea = minSurfaceQuality = minSurfaceQualityRatio = 0.0;
  ridgeAngle = minSquaredLength = maxSquaredLength = 0.0;
  topoFace = checkMetricLength = keepSurfaceComplexes = complexSidesOnly = 0;
  keepLayerVertices = noRepair = implicitEdgesOnly = surfaceMode = foldLocksEdges = 0;
  singleMoveAttempt = respectTopoEdges = protectEdge = tagFilter = 0;
  edgeLabel = triangleLabel = tetraLabel = recordFlippedTriangles = recordFailedTetras = 0;
  keepTopoVertices = 0;
  keepSurfaceManifold = 0;
  extraCollapse = 0;
  // Nonzero makes Collapse add kBallSurfaceMode to its ball criteria.
  surfaceCollapse = 1;

  referenceNormal[0] = referenceNormal[1] = referenceNormal[2] = 0.0;
  referencePoint[0] = referencePoint[1] = referencePoint[2] = 0.0;
  referenceLength = 0.0;
  referenceVertex = 0;
  repairStage = kStageOffsetPoint;
  outcome = kRemeshNone;

  // Steiner vertices still listed are forgotten here, not deleted from the mesh, so a later
  // CollapseSteinerVertices no longer finds them in the list.
  EmptyTable(touchedVertices);
  EmptyTable(candidateTrianglePoints->keyTable);
  EmptyTable(candidateEdgePoints->keyTable);
  EmptyTable(steinerVertices);
  EmptyTable(triedTriangles);
  // Callers must read both result lists before the next Reset.
  IntList::Clear(flippedTriangles);
  IntList::Clear(failedTetras);
}

int LocalRemesher::ListSize() const { return failedTetras != nullptr ? failedTetras->count : 0; }

int LocalRemesher::ListItem(int i) const {
  // With three entries, i = 3 reads data[2], while i = 0 and i = 4 return 0.
  if (failedTetras == nullptr || i < 1 || i > failedTetras->count) return 0;
  return failedTetras->data[i - 1];
}

int LocalRemesher::SecondListSize() const { return flippedTriangles != nullptr ? flippedTriangles->count : 0; }

// Collapse adds to this list only while recordFlippedTriangles is set: a triangle whose old and
// new unit normals have a dot product below 0.1, a turn of more than about 84 degrees. It stops at
// the first one, so a call adds at most one there.
int LocalRemesher::SecondListItem(int i) const {
  if (flippedTriangles == nullptr || i < 1 || i > flippedTriangles->count) return 0;
  return flippedTriangles->data[i - 1];
}

}  // namespace kyt::kernel
