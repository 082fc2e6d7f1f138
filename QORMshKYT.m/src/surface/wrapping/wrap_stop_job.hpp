#pragma once
// What the two wrapping algorithms run on the master kernel in their StopJob.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface::tmpSurface::NewWrapping {
// Clears the inserted flag of every topo face, topo edge and topo vertex record; the
// domain records keep theirs.
void StopJob(kernel::Kernel& k);
}  // namespace kyt::surface::tmpSurface::NewWrapping

namespace kyt::surface::Wrapping {
inline void StopJob(kernel::Kernel& k) { tmpSurface::NewWrapping::StopJob(k); }
}  // namespace kyt::surface::Wrapping
