/*
 * Sets up, empties and releases the lists and key tables that one local mesh operator reuses, and
 * tells whether a vertex carries the bundle's current stamp. Create, Free and Clear walk the int
 * lists through one indexed accessor, so the three agree on which lists the bundle has. Create has
 * to run first; Free leaves null pointers behind, so the bundle can be created again.
 */
#include "foundation/connectivity/work_lists.hpp"

#include <new>

#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/containers/work_capacities.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {
namespace {

// Returns the address of a member of b, not of the local array, so callers can assign through it.
// The index must stay below kIntListCount, which has to match this array's length.
IntList** IntLists(KernelWorkLists& b, int i) {
  IntList** lists[] = {&b.ballTetras,      &b.ballVertices,    &b.firstSeenTetras,
                       &b.scratch,         &b.complexVertices, &b.failedTetras};
  return lists[i];
}
constexpr int kIntListCount = 6;

}  // namespace

void KernelWorkLists::Create(KernelWorkLists& bundle, Kernel* kernel, int n) {
  // Drops all four kBall bits, the caller's two included, so a caller sets its flags after Create.
  bundle.flags = static_cast<std::uint8_t>(bundle.flags & 0xF0);
  // Old pointers are overwritten, not released: a bundle that still holds lists must go through
  // Free first.
  for (int i = 0; i < kIntListCount; ++i) *IntLists(bundle, i) = nullptr;
  bundle.newVolumes = bundle.newQualities = nullptr;
  bundle.triangleSet = nullptr;
  bundle.outerEdges = nullptr;
  bundle.outerFaces = nullptr;
  bundle.vertex = bundle.startTetra = bundle.stampFilter = 0;
  bundle.tetraLabel = bundle.triangleLabel = bundle.edgeLabel = 0;
  bundle.tetraStamp = bundle.vertexStamp = bundle.maxTetra = 0;
  bundle.kernel = kernel;

  bool ok = true;
  // Creation goes on after a failure, so on reaching the check each pointer is either null or a
  // live list that Free can release.
  for (int i = 0; i < kIntListCount; ++i) {
    *IntLists(bundle, i) = IntList::Create(n);
    ok = ok && *IntLists(bundle, i) != nullptr;
  }
  bundle.newVolumes = DoubleList::Create(n);
  bundle.newQualities = DoubleList::Create(n);
  bundle.triangleSet = KeyTable1::Create(71, 71);
  bundle.outerEdges = KeyTable2::Create(kLocalCapacity, kLocalCapacity);
  bundle.outerFaces = KeyTable3::Create(71, 71);
  ok = ok && bundle.newVolumes && bundle.newQualities && bundle.triangleSet && bundle.outerEdges &&
       bundle.outerFaces;
  if (!ok) {
    // When Create throws inside the constructor of OwnedWorkLists, its destructor does not run, so
    // the release has to happen here.
    Free(bundle);
    throw std::bad_alloc();
  }
}

void KernelWorkLists::Free(KernelWorkLists& bundle) {
  for (int i = 0; i < kIntListCount; ++i) {
    IntList::Free(*IntLists(bundle, i));
    *IntLists(bundle, i) = nullptr;
  }
  DoubleList::Free(bundle.newVolumes);
  DoubleList::Free(bundle.newQualities);
  bundle.newVolumes = bundle.newQualities = nullptr;
  KeyTable1::Free(bundle.triangleSet);
  KeyTable2::Free(bundle.outerEdges);
  KeyTable3::Free(bundle.outerFaces);
  bundle.triangleSet = nullptr;
  bundle.outerEdges = nullptr;
  bundle.outerFaces = nullptr;
}

void KernelWorkLists::Clear(KernelWorkLists& bundle) {
  for (int i = 0; i < kIntListCount; ++i) IntList::Clear(*IntLists(bundle, i));
  DoubleList::Clear(bundle.newVolumes);
  DoubleList::Clear(bundle.newQualities);
  // Flags 0x0F become 0x09: the caller's two bits last from ball to ball.
  bundle.flags = static_cast<std::uint8_t>(bundle.flags & ~(kBallIsOpen | kBallIsComplete));
  bundle.vertex = 0;
  bundle.stampFilter = 0;
  bundle.tetraLabel = bundle.triangleLabel = bundle.edgeLabel = 0;
}

bool KernelMesh::IsVertexStamped(const KernelWorkLists& bundle, int v) {
  if (bundle.kernel == nullptr) return false;
  const MeshStore& mesh = bundle.kernel->mesh;
  // Ids 0 to vertexCapacity, both ends included, reach the mark lookup.
  if (mesh.vertexMarks == nullptr || v < 0 || v > mesh.vertexCapacity) return false;
  return VertexMark(mesh, v) == bundle.vertexStamp;
}

}  // namespace kyt::kernel
