#pragma once
// The per-entity arrays and vectors a vertex or a tetrahedron owns, listed once for every
// routine that moves entities between slots (compaction, spatial renumbering). Internal to
// foundation/compression.
//
// `array(pointer, width, base)` is called for every array, present or not (null): plain
// arrays hold entity i at [width * (i - 1), width * i) (base 1), by-id arrays (marks,
// list heads, complex ids) at index i (base 0). `vector(v, width)` is called for every
// per-entity vector of the kernel (ints, or doubles for the caller's coordinates).
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "foundation/metric/vertex_size_record.hpp"

namespace kyt::kernel::compression {

template <class ArrayFn, class VectorFn>
void ForEachVertexArray(Kernel& k, ArrayFn&& array, VectorFn&& vector) {
  MeshStore& m = k.mesh;
  const int ms = m.options.metricSize > 0 ? m.options.metricSize : 1;  // 1 before initialisation
  array(m.coordinates, 3, 1);
  array(m.vertexSizes, 1, 1);
  array(m.metric, ms, 1);
  array(m.backSizes, ms, 1);
  array(m.sizeRecords, 1, 1);
  array(m.vertexTetra, 1, 1);
  array(m.vertexMarks, 1, 0);
  array(m.vertexFlags, 1, 1);
  array(m.vertexLayerTags, 1, 1);
  array(m.vertexLayerOrigins, 1, 1);
  array(m.vertexEdges.heads, 1, 0);
  array(m.incidentTetraCounts, 1, 1);
  vector(k.vectors.topoVertex, 1);
  vector(k.vectors.vertexTracking, 1);
  vector(k.vectors.inputVertexNumbers, 1);
  vector(k.vectors.callerCoordinates, 3);
}

// The caller's handle of a tetrahedron (its tracking id) and its element index belong to
// the tetrahedron, not to the slot.
template <class ArrayFn, class VectorFn>
void ForEachTetraArray(Kernel& k, ArrayFn&& array, VectorFn&& vector) {
  MeshStore& m = k.mesh;
  array(m.tetraVertices, 4, 1);
  array(m.tetraFlags, 1, 1);
  array(m.tetraDomains, 1, 1);
  array(m.tetraFaceTriangles, 4, 1);
  array(m.circumcentres, 3, 1);
  array(m.circumradii2, 1, 1);
  array(m.tetraMarks, 1, 0);
  array(m.tetraByteStamps, 1, 0);
  array(m.tetraByteMarks, 1, 0);
  array(m.volumeComplexes != nullptr ? m.volumeComplexes->elementComplex : nullptr, 1, 0);
  array(m.tetraVolumes, 1, 1);
  array(m.tetraQualities, 1, 1);
  array(m.tetraNeighbours, 4, 1);
  vector(k.vectors.tetraTracking, 1);
  vector(k.vectors.tetraElementIndices, 1);
}

}  // namespace kyt::kernel::compression
