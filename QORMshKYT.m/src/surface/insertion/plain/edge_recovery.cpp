// The frame of the edge recovery: the start, the walk over the segments, the path
// shortening, the result with the chain replacement, and the diagnostics. One step of the
// walk is in edge_recovery_step.cpp.
#include "surface/insertion/plain/edge_recovery.hpp"

#include <atomic>
#include <cmath>
#include <new>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/composite_records.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/containers/id_list.hpp"
#include "surface/insertion/plain/edge_recovery_walk.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"
#include "surface/insertion/plain/steiner_vertex_removal.hpp"
#include "surface/insertion/reports/recovery_log_lines.hpp"

namespace kyt::surface {

namespace {

// Kept per thread, so a probe installed on one thread is not seen by a walk on another. The call
// counter below is atomic instead because it is shared by every thread.
thread_local Insertion::EdgeRecoveryProbe* gProbe = nullptr;
std::atomic<int> gResolutionCalls{0};

using kernel::IntList;
using kernel::Kernel;
using kernel::KernelMesh::VertexKind;

constexpr int kBudget = 11111;
constexpr int kShorteningRounds = 111;

// Gives e and the kernel edge h one topological edge: the composite of both records.
void ShareTopoEdge(Kernel& k, int h, int e) {
  if (h == e) return;
  // The merge comes first, so that the handle read back from h for e is the merged one.
  kernel::KernelMesh::MergeEdgeTopoEdges(k, h, e);
  kernel::KernelMesh::SetEdgeTopoEdge(k, e, kernel::KernelMesh::GetEdgeTopoEdge(k, h));
}

}  // namespace

namespace Insertion {

// Only the pointer is stored: the probe must outlive the calls made while it is installed, and a
// null pointer switches the recording off.
void SetEdgeRecoveryProbe(EdgeRecoveryProbe* probe) { gProbe = probe; }

EdgeRecoveryProbe* EdgeRecoveryWalk::Probe() { return gProbe; }

// The path, the targets and the other work containers belong to the context, not to the walk. Two
// walks running on one context would overwrite each other's path and targets.
EdgeRecoveryWalk::EdgeRecoveryWalk(Kernel& kernel, const int* edge, const RecoveryParams& params, Context& context)
    : k(kernel),
      p(params),
      c(context),
      a(edge[0]),
      b(edge[1]),
      path(context.edgeWorkLists[0]),
      targets(context.edgeWorkLists[1]),
      initial(context.edgeWorkLists[2]),
      candidates(context.edgeWorkLists[3]),
      set(context.vertexTable),
      ball(context.ballLists.lists),
      ball2(context.workLists2.lists),
      shell(context.shell1),
      map(context.cavityMap1) {
  second = p.resilientRound == 1;
  res = k.mesh.options.numericalResolution;
  tol0 = 0.001 * res;
  tol = tol0;
  budget = kBudget;
  // A probe budget of 0 counts as set. The resolution step then builds no ball, so a segment that
  // is neither recorded as split nor present is given up.
  if (EdgeRecoveryProbe* probe = Probe(); probe != nullptr && probe->startBudget >= 0) budget = probe->startBudget;
  steinerCap = second ? 1111 : 111;
  splitOptions.volumeFloor = 1e-8;
  splitOptions.minRing = 3;
  splitOptions.maxRing = 2147483647;
  splitOptions.flags = kernel::kShellRefuseWorkSetEdge;
  moveOptions = p.ballOptions;
  // Clears the flag in the walk's own copy only; p.ballOptions keeps it.
  moveOptions.options &= ~kernel::kBallRefuseWorkSetCentre;
}

EdgeRecoveryWalk::EdgeRecoveryWalk(Kernel& kernel, const int* edge, int secondPass, Context& context)
    : EdgeRecoveryWalk(kernel, edge, kRecoveryParamsTemplate, context) {
  resolution = true;
  // The delegated constructor has already set `second` from the template parameters, so the pass
  // asked for must be written after it.
  second = secondPass != 0;
  // Both limits are kept squared because the step compares them with squared distances. With res =
  // 1, near2 is about 4.000004 and close2 about 1.000002.
  const double near = 2.000001 * res, close = 1.000001 * res;
  near2 = near * near;
  close2 = close * close;
}

const double* EdgeRecoveryWalk::X(int v) const { return VertexPoint(k.mesh, v); }

bool EdgeRecoveryWalk::IsSurface(int v) const { return VertexKind(k, v) == kernel::kKindSurface; }

bool EdgeRecoveryWalk::InSet(int v) const { return kernel::KeyTable1::Find(set, &v) != 0; }

int EdgeRecoveryWalk::AddToSet(int v) { return kernel::KeyTable1::FindOrInsert(set, &v) == 0 ? kNoMemory : kOk; }

int EdgeRecoveryWalk::Present(int s, int t, bool* present) {
  int tet = 0;
  // Presence is read from the tetrahedron handle: 0 means that the query found none around (s, t).
  // An edge record alone, as FindEdgeByIds returns it, does not make an edge present.
  const int rc = kernel::KernelMesh::CollectEdgeShell(k, s, t, 0, &tet);
  *present = tet != 0;
  return rc;
}

// Puts a newly found vertex v after s on the path without touching the targets, so the next step
// runs from v toward the same t. The table entry is what InSet later uses to refuse v a second
// time.
int EdgeRecoveryWalk::AppendPath(int s, int v) {
  if (IntList::Append(path, v) == 0) return kNoMemory;
  KYT_CHECK(AddToSet(v));
  KYT_CHECK(kernel::KernelMesh::AddWorkSetVertex(k, v));
  return kernel::KernelMesh::AddWorkSetEdgeIds(k, s, v);
}

int EdgeRecoveryWalk::SpareVertex(const double* x, int* v) {
  // The vertex is appended on first need; later requests only move it, so refused insertions do
  // not pile up vertices. Once it has gone into the mesh `spare` has to be 0, because ReleaseSpare
  // retires whatever id is still held here.
  if (spare == 0) {
    spare = kernel::KernelMesh::AppendVertex(k, kernel::kKindFreePoint);
    if (spare == 0) return kNoMemory;
  }
  double* y = VertexPoint(k.mesh, spare);
  for (int i = 0; i < 3; ++i) y[i] = x[i];
  *v = spare;
  return 0;
}

void EdgeRecoveryWalk::ReleaseSpare() {
  if (spare != 0) kernel::KernelMesh::RetireVertex(k, spare);
  spare = 0;
}

// Moves the top target to the end of the path. With path (a) and targets (b, m), reaching m gives
// path (a, m) and targets (b), so the next segment runs from m to b.
int EdgeRecoveryWalk::ReachSegment(int s, int t) {
  KYT_CHECK(kernel::KernelMesh::AddWorkSetEdgeIds(k, s, t));
  if (IntList::Append(path, t) == 0) return kNoMemory;
  --targets->count;
  return 0;
}

int EdgeRecoveryWalk::GiveUpSegment(int s, int t) {
  ++givenUp;
  if (EdgeRecoveryProbe* probe = Probe()) ++probe->givenUp;
  if (debug) LogEmssi(k, 2, "emssi : ", givenUp, " ", std::sqrt(kernel::SquaredDistance3(X(t), X(s))));
  // The path takes t although (s, t) is not a mesh edge, so the chain now has a gap. That is why
  // Shorten and Finish look at givenUp before they rely on the chain.
  return ReachSegment(s, t);
}

int EdgeRecoveryWalk::Start(int* result, bool* replaced) {
  *result = 0;
  *replaced = false;
  // e stays 0 when the pair has no edge record. The walk still runs, but Finish then cannot
  // replace the edge by a chain.
  e = kernel::KernelMesh::FindEdgeByIds(k, a, b);
  // This test stands before the clearing below, so a call for an edge already split leaves the
  // work sets and lists as they were.
  if (e != 0 && kernel::KernelMesh::GetEdgeSplitVertex(k, e) != 0) {
    *result = 1;
    *replaced = true;
    return 0;
  }
  debug = k.params.IsDebug();
  kernel::KernelMesh::ClearWorkSets(k);
  IntList::Clear(path);
  IntList::Clear(targets);
  kernel::KeyTable1::Clear(set);
  // These two tables remember the edges and faces already swapped by the resolution step. Entries
  // left from another call would forbid swaps that this call has not yet made.
  if (resolution) {
    kernel::KeyTable2::Clear(c.edgeTable2);
    kernel::KeyTable3::Clear(c.triangleTable1);
  }
  if (IntList::Append(path, a) == 0 || IntList::Append(targets, b) == 0) return kNoMemory;
  KYT_CHECK(AddToSet(a));
  KYT_CHECK(AddToSet(b));
  KYT_CHECK(kernel::KernelMesh::AddWorkSetVertex(k, a));
  KYT_CHECK(kernel::KernelMesh::AddWorkSetVertex(k, b));
  if (EdgeRecoveryProbe* probe = Probe()) {
    // The starting budget is the caller's input, so it is carried over the reset of the read-outs.
    const int startBudget = probe->startBudget;
    *probe = EdgeRecoveryProbe{};
    probe->startBudget = startBudget;
    probe->startTolerance = tol0;
  }
  return 0;
}

int EdgeRecoveryWalk::Walk(bool* stopped) {
  *stopped = false;
  while (targets->count > 0) {
    // IntList counts from 1, so the entry at `count` is the last one: the current end of the path
    // and the top of the target stack.
    const int s = IntList::At(path, path->count);
    const int t = IntList::At(targets, targets->count);
    // Reset on each pass of the loop, also after kContinue, so a tolerance raised inside one step
    // does not carry over to the next.
    tol = tol0;
    escalations = 0;
    ++segment;
    StepOutcome outcome = StepOutcome::kContinue;
    KYT_CHECK(resolution ? ResolutionStep(s, t, &outcome) : Step(s, t, &outcome));
    switch (outcome) {
      case StepOutcome::kReached:
        if (EdgeRecoveryProbe* probe = Probe()) ++probe->segments;
        KYT_CHECK(ReachSegment(s, t));
        break;
      case StepOutcome::kGivenUp:
        if (EdgeRecoveryProbe* probe = Probe()) ++probe->segments;
        KYT_CHECK(GiveUpSegment(s, t));
        break;
      case StepOutcome::kContinue:
        // Undoes the increment made before the step. If segment 3 continues, the counter falls to
        // 2 and the next pass makes it 3 again.
        --segment;  // the same segment goes on with a new s or t
        break;
      case StepOutcome::kStop:
        *stopped = true;
        // stopCode may be 0 for a reported intersection; Run then sees `stopped` and leaves the
        // result at 0.
        return stopCode;
    }
  }
  return 0;
}

// Copies the path into a linked list, where inner vertices can be taken out, and sweeps over it. A
// free vertex v between u and x goes when (u, x) is an edge or can be made one by removing v.
// Surface vertices are never taken out, so surfaceCount is the lower limit of chainCount.
int EdgeRecoveryWalk::Shorten() {
  IdList& chain = c.edgeChain;
  while (chain.head != 0) IdList::Remove(chain, chain.head);
  chainCount = 0;
  surfaceCount = 0;
  for (int i = 1; i <= path->count; ++i) {
    const int v = IntList::At(path, i);
    if (IdList::Append(chain, v) == 0) return kNoMemory;
    ++chainCount;
    if (IsSurface(v)) ++surfaceCount;
  }
  // Sweeps run from 5 to 111 in a plain first pass without given-up segments, 3 to 21 at numerical
  // resolution or after a give-up in the first pass, and 2 to 21 in the plain second pass.
  int minSweeps = 5, maxSweeps = 111;
  if (second || resolution) {
    minSweeps = resolution ? 3 : 2;
    maxSweeps = 21;
  } else if (givenUp > 0) {
    minSweeps = 3;
    maxSweeps = 21;
  }
  for (int sweeps = 0;;) {
    int maxSplits = 0;
    // The first sweep allows no splits, so the cheap removals are tried first. Later sweeps allow
    // 1 after a give-up, else 11 in the second pass and 31 in the first.
    if (sweeps > 0) maxSplits = givenUp > 0 ? 1 : (second ? 11 : 31);
    if (EdgeRecoveryProbe* probe = Probe()) probe->sweepSplits.push_back(maxSplits);
    int removed = 0;
    IdCursor cursor{&chain, 0, kernel::KernelMesh::RandomAccept(k, 0.5) != 0 ? 1 : 0};
    // The first advance lands on an end of the chain and the second steps past it. The loop stops
    // when no entry follows, so both ends stay. A chain of two entries gives no pass through the
    // loop.
    cursor.slot = IdCursor::NextIndex(cursor);
    if (cursor.slot != 0) cursor.slot = IdCursor::NextIndex(cursor);
    while (cursor.slot != 0 && IdCursor::NextIndex(cursor) != 0) {
      const int v = IdCursor::Value(cursor);
      const int u = IdCursor::PrevValue(cursor);
      const int x = IdCursor::NextValue(cursor);
      if (!IsSurface(v)) {
        bool joined = false;
        // When u and x are already joined, v only leaves the chain; it is not removed from the
        // mesh.
        KYT_CHECK(Present(u, x, &joined));
        if (!joined) {
          const int pair[2] = {x, u};
          int out = 0;
          if (resolution) {
            KYT_CHECK(RemoveSteinerVertexWithResolution(k, v, pair, 2, nullptr, 1, 1, maxSplits, kShorteningRounds, c,
                                                        &out));
          } else {
            KYT_CHECK(RemoveSteinerVertex(k, v, pair, 2, nullptr, 1, 1, maxSplits, kShorteningRounds, &p, c, &out));
          }
          // Any non-zero out means that v has left the mesh (the removal retired it).
          if (out == 0) KYT_CHECK(Present(u, x, &joined));
          if (out != 0) joined = true;
        }
        if (joined) {
          IdCursor::RemoveCurrent(cursor);
          --chainCount;
          KYT_CHECK(kernel::KernelMesh::AddWorkSetEdgeIds(k, u, x));
          ++removed;
        }
      }
      cursor.slot = IdCursor::NextIndex(cursor);
    }
    ++sweeps;
    // Ends as soon as only surface vertices are left, even before minSweeps is reached.
    if (sweeps >= maxSweeps || chainCount <= surfaceCount) break;
    // A sweep without a removal ends the work only after minSweeps, since later sweeps may use
    // splits that the first did not.
    if (sweeps >= minSweeps && removed == 0) break;
  }
  return 0;
}

// Cuts the edge at one chain vertex after another; `piece` is the part still to be cut, from u to
// b. For the chain a, v1, v2, b it splits (a, b) into (a, v1) and (v1, b), then (v1, b) into (v1,
// v2) and (v2, b), and stops at b.
int EdgeRecoveryWalk::ReplaceByChain() {
  const IdList& chain = c.edgeChain;
  const double tol02 = tol0 * tol0;
  int u = a, piece = e;
  for (int slot = chain.head != 0 ? chain.Next(chain.head) : 0; slot != 0; slot = chain.Next(slot)) {
    const int v = chain.Value(slot);
    if (v == b) break;
    bool joined = false;
    KYT_CHECK(Present(u, b, &joined));
    // The rest from u to b is already a mesh edge, so the remaining chain vertices are not needed
    // as cuts.
    if (joined) {
      ShareTopoEdge(k, piece, e);
      break;
    }
    if (debug) {
      const double d2 = kernel::SquaredDistance3(X(b), X(v));
      if (d2 < tol02) {
        if (!IsSurface(v)) LogShortEdge(k, 2, "shorte : ", v, " ", b, " ", d2);
        LogShortEdge(k, 2, "shorte2 : ", v, " ", b, " ", d2);
      }
    }
    // Has to come before the halves are looked up or created, because they are edges between
    // surface vertices.
    MakeSurfaceVertex(k, v);
    if (const int m = kernel::KernelMesh::GetEdgeSplitVertex(k, piece); m != 0) {
      if (resolution) {
        kernel::KernelMesh::LogTextIntTextIntText2(k, 2, "replacing edge non-compatiblity (",
                                                   kernel::KernelMesh::CountVertexEdges(k, m), ", ", InSet(m) ? 1 : 0,
                                                   ")");
      } else {
        kernel::Log(k, 2, "replacing edge non-compatiblity");
      }
      // The old split record of this piece is cleared before RecordEdgeSplit writes the new one.
      KYT_CHECK(kernel::KernelMesh::ClearEdgeSplit(k, piece));
    }
    int halves[2] = {0, 0};
    const int ends[2][2] = {{u, v}, {v, b}};
    for (int h = 0; h < 2; ++h) {
      // Both ends are surface vertices by now.
      halves[h] = kernel::KernelMesh::FindEdgeByIds(k, ends[h][0], ends[h][1]);
      if (halves[h] != 0) {
        // A half that already exists as an edge keeps its own record and is tied to e through the
        // shared topological edge; only a newly made half copies the attributes of e.
        ShareTopoEdge(k, halves[h], e);
        continue;
      }
      KYT_CHECK(kernel::KernelMesh::NewEdgeFromIds(k, ends[h][0], ends[h][1], &halves[h]));
      KYT_CHECK(kernel::KernelMesh::CopyEdgeAttributes(k, e, halves[h]));
    }
    KYT_CHECK(kernel::KernelMesh::RecordEdgeSplit(k, piece, v));
    piece = halves[1];
    u = v;
  }
  return 0;
}

int EdgeRecoveryWalk::Finish(int* result) {
  bool ab = false;
  // Tested first because a chain with a gap proves nothing: after a give-up only the presence of
  // (a, b) itself counts, and no replacement is made.
  if (givenUp > 0) {
    // Without a give-up, a chain of just two surface vertices means that a and b are joined, so
    // the presence query is skipped.
    KYT_CHECK(Present(a, b, &ab));
    *result = ab ? 1 : 0;
  } else if (chainCount == 2 && IsSurface(a) && IsSurface(b)) {
    *result = 1;
  } else if (!second || e == 0) {
    // Here the chain may still hold inner vertices. Without a second pass or an edge record it
    // cannot stand for the edge, so only direct presence counts.
    KYT_CHECK(Present(a, b, &ab));
    *result = ab ? 1 : 0;
  } else {
    KYT_CHECK(ReplaceByChain());
    *result = 1;
  }
  if (debug && kernel::LogLevelPasses(k, 2)) {
    bool onlySurface = true;
    const IdList& chain = c.edgeChain;
    for (int slot = chain.head; slot != 0; slot = chain.Next(slot)) onlySurface = onlySurface && IsSurface(chain.Value(slot));
    const double length = std::sqrt(kernel::SquaredDistance3(X(a), X(b)));
    if (resolution) {
      kernel::LogLine(k, 2, "sespl ", *result, "  - ", givenUp == 0, " ", onlySurface, " :  ", a, " ", b, " (", length,
                      "): ", givenUp, " | ", chainCount, " / ", path->count, " (", surfaceCount, ")", givenUp);
    } else {
      kernel::LogLine(k, 2, "sespl ", *result, "  - ", givenUp == 0, " ", onlySurface, " :  ", a, " ", b, " (",
                      length, "): ", givenUp, " | ", chainCount, " / ", path->count, " (", surfaceCount, ")");
    }
  }
  return 0;
}

int EdgeRecoveryWalk::Run(int* result) {
  bool stopped = false;
  KYT_CHECK(Walk(&stopped));
  if (stopped) return 0;
  // The single segment was given up and nothing was inserted, so there is no inner vertex to
  // remove and the result stays 0.
  if (givenUp > 0 && path->count == 2) return 0;
  KYT_CHECK(Shorten());
  return Finish(result);
}

}  // namespace Insertion

namespace {

// Start and run of one walk; the spare vertex released on every way out.
int RunWalk(Insertion::EdgeRecoveryWalk& walk, int* result) {
  int rc = 0;
  try {
    bool replaced = false;
    rc = walk.Start(result, &replaced);
    if (replaced) return 0;  // an earlier call replaced the edge by its chain: nothing touched
    if (rc == 0) rc = walk.Run(result);
  } catch (const Insertion::WalkOutOfMemory&) {
    // This handler stands before the one for std::bad_alloc, so that this exception reaches the
    // caller instead of becoming kNoMemory.
    walk.ReleaseSpare();
    throw;
  } catch (const std::bad_alloc&) {
    // A growing list of the context or a topological record that could not be made.
    rc = kNoMemory;
  } catch (...) {
    walk.ReleaseSpare();
    throw;
  }
  walk.ReleaseSpare();
  // A failure after the result was written must not leave a 1 behind.
  if (rc != 0) *result = 0;
  return rc;
}

}  // namespace

int Insertion::ResolutionEdgeRecoveryCalls() { return gResolutionCalls.load(); }

int Insertion::RecoverEdgeWithResolution(Kernel& k, const int* edge, int secondPass, Context& context, int* result) {
  if (edge == nullptr || result == nullptr) return kFailed;
  // Counted after the null checks, so refused calls are left out.
  ++gResolutionCalls;
  *result = 0;
  EdgeRecoveryWalk walk(k, edge, secondPass, context);
  return RunWalk(walk, result);
}

int Insertion::RecoverEdge(Kernel& k, const int* edge, const RecoveryParams* params, Context& context, int* result) {
  if (edge == nullptr || params == nullptr || result == nullptr) return kFailed;
  *result = 0;
  EdgeRecoveryWalk walk(k, edge, *params, context);
  return RunWalk(walk, result);
}

}  // namespace kyt::surface
