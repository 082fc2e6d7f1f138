/*
 * Shortens the border between gap and other triangles by a randomised local search. Each pass of
 * OptimizeGapBoundary walks the working edge set and tries vertex or edge moves, which flip
 * triangles, change the working classes and edge bits together and book the saved length in
 * accumulatedGain. Commit copies a working state with positive gain over the committed one, and
 * Restart copies the other way. Edge bits and classes must stay in step, because the edge moves
 * take their lengths from the bits. ResetIsolatedPotentialGaps works apart from that state, on the
 * wrap context's own classes.
 */
#include "surface/wrapping/gap_boundary_optimizer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <sstream>
#include <vector>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/user_params.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "surface/wrapping/wrap_step_support.hpp"

namespace kyt::kernel::NewWrap {
namespace {

using FC = WrapTriangleClass::Code;
using WrapSteps::SideEdge;

constexpr int kIterations = 6000;
// Passes allowed after the last one recorded as best: with best = 100 the search stops at it =
// 2101.
constexpr int kStallIterations = 2000;
// The pass counter has to exceed this, so the 72nd pass since it was last cleared forces a check.
constexpr int kCommitPeriod = 71;
constexpr int kRestartCycle = 31;
constexpr double kRestartChance = 0.01;
constexpr double kFlipOutChance = 0.6;
constexpr double kSignificantGain = 1e-12;
constexpr double kPlainWeight = 1.1;  // a boundary edge without a Gap triangle weighs more

bool IsGapClass(int c) { return c == FC::OptimizedGap || c == FC::Gap; }
bool IsNonGapSide(int c) { return c == FC::NotGap || c == FC::PotentiallyGap; }

// The working state's readers and writers, bounded by the context's arrays.
struct Working {
  // Both members are references, so the const methods still write the context's arrays, and counts
  // such as edgeCount are read live.
  GapBoundaryContext& c;
  const MeshStore& m;

  // Unclassified for no triangle (0) as past the array.
  int Class(int f) const { return f >= 1 ? WrapClassAt(c.workingTriangleClasses, c.triangleCapacity, f) : FC::Unclassified; }
  void SetClass(int f, int cls) const {
    if (c.workingTriangleClasses != nullptr && f >= 0 && f <= c.triangleCapacity) c.workingTriangleClasses[f] = cls;
  }
  bool InB(int e) const { return GapBoundaryContext::HasEdgeBit(c.workingGapEdges, e); }
  void SetB(int e, bool on) const {
    // Edge ids start at 1 and 32 of them share a word: edge 32 is in word 0, edge 33 in word 1. An
    // edge past the last word is dropped, not grown into.
    if (e >= 1 && static_cast<std::size_t>(e - 1) / 32 < c.workingGapEdges.size()) {
      GapBoundaryContext::SetEdgeBit(c.workingGapEdges, e, on);
    }
  }
  void Toggle(int e) const { SetB(e, !InB(e)); }
  double Length(int e) const {
    if (e < 1 || e > m.edgeCount) return 0.0;
    const int* ev = EdgeVertices(m, e);
    const double* a = VertexPoint(m, ev[0]);
    const double* b = VertexPoint(m, ev[1]);
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
  }
};

// The live triangles of edge e's list, in list order.
std::vector<int> LiveEdgeTriangles(const Kernel& k, int e) {
  std::vector<int> out;
  const int n = KernelMesh::CountEdgeTriangles(k, e);
  for (int i = 1; i <= n; ++i) {
    const int f = KernelMesh::GetEdgeTriangle(k, e, i);
    if (IsLiveTriangle(k.mesh, f)) out.push_back(f);
  }
  return out;
}

// Whether some side edge of triangle f has a live working-class Gap triangle in its list.
bool TouchesGap(const Kernel& k, const Working& w, int f) {
  const int* tv = TriangleVertices(k.mesh, f);
  for (int i = 0; i < 3; ++i) {
    const int e = SideEdge(k, tv, i);
    if (e == 0) continue;
    for (const int g : LiveEdgeTriangles(k, e)) {
      if (w.Class(g) == FC::Gap) return true;
    }
  }
  return false;
}

// Old and new boundary length of flipping a triangle across e whose two other edges are
// a and b: e leaves the boundary, a and b change sides.
struct FlipLengths {
  double oldLength, newLength;
};
// Example: L = 3, a of length 4 on the boundary, b of length 5 off it. Old is 3 + 4 = 7 and new is
// 5, a gain of 2.
FlipLengths Flip(const Working& w, double L, int a, int b) {
  const double la = w.Length(a), lb = w.Length(b);
  return FlipLengths{L + (w.InB(a) ? la : 0.0) + (w.InB(b) ? lb : 0.0),
                     (w.InB(a) ? 0.0 : la) + (w.InB(b) ? 0.0 : lb)};
}

double SummedLength(const Working& w, const std::vector<std::uint32_t>& bits) {
  double sum = 0.0;
  for (int e = 1; e <= w.m.edgeCount; ++e) {
    if (GapBoundaryContext::HasEdgeBit(bits, e)) sum += w.Length(e);
  }
  return sum;
}

void SendLine(Kernel& k, const std::ostringstream& out) { SendMessage(k, 0, Severity::Log, out.str()); }

}  // namespace

// Drops everything since the last commit. The objective stays as it is, since it describes the
// committed state.
void GapBoundaryContext::Restart() {
  accumulatedGain = 0.0;
  if (committedTriangleClasses != nullptr && workingTriangleClasses != nullptr && kernel != nullptr) {
    // Index 0 is copied too, hence last + 1 entries; the smaller of mesh count and capacity keeps
    // the copy inside the arrays.
    const int last = std::min(kernel->mesh.triangleCount, triangleCapacity);
    std::copy(committedTriangleClasses, committedTriangleClasses + last + 1, workingTriangleClasses);
  }
  workingGapEdges = committedGapEdges;
}

double GapBoundaryContext::Commit() {
  const double g = accumulatedGain;
  // A zero or negative balance is left to run on, so that later moves can still turn a perturbed
  // state into a gain.
  if (!(g > 0.0)) return 0.0;
  // The share of the old objective that was saved: a gain of 2 on 10 gives 0.2. A zero objective
  // gives 1 instead of a division by zero.
  const double relative = objective != 0.0 ? g / objective : 1.0;
  objective -= g;
  accumulatedGain = 0.0;
  if (committedTriangleClasses != nullptr && workingTriangleClasses != nullptr && kernel != nullptr) {
    const int last = std::min(kernel->mesh.triangleCount, triangleCapacity);
    std::copy(workingTriangleClasses, workingTriangleClasses + last + 1, committedTriangleClasses);
  }
  committedGapEdges = workingGapEdges;
  return relative;
}

bool AcceptLengthChange(GapBoundaryContext& context, double oldLength, double newLength, double perturbation) {
  if (oldLength > newLength) return true;
  // Equal lengths are refused here, so an unperturbed pass cannot flip a triangle back and forth
  // at no gain.
  if (perturbation == 0.0) return false;
  // With old 3 and new 4, d is 0.25 and the chance 0.5625. When both are zero d is 0 and the
  // chance 1, but a random number is still drawn.
  const double d = newLength > 0.0 ? (newLength - oldLength) / newLength : 0.0;
  return KernelMesh::RandomAccept(*context.kernel, (1.0 - d) * (1.0 - d)) != 0;
}

int GapBoundaryEdgeMove(GapBoundaryContext& context, int e, double perturbation, bool preferOut) {
  Kernel& k = *context.kernel;
  const Working w{context, k.mesh};
  int count = 0, tG = 0, tN = 0;
  // Whatever is not OptimizedGap or Gap lands in tN, Unclassified included. Two live triangles,
  // one on each side, are required; a rim or non-manifold edge is left alone.
  for (const int f : LiveEdgeTriangles(k, e)) {
    ++count;
    (IsGapClass(w.Class(f)) ? tG : tN) = f;
  }
  if (count != 2 || tG == 0 || tN == 0) return 0;
  const bool gapFixed = w.Class(tG) == FC::Gap;
  // The gap may grow over tN by an ordinary flip only when a Gap triangle lies next to tN, so
  // OptimizedGap does not spread away from real Gap triangles.
  const bool nearGap = gapFixed || TouchesGap(k, w, tN);
  int g[2] = {0, 0}, p[2] = {0, 0};
  int gs = 0, ps = 0;
  const int* gv = TriangleVertices(k.mesh, tG);
  const int* nv = TriangleVertices(k.mesh, tN);
  for (int i = 0; i < 3; ++i) {
    const int ge = SideEdge(k, gv, i), ne = SideEdge(k, nv, i);
    if (ge == 0 || ne == 0) continue;
    if (ge != e && gs < 2) g[gs++] = ge;
    if (ne != e && ps < 2) p[ps++] = ne;
  }
  // An index whose side edge is 0 in either triangle was skipped for both, so fewer than two other
  // edges can be left; nothing has been written yet.
  if (gs < 2 || ps < 2) {
    if (k.params.IsDebug()) LogLine(k, 1, " Warning: did not find three edges for triangles to swap !");
    return 0;
  }
  const double L = w.Length(e);
  // All three edges of tG are boundary, so it stands alone in the gap. Taking it out removes the
  // three at once, for sides 3, 4 and 5 a gain of 12, and needs no acceptance test.
  if (!gapFixed && w.InB(g[0]) && w.InB(g[1])) {
    w.SetClass(tG, FC::PotentiallyGap);
    w.SetB(g[0], false), w.SetB(g[1], false), w.SetB(e, false);
    context.accumulatedGain += L + w.Length(g[0]) + w.Length(g[1]);
    return 1;
  }
  // The mirror case, a hole of one triangle in the gap. It comes before the NotGap and nearGap
  // tests, so neither holds back the filling.
  if (w.InB(p[0]) && w.InB(p[1])) {
    w.SetClass(tN, FC::OptimizedGap);
    w.SetB(p[0], false), w.SetB(p[1], false), w.SetB(e, false);
    context.accumulatedGain += L + w.Length(p[0]) + w.Length(p[1]);
    return 1;
  }
  const bool nonGapFixed = w.Class(tN) == FC::NotGap;
  if (gapFixed && nonGapFixed) return 0;
  int moves = 0;
  double gain = 0.0;
  // The gap takes tN (tG leaves it with `out`), when the lengths allow it under T.
  const auto flip = [&](bool out, double T) {
    const int a = out ? g[0] : p[0], b = out ? g[1] : p[1];
    const FlipLengths l = Flip(w, L, a, b);
    if (!AcceptLengthChange(context, l.oldLength, l.newLength, T)) return;
    w.SetClass(out ? tG : tN, out ? FC::PotentiallyGap : FC::OptimizedGap);
    // After the flip both triangles at e are on the same side, while a and b each have one side
    // changed, so their membership inverts.
    w.SetB(e, false);
    w.Toggle(a), w.Toggle(b);
    gain = l.oldLength - l.newLength;
    ++moves;
  };
  // With a perturbation only the preferred direction is tried. Without one the other direction
  // follows if the first was refused; the moves == 0 test matters because a flip makes L and the
  // edge bits behind the lengths out of date.
  if (!preferOut && !nonGapFixed && nearGap) flip(false, perturbation);
  if (!gapFixed && (preferOut || (perturbation == 0.0 && moves == 0))) flip(true, perturbation);
  if (!nonGapFixed && perturbation == 0.0 && preferOut && moves == 0 && nearGap) flip(false, 0.0);
  context.accumulatedGain += gain;
  return moves;
}

// Flips the triangles around v that lie on one side of the boundary, as one move. Classes and bits
// are written only after acceptance, so each length is computed from the old state and a refusal
// leaves no trace.
int GapBoundaryVertexMove(GapBoundaryContext& context, int v, double perturbation, bool preferOut) {
  Kernel& k = *context.kernel;
  MeshStore& m = k.mesh;
  const Working w{context, m};
  if (m.triangleMarks == nullptr && KernelMesh::RequestFaceMarks(k) != kOk) throw std::bad_alloc();
  // A fresh stamp makes marks from earlier moves count as unset, without clearing the array.
  const int s = KernelMesh::NextTriangleStamp(k);
  std::vector<int> flipped, added, removed;
  double oldLength = 0.0, newLength = 0.0;
  const auto weight = [&](int a, int b) { return w.Class(a) == FC::Gap || w.Class(b) == FC::Gap ? 1.0 : kPlainWeight; };
  const int edges = KernelMesh::CountVertexEdges(k, v);
  for (int i = 1; i <= edges; ++i) {
    const int e = KernelMesh::GetVertexEdge(k, v, i);
    if (e < 1 || e > m.edgeCount || (EdgeFlags(m, e) & kEdgeDeleted) != 0) continue;
    const std::vector<int> sides = LiveEdgeTriangles(k, e);
    if (sides.size() != 2) continue;
    const int ta = sides[0], tb = sides[1];
    const int ca = w.Class(ta), cb = w.Class(tb);
    // For the gap and non-gap classes this holds when the two triangles are on opposite sides. It
    // reads classes, not edge bits.
    const bool boundary = (IsNonGapSide(ca) && !IsNonGapSide(cb)) || (!IsNonGapSide(ca) && !IsGapClass(cb));
    if (!boundary) continue;
    const double we = weight(ta, tb) * w.Length(e);
    oldLength += we;
    const int gapSide = IsGapClass(ca) ? ta : tb;
    const int x = preferOut ? gapSide : (gapSide == ta ? tb : ta);
    // Gap may not leave and NotGap may not enter. The edge then stays on the boundary and counts
    // in both sums, so it does not affect the gain.
    if (w.Class(x) == (preferOut ? FC::Gap : FC::NotGap)) {
      newLength += we;
      continue;
    }
    removed.push_back(e);
    // A triangle with two boundary edges at v comes up twice. Both edges are removed and counted,
    // but it is flipped, and its far edge weighed, just once.
    if (TriangleMark(m, x) == s) continue;
    TriangleMark(m, x) = s;
    flipped.push_back(x);
    const int* xv = TriangleVertices(m, x);
    const int at = xv[0] == v ? 0 : (xv[1] == v ? 1 : 2);
    // The side index equals that of v, which gives the edge opposite v; the other two indices give
    // the edges at v.
    const int far = SideEdge(k, xv, at);
    if (far == 0) continue;
    // Stays 0 when no other live triangle shares the far edge. Class 0 reads as Unclassified,
    // which is on neither side, so the edge is then added.
    int y = 0;
    for (const int f : LiveEdgeTriangles(k, far)) {
      if (f != x && y == 0) y = f;
    }
    const double wf = weight(x, y) * w.Length(far);
    // True when y is already on the side x is moving to: the far edge was boundary and ceases to
    // be. Otherwise it becomes boundary.
    const bool ySide = preferOut ? IsNonGapSide(w.Class(y)) : IsGapClass(w.Class(y));
    if (ySide) {
      removed.push_back(far);
      oldLength += wf;
    } else {
      added.push_back(far);
      newLength += wf;
    }
  }
  // A flipped triangle's other edge at v whose far triangle stays on the flipped one's
  // old side joins the boundary: without it the gain would count a shortening that is not
  // there and the set would lose that edge.
  for (const int x : flipped) {
    const int* xv = TriangleVertices(m, x);
    const int at = xv[0] == v ? 0 : (xv[1] == v ? 1 : 2);
    for (const int i : {(at + 1) % 3, (at + 2) % 3}) {
      const int e = SideEdge(k, xv, i);
      if (e == 0) continue;
      const std::vector<int> sides = LiveEdgeTriangles(k, e);
      if (sides.size() != 2) continue;
      const int z = sides[0] == x ? sides[1] : sides[0];
      // If z flips as well, both sides change together and the edge does not become boundary.
      if (TriangleMark(m, z) == s) continue;
      const bool zOld = preferOut ? IsGapClass(w.Class(z)) : IsNonGapSide(w.Class(z));
      if (!zOld) continue;
      added.push_back(e);
      newLength += weight(x, z) * w.Length(e);
    }
  }
  if (!AcceptLengthChange(context, oldLength, newLength, perturbation)) return 0;
  for (const int f : flipped) w.SetClass(f, preferOut ? FC::PotentiallyGap : FC::OptimizedGap);
  for (const int e : added) w.SetB(e, true);
  // Removal comes last, so an edge in both lists ends outside the set.
  for (const int e : removed) w.SetB(e, false);
  context.accumulatedGain += oldLength - newLength;
  return static_cast<int>(flipped.size());
}

// Alternates descent at T = 0 with short perturbed phases. T acts as a switch: the moves compare
// it with zero and do not use its size.
int OptimizeGapBoundary(GapBoundaryContext& context, const GapBoundaryObserver* observer) {
  if (context.kernel == nullptr) return kOk;
  Kernel& k = *context.kernel;
  const MeshStore& m = k.mesh;
  const bool debug = k.params.IsDebug();
  const bool newer = k.params.IsVersionAtLeast(6);
  KernelMesh::BuildEdgeTriangleLists(k);
  // The vertex moves walk the vertex-to-edge lists: built here when absent.
  KernelMesh::BuildVertexEdgeLists(k);
  if (KernelMesh::RequestFaceMarks(k) != kOk) throw std::bad_alloc();
  const Working w{context, m};
  context.objective = SummedLength(w, context.committedGapEdges);
  // Loads the working state from the committed one; whatever it held before the call is lost.
  context.Restart();
  int it = 0, best = 0, commits = 0, restarts = 0, budget = 0;
  double T = 0.0;
  const auto setPerturbation = [&] {
    // The last 3000 iterations are pure descent, and from version 6 on so are those up to 1200.
    if (it >= 3000 || (newer && it <= 1200)) {
      T = 0.0;
      return;
    }
    const std::uint32_t x = KernelMesh::NextRandom(k);
    // Lies above -1 and up to 1; a remainder of 500000 gives exactly 0, which means no
    // perturbation.
    T = 1.0 - std::min(2.0, 2.0 * static_cast<double>(x % 1000000u) / 1e6);
    const std::uint32_t y = KernelMesh::NextRandom(k);
    // The longer the cycle of checks has run, the longer a perturbed phase may be: 1 to 2 passes
    // at first, 1 to 5 after the 21st check.
    const std::uint32_t spread = restarts <= 1 ? 2u : restarts <= 11 ? 3u : restarts <= 21 ? 4u : 5u;
    budget = 1 + static_cast<int>(y % spread);
  };
  const auto check = [&] {
    const double d = context.Commit();
    // The conditions short-circuit, so a number is drawn only when the balance is negative.
    // Reordering them would shift all later draws.
    if (d == 0.0 && context.accumulatedGain < 0.0 && KernelMesh::RandomFraction(k) <= kRestartChance) {
      if (k.params.GetVerbose() > kVerboseNormal) {
        std::ostringstream out;
        out << " GapBoundary optimizer restarting from best known so far (" << kRestartChance << ")";
        SendLine(k, out);
      }
      context.Restart();
    }
    if (d > kSignificantGain) best = it;
    if (++restarts > kRestartCycle) restarts = 0;
    setPerturbation();
  };
  const auto improve = [&] {
    // At T = 0 an applied move shortens, so any pass with moves counts as progress. Its gain stays
    // in the working state until the next check commits it.
    if (T == 0.0) {
      best = it;
      return;
    }
    if (context.Commit() > kSignificantGain) best = it;
    // When the perturbed phase is used up, descent resumes with a full commit period ahead of it.
    if (--budget <= 0) {
      T = 0.0;
      commits = 0;
      budget = 0;
    }
  };
  const auto vertexMove = [&](int v, bool preferOut) {
    if (observer != nullptr && observer->vertexMove) observer->vertexMove(it, v);
    return GapBoundaryVertexMove(context, v, T, preferOut);
  };
  while (true) {
    if (observer != nullptr && observer->iterationStart) observer->iterationStart(it, T);
    // One draw per pass, so all moves of a pass prefer the same direction.
    const bool preferOut = KernelMesh::RandomFraction(k) <= kFlipOutChance;
    int moves = 0;
    // Bits are tested as the walk arrives: an edge a move adds further on is still visited in this
    // pass, and one it removes is skipped.
    for (int e = 1; e <= m.edgeCount; ++e) {
      if (!w.InB(e)) continue;
      if (newer && it > 600 && it < 5400) {
        const int* ev = EdgeVertices(m, e);
        const bool firstVertex = KernelMesh::RandomFraction(k) <= 0.5;
        const int a = firstVertex ? ev[0] : ev[1], b = firstVertex ? ev[1] : ev[0];
        // The first attempt that flips something ends the sequence for this edge: one end in
        // random order, the other end, then the edge itself.
        int r = vertexMove(a, preferOut);
        if (r == 0) r = vertexMove(b, preferOut);
        if (r == 0) r = GapBoundaryEdgeMove(context, e, T, preferOut);
        moves += r;
      } else {
        moves += GapBoundaryEdgeMove(context, e, T, preferOut);
      }
    }
    if (debug && it % 500 == 0) {
      std::ostringstream out;
      out << " GapBoundary wrapper objective : " << context.objective << ", iteration " << it << " of " << kIterations
          << " (best objective reached in iteration: " << best << ")";
      SendLine(k, out);
    }
    if (++commits > kCommitPeriod) {
      commits = 0;
      check();
    } else if (moves == 0) {
      check();
    } else {
      improve();
    }
    ++it;
    if (it >= kIterations || context.objective <= 0.0 || it > best + kStallIterations) break;
  }
  KernelMesh::FreeEdgeTriangleLists(k);
  return kOk;
}

// Floods from each unmarked PotentiallyGap triangle over its edge neighbours and decides for the
// whole patch at once.
int ResetIsolatedPotentialGaps(WrapContext& context) {
  Kernel& k = context.GetKernel();
  MeshStore& m = k.mesh;
  // The guard below does not exist yet, so a failed build has to free the lists here.
  if (const int r = KernelMesh::BuildEdgeTriangleLists(k); r != kOk) {
    KernelMesh::FreeEdgeTriangleLists(k);
    return r;
  }
  struct ListsGuard {
    Kernel& k;
    ~ListsGuard() { KernelMesh::FreeEdgeTriangleLists(k); }
  } const guard{k};
  if (KernelMesh::RequestFaceMarks(k) != kOk) throw std::bad_alloc();
  const int s = KernelMesh::NextTriangleStamp(k);
  const WrapSteps::ListHandle patch = WrapSteps::NewList(m.triangleCount / 10 + 111);
  const auto cls = [&](int f) { return context.TriangleClass(f); };
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (IsTriangleDeleted(m, t) || cls(t) != FC::PotentiallyGap || TriangleMark(m, t) >= s) continue;
    IntList::Clear(patch.get());
    WrapSteps::Append(patch.get(), t);
    TriangleMark(m, t) = s;
    bool mixed = false;
    // The list doubles as the queue: its count is read again each round, so triangles appended in
    // the loop are expanded too.
    for (int i = 1; i <= patch->count; ++i) {
      const int f = IntList::At(patch.get(), i);
      const int* fv = TriangleVertices(m, f);
      for (int side = 0; side < 3; ++side) {
        const int e = SideEdge(k, fv, side);
        if (e == 0) continue;
        for (const int g : LiveEdgeTriangles(k, e)) {
          const int c = cls(g);
          // Gap and OptimizedGap triangles join the patch and are expanded as well, so
          // PotentiallyGap areas linked through them are kept together.
          if (g == f || TriangleMark(m, g) == s || (c != FC::PotentiallyGap && !IsGapClass(c))) continue;
          TriangleMark(m, g) = s;
          WrapSteps::Append(patch.get(), g);
          mixed = mixed || c != FC::PotentiallyGap;
        }
      }
    }
    // Without a gap triangle the patch holds nothing but PotentiallyGap, so every entry may be
    // overwritten.
    if (mixed) continue;
    for (int i = 1; i <= patch->count; ++i) {
      const int f = IntList::At(patch.get(), i);
      if (f <= context.triangleClassCount) context.triangleClasses[f] = FC::NotGap;
    }
  }
  return kOk;
}

}  // namespace kyt::kernel::NewWrap
