// The layer-height table on real runs: constraints recorded through the mesh-level entry
// points on the tags of cube.off (and of its copy scaled by 5), the plate for the room
// measure, each table computed on the master kernel as the layer step receives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/mesh_validator.hpp"
#include "volume/boundary_layers/layer_heights.hpp"
#include "support/layer_setup.hpp"

namespace kyt::test {
namespace {

using volume::LayerHeight;
using volume::LayerHeightTable;
using Side = LayerHeightTable::Side;

constexpr double kUnset = -1.0;
const double kDown[3] = {0, 0, -1};
const double kUp[3] = {0, 0, 1};

// The live triangles whose stored normal is `normal` and that lie at the extreme of the
// kernel's z in that direction: one face of the cube, or the top of the plate. Their
// stored order is the input's (outward), which the test asserts.
std::vector<int> FaceTriangles(const kernel::Kernel& k, const double* normal) {
  const kernel::MeshStore& m = k.mesh;
  std::vector<int> out;
  double extreme = -std::numeric_limits<double>::infinity();
  for (int pass = 0; pass < 2; ++pass) {
    for (int t = 1; t <= m.triangleCount; ++t) {
      if (kernel::IsTriangleDeleted(m, t)) continue;
      const int* tv = kernel::TriangleVertices(m, t);
      double n[3];
      kernel::TriangleUnitNormal(kernel::VertexPoint(m, tv[0]), kernel::VertexPoint(m, tv[1]),
                                 kernel::VertexPoint(m, tv[2]), n);
      if (std::fabs(n[0] - normal[0]) + std::fabs(n[1] - normal[1]) + std::fabs(n[2] - normal[2]) > 1e-9) continue;
      const double z = kernel::VertexPoint(m, tv[0])[2] * normal[2];
      if (pass == 0) {
        extreme = std::max(extreme, z);
      } else if (std::fabs(z - extreme) <= 1e-9 * (1 + std::fabs(extreme))) {
        out.push_back(t);
      }
    }
  }
  return out;
}

struct SideCheck {
  int layer;
  Side side;
  double height;  // times s; kUnset: the slot stays unset
  bool required;
};

struct TriangleCheck {
  int layer;
  double height;  // times s
  bool required;
};

struct TableRow {
  std::string name;
  double scale;  // of cube.off
  std::function<void(LayerSetup&, QORMshTag bottom, QORMshTag top)> add;
  std::vector<SideCheck> sides;          // on the bottom face
  std::vector<TriangleCheck> triangles;  // TriangleHeight of the bottom face
};

// One row per behaviour of the table; the bottom face's stored order points out of the
// cube (front = outside, back = inside; orientation 2 grows inside).
TEST(LayerHeightsTable, LawsSidesAndRequiredBitsOnTheCube) {
  const double kInf = kUnset;
  const std::vector<TableRow> rows = {
      {"uniform h 2, n 3 and geometric 1.5 on one side: the smaller, required",
       1.0,
       [](LayerSetup& s, QORMshTag bottom, QORMshTag) {
         s.AddUniform(bottom, kReversed, 2.0, 3, false);
         s.AddGeometric(bottom, kReversed, 1.5, 1.2, 1.2, 3, 0, false);
       },
       {{1, LayerHeightTable::kBack, 1.5, true}, {1, LayerHeightTable::kFront, kInf, false}},
       {{1, 1.5, true}}},
      {"null on one side: 0 there, the other side's height for the triangle",
       1.0,
       [](LayerSetup& s, QORMshTag bottom, QORMshTag) {
         s.AddUniform(bottom, kAsStored, 0.5, 3, false);
         s.AddUniform(bottom, kReversed, 0.25, 3, false);
         s.AddNull(bottom, kReversed);
       },
       {{1, LayerHeightTable::kBack, 0.0, true}, {1, LayerHeightTable::kFront, 0.5, true}},
       {{1, 0.5, true}}},
      {"null alone: (0, false) for the triangle",
       1.0,
       [](LayerSetup& s, QORMshTag bottom, QORMshTag) { s.AddNull(bottom, kReversed); },
       {{1, LayerHeightTable::kBack, 0.0, true}},
       {{1, 0.0, false}}},
      {"arithmetic 1, 1, 2, n 2 on the scaled cube: 1 2 4 6, the last two optional",
       5.0,
       [](LayerSetup& s, QORMshTag bottom, QORMshTag) { s.AddArithmetic(bottom, kReversed, 1.0, 1.0, 2.0, 2, 0, false); },
       {{1, LayerHeightTable::kBack, 1.0, true},
        {2, LayerHeightTable::kBack, 2.0, true},
        {3, LayerHeightTable::kBack, 4.0, false},
        {4, LayerHeightTable::kBack, 6.0, false},
        {5, LayerHeightTable::kBack, 8.0, false},
        {8, LayerHeightTable::kBack, 14.0, false},   // just below 10 sqrt 2
        {9, LayerHeightTable::kBack, kInf, false}},  // 16 reaches it
       {{4, 6.0, false}}},
      {"arithmetic with m 3: no layer 4",
       5.0,
       [](LayerSetup& s, QORMshTag bottom, QORMshTag) { s.AddArithmetic(bottom, kReversed, 1.0, 1.0, 2.0, 2, 3, false); },
       {{3, LayerHeightTable::kBack, 4.0, false}, {4, LayerHeightTable::kBack, kInf, false}},
       {{4, 0.0, false}}},
      {"arithmetic on cube.off: layers 3 and 4 reach the edge and vanish",
       1.0,
       [](LayerSetup& s, QORMshTag bottom, QORMshTag) { s.AddArithmetic(bottom, kReversed, 1.0, 1.0, 2.0, 2, 0, false); },
       {{2, LayerHeightTable::kBack, 2.0, true},
        {3, LayerHeightTable::kBack, kInf, false},
        {4, LayerHeightTable::kBack, kInf, false}},
       {}},
      {"geometric r 1: equal heights up to n",
       1.0,
       [](LayerSetup& s, QORMshTag bottom, QORMshTag) { s.AddGeometric(bottom, kReversed, 0.3, 1.0, 2.0, 4, 0, false); },
       {{1, LayerHeightTable::kBack, 0.3, true},
        {3, LayerHeightTable::kBack, 0.3, true},
        {4, LayerHeightTable::kBack, 0.3, true},
        {5, LayerHeightTable::kBack, 0.6, false}},
       {}},
      {"an optional height, then a larger required one on the same side: the smaller, required",
       5.0,
       [](LayerSetup& s, QORMshTag bottom, QORMshTag) {
         s.AddArithmetic(bottom, kReversed, 1.0, 1.0, 2.0, 2, 0, false);  // layer 3: 4, optional
         s.AddUniform(bottom, kReversed, 5.0, 3, false);                  // layer 3: 5, required
       },
       {{3, LayerHeightTable::kBack, 4.0, true}},
       {}},
      {"relative uniform: times the longest edge, 2 sqrt 2",
       1.0,
       [](LayerSetup& s, QORMshTag bottom, QORMshTag) { s.AddUniform(bottom, kReversed, 0.1, 1, true); },
       {{1, LayerHeightTable::kBack, 0.1 * 2 * std::sqrt(2.0), true}, {2, LayerHeightTable::kBack, kInf, false}},
       {}},
      {"both sides: the smaller, required when either is",
       5.0,
       [](LayerSetup& s, QORMshTag bottom, QORMshTag) {
         s.AddArithmetic(bottom, kAsStored, 1.0, 1.0, 2.0, 2, 0, false);  // layer 3: 4, optional
         s.AddUniform(bottom, kReversed, 5.0, 3, false);                  // layer 3: 5, required
       },
       {{3, LayerHeightTable::kFront, 4.0, false}, {3, LayerHeightTable::kBack, 5.0, true}},
       {{3, 4.0, true}, {1, 1.0, true}}},
  };
  for (const TableRow& row : rows) {
    SCOPED_TRACE(row.name);
    LayerSetup setup(ScaledCgalOff("cube.off", row.scale));
    const QORMshTag bottom = TagOfNormal(setup.Off(), kDown);
    const QORMshTag top = TagOfNormal(setup.Off(), kUp);
    ASSERT_NE(bottom, 0u);
    row.add(setup, bottom, top);
    setup.Mesh();
    if (HasFatalFailure()) return;
    kernel::Bridge& k = setup.K();
    EXPECT_MESH_VALID(k);
    const double s = k.mesh.normFactor[0];
    const std::vector<int> face = FaceTriangles(k, kDown);
    ASSERT_EQ(face.size(), 2u);
    for (int t : face) {
      EXPECT_NEAR(volume::TriangleLongestEdge(k, t), 2 * std::sqrt(2.0) * row.scale * s, 1e-12 * row.scale * s);
    }

    LayerHeightTable table(k);
    auto computeLayer = [&](int layer) {
      table.Reset();
      table.SetLayer(layer);
      table.Compute();
    };
    for (const SideCheck& c : row.sides) {
      computeLayer(c.layer);
      for (int t : face) {
        SCOPED_TRACE("layer " + std::to_string(c.layer) + ", triangle " + std::to_string(t));
        double h = 0.0;
        const bool set = table.Height(c.side, t, &h);
        if (c.height == kUnset) {
          EXPECT_FALSE(set) << h;
          continue;
        }
        ASSERT_TRUE(set);
        EXPECT_NEAR(h, c.height * s, 1e-12 * (1 + c.height) * s);
        EXPECT_EQ(table.Required(c.side, t), c.required);
        const int* tv = kernel::TriangleVertices(k.mesh, t);
        const LayerHeight byVertices = c.side == LayerHeightTable::kFront ? table.SideHeight(tv[0], tv[1], tv[2])
                                                                          : table.SideHeight(tv[1], tv[0], tv[2]);
        EXPECT_EQ(byVertices.height, h);
        EXPECT_EQ(byVertices.required, c.required);
      }
    }
    for (const TriangleCheck& c : row.triangles) {
      computeLayer(c.layer);
      for (int t : face) {
        const int* tv = kernel::TriangleVertices(k.mesh, t);
        for (const LayerHeight& h : {table.TriangleHeight(tv[0], tv[1], tv[2]), table.TriangleHeight(tv[2], tv[1], tv[0])}) {
          EXPECT_NEAR(h.height, c.height * s, 1e-12 * (1 + c.height) * s) << "layer " << c.layer;
          EXPECT_EQ(h.required, c.required) << "layer " << c.layer;
        }
      }
    }
  }
}

// The set-up's quadrangle import (meshing such a surface waits for the conformization):
// each face of cube_quad.off is two kernel triangles of one surface complex, under the
// face's tag.
TEST(LayerHeightsSetup, QuadranglesImportAsTwoTrianglesAndAComplex) {
  LayerSetup setup("cube_quad.off", true);
  ASSERT_EQ(setup.Tags().size(), 6u);
  const kernel::MeshStore& m = setup.K().mesh;
  ASSERT_EQ(m.triangleCount, 12);
  ASSERT_NE(m.triangleSurfaceComplex, nullptr);
  std::map<int, int> perComplex;
  for (int t = 1; t <= m.triangleCount; ++t) ++perComplex[kernel::TriangleSurfaceComplex(m, t)];
  EXPECT_EQ(perComplex.size(), 6u);
  for (const auto& [complex, count] : perComplex) {
    EXPECT_NE(complex, 0);
    EXPECT_EQ(count, 2) << complex;
  }
}

// Queries that name no constrained triangle side read (0, false) and never fault: other
// faces, vertices that are not surface vertices, ids out of range, three vertices that
// form no triangle.
TEST(LayerHeightsTable, QueriesOffTheConstrainedSidesReadZero) {
  LayerSetup setup("cube.off");
  setup.AddUniform(TagOfNormal(setup.Off(), kDown), kReversed, 0.5, 2, false);
  setup.Mesh();
  kernel::Bridge& k = setup.K();
  LayerHeightTable table(k);
  table.SetLayer(1);
  table.Compute();
  const std::vector<int> top = FaceTriangles(k, kUp);
  const std::vector<int> bottom = FaceTriangles(k, kDown);
  ASSERT_FALSE(top.empty());
  ASSERT_FALSE(bottom.empty());
  const int* tv = kernel::TriangleVertices(k.mesh, top[0]);
  const int* bv = kernel::TriangleVertices(k.mesh, bottom[0]);
  int boxVertex = 0;
  for (int v = 1; v <= k.mesh.vertexCount && boxVertex == 0; ++v) {
    if (!kernel::IsSurfaceVertex(k.mesh, v) && !kernel::IsVertexDeleted(k.mesh, v)) boxVertex = v;
  }
  ASSERT_NE(boxVertex, 0);
  // Three surface vertices that no stored triangle joins.
  std::set<std::array<int, 3>> stored;
  std::vector<int> surface;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    const int* v = kernel::TriangleVertices(k.mesh, t);
    std::array<int, 3> key = {v[0], v[1], v[2]};
    std::sort(key.begin(), key.end());
    stored.insert(key);
  }
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    if (kernel::IsSurfaceVertex(k.mesh, v)) surface.push_back(v);
  }
  ASSERT_GE(surface.size(), 4u);
  std::array<int, 3> loose = {0, 0, 0};
  for (std::size_t i = 2; i < surface.size() && loose[0] == 0; ++i) {
    const std::array<int, 3> key = {surface[0], surface[1], surface[i]};
    if (stored.count(key) == 0) loose = key;
  }
  ASSERT_NE(loose[0], 0);
  struct Query {
    const char* name;
    int a, b, c;
  };
  const std::vector<Query> queries = {
      {"unconstrained face", tv[0], tv[1], tv[2]},
      {"a vertex that is no surface vertex", bv[0], bv[1], boxVertex},
      {"ids out of range", 0, -3, k.mesh.vertexCount + 5},
      {"no triangle", loose[0], loose[1], loose[2]},
  };
  for (const Query& q : queries) {
    SCOPED_TRACE(q.name);
    for (const LayerHeight& h : {table.SideHeight(q.a, q.b, q.c), table.TriangleHeight(q.a, q.b, q.c)}) {
      EXPECT_EQ(h.height, 0.0);
      EXPECT_FALSE(h.required);
    }
  }
  EXPECT_EQ(table.RoomOfTriangle(top[0]), 0.0);
  EXPECT_EQ(table.RoomRayCasts(), 0);
}

// ---- the adaptive geometric mode on the plate -----------------------------------------

struct PlateRun {
  std::unique_ptr<LayerSetup> setup;
  std::vector<int> top;
  double s = 0.0;
};

// The plate with a geometric constraint (h0 0.5, r 1.2, n 3) on its top face, made
// adaptive in the store after the run, growing inside (orientation 2) or outside.
PlateRun MeshPlate(QORMshElement::Orientation o) {
  PlateRun out;
  out.setup = std::make_unique<LayerSetup>(PlateOff());
  LayerSetup& setup = *out.setup;
  setup.Mesher().SetKernelVersion(QORMshKYTKernelVersion6);
  setup.AddGeometric(TagOfNormal(setup.Off(), kUp), o, 0.5, 1.2, 1.2, 3, 0, false);
  setup.Mesh();
  setup.MakeGeometricAdaptive(0.0);
  out.top = FaceTriangles(setup.K(), kUp);
  out.s = setup.K().mesh.normFactor[0];
  return out;
}

TEST(LayerHeightsAdaptive, RoomAcrossThePlateSetsTheFirstHeightOnce) {
  PlateRun plate = MeshPlate(kReversed);
  ASSERT_FALSE(plate.setup->Run().host.Descriptions().empty());
  kernel::Bridge& k = plate.setup->K();
  ASSERT_EQ(k.params.GetVersion(), 7);
  ASSERT_EQ(plate.top.size(), 162u);
  EXPECT_MESH_VALID(k);
  const double s = plate.s;
  const double room = 0.01 * s;
  const double first = std::max(room * 0.5, 0.1);

  LayerHeightTable table(k);
  table.SetLayer(1);
  table.Compute();
  EXPECT_TRUE(table.RoomMeasured());
  EXPECT_EQ(table.RoomRayCasts(), 162);
  for (int t : plate.top) {
    EXPECT_NEAR(volume::TriangleLongestEdge(k, t), std::sqrt(2.0) / 9 * s, 1e-12 * s);
    EXPECT_NEAR(table.RoomOfTriangle(t), room, 1e-9 * room) << t;
    double h = 0.0;
    ASSERT_TRUE(table.Height(LayerHeightTable::kBack, t, &h));
    // Every top triangle has the same height, so the smoothing keeps it.
    EXPECT_NEAR(h, first, 1e-12 * first) << t;
    EXPECT_TRUE(table.Required(LayerHeightTable::kBack, t));
    double stored = 0.0;
    ASSERT_TRUE(table.FirstLayerHeight(LayerHeightTable::kBack, t, &stored));
    EXPECT_EQ(stored, h);
  }

  // Reset keeps the rooms and the first-layer heights: layer 1 again casts no ray, and
  // layer 2 grows from the stored height.
  table.Reset();
  double h = 0.0;
  EXPECT_FALSE(table.Height(LayerHeightTable::kBack, plate.top[0], &h));
  EXPECT_NEAR(table.RoomOfTriangle(plate.top[0]), room, 1e-9 * room);
  table.SetLayer(1);
  table.Compute();
  EXPECT_EQ(table.RoomRayCasts(), 162);
  ASSERT_TRUE(table.Height(LayerHeightTable::kBack, plate.top[0], &h));
  EXPECT_NEAR(h, first, 1e-12 * first);
  table.Reset();
  table.SetLayer(2);
  table.Compute();
  EXPECT_EQ(table.RoomRayCasts(), 162);
  ASSERT_TRUE(table.Height(LayerHeightTable::kBack, plate.top[0], &h));
  EXPECT_NEAR(h, 1.2 * first, 1e-12 * first);
}

// Outside the plate no stored triangle lies within the search length: from version 7 the
// first height falls back to the edge, below it (U <= 0) the room is the search length.
TEST(LayerHeightsAdaptive, NoWallWithinReachFallsBackPerVersion) {
  PlateRun plate = MeshPlate(kAsStored);
  kernel::Bridge& k = plate.setup->K();
  ASSERT_FALSE(plate.top.empty());
  const double s = plate.s;
  const double longest = std::sqrt(2.0) / 9 * s;
  const double h0 = 0.5, r = 1.2;
  const int n = 3;
  const double series = (1 - std::pow(r, n)) / (1 - r);
  struct Row {
    const char* name;
    int version;
    double room;    // expected RoomOfTriangle
    double height;  // expected layer-1 height
  };
  const double stack = 3 * series;
  const double reach6 = std::max(1.0, stack * h0) * longest;  // q = 0
  const std::vector<Row> rows = {
      {"version 7", 7, 0.0, std::max(1.5 * longest / std::pow(r, n - 1), 0.1)},
      {"version 6, U = 0: the room is the search length", 6, reach6,
       stack * h0 > 1 ? reach6 / stack : reach6 * h0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    k.params.version.Set(row.version);
    k.mesh.options.boundaryLayersUncappedOnWideArea = 0.0;
    LayerHeightTable table(k);
    table.SetLayer(1);
    table.Compute();
    for (int t : plate.top) {
      EXPECT_NEAR(table.RoomOfTriangle(t), row.room, 1e-12 * longest) << t;
      double h = 0.0;
      ASSERT_TRUE(table.Height(LayerHeightTable::kFront, t, &h)) << t;
      EXPECT_NEAR(h, row.height, 1e-12 * row.height) << t;
    }
  }

  // An adaptive record needs the version.
  k.params.version.Unset();
  LayerHeightTable table(k);
  table.SetLayer(1);
  try {
    table.Compute();
    ADD_FAILURE() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for version"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kyt::test
