// The gap-boundary optimizer on gap strips of the wrap grid with hand-set triangle
// classes: its edge moves, the acceptance rule, the reset of isolated PotentiallyGap
// patches, the whole search (never worse, reproducible, its schedule) and the
// vertex-to-edge lists it builds for its vertex moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/message_capture.hpp"
#include "support/per_test_folder.hpp"
#include "support/wrap_run_fixtures.hpp"
#include "surface/wrapping/gap_boundary_optimizer.hpp"

namespace kyt::test {
namespace {

// Runs the gap-boundary optimizer on a flat plate of triangles whose classes come from a rule on
// their centroids, and compares its state with values computed separately from the mesh. Strip
// owns the grid and the optimizer context; the context takes its starting classes from the wrap
// context, so it has to be rebuilt when those change. The context holds a working state, which the
// moves alter, and a committed state, each with triangle classes and a bit set of boundary edges.
// Single moves are tested first, then whole searches through RunOptimizer, which seeds the random
// generator and records the observer's calls. The last test derives the boundary from the classes
// and compares it with both edge sets.
class WrapGapBoundary : public PerTestFolder {
 protected:
  WrapGapBoundary() : PerTestFolder("wrap_gap_boundary") {}
};

using kernel::Kernel;
using kernel::MeshStore;
using kernel::NewWrap::GapBoundaryContext;
using kernel::NewWrap::GapBoundaryObserver;
namespace KernelMesh = kernel::KernelMesh;
namespace NewWrap = kernel::NewWrap;
namespace FC = kernel::WrapTriangleClass;

// An n x n plate of triangles at z = 1 over [1, n + 1]^2 in an (n + 2) x (n + 2) x 2 grid;
// the classes are set from the centroids by `rule`, then the context is built.
struct Strip {
  // Declared before gap so that it is destroyed after it: the context is built on this run's
  // kernel and on a pointer to its wrap context.
  WrapRun run;
  std::unique_ptr<GapBoundaryContext> gap;

  // The order matters: the plate must exist before centroids can be taken, and the classes must be
  // set before Rebuild makes the context from them.
  Strip(int n, int version, const std::function<int(double x, double y)>& rule) {
    run = NewWrapRun(n + 2, n + 2, 2, kernel::NewWrapMode::External, 0, [&](Kernel& k) {
      const double above[3] = {1, 1, 2};
      AddWrapSurface(k, {1, 1, 1, n + 1.0, n + 1.0, 1}, above, AddWrapTopoFace(k, 1), 0, 0);
      k.params.version.Set(version);
    });
    const MeshStore& m = run.k().mesh;
    for (int f = 1; f <= m.triangleCount; ++f) {
      const std::array<double, 2> c = Centroid(f);
      run.w().triangleClasses[f] = rule(c[0], c[1]);
    }
    Rebuild();
  }
  // The context anew from the wrap context's classes.
  void Rebuild() { gap = std::make_unique<GapBoundaryContext>(run.k(), &run.w()); }
  // Only x and y are averaged, since the whole plate lies at z = 1.
  std::array<double, 2> Centroid(int f) const {
    const MeshStore& m = run.k().mesh;
    std::array<double, 2> c{0, 0};
    for (int i = 0; i < 3; ++i) {
      const double* p = kernel::VertexPoint(m, kernel::TriangleVertices(m, f)[i]);
      c[0] += p[0] / 3, c[1] += p[1] / 3;
    }
    return c;
  }
  // The first triangle whose centroid lies in cell (i, j) of the grid.
  int TriangleInCell(int i, int j) const {
    // The plate covers cells 1 to n in both directions and triangle ids start at 1, so 0 means
    // that no triangle lies in the cell. Where a cell holds several triangles, the lowest id wins.
    for (int f = 1; f <= run.k().mesh.triangleCount; ++f) {
      const std::array<double, 2> c = Centroid(f);
      if (c[0] > i && c[0] < i + 1 && c[1] > j && c[1] < j + 1) return f;
    }
    return 0;
  }
  std::vector<int> SideEdges(int f) const {
    std::vector<int> out;
    const int* tv = kernel::TriangleVertices(run.k().mesh, f);
    // Entry i is the edge opposite corner i: corners 1 and 2 for i = 0, 2 and 0 for i = 1, 0 and 1
    // for i = 2.
    for (int i = 0; i < 3; ++i) out.push_back(KernelMesh::FindEdgeOfSurfaceVertices(run.k(), tv[(i + 1) % 3], tv[(i + 2) % 3]));
    return out;
  }
  int Working(int f) const { return gap->workingTriangleClasses[f]; }
  // Returns a copy, so that a state taken before a search can be compared with the one after it.
  // It has triangleCount + 1 entries, which lets the triangle id serve as the index; entry 0
  // belongs to no triangle.
  std::vector<int> Committed() const {
    return std::vector<int>(gap->committedTriangleClasses, gap->committedTriangleClasses + run.k().mesh.triangleCount + 1);
  }
  // Sums the edge lengths afresh from the mesh, so the optimizer's running gain and objective can
  // be checked against a value it did not compute itself.
  double BoundaryLength(const std::vector<std::uint32_t>& bits) const {
    const MeshStore& m = run.k().mesh;
    double sum = 0.0;
    for (int e = 1; e <= m.edgeCount; ++e) {
      if (!GapBoundaryContext::HasEdgeBit(bits, e)) continue;
      const int* ev = kernel::EdgeVertices(m, e);
      const double* a = kernel::VertexPoint(m, ev[0]);
      const double* b = kernel::VertexPoint(m, ev[1]);
      sum += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    }
    return sum;
  }
};

// The comparisons are strict, so a point on a grid line belongs to no cell; triangle centroids lie
// inside their cell.
bool InCell(double x, double y, int i, int j) { return x > i && x < i + 1 && y > j && y < j + 1; }

// All three sides of the centre triangle are boundary edges, so flipping it removes them all. That
// is a pure shortening, accepted even with the third argument at 0. A triangle that leaves the gap
// becomes PotentiallyGap, not NotGap, and one that enters becomes OptimizedGap, while class Gap
// may not leave.
TEST_F(WrapGapBoundary, EdgeMovesOnATriangleSurroundedByTheOtherSide) {
  struct Row {
    const char* name;
    int centre, surround;
    bool preferOut;
    int expected;  // the centre triangle's working class after one edge move on each edge
    int moves;
  };
  const Row rows[] = {
      {"OptimizedGap spike leaves the gap", FC::OptimizedGap, FC::NotGap, false, FC::PotentiallyGap, 1},
      {"Gap spike stays", FC::Gap, FC::NotGap, false, FC::Gap, 0},
      {"NotGap notch enters the gap", FC::NotGap, FC::Gap, true, FC::OptimizedGap, 1},
      {"PotentiallyGap notch enters the gap", FC::PotentiallyGap, FC::Gap, false, FC::OptimizedGap, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The result must not depend on which of the three edges the move starts from. Each pass needs
    // a new Strip because the move changes the working state.
    for (int side = 0; side < 3; ++side) {
      Strip s(3, 6, [&](double, double) { return row.surround; });
      const int centre = s.TriangleInCell(2, 2);
      s.run.w().triangleClasses[centre] = row.centre;
      s.Rebuild();
      // The move is called directly here, outside OptimizeGapBoundary, so the test builds the
      // edge-to-triangle lists itself.
      ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(s.run.k()), 0);
      const std::vector<int> edges = s.SideEdges(centre);
      for (const int e : edges) ASSERT_TRUE(GapBoundaryContext::HasEdgeBit(s.gap->workingGapEdges, e));
      EXPECT_EQ(NewWrap::GapBoundaryEdgeMove(*s.gap, edges[side], 0.0, row.preferOut), row.moves) << "edge " << side;
      EXPECT_EQ(s.Working(centre), row.expected);
      if (row.moves == 1) {
        for (const int e : edges) EXPECT_FALSE(GapBoundaryContext::HasEdgeBit(s.gap->workingGapEdges, e));
        // The gain counts a shortening as positive: the committed length, still that of the start,
        // minus the working length.
        EXPECT_DOUBLE_EQ(s.gap->accumulatedGain, s.BoundaryLength(s.gap->committedGapEdges) -
                                                     s.BoundaryLength(s.gap->workingGapEdges));
      }
      EXPECT_EQ(s.Committed()[centre], row.centre) << "moves change the working state only";
    }
  }
}

TEST_F(WrapGapBoundary, AcceptLengthChange) {
  // The plate's only purpose here is to provide a context for the call; its classes have no part
  // in the check.
  Strip s(1, 6, [](double, double) { return FC::NotGap; });
  struct Row {
    double oldLength, newLength;
    bool accepted;
  };
  // With the last argument at 0 only a real shortening passes: an equal length is refused just
  // like a longer one.
  for (const Row& row : {Row{2, 1, true}, Row{1, 2, false}, Row{1, 1, false}}) {
    EXPECT_EQ(NewWrap::AcceptLengthChange(*s.gap, row.oldLength, row.newLength, 0.0), row.accepted)
        << row.oldLength << " -> " << row.newLength;
  }
  EXPECT_TRUE(NewWrap::AcceptLengthChange(*s.gap, 2, 1, 0.5)) << "a shortening always";
  for (const std::array<double, 2> lengths : {std::array<double, 2>{1, 2}, std::array<double, 2>{3, 4}}) {
    int accepted = 0;
    for (int i = 0; i < 10000; ++i) accepted += NewWrap::AcceptLengthChange(*s.gap, lengths[0], lengths[1], 0.7) ? 1 : 0;
    // A lengthening should pass at a rate of (old / new) squared: 0.25 for 1 -> 2 and 0.5625 for 3
    // -> 4. Over 10000 draws the standard deviation is at most about 0.005, so a tolerance of 0.02
    // leaves room for about four of them.
    const double expected = (lengths[0] / lengths[1]) * (lengths[0] / lengths[1]);
    EXPECT_NEAR(accepted / 10000.0, expected, 0.02) << lengths[0] << " -> " << lengths[1];
  }
}

TEST_F(WrapGapBoundary, IsolatedPotentiallyGapPatchesAreReset) {
  // Two PotentiallyGap patches of one cell each: the left one touches a Gap triangle.
  Strip s(5, 6, [](double x, double y) {
    // Cell (1, 3) shares a side with the Gap cell (1, 4), whereas cell (4, 3) has only NotGap
    // cells around it.
    if (InCell(x, y, 1, 3) || InCell(x, y, 4, 3)) return FC::PotentiallyGap;
    if (InCell(x, y, 1, 4)) return FC::Gap;
    return FC::NotGap;
  });
  // The reset works on the wrap context's classes, not on the optimizer's copies, so the results
  // are read from run.w().
  ASSERT_EQ(NewWrap::ResetIsolatedPotentialGaps(s.run.w()), 0);
  for (int f = 1; f <= s.run.k().mesh.triangleCount; ++f) {
    const std::array<double, 2> c = s.Centroid(f);
    if (InCell(c[0], c[1], 1, 3)) {
      EXPECT_EQ(s.run.w().triangleClasses[f], FC::PotentiallyGap) << "touches Gap";
    }
    if (InCell(c[0], c[1], 4, 3)) {
      EXPECT_EQ(s.run.w().triangleClasses[f], FC::NotGap) << "isolated";
    }
    if (InCell(c[0], c[1], 1, 4)) {
      EXPECT_EQ(s.run.w().triangleClasses[f], FC::Gap);
    }
  }
  EXPECT_FALSE(KernelMesh::HasEdgeTriangleLists(s.run.k()));
}

// A ragged gap strip across a 6 x 6 plate: the middle rows Gap, with OptimizedGap teeth
// above and below and PotentiallyGap notches in them.
int Ragged(double x, double y) {
  // Centroid coordinates are above 1 here, so the casts round down and give the cell; i and j run
  // from 1 to 6.
  const int i = static_cast<int>(x), j = static_cast<int>(y);
  // The notch is cell (2, 4), the one place in the two Gap rows that the search may change.
  if (j == 3 || j == 4) return (i == 2 && j == 4) ? FC::PotentiallyGap : FC::Gap;
  // Teeth stand in cells 2, 4 and 6 of row 2 and in cells 1 and 4 of row 5. Being OptimizedGap
  // they may leave the gap, which gives the search something to shorten.
  if ((j == 2 && (i % 2 == 0)) || (j == 5 && (i % 3 == 1))) return FC::OptimizedGap;
  if (j == 5 && i == 6) return FC::PotentiallyGap;
  return FC::NotGap;
}

struct RunRecord {
  std::vector<int> committed;
  double objective = 0.0;
  int iterations = 0;
  std::vector<int> vertexMoveIterations;
  std::vector<std::pair<int, double>> perturbations;
};

RunRecord RunOptimizer(Strip& s, std::uint32_t seed) {
  RunRecord out;
  // The seed is set right before the search, so equal strips with equal seeds draw the same random
  // numbers whatever was drawn from the generator earlier.
  s.run.k().mesh.options.rngState = seed;
  GapBoundaryObserver observer;
  observer.iterationStart = [&](int it, double T) {
    // Iterations are numbered from 0, so the last number seen plus 1 is how many were started.
    out.iterations = it + 1;
    out.perturbations.emplace_back(it, T);
  };
  observer.vertexMove = [&](int it, int) {
    // Several vertex moves can be reported within one iteration. Comparing with the last entry is
    // enough to keep one entry each, because a given iteration's calls come together.
    if (out.vertexMoveIterations.empty() || out.vertexMoveIterations.back() != it) out.vertexMoveIterations.push_back(it);
  };
  EXPECT_EQ(NewWrap::OptimizeGapBoundary(*s.gap, &observer), 0);
  out.committed = s.Committed();
  out.objective = s.gap->objective;
  return out;
}

TEST_F(WrapGapBoundary, AnEmptyBoundaryStopsAfterTheFirstIteration) {
  Strip s(3, 6, [](double, double) { return FC::NotGap; });
  const std::vector<int> before = s.Committed();
  const RunRecord r = RunOptimizer(s, 7);
  EXPECT_EQ(r.objective, 0.0);
  // With no gap triangle there is no boundary edge, so the objective is 0 from the start and the
  // search does not go through its usual 2000 and more iterations.
  EXPECT_EQ(r.iterations, 1);
  EXPECT_EQ(r.committed, before);
}

TEST_F(WrapGapBoundary, TheSearchNeverLengthensAndIsReproducible) {
  for (const int version : {5, 6}) {
    SCOPED_TRACE("version " + std::to_string(version));
    // Two strips built alike, because a search changes its own strip and could not be repeated
    // from the same start on it.
    Strip a(6, version, Ragged), b(6, version, Ragged);
    const std::vector<int> start = a.Committed();
    const double before = a.BoundaryLength(a.gap->committedGapEdges);
    const RunRecord ra = RunOptimizer(a, 12345), rb = RunOptimizer(b, 12345);
    EXPECT_LE(ra.objective, before + 1e-12);
    EXPECT_LT(ra.objective, before) << "the teeth can go";
    // Starts at 1 because entry 0 stands for no triangle. Triangles of class Gap are fixed: the
    // search may add to them but not take them out.
    for (std::size_t f = 1; f < start.size(); ++f) {
      if (start[f] == FC::Gap) {
        EXPECT_EQ(ra.committed[f], FC::Gap) << "triangle " << f;
      }
    }
    EXPECT_EQ(ra.committed, rb.committed);
    // Exact equality is intended even for this double: the same seed must lead to the same
    // operations in the same order, and so to the same rounding.
    EXPECT_EQ(ra.objective, rb.objective);
    EXPECT_EQ(ra.iterations, rb.iterations);
  }
}

TEST_F(WrapGapBoundary, TheScheduleOfVertexMovesPerturbationAndMessages) {
  for (const int version : {5, 6}) {
    SCOPED_TRACE("version " + std::to_string(version));
    for (const bool debug : {false, true}) {
      Strip s(6, version, Ragged);
      Kernel& k = s.run.k();
      if (debug) EnableWrapDebug(k, dir_.string());
      MessageCapture messages;
      messages.Attach(k);
      const RunRecord r = RunOptimizer(s, 99);
      ASSERT_GT(r.iterations, 2000) << "at least 2000 iterations without improvement";
      if (version < 6) {
        EXPECT_TRUE(r.vertexMoveIterations.empty());
      } else {
        ASSERT_FALSE(r.vertexMoveIterations.empty());
        // From version 6 on, vertex moves occupy a window in the middle of the 6000 iterations:
        // the first comes in iteration 601 and none after 5399. Earlier versions make none.
        EXPECT_EQ(r.vertexMoveIterations.front(), 601);
        EXPECT_LE(r.vertexMoveIterations.back(), 5399);
      }
      for (const auto& [it, T] : r.perturbations) {
        // The perturbation has to be 0 through iteration 1201 from version 6 on, and after
        // iteration 3000 in both versions. Iterations between those limits are left unchecked,
        // since a value of 0 may be valid there too.
        if ((version >= 6 && it <= 1201) || it > 3000) {
          EXPECT_EQ(T, 0.0) << "iteration " << it;
        }
      }
      int lines = 0;
      for (const std::string& text : messages.Texts()) {
        if (text.rfind(" GapBoundary wrapper objective : ", 0) != 0) continue;
        // The lines must come in order, one for every 500 iterations beginning with 0, so the
        // number of lines seen so far gives the expected iteration.
        const std::string expected = ", iteration " + std::to_string(lines * 500) + " of 6000 ";
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        ++lines;
      }
      // The last iteration has the number iterations - 1. With 2300 iterations that is 2299, and
      // 2299 / 500 + 1 = 5 lines, for iterations 0, 500, 1000, 1500 and 2000.
      EXPECT_EQ(lines, debug ? (r.iterations - 1) / 500 + 1 : 0);
    }
  }
}

TEST_F(WrapGapBoundary, TheRunBuildsTheVertexEdgeListsItWalks) {
  Strip with(6, 6, Ragged), without(6, 6, Ragged);
  ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(with.run.k()), 0);
  // Freed explicitly, so that this strip surely starts without the lists, whatever the setup of
  // the grid has built.
  KernelMesh::FreeVertexEdgeLists(without.run.k());
  const RunRecord a = RunOptimizer(with, 4242), b = RunOptimizer(without, 4242);
  EXPECT_EQ(a.committed, b.committed);
  EXPECT_EQ(a.objective, b.objective);
  // Guards the comparison above: without vertex moves the lists would not be walked, and equal
  // results would prove nothing about them.
  EXPECT_FALSE(a.vertexMoveIterations.empty());
  EXPECT_TRUE(KernelMesh::HasVertexEdgeLists(without.run.k())) << "left built";
}

TEST_F(WrapGapBoundary, UnsetParametersThrow) {
  struct Row {
    const char* name;
    std::function<void(Kernel&)> unset;
    const char* message;
  };
  const Row rows[] = {
      {"version", [](Kernel& k) { k.params.version = {}; }, "No default for version"},
      {"debug", [](Kernel& k) { k.params.debug = {}; }, "No default for debug"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Strip s(2, 6, [](double, double) { return FC::NotGap; });
    // Must follow the construction of the strip, whose setup sets the version.
    row.unset(s.run.k());
    try {
      NewWrap::OptimizeGapBoundary(*s.gap);
      ADD_FAILURE() << "no exception";
    } catch (const kernel::KernelException& e) {
      EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
    }
  }
}

int Noise(double x, double y, int seed) {
  const int i = static_cast<int>(x), j = static_cast<int>(y);
  // Mixes cell and seed into a number from 0 to 10. A triangle whose centroid lies below the
  // cell's x = y diagonal adds 13, which moves h by 2, so the two halves of a cell can differ. For
  // cell (1, 2) and seed 1 the sum is 217408, so h is 4 and the class PotentiallyGap; with the 13
  // added h is 6 and the class NotGap.
  const int h = (i * 7919 + j * 104729 + seed * 31 + (x - i > y - j ? 13 : 0)) % 11;
  if (j >= 4 && j <= 5) return FC::Gap;
  // Of the 11 values, 0 to 2 give OptimizedGap, 3 and 4 PotentiallyGap, and the remaining six
  // NotGap.
  if (h < 3) return FC::OptimizedGap;
  if (h < 5) return FC::PotentiallyGap;
  return FC::NotGap;
}

// The edges between two live triangles, one of class OptimizedGap or Gap in `classes` and
// the other not.
std::vector<int> TrueBoundary(const Strip& s, const std::vector<int>& classes) {
  Kernel& k = s.run.k();
  // Remembers whether the lists were there already, so that they are freed at the end only if this
  // function built them and the kernel is left as it was found.
  const bool built = KernelMesh::HasEdgeTriangleLists(k);
  EXPECT_EQ(KernelMesh::BuildEdgeTriangleLists(k), 0);
  const auto gap = [&](int f) { return classes[f] == FC::OptimizedGap || classes[f] == FC::Gap; };
  std::vector<int> out;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) {
    // An edge on the plate's border has one triangle and so no second side to compare; BitsOf
    // leaves out the same edges.
    if (KernelMesh::CountEdgeTriangles(k, e) != 2) continue;
    if (gap(KernelMesh::GetEdgeTriangle(k, e, 1)) != gap(KernelMesh::GetEdgeTriangle(k, e, 2))) out.push_back(e);
  }
  if (!built) KernelMesh::FreeEdgeTriangleLists(k);
  return out;
}

// The set's edges between two triangles (the moves toggle an edge of the plate's border
// with its one triangle, as they toggle every other edge of a flipped triangle).
std::vector<int> BitsOf(const Strip& s, const std::vector<std::uint32_t>& bits) {
  Kernel& k = s.run.k();
  const bool built = KernelMesh::HasEdgeTriangleLists(k);
  EXPECT_EQ(KernelMesh::BuildEdgeTriangleLists(k), 0);
  std::vector<int> out;
  // Walks the edges by rising id just as TrueBoundary does, so the two vectors can be compared
  // directly without sorting.
  for (int e = 1; e <= k.mesh.edgeCount; ++e) {
    if (GapBoundaryContext::HasEdgeBit(bits, e) && KernelMesh::CountEdgeTriangles(k, e) == 2) out.push_back(e);
  }
  if (!built) KernelMesh::FreeEdgeTriangleLists(k);
  return out;
}

// Gap rows 4 and 5 of a plate, the other triangles scattered over the classes.

TEST_F(WrapGapBoundary, TheBoundarySetFollowsTheClasses) {
  // The vertex move flips only the triangles at v next to a boundary edge; when a flipped
  // triangle's other edge at v joins the boundary, that edge enters the set and its length
  // the new length. Without it the set would lose boundary edges and the objective would
  // fall below 0 soon after the perturbation starts.
  for (const int version : {5, 6}) {
    // Each seed serves twice, for the scattered classes and for the random numbers of the search,
    // so every pass has both another start and another course.
    for (const int seed : {1, 99, 12345}) {
      SCOPED_TRACE("version " + std::to_string(version) + ", seed " + std::to_string(seed));
      Strip s(8, version, [&](double x, double y) { return Noise(x, y, seed); });
      const RunRecord r = RunOptimizer(s, static_cast<std::uint32_t>(seed));
      EXPECT_EQ(BitsOf(s, s.gap->committedGapEdges), TrueBoundary(s, r.committed));
      // The working state may differ from the committed one when the search ends, so its edge set
      // is checked against its own classes, copied with the unused entry 0 to keep ids as indices.
      EXPECT_EQ(BitsOf(s, s.gap->workingGapEdges), TrueBoundary(s, std::vector<int>(s.gap->workingTriangleClasses,
                                                                        s.gap->workingTriangleClasses +
                                                                            s.run.k().mesh.triangleCount + 1)));
      EXPECT_GT(r.objective, 0.0) << "the Gap rows keep a boundary";
      EXPECT_GT(r.iterations, 2000);
    }
  }
}

}  // namespace
}  // namespace kyt::test
