// The vertex morph routine on the cracked slab: targets inside the star, a target at the
// vertex, a vertex sliding on the body's boundary, a vertex that cannot move, and the
// report's wording.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "support/crack_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using volume::VertexMorphContext;

// Returns a copy, because VertexPoint points into the mesh's own coordinates: a position read
// before a morph must stay unchanged for the comparisons after it.
std::array<double, 3> At(const Kernel& k, int v) {
  const double* p = kernel::VertexPoint(k.mesh, v);
  return {p[0], p[1], p[2]};
}

// The context for moving v from where it stands to `target`.
VertexMorphContext ContextFor(Kernel& k, int v, const std::array<double, 3>& target) {
  // Only the vertex, origin and target are filled in; a test sets further options on the returned
  // context before it calls MorphVertex.
  VertexMorphContext c(k);
  c.vertex = static_cast<std::uint32_t>(v);
  const std::array<double, 3> x = At(k, v);
  std::copy(x.begin(), x.end(), c.origin);
  std::copy(target.begin(), target.end(), c.target);
  return c;
}

// The whole text must be equal, leading spaces and closing newlines included. A test that knows
// only the start of a message has to compare prefixes itself.
bool Logged(const MessageCapture& capture, const std::string& text) {
  for (const std::string& t : capture.Texts()) {
    if (t == text) return true;
  }
  return false;
}

// The origin must be the position before the move. With v = 7, origin (1, 2, 3) and 4 iterations
// this gives the first text in the table of ReportWording.
std::string Converged(int v, const std::array<double, 3>& origin, int iterations) {
  std::ostringstream out;
  out << "               Morphing vertex " << v << ", original coords (" << origin[0] << ", " << origin[1] << ", "
      << origin[2] << "): converged after " << iterations << "\n\n";
  return out.str();
}

TEST(CrackVertexMorph, TargetsWithinReachConvergeInTheFirstIteration) {
  struct Case {
    const char* name;
    std::array<double, 3> offset;  // in h
  };
  // The second case has a zero move: it must still succeed and be reported as converged after 1
  // iteration, not 0.
  for (const Case& cs : {Case{"a quarter cell along the diagonal", {0.25, 0.25, 0.25}},
                         Case{"the vertex's own position", {0.0, 0.0, 0.0}}}) {
    SCOPED_TRACE(cs.name);
    // Built anew for each case, since a morph changes the mesh.
    CrackedSlab s = BuildRemeshableSlab(ClosedCrackSpec());
    Kernel& k = *s.kernel;
    MessageCapture capture;
    capture.Attach(k);
    const int v = s.Vertex(3, 3, 1);
    const std::array<double, 3> start = At(k, v);
    std::array<double, 3> target{};
    for (int i = 0; i < 3; ++i) target[i] = start[i] + cs.offset[i] * s.spec.h;
    VertexMorphContext c = ContextFor(k, v, target);
    c.report = 1;
    // 9 is neither of the values expected of the flags, so the checks for 0 also show that
    // MorphVertex wrote them.
    std::uint8_t failed = 9, notConverged = 9;
    std::uint32_t out = 0;
    ASSERT_EQ(c.MorphVertex(failed, notConverged, out), 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(notConverged, 0);
    // The vertex number comes back through out; for these moves it must still be v.
    EXPECT_EQ(out, static_cast<std::uint32_t>(v));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(At(k, v)[i], target[i], 1e-12);
    EXPECT_TRUE(Logged(capture, Converged(v, start, 1))) << Converged(v, start, 1);
    EXPECT_MESH_VALID(k);
    ExpectAllPositive(k);
  }
}

TEST(CrackVertexMorph, SlidingVertexStaysOnTheBoundaryFace) {
  CrackedSlab s = BuildRemeshableSlab(ClosedCrackSpec());
  Kernel& k = *s.kernel;
  const double h = s.spec.h;
  const int v = s.Vertex(1, 3, 2);  // on the body's face x = h
  // The target lies off the face: the projection brings it back onto the face plane.
  VertexMorphContext c = ContextFor(k, v, {1.3 * h, 3.4 * h, 2.3 * h});
  c.slideOnSurface[0] = c.slideOnSurface[1] = 1;
  std::uint8_t failed = 9, notConverged = 9;
  std::uint32_t out = 0;
  ASSERT_EQ(c.MorphVertex(failed, notConverged, out), 0);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(out, static_cast<std::uint32_t>(v));
  // The target asked for x = 1.3 h, so staying at h shows that the part of the move normal to the
  // face was dropped.
  EXPECT_NEAR(At(k, v)[0], h, 1e-12);
  // Only progress beyond the starting y = 3 h is required, not arrival at 3.4 h; notConverged is
  // left unchecked here.
  EXPECT_GT(At(k, v)[1], 3.0 * h) << "the vertex moved along the face";
  EXPECT_EQ(c.target[0], 1.3 * h) << "the caller's target is left as it was";
  EXPECT_MESH_VALID(k);
  ExpectAllPositive(k);

  // Straight into the body, normal to every boundary triangle at the vertex: the walk
  // starts from the first boundary triangle, and the projected target stays on the face.
  double projected[3];
  // Read again after the morph: the inward target and the target at the vertex are both relative
  // to where v stands now.
  const std::array<double, 3> x = At(k, v);
  const double inward[3] = {x[0] + h, x[1], x[2]};
  ASSERT_EQ(c.ProjectOnSurface(v, inward, projected), 0);
  EXPECT_NEAR(projected[0], h, 1e-12);
  // A target that coincides with the vertex gives no direction to walk in, so the call has to
  // return -1.
  EXPECT_EQ(c.ProjectOnSurface(v, x.data(), projected), -1) << "a target at the vertex";
}

TEST(CrackVertexMorph, FrozenVertexFailsAndReportsIt) {
  CrackedSlab s = BuildRemeshableSlab(ClosedCrackSpec());
  Kernel& k = *s.kernel;
  MessageCapture capture;
  capture.Attach(k);
  const int v = s.Vertex(3, 3, 1);
  // Or-ed in, so that the vertex keeps its other flags.
  kernel::VertexFlags(k.mesh, v) |= kernel::kVertexFrozen;
  const std::array<double, 3> start = At(k, v);
  VertexMorphContext c = ContextFor(k, v, {start[0] + 0.25 * s.spec.h, start[1], start[2]});
  c.report = 1;
  std::uint8_t failed = 9, notConverged = 9;
  std::uint32_t out = 0;
  // A morph that fails still returns 0; the failure shows in the two flags.
  ASSERT_EQ(c.MorphVertex(failed, notConverged, out), 0);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(notConverged, 1);
  // Compared without a tolerance: a frozen vertex must keep exactly the coordinates it had.
  EXPECT_EQ(At(k, v), start);
  bool reported = false;
  const std::string head = "WARNING (at non-final increment) failed morphing vertex " + std::to_string(v) + " after ";
  // rfind with position 0 matches only at the start of the text, which leaves the iteration count
  // after the prefix open.
  for (const std::string& t : capture.Texts()) reported = reported || t.rfind(head, 0) == 0;
  EXPECT_TRUE(reported);
  EXPECT_MESH_VALID(k);
  ExpectAllPositive(k);
}

TEST(CrackVertexMorph, BlockedFrontVertexIsRelaxedOnTheWayAndTheMeshStaysValid) {
  for (const bool collapses : {false, true}) {
    SCOPED_TRACE(collapses ? "with edge collapses" : "without edge collapses");
    BlockedMove b = BuildBlockedMove();
    Kernel& k = *b.slab.kernel;
    const std::array<double, 3> start = At(k, b.vertex);
    VertexMorphContext c = ContextFor(k, b.vertex, b.target);
    c.edgeCollapses = collapses;
    std::uint8_t failed = 9, notConverged = 9;
    std::uint32_t out = 0;
    ASSERT_EQ(c.MorphVertex(failed, notConverged, out), 0);
    EXPECT_EQ(failed, 0) << "the front vertex moves at least part of the way";
    // The end position is read through out rather than b.vertex, so a zero must stop the test
    // before it is used as a vertex number.
    ASSERT_NE(out, 0u);
    const std::array<double, 3> end = At(k, static_cast<int>(out));
    EXPECT_GT(end[0], start[0]);
    if (notConverged == 0) {
      // The tolerance is 0.5 percent of the way in x plus 1e-6: a move of 0.4 may end up to
      // 0.002001 off. A morph that did not converge only has to have advanced in x.
      EXPECT_NEAR(end[0], b.target[0], 0.005 * (b.target[0] - start[0]) + 1e-6);
    }
    EXPECT_MESH_VALID(k);
    ExpectAllPositive(k);
  }
}

TEST(CrackVertexMorph, ReportWording) {
  struct Case {
    bool converged;
    bool quiet, error, final;
    // Set against the limit of 60 passed to Report: 4 gives the "failed morphing" wording, 60 the
    // "too many iterations" wording.
    int iterations;
    std::vector<std::string> lines;  // with v = 7, origin (1, 2, 3), error (0.5, 0, 0)
  };
  // The error line is indented by 10 spaces after a "failed morphing" line and by 11 after "too
  // many iterations".
  const std::string err10 = "          Error:        (0.5, 0, 0)\n\n";
  const std::string err11 = "           Error:        (0.5, 0, 0)\n\n";
  const std::vector<Case> cases = {
      {true, false, false, false, 4, {"               Morphing vertex 7, original coords (1, 2, 3): converged after 4\n\n"}},
      {false, true, false, false, 4, {"              Morphing vertex 7 original coords(1, 2, 3) 4 terations applied\n\n"}},
      {false, false, false, true, 4, {"WARNING failed morphing vertex 7 after 4 iteration\n", err10}},
      {false, false, true, true, 4, {"ERROR failed morphing vertex 7 after 4 iteration\n", err10}},
      {false, false, false, false, 4, {"WARNING (at non-final increment) failed morphing vertex 7 after 4 iteration\n", err10}},
      {false, false, true, false, 4, {"ERROR (at non-final increment) failed morphing vertex 7 after 4 iteration\n", err10}},
      {false, false, false, true, 60, {"WARNING: too many iterations applied at vertex 7\n", err11}},
      {false, false, true, true, 60, {"ERROR: too many iterations applied at vertex 7\n", err11}},
      {false, false, false, false, 60, {"WARNING (at non-final increment): too many iterations applied at vertex 7\n", err11}},
      {false, false, true, false, 60, {"ERROR (at non-final increment): too many iterations applied at vertex 7\n", err11}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.lines.front());
    CrackedSlab s = BuildCrackedSlab(ClosedCrackSpec());
    Kernel& k = *s.kernel;
    MessageCapture capture;
    capture.Attach(k);
    VertexMorphContext c(k);
    const std::array<double, 3> x = At(k, 7);
    // Made-up values, so the texts show that the coordinates printed come from the context's
    // origin and not from the mesh.
    c.origin[0] = 1;
    c.origin[1] = 2;
    c.origin[2] = 3;
    // Placed relative to the vertex's present position, so the error is (0.5, 0, 0) wherever
    // vertex 7 lies in the slab.
    c.target[0] = x[0] + 0.5;
    c.target[1] = x[1];
    c.target[2] = x[2];
    c.quietReport = cs.quiet;
    c.errorWording = cs.error;
    c.finalIncrement = cs.final;
    c.Report(7, cs.converged, cs.iterations, 60);
    // The complete list is compared, so an additional, missing or reordered message fails too; the
    // quiet case must have no error line.
    EXPECT_EQ(capture.Texts(), cs.lines);
  }
}

}  // namespace
}  // namespace kyt::test
