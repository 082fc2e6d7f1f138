#pragma once
// The start capacities of the work containers that the operations and the steps make for
// themselves (index maps, work-list bundles, int lists, key tables). Every one of them
// grows on demand: a capacity only sizes the first allocation, and so the speed, never
// the result.
namespace kyt::kernel {

// A ball, a shell or a cavity: the bundles and maps of one local operation.
inline constexpr int kLocalCapacity = 111;
// A front or a zone: the lists of a walk over a region of the mesh.
inline constexpr int kFrontCapacity = 1111;
// The work lists of a whole recovery pass.
inline constexpr int kPassCapacity = 11111;
// The index map of a whole recovery pass.
inline constexpr int kPassMapCapacity = 111111;

}  // namespace kyt::kernel
