/*
 * Sets up and tears down the state shared by the older engine's mode runs; the constructor makes
 * no job classes, InitClasses does.
 */
#include "surface/wrapping/model/vsw_wrap_components.hpp"

#include <new>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {
namespace {

// The leading 1 keeps the size positive for a model with few faces: 9 faces give 1, 25 give 3.
int LidBuckets(const Kernel& k) { return 1 + static_cast<int>(k.topology.topoFaces.size()) / 10; }

// A null table becomes std::bad_alloc, so a constructed object starts with a table.
KeyTable1* NewVertexTable() {
  KeyTable1* table = KeyTable1::Create(100, 100);
  if (table == nullptr) throw std::bad_alloc();
  return table;
}

}  // namespace

VSWWrapComponents::VSWWrapComponents(Kernel& k, ProgressFunction progress)
    : WrapJobState(k, std::move(progress)),
      WrapParameters(k),
      enforceCavityExtraction(static_cast<std::uint8_t>(k.mesh.options.wrapEnforceCavityExtraction != 0)),
      lidFaces(LidBuckets(k), LidBuckets(k)),
      edgeMark(KernelMesh::NextEdgeStamp(k)),
      newVertices(NewVertexTable()),
      kernelRef(&k) {}

VSWWrapComponents::~VSWWrapComponents() { KeyTable1::Free(newVertices); }

void VSWWrapComponents::InitClasses() {
  RenewClassArray(jobClasses, GetKernel().mesh.tetraCount);
  if (jobClasses == nullptr) throw std::bad_alloc();
  // Stored last, so that a larger count never describes an array that could not be allocated.
  jobClassCount = GetKernel().mesh.tetraCount;
}

}  // namespace kyt::kernel
