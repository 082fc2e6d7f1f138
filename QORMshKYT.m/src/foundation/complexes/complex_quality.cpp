// Quality of a tetrahedron through the installed measure set, and of a volume complex,
// cached in the quality cache entry of its first attached tetrahedron.
#include "foundation/complexes/complex_layout.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::kernel {

double KernelMesh::EvaluateTetraQuality(Kernel& k, int a, int b, int c, int d) {
  const MeasureFunctionSet& f = k.measures;
  // No set installed yet: nothing can judge the element.
  if (f.volume == nullptr || f.tetraQuality == nullptr) return 0.0;
  const double volume = f.volume(k, a, b, c, d);
  return f.tetraQuality(k, a, b, c, d, volume);
}

double KernelMesh::EvaluateComplexQuality(Kernel& k, int c) {
  const complexes::IdSpan v = complexes::VertexSpan(*k.mesh.volumeComplexes, c, false);
  if (v.first == nullptr) return 0.0;
  const MeasureFunctionSet& f = k.measures;
  ElementQualityFunction quality = nullptr;
  switch (GetComplexKind(k, c)) {
    case kComplexTetra: return EvaluateTetraQuality(k, v.first[0], v.first[1], v.first[2], v.first[3]);
    case kComplexPyramid: quality = f.pyramidQuality; break;
    case kComplexPrism: quality = f.prismQuality; break;
    case kComplexHexahedron: quality = f.hexQuality; break;
    default: return 0.0;
  }
  return quality ? quality(k, v.first) : 0.0;
}

double KernelMesh::GetComplexQuality(Kernel& k, int c) {
  const int first = GetFirstTetraOfComplex(k, c);
  double* cache = k.mesh.tetraQualities;
  if (first == 0 || cache == nullptr) return EvaluateComplexQuality(k, c);
  if (TetraQuality(k.mesh, first) != kQualityNotComputed) return TetraQuality(k.mesh, first);
  const double q = EvaluateComplexQuality(k, c);
  TetraQuality(k.mesh, first) = q;
  return q;
}

}  // namespace kyt::kernel
