#pragma once
// What the job contexts of both wrap engines begin with: the kernel and the progress
// function (WrapEngineContext), the job classes that the mode runs merge into, and the
// number of wrap triangles all runs created.
#include "surface/wrapping/model/wrap_classes.hpp"
#include "surface/wrapping/wrap_engine_context.hpp"

namespace kyt::kernel {

class WrapJobState : public WrapEngineContext {
 public:
  WrapJobState(Kernel& k, ProgressFunction progress) : WrapEngineContext(k, std::move(progress)) {}
  ~WrapJobState();

  // The job rule (GrowTetraClasses): the classes cover every tetrahedron slot of the
  // kernel afterwards, the entries already there unchanged. 0; std::bad_alloc.
  int GrowClasses();
  // The job class of tetrahedron t (Unclassified past the count).
  int JobClass(int t) const { return WrapClassAt(jobClasses, jobClassCount, t); }

  int jobClassCount = 0;
  int* jobClasses = nullptr;  // jobClassCount + 1 entries, index = tetrahedron id
  int createdTriangleTotal = 0;
};

}  // namespace kyt::kernel
