/*
 * Covers one missing triangle with new triangles by shrinking a set of closed vertex polygons.
 * BuildPolygons walks the sides into a chain, cuts it into simple polygons and fills the vertex
 * and edge tables; a ListIterator then names a front edge, and AdvanceFront adds the triangle
 * between that edge and an apex, which grows, cuts, splits or closes the polygon. The polygon
 * lists, vertexTable and edgeTable describe the same front and have to change together.
 * BuildPolygons must succeed before the first advance, and after Clear the context can no longer
 * be used.
 */
#include "surface/insertion/front/generalised_insertion_context.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <new>
#include <set>
#include <utility>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/entity_table.hpp"
#include "foundation/containers/work_capacities.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"

namespace kyt::surface {

namespace {

using kernel::IntList;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

constexpr int kPlainCapacity = 10000;
constexpr int kResilientCapacity = kernel::kFrontCapacity;
constexpr int kPlainRows = 7;
constexpr int kResilientRows = 4;
constexpr double kResilientMargin = 2.000001;
constexpr int kWorkListSize = kernel::kLocalCapacity;
constexpr double kFrontWidening = 1e-6;
constexpr double kCornerEnlargement = 1e-6;
constexpr double kOrientationTolerance = 1e-8;

kernel::KeyTable3* NewTriangleTable(int n) {
  kernel::KeyTable3* t = kernel::KeyTable3::Create(n, n);
  if (t == nullptr) throw std::bad_alloc();
  return t;
}

IntList* NewIntList(int n) {
  IntList* l = IntList::Create(n);
  if (l == nullptr) throw std::bad_alloc();
  return l;
}

// The values of an IdList from head to tail.
std::vector<int> ListValues(const IdList& list) {
  std::vector<int> out;
  for (int s = list.head; s != 0; s = list.Next(s)) out.push_back(list.Value(s));
  return out;
}

}  // namespace

std::unique_ptr<GeneralisedInsertionContext> GeneralisedInsertionContext::Plain(Kernel& k) {
  // The zero margin matters only with enforceNumericalResolution on, where it leaves the front box
  // unwidened; otherwise SetTriangleData uses kFrontWidening and ignores the factor.
  return std::make_unique<GeneralisedInsertionContext>(k, 0.0, kPlainCapacity, FrontForm::Plain);
}

std::unique_ptr<GeneralisedInsertionContext> GeneralisedInsertionContext::PlainAtResolution(Kernel& k) {
  return std::make_unique<GeneralisedInsertionContext>(k, kResilientMargin, kPlainCapacity, FrontForm::Plain);
}

std::unique_ptr<GeneralisedInsertionContext> GeneralisedInsertionContext::Resilient(Kernel& k) {
  return std::make_unique<GeneralisedInsertionContext>(k, kResilientMargin, kResilientCapacity, FrontForm::Resilient);
}

// The initialisers read the parameter f because the member form is declared, and so initialised,
// last. The 3n and 2n sizes follow the planar bounds: a triangulation of n points has fewer than
// 3n edges and 2n triangles. Each table is owned as soon as it is built, so a later allocation
// failure frees the earlier ones.
GeneralisedInsertionContext::GeneralisedInsertionContext(Kernel& k, double margin, int n, FrontForm f)
    : kernel(&k),
      vertexTable(std::make_unique<kernel::MultiMap>(n + 1, n + 1, f == FrontForm::Plain ? kPlainRows : kResilientRows,
                                                     f == FrontForm::Plain ? kPlainRows : kResilientRows)),
      edgeTable(std::make_unique<KeyTable2>(3 * n + 1, 3 * n + 1)),
      triangleTable(NewTriangleTable(2 * n + 1)),
      frontVertices(NewIntList(n + 1)),
      chain(std::make_unique<IdList>(kWorkListSize)),
      stack(NewIntList(kWorkListSize)),
      marginFactor(margin),
      form(f) {}

GeneralisedInsertionContext::~GeneralisedInsertionContext() = default;

void GeneralisedInsertionContext::Fail(const char* text) const {
  if (form == FrontForm::Plain) throw SurfaceException(text);
  throw kernel::KernelException(text);
}

void GeneralisedInsertionContext::CheckWorkSet(int code) const {
  // Running out of memory is reported alike in both forms; other failure codes go through Fail and
  // take the exception type of the form.
  if (code == kNoMemory) throw std::bad_alloc();
  if (code != 0) Fail("");
}

const double* GeneralisedInsertionContext::Point(int v) const { return VertexPoint(kernel->mesh, v); }

void GeneralisedInsertionContext::GrowPolygons() {
  // The constant term lets growth start from zero: the capacity runs 0, 11, 24. Each slot gets its
  // list at once, so Polygon never meets a null slot below the capacity.
  const int n = polygonCapacity + polygonCapacity / 4 + 11;
  polygons.reserve(static_cast<std::size_t>(n));
  while (static_cast<int>(polygons.size()) < n) polygons.push_back(std::make_unique<IdList>(kWorkListSize));
  polygonCapacity = n;
}

int GeneralisedInsertionContext::NewPolygon() {
  if (polygonCount >= polygonCapacity) GrowPolygons();
  return ++polygonCount;
}

std::vector<int> GeneralisedInsertionContext::PolygonVertices(int index) const { return ListValues(*Polygon(index)); }

bool GeneralisedInsertionContext::HasBeenOnFront(int x) const {
  // The lookup goes through the key table alone and ignores the values. The value 0 stored with
  // each front vertex stays when its polygon indices are removed, so a vertex that has left the
  // front still counts.
  return kernel::KeyTable1::Find(static_cast<const kernel::KeyTable1*>(vertexTable.get()), &x) != 0;
}

bool GeneralisedInsertionContext::IsFrontVertex(int x) const {
  const int entry = kernel::KeyTable1::Find(static_cast<const kernel::KeyTable1*>(vertexTable.get()), &x);
  // An entry past the rows in use has no values to read.
  if (entry == 0 || entry > vertexTable->rowCount) return false;
  for (int slot = 0; slot < vertexTable->rowWidth; ++slot) {
    for (int v = vertexTable->rows[(entry - 1) * vertexTable->rowWidth + slot]; v != 0; v = vertexTable->valueNext[v]) {
      // The 0 marker does not count as membership: a row holding {0} gives false, one holding {0,
      // 2} gives true through polygon 2.
      if (vertexTable->values[v] != 0) return true;
    }
  }
  return false;
}

void GeneralisedInsertionContext::CopyFrontVertices(IntList* out) const {
  if (frontVertices->count < 1) return;
  if (IntList::AppendList(out, frontVertices.get()) != frontVertices->count) throw std::bad_alloc();
}

void GeneralisedInsertionContext::Clear() {
  polygons.clear();
  polygonCount = 0;
  polygonCapacity = 0;
  frontVertices.reset();
  stack.reset();
  chain.reset();
  triangleTable.reset();
  vertexTable.reset();
  edgeTable.reset();
}

// ---------------------------------------------------------------- BuildPolygons

// Walks the chain, inserting the split vertices of the triangle's sides; false when a
// side is in no tetrahedron.
bool GeneralisedInsertionContext::CollectChainSides() {
  Kernel& k = *kernel;
  IdList& list = *chain;
  for (int slot = list.head; slot != 0; slot = list.Next(slot)) {
    // Repeats on the same slot until the side starting at p has no split vertex. If side 1-2 is
    // split at 9 and 1-9 at 12, slot 1 inserts 9, then 12, and the outer loop goes on with 12-9
    // and 9-2, leaving 1, 12, 9, 2.
    for (;;) {
      const int p = list.Value(slot);
      // The last vertex pairs with the head, since the chain is a closed loop.
      const int nextSlot = list.Next(slot) != 0 ? list.Next(slot) : list.head;
      const int q = list.Value(nextSlot);
      int edge = 0;
      if (KernelMesh::VertexKind(k, p) == kernel::kKindSurface && KernelMesh::VertexKind(k, q) == kernel::kKindSurface) {
        const int pair[2] = {p, q};
        edge = KernelMesh::FindEdge(k, pair);
        const int s = edge != 0 ? KernelMesh::GetEdgeSplitVertex(k, edge) : 0;
        if (s != 0) {
          // Split records that lead back to a pair already split would insert forever:
          // a chain cannot hold more split vertices than the mesh has edges.
          if (splitVertexCount > k.mesh.edgeCount) return false;
          IdCursor at{&list, slot, 1};
          if (IdCursor::InsertAfter(at, s) == 0) throw std::bad_alloc();
          ++splitVertexCount;
          continue;  // again with (p, s)
        }
      }
      int tetra = 0;
      // Exhaustive: a ball split at a non-manifold vertex still finds its tetrahedra.
      kernel::CheckLegacyError(k, KernelMesh::CollectEdgeShell(k, p, q, 1, &tetra));
      if (tetra != 0) break;
      // The diagnostic below is limited to the resilient form and to a pair without a mesh edge; a
      // pair that has an edge but no tetrahedron fails silently in both forms.
      if (edge != 0 || form == FrontForm::Plain) return false;
      kernel::LogLine(k, 1, "Triangle edge is not on surface and we did not find a tetra with it");
      kernel::LogLine(k, 1, "tri : ", triangle[0], " ", triangle[1], " ", triangle[2]);
      kernel::LogLine(k, 1, "vv : ", p, " ", q);
      for (const int id : ListValues(list)) KernelMesh::Printf("%d ", id);
      KernelMesh::Printf("\n");
      return false;
    }
  }
  return true;
}

void GeneralisedInsertionContext::RemoveSpikes(std::vector<int>& c) {
  bool removed = true;
  // Another pass is needed after a removal, because it gives a new neighbour to the vertex before
  // it, which this pass has already left behind.
  while (removed && c.size() >= 3) {
    removed = false;
    for (std::size_t i = 0; i < c.size() && c.size() >= 3;) {
      const std::size_t n = c.size();
      // Adding n before subtracting 1 keeps the unsigned index from wrapping at i = 0.
      const int before = c[(i + n - 1) % n], after = c[(i + 1) % n];
      // In 1, 5, 1, 2, 3 the 5 goes because both neighbours are 1; the second 1 now follows an
      // equal vertex and goes too, leaving 1, 2, 3.
      if (before == after || c[i] == before || c[i] == after) {
        c.erase(c.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
        continue;  // the vertex that followed is now at i
      }
      ++i;
    }
  }
}

// How often each vertex is still to come decides where a polygon ends.
bool GeneralisedInsertionContext::SplitByCounts(const std::vector<int>& c, std::vector<std::vector<int>>& out) {
  kernel::EntityTable counts(static_cast<int>(c.size()) + 1, static_cast<int>(c.size()) + 1);
  // Each value holds how many times the vertex is still to come, the visit being handled included.
  for (const int v : c) kernel::EntityTable::SetValue(counts, v, kernel::EntityTable::ValueOf(counts, v, 0) + 1);
  out.assign(1, {});
  std::size_t current = 0;
  std::vector<std::size_t> open;
  for (const int v : c) {
    const int n = kernel::EntityTable::ValueOf(counts, v, -1);
    if (n < 0) return false;
    kernel::EntityTable::SetValue(counts, v, n - 1);
    const bool startsHere = !out[current].empty() && out[current].front() == v;
    // More visits follow, so a new polygon starts at v while the current one waits in open. In 1,
    // 2, 3, 4, 2, 5 the first 2 parks [1, 2] and starts [2]; 3 and 4 join it; the second 2 closes
    // [2, 3, 4] and resumes the first, which ends as [1, 2, 5].
    if (n > 1) {
      // If the current polygon already began at v, it is complete and the next one starts from the
      // same vertex; the waiting parent stays as it is, so nothing is pushed.
      if (!startsHere) {
        out[current].push_back(v);
        open.push_back(current);
      }
      out.push_back({v});
      current = out.size() - 1;
    } else if (startsHere) {
      if (open.empty()) return false;
      current = open.back();
      open.pop_back();
    } else {
      out[current].push_back(v);
    }
  }
  return open.size() < 2;
}

// A polygon closes each time the last open pinch comes round again.
void GeneralisedInsertionContext::SplitByPinches(const std::vector<int>& c, std::vector<std::vector<int>>& out) {
  std::map<int, std::set<int>> successors;
  for (std::size_t i = 0; i < c.size(); ++i) successors[c[i]].insert(c[(i + 1) % c.size()]);
  std::map<int, int> count;
  // The count is the number of distinct successors, not of visits: a vertex passed twice towards
  // the same next vertex is no pinch.
  for (const auto& [v, s] : successors) count[v] = static_cast<int>(s.size());
  std::vector<int> stackOf, open;
  out.clear();
  for (const int v : c) {
    stackOf.push_back(v);
    if (count[v] <= 1) continue;
    auto at = std::find(open.begin(), open.end(), v);
    if (at == open.end()) {
      open.push_back(v);
      continue;
    }
    --count[v];
    // Only the innermost open pinch closes a polygon; for another one the vertices stay on the
    // stack. For 1, 2, 3, 4, 2, 5 the second 2 takes 3, 4, 2 off the stack and leaves 1, 2, to
    // which 5 is added.
    if (open.back() == v) {
      std::vector<int> polygon;
      polygon.insert(polygon.begin(), stackOf.back());
      stackOf.pop_back();
      // The earlier v stays on the stack, because it is also a vertex of the polygon around the
      // one just closed.
      while (!stackOf.empty() && stackOf.back() != v) {
        polygon.insert(polygon.begin(), stackOf.back());
        stackOf.pop_back();
      }
      out.push_back(std::move(polygon));
    }
    // With one way out left the vertex is no pinch any more, and later visits stop at the count
    // test above.
    if (count[v] == 1) {
      at = std::find(open.begin(), open.end(), v);
      std::iter_swap(at, open.end() - 1);
      open.pop_back();
    }
  }
  // What remains on the stack is the last polygon. It may have fewer than three vertices, in which
  // case BuildPolygons leaves its slot empty.
  out.push_back(stackOf);
}

void GeneralisedInsertionContext::FillTables() {
  Kernel& k = *kernel;
  for (int p = 1; p <= polygonCount; ++p) {
    const std::vector<int> ids = PolygonVertices(p);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const int pair[2] = {ids[i], ids[(i + 1) % ids.size()]};
      // Tested before SetValue enters the pair, so it counts sides that the boundary runs along
      // more than once. Their value is still set to 1, not added up.
      if (kernel::KeyTable2::Find(edgeTable.get(), pair) != 0) ++duplicateEdgeCount;
      // The 0 goes in besides the polygon index so that the row outlives the vertex's time on the
      // front, which HasBeenOnFront relies on.
      kernel::MultiMap::Insert(*vertexTable, pair[0], 0);
      kernel::MultiMap::Insert(*vertexTable, pair[0], p);
      KeyTable2::SetValue(*edgeTable, pair, 1);
      CheckWorkSet(KernelMesh::AddWorkSetVertex(k, pair[0]));
      CheckWorkSet(KernelMesh::AddWorkSetVertex(k, pair[1]));
      CheckWorkSet(KernelMesh::AddWorkSetEdge(k, pair));
      ++frontEdgeCount;
    }
  }
}

void GeneralisedInsertionContext::SetTriangleData(int a, int b, int c) {
  const double* p[3] = {Point(a), Point(b), Point(c)};
  triangle[0] = a;
  triangle[1] = b;
  triangle[2] = c;
  for (int d = 0; d < 3; ++d) centroid[d] = (p[0][d] + p[1][d] + p[2][d]) / 3.0;
  const kernel::KernelOptions& o = kernel->mesh.options;
  // With a resolution of 0.001 and the factor 2.000001 the box grows by 0.002000001 on each side.
  const double widening = o.enforceNumericalResolution != 0 ? marginFactor * o.numericalResolution : kFrontWidening;
  for (int d = 0; d < 3; ++d) {
    // Widens the box in place, so the box must already hold all polygon vertices and this method
    // may run only once for it.
    boxMin[d] -= widening;
    boxMax[d] += widening;
  }
  for (int i = 0; i < 3; ++i) {
    // Moving the corners slightly outwards lets points exactly on a side, or just beyond it
    // through rounding, pass InEnlargedTriangle.
    for (int d = 0; d < 3; ++d) enlarged[i][d] = p[i][d] + (p[i][d] - centroid[d]) * kCornerEnlargement;
  }
  kernel::TriangleUnitNormal(p[0], p[1], p[2], normal);
  // Dropping the axis of the largest normal component gives the projection with the largest area,
  // so the planar tests stay as far from degenerate as possible. A normal of (0.1, -0.9, 0.4)
  // drops y.
  dominantAxis = 0;
  for (int d = 1; d < 3; ++d) {
    if (std::fabs(normal[d]) > std::fabs(normal[dominantAxis])) dominantAxis = d;
  }
  const int u = dominantAxis == 0 ? 1 : 0, w = dominantAxis == 2 ? 1 : 2;
  // Same axes and same term order as Det2 in the candidate tests. The two must stay alike, because
  // AcceptsApex compares its own sign with orientationSign.
  const double det = (p[1][u] - p[0][u]) * (p[2][w] - p[0][w]) - (p[1][w] - p[0][w]) * (p[2][u] - p[0][u]);
  orientationSign = det > kOrientationTolerance ? 1.0 : det < -kOrientationTolerance ? -1.0 : 0.0;
  triangleArea = kernel::TriangleArea(p[0], p[1], p[2]);
  insertedArea = 0.0;
}

bool GeneralisedInsertionContext::BuildPolygons(int a, int b, int c) {
  // Set before the walk because CollectChainSides prints these ids when a side is not found.
  triangle[0] = a;
  triangle[1] = b;
  triangle[2] = c;
  // Only these two counters and the chain start afresh. Polygons, tables and frontEdgeCount keep
  // their contents, so a second call on one context would add to the first front.
  duplicateEdgeCount = 0;
  splitVertexCount = 0;
  while (chain->head != 0) IdList::Remove(*chain, chain->head);
  for (const int v : {a, b, c}) {
    if (IdList::AppendChecked(*chain, v) == 0) throw std::bad_alloc();
  }
  if (!CollectChainSides()) return false;

  std::vector<int> ids = ListValues(*chain);
  RemoveSpikes(ids);
  std::vector<std::vector<int>> split;
  if (form == FrontForm::Plain) {
    if (!SplitByCounts(ids, split)) return false;
  } else {
    SplitByPinches(ids, split);
  }

  for (int d = 0; d < 3; ++d) {
    // The box starts inverted so that the first vertex sets both bounds.
    boxMin[d] = HUGE_VAL;
    boxMax[d] = -HUGE_VAL;
  }
  for (const std::vector<int>& polygon : split) {
    const int index = NewPolygon();
    // The index is used up all the same; NextPolygon passes over lists without a head.
    if (polygon.size() < 3) continue;  // left empty
    for (const int v : polygon) {
      if (IdList::AppendChecked(*Polygon(index), v) == 0) throw std::bad_alloc();
      const double* p = Point(v);
      for (int d = 0; d < 3; ++d) {
        boxMin[d] = std::min(boxMin[d], p[d]);
        boxMax[d] = std::max(boxMax[d], p[d]);
      }
    }
  }
  FillTables();
  SetTriangleData(a, b, c);
  return true;
}

// ---------------------------------------------------------------- advancing

void GeneralisedInsertionContext::AdvanceFront(InsertionENR::ListIterator& it, int x) {
  Kernel& k = *kernel;
  int v = 0, w = 0;
  it.CurrentPair(&v, &w);
  const int p = it.polygon();
  IdCursor& cursor = it.cursor();
  // A vertex new to the front goes between v and w: edge (v, w) gives way to (v, x) and (x, w),
  // one edge more.
  if (!HasBeenOnFront(x)) {
    kernel::MultiMap::Insert(*vertexTable, x, 0);
    kernel::MultiMap::Insert(*vertexTable, x, p);
    if (IntList::Append(frontVertices.get(), x) == 0) throw std::bad_alloc();
    if (IdCursor::InsertAfter(cursor, x) == 0) throw std::bad_alloc();
    CheckWorkSet(KernelMesh::AddWorkSetVertex(k, x));
    ++frontEdgeCount;
  } else {
    const int wx[2] = {w, x}, xv[2] = {x, v};
    const bool hasWx = kernel::KeyTable2::Find(edgeTable.get(), wx) != 0;
    const bool hasXv = kernel::KeyTable2::Find(edgeTable.get(), xv) != 0;
    // Neither new side exists, so x lies elsewhere on the polygon and the triangle cuts it in two.
    // With 1, 2, 3, 4, 5, edge (1, 2) and x = 4, the parts are 1, 4, 5 and 2, 3, 4: six edges
    // instead of five.
    if (!hasWx && !hasXv) {
      int q = 0;
      SplitPolygon(it, x, &q);
      ++frontEdgeCount;
    } else if (hasWx && hasXv) {
      IdList& list = *cursor.list;
      while (list.head != 0) IdList::Remove(list, list.head);
      // The slot under the cursor went with the list, so the cursor returns to the position before
      // a first element.
      cursor.slot = 0;
      cursor.direction = 1;
      // Only the polygon index is removed; the 0 marker stays in each row.
      for (const int u : {v, w, x}) kernel::MultiMap::Remove(*vertexTable, u, p);
      frontEdgeCount -= 3;
    } else {
      // If x comes right after w, the triangle cuts off w; otherwise x comes before v and v is cut
      // off. In 1, 2, 3, 4 with edge (1, 2), x = 3 leaves 1, 3, 4 and x = 4 leaves 2, 3, 4. Two
      // edges are replaced by one.
      if (IdCursor::ValueAt(cursor, 2) == x) {
        kernel::MultiMap::Remove(*vertexTable, w, p);
        IdCursor::RemoveAt(cursor, 1);
      } else {
        kernel::MultiMap::Remove(*vertexTable, v, p);
        IdCursor::RemoveCurrent(cursor);
      }
      frontEdgeCount -= 1;
    }
  }

  // The tables are updated only after the front has been reshaped: entering the new sides earlier
  // would make hasWx and hasXv true and lead to the wrong case.
  const int made[3] = {v, w, x};
  kernel::KeyTable3::FindOrInsertRecovery(triangleTable.get(), made);
  for (const std::array<int, 2> side : {std::array<int, 2>{w, x}, std::array<int, 2>{x, v}}) {
    const int entry = kernel::KeyTable2::Find(edgeTable.get(), side.data());
    KeyTable2::SetValue(*edgeTable, side.data(), entry != 0 ? edgeTable->values[entry] + 1 : 1);
  }
  const int vw[2] = {v, w};
  const int entry = kernel::KeyTable2::Find(edgeTable.get(), vw);
  // The advanced edge was entered by FillTables or by an earlier advance, so its absence means
  // that the cursor and edgeTable disagree. For the same reason it is already in the work set and
  // only the two other sides are added below.
  if (entry == 0) Fail(kEdgeNotInPolygonText);
  ++edgeTable->values[entry];

  const int wx[2] = {w, x}, xv[2] = {x, v};
  CheckWorkSet(KernelMesh::AddWorkSetEdge(k, wx));
  CheckWorkSet(KernelMesh::AddWorkSetEdge(k, xv));
  CheckWorkSet(KernelMesh::AddWorkSetTriangle(k, made));
  insertedArea += kernel::TriangleArea(Point(v), Point(w), Point(x));
}

void GeneralisedInsertionContext::SplitPolygon(InsertionENR::ListIterator& it, int x, int* out) {
  const int old = it.polygon();
  IdCursor& cursor = it.cursor();
  // Creating the polygon may reallocate the polygon array. The cursor's list pointer survives that
  // because each IdList is a separate heap object.
  const int q = NewPolygon();
  if (out != nullptr) *out = q;
  IdList& target = *Polygon(q);
  int wraps = 0;
  for (;;) {
    int next = IdCursor::NextIndex(cursor);
    if (next == 0) {
      if (cursor.list == nullptr || cursor.list->head == 0) Fail(kNoNextElementText);
      // One wrap is normal when x lies before v in list order: in 3, 4, 5, 1, 2 with the cursor on
      // 2, the walk restarts at 3. A second wrap means that x is not on this polygon.
      if (++wraps > 1) Fail(kInfiniteLoopText);
      cursor.slot = 0;
      next = IdCursor::NextIndex(cursor);
    }
    cursor.slot = next;
    const int u = IdCursor::Value(cursor);
    if (IdList::AppendChecked(target, u) == 0) throw std::bad_alloc();
    kernel::MultiMap::Insert(*vertexTable, u, q);
    // Returning before the removal leaves x in both polygons and in both vertex rows, and the
    // cursor resting on x in the old polygon.
    if (u == x) return;
    IdCursor::RemoveCurrent(cursor);
    kernel::MultiMap::Remove(*vertexTable, u, old);
  }
}

// ---------------------------------------------------------------- the cursor

namespace InsertionENR {

void ListIterator::Rewind() {
  polygon_ = 0;
  cursor_.list = nullptr;
  cursor_.slot = 0;
  cursor_.direction = 1;
}

bool ListIterator::NextPolygon() {
  // The count is read afresh each time, so polygons that SplitPolygon adds during a walk are still
  // visited.
  while (polygon_ < context_->polygonCount) {
    ++polygon_;
    IdList* list = context_->Polygon(polygon_);
    if (list->head == 0) continue;
    cursor_.list = list;
    cursor_.slot = 0;
    cursor_.direction = 1;
    return true;
  }
  return false;
}

bool ListIterator::Advance() {
  if (cursor_.list == nullptr) return false;
  const int next = IdCursor::NextIndex(cursor_);
  // The cursor stays on the last vertex when the polygon ends, which lets Next turn to the
  // following polygon.
  if (next == 0) return false;
  cursor_.slot = next;
  return true;
}

bool ListIterator::Next() {
  if (Advance()) return true;
  if (!NextPolygon()) return false;
  return Advance();
}

int ListIterator::Current() const { return cursor_.list != nullptr ? IdCursor::Value(cursor_) : 0; }

void ListIterator::CurrentPair(int* v, int* w) const {
  if (cursor_.list == nullptr) {
    *v = 0;
    *w = 0;
    return;
  }
  *v = IdCursor::Value(cursor_);
  // The last vertex pairs with the head: in 4, 5, 6 a cursor on 6 gives the edge (6, 4).
  const int next = cursor_.slot != 0 ? cursor_.list->Next(cursor_.slot) : 0;
  *w = cursor_.list->Value(next != 0 ? next : cursor_.list->head);
}

}  // namespace InsertionENR

}  // namespace kyt::surface
