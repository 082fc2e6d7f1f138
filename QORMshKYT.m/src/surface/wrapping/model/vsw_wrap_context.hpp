#pragma once
// The context of one mode run of the older wrap engine: the run's tetrahedron classes, its
// parameters (copied from the components, or from the kernel for the boundary recovery's
// corrective wrap), the start and outside tetrahedron lists its caller owns, and its
// switches. Built by the mode run (or by the recovery), classified by the core, merged
// into the job classes (all modes but the corrective one) and destroyed with its classes.
#include <cstdint>

#include "foundation/kernel/kernel_fwd.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "surface/wrapping/model/wrap_classes.hpp"
#include "surface/wrapping/model/wrap_parameters.hpp"

namespace kyt::kernel {

struct IntList;
class VSWWrapComponents;

// The run's parameters are those of the job (WrapParameters), the switches 0 or 1.
class VSWWrapContext : public WrapParameters {
 public:
  // A mode run's context: the parameters of the components; the avoid-external-surfaces
  // switch and its effort only in the modes of the external wrap (MaxHoleClosure and
  // External), false and 0 else.
  VSWWrapContext(VSWWrapComponents& components, OldWrapMode mode, const IntList* start, const IntList* outside,
                 int domain, bool createSurfaceEntities);
  // The boundary recovery's context: the corrective mode, domain 0, no surface entities,
  // the parameters of k.mesh.options.
  VSWWrapContext(Kernel& k, const IntList* start, const IntList* outside);
  // The recovery's form with its mode spelled out: the corrective mode (3) only, any other
  // throws KernelException.
  VSWWrapContext(Kernel& k, int mode, const IntList* start, const IntList* outside);
  ~VSWWrapContext();
  VSWWrapContext(const VSWWrapContext&) = delete;
  VSWWrapContext& operator=(const VSWWrapContext&) = delete;

  Kernel& GetKernel() const { return *kernel; }
  // The class of tetrahedron t: Unclassified past the table (or before the core ran).
  int ClassOf(int t) const { return WrapClassAt(classes, classCount, t); }
  // The job rule for the classes. 0; std::bad_alloc.
  int GrowClasses();

  Kernel* kernel;
  int classCount = 0;
  int domain;
  int* classes = nullptr;  // classCount + 1 entries; entry 0 the outside of the mesh
  int createdTriangleCount = 0;
  OldWrapMode mode;
  const IntList* start;    // tetrahedra inside the run's domain; may be absent
  const IntList* outside;  // tetrahedra outside it; may be absent
  std::uint8_t createSurfaceEntities;
  // Cleared by the mode run when the run's domain is a valid domain that is not implicit.
  std::uint8_t skipArtificialTriangles = 1;
  std::uint8_t skipDomainFaces = 1;  // read by the gap collection; always set
  KernelRef kernelRef;

 private:
  // Both public forms: the parameters of p, the switches of the external wrap only in its
  // modes.
  VSWWrapContext(Kernel& k, const WrapParameters& p, OldWrapMode mode, const IntList* start, const IntList* outside,
                 int domain, bool createSurfaceEntities);
};

}  // namespace kyt::kernel
