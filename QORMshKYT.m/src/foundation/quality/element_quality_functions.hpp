#pragma once
// The functions that the installers put into a kernel's measure set: tetrahedron volume
// measures and the element qualities, each reading its vertices (and metric tensors)
// from the kernel mesh and calling an element measure of element_measures.hpp. They are
// reached as KernelMesh::TetraVolume and so on.
//
// Exponents (shape e0, metric shape e1, metric length e2, dihedral e3, corner angles e4,
// planarity e5) per function:
//   TetraQualityAlternate        1, 0,   0,   0, 1
//   TetraQualityAnisotropic      0, 0.7, 0.3, 0, 0   mean tensor of the four vertices
//   TetraQualityMetricIsotropic  0, 0.7, 0.3, 0, 0   isotropic tensor of the mean size
//   TetraQualityMixed            1, 0,   0,   1, 0
//   Pyramid Isotropic / Anisotropic / Mixed: 1,0,0,0,1,1 / 0,1,1,0,1.4,1 / 0,0,0,1,1,1
//   Prism   Isotropic / Anisotropic / Mixed: 1,0,0,0,3,3 / 0,1,1,0,1.4,1 / 0,0,1,1,1,1
//   Hex     Isotropic / Anisotropic / Mixed: 2,0,0,0,4,2 / 0,1,1,0,1.4,1 / 0,0,1,1,1,1
// The anisotropic and mixed functions read six doubles per vertex from the metric
// array, so they belong to kernels with metric size 6.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace KernelMesh {
// Volume measures: six times the signed volume of (a, b, c, d), the floating
// determinant, with its sign made exact where rounding could have decided it (exactly
// coplanar points measure 0, so no operator's volume floor lets a flat tetrahedron pass).
double TetraVolume(Kernel& k, int a, int b, int c, int d);
// As TetraVolume, and with "EnforceNumericalResolution" on a positive element that the
// kernel's scaled numerical resolution cannot resolve measures 0.
double CheckedTetraVolume(Kernel& k, int a, int b, int c, int d);

// 2 sqrt(6) x inradius / longest edge: 1 for the regular tetrahedron.
double TetraQualityIsotropic(Kernel& k, int a, int b, int c, int d, double volume);
// TetraVolume(k, a, b, c, d), with TetraQualityIsotropic of that volume in `quality`: the
// same two values bit for bit, from one reading of the points and one set of edges.
double TetraVolumeAndQualityIsotropic(Kernel& k, int a, int b, int c, int d, double* quality);
double TetraQualityAlternate(Kernel& k, int a, int b, int c, int d, double volume);
double TetraQualityAnisotropic(Kernel& k, int a, int b, int c, int d, double volume);
// Isotropic kernel: the sizes of the four vertices give one isotropic tensor (their
// harmonic mean when all are positive, else their arithmetic mean).
double TetraQualityMetricIsotropic(Kernel& k, int a, int b, int c, int d, double volume);
double TetraQualityMixed(Kernel& k, int a, int b, int c, int d, double volume);

double PyramidQualityIsotropic(Kernel& k, const int* v);
double PyramidQualityAnisotropic(Kernel& k, const int* v);
double PyramidQualityMixed(Kernel& k, const int* v);
double PrismQualityIsotropic(Kernel& k, const int* v);
double PrismQualityAnisotropic(Kernel& k, const int* v);
double PrismQualityMixed(Kernel& k, const int* v);
double HexQualityIsotropic(Kernel& k, const int* v);
double HexQualityAnisotropic(Kernel& k, const int* v);
double HexQualityMixed(Kernel& k, const int* v);
}  // namespace KernelMesh

}  // namespace kyt::kernel
