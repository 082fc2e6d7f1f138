#pragma once
// The kernel-side bodies of the "Surface-Insertion" jobs (the algorithm class template
// in engine/algorithms/surface_insertion.hpp runs them on the master kernel): the
// preparation of the mesh, the recovery with its closing steps, and the clean-up with the
// debug export. Kernel codes go through CheckLegacyError: -5 becomes std::bad_alloc, any
// other non-zero code KernelException "A KYT Legacy kernel error occurred".
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/insertion/containers/entity_set.hpp"

namespace kyt::surface::Insertion {

struct Context;

// StartJob: stale marks freed, vertex marks, the three work sets (211), the checked volume
// measures, with ResilientInsertion on the BREP domain mode and the domains invalidated,
// the split tables and triangle labels, the tetrahedra compressed (forced).
void PrepareKernel(kernel::Kernel& k);

// The recovery of the task: RecoverSurface, its code checked. True when the surface was
// recovered, or whatever the outcome with ResilientInsertion on.
bool RunRecovery(kernel::Kernel& k, Context& context);
// The closing steps of the task once `success` (all processes) is known: with
// ResilientInsertion on the finalisation and the removal of the uninserted entities,
// otherwise, on failure, the missing-entity report. Leaves the owner lists that the
// entity reporter walks built when something is to be reported.
void CloseRecovery(kernel::Kernel& k, Context& context, bool success);
// The text of the failure of a recovery that left entities missing: "Cannot insert all
// surface elements", followed by ": the surface intersects itself" when the recovery found
// input edges or triangles crossing each other.
std::string RecoveryFailureText(const kernel::Kernel& k);
// The ids of a report set in increasing order.
std::vector<int> SortedIds(const std::unordered_set<int>& ids);

// StopJob: the four entity arrays compressed (forced); with debug on, the mesh written to
// the debug prefix + "_after_surface_insertion.meshb" (the volume-topology writer in BREP
// domain mode, else the plain mesh writer), announced by "Exporting volume : " at level 1;
// the split tables and triangle labels freed.
void FinishKernel(kernel::Kernel& k);

// The test hook: when set, PrepareKernel first writes these into the kernel's copies of
// ResilientInsertion, EnforceNumericalResolution and SurfaceInsertionEffort (any int, so
// that values the setters refuse can be reached). Reset with std::nullopt.
struct KernelCopies {
  int resilientInsertion = 0;
  int enforceNumericalResolution = 0;
  int surfaceInsertionEffort = 2;
};
void SetKernelCopiesForTesting(std::optional<KernelCopies> copies);
// Writes the copies into the kernel.
void WriteKernelCopies(kernel::Kernel& k, const KernelCopies& copies);

// The test hook of the closing steps of both roads (with ResilientInsertion on): `before`
// runs just before the NRU finalisation with the kernel and the missing-triangle list (a
// test can make a recovered triangle missing there), `after` right after it, before the
// uninserted entities go. Called on the thread of the closing steps. Reset with
// std::nullopt.
struct FinalisationHooks {
  std::function<void(kernel::Kernel&, EntitySet& missing)> before;
  std::function<void(kernel::Kernel&)> after;
};
void SetFinalisationHooksForTesting(std::optional<FinalisationHooks> hooks);

}  // namespace kyt::surface::Insertion
