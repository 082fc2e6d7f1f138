// The crack front read from the constraints on the cracked slabs: the ordering of the
// requested vertices along the free edges, the targets in kernel coordinates and the front
// size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/kernel/constraint_generators.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/crack_fixtures.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/message_capture.hpp"
#include "volume/morphing/crack_front_context.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using volume::CallerIndexMap;
using volume::CrackFrontContext;
using volume::FrontTarget;
using volume::FrontTargets;
namespace KernelMesh = kernel::KernelMesh;

// Builds one heap record per entry in the order given, duplicates included, all with a zero
// target. The ordering tests look only at vertices, so the targets don't matter there.
FrontTargets Records(const std::vector<int>& vertices) {
  FrontTargets records;
  for (const int v : vertices) {
    records.push_back(std::make_unique<FrontTarget>(FrontTarget{static_cast<std::uint32_t>(v), {0, 0, 0}}));
  }
  return records;
}

// A null record comes out as 0. Mesh vertices count from 1, so a hole in the front can't pass for
// a real vertex in the comparisons.
std::vector<int> FrontVertices(const CrackFrontContext& c) {
  std::vector<int> out;
  for (const auto& r : c.front) out.push_back(r ? static_cast<int>(r->vertex) : 0);
  return out;
}

// The description a kernel line has once the process prefix is cut.
bool Logged(const MessageCapture& capture, const std::string& text) {
  // The text must equal everything after the first " : ", so a trailing newline counts and a
  // partial match does not. Descriptions without that separator are skipped.
  for (const std::string& d : capture.Descriptions()) {
    const std::size_t at = d.find(" : ");
    if (at != std::string::npos && d.substr(at + 3) == text) return true;
  }
  return false;
}

// Rebuilds the expected log line from the vertex's coordinates, using the stream's default number
// format. The closing newline belongs to the text because Logged compares for equality.
std::string FailedLine(const Kernel& k, const char* which, int v) {
  const double* p = kernel::VertexPoint(k.mesh, v);
  std::ostringstream out;
  out << "FAILED-" << which << " TO IDENTIFY CRACK FRONT EDGE AT VERTEX " << v << "(" << p[0] << "," << p[1] << ","
      << p[2] << ")\n";
  return out.str();
}

// A scrambled order of 0 .. n - 1 with `first` first.
std::vector<int> Scrambled(int n, int first) {
  // Requires n > 0 and first in 0 .. n - 1. Steps of 5 modulo n follow, with repeats dropped: n =
  // 7, first = 4 gives 4, 0, 5, 3, 1, 6, 2.
  std::vector<int> order = {first};
  for (int i = 0; i < n; ++i) {
    const int j = (first + 5 * i + 3) % n;
    if (std::find(order.begin(), order.end(), j) == order.end()) order.push_back(j);
  }
  // When n is a multiple of 5 the stride meets only some of the positions: n = 10, first = 4
  // yields just 4, 7, 2. This pass appends the rest in rising order, so the result is a
  // permutation for every n.
  for (int j = 0; j < n; ++j) {
    if (std::find(order.begin(), order.end(), j) == order.end()) order.push_back(j);
  }
  return order;
}

// Consecutive vertices of `front` are joined by a front edge, the first and the last too
// when `closed`.
void ExpectWalksTheFront(const CrackFrontContext& c, const std::vector<int>& front, bool closed) {
  std::vector<std::uint32_t> vertices, edges;
  // The two outputs are parallel: edge i joins vertex i to vertex i + 1. A failed assertion here
  // leaves only this helper, and the calling test goes on.
  ASSERT_EQ(c.BuildFrontChain(vertices, edges), 0);
  ASSERT_EQ(vertices.size(), front.size());
  // An open chain of n vertices has n - 1 edges; a closed one has n, the last leading back to the
  // first vertex.
  ASSERT_EQ(edges.size(), closed ? vertices.size() : vertices.size() - 1);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const int* ev = kernel::EdgeVertices(c.kernel->mesh, static_cast<int>(edges[i]));
    // The modulo matters only for the last edge of a closed front, where i + 1 equals the vertex
    // count and wraps to 0.
    const int p = static_cast<int>(vertices[i]), q = static_cast<int>(vertices[(i + 1) % vertices.size()]);
    // An edge may store its two vertices either way round, so both orders are accepted.
    EXPECT_TRUE((ev[0] == p && ev[1] == q) || (ev[0] == q && ev[1] == p)) << "edge " << i;
    // Exactly one triangle on the edge makes it a free edge, which is what a front edge has to be.
    EXPECT_EQ(KernelMesh::CountEdgeTriangles(*c.kernel, static_cast<int>(edges[i])), 1) << "edge " << i;
  }
}

TEST(CrackFrontReading, RequestsAreOrderedAlongTheFront) {
  struct Case {
    std::string name;
    CrackedSlabSpec spec;
    // Which requests, as positions in the fixture's first front, in the order given.
    std::vector<int> positions;
    // OrderFront's return value: 0 when the front was ordered, -1 when it was refused.
    int expected;
    // The closedFront flag after the call. It is checked on refusal too, since the flag is already
    // set by then.
    int closed;
  };
  const int open = static_cast<int>(BuildCrackedSlab(OpenCrackSpec()).fronts[0].size());
  const int closed = static_cast<int>(BuildCrackedSlab(ClosedCrackSpec()).fronts[0].size());
  // With neither end requested, no start of an open chain can be found. The requests are therefore
  // treated as a loop, which the mesh does not bear out: closedFront is 1 and the result -1.
  std::vector<int> inner;  // the open front without its two ends, from its middle
  for (const int p : Scrambled(open, open / 2)) {
    if (p != 0 && p != open - 1) inner.push_back(p);
  }
  const Case cases[] = {
      {"open, scrambled, the far end first among the ends", OpenCrackSpec(), Scrambled(open, open - 1), 0, 0},
      {"open, scrambled, from the middle", OpenCrackSpec(), Scrambled(open, 4), 0, 0},
      {"open, in order", OpenCrackSpec(), Scrambled(open, 0), 0, 0},
      {"open without its ends is taken as closed", OpenCrackSpec(), inner, -1, 1},
      {"closed, scrambled", ClosedCrackSpec(), Scrambled(closed, 5), 0, 1},
      {"closed, from its first vertex", ClosedCrackSpec(), Scrambled(closed, 0), 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh slab per case keeps the cases independent. It has to outlive the context, which
    // works on the slab's kernel.
    CrackedSlab s = BuildCrackedSlab(c.spec);
    const std::vector<int>& front = s.fronts[0];
    std::vector<int> vertices;
    for (const int p : c.positions) vertices.push_back(front[p]);
    FrontTargets records = Records(vertices);
    CrackFrontContext context(*s.kernel);
    EXPECT_EQ(context.OrderFront(records), c.expected);
    EXPECT_EQ(context.closedFront, c.closed);
    // A refusal must leave the records with the caller: none moved out, so none null, and nothing
    // in the context's front.
    if (c.expected != 0) {
      EXPECT_TRUE(context.front.empty());
      EXPECT_TRUE(std::all_of(records.begin(), records.end(), [](const auto& r) { return r != nullptr; }));
      continue;
    }
    const std::vector<int> got = FrontVertices(context);
    ASSERT_EQ(got.size(), front.size());
    if (c.closed == 0) {
      // From the first request at an end, to the other end.
      const int start = std::find_if(vertices.begin(), vertices.end(),
                                     [&](int v) { return v == front.front() || v == front.back(); })[0];
      // The end requested first decides the direction. When the far end leads the requests, the
      // fixture's front is expected back to front.
      std::vector<int> expected = front;
      if (start == front.back()) std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(got, expected);
    } else {
      // The loop from the first request, in one of its two directions.
      EXPECT_EQ(got.front(), vertices.front());
      // Either direction round the loop is valid, so only the set of vertices is compared here.
      // That neighbours really are adjacent is left to ExpectWalksTheFront below.
      std::vector<int> sorted = got, all = front;
      std::sort(sorted.begin(), sorted.end());
      std::sort(all.begin(), all.end());
      EXPECT_EQ(sorted, all);
    }
    ExpectWalksTheFront(context, got, c.closed != 0);
  }
}

TEST(CrackFrontReading, RequestsOffTheChainFailAndKeepTheirRecords) {
  {
    SCOPED_TRACE("a request on the second crack");
    CrackedSlab s = BuildCrackedSlab(TwoCracksSpec());
    std::vector<int> vertices = s.fronts[0];
    // The foreign vertex sits among valid requests, so the ordering has good records in hand when
    // it fails.
    vertices.insert(vertices.begin() + 3, s.fronts[1][2]);
    FrontTargets records = Records(vertices);
    CrackFrontContext context(*s.kernel);
    EXPECT_EQ(context.OrderFront(records), -1);
    EXPECT_TRUE(context.front.empty());
    ASSERT_EQ(records.size(), vertices.size());
    // Size, non-null pointers and vertices are compared by position, so a failure that reordered
    // the caller's list would be noticed as well.
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      ASSERT_NE(records[i], nullptr);
      EXPECT_EQ(static_cast<int>(records[i]->vertex), vertices[i]);
    }
  }
  {
    SCOPED_TRACE("a branch vertex with three free edges");
    CrackedSlabSpec spec = ClosedCrackSpec();
    spec.branch = true;
    CrackedSlab s = BuildCrackedSlab(spec);
    MessageCapture capture;
    capture.Attach(*s.kernel);
    // The requests are the plain front without additions; the refusal comes from the extra free
    // edge in the mesh, not from a wrong request.
    FrontTargets records = Records(s.fronts[0]);
    CrackFrontContext context(*s.kernel);
    EXPECT_EQ(context.OrderFront(records), -1);
    EXPECT_TRUE(context.front.empty());
    // The "1" form of the message names the branch vertex, while a vertex without a free edge gets
    // the "2" form in the next block.
    EXPECT_TRUE(Logged(capture, FailedLine(*s.kernel, "1", s.branchVertex))) << FailedLine(*s.kernel, "1", s.branchVertex);
  }
  {
    SCOPED_TRACE("a requested vertex off the crack");
    CrackedSlab s = BuildCrackedSlab(OpenCrackSpec());
    MessageCapture capture;
    capture.Attach(*s.kernel);
    std::vector<int> vertices = s.fronts[0];
    // On the body's lower face, no free edge; first, so that the search for an end meets it.
    const int off = s.Vertex(3, 3, 1);
    vertices.insert(vertices.begin(), off);
    FrontTargets records = Records(vertices);
    CrackFrontContext context(*s.kernel);
    EXPECT_EQ(context.OrderFront(records), -1);
    EXPECT_TRUE(context.front.empty());
    EXPECT_TRUE(Logged(capture, FailedLine(*s.kernel, "2", off))) << FailedLine(*s.kernel, "2", off);
  }
  {
    SCOPED_TRACE("a null record, and no record at all");
    CrackedSlab s = BuildCrackedSlab(OpenCrackSpec());
    FrontTargets records = Records(s.fronts[0]);
    // A null entry makes the whole ordering fail; it is not skipped.
    records.insert(records.begin() + 2, nullptr);
    CrackFrontContext context(*s.kernel);
    EXPECT_EQ(context.OrderFront(records), -1);
    FrontTargets none;
    // The same context is used again after its first failure, and an empty list is refused too
    // instead of giving an empty front.
    EXPECT_EQ(context.OrderFront(none), -1);
    EXPECT_TRUE(context.front.empty());
  }
}

// The open crack's front vertices requested through their handles (10 + position), each
// with a target, in the store's walk order; one more request names no vertex.
struct RequestedFront {
  CrackedSlab slab = BuildCrackedSlab(OpenCrackSpec());
  // Parallel to the slab's first front: targets[i] belongs to front[i] and to handle 10 + i.
  std::vector<std::array<double, 3>> targets;

  RequestedFront() {
    Kernel& k = *slab.kernel;
    const std::vector<int>& front = slab.fronts[0];
    for (std::size_t i = 0; i < front.size(); ++i) {
      const double* p = kernel::VertexPoint(k.mesh, front[i]);
      // The z shift grows by 0.125 per position, so a target attached to the wrong vertex shows up
      // as a wrong displacement.
      targets.push_back({p[0] + 0.25, p[1] - 0.5, p[2] + 0.125 * static_cast<double>(i)});
      AddMorphRequest(k, front[i], 10 + static_cast<int>(i), targets.back());
    }
    // Handle 999 belongs to no vertex. Its target must be dropped without failing the read, and
    // the front's size must not grow by it.
    k.constraints.vertexMorphings[kernel::Handle<int>{999}].records.push_back(kernel::MorphTarget{{1, 2, 3}});
  }
  // The target given for vertex v.
  std::array<double, 3> TargetOf(int v) const {
    // v must lie on the first front; the position found is used as an index without a check.
    const std::vector<int>& front = slab.fronts[0];
    return targets[static_cast<std::size_t>(std::find(front.begin(), front.end(), v) - front.begin())];
  }
};

TEST(CrackFrontReading, TargetsComeInKernelCoordinatesAndUnknownHandlesAreIgnored) {
  RequestedFront r;
  Kernel& k = *r.slab.kernel;
  for (int axis = 0; axis < 3; ++axis) {
    // Set before the context reads anything. With these values a target (x, y, z) becomes (2x + 1,
    // 2y + 2, 2z + 3), and different offsets per axis reveal mixed-up axes.
    k.mesh.normFactor[axis] = 2.0;
    k.mesh.normOffset[axis] = axis + 1.0;
  }
  // Size 0.5 and radius 5 on the front's first vertex: the size doubles to 1, and radius over size
  // gives 10 layers, a ratio the common factor does not change.
  AddSizeRequest(k, 10, 0.5, 5.0);
  CrackFrontContext context(k);
  ASSERT_EQ(context.GetVertexConstraints(), 0);
  ASSERT_EQ(context.front.size(), r.slab.fronts[0].size());
  EXPECT_EQ(context.closedFront, 0);
  // The walk's first request at an end starts the front.
  int first = 0;
  // The start depends on the order in which the store yields its constraints, so the test walks
  // the same store instead of assuming an order.
  auto g = kernel::ConstraintListGenerator::MakeE(k);
  // The generator has to be resumed once before it holds a value, hence the resume in the loop's
  // initialiser. The walk stops at the first handle of either end.
  for (g.resume(); !g.done() && first == 0; g.resume()) {
    const int id = g.value().key.id;
    if (id == 10) first = r.slab.fronts[0].front();
    // Handles start at 10, so the last of n front vertices has handle 10 + n - 1 = 9 + n.
    if (id == 9 + static_cast<int>(r.slab.fronts[0].size())) first = r.slab.fronts[0].back();
  }
  EXPECT_EQ(static_cast<int>(context.front.front()->vertex), first);
  for (const auto& record : context.front) {
    const std::array<double, 3> t = r.TargetOf(static_cast<int>(record->vertex));
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(record->target[axis], 2.0 * t[axis] + (axis + 1.0));
  }
  EXPECT_EQ(context.frontSize, 2.0 * 0.5);
  EXPECT_EQ(context.fineLayers, 10);
}

TEST(CrackFrontReading, NoMorphTargetOnTheMeshFailsBeforeTheSizes) {
  CrackedSlab s = BuildCrackedSlab(OpenCrackSpec());
  Kernel& k = *s.kernel;
  k.constraints.vertexMorphings[kernel::Handle<int>{999}].records.push_back(kernel::MorphTarget{{1, 2, 3}});
  AddSizeRequest(k, 999, 0.5, 5.0);
  CrackFrontContext context(k);
  // The plain -1 shows that the sizes were not reached: reading them with no mapped size entry
  // would return kNoSizeConstraint instead.
  EXPECT_EQ(context.GetVertexConstraints(), -1);
  EXPECT_TRUE(context.front.empty());
  EXPECT_EQ(context.frontSize, -1.0);
}

TEST(CrackFrontReading, FrontSizesComeFromTheMappedSizeConstraints) {
  struct Case {
    std::string name;
    std::vector<std::array<double, 2>> entries;  // (radius, size) on mapped handles
    std::array<double, 3> factors;
    int expected;
    // Layers and pass are checked for failing cases too. 5 layers and pass 1 are what remains when
    // no usable size was read.
    int layers;
    int pass;
  };
  // NaN is unequal even to itself, so three NaN factors do not count as a uniform scaling and are
  // refused.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Layers are the radius over the size, rounded with halves going up and never below 1: 2.5 gives
  // 3, 0.4 gives 1, 10 / 0.5 gives 20. The pass is still on at 12 layers and off at 13. Unequal
  // factors fail only after the layers are set, so that case shows 10, whereas a size of 0 leaves
  // the 5.
  const Case cases[] = {
      {"radius 10, size 1", {{10, 1}}, {1, 1, 1}, 0, 10, 1},
      {"mean radius 10 of two", {{8, 1}, {12, 1}}, {1, 1, 1}, 0, 10, 1},
      {"radius 12 keeps the pass", {{12, 1}}, {1, 1, 1}, 0, 12, 1},
      {"radius 13 turns the pass off", {{13, 1}}, {1, 1, 1}, 0, 13, 0},
      {"radius 0.4 gives one layer", {{0.4, 1}}, {1, 1, 1}, 0, 1, 1},
      {"2.5 rounds away from zero", {{2.5, 1}}, {1, 1, 1}, 0, 3, 1},
      {"factor 2", {{10, 0.5}}, {2, 2, 2}, 0, 20, 0},
      {"no size entry on a mapped vertex", {}, {1, 1, 1}, volume::kNoSizeConstraint, 5, 1},
      {"unequal factors", {{10, 1}}, {1, 1, 2}, -1, 10, 1},
      {"a NaN factor", {{10, 1}}, {nan, nan, nan}, -1, 10, 1},
      {"a size of 0", {{10, 0}}, {1, 1, 1}, -1, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto k = NewKernel();
    const int v = AddVertex(*k, 0, 0, 0, kernel::kKindSurface);
    CallerIndexMap map;
    // All handles map to the same vertex, yet each entry counts by itself: radii 8 and 12 average
    // to 10.
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      const int handle = 20 + static_cast<int>(i);
      map[handle] = static_cast<std::uint32_t>(v);
      // The table holds (radius, size) but the helper takes the size first, hence index 1 before
      // index 0.
      AddSizeRequest(*k, handle, c.entries[i][1], c.entries[i][0]);
    }
    // If it did count, the first case would average radius 55 and size 50.5 and miss its expected
    // values.
    AddSizeRequest(*k, 99, 100.0, 100.0);  // an unmapped handle counts for nothing
    for (int axis = 0; axis < 3; ++axis) k->mesh.normFactor[axis] = c.factors[axis];
    CrackFrontContext context(*k);
    EXPECT_EQ(context.ReadFrontSizes(map), c.expected);
    EXPECT_EQ(context.fineLayers, c.layers);
    EXPECT_EQ(context.shortEdgePass, c.pass);
    if (c.expected == 0) {
      double mean = 0;
      for (const auto& e : c.entries) mean += e[1];
      // Reached only for successful cases, which have at least one entry, so the division is never
      // by zero.
      mean /= static_cast<double>(c.entries.size());
      // The front size is in kernel units: factor 2 and size 0.5 give 1. The far size is not
      // touched by this step and stays at -1.
      EXPECT_EQ(context.frontSize, c.factors[0] * mean);
      EXPECT_EQ(context.farSize, -1.0);
    } else {
      EXPECT_EQ(context.frontSize, -1.0);
    }
  }
  // As a signed int this is -2147467259: negative like other failures, yet distinct from -1, so a
  // caller can tell absent sizes from bad ones.
  EXPECT_EQ(volume::kNoSizeConstraint, static_cast<int>(0x80004005u));
  EXPECT_LT(volume::kNoSizeConstraint, 0);
}

}  // namespace
}  // namespace kyt::test
