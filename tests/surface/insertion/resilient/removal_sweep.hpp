#pragma once
// The sweep the resilient removal tests run over the Steiner vertices of a kernel: passes
// over those still present, each handed to the removal with every vertex of the kernel
// in the candidate table, so that every ball vertex is a candidate.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/containers/key_table.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/resilient/steiner_vertex_removal.hpp"

namespace kyt::test {

inline int SteinerCount(const kernel::Kernel& k) {
  return kernel::KernelMesh::CountVerticesOfKind(k, kernel::kKindFreePoint);
}

struct KeyTable1Deleter {
  void operator()(kernel::KeyTable1* t) const { kernel::KeyTable1::Free(t); }
};
using OwnedKeyTable1 = std::unique_ptr<kernel::KeyTable1, KeyTable1Deleter>;

// A table of every vertex id of the kernel.
inline OwnedKeyTable1 TableOfEveryVertex(const kernel::Kernel& k) {
  OwnedKeyTable1 table(kernel::KeyTable1::Create(1001, k.mesh.vertexCount + 1));
  for (int v = 1; v <= k.mesh.vertexCount; ++v) kernel::KeyTable1::Insert(table.get(), &v);
  return table;
}

// Passes (at most maxPasses) until no Steiner vertex is left; each removal that reports a
// collapse must have retired its vertex. The number of passes run.
inline int SweepSteinerVertices(kernel::Kernel& k, surface::InsertionENR::Context& c, int maxAuxiliary,
                                int maxPasses) {
  const OwnedKeyTable1 table = TableOfEveryVertex(k);
  int passes = 0;
  while (SteinerCount(k) > 0 && passes < maxPasses) {
    ++passes;
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      if (kernel::KernelMesh::IsVertexDeleted(k, v) || kernel::KernelMesh::VertexKind(k, v) != kernel::kKindFreePoint) {
        continue;
      }
      const int onto = surface::InsertionENR::RemoveSteinerVertex(c, v, nullptr, 0, table.get(), maxAuxiliary, 111);
      if (onto != 0) {
        EXPECT_TRUE(k.mesh.vertexCount < v || kernel::KernelMesh::IsVertexDeleted(k, v)) << v;
      }
    }
  }
  return passes;
}

}  // namespace kyt::test
