/*
 * Yields 1-based ids lazily from the kernel's tables through coroutines. The box walk rescans the
 * triangle table for each recorded constraint and tests the topo face of each triangle, while the
 * two tree walks share one stack-based traversal that reaches its table through a pointer to
 * member. A suspended walk holds a reference to the kernel, and the box walk also holds iterators
 * into the box lists, so the kernel has to outlive the generator.
 */
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/topology/topo_generators.hpp"

#include <cstddef>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel {
namespace {

// More pending ids than a real tree could need: the parts graph has a cycle.
constexpr std::size_t kMaxPendingIds = 1000000;

bool InRecords(const std::vector<TopoRecord>& records, int id) {
  return id >= 1 && static_cast<std::size_t>(id) <= records.size();
}

// Is triangle t live with a valid topo face that `covers` accepts?
template <class Covers>
bool Covered(const Kernel& k, int t, const Covers& covers) {
  if ((TriangleFlags(k.mesh, t) & kTriangleDeleted) != 0) return false;
  const int f = KernelMesh::GetTriangleTopoFace(k, t);
  return InRecords(k.topology.topoFaces, f) && covers(k.topology.topoFaces[f - 1]);
}

using RecordList = std::vector<TopoRecord> TopoModel::*;

Generator<int> WalkTree(Kernel& k, RecordList list, int root, const char* cyclicText) {
  if (!InRecords(k.topology.*list, root)) co_return;
  if ((k.topology.*list)[root - 1].parts.empty()) {
    co_yield root;
    co_return;
  }
  // The stack reverses siblings: a root 5 with parts 2 and 3 yields 5, then 3 with all below it,
  // then 2.
  std::vector<int> pending{root};
  while (!pending.empty()) {
    const int x = pending.back();
    pending.pop_back();
    co_yield x;
    // Read after the resume: the records are looked up afresh, not held across it.
    const std::vector<TopoRecord>& records = k.topology.*list;
    for (const int p : records[x - 1].parts) {
      if (InRecords(records, p)) pending.push_back(p);
    }
    if (pending.size() > kMaxPendingIds) throw KernelException(cyclicText);
  }
}

}  // namespace

Generator<int> TopoFaceGenerator::Make(Kernel& k) {
  const UserConstraints& store = k.constraints;
  for (auto entry = store.boxByTag.begin(); entry != store.boxByTag.end(); ++entry) {
    const auto found = k.importedTagIndex.find(entry->first.handle.id);
    // An index of 0 marks a handle that was not found, so the range test below skips it like an
    // index past the table.
    const int index = found == k.importedTagIndex.end() ? 0 : found->second;
    if (index < 1 || static_cast<std::size_t>(index) > k.importedTags.size()) continue;
    // Only the number of records matters here: 2 records over 10 covered triangles yield 20 ids,
    // the same 10 twice.
    for (std::size_t r = 0; r < entry->second.records.size(); ++r) {
      for (int t = 1; t <= k.mesh.triangleCount; ++t) {
        if (Covered(k, t, [index](const TopoRecord& f) { return f.ref == index; })) co_yield t;
      }
    }
  }
  for (auto entry = store.boxByFace.begin(); entry != store.boxByFace.end(); ++entry) {
    const int face = entry->first.handle.id;
    for (std::size_t r = 0; r < entry->second.records.size(); ++r) {
      for (int t = 1; t <= k.mesh.triangleCount; ++t) {
        if (Covered(k, t, [face](const TopoRecord& f) { return f.originalId == face; })) co_yield t;
      }
    }
  }
}

Generator<int> TopoDomainTreeGenerator::Make(Kernel& k, int root) {
  // The text is a literal, so the pointer held by the suspended walk stays valid.
  return WalkTree(k, &TopoModel::topoDomains, root, "Cyclic topoDomain tree");
}

Generator<int> TopoFaceTreeGenerator::Make(Kernel& k, int root) {
  return WalkTree(k, &TopoModel::topoFaces, root, "Cyclic topoFace tree");
}

}  // namespace kyt::kernel
