#pragma once
// The measure functions a kernel judges elements with. The local operators never compute
// a volume or a quality themselves: they call these slots (through the per-tetrahedron
// caches), so a step changes how every operator judges elements by installing another
// set (see foundation/quality/measure_set_ops.hpp). All slots are null until an installer runs.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct VertexSizeRecord;

// Volume measure of the tetrahedron (a, b, c, d): six times its signed volume.
using TetraVolumeFunction = double (*)(Kernel& k, int a, int b, int c, int d);
// Quality in [-1, 1] of the tetrahedron (a, b, c, d) whose volume measure is `volume`.
using TetraQualityFunction = double (*)(Kernel& k, int a, int b, int c, int d, double volume);
// Quality in [-1, 1] of a pyramid (5 ids: base quadrilateral, apex), a prism (6 ids:
// bottom triangle, top triangle with i + 3 above i) or a hexahedron (8 ids: bottom
// quadrilateral, top quadrilateral with i + 4 above i).
using ElementQualityFunction = double (*)(Kernel& k, const int* vertices);
// Size gradation of one record toward a neighbour: (source, direction, g, t, out).
using SizePropagationFunction = void (*)(VertexSizeRecord* source, const double* direction, double g,
                                         double t, VertexSizeRecord* out);
// Intersection of two size records: (a, b, out).
using SizeIntersectionFunction = void (*)(VertexSizeRecord* a, VertexSizeRecord* b, VertexSizeRecord* out);

// Slots are addressed by name; code that speaks of "the first function" of the set
// means `volume`, and of "the second" means `tetraQuality`.
struct MeasureFunctionSet {
  SizePropagationFunction propagation = nullptr;
  SizeIntersectionFunction intersection = nullptr;
  TetraVolumeFunction volume = nullptr;
  TetraQualityFunction tetraQuality = nullptr;
  ElementQualityFunction pyramidQuality = nullptr;
  ElementQualityFunction prismQuality = nullptr;
  ElementQualityFunction hexQuality = nullptr;
};

}  // namespace kyt::kernel
