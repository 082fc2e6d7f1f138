#pragma once
// The sizes the surface optimization of the older kernel versions (below 6) settles
// before its density pass: the user's vertex size constraints imposed on their vertices,
// which become the context's fixed vertices, then the sizes of the other surface vertices
// smoothed over their surface neighbours so that the density pass sees a calm size
// field. The proximity refinement smooths with the same routine.
#include "optimization/so/so_context.hpp"

namespace kyt::kernel {

// The vertex step's imposition of the isotropic (anisotropic) vertex size constraints
// (SizeField::ApplyIsoVertexConstraints, ...), with every updated vertex added to the
// context's fixed set. std::bad_alloc when memory runs out.
void so_update_sizes_at_vertex_constraints_iso(Kernel& kernel, so_context& context);
void so_update_sizes_at_vertex_constraints_aniso(Kernel& kernel, so_context& context);

// Ten sweeps over the live surface vertices with a tetrahedron that are not fixed: each
// takes the harmonic mean (isotropic) or the coefficient-wise mean (anisotropic) of its
// own valid size and those of the surface vertices of its ball joined to it by an edge
// (valid: a positive size, a metric of positive trace); an isotropic field then gets one
// sweep of arithmetic means. Later vertices of a sweep see the values of earlier ones.
// Kernel codes throw (std::bad_alloc for -5, else KernelException "A KYT Legacy kernel
// error occurred").
void so_smooth_surface_sizes(so_context& context);

}  // namespace kyt::kernel
