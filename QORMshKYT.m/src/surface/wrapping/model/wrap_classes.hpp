#pragma once
// The class codes both wrap engines label the kernel mesh with, the modes of their runs,
// and the few rules every class array follows.
//
// A tetrahedron class array holds count + 1 ints indexed by tetrahedron id; entry 0
// stands for the outside of the mesh (a missing neighbour). Triangle class arrays are
// indexed by triangle id the same way. Arrays are allocated with the kernel allocator;
// no routine writes past an array's count, and a reader takes an id past the count (or an
// absent array) as Unclassified.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

// Tetrahedron classes. Domain = {2, 3}: inside the region the run wraps; non-domain =
// {4, 5, 6, 7}: outside it. 2 and 7 are the definite classes.
namespace WrapTetraClass {
enum Code : int {
  Unclassified = 1,
  DomainDefinitely = 2,
  Domain = 3,
  NonDomain = 4,
  InGap = 5,
  GapAdjacent = 6,  // behind a side of class Gap
  NonDomainDefinitely = 7,
};
}  // namespace WrapTetraClass

// Triangle classes, for a whole triangle and for each of its two sides.
namespace WrapTriangleClass {
enum Code : int {
  Unclassified = 1,
  NotGap = 2,
  PotentiallyGap = 3,
  OptimizedGap = 4,  // side class only: put into the gap by the gap-boundary optimizer
  Gap = 5,
};
}  // namespace WrapTriangleClass

constexpr bool IsDomainTetraClass(int c) {
  return c == WrapTetraClass::DomainDefinitely || c == WrapTetraClass::Domain;
}
constexpr bool IsNonDomainTetraClass(int c) {
  return c >= WrapTetraClass::NonDomain && c <= WrapTetraClass::NonDomainDefinitely;
}

// Entry `id` of a class array of `count` entries past entry 0; Unclassified (1 in both
// enumerations) past the count, for a negative id or for an absent array.
constexpr int WrapClassAt(const int* classes, int count, int id) {
  return classes != nullptr && id >= 0 && id <= count ? classes[id] : WrapTetraClass::Unclassified;
}

// The runs of the newer engine. The external modes wrap the space between the model and
// the bounding box, the internal ones the inside of one topological domain. NoGapWork is
// never merged back into the job classes.
enum class NewWrapMode : unsigned {
  External = 0,          // external wrap or cavity extraction
  IdealizeExternal = 1,  // idealization of the external domain
  InternalImplicit = 2,  // internal wrap of an implicit domain
  InternalExplicit = 3,  // internal wrap of an explicit domain
  NoGapWork = 4,
};
constexpr bool IsExternalMode(NewWrapMode mode) {
  return mode == NewWrapMode::External || mode == NewWrapMode::IdealizeExternal;
}

// The runs of the older engine; the same numbers mean other runs than the newer's.
enum class OldWrapMode : int {
  MaxHoleClosure = 0,  // the maximum-hole-closure pass
  External = 1,
  Internal = 2,
  Corrective = 3,  // corrective wrap of one explicit domain (boundary recovery)
};

// Growth and initialisation of class arrays. Every new entry is Unclassified, and so is
// entry 0 of an array that did not exist yet. std::bad_alloc when memory runs out, the
// array then left as it was.
//
// ExtendClassArray: `classes` holds entries 0..oldCount (null when absent); reallocates
// it to newCount + 1 entries when newCount exceeds oldCount, else nothing.
void ExtendClassArray(int*& classes, int oldCount, int newCount);
// Frees the array when present and allocates n + 1 entries, all Unclassified (an
// allocation failure leaves it absent).
void RenewClassArray(int*& classes, int n);

// The job rule for a tetrahedron class array: when the kernel holds more tetrahedron
// slots than `count`, extends the array to the kernel's count + 1 entries and stores that
// count; otherwise nothing. 0 (std::bad_alloc on failure, count unchanged).
int GrowTetraClasses(const Kernel& k, int*& classes, int& count);

}  // namespace kyt::kernel
