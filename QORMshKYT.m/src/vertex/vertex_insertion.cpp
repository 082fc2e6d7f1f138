/*
 * Puts vertices that have no tetrahedron into the existing tetrahedra, in two variants: one for
 * surface vertices only, one for vertices of every kind. Both rebuild the connectivity caches,
 * count the candidates, may add their gravity centre, try a thin sample of ids, then sweep the ids
 * repeatedly under a criteria row that changes with the iteration. Volume optimisation runs
 * between later sweeps. The state shared by the steps is the kernel's mesh, asked afresh for each
 * id, and one IndexMap that carries an attempt's input and its refusal reason. Whatever is still
 * out at the end is merged or reported, which decides the returned result.
 */
#include "vertex/vertex_insertion.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/work_capacities.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/diagnostics/recovery_messages.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "kernel/operations/location/tolerant_location.hpp"
#include "vertex/insertion_log.hpp"
#include "vertex/uninserted_vertices.hpp"
#include "optimization/volume_optimizer.hpp"

namespace kyt::vertex {

namespace {

namespace KernelMesh = kernel::KernelMesh;
using kernel::BallOperatorCriteria;
using kernel::IndexMap;
using kernel::IntList;
using kernel::Kernel;

constexpr int kNoLimit = INT_MAX;
// Locate with backtracking, protect the vertices, the surface vertices, edges and
// triangles and the work-set vertices and triangles, plus two bits the cavity builder
// passes on.
constexpr std::uint32_t kPartialOptions = 197337;
// Every bit set here is also set in kPartialOptions, so the late rows only drop options and add
// none.
constexpr std::uint32_t kPartialLateOptions = 153;
// Removed from every partial row when the unconstrained option is on, so surface edges and
// triangles no longer hold back a cavity.
constexpr std::uint32_t kUnconstrainedCleared = kernel::kCavityProtectSurfaceEdges | kernel::kCavityProtectSurfaceTriangles;
// Also the length of the exponent table in Factor: changing one means changing the other.
constexpr int kPartialRows = 19;
constexpr int kPreInsertionIterations = 22;
constexpr int kPartialMapSize = 333;
constexpr int kPreInsertionMapSize = 1597;
constexpr int kGravityCentreThreshold = 3333;
// Counted in insertion attempts, refused ones included, not in vertices scanned.
constexpr int kInterruptionPeriod = 27000;
// Iteration 0 ends its first sweep once this many failures make up more than a tenth of
// its attempts.
constexpr int kEarlyEndFailures = 912;
constexpr int kPartialOptimisationStart = 5;
constexpr int kPreInsertionOptimisationStart = 3;

void Check(Kernel& k, int code) { kernel::CheckLegacyError(k, code); }

// The relative volume factor 2^-e of row r: row 0 gives 2^-8 = 0.00390625, row 3 gives 2^-12. An
// exponent of 0 marks a factor of zero, not 2^0 = 1, so the last two rows drop the relative test.
// r must lie in 0..18, as the index is not checked.
double Factor(int r) {
  static constexpr int kExponent[kPartialRows] = {8, 9, 10, 12, 13, 14, 15, 16, 17, 18,
                                                  19, 20, 21, 22, 23, 24, 24, 0, 0};
  return kExponent[r] == 0 ? 0.0 : std::ldexp(1.0, -kExponent[r]);
}

bool Live(const kernel::MeshStore& m, int v) { return !IsVertexDeleted(m, v); }
bool Frozen(const kernel::MeshStore& m, int v) { return (VertexFlags(m, v) & kernel::kVertexFrozen) != 0; }

double Distance2(const double* a, const double* b) {
  const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return x * x + y * y + z * z;
}

// Without tetrahedron and not deleted; of kind 3 unless `anyKind`.
bool ToInsert(const kernel::MeshStore& m, int v, bool anyKind) {
  // The sweeps keep no list of pending vertices; they ask this for each id, so a vertex that has
  // received a tetrahedron drops out by itself. It needs the vertex-to-tetrahedron map that
  // Prepare builds.
  return Live(m, v) && VertexTetra(m, v) == 0 && (anyKind || VertexKind(m, v) == kernel::kKindSurface);
}

// The squared local size the cavity test scales its relative tolerance by.
double SquaredSize(const kernel::MeshStore& m, int v) {
  // Without sizes, or with a size of at most 1e-8, the scale is 0 and the relative tolerance
  // vanishes; a size of 0.5 gives 0.25.
  if (m.vertexSizes == nullptr) return 0.0;
  const double s = VertexSize(m, v);
  return s > 1e-8 ? s * s : 0.0;
}

// The start of the walk for v in a sweep: where v - 1 sits, else anywhere.
int SweepStart(const kernel::MeshStore& m, int v) {
  // The test v > 1 keeps id 0 from being read. The tetrahedron is looked up at each call, so a
  // compaction between two attempts leaves no old number behind.
  if (v > 1 && VertexTetra(m, v - 1) >= 1) return VertexTetra(m, v - 1);
  return 0;
}

// One insertion attempt after its interruption countdown.
bool Attempt(Kernel& k, IndexMap& map, int v, int start, double scale, const BallOperatorCriteria& row,
             int& countdown) {
  // The countdown belongs to the caller and runs on across sweeps, so many short sweeps still
  // reach the interruption check.
  if (--countdown == 0) {
    kernel::CheckInterruption(k);
    countdown = kInterruptionPeriod;
  }
  // One map serves all attempts, so each input is set again here. A reason left from an earlier
  // vertex would make PreInsertion mark this one as intersecting and leave it out of its sweeps.
  map.vertex = v;
  map.startTetra = start;
  map.volumeScale = scale;
  map.reason = kernel::kCavityReasonNone;  // not every refusal sets one
  int ok = 0;
  Check(k, KernelMesh::InsertVertex(k, map, &row, &ok));
  return ok != 0;
}

// What both variants read besides the tetrahedra. The circumsphere cache goes with the
// other measure caches: no step from here on reads it (the cavity's Delaunay test is the
// exact in-sphere sign of the tetrahedron's points), so it is not kept up to date through
// every insertion, move and compaction for nothing.
void Prepare(Kernel& k) {
  // The old map is freed before it is built again, so the candidate test reads the present
  // tetrahedra. Both variants must call this before Count, which depends on that map.
  KernelMesh::FreeVertexToTetra(k);
  KernelMesh::FreeTetraVolumeCache(k);
  KernelMesh::FreeTetraQualityCache(k);
  KernelMesh::FreeTetraCircumsphereCache(k);
  Check(k, KernelMesh::BuildTetraNeighbours(k));
  Check(k, KernelMesh::BuildVertexToTetra(k));
  Check(k, KernelMesh::RequestTetraMarks(k));
  Check(k, KernelMesh::RequestVertexMarks(k));
}

// What one scan learns of the candidates: their number, the highest id among them (0 when there
// are none) and their mean position.
struct Census {
  int total = 0;  // N0
  int last = 0;   // L
  double centre[3] = {0.0, 0.0, 0.0};
};

Census Count(const kernel::MeshStore& m, bool anyKind) {
  Census c;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!ToInsert(m, v, anyKind)) continue;
    ++c.total;
    c.last = v;
    const double* p = VertexPoint(m, v);
    // A running mean, which needs no large sum: x values 2, 4, 9 give 2, then 2 + 2/2 = 3, then 3
    // + 6/3 = 5. The total is raised first, so the divisor is at least 1.
    for (int a = 0; a < 3; ++a) c.centre[a] += (p[a] - c.centre[a]) / c.total;
  }
  return c;
}

// The gravity centre when no vertex lies closer to it than `near` (strictly below it
// when `strict`, else at most): appended as kind 2 and inserted once from anywhere.
// True when it went in; `last` receives the squared distance from the centre to the last
// vertex scanned.
void InsertGravityCentre(Kernel& k, IndexMap& map, const Census& c, double near, bool strict,
                         const BallOperatorCriteria& record, double scale) {
  const kernel::MeshStore& m = k.mesh;
  double last = 0.0;
  for (int v = 1; v <= m.vertexCount; ++v) {
    last = Distance2(VertexPoint(m, v), c.centre);
    // `near` is compared with squared distances: the 0.001 of PartialInsertion stands for a
    // distance of about 0.032. The first vertex that close ends the routine with nothing appended.
    if (strict ? last < near : last <= near) return;
  }
  const int g = KernelMesh::AppendVertex(k, kernel::kKindAuxiliary);
  if (g == 0) throw std::bad_alloc();
  // The pointer is taken only after the append, since growing the vertex storage could leave an
  // earlier one stale.
  double* p = VertexPoint(k.mesh, g);
  for (int a = 0; a < 3; ++a) p[a] = c.centre[a];
  map.vertex = g;
  map.startTetra = 0;
  map.volumeScale = scale;
  int ok = 0;
  // The new vertex is not part of the census, so the callers leave their remaining count as it is.
  Check(k, KernelMesh::InsertVertex(k, map, &record, &ok));
  if (ok != 0) KernelMesh::LogTextDouble(k, 2, "  Gravity center inserted ", last);
  Check(k, KernelMesh::CompressTetrahedraIfNeeded(k));
}

void Optimise(Kernel& k) {
  kernel::CheckInterruption(k);
  volume::VolumeOptimizer optimizer(k);
  optimizer.RunPassesForInsertion();
}

// 100.0 makes the division a floating one: 3 of 8 gives 37.5. An empty census gives 0 rather than
// a division by zero.
double Percent(int n, int n0) { return n0 == 0 ? 0.0 : 100.0 * n / n0; }

// The last conservative chance: for each v still out, the nearest vertex of its
// tetrahedron, when it is neither a surface vertex nor frozen, is nudged around its place
// at growing amplitudes until v goes in. Returns the number inserted.
int LastConservativeChance(Kernel& k, IndexMap& map, int last, const BallOperatorCriteria& row) {
  const kernel::MeshStore& m = k.mesh;
  const BallOperatorCriteria ball = Insertion::BallMoveRecord();
  IntList* located = IntList::Create(11);
  if (located == nullptr) throw std::bad_alloc();
  // Declared outside the try block so that the handler can free the lists even when Create throws.
  kernel::KernelWorkLists lists{};
  int inserted = 0;
  try {
    kernel::KernelWorkLists::Create(lists, &k, kernel::kLocalCapacity);
    for (int v = 1; v <= last; ++v) {
      if (!ToInsert(m, v, false)) continue;
      map.vertex = v;
      map.volumeScale = SquaredSize(m, v);
      double pv[3];
      std::copy_n(VertexPoint(m, v), 3, pv);
      IntList::Clear(located);
      Check(k, KernelMesh::LocatePointTetras(k, pv, 0, 0, located));
      // The first tetrahedron of the tolerant search is enough; the plain walk is only the
      // fallback when that search returns none. A vertex that neither can place is passed over.
      int t = located->count > 0 ? IntList::At(located, 1) : 0;
      if (t == 0) Check(k, KernelMesh::LocatePoint(k, pv, 0, &t));
      if (t == 0) continue;
      double d2 = 0.0;
      const int w = Insertion::ClosestTetraVertex(k, t, pv, &d2);
      // Moving a surface vertex or a frozen one would change geometry that must stay, so v is
      // given up here rather than tried with the next nearest vertex.
      if (w == 0 || VertexKind(m, w) == kernel::kKindSurface || Frozen(m, w)) continue;
      double pw[3];
      // Each draw aims from this saved place and not from where the last move left w, so the
      // nudges do not add up.
      std::copy_n(VertexPoint(m, w), 3, pw);
      kernel::KernelWorkLists::Clear(lists);
      lists.vertex = w;
      lists.startTetra = 0;
      int built = 0;
      // The ball is built once for all draws. It and t hold tetrahedron numbers, so no compaction
      // may be put inside the draw loops.
      Check(k, KernelMesh::BuildBall(lists, &ball, &built));
      if (built == 0 || lists.ballTetras->count == 0) continue;
      bool done = false;
      // The amplitude is an absolute length in mesh coordinates, not scaled by the local size. It
      // grows tenfold from 1e-9 while below 1, with up to 21 draws at each value, so the smallest
      // shift that works is favoured.
      for (double a = 1e-9; a < 1.0 && !done; a *= 10.0) {
        for (int draw = 0; draw < 21 && !done; ++draw) {
          double target[3];
          for (int c = 0; c < 3; ++c) {
            const std::uint32_t u = KernelMesh::NextRandom(k);
            // Maps the draw to [-1, 1): a remainder of 250000 gives 0.5 - 1 = -0.5, and the
            // largest, 999999, gives 0.999998.
            const double xi = std::min(2.0, 2.0 * static_cast<double>(u % 1000000u) / 1e6) - 1.0;
            target[c] = pw[c] + a * xi;
          }
          int moved = 0;
          Check(k, KernelMesh::MoveBallExcluding(lists, target, 1e-6, &ball, &moved));
          // A refused move leaves nothing new to try, so the insertion is attempted only after w
          // has really moved.
          if (moved == 0) continue;
          map.vertex = v;
          map.startTetra = t;
          map.volumeScale = SquaredSize(m, v);
          int ok = 0;
          Check(k, KernelMesh::InsertVertex(k, map, &row, &ok));
          // Success must end both loops: the insertion has changed the tetrahedra, and the ball
          // built for w may no longer describe them.
          if (ok != 0) {
            ++inserted;
            done = true;
          }
        }
      }
    }
  } catch (...) {
    // Neither the lists nor `located` has an owner that frees it, so this path and the normal one
    // below must release the same two.
    kernel::KernelWorkLists::Free(lists);
    IntList::Free(located);
    throw;
  }
  kernel::KernelWorkLists::Free(lists);
  IntList::Free(located);
  return inserted;
}

// The handling of what stayed out. False when the step must fail; `abort` is set when
// the variant returns at once (a failed merge).
bool HandleUninserted(VertexInsertionContext& context, bool* abort) {
  Kernel& k = context.kernel;
  *abort = false;
  if (k.mesh.options.resilientInsertion != 0) {
    // A successful merge counts as success for the whole step. On failure the caller returns at
    // once, without its final compaction.
    if (Insertion::MergeUninsertedVertices(context)) return true;
    *abort = true;
    return false;
  }
  // Must come before the counts are read, because it fills the errors and warnings of the context.
  Insertion::ReportMissingVertices(context);
  bool ok = true;
  // Both messages carry the sum: 2 errors and 3 warnings send an error and a warning, each with 5,
  // and the step fails. With warnings alone it still succeeds.
  const int total = context.warnings + context.errors;
  if (context.errors > 0) {
    surface::RaiseMessageWithPid(k, 5500, kernel::Severity::Error, "Cannot insert all vertices", total);
    ok = false;
  }
  if (context.warnings >= 1) {
    surface::RaiseMessageWithPid(k, 5500, kernel::Severity::Warning, "Cannot insert all vertices", total);
  }
  return ok;
}

}  // namespace

// The criteria relax as r grows. Row 0 has the larger minimum volume and zero limits; row 3 has
// 1e-8, 2^-12 and the full options; row 12 has 2^-21 and the reduced ones. A negative r acts as
// row 0 and one above 18 takes the factor of row 18.
BallOperatorCriteria Insertion::PartialRow(int r, bool unconstrained) {
  BallOperatorCriteria row{};
  if (r <= 0) {
    row = BallOperatorCriteria{.minVolume = 1e-6,
                               .relativeVolume = Factor(0),
                               .minCavitySize = 0,
                               .maxCavitySize = 0,
                               .unused10 = 0,
                               .maxRemovals = 0,
                               .maxAdditions = 0,
                               .maxBoundaryFaces = 0,
                               .options = kPartialOptions,
                               .reserved = 0};
  } else {
    row = BallOperatorCriteria{.minVolume = 1e-8,
                               .relativeVolume = Factor(std::min(r, kPartialRows - 1)),
                               .minCavitySize = 0,
                               .maxCavitySize = 0,
                               .unused10 = kNoLimit,
                               .maxRemovals = kNoLimit,
                               .maxAdditions = kNoLimit,
                               .maxBoundaryFaces = 0,
                               .options = r <= 7 ? kPartialOptions : kPartialLateOptions,
                               .reserved = 0};
  }
  // Applied after both branches, so row 0 and the later rows are loosened alike.
  if (unconstrained) row.options &= ~kUnconstrainedCleared;
  return row;
}

// Built as constrained whatever the kernel's option says, so the surface protection bits stay set
// for this one vertex.
BallOperatorCriteria Insertion::GravityCentreRecord() {
  BallOperatorCriteria row = PartialRow(1, false);
  row.relativeVolume = 0.0;
  row.options = kPartialOptions;
  return row;
}

// The common base of the pre-insertion criteria. Its relative factor is zero and the callers pass
// a zero volume scale, which leaves the absolute minimum volume as the volume limit.
BallOperatorCriteria Insertion::PreInsertionRecord() {
  return BallOperatorCriteria{.minVolume = 1e-8,
                              .relativeVolume = 0.0,
                              .minCavitySize = 0,
                              .maxCavitySize = kNoLimit,
                              .unused10 = kNoLimit,
                              .maxRemovals = kNoLimit,
                              .maxAdditions = kNoLimit,
                              .maxBoundaryFaces = kNoLimit,
                              .options = 152,
                              .reserved = 0};
}

// Additions and options loosen at different iterations: r = 4 allows 28657 additions with options
// 248, r = 10 allows 196418 with 152, and from r = 14 the options are 154.
BallOperatorCriteria Insertion::PreInsertionRow(int r) {
  BallOperatorCriteria row = PreInsertionRecord();
  row.maxAdditions = r == 0 ? 13 : r <= 2 ? 144 : r <= 5 ? 28657 : 196418;
  row.options = r <= 8 ? 248u : r <= 13 ? 152u : 154u;
  return row;
}

// Holds the same values as PreInsertionRow(0), so the sample is tried under the tightest limits of
// the sweeps.
BallOperatorCriteria Insertion::PreInsertionSamplingRecord() {
  BallOperatorCriteria row = PreInsertionRecord();
  row.maxAdditions = 13;
  row.options = 248;
  return row;
}

BallOperatorCriteria Insertion::BallMoveRecord() { return BallOperatorCriteria{.minVolume = 1e-8}; }

bool Insertion::PartialInsertion(VertexInsertionContext& context) {
  Kernel& k = context.kernel;
  const bool unconstrained = k.mesh.options.unconstrainedDelaunay != 0;
  KernelMesh::UseCheckedVolumeMeasures(k);
  IndexMap map(k, kPartialMapSize);
  Prepare(k);
  const kernel::MeshStore& m = k.mesh;

  // `last` bounds the later loops. A gravity centre appended afterwards gets a higher id and a
  // kind that the candidate test rejects here.
  const Census census = Count(m, false);
  const int n0 = census.total, last = census.last;
  int remaining = n0;

  if (n0 > kGravityCentreThreshold) {
    InsertGravityCentre(k, map, census, 0.001, true, GravityCentreRecord(), 1e-6);
  }

  // The sampling pass.
  {
    const BallOperatorCriteria row = PartialRow(0, unconstrained);
    // Spreads at most 100 tries over the ids: last = 1000 gives a stride of 11 and the ids 1, 12,
    // ..., 991. The + 1 keeps the stride from being 0, which would loop for ever.
    const int stride = last / 100 + 1;
    int countdown = kInterruptionPeriod;
    for (int v = 1; v <= last; v += stride) {
      if (!ToInsert(m, v, false)) continue;
      if (Attempt(k, map, v, 0, SquaredSize(m, v), row, countdown)) --remaining;
    }
    Check(k, KernelMesh::CompressTetrahedraIfNeeded(k));
  }

  int sweepCountdown = kInterruptionPeriod;
  int sinceOptimisation = 0;
  for (int r = 0; r < kPartialRows; ++r) {
    const BallOperatorCriteria row = PartialRow(r, unconstrained);
    // The value is dropped, but the call advances the kernel's generator: removing it would change
    // every later draw, such as the nudges of LastConservativeChance.
    KernelMesh::NextRandom(k);
    int inserted = 0, failed = 0;
    // One sweep over 1..L; false when it ended early.
    const auto sweep = [&](bool mayEndEarly) {
      // The counters live outside the lambda, so a second sweep of the same row adds to them, and
      // a vertex refused in both counts as two failures.
      for (int v = 1; v <= last; ++v) {
        if (!ToInsert(m, v, false)) continue;
        if (Attempt(k, map, v, SweepStart(m, v), SquaredSize(m, v), row, sweepCountdown)) {
          --remaining;
          ++inserted;
          ++sinceOptimisation;
          Check(k, KernelMesh::CompressTetrahedraIfNeeded(k));
        } else {
          ++failed;
          // Only row 0 has unused10 at 0, so only it can stop early. With 912 failures, 8000
          // insertions give a share of 0.102 and end the sweep, while 9000 give 0.092 and it goes
          // on.
          if (mayEndEarly && row.unused10 <= 0 && failed >= kEarlyEndFailures &&
              static_cast<double>(failed) / (failed + inserted) > 0.1) {
            return false;
          }
        }
      }
      return true;
    };
    // A sweep cut short skips both the optimisation and the second sweep and goes straight to the
    // next, looser row.
    if (sweep(true)) {
      bool optimised = false;
      // Row 5 optimises in any case; later rows do so only if something went in since the last
      // time, as the mesh would otherwise meet the same passes again.
      if (r == kPartialOptimisationStart || (r > kPartialOptimisationStart && sinceOptimisation > 0)) {
        Optimise(k);
        sinceOptimisation = 0;
        optimised = true;
      }
      // The second sweep is worth its cost only if the tetrahedra changed since the first. What it
      // inserts counts towards the optimisation of the next row.
      if (r >= 3 && (inserted > 0 || optimised)) sweep(false);
    }
    surface::LogRecoveryIteration(k, 1, "Partial surface vertices insertion ", r, " : ", inserted, " - ", failed,
                                  " : ", remaining, " remaining (", n0, ")");
    if (remaining == 0) break;
  }

  kernel::CheckInterruption(k);
  if (remaining >= 1) {
    // Uses the loosest row, whose relative factor is zero, so here the moved neighbour and not a
    // weaker criterion has to make the difference.
    const int inserted = LastConservativeChance(k, map, last, PartialRow(kPartialRows - 1, unconstrained));
    remaining -= inserted;
    KernelMesh::LogTextIntTextIntTextIntTextIntText(k, 1, "Partial surface vertices insertion last conservative chance : ",
                                                    inserted, " - ", 0, " : ", remaining, " remaining (", n0, ")");
  }

  bool ok = true;
  if (remaining >= 1) {
    bool abort = false;
    ok = HandleUninserted(context, &abort);
    // Leaves before the final compaction, unlike a plain failure, which still compacts and then
    // returns false.
    if (abort) return false;
  }
  Check(k, KernelMesh::CompressTetrahedra(k));
  return ok;
}

// Differs from PartialInsertion in taking vertices of every kind, in using no local size, and in
// setting aside vertices that fall on one already in the mesh.
bool Insertion::PreInsertion(VertexInsertionContext& context) {
  Kernel& k = context.kernel;
  KernelMesh::UseCheckedVolumeMeasures(k);
  IndexMap map(k, kPreInsertionMapSize);
  Prepare(k);
  const kernel::MeshStore& m = k.mesh;
  // The vertices whose cavity met a vertex already there: left out of the sweeps. A flag
  // per id and their count.
  std::vector<unsigned char> intersecting(static_cast<std::size_t>(m.vertexCount) + 2, 0);
  int intersectingCount = 0;
  const auto intersect = [&](int v) {
    // Ids are used directly as indices; the array grows on demand, so an id beyond the initial
    // count is no error.
    if (static_cast<std::size_t>(v) >= intersecting.size()) intersecting.resize(static_cast<std::size_t>(v) + 1, 0);
    // Keeps the count to distinct vertices even when one is reported twice.
    if (intersecting[v] != 0) return;
    intersecting[v] = 1;
    ++intersectingCount;
  };
  const auto isIntersecting = [&](int v) {
    return static_cast<std::size_t>(v) < intersecting.size() && intersecting[v] != 0;
  };

  const Census census = Count(m, true);
  const int n0 = census.total;
  // The ids of the census: a gravity centre appended below is not swept.
  const int count = m.vertexCount;
  int remaining = n0;
  // Slightly above the resolution, so that a distance equal to it up to rounding still counts as
  // too close.
  const double d0 = k.mesh.options.numericalResolution * 1.000001;

  // The test is not strict here: even with a resolution of 0, a vertex lying exactly on the centre
  // prevents the insertion.
  if (n0 > kGravityCentreThreshold) InsertGravityCentre(k, map, census, d0 * d0, false, PreInsertionRecord(), 0.0);

  // The sampling pass over every id.
  {
    const BallOperatorCriteria row = PreInsertionSamplingRecord();
    const int stride = count / 100 + 1;
    int countdown = kInterruptionPeriod, inserted = 0, tried = 0;
    for (int v = 1; v <= count; v += stride) {
      if (!ToInsert(m, v, true)) continue;
      ++tried;
      if (Attempt(k, map, v, 0, 0.0, row, countdown)) {
        --remaining;
        ++inserted;
        Check(k, KernelMesh::CompressTetrahedraIfNeeded(k));
      } else if (map.reason == kernel::kCavityReasonLocatedVertex) {
        intersect(v);
      }
    }
    LogPreInsertion(k, 1, "Vertices pre-insertion inserted ", inserted, " / ", tried, " ; missing ", remaining, " / ",
                    n0, "(", Percent(remaining, n0), ") ; ", intersectingCount, " intersecting");
    Check(k, KernelMesh::CompressTetrahedraIfNeeded(k));
  }

  int sweepCountdown = kInterruptionPeriod;
  int sinceOptimisation = 0;
  for (int r = 0; r < kPreInsertionIterations; ++r) {
    // Runs before the sweep, so it works on what earlier iterations inserted: iteration 3 always
    // optimises, later ones only after a new insertion.
    if (r == kPreInsertionOptimisationStart || (r > kPreInsertionOptimisationStart && sinceOptimisation > 0)) {
      Optimise(k);
      sinceOptimisation = 0;
    }
    const BallOperatorCriteria row = PreInsertionRow(r);
    int inserted = 0, failed = 0;
    for (int v = 1; v <= count; ++v) {
      // Intersecting vertices are skipped but still count as remaining. A single one therefore
      // keeps the loop running through all its iterations and is left to HandleUninserted.
      if (!ToInsert(m, v, true) || isIntersecting(v)) continue;
      if (Attempt(k, map, v, SweepStart(m, v), 0.0, row, sweepCountdown)) {
        --remaining;
        ++inserted;
        ++sinceOptimisation;
        Check(k, KernelMesh::CompressTetrahedraIfNeeded(k));
      } else {
        ++failed;
        if (map.reason == kernel::kCavityReasonLocatedVertex) intersect(v);
      }
    }
    // The attempts shown are inserted + failed of this sweep, so skipped intersecting vertices are
    // not among them.
    LogInsertionIteration(k, 1, "Vertices insertion #", r, " : inserted ", inserted, " / ", inserted + failed,
                          " ; missing ", remaining, " / ", n0, " (", Percent(remaining, n0), ") ; ",
                          intersectingCount, " intersecting");
    if (remaining == 0) break;
  }

  kernel::CheckInterruption(k);
  bool ok = true;
  if (remaining > 0) {
    bool abort = false;
    ok = HandleUninserted(context, &abort);
    if (abort) return false;
  }
  // Compacts unconditionally, where the calls inside the loops do so only if needed.
  Check(k, KernelMesh::CompressTetrahedra(k));
  return ok;
}

}  // namespace kyt::vertex
