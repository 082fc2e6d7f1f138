#pragma once
// The vertex and element records that mesh containers fill.
#include <cstdint>

#include "host/mesh/indices.h"

// Number of vertex ids of an element type code: corners first, then the extra (quadratic)
// vertices. Codes outside 0..14 count 0.
//   0 none (polygon, polyhedron)  1 edge 2   2 edge 3       3 triangle 3  4 triangle 6
//   5 quadrangle 4   6 quadrangle 9   7 tetrahedron 4   8 tetrahedron 10  9 hexahedron 8
//   10 hexahedron 27  11 prism 6  12 prism 18  13 pyramid 5  14 pyramid 14
int QORMshElementVertexCount(std::int32_t type);
// Number of corners of a type code (the linear element under a quadratic one), 0 outside 0..14.
int QORMshElementCornerCount(std::int32_t type);

struct QORMshVertex {
  std::int32_t index = 0;
  double coordinates[3] = {0.0, 0.0, 0.0};
  std::int32_t tag = 0;

  QORMshVertexIndex GetIndex() const { return QORMshVertexIndex(index); }
  void SetIndex(QORMshVertexIndex i) { index = i.Value(); }
  QORMshTag GetTag() const { return static_cast<QORMshTag>(tag); }
  void SetTag(QORMshTag t) { tag = static_cast<std::int32_t>(t); }

  bool operator==(const QORMshVertex&) const = default;
};

struct QORMshElement {
  // 0 none, 1 as stored, 2 reversed.
  using Orientation = std::uint32_t;
  static constexpr Orientation kNoOrientation = 0;
  static constexpr Orientation kAsStored = 1;
  static constexpr Orientation kReversed = 2;
  static constexpr int kMaxVertices = 27;

  std::int32_t type = 0;
  std::int32_t orientation = 0;
  std::int32_t index = 0;
  std::int32_t tag = 0;
  // The first QORMshElementVertexCount(type) are used; the others stay 0.
  std::int32_t vertices[kMaxVertices] = {};

  QORMshElementIndex GetIndex() const { return QORMshElementIndex(index); }
  void SetIndex(QORMshElementIndex i) { index = i.Value(); }
  QORMshTag GetTag() const { return static_cast<QORMshTag>(tag); }
  void SetTag(QORMshTag t) { tag = static_cast<std::int32_t>(t); }
  Orientation GetOrientation() const { return static_cast<Orientation>(orientation); }
  void SetOrientation(Orientation o) { orientation = static_cast<std::int32_t>(o); }
  int VertexCount() const { return QORMshElementVertexCount(type); }
  QORMshVertexIndex GetVertex(int i) const { return QORMshVertexIndex(vertices[i]); }
  void SetVertex(int i, QORMshVertexIndex v) { vertices[i] = v.Value(); }
  // Just past the last used vertex id.
  const std::int32_t* VerticesEnd() const { return vertices + VertexCount(); }

  bool operator==(const QORMshElement&) const = default;
};
