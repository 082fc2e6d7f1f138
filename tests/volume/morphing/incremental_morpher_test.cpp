// The incremental morpher on the cracked slab: the number of increments, a vertex
// removed by a local operation, and the help for a vertex that fails in every pass.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "support/crack_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/morphing/incremental_morpher.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using volume::IncrementalMorpher;

// Prefix test: rfind with position 0 can match only at the start of the text, and each hit adds 1.
// The captured lines go on with numbers after the head, so a comparison of whole texts would miss
// them.
int CountStartingWith(const MessageCapture& capture, const std::string& head) {
  int n = 0;
  for (const std::string& t : capture.Texts()) n += t.rfind(head, 0) == 0;
  return n;
}

// The morpher for one vertex moving by `offset` (kernel units).
void AddVertex(IncrementalMorpher& m, const Kernel& k, int v, const std::array<double, 3>& offset) {
  // One id here goes with three entries in starts and three in targets, so vertex i owns entries
  // 3i to 3i + 2. The arrays must grow together to stay in step.
  m.vertices.push_back(static_cast<std::uint32_t>(v));
  const double* x = kernel::VertexPoint(k.mesh, v);
  for (int c = 0; c < 3; ++c) {
    m.starts.push_back(x[c]);
    // Targets are absolute positions, not offsets, which lets the tests compare them directly with
    // mesh coordinates.
    m.targets.push_back(x[c] + offset[c]);
  }
}

void ExpectValid(const Kernel& k) {
  EXPECT_MESH_VALID(k);
  ExpectAllPositive(k);
}

TEST(CrackIncrementalMorpher, IncrementsFollowTheLargestDisplacement) {
  struct Case {
    bool autoIncrements;
    int increments;
    int lines;
  };
  // The move of 0.25 h against a reference length of 0.1 h is 2.5 lengths long and takes 3
  // increments. With the automatic count off there is one increment, and the progress line is not
  // logged at all.
  for (const Case& cs : {Case{true, 3, 3}, Case{false, 1, 0}}) {
    SCOPED_TRACE(cs.autoIncrements ? "automatic increments" : "one increment");
    // Built anew for each case, because the run moves the vertex and the second case must start
    // from the unmoved mesh.
    CrackedSlab s = BuildRemeshableSlab(ClosedCrackSpec());
    Kernel& k = *s.kernel;
    MessageCapture capture;
    capture.Attach(k);
    IncrementalMorpher m(k);
    const int v = s.Vertex(3, 3, 1);
    AddVertex(m, k, v, {0.25 * s.spec.h, 0.0, 0.0});
    m.referenceLength = 0.1 * s.spec.h;  // 2.5 reference lengths
    m.autoIncrements = cs.autoIncrements;
    ASSERT_EQ(m.Run(), 0);
    EXPECT_EQ(m.increments, cs.increments);
    EXPECT_EQ(CountStartingWith(capture, "Applying incremental morphing, increment number = "), cs.lines);
    EXPECT_TRUE(m.failed.empty());
    EXPECT_NEAR(kernel::VertexPoint(k.mesh, v)[0], m.targets[0], 1e-9);
    std::uint32_t id = 0;
    double last[3];
    // Starts as true so that the false expected below can only come from the call. The null passed
    // for the fourth argument is accepted.
    bool isEnd = true;
    ASSERT_EQ(m.GetVertex(0, id, last, nullptr, isEnd), 0);
    EXPECT_EQ(id, static_cast<std::uint32_t>(v));
    EXPECT_NEAR(last[0], m.targets[0], 1e-12);
    EXPECT_FALSE(isEnd);
    // There is one vertex, so index 1 is already past the end and gives -1.
    EXPECT_EQ(m.GetVertex(1, id, last, nullptr, isEnd), -1);
    ExpectValid(k);
  }
}

TEST(CrackIncrementalMorpher, LongDiagonalMoveOfAnInteriorVertex) {
  CrackedSlabSpec spec;
  spec.nx = spec.ny = spec.nz = 8;  // an uncracked cube of 6 x 6 x 6 cells inside the box
  CrackedSlab s = BuildRemeshableSlab(spec);
  Kernel& k = *s.kernel;
  IncrementalMorpher m(k);
  const int v = s.Vertex(2, 2, 2);
  // Each axis moves by 3h / sqrt(3), about 1.73 h, which makes the whole diagonal 3 h long.
  const double step = 3.0 * s.spec.h / std::sqrt(3.0);
  AddVertex(m, k, v, {step, step, step});
  m.referenceLength = s.spec.h;
  m.autoIncrements = 1;
  m.edgeCollapses = 1;
  // A return of 0 does not mean that the vertex arrived: a vertex that could not be moved is
  // reported through `failed`, which is why both outcomes are handled below.
  ASSERT_EQ(m.Run(), 0);
  // The length of 3 h over a reference length of h gives 4 increments, not 3. Together with 2.5
  // giving 3 in the test above, this fits the whole lengths plus one.
  EXPECT_EQ(m.increments, 4);
  ExpectValid(k);
  // Either the vertex (or the id it ended with) is within the convergence tolerance of its
  // target, or it is listed as failed.
  const std::uint32_t id = m.currentIds[0];
  if (m.failed.empty()) {
    // Id 0 stands for a removed vertex and mesh ids start at 1, so the coordinates may be read
    // only after this check.
    ASSERT_NE(id, 0u);
    for (int c = 0; c < 3; ++c) {
      // The tolerance applies to each axis: 0.005 * 1.73 h is about 0.0087 h, plus a small
      // absolute part.
      EXPECT_NEAR(kernel::VertexPoint(k.mesh, static_cast<int>(id))[c], m.targets[static_cast<std::size_t>(c)],
                  0.005 * step + 1e-6);
    }
  } else {
    // The failed list holds the id the vertex has at the end, which may differ from `v` after
    // local operations.
    EXPECT_EQ(m.failed, std::vector<std::uint32_t>{id});
  }
}

TEST(CrackIncrementalMorpher, RemovedVertexIsNeitherMovedNorReported) {
  CrackedSlab s = BuildRemeshableSlab(ClosedCrackSpec());
  Kernel& k = *s.kernel;
  MessageCapture capture;
  capture.Attach(k);
  IncrementalMorpher m(k);
  const int v = s.Vertex(3, 3, 1);
  AddVertex(m, k, v, {0.25 * s.spec.h, 0.0, 0.0});
  // The test calls the preparation and the increment separately instead of Run, so that it can
  // clear the current id between the two.
  ASSERT_EQ(m.PrepareIncrements(1), 0);
  m.currentIds[0] = 0;  // a local operation removed it
  // Copied by value: VertexPoint points into the mesh, so a kept pointer would show the new
  // position after a move and the comparison would always pass.
  const std::array<double, 3> before = {kernel::VertexPoint(k.mesh, v)[0], kernel::VertexPoint(k.mesh, v)[1],
                                        kernel::VertexPoint(k.mesh, v)[2]};
  kernel::LocalRemesher r(k);
  // A removed vertex is skipped without an error code, and the next line checks that it is not
  // listed as failed either.
  ASSERT_EQ(m.RunIncrement(r, 0), 0);
  EXPECT_TRUE(m.failed.empty());
  // Exact equality is intended, since the vertex must not be touched. The offset lies along x, so
  // this coordinate would show a move.
  EXPECT_EQ(kernel::VertexPoint(k.mesh, v)[0], before[0]);
  EXPECT_EQ(CountStartingWith(capture, "               Morphing vertex "), 0);
}

TEST(CrackIncrementalMorpher, FrozenVertexGetsTheFullHelpAndFails) {
  CrackedSlab s = BuildRemeshableSlab(ClosedCrackSpec());
  Kernel& k = *s.kernel;
  MessageCapture capture;
  capture.Attach(k);
  IncrementalMorpher m(k);
  const int v = s.Vertex(1, 3, 2);  // on the body's face x = h
  // Or-ing the bit in keeps the other flags of the vertex.
  kernel::VertexFlags(k.mesh, v) |= kernel::kVertexFrozen;
  AddVertex(m, k, v, {0.0, s.spec.h, 0.0});
  m.optimizeNearFailed[0] = 1;
  m.referenceLength = s.spec.h;
  // Taken before the run, because the vertices that the splits add are recognised below by ids
  // above this count.
  const int vertices = k.mesh.vertexCount;
  ASSERT_EQ(m.Run(), 0);
  // Every pass reports the vertex (the only increment is the last): 11 passes, the limit
  // lowered to 11 at pass 7.
  const std::string id = std::to_string(v);
  // Either message may report a pass, so the two counts are added. The text after the id matters:
  // without it, vertex 12 would also match a line about vertex 123.
  EXPECT_EQ(CountStartingWith(capture, "WARNING failed morphing vertex " + id + " after ") +
                CountStartingWith(capture, "WARNING: too many iterations applied at vertex " + id + "\n"),
            11);
  EXPECT_EQ(CountStartingWith(capture, "Applying surface optimization near vertices that failed to morph..."), 10);
  // The heads must match the logged text letter for letter, including its spelling. Ten surface
  // lines and one volume line make 11 in all.
  EXPECT_EQ(CountStartingWith(capture, "Applying volume optimzation near vertices that failed to morph ..."), 1);
  // The vertex is listed once, although it was reported in 11 passes.
  EXPECT_EQ(m.failed, std::vector<std::uint32_t>{static_cast<std::uint32_t>(v)});
  EXPECT_EQ(m.optimizationApplied, 1);
  // The splits add live surface vertices.
  int split = 0;
  // Ids are 1-based, so the last one equals vertexCount and the loop includes it. Entries that are
  // no longer live are not counted.
  for (int u = vertices + 1; u <= k.mesh.vertexCount; ++u) {
    split += kernel::IsLiveVertex(k.mesh, u) && kernel::IsSurfaceVertex(k.mesh, u);
  }
  EXPECT_GT(split, 0);
  ExpectValid(k);
}

TEST(CrackIncrementalMorpher, SurfaceOptimizationContextThatCannotBeMadeGivesMinusFive) {
  CrackedSlab s = BuildRemeshableSlab(ClosedCrackSpec());
  Kernel& k = *s.kernel;
  IncrementalMorpher m(k);
  kernel::IntList* list = kernel::IntList::Create(4);
  ASSERT_NE(list, nullptr);
  kernel::IntList::Append(list, s.Vertex(3, 3, 1));
  {
    // The injected allocation failure lasts until the end of this block. The same call then
    // returns 0, which shows that the -5 left the morpher and the list usable.
    kernel::ScopedAllocFailure fail(1);
    EXPECT_EQ(m.SurfaceOptimizeNearFailed(list, 5.0, false), -5);
  }
  EXPECT_EQ(m.SurfaceOptimizeNearFailed(list, 5.0, false), 0);
  EXPECT_EQ(m.SurfaceOptimizeNearFailed(nullptr, 5.0, false), -1);
  // The list still belongs to the test after the calls, so the test frees it.
  kernel::IntList::Free(list);
}

}  // namespace
}  // namespace kyt::test
