#pragma once
// The job context of the older wrap engine: the kernel, the progress function and the
// job classes of WrapJobState, which live across all its mode runs, then the copies of
// the wrap parameters taken at construction, the lid faces the internal runs collect, the
// edge mark of the partial-gap edge splitting and the vertices that step creates.
#include <cstdint>

#include "foundation/containers/int_hash_table.hpp"
#include "foundation/containers/key_table.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "surface/wrapping/model/wrap_job_state.hpp"
#include "surface/wrapping/model/wrap_parameters.hpp"

namespace kyt::kernel {

class VSWWrapComponents : public WrapJobState, public WrapParameters {
 public:
  // Copies the wrap parameters of k.mesh.options; the lid-face set sized 1 + faces / 10
  // (buckets and capacity), a fresh edge mark (0 without edge marks), the vertex table of
  // 100 buckets and entries. std::bad_alloc.
  VSWWrapComponents(Kernel& k, ProgressFunction progress);
  ~VSWWrapComponents();
  VSWWrapComponents(const VSWWrapComponents&) = delete;
  VSWWrapComponents& operator=(const VSWWrapComponents&) = delete;

  // The job classes anew: kernel tetrahedron slots + 1 entries, all Unclassified.
  // std::bad_alloc.
  void InitClasses();

  std::uint8_t enforceCavityExtraction;
  IntHashTable lidFaces;           // topological faces of the wrapped implicit domains
  int edgeMark;                    // the mark of the edges to split
  KeyTable1* newVertices;          // the vertices the partial-gap edge splitting made
  KernelRef kernelRef;
};

}  // namespace kyt::kernel
