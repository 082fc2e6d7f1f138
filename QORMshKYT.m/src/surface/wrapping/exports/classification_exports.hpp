#pragma once
// Debug exports of the wrap classes: a Gamma mesh file of the kernel's vertices, its live
// tetrahedra and its live triangles (each numbered 1, 2, ... among the live ones, in id
// order), with the classes written as element tags. Every export first grows the class
// arrays it reads to the kernel's counts. std::bad_alloc when memory runs out,
// KernelException "A KYT Legacy kernel error occurred" when the file cannot be written.
//
// Tetrahedron tags: NonDomainDefinitely 100, NonDomain 200, InGap 300, Domain 400,
// DomainDefinitely 500, GapAdjacent 1300, Unclassified (or an id past the count) 800, any
// other value 900. Whole-triangle tags: NotGap 100, PotentiallyGap 200, OptimizedGap 300,
// Gap 400, Unclassified (or past the count) 800, any other value 900.
#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/wrapping/model/job_context.hpp"
#include "surface/wrapping/model/vsw_wrap_components.hpp"
#include "surface/wrapping/model/wrap_context.hpp"

namespace kyt::kernel {

namespace NewWrap {
// The job classes on the tetrahedra; a triangle carries its topological face when that is
// an implicit face (a wrap triangle), else 0.
void ExportJobClassification(JobContext& context, const char* fileName);
// The run's tetrahedron classes on the tetrahedra; triangles without tags.
void ExportTetraClassification(WrapContext& context, const char* fileName);
// The run's whole-triangle classes on the triangles; tetrahedra without tags.
void ExportTriangleClassification(WrapContext& context, const char* fileName);
}  // namespace NewWrap

namespace VSWWrap {
// What the older engine's wrap context shows its exports: the kernel and its tetrahedron
// classes (count, then count + 1 entries), grown by the job rule before they are read.
struct TetraClassSource {
  Kernel& kernel;
  int& classCount;
  int*& classes;
};
// As NewWrap::ExportJobClassification, over the components' job classes.
void ExportClassification(VSWWrapComponents& components, const char* fileName);
// As NewWrap::ExportTetraClassification, over the older wrap context's classes.
void ExportTetraClassification(const TetraClassSource& context, const char* fileName);
}  // namespace VSWWrap

}  // namespace kyt::kernel
