// The resilient surface recovery driver (see the header).
#include "surface/insertion/resilient/recovery_driver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/diagnostics/recovery_messages.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/shell_swap_options.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/containers/entity_set.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/driver/recovery_states.hpp"
#include "surface/insertion/reports/recovery_log_lines.hpp"
#include "surface/insertion/reports/surface_messages.hpp"
#include "surface/insertion/resilient/edge_recovery.hpp"
#include "surface/insertion/resilient/triangle_generalised_insertion.hpp"

namespace kyt::surface::InsertionENR {

namespace {

using kernel::CheckLegacyError;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

// As wide as "  Surface recovery : ", so a continuation line starts under the text of those
// messages.
constexpr const char* kBlanks21 = "                     ";
// Floor of a pass's budget of tries, which is otherwise 6 n + 1 for n listed entities: 18 give 109
// and are raised to 111, 19 give 115.
constexpr int kMinimumBudget = 111;
constexpr int kEdgeCompressionPeriod = 111;
constexpr int kTriangleCompressionPeriod = 3;
// With a cap of 20 the backtracking goes off after pass 15 and the last five passes run without
// it. A cap of 5 or less keeps it on throughout, because the iteration is at least 1 when it is
// compared.
constexpr int kBacktrackOffBeforeCap = 5;
// Compared with the number of finished passes: the fifth pass is the first that can be resilient,
// and the ninth the first that can use the wrappers.
constexpr int kResilientIteration = 4;
constexpr int kWrapperIteration = 8;
constexpr double kSteinerStepsChance = 0.25;

// The Steiner ball record and the vertex swap record.
constexpr kernel::BallOperatorCriteria kSteinerBallRecord{.minVolume = 0.01, .options = 0xC3F};
constexpr kernel::ShellSwapOptions kVertexSwapRecord{.volumeFloor = 1e-8,
                                                     .volumeFactor = 0.0,
                                                     .qualityFloor = 0.0,
                                                     .qualityFactor = 1.01,
                                                     .qualityTarget = 0.1,
                                                     .minSurfaceCount = 0.0,
                                                     .minRing = 3,
                                                     .maxRing = 6,
                                                     .flags = 0x301E};

// Removing an entry clears it but leaves its place in the list until the next compaction, so count
// alone would overstate what is missing.
int MissingEdges(const Context& c) { return c.missing.edges.count - c.missing.edges.removed; }
int MissingTriangles(const Context& c) { return c.missing.triangles.count - c.missing.triangles.removed; }
int Missing(const Context& c) { return MissingEdges(c) + MissingTriangles(c); }

bool DebugDeep(const Kernel& k) { return k.params.IsDebugDeep(); }

void CompressAll(Context& c) {
  CheckLegacyError(c.kernel, KernelMesh::CompressTetrahedraIfNeeded(c.kernel));
  CompressVertices(c);
}

// A cleared entry past a quarter of the list: the list is compacted and the walk
// starts again. True when it was.
bool CompactPastAQuarter(EntityList& list, EntitySet& set, EntityWalk& walk, bool edges) {
  // Of 100 entries, 25 cleared ones are still tolerated and the 26th triggers the compaction.
  if (4 * list.removed <= list.count) return false;
  if (edges) {
    EntitySet::CompactEdges(set);
  } else {
    EntitySet::CompactTriangles(set);
  }
  // Compaction moves the entries, so the old position no longer names the same one; 0 stands
  // before the first entry, as positions start at 1.
  walk.position = 0;
  return true;
}

// Nothing listed: the lists refilled; true when nothing is missing then.
bool CollectAndCheck(Context& c) {
  // The lists can run empty while the mesh still lacks entities, since they only follow what the
  // passes removed and added. Success is therefore declared after a fresh collection, not on empty
  // lists alone.
  EntitySet::CollectMissing(c.missing);
  return Missing(c) == 0;
}

// The ball of v in the context's ball lists, built with `record` (null: none).
bool BuildBallOf(Context& c, int v, const kernel::BallOperatorCriteria* record) {
  // There is one bundle for the whole context: each build discards the previous ball, so a caller
  // must finish with a ball before it asks for the next or starts an edge recovery, which uses the
  // same lists.
  kernel::KernelWorkLists& bundle = c.ballLists.lists;
  kernel::KernelWorkLists::Clear(bundle);
  bundle.vertex = v;
  bundle.startTetra = 0;
  int built = 0;
  CheckLegacyError(c.kernel, KernelMesh::BuildBall(bundle, record, &built));
  return built != 0;
}

// Vertex ids start at 1 and the storage at 0, hence v - 1. A free point without a tetrahedron has
// no ball to work on and does not count as live.
bool IsLiveSteiner(const Kernel& k, int v) {
  return !KernelMesh::IsVertexDeleted(k, v) && KernelMesh::VertexKind(k, v) == kernel::kKindFreePoint &&
         k.mesh.vertexTetra[v - 1] != 0;
}

double Mean(double sum, int n) { return n > 0 ? sum / n : 0.0; }
// Population deviation from running sums: the values 1 and 3 give sum 4, squares 10 and n = 2,
// hence sqrt(5 - 4) = 1. The clamp at 0 keeps a tiny negative rounding result from turning into
// NaN.
double Deviation(double sum, double squares, int n) {
  if (n <= 0) return 0.0;
  const double mean = sum / n;
  return std::sqrt(std::max(0.0, squares / n - mean * mean));
}
// Slots 0 and 1 hold the running sum and the sum of squares, and stay untouched; slots 2 and 3
// receive mean and deviation, so filling again after more data is correct.
void Fill(double* values, int n) {
  values[2] = Mean(values[0], n);
  values[3] = Deviation(values[0], values[1], n);
}

}  // namespace

// One walk over the missing edges or triangles, trying to recover each entry met. It ends when the
// tries reach the budget, the walk has no next entry, nothing is missing any more, or too many
// failures come in a row. Recovered entries leave the list at once; failed ones stay for a later
// pass.
PassOutcome RunRecoveryPass(Context& c, bool edges) {
  Kernel& k = c.kernel;
  EntityList& list = edges ? c.missing.edges : c.missing.triangles;
  EntityWalk walk{&c.missing, 0, 1};
  const auto missingNow = [&] { return edges ? MissingEdges(c) : MissingTriangles(c); };
  // Only a starting value: the budget is recomputed after each try, because a recovery can change
  // the length of the list.
  int budget = std::max(kMinimumBudget, 6 * missingNow() + 1);
  PassOutcome out;
  int& tries = out.tries;
  int& successes = out.successes;
  int& failures = out.failures;
  double& ratio = out.ratio;
  for (;;) {
    if (tries >= budget) break;
    const int position = EntityWalk::Next(walk, list);
    if (position == 0) break;
    const int id = list.At(position);
    bool skipped = false;
    bool recovered = false;
    if (edges) {
      // An edge flagged as crossing another boundary entity is passed over, neither failure nor
      // success, until ClearIntersectionMarks lifts the flag. Triangles are treated the same way.
      if ((EdgeFlags(k.mesh, id) & kernel::kEdgeIntersecting) != 0) {
        skipped = true;
      } else {
        const int* ab = EdgeVertices(k.mesh, id);
        // The ids are copied because the recovery can add boundary edges to the mesh storage that
        // ab points into.
        const int stored[2] = {ab[0], ab[1]};
        const int swapped[2] = {ab[1], ab[0]};
        // The recovery walks from the first vertex toward the second, so drawing the direction
        // lets a later try of the same edge take another path.
        recovered = RecoverEdge(c, KernelMesh::RandomAccept(k, 0.5) != 0 ? stored : swapped);
      }
    } else {
      if ((TriangleFlags(k.mesh, id) & kernel::kTriangleIntersecting) != 0) {
        skipped = true;
      } else {
        const int* t = TriangleVertices(k.mesh, id);
        const int abc[3] = {t[0], t[1], t[2]};
        recovered = InsertTriangleGeneralised(c, abc[0], abc[1], abc[2]);
      }
    }
    if (!skipped) {
      if (!recovered) {
        // failures counts the current run and goes back to 0 on a success, while out.failed keeps
        // the total of the pass.
        ++failures;
        ++out.failed;
      } else {
        failures = 0;
        ++successes;
        // The entry is cleared before any compaction, while position still refers to it.
        EntitySet::RemoveAt(list, position);
        CompactPastAQuarter(list, c.missing, walk, edges);
        const int n = missingNow();
        // Outside deep debug a line appears only when the remaining number is a multiple of 1000,
        // which includes 0, the end of the list.
        if (DebugDeep(k) || n % 1000 == 0) {
          if (edges) {
            kernel::LogLine(k, 2, "Remaining missing edges : ", n, " (", MissingTriangles(c), " triangles)");
          } else {
            kernel::LogLine(k, 2, "Remaining missing triangles : ", n, " (", MissingEdges(c), " edges)");
          }
        }
      }
    }
    // Skipped entries count as tries too, so a list full of flagged entities still uses up the
    // budget.
    ++tries;
    const int m = missingNow();
    // Falls as failures follow one another: with m = 10 missing, 29 failures in a row give -1.9
    // and 30 give -2.0. An empty list gets -2.0 directly, so one test covers both ends.
    ratio = m > 0 ? static_cast<double>(m - failures) / m : -2.0;
    // Uses the list's full count, cleared entries included, so the budget does not shrink with
    // each success but only when the list is compacted.
    budget = std::max(kMinimumBudget, 6 * list.count + 1);
    if (edges) {
      if (successes / tries >= 1 && tries % kEdgeCompressionPeriod == 0) CompressAll(c);
      if (DebugDeep(k)) {
        LogRecoveryRatio(k, 1, "recovery ratio :", ratio, " n = ", tries, " nr = ", successes, " n_max = ", budget,
                         " n_min = ", std::max(21, 2 * list.count + 1), " missing edge = ", m);
      }
    } else if (tries > kTriangleCompressionPeriod && tries % kTriangleCompressionPeriod == 0) {
      // Triangle passes compress after tries 6, 9, 12 and so on; try 3 is excluded by the first
      // condition.
      CompressAll(c);
    }
    // Reached when nothing is missing or when the failures in a row amount to three times the
    // missing number.
    if (!(ratio > -2.0)) break;
  }
  out.budget = budget;
  return out;
}

// Flags and counters must be reset together: an entity is counted once, when it is flagged, so
// clearing only one side would make the totals wrong. Afterwards the passes try these entities
// again.
void ClearIntersectionMarks(Context& c) {
  kernel::MeshStore& m = c.kernel.mesh;
  for (int t = 1; t <= m.triangleCount; ++t) TriangleFlags(m, t) &= static_cast<std::uint8_t>(~kernel::kTriangleIntersecting);
  for (int e = 1; e <= m.edgeCount; ++e) EdgeFlags(m, e) &= static_cast<std::uint8_t>(~kernel::kEdgeIntersecting);
  m.intersectingEdgeCount = 0;
  m.intersectingTriangleCount = 0;
}

// A ratio of 0.0 is left out of the line; the call before the first pass relies on this, having no
// ratio to report.
void LogIteration(Context& c, double ratio) {
  Kernel& k = c.kernel;
  const bool debug = c.strategy.debug != 0;
  std::string line = "  Surface recovery (iteration " + std::to_string(c.strategy.iteration) + " " +
                     std::to_string(c.strategy.lastMode) + ") : " + std::to_string(MissingEdges(c)) +
                     " missing edges and " + std::to_string(MissingTriangles(c)) + " missing faces";
  if (debug && ratio != 0.0) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", ratio);
    line += ", recovery ratio ";
    line += text;
  }
  kernel::LogString(k, 1, line);
  if (debug) {
    kernel::LogLine(k, 2, "     missing surface area ratio : ", MissingSurfaceAreaRatio(c));
    KernelMesh::PrintOperationCounts(k, 2);
  }
  const kernel::MeshStore& m = k.mesh;
  if (m.intersectingEdgeCount > 0 || m.intersectingTriangleCount > 0) {
    kernel::LogLine(k, 1, kBlanks21, m.intersectingEdgeCount, " intersecting edges and ", m.intersectingTriangleCount,
                    " intersecting faces");
  }
}

void LogStatistics(Statistics& s) {
  Kernel& k = s.kernel;
  // Edges recovered as a single mesh edge add nothing to the sums but are in the divisor, so the
  // mean runs over all inserted edges with a difference of 0 for those.
  Fill(s.edgeLengthDiff, s.insertedEdges);
  Fill(s.planeDistance, s.insertedTriangles);
  Fill(s.areaDiff, s.insertedTriangles);
  kernel::LogLine(k, 1, "---- Resilient Insertion Statistics : ----");
  kernel::LogLine(k, 1, "\tEdges Insertion : ");
  kernel::LogLine(k, 1, "\t\tFully recovered edges \\ inserted edges : ", s.recoveredEdges, " \\ ", s.insertedEdges);
  LogGlobalMaxEdgeStat(k, 1, "\t\tGlobal max length diff to original edges : ", s.maxEdgeLengthDiff, " (edge : ",
                       s.maxEdgeLengthDiffEdge[0], " ", s.maxEdgeLengthDiffEdge[1], ")");
  kernel::LogLine(k, 1, "\t\tGlobal mean length diff to all original edges : ", s.edgeLengthDiff[2], " (sd : ",
                  s.edgeLengthDiff[3], ")");
  kernel::LogLine(k, 1, "\tTriangles Insertion : ");
  kernel::LogLine(k, 1, "\t\tFully recovered tri \\ inserted tri : ", s.recoveredTriangles, " \\ ",
                  s.insertedTriangles);
  LogGlobalMaxTriangleStat(k, 1, "\t\tGlobal max distance to original tri planes : ", s.maxPlaneDistance, " (tri : ",
                           s.maxPlaneDistanceTriangle[0], " ", s.maxPlaneDistanceTriangle[1], " ",
                           s.maxPlaneDistanceTriangle[2], ")");
  kernel::LogLine(k, 1, "\t\tGlobal mean distance to all original tri plane (Dist) : ", s.planeDistance[2],
                  " (sd : ", s.planeDistance[3], ")");
  LogGlobalMaxTriangleStat(k, 1, "\t\tGlobal max diff area to original tri : ", s.maxAreaDiff, " (tri : ",
                           s.maxAreaDiffTriangle[0], " ", s.maxAreaDiffTriangle[1], " ", s.maxAreaDiffTriangle[2], ")");
  kernel::LogLine(k, 1, "\t\tGlobal mean diff area to all original tri (Area) : ", s.areaDiff[2], " (sd : ",
                  s.areaDiff[3], ")");
  kernel::LogLine(k, 1, "\tTrivia : ");
  kernel::LogLine(k, 1, "\t\tNbr of tri with lost orientations : ", s.lostOrientationTriangles);
  kernel::LogLine(k, 1, "\t\tNbr of polygons with non manifold init border : ", s.nonManifoldBorderPolygons);
  kernel::LogLine(k, 1, "\t\tNbr of polygons with non manifold edges : ", s.nonManifoldEdgePolygons);
}

// Tries to swap away one mesh edge at v and stops at the first success, because the ball lists
// describe the mesh before the swap and cannot be used after it. False when v has no ball or no
// edge could be swapped.
bool SwapEdgesAroundVertex(Context& c, int v) {
  Kernel& k = c.kernel;
  c.shell1.Reset();
  if (!BuildBallOf(c, v, nullptr)) return false;
  const kernel::KernelWorkLists& bundle = c.ballLists.lists;
  const int n = bundle.ballVertices->count;
  if (n == 0) return false;
  // Any start visits each slot once through the modulo: n = 5 and start = 3 give 3, 4, 0, 1, 2.
  // The random start avoids favouring the first neighbours.
  const int start = n > 1 ? KernelMesh::RandomIndex(k, n) : 0;
  for (int i = 0; i < n; ++i) {
    const int slot = (start + i) % n;
    const int w = bundle.ballVertices->data[slot];
    if (w == v) continue;
    // w lies in the ball of v, so (v, w) is a mesh edge; if it is also a boundary edge it is
    // already recovered, and a swap would lose it again.
    if (KernelMesh::VertexKind(k, v) == kernel::kKindSurface && KernelMesh::VertexKind(k, w) == kernel::kKindSurface &&
        KernelMesh::FindEdgeOfSurfaceVertices(k, v, w) != 0) {
      continue;
    }
    const int vw[2] = {v, w};
    if (KernelMesh::FindPairInHashTable(k, vw) != 0) continue;
    c.shell1.Reset();
    c.shell1.a = v;
    c.shell1.b = w;
    // The two ball lists share their slots: this is the tetrahedron in which w was first met, so
    // it contains both ends and can start the shell.
    c.shell1.seedTetra = bundle.firstSeenTetras->data[slot];
    int built = 0;
    CheckLegacyError(k, c.shell1.BuildShell(&built));
    if (built == 0) continue;
    int swapped = 0;
    CheckLegacyError(k, c.shell1.SwapShell(&kVertexSwapRecord, &swapped));
    if (swapped != 0) return true;
  }
  return false;
}

// Gathers the distinct vertices of the missing edges and triangles, then tries one swap around
// each, to change the mesh where recovery failed. Missing edges (4, 7) and (7, 9) with triangle
// (4, 7, 9) give three vertices and three tries.
int OptimizeVerticesAroundMissing(Context& c) {
  Kernel& k = c.kernel;
  kernel::IntList* list = c.vertexList;
  kernel::IntList::Clear(list);
  // A new stamp makes earlier marks invalid without clearing the array.
  const int stamp = KernelMesh::NewVertexStamp(k);
  const auto take = [&](int v) {
    if (v <= 0 || k.mesh.vertexTetra[v - 1] == 0) return;
    // Without a mark array duplicates are found by searching the list, which gives the same result
    // but takes time quadratic in its length.
    if (k.mesh.vertexMarks != nullptr) {
      if (VertexMark(k.mesh, v) == stamp) return;
      VertexMark(k.mesh, v) = stamp;
    } else if (std::find(list->data, list->data + list->count, v) != list->data + list->count) {
      return;
    }
    if (kernel::IntList::Append(list, v) == 0) throw std::bad_alloc();
  };
  const EntityList& edges = c.missing.edges;
  for (int p = 1; p <= edges.count; ++p) {
    const int e = edges.At(p);
    // Cleared entries keep their place until compaction and hold no id.
    if (e <= 0) continue;
    take(EdgeVertices(k.mesh, e)[0]);
    take(EdgeVertices(k.mesh, e)[1]);
  }
  const EntityList& triangles = c.missing.triangles;
  for (int p = 1; p <= triangles.count; ++p) {
    const int t = triangles.At(p);
    if (t <= 0) continue;
    for (int s = 0; s < 3; ++s) take(TriangleVertices(k.mesh, t)[s]);
  }
  int successes = 0;
  const int tries = list->count;
  for (int i = 1; i <= tries; ++i) successes += SwapEdgesAroundVertex(c, kernel::IntList::At(list, i)) ? 1 : 0;
  kernel::LogLine(k, 1, "  Surface recovery : Vertices Optimized around Missing Entities ", successes, " / ", tries);
  return successes;
}

namespace {

// Runs `step` (true when it succeeded on v) on the ball of every live Steiner vertex, in
// id order, and logs "<label>successes / tries".
template <class Step>
int SweepSteinerBalls(Context& c, const char* label, Step step) {
  Kernel& k = c.kernel;
  int tries = 0, successes = 0;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    if (!IsLiveSteiner(k, v)) continue;
    // Counted before the ball is built, so a vertex whose ball cannot be built shows up in the log
    // as a try without success.
    ++tries;
    if (!BuildBallOf(c, v, &kSteinerBallRecord)) continue;
    successes += step(v) ? 1 : 0;
  }
  kernel::LogLine(k, 1, label, successes, " / ", tries);
  return successes;
}

}  // namespace

int OptimizeSteinerVertices(Context& c) {
  Kernel& k = c.kernel;
  return SweepSteinerBalls(c, "  Surface recovery : Steiner Optimized ", [&](int) {
    int optimised = 0;
    // The step needs no vertex id: the sweep has just built the ball in c.ballLists, and the
    // bundle names its own vertex.
    CheckLegacyError(k, KernelMesh::OptimizeBallDefault(c.ballLists.lists, &kSteinerBallRecord, &optimised));
    return optimised != 0;
  });
}

int CollapseSteinerVertices(Context& c) {
  Kernel& k = c.kernel;
  return SweepSteinerBalls(c, "  Surface recovery : Steiner Removed ", [&](int v) {
    int kept = 0;
    CheckLegacyError(k, KernelMesh::CollapseBallDefault(c.ballLists.lists, &kSteinerBallRecord, &kept));
    // The vertex is retired only after a collapse that was kept; otherwise it stays live and a
    // later sweep tries it again.
    if (kept == 0) return false;
    KernelMesh::RetireVertex(k, v);
    return true;
  });
}

// Alternates edge passes (mode 1) and triangle passes (mode 2) until a fresh collection finds
// nothing missing or the iteration cap is met, making the strategy more permissive at fixed
// iterations and loosening the mesh between passes. True does not mean complete recovery: with the
// resilient option on, leftovers give a warning and the result is still true.
bool RecoverSurface(Context& c) {
  Kernel& k = c.kernel;
  kernel::MeshStore& m = k.mesh;
  StrategyState& s = c.strategy;
  CompressVertices(c);
  kernel::LogLine(k, 1, "  Surface recovery : ", m.edgeCount, " edges and ", m.triangleCount, " faces to enforce");
  ClearIntersectionMarks(c);
  bool recovered = false;
  // Empty lists on entry may simply not be filled yet, so they are collected before the surface is
  // taken as recovered.
  if (Missing(c) == 0) {
    recovered = CollectAndCheck(c);
    if (!recovered) {
      EntitySet::CompactEdges(c.missing);
      EntitySet::CompactTriangles(c.missing);
    }
  }
  s.mode = 1;
  s.lastMode = 0;
  s.resilient = 0;
  s.iteration = 0;
  s.backtrack = 1;
  s.polylineWrapper = 0;
  s.polygonWrapper = 0;
  s.debug = k.params.IsDebug() ? 1 : 0;
  LogIteration(c, 0.0);

  while (s.iteration != s.iterationCap) {
    if (recovered) break;
    if (s.mode == 0) {
      recovered = CollectAndCheck(c);
      break;
    }
    kernel::CheckInterruption(k);
    CheckLegacyError(k, KernelMesh::CompressTetrahedraIfNeeded(k));
    CompressVertices(c);
    Insertion::MarkUnrecoverableTriangles(k, c.missing);
    double ratio = 0.0;
    if (s.mode == 1) {
      ratio = RunRecoveryPass(c, true).ratio;
    } else if (s.mode == 2) {
      ratio = RunRecoveryPass(c, false).ratio;
    }
    s.lastMode = s.mode;

    // The iteration end.
    ++s.iteration;
    // The iteration was just incremented, so these switches act from the next pass on. The test is
    // for equality and fires once.
    if (s.iteration == s.iterationCap - kBacktrackOffBeforeCap) {
      s.backtrack = 0;
      kernel::LogLine(k, 1, "Backtrack is off for next iterations");
    }
    if (s.resilient == 0 && s.iteration == kResilientIteration && m.options.resilientInsertion != 0) {
      kernel::LogLine(k, 1, "Next iterations are resilients");
      s.resilient = 1;
      // The earlier passes flagged crossings because they could not handle them. Resilient passes
      // can, by joining the crossing point to both entities, but would skip the flagged ones if
      // the marks stayed.
      ClearIntersectionMarks(c);
    }
    // Depends on the resilient mode being on already; without the option the wrappers stay off for
    // the whole run.
    if (s.resilient == 1 && s.iteration == kWrapperIteration) {
      s.polygonWrapper = 1;
      kernel::LogLine(k, 1, "Polygon wrapper is on for next iterations");
      s.polylineWrapper = 1;
      kernel::LogLine(k, 1, "Polyline wrapper is on for next iterations");
    }
    LogIteration(c, ratio);
    if (Missing(c) > 0) {
      // About one iteration in four for a uniform fraction. Collapsing comes first, so the
      // optimisation only spends time on the Steiner vertices that remain.
      if (KernelMesh::RandomFraction(k) <= kSteinerStepsChance) {
        CollapseSteinerVertices(c);
        OptimizeSteinerVertices(c);
      }
      if (s.iteration % 2 == 0) OptimizeVerticesAroundMissing(c);
    } else if (CollectAndCheck(c)) {
      recovered = true;
    } else {
      EntitySet::CompactEdges(c.missing);
      EntitySet::CompactTriangles(c.missing);
    }
    // After an edge pass the triangles get their turn even if edges are still missing; after a
    // triangle pass missing edges go first again. When only triangles remain after a triangle pass
    // no branch applies and mode stays 2.
    if (s.lastMode == 1 && MissingTriangles(c) > 0) {
      s.mode = 2;
    } else if (MissingEdges(c) > 0) {
      s.mode = 1;
    } else if (recovered) {
      s.mode = 0;
    }
  }

  // At the cap the lists are collected once more, so the counts logged and reported below are
  // those of the mesh and not of the last pass.
  if (!recovered) recovered = CollectAndCheck(c);
  kernel::LogLine(k, 1, "  Surface recovery : ", MissingEdges(c), " / ", m.edgeCount - m.deletedEdgeCount,
                  " missing edges and ", MissingTriangles(c), " / ", m.triangleCount - m.deletedTriangleCount,
                  " missing faces");
  if (s.debug == 1) LogStatistics(c.statistics);
  // Done only on success, when no missing entity is left to recover; the count logged next is
  // taken after it.
  if (recovered) CollapseSteinerVertices(c);
  kernel::LogLine(k, 1, "  Surface recovery : ", KernelMesh::CountVerticesOfKind(k, kernel::kKindFreePoint),
                  " steiner vertices remain");
  KernelMesh::PrintOperationCounts(k, 2);
  if (!recovered) {
    kernel::LogLine(k, 1, "  Missing surface area ratio : ", MissingSurfaceAreaRatio(c));
    // Without the resilient option leftovers are an error. This return comes before the final
    // clearing, so the intersection marks and their counters stay as the last pass left them.
    if (m.options.resilientInsertion == 0) {
      RaiseMessageWithPid(k, kMissingEntitiesCode, kernel::Severity::Error, kMissingEntitiesText, Missing(c));
      return false;
    }
    RaiseMessageWithPid(k, kMissingEntitiesCode, kernel::Severity::Warning, kSomeEntitiesMissingText, Missing(c));
  }
  ClearIntersectionMarks(c);
  // Replacing an edge by the path a, v, w, b first makes the piece (v, b) and then splits it at w,
  // so such intermediate edges can exist by now.
  CheckLegacyError(k, Insertion::RemoveUnusedSplitEdges(k));
  return true;
}

}  // namespace kyt::surface::InsertionENR
