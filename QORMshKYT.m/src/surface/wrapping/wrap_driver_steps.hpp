#pragma once
// The steps both wrap engines' drivers take alike: the domains a driver wraps, the side
// domains of a triangle, the detachment of the infinite domains, the debug files and the
// finishing compressions.
#include <functional>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {
struct MeshStore;
}

namespace kyt::kernel::WrapSteps {

// A finite domain to wrap that is not wrapped yet.
bool IsInternalWrapDomain(const Kernel& k, int d);
int DomainCount(const Kernel& k);
// The domains on the positive (first) and negative (second) side of triangle f; 0 when
// the kernel keeps no side domains.
void SideDomains(const MeshStore& m, int f, int& positive, int& negative);
// Every side of a live triangle (negative, then positive) facing an infinite domain is
// cleared: the triangle's topology unmarked, the domain's inserted flag cleared, side 0.
void DetachFromInfiniteDomains(Kernel& k);
// In debug mode, the file debug prefix + suffix, logged, written by `write`.
void ExportDebugFile(Kernel& k, const char* suffix, const std::function<void(const char*)>& write);
// The driver's last steps: in debug mode the domains' status and the two result files
// (the job classes through `writeClasses`, then the volume topology mapping), then the
// vertex, edge, triangle and tetrahedron compressions; the first non-zero code.
int FinishWrapJob(Kernel& k, const std::function<void(const char*)>& writeClasses, const char* classesSuffix,
                  const char* topologySuffix);

}  // namespace kyt::kernel::WrapSteps
