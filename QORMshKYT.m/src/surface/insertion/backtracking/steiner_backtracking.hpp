#pragma once
// The backtracking of a refused Steiner insertion. A recovery step that placed a Steiner
// point v (appended, with its coordinates) and must not lose some entities (protected
// vertices, edges as vertex pairs, faces as vertex triples) asks for v's Delaunay cavity
// through its map A; when the cavity keeps every protected entity, v goes in. When it does
// not, auxiliary Steiner points are starred through map B at the centroids of the
// tetrahedra where the cavity of v was blocked (or of their neighbours across the blocking
// face), and the cavity of v is tried again, for at most `passes` passes. Every star puts
// the surface edges and triangles it destroyed back on the recovery's missing lists.
//
// The cavities are built with one fixed record: minimum volume 1e-8, every size and budget
// limit open (INT_MAX), options 0x40088: always locate, protect every vertex (no auxiliary
// star may orphan one) and the work-set vertices, and no surface edge or triangle
// protection (the destroyed ones are re-registered instead).
//
// Results: 3 the cavity of v kept every protected entity and v was inserted; 2 it did not
// and v was inserted because `force` was set; 1 v was not inserted within the passes but
// at least one auxiliary point was; 0 nothing was inserted.
//
// The plain recovery's form returns kernel codes (0; -1 for a null result pointer, a null
// protected list with a positive count, or a cavity without its lists; -5 when memory ran
// out; the code of a failed cavity operation); the resilient recovery's form throws
// (std::bad_alloc for -5, KernelException "A KYT Legacy kernel error occurred" for any
// other code). On every way out a pending auxiliary vertex that never connected is
// retired.
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {
struct IndexMap;
struct BallOperatorCriteria;
}  // namespace kyt::kernel

namespace kyt::surface {

class EntitySet;

// The entities the cavity of v must keep: vertices, edges (two vertices each), faces
// (three vertices each).
struct ProtectedEntities {
  const int* vertices = nullptr;
  int vertexCount = 0;
  const int* edges = nullptr;
  int edgeCount = 0;
  const int* faces = nullptr;
  int faceCount = 0;
};

// What one backtracking call did, beside its result.
struct BacktrackTotals {
  int auxiliaryPoints = 0;
  int destroyedEdges = 0;
  int destroyedTriangles = 0;
};

// The cavity record of the backtracking (see above).
const kernel::BallOperatorCriteria& BacktrackCavityCriteria();

// Test seam: what the calls tried, added up while a probe is set (null in production).
struct BacktrackProbe {
  int cavityTries = 0;             // cavities of v built
  std::vector<int> centroidTetras;  // per auxiliary cavity built: the tetrahedron whose centroid held the point
  int appended = 0;                // auxiliary vertices appended
  int retired = 0;                 // auxiliary vertices retired without a tetrahedron
  std::vector<int> pointsPerPass;  // auxiliary points starred in each pass that tried some
  int answer = -1;                 // >= 0: every call returns this result at once, touching nothing
};
void SetBacktrackProbe(BacktrackProbe* probe);

namespace Insertion {
struct Context;

int Backtrack(kernel::Kernel& k, int v, const int* vertices, int nV, const int* edges, int nE, const int* faces,
              int nF, int passes, bool insertPoints, bool force, Context& context, int* result,
              BacktrackTotals* totals = nullptr);

// Appends the surface triangles, then the edges, that the last star of `cavity`
// destroyed (each from the last to the first) to the missing lists, skipping those
// already listed; nothing unless the cavity collected them (bit 0 of optionsB). 0, -1 for
// a cavity without its lists, -5 when a list cannot grow.
int RecordDestroyedEntities(kernel::Kernel& k, Context& context, const kernel::IndexMap& cavity);
}  // namespace Insertion

namespace InsertionENR {
struct Context;

int Backtrack(Context& context, int v, const int* vertices, int nV, const int* edges, int nE, const int* faces,
              int nF, int passes, bool insertPoints, bool force, BacktrackTotals* totals = nullptr);

// As the plain form, on the resilient context: returns at once for a cavity without its
// lists, throws std::bad_alloc when a list cannot grow.
void RecordDestroyedEntities(Context& context, const kernel::IndexMap& cavity);
}  // namespace InsertionENR

}  // namespace kyt::surface
