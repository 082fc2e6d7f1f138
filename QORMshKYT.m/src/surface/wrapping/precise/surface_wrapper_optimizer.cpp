/*
 * Runs a stochastic local search over the wrapped-surface vertices and copies the best tetrahedron
 * classes it found into the wrap context. PerformPreciseWrap builds the surface wrapper context
 * and calls Optimize, whose Optimizer runs three steps in turn on the same context, random
 * generator and work lists. Within a step, each iteration walks the front of the linked vertex
 * list, builds a vertex's ball, lets Visit try the moves, and then decides whether to save,
 * restart or perturb. Vertex marks hand work from one sweep to the next, so AdvanceStamps has to
 * run before a sweep starts.
 */
#include "surface/wrapping/precise/surface_wrapper_optimizer.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <sstream>

#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/wrapping/model/wrap_context.hpp"
#include "surface/wrapping/precise/vertex_ball_moves.hpp"

namespace kyt::kernel {

// With effort 0.5 the later budgets are 100001 and 50001, and integer division gives patiences
// 10000 and 5000. The probabilities select the moves: flips in steps 1 and 2, the vertex-ball move
// in steps 2 and 3, the sharp-edge split in step 3.
std::array<PreciseWrapStep, 3> PreciseWrapSteps(double effort) {
  auto budget = [](double x) {
    const double n = std::floor(x) + 1.0;
    // The negated comparison sends NaN to 1 as well, and the upper limit is tested before the
    // cast, which would be undefined for a value outside the int range.
    return !(n >= 1.0) ? 1 : n >= static_cast<double>(INT_MAX) ? INT_MAX - 1 : static_cast<int>(n);
  };
  const int n2 = budget(effort * 200000.0);
  const int n3 = budget(effort * 100000.0);
  return {PreciseWrapStep{50000, 16666, 0, 31, 1.0, 0.0, 0.0, 0.01},
          PreciseWrapStep{n2, n2 / 10, 4, 1001, 1.0, 1.0, 0.0, 1.0},
          PreciseWrapStep{n3, n3 / 10, 4, 1001, 0.0, 1.0, 1.0, 1.0}};
}

namespace {

struct ListDeleter {
  void operator()(IntList* list) const { IntList::Free(list); }
};
using OwnedList = std::unique_ptr<IntList, ListDeleter>;

OwnedList NewList(int n) {
  OwnedList list(IntList::Create(n));
  if (list == nullptr) throw std::bad_alloc();
  return list;
}

void AppendOrThrow(IntList* list, int value) {
  if (IntList::Append(list, value) == 0) throw std::bad_alloc();
}

// One run of the optimizer over a context, with its local work structures.
class Optimizer {
 public:
  // `single_` borrows the context's region list and must not be freed here, while `scratch_`,
  // `lists_` and `shell_` belong to the optimizer.
  explicit Optimizer(SurfaceWrapperCore& w)
      : w_(w),
        k_(*w.kernel),
        m_(w.kernel->mesh),
        lists_(*w.kernel, 11111),
        shell_(*w.kernel, 111),
        scratch_(NewList(11111)),
        single_(w.regionList) {}

  int Run();

 private:
  bool Newer() const { return w_.engine == SurfaceWrapperEngine::Newer; }
  bool Listed(int x) const { return x >= 1 && x <= w_.vertexCount && w_.working.links[x].referenceCount > 0; }
  bool Logs() const { return k_.params.verbose.isSet && k_.params.verbose.value >= 2; }
  KernelWorkLists& Ball() { return lists_.lists; }

  // A mark equal to nextStamp queues a vertex for the coming sweep. Advancing turns that value
  // into currentStamp, so with nextStamp 7 the queued vertices become current and 8 marks new
  // work. Near the int limit the marks are renumbered instead: queued vertices get 1, the others
  // 0, and the stamps restart at 1 and 2.
  void AdvanceStamps() {
    if (w_.nextStamp >= 2147483646) {
      for (int v = 1; v <= w_.vertexCount; ++v) w_.vertexMarks[v] = w_.vertexMarks[v] == w_.nextStamp ? 1 : 0;
      w_.currentStamp = 1;
      w_.nextStamp = 2;
      return;
    }
    w_.currentStamp = w_.nextStamp;
    w_.nextStamp = w_.currentStamp + 1;
  }

  // Replaces whatever the work lists held, so ids read from the previous ball must be copied
  // beforehand. `built` is true only when the code is 0 and the kernel reports a ball.
  int BuildBallOf(int v, bool* built) {
    KernelWorkLists& ball = Ball();
    KernelWorkLists::Clear(ball);
    ball.vertex = v;
    ball.startTetra = 0;
    int ok = 0;
    const int code = KernelMesh::BuildBall(ball, &PreciseWrapOptions::kVertexBall, &ok);
    *built = code == 0 && ok != 0;
    return code;
  }

  int Step(int step);
  int Visit(int step, int v, int* flips, int* balls, int* splits);
  int FlipMoves(int v, int* flips, bool* left);
  int SplitMove(int v, int* splits);
  void LogSweep(int step, int flips, int balls, int splits);

  SurfaceWrapperCore& w_;
  Kernel& k_;
  MeshStore& m_;
  OwnedWorkLists lists_;
  ShellSwapper shell_;
  OwnedList scratch_;
  IntList* single_;
  PreciseWrapStep settings_{};
  // Loop state of the running step.
  int i_ = 0;
  double t_ = 0.0;
  double q_ = 1.0;
  // Perturbed sweeps still to run before the search returns to t = 0.
  int c_ = 0;
  // Over the whole run.
  int splitsAtStart_ = 0;
  int splitsAll_ = 0;
};

// Tries ever smaller regions: the whole ball, then the shell of each edge at v, then single
// tetrahedra. Flips can take v off the wrapped surface; `left` then becomes true and the remaining
// candidates, which were gathered around v, are dropped.
int Optimizer::FlipMoves(int v, int* flips, bool* left) {
  *left = false;
  KernelWorkLists& ball = Ball();
  const double pf = settings_.flipProbability;
  int n = 0;
  if (const int code = w_.FlipComponent(ball.ballTetras, t_, &n)) return code;
  *flips += n;
  if (!Listed(v)) return *left = true, 0;
  for (int i = ball.ballVertices->count; i >= 1; --i) {
    const int a = IntList::At(ball.ballVertices, i);
    const int tau = IntList::At(ball.firstSeenTetras, i);
    // An edge to a vertex off the surface is tried in perturbed sweeps only, and only where its
    // first tetrahedron can change in the direction of t: a Domain one for t > 0, a NonDomain one
    // for t < 0.
    if (!Listed(a)) {
      if (t_ == 0.0) continue;
      const int c = w_.WorkingClass(tau);
      if (t_ > 0.0 ? c != WrapTetraClass::Domain : c != WrapTetraClass::NonDomain) continue;
    }
    if (KernelMesh::RandomAccept(k_, pf) == 0) continue;
    shell_.Reset();
    shell_.a = v;
    shell_.b = a;
    shell_.seedTetra = tau;
    int built = 0;
    if (const int code = shell_.BuildShell(&built)) return code;
    if (built == 0) continue;
    if (const int code = w_.FlipComponent(shell_.shellTetras, t_, &n)) return code;
    *flips += n;
    if (!Listed(v)) return *left = true, 0;
  }
  for (int i = ball.ballTetras->count; i >= 1; --i) {
    const int tau = IntList::At(ball.ballTetras, i);
    if (!IsLiveTetra(m_, tau)) continue;
    // In a greedy sweep a single tetrahedron is a candidate only if all four of its vertices lie
    // on the wrapped surface.
    if (t_ == 0.0) {
      const int* tv = TetraVertices(m_, tau);
      if (!Listed(tv[0]) || !Listed(tv[1]) || !Listed(tv[2]) || !Listed(tv[3])) continue;
    }
    IntList::Clear(single_);
    AppendOrThrow(single_, tau);
    if (const int code = w_.FlipRegion(single_, t_, &n)) return code;
    *flips += n;
    if (!Listed(v)) return *left = true, 0;
  }
  return 0;
}

// Works from a copy of the neighbours, because BuildBallOf refills the ball lists after a split
// while this loop is still running.
int Optimizer::SplitMove(int v, int* splits) {
  IntList* links = scratch_.get();
  IntList::Clear(links);
  if (Ball().ballVertices->count > 0 && IntList::AppendList(links, Ball().ballVertices) == 0) throw std::bad_alloc();
  // Twice the minimum edge length keeps both halves of a split edge at or above that minimum: with
  // a minimum of 0.5 and a resolution of 0.01 the limit is 1.0 and the halves are at least 0.5
  // long.
  const double minLength = std::max(2.0 * m_.options.surfaceMinEdgeLength, 10.0 * m_.options.numericalResolution);
  for (int i = links->count; i >= 1; --i) {
    const int a = IntList::At(links, i);
    // The edge is handled from its end with the higher id, so visiting both ends does not test it
    // twice.
    if (!Listed(a) || a > v) continue;
    const double* pa = VertexPoint(m_, a);
    const double* pv = VertexPoint(m_, v);
    const double d = std::sqrt((pa[0] - pv[0]) * (pa[0] - pv[0]) + (pa[1] - pv[1]) * (pa[1] - pv[1]) +
                               (pa[2] - pv[2]) * (pa[2] - pv[2]));
    if (!(d >= minLength)) continue;
    shell_.Reset();
    shell_.a = v;
    shell_.b = a;
    shell_.seedTetra = 0;
    int built = 0;
    if (const int code = shell_.BuildShell(&built)) return code;
    if (built == 0) continue;
    int split = 0;
    if (const int code = w_.SplitSharpEdge(&shell_, &split)) return code;
    if (split == 0) continue;
    ++*splits;
    ++splitsAll_;
    if (i_ == 0) ++splitsAtStart_;
    // The split replaced tetrahedra at v, so the loop goes on only if v still has a ball and is
    // still on the surface.
    bool rebuilt = false;
    if (const int code = BuildBallOf(v, &rebuilt)) return code;
    if (!rebuilt || !Listed(v)) break;
  }
  return 0;
}

// Steps d to f for the visited vertex v, whose ball the work lists hold.
int Optimizer::Visit(int step, int v, int* flips, int* balls, int* splits) {
  const double pf = settings_.flipProbability;
  // No random number is drawn for a probability of 0 or of 1 and above. Adding or removing a draw
  // here shifts every later one and changes the result for a given random state.
  if (pf > 0.0 && (pf >= 1.0 || KernelMesh::RandomAccept(k_, pf) != 0)) {
    bool left = false;
    if (const int code = FlipMoves(v, flips, &left)) return code;
    if (left) return 0;
  }
  if (t_ == 0.0 && w_.gain >= 0.0 && VertexKind(m_, v) != kKindSurface &&
      KernelMesh::RandomAccept(k_, settings_.vertexBallProbability) != 0) {
    // With effort 1 the budget of step 2 is 200001, so iterations 0 to 20000 use level 1 and later
    // ones level 2, which enables a further spike test.
    const int level = step != 2 ? 0 : i_ < settings_.budget * 0.1 ? 1 : 2;
    int out = 0;
    if (const int code = w_.OptimizeVertexBall(&Ball(), level, &out)) return code;
    if (out > 0) ++*balls;
  }
  // Past iteration 0 the splits are capped relative to those made in iteration 0: with an effort
  // of 1 and 40 early splits, visits stop splitting once the total exceeds 200.
  if (w_.smoothSurface != 0 && t_ == 0.0 && w_.gain >= 0.0 &&
      KernelMesh::RandomAccept(k_, settings_.splitProbability) != 0 &&
      (i_ == 0 || splitsAll_ <= w_.smoothSurfaceEffort * 5.0 * splitsAtStart_)) {
    if (const int code = SplitMove(v, splits)) return code;
  }
  return 0;
}

void Optimizer::LogSweep(int step, int flips, int balls, int splits) {
  if (!Logs()) return;
  std::ostringstream out;
  out << " Surface wrapper performed " << flips << " + " << balls << " + " << splits << " operations to ";
  if (t_ != 0.0) out << "potentially (" << t_ << " - " << c_ << " - " << q_ << ") ";
  out << "optimize wrapped surface : " << w_.gain << " / " << w_.objective << " - " << w_.working.count << " (step "
      << step << " / 3 iteration " << i_ << " / " << settings_.budget << ")";
  SendMessage(k_, 0, Severity::Log, out.str());
}

int Optimizer::Step(int step) {
  settings_ = PreciseWrapSteps(w_.optimizationEffort)[static_cast<std::size_t>(step - 1)];
  const PreciseWrapStep& s = settings_;
  const int tetras = std::min(w_.tetraCount, m_.tetraCount);
  // Without enforced gap filling, gap tetrahedra become NonDomain from step 2 on. This has to
  // precede the objective and the restore below, so that both see the new classes.
  if (step == 2 && w_.enforceGapFilling == 0) {
    for (int t = 1; t <= tetras; ++t) {
      if (!IsLiveTetra(m_, t)) continue;
      const int c = w_.saved.tetraClasses[t];
      const bool gap = c == WrapTetraClass::GapAdjacent || (c == WrapTetraClass::InGap && w_.OnNonDomainSide(c));
      if (!gap) continue;
      w_.saved.tetraClasses[t] = WrapTetraClass::NonDomain;
      if (w_.working.tetraClasses[t] == c) w_.working.tetraClasses[t] = WrapTetraClass::NonDomain;
    }
  }
  w_.ComputeObjective();
  w_.RestoreSaved();
  AdvanceStamps();
  w_.ActivateVertices(1.0);
  if (w_.seam != nullptr && w_.seam->stepStarted) w_.seam->stepStarted(step, s.budget, s.patience, w_.objective);
  i_ = 0;
  t_ = 0.0;
  q_ = 1.0;
  c_ = 0;
  // `run` counts iterations since the last reset and forces a perturbation at 72; `last` is the
  // iteration from which patience is measured.
  int run = 0;
  int last = 0;
  int k = s.scheduleStart;
  const double effort = w_.externalSurfaceEffort;
  for (;;) {
    int flips = 0, balls = 0, splits = 0, visited = 0;
    AdvanceStamps();
    // The sweep over the active vertices from the head.
    for (int v = w_.working.head; v != 0;) {
      if (Newer()) {
        // For the first third of step 1 the newer engine can override t with 1 at each vertex. The
        // end of the iteration then sees t != 0 and takes the perturbed branch.
        const bool forced = step == 1 && i_ <= s.budget / 3;
        if (k_.params.IsVersionAtLeast(6)) {
          if (forced && w_.mode >= 1 && w_.mode <= 3) {
            w_.exposureFactor = 0.0;
            t_ = 1.0;
          } else if (w_.avoidExternalSurfaces != 0) {
            w_.exposureFactor = effort;
          }
        } else if (forced) {
          t_ = 1.0;
        }
      }
      // Active vertices sit at the front of the list, so the first older mark ends the sweep.
      if (w_.vertexMarks[v] < w_.currentStamp) break;
      ++visited;
      // Read before the moves, which may relink or unlist v and so lose the way forward.
      int successor = w_.working.links[v].next;
      bool ballBuilt = false;
      if (const int code = BuildBallOf(v, &ballBuilt)) return code;
      if (ballBuilt) {
        // The ball's vertices are visited with v: the sweep goes on past them.
        while (successor != 0 && KernelMesh::IsVertexStamped(Ball(), successor)) {
          successor = w_.working.links[successor].next;
        }
        if (const int code = Visit(step, v, &flips, &balls, &splits)) return code;
      }
      // The link is read again after the moves. The sweep follows it only if both vertices are
      // listed and the next one is not already queued for the coming sweep; otherwise it resumes
      // at the saved successor.
      const int next = w_.working.links[v].next;
      if (Listed(v) && next != 0 && Listed(next) && w_.vertexMarks[next] < w_.nextStamp) {
        v = next;
      } else {
        v = successor;
      }
      while (v != 0 && w_.vertexMarks[v] >= w_.nextStamp) v = w_.working.links[v].next;
    }
    if (w_.seam != nullptr && w_.seam->iterationSwept) w_.seam->iterationSwept(step, i_, t_, visited);
    LogSweep(step, flips, balls, splits);
    if (i_ % 10000 == 0 && Logs()) {
      std::ostringstream out;
      out << " Surface wrapper objective : " << w_.objective << " - " << w_.saved.count << " (step " << step
          << " / 3 iteration " << i_ << " / " << s.budget << " - " << last << ")";
      SendMessage(k_, 0, Severity::Log, out.str());
    }
    run += 1;
    bool stagnated = true;
    if (run < 72 && flips + balls + splits > 0) {
      stagnated = false;
      if (t_ == 0.0) {
        if (Newer()) last = i_;
      } else {
        if (w_.SaveIfImproved() > 1e-12) last = i_;
        // With c = 3, three perturbed sweeps that change something run before t returns to 0.
        if (--c_ <= 0) {
          c_ = 0;
          q_ = 1.0;
          t_ = 0.0;
          run = 0;
        }
      }
    } else if (run >= 72) {
      run = 0;
    }
    // Reached when a sweep changed nothing or at the 72nd iteration in a run. The state is saved
    // if better, possibly reset to the best one, and then perturbed.
    if (stagnated) {
      const double r = w_.SaveIfImproved();
      if (r != 0.0) {
        if (r > 1e-12) last = i_;
      } else if (w_.gain < 0.0 && KernelMesh::RandomAccept(k_, s.restartProbability) != 0) {
        if (Logs()) {
          std::ostringstream out;
          out << " Surface wrapper restarting from best known so far (" << s.restartProbability << ")";
          SendMessage(k_, 0, Severity::Log, out.str());
        }
        w_.RestoreSaved();
      }
      // The increment comes first, so step 2 starts with entry 5 and reaches entry 4 only after
      // passing 1001.
      if (++k > s.scheduleEnd) k = s.scheduleStart;
      // Both numbers are drawn before the branches, so each perturbation uses the generator
      // equally often: r1 gives the direction, r2 the number of sweeps.
      const std::uint32_t r1 = KernelMesh::NextRandom(k_);
      const std::uint32_t r2 = KernelMesh::NextRandom(k_);
      int count;
      if (k <= 1) {
        q_ = 1.0;
        count = static_cast<int>(r2 & 1u);
      } else if (k <= 11) {
        q_ = 0.1;
        count = static_cast<int>(r2 % 3u);
      } else if (k <= 21) {
        q_ = 0.01;
        count = static_cast<int>(r2 & 3u);
      } else if (k <= 101) {
        q_ = 0.001;
        count = static_cast<int>(r2 % 5u);
      } else {
        q_ = 0.0;
        count = static_cast<int>(r2 % 11u);
      }
      // t lies above -1 and at most at 1: a remainder of 250000 gives 0.5, 750000 gives -0.5, and
      // 500000 gives exactly 0, a greedy sweep.
      t_ = 1.0 - std::min(2.0, 2.0 * static_cast<double>(r1 % 1000000u) / 1e6);
      w_.ActivateVertices(q_);
      c_ = count + 1;
    }
    ++i_;
    if (i_ >= s.budget || i_ > s.patience + last) break;
    // Only the older engine stops early once the objective is no longer positive.
    if (!Newer() && !(w_.objective > 0.0)) break;
  }
  return 0;
}

int Optimizer::Run() {
  if (w_.working.tetraClasses == nullptr) return 0;
  // The operators walk from each vertex's tetrahedron and count the tetrahedra at it.
  if ((m_.vertexTetra == nullptr && KernelMesh::BuildVertexToTetra(k_) != 0) ||
      (m_.incidentTetraCounts == nullptr && KernelMesh::BuildVertexTetraCounts(k_) != 0)) {
    throw std::bad_alloc();
  }
  w_.exposureFactor = w_.avoidExternalSurfaces != 0 ? w_.externalSurfaceEffort : 0.0;
  w_.ComputeTriangleCosts();
  for (int step = 1; step <= 3; ++step) {
    if (const int code = Step(step)) return code;
  }
  return 0;
}

}  // namespace

int SurfaceWrapperCore::Optimize() {
  Optimizer optimizer(*this);
  return optimizer.Run();
}

int NewWrap::PerformPreciseWrap(WrapContext& wrap, const PreciseWrapSeam* seam) {
  Kernel& k = wrap.GetKernel();
  SurfaceWrapperContext context(k, &wrap);
  if (!(context.optimizationEffort > 0.0)) return 0;
  context.seam = seam;
  const int optimized = context.Optimize();
  if (seam != nullptr && seam->optimized) seam->optimized(context, optimized);
  // An optimizer that ran out of memory did not do its work.
  if (optimized == kNoMemory) throw std::bad_alloc();
  // Splits and swaps may have raised the kernel's tetrahedron count, so the arrays grow before the
  // loop writes up to that count.
  if (const int code = wrap.GrowClasses()) return code;
  const int count = std::min(k.mesh.tetraCount, wrap.tetraClassCount);
  for (int t = 0; t <= count; ++t) {
    wrap.tetraClasses[t] =
        t == 0 || t > context.tetraCount ? WrapTetraClass::Unclassified : context.saved.tetraClasses[t];
  }
  return 0;
}

}  // namespace kyt::kernel
