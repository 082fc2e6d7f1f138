#pragma once
// Installing a kernel's measure set and reading tetrahedron measures through the
// per-tetrahedron caches (volume: -1e36 = not computed; quality: -2.0 = not computed).
// Routines of the namespace KernelMesh: KernelMesh::UseDefaultMeasures(kernel).
//
// Installers by set (volume / tetrahedron / pyramid, prism, hexahedron quality):
//   UseDefaultMeasures           TetraVolume        / TetraQualityIsotropic  / Isotropic
//   UseAlternateQualityMeasures  TetraVolume        / TetraQualityAlternate  / Isotropic
//   UseCheckedVolumeMeasures     CheckedTetraVolume / TetraQualityIsotropic  / Isotropic
//   UseMetricQualityMeasure      TetraVolume; metric size 1: TetraQualityMetricIsotropic
//                                / Isotropic; metric size 6: Anisotropic throughout
//   UseMetricMeasures            TetraVolume; metric size 1: the default qualities;
//                                metric size 6: Mixed throughout with mixed elements,
//                                else Anisotropic throughout
// Every installer also sets the intersection slot (IntersectAlongAxes) and the
// propagation slot chosen by the kernel's metric propagation mode.
//
// Cache readers take a live tetrahedron id; they do not check it.
#include "foundation/kernel/kernel_fwd.hpp"
#include "foundation/kernel/measure_function_set.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {

namespace KernelMesh {
void UseDefaultMeasures(Kernel& k);
void UseAlternateQualityMeasures(Kernel& k);
void UseCheckedVolumeMeasures(Kernel& k);
void UseMetricQualityMeasure(Kernel& k);
void UseMetricMeasures(Kernel& k);

// Installs the volume and element quality functions. A changed volume function resets
// the volume and quality caches of tetrahedra 1 to count; so do changed quality
// functions. Installing the functions already in place touches nothing.
void SetMeasureFunctions(Kernel& k, TetraVolumeFunction volume, TetraQualityFunction tetraQuality,
                         ElementQualityFunction pyramidQuality, ElementQualityFunction prismQuality,
                         ElementQualityFunction hexQuality);

// True when "EnforceNumericalResolution" is on and the checked volume is installed:
// positive volumes then also certify that the element is resolvable.
bool UsesCheckedVolume(const Kernel& k);

// The installed volume function on t's vertices, bypassing the cache.
double TetraMeasure(Kernel& k, int t);
// The miss paths of the two cache readers below: the measure computed, and stored when
// the cache exists.
double ComputeCachedTetraMeasure(Kernel& k, int t);
double ComputeCachedTetraQuality(Kernel& k, int t);
// t's cached volume measure, computed (and stored when the cache exists) on a miss.
inline double CachedTetraMeasure(Kernel& k, int t) {
  if (k.mesh.tetraVolumes != nullptr && TetraVolume(k.mesh, t) != kVolumeNotComputed) return TetraVolume(k.mesh, t);
  return ComputeCachedTetraMeasure(k, t);
}
// t's cached quality, computed from CachedTetraMeasure (and stored when the cache
// exists) on a miss. The hit is read in line: the optimiser's sweeps read it millions of
// times.
inline double CachedTetraQualityFromVertices(Kernel& k, int t) {
  if (k.mesh.tetraQualities != nullptr && TetraQuality(k.mesh, t) != kQualityNotComputed) return TetraQuality(k.mesh, t);
  return ComputeCachedTetraQuality(k, t);
}
}  // namespace KernelMesh

}  // namespace kyt::kernel
