#pragma once
// The corrective mode of the older wrap engine (mode 3): seeded with tetrahedra known to
// lie inside one explicit domain and tetrahedra known to lie outside it, it classifies
// every tetrahedron of the kernel. The classification itself comes with the engine: until
// then CorrectiveWrapExplicitDomain throws KernelException "Surface recovery step not
// built yet: CorrectiveWrapExplicitDomain", so that a run needing it fails clearly.
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IntList;

class VSWWrapContext {
 public:
  // The context of `mode` over the kernel with the start list (tetrahedra inside) and the
  // outside list; the lists are the caller's and must outlive the context.
  VSWWrapContext(Kernel& k, int mode, const IntList* start, const IntList* outside);
  ~VSWWrapContext();
  VSWWrapContext(const VSWWrapContext&) = delete;
  VSWWrapContext& operator=(const VSWWrapContext&) = delete;

  // The class of tetrahedron t; 1 for a tetrahedron beyond the class table.
  int ClassOf(int t) const { return t >= 1 && t <= classCount ? classes[t - 1] : 1; }

  Kernel* kernel;
  int mode;
  const IntList* start;
  const IntList* outside;
  int classCount = 0;        // tetrahedra the table covers
  std::vector<int> classes;  // the class of tetrahedron id i at i - 1
};

namespace VSWWrap {

// Classes 2 and 3 are interior.
bool IsInteriorMode(const VSWWrapContext& context, int cls);
// Classifies every tetrahedron from the context's seeds: 0, -5 when memory ran out,
// another code on failure.
int CorrectiveWrapExplicitDomain(VSWWrapContext& context);

}  // namespace VSWWrap

}  // namespace kyt::kernel
