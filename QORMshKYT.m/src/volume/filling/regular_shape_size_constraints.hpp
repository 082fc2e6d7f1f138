#pragma once
// The user's 3D size constraints (cubes, cylinders, spheres) seeded into the region to
// fill before the frontal fill: each shape gets a lattice of vertices spaced by the
// constraint's size and carrying it, so that the fill and the later steps follow it.
//
// The lattices are lazy: a generator yields one point at a time in user coordinates, so a
// fine lattice never exists as a whole, and destroying it part-way frees its frame.
#include <array>
#include <functional>

#include "foundation/containers/generator.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/filling/regular_context.hpp"

namespace kyt::kernel {
struct ConstraintPayload;
}

namespace kyt::volume {

namespace ShapeLattice {

using Point = std::array<double, 3>;

// An axis-aligned box, user coordinates.
struct Bounds {
  Point lo, hi;
};

// Grows `box` to hold p - r v and p + r v.
void ExpandBoxAlong(Bounds& box, const double* p, const double* v, double r);

// The box lattice of spacing h: with d = M - m and n the integer part of |d| / h (the
// diagonal's length over h), the points m + (i dx / n, j dy / n, k dz / n) for i, j, k each
// from n - 1 down to 0, i outermost then j then k: n^3 points, m included, the faces
// through M excluded. Nothing when h <= 0 or n < 1 (NaN included). A lattice of more
// than 2^31 - 1 points per axis throws VolumeException "internal error".
kernel::Generator<Point> Box(Point m, Point M, double h);

// The shape lattices over a constraint's payload (`points`, `radius`), each logging its
// heading at level 1 when it starts. A payload with too few points throws
// VolumeException "internal error : constraint was not properly checked".
// Cube: 24 values, corners c0 ... c7; the box points strictly inside the six faces
// (c0 c1 c2 c3), (c7 c6 c5 c4), (c1 c0 c4 c5), (c3 c2 c6 c7), (c0 c3 c7 c4), (c6 c2 c1 c5),
// each face's normal (the mean of its corner triangles' normals) pointing inside.
kernel::Generator<Point> Cube(kernel::Kernel& k, kernel::ConstraintPayload shape, double h);
// Cylinder: 6 values, the axis ends p0 and p1, and the radius; over the box of its two end
// circles, the points within the radius of the axis segment. p0 = p1 throws that same
// exception.
kernel::Generator<Point> Cylinder(kernel::Kernel& k, kernel::ConstraintPayload shape, double h);
// Sphere: 3 values, the centre, and the radius; the points within the radius of it.
kernel::Generator<Point> Sphere(kernel::Kernel& k, kernel::ConstraintPayload shape, double h);

}  // namespace ShapeLattice

namespace Regular {

// Makes a shape's lattice for a spacing h (user units).
using LatticeMaker = std::function<kernel::Generator<ShapeLattice::Point>(double h)>;

// The size a shape constraint asks for: one double (isotropic) or the six coefficients
// m11, m21, m22, m31, m32, m33 of a size tensor (anisotropic), in user units.
struct ShapeSize {
  const double* values = nullptr;  // null: no size
  bool anisotropic = false;
};

// Inserts one constraint's lattice into the region `context.inside`, each vertex of kind
// 6 carrying the constraint's size (from kernel version 6) or that size bounded by the
// size field, the kernel's volume size limits and, anisotropic, `context.anisotropyLimit`
// (before 6). Sizes are scaled to kernel units here. A lattice point with an
// existing vertex within its proximity radius is skipped. Logs the count inserted at
// level 1. 0; a missing size throws VolumeException "internal error", a kernel code
// std::bad_alloc or KernelException as CheckLegacyError does, an unset version
// KernelException "No default for version"; what the lattice throws passes through.
int InsertShapeConstraintVertices(const RegularContext& context, const LatticeMaker& lattice, ShapeSize size);

// Every shape size constraint of the kernel by the metric kind: the anisotropic cubes,
// cylinders and spheres on an anisotropic kernel, the isotropic ones on an isotropic
// kernel, in that order. 0, or throws as InsertShapeConstraintVertices.
int ApplyShapeSizeConstraints(const RegularContext& context);

}  // namespace Regular

}  // namespace kyt::volume
