// Loading the polygon objects: from a front polygon (the reduction) or from a component
// loop (the wrap), and the wrap object's reset with its fresh tetrahedron stamps.
#include <algorithm>
#include <cstdint>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "surface/insertion/front/generalised_insertion_context.hpp"
#include "surface/insertion/polygon/polygon2.hpp"

namespace kyt::surface {

namespace {

// The largest value the tetrahedron byte-stamp counter may reach.
constexpr int kLastByteStamp = 254;

}  // namespace

bool ReductionPolygon::InitFromFront(InsertionENR::ListIterator& cursor, int a, int b, int c) {
  IdList::Clear(loop);
  ClearPlane();
  components.clear();
  componentCounter = 0;
  triangle[0] = a;
  triangle[1] = b;
  triangle[2] = c;
  if (cursor.Next()) {
    do {
      IdList::AppendChecked(loop, cursor.Current());
    } while (cursor.Advance());
  }
  if (loop.head == 0) return false;
  TraceLoad("Init of triangle in prePolygon2 : ");
  FitPlane();
  return true;
}

Polygon2::Polygon2(kernel::Kernel& k, kernel::ShellSwapper& swapper) : PolygonGeometry(k, swapper) {}

void Polygon2::Reset() {
  IdList::Clear(loop);
  ClearPlane();
  kernel::KeyTable2::Clear(crossingEdges);
  kernel::KeyTable2::Clear(borderEdges);
  kernel::KeyTable3::Clear(producedTriangles);
  kernel::KeyTable1::Clear(bubble);
  kernel::MeshStore& m = kernel->mesh;
  if (m.tetraByteStamps == nullptr) {
    stamp1 = 0;
    stamp2 = 1;
    return;
  }
  int s = m.tetraByteStamp;
  if (s + 2 > kLastByteStamp) {
    std::fill_n(m.tetraByteStamps, m.tetraCount + 1, std::uint8_t{0});
    // The stamps of the inside and outside marking are gone with them.
    kernel::KernelMesh::ResetByteStamps(*kernel);
    s = 0;
  }
  stamp1 = s + 1;
  stamp2 = s + 2;
  m.tetraByteStamp = static_cast<std::uint8_t>(stamp2);
}

bool Polygon2::InitFromLoop(const IdList& componentLoop, int a, int b, int c) {
  Reset();
  triangle[0] = a;
  triangle[1] = b;
  triangle[2] = c;
  for (int s = componentLoop.head; s != 0; s = componentLoop.Next(s)) {
    IdList::AppendChecked(loop, componentLoop.Value(s));
  }
  if (loop.head == 0) return false;
  TraceLoad("Init of triangle : ");
  return true;
}

}  // namespace kyt::surface
