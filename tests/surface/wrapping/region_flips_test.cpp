// Region flips of the precise wrap: which regions may flip, the acceptance rule, component
// growth, and the genus test. Classes are set by hand on wrap grids; where a test needs
// exact added and removed areas it writes them into the face area cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "surface/wrapping/region_flips.hpp"
#include "surface/wrapping/surface_wrapper_context.hpp"
#include "surface/wrapping/wrap_surface_fixtures.hpp"

namespace kyt::test {
namespace {

using kernel::IntList;
using kernel::SurfaceWrapperCore;
using kernel::SurfaceWrapperEngine;
namespace WrapTetraClass = kernel::WrapTetraClass;

constexpr int kDomain = WrapTetraClass::Domain;
constexpr int kNonDomain = WrapTetraClass::NonDomain;
constexpr SurfaceWrapperEngine kNewer = SurfaceWrapperEngine::Newer;
constexpr SurfaceWrapperEngine kOlder = SurfaceWrapperEngine::Older;

struct ListDeleter {
  void operator()(IntList* list) const { IntList::Free(list); }
};
using ListPtr = std::unique_ptr<IntList, ListDeleter>;

ListPtr MakeList(const std::vector<int>& values) {
  ListPtr list(IntList::Create(static_cast<int>(values.size()) + 1));
  for (const int v : values) IntList::Append(list.get(), v);
  return list;
}

int Other(int c) { return c == kDomain ? kNonDomain : kDomain; }

// The centre tetrahedron T of a 3-grid, of class c: its neighbours across faces 1 and 2 are
// of the other class (those faces stop being surface when T flips: removed), everything
// else of class c (faces 3 and 4 become surface: added). The two areas are split evenly
// over their faces in the area cache.
struct SingleFlip {
  SingleFlip(SurfaceWrapperEngine engine, int mode, int c, double removed, double added) : grid(3) {
    t = grid.CentreTetra();
    grid.SetAll(c);
    const int* nb = kernel::TetraNeighbours(grid.k->mesh, t);
    grid.classes[nb[0]] = Other(c);
    grid.classes[nb[1]] = Other(c);
    ctx = grid.Context(engine, mode);
    const double areas[4] = {removed / 2, removed / 2, added / 2, added / 2};
    for (int k = 0; k < 4; ++k) ctx->faceAreas[4 * (t - 1) + k] = areas[k];
    region = MakeList({t});
  }
  int Flip(double direction) {
    int out = -1;
    EXPECT_EQ(ctx->FlipRegion(region.get(), direction, &out), 0);
    return out;
  }
  WrapGrid grid;
  int t;
  std::unique_ptr<SurfaceWrapperCore> ctx;
  ListPtr region;
};

TEST(WrapRegionFlips, OnlyRegionsOfOneClassThreeOrFourFlip) {
  struct Row {
    std::vector<int> classes;  // of the centre tetrahedron and then of its neighbours in the region
    bool flips;
  };
  const Row rows[] = {
      {{kDomain}, true},
      {{kNonDomain}, true},
      {{kNonDomain, kNonDomain}, true},
      {{kDomain, kNonDomain}, false},
      {{kNonDomain, kDomain}, false},
      {{WrapTetraClass::DomainDefinitely}, false},
      {{WrapTetraClass::InGap}, false},
      {{WrapTetraClass::GapAdjacent}, false},
      {{WrapTetraClass::NonDomainDefinitely}, false},
  };
  for (const Row& row : rows) {
    WrapGrid grid(3);
    const int t = grid.CentreTetra();
    // The region sits in a sea of the other side, so flipping it only removes surface.
    grid.SetAll(kernel::IsDomainTetraClass(row.classes[0]) ? kNonDomain : kDomain);
    std::vector<int> members{t};
    for (std::size_t i = 1; i < row.classes.size(); ++i) members.push_back(kernel::TetraNeighbours(grid.k->mesh, t)[i - 1]);
    for (std::size_t i = 0; i < members.size(); ++i) grid.classes[members[i]] = row.classes[i];
    auto ctx = grid.Context(kNewer, 0);
    const int listed = ctx->working.count;
    const ListPtr region = MakeList(members);
    int out = -1;
    ASSERT_EQ(ctx->FlipRegion(region.get(), 0.0, &out), 0);
    const std::string what = "region of " + std::to_string(members.size()) + ", first class " + std::to_string(row.classes[0]);
    EXPECT_EQ(out, row.flips ? static_cast<int>(members.size()) : 0) << what;
    if (row.flips) {
      EXPECT_GT(ctx->gain, 0.0) << what;
      EXPECT_EQ(ctx->working.tetraClasses[t], Other(row.classes[0])) << what;
    } else {
      EXPECT_EQ(ctx->gain, 0.0) << what;
      EXPECT_EQ(ctx->working.count, listed) << what;
      for (std::size_t i = 0; i < members.size(); ++i) EXPECT_EQ(ctx->working.tetraClasses[members[i]], row.classes[i]) << what;
    }
  }
  WrapGrid grid(3);
  grid.SetAll(kDomain);
  auto ctx = grid.Context(kNewer, 0);
  int out = 0;
  EXPECT_EQ(ctx->FlipRegion(nullptr, 0.0, &out), -1);
  EXPECT_EQ(ctx->FlipRegion(ctx->regionList, 0.0, nullptr), -1);
}

TEST(WrapRegionFlips, AcceptanceByModeMarginAndDirection) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    SurfaceWrapperEngine engine;
    int mode;
    int c;
    double removed;
    double added;
    double t;
    bool flips;
    const char* what;
  };
  const Row rows[] = {
      {kNewer, 0, kNonDomain, 1.0, 1.0, 0.0, false, "even, external"},
      {kNewer, 1, kDomain, 1.0, 1.0, 0.0, false, "even, idealization"},
      {kNewer, 2, kNonDomain, 1.0, 1.0, 0.0, false, "even, internal"},
      {kNewer, 2, kNonDomain, 0.0, 0.0, 0.0, true, "internal, adds nothing and removes nothing"},
      {kNewer, 3, kDomain, 0.0, 0.0, 0.0, true, "internal explicit, adds nothing"},
      {kNewer, 0, kNonDomain, 0.0, 0.0, 0.0, false, "external, removes nothing"},
      {kNewer, 4, kNonDomain, 0.0, 0.0, 0.0, false, "other mode, removes nothing"},
      {kNewer, 0, kNonDomain, 1.000005, 1.0, 0.0, false, "within the margin"},
      {kNewer, 0, kNonDomain, 1.00002, 1.0, 0.0, true, "past the margin"},
      {kNewer, 0, kNonDomain, 1.0, 2.0, 0.0, false, "worse, greedy"},
      {kNewer, 0, kNonDomain, 1.0, 1.0, -1.0, true, "even, perturbed: probability 1"},
      {kNewer, 0, kNonDomain, 1.0, 1.0, nan, false, "a direction that is not a number"},
      {kNewer, 0, kDomain, 2.0, 0.0, 1.0, true, "Domain region, positive direction"},
      {kNewer, 0, kNonDomain, 2.0, 0.0, 1.0, false, "NonDomain region, positive direction"},
      {kNewer, 0, kDomain, 2.0, 0.0, -1.0, false, "Domain region, negative direction"},
      {kOlder, 2, kNonDomain, 0.0, 0.0, 0.0, false, "older: removes nothing, internal"},
      {kOlder, 2, kNonDomain, 1.0, 0.5, 0.0, true, "older: improving"},
  };
  for (const Row& row : rows) {
    SingleFlip f(row.engine, row.mode, row.c, row.removed, row.added);
    const int listed = f.ctx->working.count;
    ASSERT_GT(listed, 0) << "faces 1 and 2 are on the surface";
    EXPECT_EQ(f.Flip(row.t), row.flips ? 1 : 0) << row.what;
    if (row.flips) {
      EXPECT_DOUBLE_EQ(f.ctx->gain, row.removed - row.added) << row.what;
      EXPECT_EQ(f.ctx->working.tetraClasses[f.t], Other(row.c)) << row.what;
    } else {
      EXPECT_EQ(f.ctx->gain, 0.0) << row.what;
      EXPECT_EQ(f.ctx->working.tetraClasses[f.t], row.c) << row.what;
      EXPECT_EQ(f.ctx->working.count, listed) << row.what;
    }
  }
}

TEST(WrapRegionFlips, AWorseFlipIsAcceptedWithProbabilityOneMinusRhoSquared) {
  SingleFlip f(kNewer, 0, kDomain, 1.0, 2.0);  // rho = 0.5
  ASSERT_EQ(f.ctx->SaveIfImproved(), 1.0);
  int accepted = 0;
  constexpr int kTrials = 10000;
  for (int i = 0; i < kTrials; ++i) {
    accepted += f.Flip(0.5);
    f.ctx->RestoreSaved();
  }
  EXPECT_NEAR(accepted / static_cast<double>(kTrials), 0.25, 0.02);
}

TEST(WrapRegionFlips, AFlipMovesTheSurfaceListAndActivatesTheRegionsVertices) {
  // A NonDomain tetrahedron inside Domain: flipping it takes its vertices off the list.
  {
    WrapGrid grid(3);
    grid.SetAll(kDomain);
    const int t = grid.CentreTetra();
    grid.classes[t] = kNonDomain;
    auto ctx = grid.Context(kNewer, 0);
    ASSERT_EQ(ctx->working.count, 4);
    const ListPtr region = MakeList({t});
    int out = 0;
    ASSERT_EQ(ctx->FlipRegion(region.get(), 0.0, &out), 0);
    ASSERT_EQ(out, 1);
    EXPECT_EQ(ctx->working.count, 0);
    EXPECT_EQ(ctx->working.head, 0);
    // Back again: everything it would add, nothing it removes.
    ASSERT_EQ(ctx->FlipRegion(region.get(), 1.0, &out), 0);
    EXPECT_EQ(out, 0);
  }
  // Faces 1 and 2 leave the surface, 3 and 4 join it: the four vertices stay listed, now
  // at the head and active for the next sweep.
  SingleFlip f(kNewer, 0, kNonDomain, 1.0, 0.5);
  f.ctx->nextStamp = 3;
  const int listed = f.ctx->working.count;
  ASSERT_EQ(f.Flip(0.0), 1);
  EXPECT_EQ(f.ctx->working.count, listed) << "every vertex of the neighbours' faces stays";
  std::vector<int> head;
  for (int v = f.ctx->working.head; v != 0; v = f.ctx->working.links[v].next) head.push_back(v);
  ASSERT_EQ(static_cast<int>(head.size()), listed);
  head.resize(4);
  for (int j = 0; j < 4; ++j) {
    const int v = kernel::TetraVertices(f.grid.k->mesh, f.t)[j];
    EXPECT_EQ(f.ctx->vertexMarks[v], 3);
    EXPECT_NE(std::find(head.begin(), head.end(), v), head.end());
  }
}

// The reference counts a context should hold: one per registered face (live neighbours on
// different sides, no kernel triangle) for each of its vertices.
std::vector<int> RecountedReferences(kernel::Kernel& k, const SurfaceWrapperCore& ctx) {
  const kernel::MeshStore& m = k.mesh;
  std::vector<int> counts(static_cast<std::size_t>(m.vertexCount) + 1, 0);
  for (int t = 1; t <= m.tetraCount; ++t) {
    for (int f = 1; f <= 4; ++f) {
      const int n = kernel::TetraNeighbours(m, t)[f - 1];
      if (n < 1 || n > t || ctx.OnSameSide(ctx.working.tetraClasses[t], ctx.working.tetraClasses[n])) continue;
      if (kernel::KernelMesh::GetTetraFaceTriangle(k, t, f) > 0) continue;
      for (int j = 0; j < 3; ++j) ++counts[kernel::TetraVertices(m, t)[kernel::kFaceTableB[f][j] - 1]];
    }
  }
  return counts;
}

TEST(WrapRegionFlips, AFlipAtTheMeshBoundaryKeepsTheReferenceCounts) {
  // A corner tetrahedron whose mesh-boundary faces face an outside (entry 0) of the other
  // side: the flip removes those faces' weight, and only the faces to live neighbours
  // change the surface list.
  struct Row {
    int outside;
    int c;  // the corner's class, the rest of the grid Domain
  };
  for (const Row& row : {Row{kNonDomain, kDomain}, Row{kDomain, kNonDomain}}) {
    const int outside = row.outside;
    WrapGrid grid(2);
    grid.SetAll(kDomain);
    grid.classes[0] = outside;
    const kernel::MeshStore& m = grid.k->mesh;
    int t = 1;
    while (kernel::TetraNeighbours(m, t)[0] != 0 && kernel::TetraNeighbours(m, t)[1] != 0 &&
           kernel::TetraNeighbours(m, t)[2] != 0 && kernel::TetraNeighbours(m, t)[3] != 0) {
      ++t;
    }
    grid.classes[t] = row.c;
    auto ctx = grid.Context(kNewer, 2);
    for (int f = 1; f <= 4 && row.c == kDomain; ++f) {
      if (kernel::TetraNeighbours(m, t)[f - 1] != 0) ctx->faceAreas[4 * (t - 1) + (f - 1)] = 0.0;
    }
    const ListPtr region = MakeList({t});
    int out = -1;
    ASSERT_EQ(ctx->FlipRegion(region.get(), 0.0, &out), 0);
    EXPECT_EQ(out, 1) << "outside class " << outside;
    const std::vector<int> expected = RecountedReferences(*grid.k, *ctx);
    int listed = 0;
    for (int v = 1; v <= m.vertexCount; ++v) {
      EXPECT_EQ(ctx->working.links[v].referenceCount, expected[v]) << "vertex " << v;
      listed += expected[v] > 0 ? 1 : 0;
    }
    EXPECT_EQ(ctx->working.count, listed);
    int walked = 0;
    for (int v = ctx->working.head; v != 0 && walked <= listed; v = ctx->working.links[v].next) ++walked;
    EXPECT_EQ(walked, listed);
  }
}

TEST(WrapRegionFlips, ComponentsDoNotGrowAcrossLiveKernelTriangles) {
  for (const bool deleted : {false, true}) {
    WrapGrid grid(3);
    const int face = AddWrapTopoFace(*grid.k, 1);
    const std::vector<int> made = AddClosedBox(*grid.k, {1, 1, 1, 2, 2, 2}, face, 2, 1);
    const kernel::MeshStore& m = grid.k->mesh;
    // A tetrahedron of the boxed cell and its neighbour outside across a boxed face.
    int inside = 0, outside = 0, triangle = 0;
    for (int t = 1; t <= m.tetraCount && outside == 0; ++t) {
      if (!InCell(TetraCentroid(*grid.k, t).data(), 1, 1, 1)) continue;
      for (int k = 1; k <= 4 && outside == 0; ++k) {
        const int f = kernel::KernelMesh::GetTetraFaceTriangle(*grid.k, t, k);
        if (f <= 0) continue;
        inside = t;
        outside = kernel::TetraNeighbours(m, t)[k - 1];
        triangle = f;
      }
    }
    ASSERT_GT(outside, 0);
    if (deleted) kernel::TriangleFlags(grid.k->mesh, triangle) |= kernel::kTriangleDeleted;
    grid.SetAll(kNonDomain);
    grid.classes[inside] = kDomain;
    grid.classes[outside] = kDomain;
    auto ctx = grid.Context(kNewer, 0);
    const ListPtr candidates = MakeList({inside, outside});
    int out = -1;
    ASSERT_EQ(ctx->FlipComponent(candidates.get(), 0.0, &out), 0);
    EXPECT_EQ(out, deleted ? 2 : 1) << "triangle deleted " << deleted;
    EXPECT_EQ(ctx->working.tetraClasses[outside], kNonDomain);
    EXPECT_EQ(ctx->working.tetraClasses[inside], deleted ? kNonDomain : kDomain);
    EXPECT_EQ(candidates->count, 2) << "the candidates are copied";
  }
}

TEST(WrapRegionFlips, AnEmptyCandidateListFlipsNothingAndIsNoFailure) {
  WrapGrid grid(3);
  grid.SetAll(kDomain);
  auto ctx = grid.Context(kNewer, 0);
  const ListPtr empty = MakeList({});
  int out = 5;
  EXPECT_NO_THROW(EXPECT_EQ(ctx->FlipComponent(empty.get(), 0.0, &out), 0));
  EXPECT_EQ(out, 0);
  EXPECT_EQ(ctx->FlipComponent(nullptr, 0.0, &out), -1);
  // Candidates of no flippable class: tried and dropped.
  grid.classes[grid.CentreTetra()] = WrapTetraClass::InGap;
  auto other = grid.Context(kNewer, 0);
  const ListPtr gap = MakeList({grid.CentreTetra()});
  EXPECT_EQ(other->FlipComponent(gap.get(), 0.0, &out), 0);
  EXPECT_EQ(out, 0);
}

// Stores the four faces of t as kernel triangles.
void EncloseInTriangles(kernel::Kernel& k, int t) {
  ASSERT_EQ(kernel::KernelMesh::BuildEdgeFaceHashes(k), 0);
  kernel::MeshStore& m = k.mesh;
  for (int f = 1; f <= 4; ++f) {
    int face[3];
    for (int j = 0; j < 3; ++j) face[j] = kernel::TetraVertices(m, t)[kernel::kFaceTableB[f][j] - 1];
    for (const int v : face) {
      kernel::VertexFlags(m, v) =
          static_cast<std::uint8_t>((kernel::VertexFlags(m, v) & ~kernel::kVertexKindMask) | kernel::kKindSurface);
    }
    int id = 0;
    ASSERT_EQ(kernel::KernelMesh::NewTriangle(k, face, &id), 0);
  }
}

TEST(WrapRegionFlips, TheGenusTestRejectsABubbleAndPassesADiscSwap) {
  // A Domain tetrahedron inside Domain whose faces are exposed input surface: flipping it
  // improves the objective, but would open a new surface bubble.
  for (const bool genus : {false, true}) {
    WrapGrid grid(3);
    const int t = grid.CentreTetra();
    EncloseInTriangles(*grid.k, t);
    grid.SetAll(kDomain);
    auto ctx = grid.Context(kNewer, 0, [&](kernel::SurfaceWrapperSource& s) { s.preserveSurfaceGenus = genus; });
    ctx->exposureFactor = 1.0;
    ASSERT_EQ(ctx->working.count, 0);
    const ListPtr region = MakeList({t});
    int out = -1;
    ASSERT_EQ(ctx->FlipRegion(region.get(), 0.0, &out), 0);
    EXPECT_EQ(out, genus ? 0 : 1) << "genus test " << genus;
    EXPECT_EQ(ctx->working.tetraClasses[t], genus ? kDomain : kNonDomain);
  }
  // A flat surface x = 2; a NonDomain tetrahedron with one face on it and its fourth
  // vertex at x = 3 swaps that face for its three others.
  for (const bool genus : {false, true}) {
    WrapGrid grid(5);
    grid.SetByCentroid([](const double* c) { return c[0] < 2 ? kDomain : kNonDomain; });
    grid.classes[0] = kNonDomain;
    const kernel::MeshStore& m = grid.k->mesh;
    int t = 0, onPlane = 0;
    for (int x = 1; x <= m.tetraCount && t == 0; ++x) {
      if (!InCell(TetraCentroid(*grid.k, x).data(), 2, 2, 2)) continue;
      for (int k = 1; k <= 4; ++k) {
        int atPlane = 0;
        for (int j = 0; j < 3; ++j) {
          atPlane += kernel::VertexPoint(m, kernel::TetraVertices(m, x)[kernel::kFaceTableB[k][j] - 1])[0] == 2.0;
        }
        if (atPlane == 3) t = x, onPlane = k;
      }
    }
    ASSERT_GT(t, 0);
    auto ctx = grid.Context(kNewer, 0, [&](kernel::SurfaceWrapperSource& s) { s.preserveSurfaceGenus = genus; });
    // Make the swap an improvement: the three new faces count little.
    for (int k = 1; k <= 4; ++k) {
      if (k != onPlane) ctx->faceAreas[4 * (t - 1) + (k - 1)] = 0.01;
    }
    const ListPtr region = MakeList({t});
    int out = -1;
    ASSERT_EQ(ctx->FlipRegion(region.get(), 0.0, &out), 0);
    EXPECT_EQ(out, 1) << "genus test " << genus;
  }
}

TEST(WrapRegionFlips, GenusTablesCountEdgesAndDiscs) {
  using kernel::NewWrap::GenusCheckTables;
  GenusCheckTables tables;
  int ok = -1;
  EXPECT_EQ(tables.AddRegionFace(1, 2, 3, 1, nullptr), -1);
  EXPECT_EQ(tables.Check(nullptr), -1);
  // The boundary of tetrahedron 1 2 3 4: one face of kind 2, three of kind 1, its rim met
  // by one layer face per edge.
  const int faces[4][4] = {{1, 2, 3, 2}, {1, 2, 4, 1}, {2, 3, 4, 1}, {3, 1, 4, 1}};
  for (const auto& f : faces) {
    ASSERT_EQ(tables.AddRegionFace(f[0], f[1], f[2], f[3], &ok), 0);
    ASSERT_EQ(ok, 1);
  }
  for (const auto& e : {std::array{1, 2, 5}, std::array{2, 3, 6}, std::array{3, 1, 7}}) {
    tables.AddLayerFace(e[0], e[1], e[2], &ok);
    ASSERT_EQ(ok, 1);
  }
  tables.Check(&ok);
  EXPECT_EQ(ok, 1);
  // A second layer face on a rim edge fails the check; a third region face on an edge fails
  // at once.
  tables.AddLayerFace(1, 2, 8, &ok);
  ASSERT_EQ(ok, 1);
  tables.Check(&ok);
  EXPECT_EQ(ok, 0);
  tables.AddRegionFace(1, 2, 9, 1, &ok);
  EXPECT_EQ(ok, 0);
  // All of one kind: no second disc.
  tables.Clear();
  for (const auto& f : faces) tables.AddRegionFace(f[0], f[1], f[2], 1, &ok);
  tables.Check(&ok);
  EXPECT_EQ(ok, 0);
}

}  // namespace
}  // namespace kyt::test
