#pragma once
// Forward declarations of the kernel types, so that the routine headers of the kernel
// mesh can name the kernel they take as first argument.
namespace kyt::kernel {

struct Allocator;

// The one set of kernel traits: int entity ids, double coordinates, the kernel allocator.
template <class Id, class Real, class Alloc>
struct KernelTraits {
  using IdType = Id;
  using RealType = Real;
  using AllocatorType = Alloc;
};
using DefaultKernelTraits = KernelTraits<int, double, Allocator>;

template <class Traits>
class SingleKernel;

// The kernel every procedural routine takes first.
using Kernel = SingleKernel<DefaultKernelTraits>;

// The fields of the kernel mesh (foundation/mesh/mesh_store.hpp).
struct MeshStore;

// The open namespace of the kernel mesh's routines: every concern declares its own
// `KernelMesh::X(kernel, ...)` in its own header.
namespace KernelMesh {}

}  // namespace kyt::kernel
