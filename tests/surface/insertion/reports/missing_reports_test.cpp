// The collection of the missing entities into the recovery's set, and the reports of
// what a recovery left missing, in the caller's coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/containers/int_list.hpp"
#include "foundation/queries/entity_queries.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/plain/edge_enforcement.hpp"
#include "surface/insertion/containers/entity_set.hpp"
#include "surface/insertion/reports/missing_reports.hpp"
#include "surface/insertion/reports/surface_messages.hpp"

namespace kyt::surface {
namespace {

using kernel::IntList;
using kernel::Kernel;

// Copies the ids in list order, so the comparisons below check the order as well as the content.
std::vector<int> Ids(const EntityList& list) { return std::vector<int>(list.ids, list.ids + list.count); }

TEST(MissingEntities, TheSetFormTheListFormAndTheOracleAgree) {
  for (const char* file : {"cube.off", "sphere.off", "fandisk.off"}) {
    SCOPED_TRACE(file);
    const std::unique_ptr<test::RecoveryRun> run = test::SetUpRecovery(test::ReadCgalInput(file, 1e-6));
    Kernel& k = run->kernel();
    EntitySet set(k);
    // The planted id 999 would show up as an extra edge in the comparisons below if collecting
    // added to the old content instead of replacing it.
    EntitySet::AddMissingEdge(set, 999);  // emptied first
    EntitySet::CollectMissing(set);
    // The two lists belong to the test, which frees them once their content has been compared.
    IntList* edges = IntList::Create(11);
    IntList* triangles = IntList::Create(11);
    ASSERT_EQ(kernel::KernelMesh::CollectMissingEntities(k, edges, triangles), 0);
    // The set form and the list form must agree element by element, order included, not merely as
    // sets.
    EXPECT_EQ(Ids(set.edges), std::vector<int>(edges->data, edges->data + edges->count));
    EXPECT_EQ(Ids(set.triangles), std::vector<int>(triangles->data, triangles->data + triangles->count));
    IntList::Free(edges);
    IntList::Free(triangles);
    const test::MissingEntities oracle = test::FindMissingEntities(k);
    EXPECT_EQ(Ids(set.edges), oracle.edges);
    EXPECT_EQ(Ids(set.triangles), oracle.triangles);
    EXPECT_EQ(set.edges.removed, 0);
    // Collecting alone does not build the lookup index of the triangles.
    EXPECT_FALSE(set.triangles.indexBuilt);
    // FindTriangle returns a position counted from 1, so the last of n missing triangles is found
    // at n. With nothing missing, triangle 1 is asked for and 0 means that it is not in the set.
    EXPECT_EQ(EntitySet::FindTriangle(set, oracle.triangles.empty() ? 1 : oracle.triangles.back()),
              oracle.triangles.empty() ? 0 : static_cast<int>(oracle.triangles.size()));
  }
}

// After the enforcement of every second missing edge, the set still equals the oracle.
TEST(MissingEntities, AfterAPartialRecoveryTheSetStillEqualsTheOracle) {
  for (const char* file : {"cube.off", "sphere.off"}) {
    SCOPED_TRACE(file);
    const std::unique_ptr<test::RecoveryRun> run = test::SetUpRecovery(test::ReadCgalInput(file, 1e-6));
    Kernel& k = run->kernel();
    k.params.verbose.Set(kernel::kVerboseMinimal);
    // This list is taken before any edge is enforced and stays fixed, so the loop does not depend
    // on how the mesh changes underneath it.
    const std::vector<int> before = test::FindMissingEntities(k).edges;
    Insertion::Context context(k);
    const RecoveryParams params = kRecoveryParamsTemplate;
    // With five missing edges, those at positions 0, 2 and 4 are enforced. The others are left
    // alone, so that the set is compared on a partly recovered mesh.
    for (std::size_t i = 0; i < before.size(); i += 2) {
      // Edge ids start at 1 with two vertices per edge: edge 3 is read at offsets 4 and 5.
      const int edge[2] = {k.mesh.edgeVertices[2 * (before[i] - 1)], k.mesh.edgeVertices[2 * (before[i] - 1) + 1]};
      int done = 0;
      // A return of 0 says that the call ran without error. Whether the edge was really recovered
      // would be in done, which is not checked here; the count at the end of the test covers the
      // overall progress.
      ASSERT_EQ(Insertion::EnforceEdge(k, edge, &params, context, &done), 0);
    }
    EntitySet set(k);
    EntitySet::CollectMissing(set);
    const test::MissingEntities oracle = test::FindMissingEntities(k);
    EXPECT_EQ(Ids(set.edges), oracle.edges);
    EXPECT_EQ(Ids(set.triangles), oracle.triangles);
    if (!before.empty()) {
      // The first missing edge is enforced whenever there is one, so the number must drop
      // strictly, even if other edges were lost on the way.
      EXPECT_LT(oracle.edges.size(), before.size());
    }
  }
}

// On the L-mesh, where nothing is missing, one planted entity per row.
TEST(MissingEntities, OnlyLiveSoundUnsplitEntitiesWithoutAPresentTwinAreListed) {
  struct Row {
    const char* name;
    bool triangle;  // the row's entity is a triangle (else an edge)
    bool listed;
  };
  const Row rows[] = {
      {"a triangle repeating a vertex", true, false},     {"an edge repeating a vertex", false, false},
      {"an edge with a split record", false, false},      {"the same edge without it", false, true},
      {"a twin of a face on the same vertices", true, false}, {"a deleted triangle", true, false},
      {"a face with a vertex of another kind", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from a new mesh, so a planted entity cannot affect the row after it.
    const std::unique_ptr<test::RecoveryRun> run = test::BuildLMesh();
    Kernel& k = run->kernel();
    // The highest input vertex id serves as the distant end of the planted edge and of the planted
    // triangle.
    const int far = run->input.VertexCount();
    int id = 0;
    const std::string name = row.name;
    if (name == "a triangle repeating a vertex") id = test::AddTriangle(k, 1, 1, 2);
    if (name == "an edge repeating a vertex") id = test::AddEdge(k, 3, 3);
    if (name == "an edge with a split record" || name == "the same edge without it") {
      // Both rows plant the same edge, and the split record is the only difference between them.
      // The unlisted result is thus due to the record and not to the choice of vertices.
      id = test::AddEdge(k, 1, far);
      if (name == "an edge with a split record") k.mesh.edgeSplitVertex[id - 1] = 2;
    }
    if (name == "a twin of a face on the same vertices") {
      const int* v = k.mesh.triangleVertices;
      // The vertices of triangle 1 in reverse order give a second triangle on a face the mesh
      // holds. It must count as present whatever its orientation.
      id = test::AddTriangle(k, v[2], v[1], v[0]);
    }
    if (name == "a deleted triangle") {
      id = test::AddTriangle(k, 1, 2, far);
      // The flag is added with an or, so the other flags of the new triangle stay as they were.
      k.mesh.triangleFlags[id - 1] |= kernel::kTriangleDeleted;
    }
    if (name == "a face with a vertex of another kind") {
      id = 1;
      const int v = k.mesh.triangleVertices[0];
      // The low three bits hold the vertex kind. They are cleared before the new kind is set,
      // since a plain or could mix the two kinds; the higher bits are kept.
      k.mesh.vertexFlags[v - 1] = static_cast<std::uint8_t>((k.mesh.vertexFlags[v - 1] & ~0x07) | kernel::kKindVolume);
    }
    EntitySet set(k);
    EntitySet::CollectMissing(set);
    IntList* edges = IntList::Create(11);
    IntList* triangles = IntList::Create(11);
    ASSERT_EQ(kernel::KernelMesh::CollectMissingEntities(k, edges, triangles), 0);
    EXPECT_EQ(Ids(set.edges), std::vector<int>(edges->data, edges->data + edges->count));
    EXPECT_EQ(Ids(set.triangles), std::vector<int>(triangles->data, triangles->data + triangles->count));
    IntList::Free(edges);
    IntList::Free(triangles);
    // The row says which list should hold the planted entity. The other list is checked too, as a
    // planted triangle must not bring edges with it, nor an edge triangles.
    const std::vector<int> listed = row.triangle ? Ids(set.triangles) : Ids(set.edges);
    const std::vector<int> others = row.triangle ? Ids(set.edges) : Ids(set.triangles);
    if (name == "a face with a vertex of another kind") {
      // Every triangle and edge at that vertex is listed, the face among them.
      const int v = k.mesh.triangleVertices[0];
      // Triangle 1 is the changed face and has the lowest id, so it must head the list.
      EXPECT_EQ(listed.front(), id);
      for (const int t : listed) {
        const int* tv = k.mesh.triangleVertices + 3 * (t - 1);
        EXPECT_TRUE(tv[0] == v || tv[1] == v || tv[2] == v) << t;
      }
      for (const int e : others) {
        const int* ev = k.mesh.edgeVertices + 2 * (e - 1);
        EXPECT_TRUE(ev[0] == v || ev[1] == v) << e;
      }
      // This row lists several entities, so the comparison with a single id below does not apply
      // to it.
      continue;
    }
    EXPECT_EQ(listed, row.listed ? std::vector<int>{id} : std::vector<int>{});
    EXPECT_TRUE(others.empty());
  }
}

// The six doubles of a missing edge, the nine of a missing triangle: the OFF coordinates.
TEST(MissingEntities, EachMissingEntityIsReportedInTheCallersFrame) {
  // The input is kept beside the run, because its coordinates are the reference for the reported
  // ones.
  const test::RecoveryInput in = test::ReadCgalInput("schonhardt.off", 1e-6);
  const std::unique_ptr<test::RecoveryRun> run = test::SetUpRecovery(in);
  Kernel& k = run->kernel();
  const test::MissingEntities missing = test::FindMissingEntities(k);
  // Without a missing triangle the second loop would check nothing and the test would pass
  // emptily.
  ASSERT_FALSE(missing.triangles.empty());
  Insertion::Context context(k);
  // Drops what the setup has sent, so that the message count below covers the report alone.
  run->messages.Clear();
  EXPECT_TRUE(Insertion::ReportMissingEntities(k, context));
  const std::vector<test::CapturedMessage> messages = run->messages.Messages();
  ASSERT_EQ(messages.size(), missing.edges.size() + missing.triangles.size());
  // Vertex ids of the kernel are used directly as point numbers of the input, both counted from 1;
  // c is 0, 1 or 2 for x, y or z.
  auto input = [&](int v, int c) { return in.coordinates[3 * (v - 1) + c]; };
  // One running position serves both loops, which fixes the order: the missing edges come first,
  // then the triangles, each group in the order of the oracle.
  std::size_t at = 0;
  for (const int e : missing.edges) {
    const test::CapturedMessage& m = messages[at++];
    const int* v = k.mesh.edgeVertices + 2 * (e - 1);
    const std::string text = "Missing edge " + std::to_string(e) + "(" + std::to_string(v[0]) + " " + std::to_string(v[1]) + ")";
    // The text is compared from behind the first " : ", so the process id in the prefix does not
    // matter.
    EXPECT_EQ(m.description.substr(m.description.find(" : ") + 3), text);
    EXPECT_EQ(m.code, kMissingEdgeCode);
    EXPECT_EQ(m.severity, 2);
    EXPECT_EQ(m.ints, std::vector<std::int32_t>{e});
    ASSERT_EQ(m.doubles.size(), 6u);
    // Dividing by 3 picks the end and the remainder picks the coordinate: i = 4 is y of the second
    // end.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(m.doubles[i], input(v[i / 3], i % 3), 1e-12);
  }
  for (const int t : missing.triangles) {
    const test::CapturedMessage& m = messages[at++];
    const int* v = k.mesh.triangleVertices + 3 * (t - 1);
    const std::string text = "Missing triangle " + std::to_string(t) + "(" + std::to_string(v[0]) + " " +
                             std::to_string(v[1]) + " " + std::to_string(v[2]) + ")";
    EXPECT_EQ(m.description.compare(0, 6, "pid - "), 0);
    EXPECT_EQ(m.description.substr(m.description.find(" : ") + 3), text);
    EXPECT_EQ(m.code, kMissingTriangleCode);
    EXPECT_EQ(m.severity, 2);
    EXPECT_EQ(m.ints, std::vector<std::int32_t>{t});
    ASSERT_EQ(m.doubles.size(), 9u);
    for (int i = 0; i < 9; ++i) {
      EXPECT_NEAR(m.doubles[i], input(v[i / 3], i % 3), 1e-12);
      // Kernel units would be far off.
      EXPECT_GT(std::fabs(k.mesh.coordinates[3 * (v[i / 3] - 1) + i % 3] - m.doubles[i]), 1.0);
    }
  }
  // The report also records what it sent: the sets of the context hold exactly the missing ids.
  EXPECT_EQ(context.reports.ReportedEdges, std::unordered_set<int>(missing.edges.begin(), missing.edges.end()));
  EXPECT_EQ(context.reports.ReportedTriangles,
            std::unordered_set<int>(missing.triangles.begin(), missing.triangles.end()));
}

TEST(MissingEntities, TheResilientReportStartsWithItsDescriptionAndNothingMissingSendsNothing) {
  {
    const std::unique_ptr<test::RecoveryRun> run = test::SetUpRecovery(test::ReadCgalInput("cube.off", 1e-6));
    InsertionENR::Context context(run->kernel());
    run->messages.Clear();
    EXPECT_TRUE(InsertionENR::ReportMissingEntities(context));
    const std::vector<test::CapturedMessage> messages = run->messages.Messages();
    // There must be at least the description and one entity, since the checks below read the first
    // two messages.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0].code, 1);
    EXPECT_EQ(messages[0].severity, 2);
    EXPECT_EQ(messages[0].description.substr(messages[0].description.find(" : ") + 3), kMissingEntitiesDescriptionText);
    EXPECT_TRUE(messages[1].code == kMissingEdgeCode || messages[1].code == kMissingTriangleCode);
    // Taking off the description and the edges leaves the triangles: with 2 edges and 3 triangles
    // there are 6 messages, and 6 - 1 - 2 = 3.
    EXPECT_EQ(context.reports.ReportedTriangles.size(), messages.size() - 1 - context.reports.ReportedEdges.size());
  }
  {
    const std::unique_ptr<test::RecoveryRun> run = test::BuildLMesh();
    Insertion::Context context(run->kernel());
    // The planted id 42 shows that a report with nothing to send neither clears the sets nor adds
    // to them.
    context.reports.ReportedEdges.insert(42);
    run->messages.Clear();
    // The result is true here as well as when entities are missing, so it does not tell whether
    // something was reported.
    EXPECT_TRUE(Insertion::ReportMissingEntities(run->kernel(), context));
    EXPECT_TRUE(run->messages.Messages().empty());
    EXPECT_EQ(context.reports.ReportedEdges, std::unordered_set<int>{42});
    EXPECT_TRUE(context.reports.ReportedTriangles.empty());
  }
}

}  // namespace
}  // namespace kyt::surface
