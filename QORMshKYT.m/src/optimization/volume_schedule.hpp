#pragma once
// The inputs of the volume optimizer's fixed schedule and the preparation of the
// settings copies it hands to the pass loop, the band optimisation and the repairs.
#include "foundation/kernel/kernel_fwd.hpp"
#include "optimization/volume_pass_settings.hpp"

namespace kyt::volume {

// The kernel settings the schedule reads once at its start.
struct ScheduleInputs {
  bool a = false;  // over-constrained edges
  bool b = false;  // over-constrained tetrahedra (two or more surface faces)
  bool d = false;  // an edge-length bound is set
  bool e = false;  // complexes are kept unsmoothed
  bool f = true;   // inner points may be inserted
  int level = 4;   // the optimisation level
  bool anisotropic = false;
  bool C() const { return a || b; }
};

ScheduleInputs ReadScheduleInputs(const kernel::Kernel& k);

// A copy of `source` with the A, B and D bits of the six option words from the inputs
// (left as `source` has them with `keepOverconstrained`, the schedule's second repair
// cycle), pass option 0x08 cleared when inner points are off, and bit 0x1000 of records
// 3 and 4 from E.
VolumePassSettings PrepareSettings(const VolumePassSettings& source, const ScheduleInputs& in,
                                   bool keepOverconstrained = false);

}  // namespace kyt::volume
