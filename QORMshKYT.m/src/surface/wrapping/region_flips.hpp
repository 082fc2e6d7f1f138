#pragma once
// The tables of the topological test of a region flip: a flip may only replace one disc of
// the wrapped surface by another. The region's boundary faces are entered with their kind
// (1: interior now, becomes surface; 2: surface now, becomes interior), the surface faces
// of the layer around the region as layer faces; Check then asks for a closed genus-0
// boundary made of one connected disc of each kind, met by the surrounding surface only
// along the rim between them, with one face per rim edge. The flips themselves are members
// of the surface wrapper context (surface_wrapper_context.hpp, region_flips.cpp).
#include "foundation/containers/key_table.hpp"

namespace kyt::kernel::NewWrap {

struct GenusFaceRecord {
  int kind;
  int sameKindLabel;
  int sameKindNext;
  int groupLabel;
  int groupNext;
};

struct GenusCheckTables {
  static constexpr int kSize = 311;

  // Tables of 311 buckets and 311 entries, face room for 311 records. std::bad_alloc.
  GenusCheckTables();
  ~GenusCheckTables();
  GenusCheckTables(const GenusCheckTables&) = delete;
  GenusCheckTables& operator=(const GenusCheckTables&) = delete;

  // Empties the three tables and the face records.
  void Clear();
  // Each returns -1 without `ok`, else 0, with *ok = 1 when the face is accepted (Check:
  // when the test passes). A third region face on an edge, or a third layer face on an
  // edge that has a region face, sets *ok = 0. std::bad_alloc when a table cannot grow.
  int AddRegionFace(int a, int b, int c, int kind, int* ok);
  int AddLayerFace(int a, int b, int c, int* ok);
  int Check(int* ok);

  KeyTable1* vertices = nullptr;
  KeyTable3* layerFaces = nullptr;
  // Per edge: first region face, second region face (0 = none), layer faces.
  KeyTable2x3* edges = nullptr;
  int faceCount = 0;
  int faceCapacity = kSize;
  GenusFaceRecord* faces = nullptr;  // faceCapacity + 1 records; ids from 1

 private:
  void Release();
  int* EdgeEntry(int a, int b);
};

}  // namespace kyt::kernel::NewWrap
