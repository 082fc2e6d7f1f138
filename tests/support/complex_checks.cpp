// Validator checks of the complex tables: counts and storage offsets within bounds, and
// the back-links between attached entities and their complexes in both directions
// (entity -> complex -> entity, and complex -> listed entity -> complex).
#include <sstream>

#include "foundation/mesh/complex_table.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::test {
namespace {

using kernel::ComplexTable;
using kernel::Kernel;

// Streams the parts one after another into a single message, so callers can mix text and numbers.
template <class... Parts>
void Fail(ValidationReport& r, const Parts&... parts) {
  std::ostringstream out;
  (out << ... << parts);
  r.problems.push_back(out.str());
}

// Complex ids start at 1 while the arrays start at 0. The deleted mark is one bit of the kind, so
// it is masked out rather than compared. The caller must have checked that c is in 1..count.
bool Deleted(const ComplexTable& t, int c) { return (t.kinds[c - 1] & kernel::kComplexDeleted) != 0; }

// Whether c's attached list holds e; the list itself must lie inside the used storage.
bool ListHolds(const ComplexTable& t, int c, int e) {
  // An offset names the first id of a list, and the slot before it holds the length: with offset 5
  // and length 3, slot 4 holds 3 and the ids are in slots 5 to 7. Offset 0 means no list.
  const int off = t.elementOffsets[c - 1];
  if (off < 1 || off > t.elementStorageUsed) return false;
  const int* list = t.elementStorage + off;
  for (int i = 0; i < t.elementStorage[off - 1]; ++i) {
    if (list[i] == e) return true;
  }
  return false;
}

// `link(e)` is the back-link of entity e (1..entities); `what` names the entities.
template <class Link>
void CheckTable(ValidationReport& r, const char* name, const ComplexTable& t, int entities, const char* what,
                const Link& link) {
  if (t.count < 0 || t.count > t.capacity) Fail(r, name, ": count ", t.count, " outside 0..capacity ", t.capacity);
  if (t.vertexStorageUsed > t.vertexStorageCapacity) Fail(r, name, ": vertex storage used beyond its capacity");
  if (t.elementStorageUsed > t.elementStorageCapacity) Fail(r, name, ": id storage used beyond its capacity");
  // The loops below index the table up to count, so they must not start on bad bounds.
  if (!r.ok()) return;
  int deleted = 0;
  for (int c = 1; c <= t.count; ++c) {
    if (Deleted(t, c)) {
      ++deleted;
      if (t.elementOffsets[c - 1] != 0) Fail(r, name, ": deleted complex ", c, " keeps attached ", what);
      continue;
    }
    const int off = t.elementOffsets[c - 1];
    if (off == 0) continue;
    // An offset past the used storage gives -1 instead of reading a length there, and the next
    // test then reports it. A length of 0 is reported too: a complex without entities must have
    // offset 0. For offset 5 and length 3 the used size must be at least 8.
    const int n = off <= t.elementStorageUsed ? t.elementStorage[off - 1] : -1;
    if (n < 1 || off + n > t.elementStorageUsed) {
      Fail(r, name, ": complex ", c, " has its attached list outside the used storage");
      continue;
    }
    for (int i = 0; i < n; ++i) {
      const int e = t.elementStorage[off + i];
      // The range is tested first because link reads an array at e.
      if (e < 1 || e > entities) {
        Fail(r, name, ": complex ", c, " lists ", what, " ", e, " outside 1..", entities);
      } else if (link(e) != c) {
        Fail(r, name, ": complex ", c, " lists ", what, " ", e, ", which names complex ", link(e));
      }
    }
  }
  if (deleted != t.deletedCount) Fail(r, name, ": deleted count ", t.deletedCount, " but ", deleted, " deleted complexes");
  // The reverse direction finds what the first pass cannot: an entity that names a complex whose
  // list leaves it out. A link of 0 means the entity belongs to no complex.
  for (int e = 1; e <= entities; ++e) {
    const int c = link(e);
    if (c == 0) continue;
    // The range tests must precede Deleted, which reads kinds at c - 1.
    if (c < 0 || c > t.count || Deleted(t, c)) {
      Fail(r, name, ": ", what, " ", e, " names complex ", c, ", which is not live");
    } else if (!ListHolds(t, c, e)) {
      Fail(r, name, ": ", what, " ", e, " names complex ", c, ", whose list does not hold it");
    }
  }
}

}  // namespace

// A table is checked only if its back-link array exists too. The two arrays are indexed
// differently: the volume links at the tetra id itself, the surface links at the triangle id minus
// 1. The lambdas hide this from CheckTable.
void CheckComplexes(const Kernel& k, ValidationReport& r) {
  const kernel::MeshStore& m = k.mesh;
  if (const ComplexTable* t = m.volumeComplexes; t != nullptr && t->elementComplex != nullptr) {
    CheckTable(r, "volume complexes", *t, m.tetraCount, "tetra", [t](int e) { return t->elementComplex[e]; });
  }
  if (const ComplexTable* t = m.surfaceComplexes; t != nullptr && m.triangleSurfaceComplex != nullptr) {
    CheckTable(r, "surface complexes", *t, m.triangleCount, "triangle",
               [&m](int e) { return m.triangleSurfaceComplex[e - 1]; });
  }
}

}  // namespace kyt::test
