// The two closing steps of a run with ResilientInsertion on: the NRU finalisation of the
// domains that missing triangles border (on wrap models of a lattice grid, where the
// triangles and their side domains are set by hand), and the removal of what the mesh
// does not carry (on the recovery harness's set-ups).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/insertion_helpers.hpp"
#include "support/mesh_validator.hpp"
#include "support/nru_closure.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_setup.hpp"
#include "support/wrap_fixtures.hpp"
#include "surface/insertion/containers/entity_set.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/driver/nru_finalisation.hpp"
#include "surface/insertion/driver/uninserted_removal.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
namespace Insertion = surface::Insertion;
namespace InsertionENR = surface::InsertionENR;
using surface::EntitySet;

bool Said(const MessageCapture& messages, const std::string& line) {
  const std::vector<std::string> texts = messages.Texts();
  return std::find(texts.begin(), texts.end(), line) != texts.end();
}
bool SaidPrefix(const MessageCapture& messages, const std::string& prefix) {
  for (const std::string& t : messages.Texts()) {
    if (t.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// A 5 x 5 x 5 lattice with the closed box [1, 4]^3 whose top misses one cell: domain
// `inside` within, `outside` without, all of topological face `face`.
struct NruModel {
  std::unique_ptr<Kernel> k = NewWrapGrid(5, 5, 5);
  MessageCapture messages;
  ScratchDirectory dir{"closing_steps"};
  int face = 0, inside = 0, outside = 0;
  std::vector<int> box;

  NruModel() {
    messages.Attach(*k);
    k->params.verbose.Set(2);
    k->params.debugPrefix.Set(dir.Prefix("run"));
    face = AddWrapTopoFace(*k, 1);
    inside = AddWrapDomain(*k, {.originalId = 1});
    outside = AddWrapDomain(*k, {.originalId = 2});
    box = AddBoxWithHole(*k, {1, 1, 1, 4, 4, 4}, 1, face, inside, outside);
  }
  // A triangle that no tetrahedron holds (three lattice points two cells apart), with
  // domain d on its positive side.
  int Loose(int d) {
    const auto id = [](int i, int j, int l) { return 1 + i + 6 * (j + 6 * l); };
    const int t = AddTriangle(*k, id(0, 0, 0), id(2, 0, 0), id(0, 2, 0));
    kernel::TriangleSideDomain(k->mesh, t, 0) = d;
    kernel::TriangleSideDomain(k->mesh, t, 1) = 0;
    return t;
  }
};

// Runs one twin on a fresh context whose missing list the set-up fills; the plain code
// (0 for the resilient twin when it does not throw).
int Finalize(NruModel& model, bool resilient, const std::function<void(EntitySet&)>& setUp) {
  if (resilient) {
    InsertionENR::Context context(*model.k);
    setUp(context.missing);
    InsertionENR::FinalizeNru(context);
    return 0;
  }
  Insertion::Context context(*model.k);
  setUp(context.missing);
  return Insertion::FinalizeNru(*model.k, context);
}

TEST(NruFinalisation, DomainsOfMissingTrianglesAreSkippedLostOrWrapped) {
  struct Case {
    const char* name;
    // Fills the missing list (and the model); the lines then expected.
    std::function<std::vector<std::string>(NruModel&, EntitySet&)> setUp;
    std::vector<std::string> absent;  // line prefixes
    const char* thrown;               // nullptr: the call succeeds
    bool resilientOnly = false;
  };
  const std::vector<Case> cases = {
      {"nothing missing",
       [](NruModel&, EntitySet&) {
         return std::vector<std::string>{" Performed 0 wraps and created 0 triangles to finalize NRU"};
       },
       {" Wrapping domain "},
       nullptr},
      {"an implicit domain",
       [](NruModel& m, EntitySet& s) {
         EntitySet::AddMissingTriangle(s, m.Loose(AddWrapDomain(*m.k, {.originalId = 3, .implicit = true})));
         return std::vector<std::string>{" Performed 0 wraps and created 0 triangles to finalize NRU"};
       },
       {" Wrapping domain "},
       nullptr},
      {"a lost domain, diagnosed",
       [](NruModel& m, EntitySet& s) {
         m.k->params.debugDeep.Set(true);
         const int d = AddWrapDomain(*m.k, {.originalId = 3});
         const int t = m.Loose(d);
         EntitySet::AddMissingTriangle(s, t);
         const std::string ds = std::to_string(d);
         return std::vector<std::string>{" Wrapping domain " + ds + " to finalize NRU",
                                         "Domain lost : " + ds + " from uninserted triangles",
                                         "\t Uninserted tri with domain : " + ds + " " + std::to_string(t),
                                         "\t Nb of Tri o_1 : 1 and o_neg1 : 0, uninserted tri : 1",
                                         " Performed 1 wraps and created 0 triangles to finalize NRU"};
       },
       {"   Created "},
       nullptr},
      {"a lost domain without debug deep",
       [](NruModel& m, EntitySet& s) {
         m.k->params.debugDeep.Unset();
         EntitySet::AddMissingTriangle(s, m.Loose(AddWrapDomain(*m.k, {.originalId = 3})));
         return std::vector<std::string>{};
       },
       {},
       "No default for debug deep"},
      // The box's domains are seen from inside: the corrective wrap runs on them.
      {"a domain with seeds",
       [](NruModel& m, EntitySet& s) {
         PrepareOperatorArrays(*m.k);  // the neighbours the wrap's floods walk, as a recovery has them
         const int t = m.box.front();
         EntitySet::AddMissingTriangle(s, t);
         // The -1 side's domain comes first.
         const int first = kernel::TriangleSideDomain(m.k->mesh, t, 1);
         EXPECT_TRUE(first == m.inside || first == m.outside);
         return std::vector<std::string>{" Wrapping domain " + std::to_string(first) + " to finalize NRU",
                                         "* Starting corrective wrap of explicit domain *"};
       },
       {},
       nullptr},
  };
  for (const Case& c : cases) {
    for (const bool resilient : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (resilient ? ", resilient" : ", plain"));
      NruModel model;
      const std::size_t faces = model.k->topology.topoFaces.size();
      std::vector<std::string> lines;
      const auto setUp = [&](EntitySet& s) { lines = c.setUp(model, s); };
      if (c.thrown != nullptr) {
        try {
          Finalize(model, resilient, setUp);
          ADD_FAILURE() << "no exception";
        } catch (const kernel::KernelException& e) {
          EXPECT_NE(std::string(e.what()).find(c.thrown), std::string::npos) << e.what();
        }
      } else {
        EXPECT_EQ(Finalize(model, resilient, setUp), 0);
      }
      for (const std::string& line : lines) EXPECT_TRUE(Said(model.messages, line)) << line;
      for (const std::string& prefix : c.absent) EXPECT_FALSE(SaidPrefix(model.messages, prefix)) << prefix;
      // The new topological face comes first, whatever follows.
      EXPECT_EQ(model.k->topology.topoFaces.size(), faces + 1);
    }
  }
}

// The seeds the finalisation should give domain d: tetrahedra with a face whose triangle
// has d on their side and none seen from another domain across a triangle of d (inside),
// and the reverse (outside).
void ExpectedSeeds(Kernel& k, int d, std::vector<int>* inside, std::vector<int>* outside) {
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!kernel::IsLiveTetra(k.mesh, t)) continue;
    int in = 0, out = 0;
    for (int f = 1; f <= 4; ++f) {
      const FaceDomains fd = FaceDomainsOf(k, t, f);
      in += fd.triangle != 0 && fd.mine == d;
      out += fd.triangle != 0 && fd.mine != 0 && fd.mine != d && fd.across == d;
    }
    if (in > 0 && out == 0) inside->push_back(t);
    if (in == 0 && out > 0) outside->push_back(t);
  }
}

// Both domains of the box (the -1 side's first) go through the real corrective wrap. The
// first one's seeds follow the triangles' sides; afterwards each domain's interior
// tetrahedra are closed by triangles, no triangle keeps d on the side of a tetrahedron
// outside it, and the closing lines count what changed in the kernel. As in a run, the
// kernel's box is the surface's and the lattice's hull is made of bounding-box vertices:
// every tetrahedron of the outside touches the box and so lies outside any internal wrap;
// that domain keeps no interior and loses its triangle sides.
TEST(NruFinalisation, AWrappedDomainIsRebuiltFromTheWrapsClasses) {
  {
    for (const bool resilient : {false, true}) {
      SCOPED_TRACE(resilient ? "resilient" : "plain");
      NruModel m;
      Kernel& k = *m.k;
      for (int a = 0; a < 3; ++a) {
        k.mesh.boxMin[a] = 1;
        k.mesh.boxMax[a] = 4;
      }
      PrepareOperatorArrays(k);
      const int missing = m.box.front();
      const int order[2] = {kernel::TriangleSideDomain(k.mesh, missing, 1),
                            kernel::TriangleSideDomain(k.mesh, missing, 0)};
      std::vector<int> inside, outside;
      ExpectedSeeds(k, order[0], &inside, &outside);
      const int trianglesBefore = k.mesh.triangleCount;
      std::vector<std::array<int, 2>> sidesBefore;
      for (int i = 1; i <= trianglesBefore; ++i)
        sidesBefore.push_back({kernel::TriangleSideDomain(k.mesh, i, 0), kernel::TriangleSideDomain(k.mesh, i, 1)});
      const int newFace = static_cast<int>(k.topology.topoFaces.size()) + 1;

      Insertion::NruFinalisationProbe probe;
      Insertion::SetNruFinalisationProbe(&probe);
      EXPECT_EQ(Finalize(m, resilient, [&](EntitySet& s) { EntitySet::AddMissingTriangle(s, missing); }), 0);
      Insertion::SetNruFinalisationProbe(nullptr);

      ASSERT_EQ(probe.wrapped.size(), 2u);
      for (int e = 0; e < 2; ++e) {
        const Insertion::NruFinalisationProbe::Wrapped& w = probe.wrapped[e];
        const int d = w.domain;
        SCOPED_TRACE(d);
        EXPECT_EQ(d, order[e]);
        // The second domain is seeded from the kernel the first one's rebuild left.
        if (e == 0) {
          EXPECT_EQ(w.inside, inside);
          EXPECT_EQ(w.outside, outside);
        }
        EXPECT_EQ(w.interior.empty(), d == m.outside);
        const NruClosure closure = CheckNruClosure(k, d, w.interior);
        for (const std::string& fault : closure.faults) ADD_FAILURE() << fault;
        EXPECT_TRUE(closure.hullTriangles.empty());
      }
      // The triangles made close the inside on the call's new face.
      for (int t = trianglesBefore + 1; t <= k.mesh.triangleCount; ++t) {
        EXPECT_EQ(kernel::TriangleSideDomain(k.mesh, t, 0), m.inside);
        EXPECT_EQ(kernel::KernelMesh::GetTriangleTopoFace(k, t), newFace);
        for (const int v : TriangleIds(k, t)) EXPECT_TRUE(kernel::IsSurfaceVertex(k.mesh, v)) << v;
      }
      // The counts of the closing lines, recomputed from the kernel.
      int created = k.mesh.triangleCount - trianglesBefore, reassigned = 0, claimed = 0;
      for (int i = 1; i <= trianglesBefore; ++i) {
        if (kernel::IsTriangleDeleted(k.mesh, i)) continue;
        for (int side = 0; side < 2; ++side) {
          const int before = sidesBefore[i - 1][side], after = kernel::TriangleSideDomain(k.mesh, i, side);
          reassigned += before != 0 && after == 0;
          claimed += before == 0 && after != 0;
        }
      }
      int saidCreated = 0, saidReassigned = 0;
      for (const std::string& t : m.messages.Texts()) {
        int cr = 0, r = 0, d = 0;
        if (std::sscanf(t.c_str(), "   Created %d triangles and reassigned %d to finalize NRU of domain %d", &cr,
                        &r, &d) == 3) {
          saidCreated += cr;
          saidReassigned += r;
        }
      }
      EXPECT_EQ(saidCreated, created);
      EXPECT_EQ(saidReassigned, reassigned);
      // Only the resilient twin gives a free side to the domain.
      if (!resilient) {
        EXPECT_EQ(claimed, 0);
      }
      EXPECT_TRUE(Said(m.messages, " Performed 2 wraps and created " + std::to_string(created) +
                                       " triangles to finalize NRU"));
    }
  }
}

// A lattice whose hull is made of volume vertices within the kernel's box (an imported
// volume mesh's hull), its domain closed by triangles on five of the six sides: the
// domain's wrap reaches the open side, and each interior tetrahedron there gets a
// triangle on its hull face, on the call's new face, its vertices surface vertices.
TEST(NruFinalisation, AnInteriorTetrahedronOnTheHullGetsATriangleThere) {
  for (const bool resilient : {false, true}) {
    SCOPED_TRACE(resilient ? "resilient" : "plain");
    std::unique_ptr<Kernel> k = NewWrapGrid(3, 3, 3);
    MessageCapture messages;
    messages.Attach(*k);
    for (int a = 0; a < 3; ++a) {
      k->mesh.boxMin[a] = 0;
      k->mesh.boxMax[a] = 3;
    }
    for (int v = 1; v <= k->mesh.vertexCount; ++v) {
      std::uint8_t& flags = kernel::VertexFlags(k->mesh, v);
      if ((flags & kernel::kVertexKindMask) == kernel::kKindBoxCorner) flags |= kernel::kKindVolume;
    }
    const int face = AddWrapTopoFace(*k, 1);
    const int d = AddWrapDomain(*k, {.originalId = 1});
    const double centre[3] = {1.5, 1.5, 1.5};
    const Box sides[] = {{0, 0, 0, 3, 3, 0}, {0, 0, 0, 0, 3, 3}, {3, 0, 0, 3, 3, 3}, {0, 0, 0, 3, 0, 3},
                         {0, 3, 0, 3, 3, 3}};
    std::vector<int> made;
    for (const Box& side : sides) {
      const std::vector<int> part = AddWrapSurface(*k, side, centre, face, d, 0);
      made.insert(made.end(), part.begin(), part.end());
    }
    PrepareOperatorArrays(*k);
    const int trianglesBefore = k->mesh.triangleCount;
    const int newFace = static_cast<int>(k->topology.topoFaces.size()) + 1;

    Insertion::NruFinalisationProbe probe;
    Insertion::SetNruFinalisationProbe(&probe);
    int rc = 0;
    if (resilient) {
      InsertionENR::Context context(*k);
      EntitySet::AddMissingTriangle(context.missing, made.front());
      InsertionENR::FinalizeNru(context);
    } else {
      Insertion::Context context(*k);
      EntitySet::AddMissingTriangle(context.missing, made.front());
      rc = Insertion::FinalizeNru(*k, context);
    }
    Insertion::SetNruFinalisationProbe(nullptr);
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(probe.wrapped.size(), 1u);
    const NruClosure closure = CheckNruClosure(*k, d, probe.wrapped[0].interior);
    for (const std::string& fault : closure.faults) ADD_FAILURE() << fault;
    ASSERT_FALSE(closure.hullTriangles.empty());
    int onTheOpenSide = 0;
    for (const int t : closure.hullTriangles) {
      if (t <= trianglesBefore) continue;  // one of the five closed sides
      ++onTheOpenSide;
      EXPECT_EQ(kernel::TriangleSideDomain(k->mesh, t, 0), d);
      EXPECT_EQ(kernel::KernelMesh::GetTriangleTopoFace(*k, t), newFace);
      for (const int v : TriangleIds(*k, t)) {
        EXPECT_TRUE(kernel::IsSurfaceVertex(k->mesh, v)) << v;
        EXPECT_EQ(kernel::VertexPoint(k->mesh, v)[2], 3.0) << v;
      }
    }
    EXPECT_GT(onTheOpenSide, 0);
  }
}

// A box triangle whose inside side is free, behind an inside seed (a tetrahedron with
// another face on the box): the plain twin leaves it alone, the resilient one gives the
// free side to the inside domain unless that domain is to be wrapped.
TEST(NruFinalisation, TheResilientTwinClaimsAFreeSideUnlessTheDomainIsToWrap) {
  for (const bool toWrap : {false, true}) {
    for (const bool resilient : {false, true}) {
      SCOPED_TRACE(testing::Message() << (toWrap ? "to wrap" : "not to wrap") << (resilient ? ", resilient" : ", plain"));
      NruModel m;
      Kernel& k = *m.k;
      kernel::TopoModel::Domain(k, m.inside)->flags[kernel::kDomainToWrap] = toWrap ? 1 : 0;
      PrepareOperatorArrays(k);
      const int missing = m.box.front();
      // The first box triangle (not the missing one) whose inside tetrahedron has a second
      // face on the box.
      int freed = 0, behind = 0, side = 0;
      for (const int t : m.box) {
        if (t == missing || freed != 0) continue;
        for (int tet = 1; tet <= k.mesh.tetraCount && freed == 0; ++tet) {
          int onBox = 0, here = 0;
          for (int f = 1; f <= 4; ++f) {
            const FaceDomains fd = FaceDomainsOf(k, tet, f);
            if (fd.triangle != 0 && fd.mine == m.inside) ++onBox;
            if (fd.triangle == t && fd.mine == m.inside) here = f;
          }
          if (here != 0 && onBox >= 2) {
            freed = t;
            behind = tet;
            side = kernel::TriangleSideDomain(k.mesh, t, 0) == m.inside ? 0 : 1;
          }
        }
      }
      ASSERT_NE(freed, 0);
      kernel::TriangleSideDomain(k.mesh, freed, side) = 0;

      Insertion::NruFinalisationProbe probe;
      Insertion::SetNruFinalisationProbe(&probe);
      EXPECT_EQ(Finalize(m, resilient, [&](EntitySet& s) { EntitySet::AddMissingTriangle(s, missing); }), 0);
      Insertion::SetNruFinalisationProbe(nullptr);
      ASSERT_FALSE(probe.wrapped.empty());
      const Insertion::NruFinalisationProbe::Wrapped& w =
          probe.wrapped[0].domain == m.inside ? probe.wrapped[0] : probe.wrapped.back();
      ASSERT_EQ(w.domain, m.inside);
      // The freed triangle lies on the wrapped region's boundary.
      const auto interior = [&](int t) { return std::find(w.interior.begin(), w.interior.end(), t) != w.interior.end(); };
      ASSERT_TRUE(interior(behind));
      for (int f = 1; f <= 4; ++f) {
        if (FaceDomainsOf(k, behind, f).triangle != freed) continue;
        const int across = kernel::TetraNeighbours(k.mesh, behind)[f - 1];
        ASSERT_FALSE(across != 0 && interior(across));
      }
      EXPECT_EQ(kernel::TriangleSideDomain(k.mesh, freed, side), resilient && !toWrap ? m.inside : 0);
    }
  }
}

// The resilient twin also finalises the domains of live triangles on incomplete faces.
TEST(NruFinalisation, TheResilientTwinAddsTheDomainsOfIncompleteFaces) {
  for (const bool resilient : {false, true}) {
    SCOPED_TRACE(resilient);
    NruModel model;
    const int incomplete = AddWrapTopoFace(*model.k, 5);
    model.k->topology.topoFaces[incomplete - 1].flags[kernel::kFaceIncomplete] = 1;
    const int d = AddWrapDomain(*model.k, {.originalId = 3});
    kernel::KernelMesh::SetTriangleTopoFace(*model.k, model.Loose(d), incomplete);
    EXPECT_EQ(Finalize(model, resilient, [](EntitySet&) {}), 0);
    const std::string f = std::to_string(incomplete);
    EXPECT_EQ(Said(model.messages, "Wrap Component of TopoFace " + f + " from Incomplete "), resilient);
    EXPECT_EQ(Said(model.messages, "Domain lost : " + std::to_string(d) + " from uninserted triangles"), resilient);
    EXPECT_TRUE(Said(model.messages, std::string(" Performed ") + (resilient ? "1" : "0") +
                                         " wraps and created 0 triangles to finalize NRU"));
  }
}

TEST(NruFinalisation, AFailedAllocationGivesMinusFiveOrThrows) {
  int failing = 0;
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    NruModel plain, resilient;
    // Armed once the context is built: the finalisation's own allocations fail.
    std::unique_ptr<kernel::ScopedAllocFailure> fail;
    const auto arm = [&](EntitySet&) { fail = std::make_unique<kernel::ScopedAllocFailure>(n); };
    const int rc = Finalize(plain, false, arm);
    fail.reset();
    if (rc == 0) break;
    ++failing;
    EXPECT_EQ(rc, -5);
    EXPECT_THROW(Finalize(resilient, true, arm), std::bad_alloc);
    fail.reset();
  }
  // The domain table's and both lists' arrays.
  EXPECT_GE(failing, 3);
}

// ---------------------------------------------------------------- removal

// The square 1 2 3 4 in z = 0 as two triangles over the diagonal (1, 3), and (2, 4) as a
// free edge: both diagonals stay out of the Delaunay mesh, the edge (u, w) through the
// square's centre being a mesh edge.
std::unique_ptr<RecoveryRun> PartialSquare() {
  RecoveryInput in;
  in.name = "partial square";
  in.resolution = 1e-4;
  for (const auto& p : {std::array<double, 2>{0, 0}, {4, 0}, {4, 4}, {0, 4}}) in.AddVertex(p[0], p[1], 0);
  in.AddVertex(2, 2, 1.6, kernel::kKindVolume);
  in.AddVertex(2, 2, -1.6, kernel::kKindVolume);
  in.AddTriangle(1, 2, 3);
  in.AddTriangle(1, 3, 4);
  in.freeEdges = {{2, 4}};
  return SetUpRecovery(in);
}

TEST(UninsertedRemoval, WhatNoTetrahedronHoldsLeavesTheKernel) {
  for (const bool resilient : {false, true}) {
    SCOPED_TRACE(resilient);
    std::unique_ptr<RecoveryRun> run = PartialSquare();
    Kernel& k = run->kernel();
    const MissingEntities before = FindMissingEntities(k);
    ASSERT_EQ(before.triangles.size(), 2u);
    ASSERT_EQ(before.edges.size(), 2u);  // both diagonals
    // Sides that are faces' edges stay, whatever their flags.
    int kept = 0;
    for (int e = 1; e <= k.mesh.edgeCount; ++e) kept += kernel::IsLiveEdge(k.mesh, e) ? 1 : 0;
    kept -= 2;
    run->messages.Clear();
    if (resilient) {
      InsertionENR::RemoveUninsertedEntities(k);
    } else {
      Insertion::RemoveUninsertedEntities(k);
    }
    // Gone: deleted, or cut off the end of the arrays.
    for (const int t : before.triangles) EXPECT_FALSE(kernel::IsLiveTriangle(k.mesh, t)) << t;
    for (const int e : before.edges) EXPECT_FALSE(kernel::IsLiveEdge(k.mesh, e)) << e;
    int live = 0;
    for (int e = 1; e <= k.mesh.edgeCount; ++e) live += kernel::IsLiveEdge(k.mesh, e) ? 1 : 0;
    EXPECT_EQ(live, kept);
    EXPECT_EQ(FindMissingEntities(k).Count(), 0);
    // The diagonal (1, 3) goes with its triangles; the free edge (2, 4) by the edge pass.
    bool logged = false;
    for (const std::string& t : run->messages.Texts()) {
      logged = logged || t == "  Removed 2 uninserted triangles and 1 uninserted edges" ||
               t == "  Removed 2 uninserted triangles and 2 uninserted edges";
    }
    EXPECT_TRUE(logged);
    EXPECT_MESH_VALID(k);
  }
}

TEST(UninsertedRemoval, AWholeSurfaceKeepsEverythingAndAFailureThrowsWithoutTheLine) {
  std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("regular_tetrahedron.off", 1e-6));
  Kernel& k = run->kernel();
  ASSERT_EQ(FindMissingEntities(k).Count(), 0);
  // A face triangle keeps its place whatever its flags say.
  kernel::TriangleFlags(k.mesh, 1) |= kernel::kTriangleIntersecting;
  const int triangles = k.mesh.triangleCount, edges = k.mesh.edgeCount;
  run->messages.Clear();
  InsertionENR::RemoveUninsertedEntities(k);
  EXPECT_EQ(k.mesh.triangleCount, triangles);
  EXPECT_EQ(k.mesh.edgeCount, edges);
  EXPECT_FALSE(kernel::IsTriangleDeleted(k.mesh, 1));
  EXPECT_TRUE(Said(run->messages, "  Removed 0 uninserted triangles and 0 uninserted edges"));

  // A removal that fails (no edge -> triangle lists to tell the sides still in use): the
  // plain twin throws and logs nothing.
  std::unique_ptr<RecoveryRun> partial = PartialSquare();
  kernel::KernelMesh::FreeEdgeTriangleLists(partial->kernel());
  partial->messages.Clear();
  try {
    Insertion::RemoveUninsertedEntities(partial->kernel());
    ADD_FAILURE() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("A KYT Legacy kernel error occurred"), std::string::npos);
  }
  EXPECT_FALSE(SaidPrefix(partial->messages, "  Removed "));
}

}  // namespace
}  // namespace kyt::test
