#pragma once
// Where an element's vertices and attached ids sit in the packed storages of a complex
// table. Internal to foundation/complexes.
#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/mesh/complex_table.hpp"

namespace kyt::kernel::complexes {

struct IdSpan {
  int* first;
  int count;
};

inline int StoredKind(const ComplexTable& t, int c) { return t.kinds[c - 1] & kComplexKindMask; }

// The kind whose vertex count is stored before its vertices.
inline int VariableKind(bool surface) { return surface ? kSurfaceComplexPolygon : kComplexPolyhedron; }

// Fixed vertex count of a kind; 0 for the variable kind or a kind outside the table.
inline int FixedVertexCount(int kind, bool surface) {
  if (surface) return kind >= 0 && kind < kSurfaceComplexPolygon ? kSurfaceComplexVertexCount[kind] : 0;
  return kind >= 0 && kind < kComplexPolyhedron ? kComplexVertexCount[kind] : 0;
}

// The element's vertex ids (a count entry excluded); empty when it has no vertex offset.
inline IdSpan VertexSpan(const ComplexTable& t, int c, bool surface) {
  const int off = t.vertexOffsets[c - 1];
  if (off == 0) return {nullptr, 0};
  const int kind = StoredKind(t, c);
  if (kind == VariableKind(surface)) return {t.vertexStorage + off, t.vertexStorage[off - 1]};
  return {t.vertexStorage + off - 1, FixedVertexCount(kind, surface)};
}

// The element's attached tetra (triangle) ids; empty when none is attached.
inline IdSpan AttachedSpan(const ComplexTable& t, int c) {
  const int off = t.elementOffsets[c - 1];
  if (off == 0) return {nullptr, 0};
  return {t.elementStorage + off, t.elementStorage[off - 1]};
}

}  // namespace kyt::kernel::complexes
