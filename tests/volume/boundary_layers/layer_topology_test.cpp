// The layer driver's states 2 to 4 on real runs of the layer set-up: the layer vertices
// and points with their census, the wireframe, and the actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/cgal_meshes.hpp"
#include "support/layer_setup.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"
#include "volume/boundary_layers/topology/layer_actions.hpp"
#include "volume/boundary_layers/topology/layer_vertices.hpp"
#include "volume/boundary_layers/topology/layer_wireframe.hpp"

namespace kyt::test {
namespace {

using kernel::KeyTable3Map;
using volume::LayerAction;
using volume::LayerContext;
using volume::LayerVertex;
using Triple = std::array<int, 3>;

// The kernel vertex at input point p (0 when none).
int VertexAt(const kernel::Kernel& k, const std::array<double, 3>& p) {
  const kernel::MeshStore& m = k.mesh;
  for (int v = 1; v <= m.vertexCount; ++v) {
    const double* x = kernel::VertexPoint(m, v);
    bool same = true;
    // Stored coordinates are input × factor + offset for each axis, so subtracting the offset and
    // dividing by the factor compares in input units. The 1e-9 tolerance therefore does not depend
    // on how the mesh was scaled.
    for (int i = 0; i < 3; ++i) same = same && std::fabs((x[i] - m.normOffset[i]) / m.normFactor[i] - p[i]) < 1e-9;
    if (same) return v;
  }
  return 0;
}

// The order of the three vertices plays no part, so this tests whether the triangle contains the
// edge a-b and says nothing of the direction in which it runs there.
bool HasBoth(const int* t, int a, int b) {
  const auto has = [&](int v) { return t[0] == v || t[1] == v || t[2] == v; };
  return has(a) && has(b);
}

// Matches the vertices as an unordered triple, so a rotated or reversed copy also counts as
// stored. AsStored further down is the stricter test, which accepts rotations only.
bool IsStored(const kernel::Kernel& k, const int* t) {
  for (int s = 1; s <= k.mesh.triangleCount; ++s) {
    if (kernel::IsTriangleDeleted(k.mesh, s)) continue;
    const int* tv = kernel::TriangleVertices(k.mesh, s);
    if (std::is_permutation(tv, tv + 3, t)) return true;
  }
  return false;
}

void ConstrainAll(LayerSetup& setup, QORMshElement::Orientation o) {
  // Many triangles share a tag, and the set reduces them to one constraint per distinct tag.
  for (QORMshTag tag : std::set<QORMshTag>(setup.Tags().begin(), setup.Tags().end())) {
    setup.AddUniform(tag, o, 0.05, 2, false);
  }
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The boundary of a union of unit voxels (lower corners given), outward triangles, each
// square split along the diagonal from its (0, 0) corner.
OffMesh VoxelOff(const std::vector<std::array<int, 3>>& voxels) {
  OffMesh off;
  const std::set<std::array<int, 3>> solid(voxels.begin(), voxels.end());
  std::map<std::array<int, 3>, int> ids;
  auto id = [&](const std::array<int, 3>& p) {
    // The size is read before the insertion, so a new point gets the next zero-based index while a
    // known point keeps its own. Coordinates are appended only for fresh points, which keeps their
    // order in step with these indices and lets neighbouring squares share corners.
    const auto [it, fresh] = ids.emplace(p, static_cast<int>(ids.size()));
    if (fresh) {
      for (int x : p) off.coordinates.push_back(x);
    }
    return it->second;
  };
  for (const std::array<int, 3>& c : voxels) {
    for (int a = 0; a < 3; ++a) {
      // The axes (a, b, d) stay in cyclic order, so b cross d points along +a. The winding of the
      // faces below relies on this.
      const int b = (a + 1) % 3, d = (a + 2) % 3;
      for (int up : {0, 1}) {
        std::array<int, 3> n = c;
        n[a] += up == 1 ? 1 : -1;
        // A square between two solid voxels is interior to the union. Both voxels skip it, which
        // leaves just the outer boundary.
        if (solid.count(n) != 0) continue;
        auto at = [&](int di, int dj) {
          std::array<int, 3> p = c;
          // With up = 0 the square lies in the voxel's lower plane along a, with up = 1 in its
          // upper plane, one unit further.
          p[a] += up;
          p[b] += di;
          p[d] += dj;
          return id(p);
        };
        const int p00 = at(0, 0), p10 = at(1, 0), p11 = at(1, 1), p01 = at(0, 1);
        if (up == 1) {
          // For voxel (0, 0, 0) with a = 0 these are (1, 0, 0), (1, 1, 0), (1, 1, 1). The edges
          // (0, 1, 0) and (0, 1, 1) have the cross product (1, 0, 0), which points out of the
          // solid.
          off.faces.push_back({p00, p10, p11});
          off.faces.push_back({p00, p11, p01});
        } else {
          // On the lower side outward is -a, so both triangles list their last two corners the
          // other way round than on the upper side.
          off.faces.push_back({p00, p11, p10});
          off.faces.push_back({p00, p01, p11});
        }
      }
    }
  }
  return off;
}

// The 2 x 2 x 2 block without its upper corner voxel: one inner corner at (1, 1, 1)
// where three concave faces meet.
OffMesh NotchedBlockOff() {
  std::vector<std::array<int, 3>> voxels;
  for (int x = 0; x < 2; ++x) {
    for (int y = 0; y < 2; ++y) {
      for (int z = 0; z < 2; ++z) {
        // Coordinates are 0 or 1, so only (1, 1, 1) reaches the sum 3. Seven voxels remain, and
        // the missing one's lower corner is the inner corner.
        if (x + y + z < 3) voxels.push_back({x, y, z});
      }
    }
  }
  return VoxelOff(voxels);
}

// A closed cylinder of radius 1 and height 1 with `n` segments and flat caps fanned from
// their centres, outward triangles.
OffMesh ClosedCylinderOff(int n) {
  OffMesh off;
  for (int z = 0; z < 2; ++z) {
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n;
      off.coordinates.insert(off.coordinates.end(), {std::cos(a), std::sin(a), static_cast<double>(z)});
    }
  }
  // The bottom ring takes indices 0 to n - 1 and the top ring n to 2n - 1, so the two centres
  // follow at 2n and 2n + 1. For n = 24 they are 48 and 49.
  const int bottom = 2 * n, top = 2 * n + 1;
  off.coordinates.insert(off.coordinates.end(), {0, 0, 0, 0, 0, 1});
  for (int i = 0; i < n; ++i) {
    // The modulo joins the last segment to the first; without it the side and both caps would stay
    // open.
    const int j = (i + 1) % n;
    off.faces.push_back({i, j, n + j});
    off.faces.push_back({i, n + j, n + i});
    // The bottom cap runs j before i so that its normal points down, while the top cap runs i
    // before j and points up. Each rim edge is thus used in opposite directions by its cap and the
    // side.
    off.faces.push_back({bottom, j, i});
    off.faces.push_back({top, n + i, n + j});
  }
  return off;
}

// ---- layer vertices and points -----------------------------------------------------------

TEST(LayerTopologyCensus, CountsOnCubeSphereAndTwoCubes) {
  struct Row {
    std::string file;
    volume::TopologyCounts expected;  // -1: not checked
  };
  // The cube's 12 triangles have 12 × 3 / 2 = 18 edges: its 12 ridges and one flat diagonal on
  // each of the 6 faces. The sphere has no ridges and no corners.
  const std::vector<Row> rows = {
      {"cube.off", {8, 12, 18, 16, 0, 12, 8, 8, 0}},
      {"sphere.off", {162, -1, -1, 324, 0, 0, 162, 0, 0}},
      {"cubes.off", {-1, -1, -1, -1, 1, -1, -1, -1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    LayerSetup setup(row.file);
    ConstrainAll(setup, kAsStored);
    setup.Mesh();
    setup.TopologyState();
    LayerContext& ctx = setup.Context();
    volume::TopologyCounts c;
    ASSERT_EQ(volume::TopologyCensus(setup.K(), &ctx, &c), 0);
    const volume::TopologyCounts& e = row.expected;
    const std::vector<std::pair<int, int>> pairs = {
        {c.points, e.points}, {c.triangles, e.triangles}, {c.edges, e.edges},
        {c.ve, e.ve},         {c.edgeNonManifold, e.edgeNonManifold},   {c.edgeRidge, e.edgeRidge},
        {c.nonOrient, e.nonOrient}, {c.corner, e.corner}, {c.h0, e.h0}};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      // Negative expectations are skipped, so a row can pin down just the counts that matter for
      // its shape.
      if (pairs[i].second >= 0) {
        EXPECT_EQ(pairs[i].first, pairs[i].second) << "count " << i;
      }
    }
    // This relation is checked for every row, including the two cubes, whose own expectations
    // leave both counts open.
    EXPECT_EQ(c.nonOrient, c.points);

    if (row.file == "cube.off") {
      for (int i = 0; i < ctx.layerVertexCount; ++i) {
        const LayerVertex* lv = ctx.layerVertices[i];
        ASSERT_EQ(lv->pointCount, 2);
        for (int p = 0; p < 2; ++p) {
          EXPECT_NEAR(lv->points[p]->factor, std::sqrt(2.0), 1e-12);
          EXPECT_NE(lv->points[p]->marks & volume::kPointFoldedSide, 0);
        }
      }
    } else if (row.file == "sphere.off") {
      for (int i = 0; i < ctx.layerVertexCount; ++i) {
        const LayerVertex* lv = ctx.layerVertices[i];
        ASSERT_EQ(lv->pointCount, 2);
        const volume::LayerPoint* a = lv->points[0];
        const volume::LayerPoint* b = lv->points[1];
        EXPECT_EQ(a->factor, 1.0);
        EXPECT_EQ(b->factor, 1.0);
        EXPECT_EQ(a->marks, 0);
        EXPECT_EQ(a->top, lv->vertex);
        EXPECT_EQ(a->base, lv->vertex);
        EXPECT_EQ(a->bottom, 0);
        // The two points grow to opposite sides of the surface. A product of -1 means exactly
        // opposite when both directions have unit length.
        EXPECT_NEAR(Dot(a->direction, b->direction), -1.0, 1e-9) << lv->vertex;
        // The comparison is exact on purpose: it holds when the direction is still the initial one
        // bit for bit, whereas a smoothed or renormalized direction could differ in the last
        // digits.
        EXPECT_EQ(Dot(a->direction, a->initialDirection), Dot(a->direction, a->direction));
      }
    } else {
      // Both ends of the shared edge see three sectors: each cube and the outside.
      for (const std::array<double, 3> p : {std::array<double, 3>{1, 1, 0}, std::array<double, 3>{1, 1, 1}}) {
        const LayerVertex* lv = ctx.LayerVertexOf(VertexAt(setup.K(), p));
        ASSERT_NE(lv, nullptr);
        EXPECT_EQ(lv->sideCount, 3);
        EXPECT_EQ(lv->nonManifoldEdges->count, 1);
      }
    }
  }
}

// The edge shared by the two cubes lies in four triangles, two from each cube. The accessor
// numbers both the edge rows and the triangles in a row from 1.
TEST(LayerTopologyEdges, NonManifoldAndRidgeTrianglesOfTheirRows) {
  LayerSetup setup("cubes.off");
  setup.Mesh();
  setup.TopologyState();
  kernel::Bridge& k = setup.K();
  const int a = VertexAt(k, {1, 1, 0}), b = VertexAt(k, {1, 1, 1});
  const LayerVertex* lv = setup.Context().LayerVertexOf(a);
  ASSERT_NE(lv, nullptr);
  std::set<std::set<int>> seen;
  for (int n = 1; n <= 4; ++n) {
    int t[3] = {0, 0, 0};
    LayerVertex::NonManifoldEdgeTriangle(lv, 1, n, t);
    EXPECT_TRUE(HasBoth(t, a, b)) << n;
    EXPECT_TRUE(IsStored(k, t)) << n;
    // Collecting each triangle as a set of vertices ignores rotation and orientation, so four
    // entries at the end prove four different triangles rather than one returned in several
    // orders.
    seen.insert({t[0], t[1], t[2]});
  }
  EXPECT_EQ(seen.size(), 4u);
  // No vertex has the number -7, so it marks an output that was never written. The same array goes
  // through a triangle number past the last, a null vertex and a row past the last, and one look
  // at the end covers all three.
  int untouched[3] = {-7, -7, -7};
  LayerVertex::NonManifoldEdgeTriangle(lv, 1, 5, untouched);
  LayerVertex::NonManifoldEdgeTriangle(nullptr, 1, 1, untouched);
  LayerVertex::NonManifoldEdgeTriangle(lv, 2, 1, untouched);
  EXPECT_EQ(untouched[0], -7);

  // Every ridge row gives its edge and the edge's two triangles.
  ASSERT_GT(lv->ridgeEdges->count, 0);
  for (int r = 1; r <= lv->ridgeEdges->count; ++r) {
    int pair[2] = {0, 0}, t1[3] = {0, 0, 0}, t2[3] = {0, 0, 0};
    LayerVertex::RidgeEdgeTriangles(lv, r, pair, t1, t2);
    EXPECT_EQ(pair[0], a);
    EXPECT_TRUE(HasBoth(t1, pair[0], pair[1])) << r;
    EXPECT_TRUE(HasBoth(t2, pair[0], pair[1])) << r;
    // The permutation test makes sure that the two triangles are the two neighbours across the
    // ridge, and not one triangle given twice with different orientations.
    EXPECT_FALSE(std::is_permutation(t1, t1 + 3, t2));
  }
  int pair[2] = {-7, -7};
  LayerVertex::RidgeEdgeTriangles(nullptr, 1, pair, untouched, untouched);
  EXPECT_EQ(pair[0], -7);
}

// A failed allocation anywhere in the context's construction throws and leaks nothing
// (the sanitizer build checks the leaks); one during classification returns -5 and
// leaves the context whole.
TEST(LayerTopologyAllocation, FailuresThrowOrReturnMinusFiveAndLeakNothing) {
  LayerSetup setup("cube.off");
  setup.Mesh();
  kernel::Bridge& k = setup.K();
  int thrown = 0;
  // Each round makes a later allocation fail. The first round that constructs the context without
  // an exception ends the loop, so thrown counts the failing positions met before it.
  for (int n = 1;; ++n) {
    bool failed = false;
    {
      // The inner scope ends the injected failure before the checks run, so that it acts on the
      // constructor alone.
      kernel::ScopedAllocFailure fail(n);
      try {
        LayerContext ctx(k);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    }
    if (!failed) break;
    ++thrown;
    // Bounds the loop, which would otherwise not end if construction kept failing for every n.
    ASSERT_LT(n, 200);
  }
  EXPECT_GE(thrown, 12);  // every list and table of the context

  int minusFive = 0;
  // Steps of 3 sample 134 positions between 1 and 400. Positions beyond the last allocation let
  // the call succeed, which is why 0 is accepted beside -5.
  for (int n = 1; n <= 400; n += 3) {
    // The context is built before the failure is armed, so n counts only allocations made while
    // the layer vertices are built, and the constructor cannot throw here.
    LayerContext ctx(k);
    int rc = 0;
    {
      kernel::ScopedAllocFailure fail(n);
      rc = volume::BuildLayerVertices(k, &ctx);
    }
    ASSERT_TRUE(rc == 0 || rc == -5) << n;
    if (rc == -5) ++minusFive;
    // Even after a failure, the count must cover only slots that hold a vertex, because later
    // users index the array up to layerVertexCount without checking for null.
    for (int i = 0; i < ctx.layerVertexCount; ++i) ASSERT_NE(ctx.layerVertices[i], nullptr);
  }
  EXPECT_GT(minusFive, 20);

  // The wireframe: -5 with the wire being built freed.
  int wireFailures = 0;
  for (int n = 1; n <= 60; n += 2) {
    LayerContext ctx(k);
    // The wireframe is built on finished layer vertices, so this step has to succeed before the
    // failure is armed for the next one.
    ASSERT_EQ(volume::BuildLayerVertices(k, &ctx), 0);
    int rc = 0;
    {
      kernel::ScopedAllocFailure fail(n);
      rc = volume::BuildWireframe(k, &ctx);
    }
    ASSERT_TRUE(rc == 0 || rc == -5) << n;
    if (rc == -5) ++wireFailures;
  }
  EXPECT_GT(wireFailures, 10);
  // A missing context is reported as -1, which keeps it apart from the -5 of a failed allocation.
  EXPECT_EQ(volume::BuildLayerVertices(k, nullptr), -1);
  EXPECT_EQ(volume::BuildWireframe(k, nullptr), -1);
}

// ---- wireframe ------------------------------------------------------------------------------

TEST(LayerWireframe, CubeRidgesEndAtCornersAndCylinderRimsClose) {
  struct Row {
    std::string name;
    OffMesh off;
    int wires;
    int edgesPerWire;
    int circular;  // 1 circular, 0 usual
  };
  // Wires are counted once per side of the surface. The cube's 12 ridges, each ending at corners,
  // give 12 × 2 = 24 wires of one edge; the cylinder's 2 rims give 2 × 2 = 4 closed wires of 24
  // edges.
  const std::vector<Row> rows = {
      {"cube", ReadOffFile(CgalMeshPath("cube.off")), 24, 1, 0},
      {"closed cylinder", ClosedCylinderOff(24), 4, 24, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LayerSetup setup(row.off);
    setup.Mesh();
    // The order matters: the wireframe state works on the layer vertices that the topology state
    // leaves in the context.
    setup.TopologyState();
    setup.WireframeState();
    const LayerContext& ctx = setup.Context();
    ASSERT_EQ(ctx.wireCount, row.wires);
    // No ridge edge is in two wires of one side: every (edge, triangle) key names one wire.
    std::map<std::vector<int>, int> owner;
    for (int w = 0; w < ctx.wireCount; ++w) {
      const volume::Wire* wire = ctx.wires[w];
      EXPECT_EQ(volume::Wire::EdgeCount(wire), row.edgesPerWire) << w;
      EXPECT_EQ(volume::IsCircularWire(wire, &ctx), row.circular) << w;
      // Edges within a wire are numbered from 1, while the wires in the context are numbered from
      // 0.
      for (int e = 1; e <= volume::Wire::EdgeCount(wire); ++e) {
        int edge[2], t1[3], t2[3];
        volume::WireEdge(wire, e, edge, t1, t2);
        EXPECT_TRUE(HasBoth(t1, edge[0], edge[1]));
        EXPECT_TRUE(HasBoth(t2, edge[0], edge[1]));
        // The lookup must lead back to the same wire object from either of the two triangles at
        // the edge.
        EXPECT_EQ(volume::WireFind(&ctx, edge, t1), wire);
        EXPECT_EQ(volume::WireFind(&ctx, edge, t2), wire);
        std::vector<int> key = {std::min(edge[0], edge[1]), std::max(edge[0], edge[1])};
        std::vector<int> sorted(t1, t1 + 3);
        // Rotating the smallest vertex to the front makes the key independent of the starting
        // vertex but keeps the orientation, which tells the sides apart: (7, 2, 5) becomes (2, 5,
        // 7), its reverse (7, 5, 2) becomes (2, 7, 5). Sorting fully would merge both sides and
        // report false duplicates.
        std::rotate(sorted.begin(), std::min_element(sorted.begin(), sorted.end()), sorted.end());
        key.insert(key.end(), sorted.begin(), sorted.end());
        EXPECT_TRUE(owner.emplace(key, w).second) << "edge in two wires of one side";
      }
    }
  }
  // Without a wire or context the answer is 1, the same value as for a closed wire, so a caller
  // cannot tell the two cases apart by the result.
  EXPECT_EQ(volume::IsCircularWire(nullptr, nullptr), 1);
}

// ---- actions ----------------------------------------------------------------------------------

int CountKind(const LayerContext& ctx, int kind) {
  int n = 0;
  for (int i = 0; i < ctx.actionCount; ++i) n += ctx.actions[i]->kind == kind ? 1 : 0;
  return n;
}

TEST(LayerActions, PrismsPerOrientationAndHexahedraPerQuadrangle) {
  {
    SCOPED_TRACE("one layered face of the cube");
    LayerSetup setup("cube.off");
    const double up[3] = {0, 0, 1};
    setup.AddUniform(TagOfNormal(setup.Off(), up), kAsStored, 0.05, 2, false);
    setup.Mesh();
    setup.BuildActions();
    const LayerContext& ctx = setup.Context();
    // The layered face has two triangles, and each yields one prism per orientation: 2 × 2 = 4.
    EXPECT_EQ(ctx.actionCount, 4);
    EXPECT_EQ(CountKind(ctx, volume::kExtrusionPrism), 4);
    // The cube's top face is at z = 1 in input units, which is 1 × factor + offset in kernel
    // units.
    for (int t : setup.TrianglesOnPlane(2, setup.K().mesh.normOffset[2] + setup.K().mesh.normFactor[2])) {
      const int* tv = kernel::TriangleVertices(setup.K().mesh, t);
      const int reversed[3] = {tv[0], tv[2], tv[1]};
      const int e1 = KeyTable3Map::FindOriented(ctx.trianglePrismActions, tv);
      const int e2 = KeyTable3Map::FindOriented(ctx.trianglePrismActions, reversed);
      // A lookup gives 0 when the key is missing, so a nonzero product shows that both
      // orientations were found.
      ASSERT_NE(e1 * e2, 0);
      // The tables store action numbers counted from 1, hence the - 1 when indexing the array.
      const LayerAction* a1 = ctx.actions[ctx.trianglePrismActions->values[e1] - 1];
      const LayerAction* a2 = ctx.actions[ctx.trianglePrismActions->values[e2] - 1];
      EXPECT_NE(a1, a2);
      EXPECT_TRUE(std::equal(tv, tv + 3, a1->triangle));
      EXPECT_TRUE(std::equal(reversed, reversed + 3, a2->triangle));
    }
  }
  {
    SCOPED_TRACE("quadrangles of cube_quad.off, no height");
    LayerSetup setup("cube_quad.off", true);
    setup.Mesh();
    setup.BuildActions();
    const LayerContext& ctx = setup.Context();
    // Six quadrangles with one action per orientation give 12, and no prisms are left for the
    // triangles that form them.
    EXPECT_EQ(ctx.actionCount, 12);
    EXPECT_EQ(CountKind(ctx, volume::kExtrusionHexa), 12);
    for (int i = 0; i < ctx.actionCount; ++i) {
      const LayerAction* a = ctx.actions[i];
      ASSERT_NE(a->halves[0], nullptr);
      ASSERT_NE(a->halves[1], nullptr);
      const int* h1 = a->halves[0]->triangle;
      const int* h2 = a->halves[1]->triangle;
      // Both halves oriented alike: their shared edge runs opposite ways.
      int shared = 0;
      for (int p = 0; p < 3; ++p) {
        for (int q = 0; q < 3; ++q) {
          // Tests whether the edge from p to p + 1 in the first half is the edge from q to q + 1
          // in the second, run backwards. Halves with opposing orientations would run their
          // diagonal the same way and give 0 matches.
          if (h1[p] == h2[(q + 1) % 3] && h1[(p + 1) % 3] == h2[q]) ++shared;
        }
      }
      EXPECT_EQ(shared, 1) << i;
      for (const int* h : {h1, h2}) {
        const int e = KeyTable3Map::FindOriented(ctx.triangleHexaActions, h);
        ASSERT_NE(e, 0);
        EXPECT_EQ(ctx.actions[ctx.triangleHexaActions->values[e] - 1], a);
      }
      // Reversing a half selects the quadrangle's other side, which has an action of its own with
      // that reversed triangle as its first half.
      const int reversed[3] = {h1[0], h1[2], h1[1]};
      const int e = KeyTable3Map::FindOriented(ctx.triangleHexaActions, reversed);
      ASSERT_NE(e, 0);
      const LayerAction* other = ctx.actions[ctx.triangleHexaActions->values[e] - 1];
      EXPECT_NE(other, a);
      EXPECT_TRUE(std::equal(reversed, reversed + 3, other->halves[0]->triangle));
    }
  }
}

// Whether the oriented triangle runs as stored (its normal points out of the solid).
bool AsStored(const kernel::Kernel& k, const int* t) {
  for (int s = 1; s <= k.mesh.triangleCount; ++s) {
    if (kernel::IsTriangleDeleted(k.mesh, s)) continue;
    const int* tv = kernel::TriangleVertices(k.mesh, s);
    for (int r = 0; r < 3; ++r) {
      // Only the three rotations are tried, so a reversed triangle gives false, and so does a
      // triangle that is not stored at all.
      if (tv[0] == t[r] && tv[1] == t[(r + 1) % 3] && tv[2] == t[(r + 2) % 3]) return true;
    }
  }
  return false;
}

// Imprints on the outside of the solid only: seen from the inside every ridge of a box
// is concave, and the triangles' heights count for both of their sides.
// A surface complex of three triangles is no quadrangle: it yields no action, and its
// triangles, being in a complex, no prisms either.
TEST(LayerActions, AComplexOfThreeTrianglesYieldsNothing) {
  LayerSetup setup("cube.off");
  ConstrainAll(setup, kAsStored);
  setup.Mesh();
  kernel::Bridge& k = setup.K();
  const int* t1 = kernel::TriangleVertices(k.mesh, 1);
  const int vertices[5] = {t1[0], t1[1], t1[2], 0, 0};
  const int c = kernel::KernelMesh::NewSurfaceComplex(k, 2, vertices, 3);
  ASSERT_NE(c, 0);
  const int triangles[3] = {1, 2, 3};
  // The triangles have to be attached before the actions are built, since membership in a complex
  // is what keeps them from getting prisms.
  ASSERT_EQ(kernel::KernelMesh::SetSurfaceComplexTriangles(k, c, triangles, 3), 0);
  for (int t : triangles) ASSERT_EQ(kernel::KernelMesh::GetTriangleSurfaceComplex(k, t), c);
  setup.BuildActions();
  const LayerContext& ctx = setup.Context();
  EXPECT_EQ(CountKind(ctx, volume::kExtrusionHexa), 0);
  // Nine of the cube's 12 triangles are outside the complex, and each gives one prism per
  // orientation: 2 × 9 = 18.
  EXPECT_EQ(CountKind(ctx, volume::kExtrusionPrism), 2 * (12 - 3));
}

TEST(LayerActions, ImprintsFollowConcaveRidgesOnly) {
  struct Row {
    std::string name;
    OffMesh off;
    bool imprinting;
    int imprintEdges;  // outside
    int imprintQuads;  // outside
    int all;           // of both kinds, both sides; -1: not checked
  };
  // At the notch's inner corner the layered floor meets two unlayered walls, giving two concave
  // ridges and so two imprinted quadrangles. The walls meet each other in the third ridge, which
  // gives the one imprinted edge. Filling the notch removes all three.
  const std::vector<Row> rows = {
      {"inner corner, imprinting", NotchedBlockOff(), true, 1, 2, -1},
      {"inner corner, no imprinting", NotchedBlockOff(), false, 0, 0, 0},
      {"the corner filled (convex)", GridCubeOff(2), true, 0, 0, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LayerSetup setup(row.off);
    const double up[3] = {0, 0, 1};
    setup.AddUniform(TagOfNormal(setup.Off(), up), kAsStored, 0.05, 2, false);
    setup.Mesh();
    kernel::Bridge& k = setup.K();
    // The option is read when the actions are built, so it has to be set before BuildActions.
    k.mesh.options.boundaryLayerImprinting = row.imprinting ? 1 : 0;
    setup.BuildActions();
    const LayerContext& ctx = setup.Context();
    EXPECT_GT(CountKind(ctx, volume::kExtrusionPrism), 0);
    if (row.all >= 0) {
      EXPECT_EQ(CountKind(ctx, volume::kImprintEdge) + CountKind(ctx, volume::kImprintQuad), row.all);
    }
    // In the filled block (1, 1, 1) lies inside the solid and not on its surface. That row expects
    // no outside imprint edges, so its value is not compared there.
    const int corner = VertexAt(k, {1, 1, 1});
    const int above = VertexAt(k, {1, 1, 2});
    int edges = 0, quads = 0;
    for (int i = 0; i < ctx.actionCount; ++i) {
      const LayerAction* a = ctx.actions[i];
      if (a->kind == volume::kImprintEdge) {
        ASSERT_NE(a->wire, nullptr);
        EXPECT_NE(a->edgeFaces[0], 0);
        const int e = kernel::KeyTable2Map::Find(ctx.edgeImprintActions, a->edge);
        ASSERT_NE(e, 0);
        EXPECT_EQ(ctx.actions[ctx.edgeImprintActions->values[e] - 1], a);
        int edge[2], t1[3], t2[3];
        bool outside = false;
        for (int w = 1; w <= volume::Wire::EdgeCount(a->wire); ++w) {
          volume::WireEdge(a->wire, w, edge, t1, t2);
          // The action holds just an edge, which does not tell its side. The side comes from the
          // wire's edge with the same vertices: its triangle runs as stored only for the outside.
          if (HasBoth(t1, a->edge[0], a->edge[1])) outside = AsStored(k, t1);
        }
        if (!outside) continue;
        ++edges;
        EXPECT_EQ(a->vertex, corner);
        EXPECT_EQ(std::set<int>(a->edge, a->edge + 2), (std::set<int>{corner, above}));
      } else if (a->kind == volume::kImprintQuad) {
        EXPECT_TRUE(HasBoth(a->layeredTriangle, a->sharedEdge[0], a->sharedEdge[1]));
        EXPECT_TRUE(HasBoth(a->unlayeredTriangle, a->sharedEdge[0], a->sharedEdge[1]));
        EXPECT_NE(a->unlayeredFace, 0);
        // Quadrangles seen from inside are left out, because there the solid's convex ridges count
        // as concave and would add to the number.
        if (!AsStored(k, a->layeredTriangle)) continue;
        ++quads;
        // The layered triangle lies on the notch's floor, the unlayered one on a wall.
        const kernel::MeshStore& m = k.mesh;
        for (int j = 0; j < 3; ++j) {
          const double z = (kernel::VertexPoint(m, a->layeredTriangle[j])[2] - m.normOffset[2]) / m.normFactor[2];
          EXPECT_NEAR(z, 1.0, 1e-9);
        }
      }
    }
    EXPECT_EQ(edges, row.imprintEdges);
    EXPECT_EQ(quads, row.imprintQuads);
  }
}

}  // namespace
}  // namespace kyt::test
