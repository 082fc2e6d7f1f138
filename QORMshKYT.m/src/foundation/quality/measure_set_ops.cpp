// Measure-set installers and the cached tetrahedron measures.
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "foundation/quality/element_quality_functions.hpp"
#include "foundation/quality/measure_set_ops.hpp"

namespace kyt::kernel {

namespace {

namespace Q = KernelMesh;

// Resets the volume and quality caches of every slot 1..count, free ones included.
void ResetMeasureCaches(MeshStore& m) {
  // The arrays are walked from 0 to count - 1, so the slot of tetrahedron 1 is element 0. Each
  // array may be absent on its own; a null one is skipped.
  const int n = m.tetraCount;
  if (m.tetraVolumes)
    for (int i = 0; i < n; ++i) m.tetraVolumes[i] = kVolumeNotComputed;
  if (m.tetraQualities)
    for (int i = 0; i < n; ++i) m.tetraQualities[i] = kQualityNotComputed;
}

// Sets the two size-record slots that every installer sets the same way.
void InstallSizeFunctions(Kernel& k) {
  MeasureFunctionSet& s = k.measures;
  // These two slots are written on every install, without comparing them to the old values and
  // without touching the caches, which hold only volumes and qualities.
  s.intersection = VertexSizeRecord::IntersectAlongAxes;
  // The mode is read once, at install time, so a later change of the option takes effect only when
  // an installer runs again. Any value other than 0 or 1 selects the isotropic variant.
  switch (k.mesh.options.metricPropagation) {
    case 0: s.propagation = VertexSizeRecord::PropagateInAllDirections; break;
    case 1: s.propagation = VertexSizeRecord::PropagateInDirection; break;
    default: s.propagation = VertexSizeRecord::PropagateTowardIsotropic; break;
  }
}

void Install(Kernel& k, TetraVolumeFunction volume, TetraQualityFunction tetra, ElementQualityFunction pyramid,
             ElementQualityFunction prism, ElementQualityFunction hex) {
  KernelMesh::SetMeasureFunctions(k, volume, tetra, pyramid, prism, hex);
  InstallSizeFunctions(k);
}


}  // namespace

void KernelMesh::SetMeasureFunctions(Kernel& k, TetraVolumeFunction volume, TetraQualityFunction tetraQuality,
                                            ElementQualityFunction pyramidQuality, ElementQualityFunction prismQuality,
                                            ElementQualityFunction hexQuality) {
  MeasureFunctionSet& s = k.measures;
  // Compared before it is overwritten. Tetrahedron qualities are computed from the volume measure,
  // so a new volume function makes both caches out of date, even if the quality functions stay the
  // same.
  if (volume != s.volume) {
    s.volume = volume;
    ResetMeasureCaches(k.mesh);
  }
  // All four must match to skip the reset. A change in the pyramid, prism or hexahedron function
  // alone therefore also clears the tetrahedron caches.
  if (tetraQuality == s.tetraQuality && pyramidQuality == s.pyramidQuality && prismQuality == s.prismQuality &&
      hexQuality == s.hexQuality)
    return;
  ResetMeasureCaches(k.mesh);
  s.tetraQuality = tetraQuality;
  s.pyramidQuality = pyramidQuality;
  s.prismQuality = prismQuality;
  s.hexQuality = hexQuality;
}

void KernelMesh::UseDefaultMeasures(Kernel& k) {
  Install(k, Q::TetraVolume, Q::TetraQualityIsotropic, Q::PyramidQualityIsotropic, Q::PrismQualityIsotropic,
          Q::HexQualityIsotropic);
}

void KernelMesh::UseAlternateQualityMeasures(Kernel& k) {
  Install(k, Q::TetraVolume, Q::TetraQualityAlternate, Q::PyramidQualityIsotropic, Q::PrismQualityIsotropic,
          Q::HexQualityIsotropic);
}

void KernelMesh::UseCheckedVolumeMeasures(Kernel& k) {
  Install(k, Q::CheckedTetraVolume, Q::TetraQualityIsotropic, Q::PyramidQualityIsotropic, Q::PrismQualityIsotropic,
          Q::HexQualityIsotropic);
}

void KernelMesh::UseMetricQualityMeasure(Kernel& k) {
  if (k.mesh.options.metricSize == 6)
    Install(k, Q::TetraVolume, Q::TetraQualityAnisotropic, Q::PyramidQualityAnisotropic,
            Q::PrismQualityAnisotropic, Q::HexQualityAnisotropic);
  else
    Install(k, Q::TetraVolume, Q::TetraQualityMetricIsotropic, Q::PyramidQualityIsotropic,
            Q::PrismQualityIsotropic, Q::HexQualityIsotropic);
}

void KernelMesh::UseMetricMeasures(Kernel& k) {
  // The mixed-element option matters only with metric size 6; with other sizes it is not looked
  // at.
  if (k.mesh.options.metricSize != 6)
    Install(k, Q::TetraVolume, Q::TetraQualityIsotropic, Q::PyramidQualityIsotropic, Q::PrismQualityIsotropic,
            Q::HexQualityIsotropic);
  else if (k.mesh.options.mixedElements)
    Install(k, Q::TetraVolume, Q::TetraQualityMixed, Q::PyramidQualityMixed, Q::PrismQualityMixed,
            Q::HexQualityMixed);
  else
    Install(k, Q::TetraVolume, Q::TetraQualityAnisotropic, Q::PyramidQualityAnisotropic,
            Q::PrismQualityAnisotropic, Q::HexQualityAnisotropic);
}

bool KernelMesh::UsesCheckedVolume(const Kernel& k) {
  // Both parts are needed: with the option off, the checked function does not apply its resolution
  // test, and with another volume function installed the option has no effect on volumes.
  return k.mesh.options.enforceNumericalResolution && k.measures.volume == Q::CheckedTetraVolume;
}

double KernelMesh::TetraMeasure(Kernel& k, int t) {
  const int* v = TetraVertices(k.mesh, t);
  return k.measures.volume(k, v[0], v[1], v[2], v[3]);
}

double KernelMesh::ComputeCachedTetraMeasure(Kernel& k, int t) {
  double* cache = k.mesh.tetraVolumes;
  const double v = TetraMeasure(k, t);
  // With two arguments, mesh and id, this is the cache slot accessor, not the volume function of
  // the same name that takes four vertices.
  if (cache) TetraVolume(k.mesh, t) = v;
  return v;
}

double KernelMesh::ComputeCachedTetraQuality(Kernel& k, int t) {
  MeshStore& m = k.mesh;
  const int* v = TetraVertices(m, t);
  double q = 0.0;
  // The null test comes first because the slot can be read only when the array exists.
  const bool volumeKnown = m.tetraVolumes != nullptr && TetraVolume(m, t) != kVolumeNotComputed;
  // The combined routine stands in for exactly this pair of functions. With the checked volume
  // installed it would store the unchecked value, so every other pairing goes through the
  // installed pointers below.
  if (!volumeKnown && k.measures.volume == Q::TetraVolume && k.measures.tetraQuality == Q::TetraQualityIsotropic) {
    // Neither measure is at hand: both from one reading of the points.
    const double volume = Q::TetraVolumeAndQualityIsotropic(k, v[0], v[1], v[2], v[3], &q);
    if (m.tetraVolumes) TetraVolume(m, t) = volume;
  } else {
    // The volume comes from the cache or is computed and stored there first, so the quality always
    // rests on the installed volume function.
    q = k.measures.tetraQuality(k, v[0], v[1], v[2], v[3], CachedTetraMeasure(k, t));
  }
  if (m.tetraQualities) TetraQuality(m, t) = q;
  return q;
}

}  // namespace kyt::kernel
