// The plain surface recovery driver: passes, steps, the state machine and the end of a
// pass.
#include "surface/insertion/driver/surface_recovery.hpp"

#include <cmath>
#include <cstdint>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/diagnostics/recovery_messages.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/user_params.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/driver/recovery_states.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"
#include "surface/insertion/plain/steiner_points.hpp"
#include "surface/insertion/reports/surface_messages.hpp"

namespace kyt::surface {

namespace {

using Insertion::RecoveryState;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

constexpr const char* kBlanks21 = "                     ";
constexpr const char* kBlanks20 = "                    ";

bool VerbosityMaximal(const Kernel& k) { return k.params.GetVerbose() == kernel::kVerboseMaximal; }

int LiveSteinerCount(const Kernel& k) { return KernelMesh::CountVerticesOfKind(k, kernel::kKindFreePoint); }

MissingCounts CountsOf(const Insertion::Context& c) {
  MissingCounts n;
  n.edges = Insertion::MissingEdgeCount(c);
  n.triangles = Insertion::MissingTriangleCount(c);
  n.all = n.edges + n.triangles;
  return n;
}

// The successor when the state chose none.
RecoveryState Successor(RecoveryState lastSpecial, int missing, int iteration) {
  // Up to 100000 missing entities, or from iteration 11 on, the special states follow the order
  // 11, 8, 9, 10, 12. The count is the one left after the state that just ran, so a pass can
  // change branch midway.
  if (missing < 100001 || iteration > 10) {
    switch (lastSpecial) {
      case RecoveryState::kOptimiseMissingEntityVertices: return RecoveryState::kSteinerPairs;
      case RecoveryState::kSteinerPairs: return RecoveryState::kSteinerBallOptimisation;
      case RecoveryState::kSteinerBallOptimisation: return RecoveryState::kRemoveSteinerVertices;
      case RecoveryState::kRemoveSteinerVertices: return RecoveryState::kIterationChange;
      default: return RecoveryState::kOptimiseMissingEntityVertices;  // none yet, or 12
    }
  }
  // The short cycle for large problems: with 150000 missing in iteration 3 the step after state 7
  // is state 10, and after the next round of entity passes state 12. The same count in iteration
  // 11 takes the long order above.
  return lastSpecial == RecoveryState::kRemoveSteinerVertices ? RecoveryState::kIterationChange
                                                              : RecoveryState::kRemoveSteinerVertices;
}

// A pass from its first line to the start of its end: 0, or the first failing code.
// `recovered` is set when a step found nothing missing.
int RunPass(Kernel& k, Insertion::Context& c, Insertion::PassState& pass, bool* recovered) {
  kernel::MeshStore& m = k.mesh;
  kernel::LogLine(k, 1, "  Surface recovery : ", m.edgeCount, " edges and ", m.triangleCount, " faces to enforce");
  // Clears the marks left by an earlier pass, since a flagged entity is skipped by the entity
  // passes and would otherwise never be tried again. The counters are zeroed with the flags
  // because the two must agree. These loops index the raw arrays from 0, while the accessors take
  // ids from 1.
  for (int t = 0; t < m.triangleCount; ++t) m.triangleFlags[t] &= static_cast<std::uint8_t>(~kernel::kTriangleIntersecting);
  for (int e = 0; e < m.edgeCount; ++e) m.edgeFlags[e] &= static_cast<std::uint8_t>(~kernel::kEdgeIntersecting);
  m.intersectingEdgeCount = 0;
  m.intersectingTriangleCount = 0;
  *recovered = false;

  // A reference into the pass, because RecoverSurface logs the iteration after this function has
  // returned.
  int& iteration = pass.iteration;
  iteration = 0;
  int steps = 0;
  // The last of states 8 to 12 that ran. It survives the entity passes in between, which is how
  // Successor knows how far the iteration has come.
  RecoveryState lastSpecial = RecoveryState::kNone;
  pass.settings.cycle = 0;
  const Insertion::RecoveryCaps caps =
      Insertion::RecoveryCapsFor(m.options.surfaceInsertionEffort, pass.secondPass, pass.enforceResolution);

  RecoveryState previous = RecoveryState::kNone;
  // Starting with the iteration change gives the pass its parameters and settings before any state
  // that reads them.
  RecoveryState next = RecoveryState::kIterationChange;
  for (;;) {
    ++steps;
    if (previous >= RecoveryState::kSteinerPairs && previous <= RecoveryState::kIterationChange) lastSpecial = previous;
    const RecoveryState state = next;
    // Cleared so that a state which names no successor can be recognised after the switch.
    next = RecoveryState::kNone;

    KYT_CHECK(KernelMesh::CompressTetrahedraIfNeeded(k));
    KYT_CHECK(Insertion::CompressVertices(k, c));
    // An empty list alone does not end the pass. The missing entities are collected again from the
    // mesh, and only if that finds none either is the surface recovered.
    if (CountsOf(c).all == 0) {
      EntitySet::CollectMissing(c.missing);
      if (CountsOf(c).all == 0) {
        *recovered = true;
        return kOk;
      }
    } else {
      // Entries remain, so the removed ones are just dropped from the lists; a full collection is
      // not made here.
      EntitySet::CompactEdges(c.missing);
      EntitySet::CompactTriangles(c.missing);
    }
    kernel::CheckInterruption(k);
    // Runs before the counts are logged and before the state, so triangles next to an edge flagged
    // in the previous step are already skipped in this one.
    Insertion::MarkUnrecoverableTriangles(k, c);

    const MissingCounts missing = CountsOf(c);
    LogRecoveryIteration(k, 1, "  Surface recovery (iteration ", steps, ", ", static_cast<int>(state), ", ", iteration,
                         "): ", missing.edges, " missing edges and ", missing.triangles, " missing faces");
    if (k.params.IsDebug() && VerbosityMaximal(k)) {
      kernel::LogLine(k, 2, "     missing surface area ratio :", Insertion::MissingSurfaceAreaRatio(k, c));
    }
    if (Insertion::SurfaceIntersects(k)) {
      kernel::LogLine(k, 1, kBlanks21, m.intersectingEdgeCount, " intersecting edges and ",
                      m.intersectingTriangleCount, " intersecting faces");
    }
    if (VerbosityMaximal(k)) kernel::LogLine(k, 2, kBlanks21, LiveSteinerCount(k), " steiner vertices");
    KernelMesh::PrintOperationCounts(k, 2);

    switch (state) {
      case RecoveryState::kIterationChange:
        // Tested before the increment: a cap of 11 lets iterations 1 to 12 run. Returning kOk with
        // the flag still false tells RecoverSurface that the pass ended with work left.
        if (iteration > caps.cap) return kOk;
        ++iteration;
        // Tested after the increment: with a cut-off of 11 a surface that intersects itself gets
        // iterations 1 to 11, and `iteration` reads 12 on return.
        if (Insertion::SurfaceIntersects(k) && iteration > caps.intersectionCutOff) return kOk;
        Insertion::ChangeRecoveryParameters(k, pass.params, pass.settings, iteration, pass.secondPass, missing);
        next = RecoveryState::kMemoryProbe;
        break;
      case RecoveryState::kMemoryProbe:
        Insertion::ProbeMemory(k);
        next = RecoveryState::kEnforceEdges;
        break;
      case RecoveryState::kSteinerPairs:
        KYT_CHECK(Insertion::RunSteinerPairs(k, c, pass));
        // States 8, 9 and 10 change the mesh and therefore always hand back to state 2 for another
        // round of entity passes.
        next = RecoveryState::kEnforceEdges;
        break;
      case RecoveryState::kSteinerBallOptimisation:
        KYT_CHECK(Insertion::RunSteinerBallOptimisation(k, c, pass));
        next = RecoveryState::kEnforceEdges;
        break;
      case RecoveryState::kRemoveSteinerVertices:
        KYT_CHECK(Insertion::RemoveSteinerVertices(k, &pass.params, c));
        next = RecoveryState::kEnforceEdges;
        break;
      case RecoveryState::kOptimiseMissingEntityVertices: {
        int count = 0;
        KYT_CHECK(Insertion::OptimiseMissingEntityVertices(k, &pass.params, c, &count));
        // A positive count goes back to the entity passes; with zero the choice is left to
        // Successor.
        if (count > 0) next = RecoveryState::kEnforceEdges;
        break;
      }
      default: {  // 2 to 7
        KYT_CHECK(Insertion::RunEntityPass(k, c, pass, state));
        // Chains 2 to 7 in order. State 7 names nobody, so Successor picks the special state that
        // follows; state 3 overrides this choice just below.
        if (state <= RecoveryState::kRecoverEdges) next = static_cast<RecoveryState>(static_cast<int>(state) + 1);
        // Without a try the ratio reads 0: only edges missing cannot loop 2 <-> 3.
        if (state == RecoveryState::kEnforceTriangles) {
          const double ratio = pass.tries > 0 ? static_cast<double>(pass.successes) / pass.tries : 0.0;
          // States 2 and 3 repeat as long as the triangles go in well enough: 30 successes in 200
          // tries give 0.15, which returns to state 2 under a threshold of 0.1 and moves on to
          // state 4 under 0.2.
          next = ratio >= pass.settings.successThreshold ? RecoveryState::kEnforceEdges
                                                         : RecoveryState::kEnforceEdgesRepairing;
        }
        // A success implies a try, so the division in the log line has a non-zero divisor.
        if (pass.successes > 0 && VerbosityMaximal(k)) {
          kernel::LogLine(k, 2, "  Surface recovery (iteration ", steps, ", ", static_cast<int>(state), ", ", iteration,
                          ") : ", pass.successes, " entities recovered with a recovery ratio of ",
                          static_cast<double>(pass.successes) / pass.tries, " (", pass.tries, ")");
        }
        break;
      }
    }
    if (next == RecoveryState::kNone) next = Successor(lastSpecial, CountsOf(c).all, iteration);
    previous = state;
  }
}

}  // namespace

Insertion::RecoveryCaps Insertion::RecoveryCapsFor(int effort, bool secondPass, bool enforceResolution) {
  struct Row {
    int first, secondOff, secondOn, cutOff;
  };
  static constexpr Row kRows[5] = {
      {11, 3, 3, 11}, {111, 3, 3, 11}, {1111, 7, 21, 21}, {2111, 21, 101, 21}, {3111, 1111, 11111, 21}};
  // Effort 7, for example, reads the row of effort 2: cap 1111 in the first pass, then 7 or, with
  // resolution enforced, 21 in the second. The cut-off of 21 holds for both passes.
  const Row& row = kRows[effort >= 0 && effort <= 4 ? effort : 2];
  RecoveryCaps caps;
  caps.cap = !secondPass ? row.first : enforceResolution ? row.secondOn : row.secondOff;
  caps.intersectionCutOff = row.cutOff;
  return caps;
}

int Insertion::CompressVertices(Kernel& k, Context&) { return CompressVertices(k); }

int Insertion::CompressVertices(Kernel& k) {
  kernel::CompressionOutput out;
  // The code is kept until the map is freed, so the map is released on failure too. As the map is
  // dropped, a caller cannot translate vertex ids it held before the call and must read them
  // again.
  const int rc = KernelMesh::CompressVerticesWithMap(k, &out);
  kernel::FreeCompressionMap(out);
  return rc;
}

double Insertion::MissingSurfaceAreaRatio(Kernel& k, Context& c) { return MissingSurfaceAreaRatio(k, c.missing); }

double Insertion::MissingSurfaceAreaRatio(Kernel& k, EntitySet& listed) {
  const kernel::MeshStore& m = k.mesh;
  double total = 0.0;
  double missing = 0.0;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (IsTriangleDeleted(m, t)) continue;
    const int* tv = TriangleVertices(m, t);
    const double* a = VertexPoint(m, tv[0]);
    const double* b = VertexPoint(m, tv[1]);
    const double* d = VertexPoint(m, tv[2]);
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    // The cross product of two sides; half its length is the area. For the corners (0,0,0),
    // (1,0,0) and (0,1,0) it is (0,0,1), giving 0.5.
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double area = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    total += area;
    if (EntitySet::FindTriangle(listed, t) != 0) missing += area;
  }
  // An empty or fully degenerate surface counts as entirely missing. The comparison is also false
  // for a NaN total, which then gives 1.0 as well.
  return total > 0.0 ? missing / total : 1.0;
}

int Insertion::RecoverSurface(Kernel& k, Context& c, bool* recovered) {
  if (recovered == nullptr) return kFailed;
  *recovered = false;
  kernel::MeshStore& m = k.mesh;
  PassState pass;
  pass.enforceResolution = m.options.enforceNumericalResolution != 0;
  for (;;) {
    KYT_CHECK(RunPass(k, c, pass, recovered));

    // The end of the pass.
    if (!*recovered) {
      // A pass that ran into its cap may have recovered the last entities in its final steps, so
      // the mesh is examined once more before the pass counts as failed.
      EntitySet::CollectMissing(c.missing);
      *recovered = CountsOf(c).all == 0;
    }
    const MissingCounts missing = CountsOf(c);
    kernel::LogLine(k, 1, "  Surface recovery : ", missing.edges, " / ", m.edgeCount - m.deletedEdgeCount,
                    " missing edges and ", missing.triangles, " / ", m.triangleCount - m.deletedTriangleCount,
                    " missing faces");
    if (!pass.secondPass) {
      kernel::LogLine(k, 1, kBlanks20, m.intersectingEdgeCount, " intersecting edges and ",
                      m.intersectingTriangleCount, " intersecting faces");
    }
    if (*recovered) {
      // Replaces the value the last iteration left behind. This closing removal runs only once
      // everything is recovered.
      pass.params.steinerVertexProbability = 1.0;
      KYT_CHECK(RemoveSteinerVertices(k, &pass.params, c));
    }
    KernelMesh::PrintOperationCounts(k, 2);
    // Unconditional, unlike the compression at the start of each step.
    KYT_CHECK(KernelMesh::CompressTetrahedra(k));
    KYT_CHECK(CompressVertices(k, c));
    kernel::LogLine(k, 1, "  Surface recovery : ", LiveSteinerCount(k), " steiner vertices remain");

    if (*recovered) {
      kernel::LogLine(k, 1, "  Surface recovery complexity (high level iterations) : ", pass.iteration);
      break;
    }
    const bool resilient = m.options.resilientInsertion != 0;
    if (resilient && !pass.secondPass) {
      // The second pass starts from the template again, so nothing that the iterations of the
      // first one changed in the parameters carries over.
      pass.params = kRecoveryParamsTemplate;
      pass.params.resilientRound = 1;
      pass.secondPass = true;
      KYT_CHECK(KernelMesh::CompressTriangles(k));
      KYT_CHECK(KernelMesh::CompressEdges(k));
      // The lists refer to triangles and edges by id, so they are built only after both
      // compressions have moved those ids. The missing set is collected last for the same reason.
      KYT_CHECK(KernelMesh::BuildEdgeTriangleLists(k));
      KYT_CHECK(KernelMesh::BuildVertexEdgeLists(k));
      // Logged here because RunPass resets both counters as soon as the second pass starts.
      if (Insertion::SurfaceIntersects(k)) {
        kernel::LogLine(k, 1, "Detected ", m.intersectingEdgeCount, " edges and ", m.intersectingTriangleCount,
                        " faces involved in surface intersections");
      }
      EntitySet::CollectMissing(c.missing);
      continue;
    }
    kernel::LogLine(k, 1, "  Missing surface area ratio :", MissingSurfaceAreaRatio(k, c));
    if (!resilient) {
      // Without resilient insertion the missing entities are raised as an error, yet the return
      // code is kOk; callers have to read `recovered`. After a resilient second pass the same
      // situation is only a warning.
      RaiseMessageWithPid(k, kMissingEntitiesCode, kernel::Severity::Error, kMissingEntitiesText, missing.all);
      return kOk;
    }
    RaiseMessageWithPid(k, kMissingEntitiesCode, kernel::Severity::Warning, kSomeEntitiesMissingText, missing.all);
    break;
  }
  // Reached after a full recovery and after a resilient second pass that left entities missing.
  return Insertion::RemoveUnusedSplitEdges(k);
}

}  // namespace kyt::surface
