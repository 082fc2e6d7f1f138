// The relaxation cascade of a blocked vertex: the order of its operators on odd and even
// attempts, the operators it skips without edge collapses, a vertex already at its target,
// and the surface swap cleanup after a full move.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "support/crack_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/morphing/relaxation/relax_probe.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::test {
namespace {

using kernel::LocalRemesher;
using volume::RelaxProbe;
using volume::VertexMorphContext;

void ExpectValid(const kernel::Kernel& k) {
  EXPECT_MESH_VALID(k);
  ExpectAllPositive(k);
}

struct ProbeScope {
  explicit ProbeScope(RelaxProbe* p) { volume::SetRelaxProbe(p); }
  ~ProbeScope() { volume::SetRelaxProbe(nullptr); }
};

// The cascade's operators as the probe names them, for one attempt parity and one setting
// of edgeCollapses, with the blocked-move fixture's move recorded (triangles none, ball
// tetrahedra some).
std::vector<std::string> ExpectedCascade(bool odd, bool collapses) {
  std::vector<std::string> order;
  auto add = [&](const char* name, bool collapse = false) {
    if (!collapse || collapses) order.emplace_back(name);
  };
  add("CollapseShortEdgeInDirection", true);
  add("SwapAtSharpCorners");
  add("CollapseShortEdgeInDirection", true);
  add("CollapseEdgesOfBlockingTetras");
  add("SwapEdgesOfBlockingTetras");
  if (odd) {
    add("SwapEdgeAhead");
    add("CollapseShortEdgeInDirection", true);
    add("SwapAtNarrowestCorner");
    add("CollapseAtSharpestCorner", true);
    add("CollapseAtWorstBallTetra", true);
    add("PushStep");
    add("PushAtFrontEdges");
  } else {
    add("CollapseAtSharpestCorner", true);
    add("SwapAtNarrowestCorner");
    add("CollapseAtWorstBallTetra", true);
    add("PushAtFrontEdges");
    add("SwapEdgeAhead");
    add("CollapseShortEdgeInDirection", true);
  }
  return order;
}

TEST(CrackRelaxCascade, OperatorOrderOfOddAndEvenAttempts) {
  struct Case {
    int attempt;
    bool collapses;
  };
  for (const Case& cs : {Case{1, true}, Case{2, true}, Case{1, false}, Case{2, false}, Case{3, false}}) {
    SCOPED_TRACE("attempt " + std::to_string(cs.attempt) + (cs.collapses ? ", edge collapses" : ", no edge collapses"));
    BlockedMove b = BuildBlockedMove();
    kernel::Kernel& k = *b.slab.kernel;
    LocalRemesher r(k);
    ASSERT_FALSE(TryStraightMove(r, k, b.vertex, b.target, 1e-8));
    ASSERT_EQ(r.SecondListSize(), 0);
    ASSERT_GT(r.ListSize(), 0);
    VertexMorphContext c(k);
    c.vertex = static_cast<std::uint32_t>(b.vertex);
    std::copy(b.target.begin(), b.target.end(), c.target);
    c.edgeCollapses = cs.collapses;
    RelaxProbe probe;
    ProbeScope scope(&probe);
    bool did = false;
    int out = -1;
    ASSERT_EQ(c.Relax(r, b.vertex, cs.attempt, did, out), 0);
    EXPECT_EQ(out, b.vertex);
    ExpectValid(k);

    // The cascade stops at the first operator that changed the mesh.
    std::vector<std::string> expected = ExpectedCascade(cs.attempt % 2 != 0, cs.collapses);
    ASSERT_EQ(probe.changed.size(), probe.operators.size());
    const auto first = std::find(probe.changed.begin(), probe.changed.end(), true);
    if (first != probe.changed.end()) {
      expected.resize(std::min(expected.size(), static_cast<std::size_t>(first - probe.changed.begin()) + 1));
      EXPECT_TRUE(did);
    }
    EXPECT_EQ(probe.operators, expected);
    // This fixture reaches step 7: its order is what the attempt tells apart.
    EXPECT_NE(std::find(probe.operators.begin(), probe.operators.end(), "SwapAtNarrowestCorner"),
              probe.operators.end());
  }
}

TEST(CrackRelaxCascade, VertexAtItsTargetRunsNothing) {
  BlockedMove b = BuildBlockedMove();
  kernel::Kernel& k = *b.slab.kernel;
  LocalRemesher r(k);
  ASSERT_FALSE(TryStraightMove(r, k, b.vertex, b.target, 1e-8));
  VertexMorphContext c(k);
  c.edgeCollapses = 1;
  c.freeEdgeCollapses = 1;
  c.relaxed = 1;
  const double* x = kernel::VertexPoint(k.mesh, b.vertex);
  for (int i = 0; i < 3; ++i) c.target[i] = x[i] + (i == 0 ? 5e-9 : 0.0);
  RelaxProbe probe;
  ProbeScope scope(&probe);
  bool did = true;
  int out = -1;
  ASSERT_EQ(c.Relax(r, b.vertex, 1, did, out), 0);
  EXPECT_TRUE(probe.operators.empty());
  EXPECT_FALSE(did);
  EXPECT_EQ(out, b.vertex);
}

}  // namespace
}  // namespace kyt::test
