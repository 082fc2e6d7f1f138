// The candidate filter of the regular fill: which records become new vertices, which are
// filtered onto an existing one, the visiting order, and its failures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "vertex/closest_vertex.hpp"
#include "volume/filling/regular_candidate_filter.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
using Regular::FrontRecord;
namespace KernelMesh = kernel::KernelMesh;

constexpr double kH = 1.0;  // the size of every point: proximity radius h / sqrt(2)

// One tetrahedron on vertices 1..4 in a box of side 20, in the vertex grid, an isotropic
// metric. The filter reads face vertices only as keys, so records may name ids above 4.
struct FilterKernel {
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  test::MessageCapture capture;
  Regular::RegularContext context;
  FilterKernel() {
    Kernel& k = *kernel;
    capture.Attach(k);
    k.params.verbose.Set(2);
    k.mesh.options.metricSize = 1;
    test::AddVertex(k, 0, 0, 0);
    test::AddVertex(k, 4, 0, 0);
    test::AddVertex(k, 0, 4, 0);
    test::AddVertex(k, 0, 0, 4);
    test::AddTetra(k, 1, 2, 3, 4);
    EXPECT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
    for (int a = 0; a < 3; ++a) {
      k.mesh.boxMin[a] = -10;
      k.mesh.boxMax[a] = 10;
    }
    EXPECT_EQ(KernelMesh::RequestVertexMetric(k), 0);
    for (int v = 1; v <= k.mesh.vertexCount; ++v) k.mesh.metric[v - 1] = kH;
    EXPECT_EQ(KernelMesh::CreateVertexGrid(k), 0);
    context.kernel = &k;
  }
  int Logged(const std::string& line) const {
    int n = 0;
    for (const std::string& t : capture.TextsOf("")) n += t == line ? 1 : 0;
    return n;
  }
  int Closest(const double* p) {
    kernel::FlaggedSizeRecord s{};
    s.record.tensor[0] = kH;
    int out = -1;
    EXPECT_EQ(KernelMesh::FindClosestVertex(*kernel, p, &s, &out), 0);
    return out;
  }
};

FrontRecord Record(int a, int b, int c, double x, double y, double z, std::uint8_t flags = 0) {
  FrontRecord r{};
  r.a = a;
  r.b = b;
  r.c = c;
  r.point[0] = x;
  r.point[1] = y;
  r.point[2] = z;
  r.size = kH;
  r.flags = flags;
  return r;
}

TEST(RegularFilterCandidates, RecordsAlreadyInsertedOrFilteredAreNotVisited) {
  FilterKernel f;
  std::vector<FrontRecord> records = {Record(1, 2, 3, 1, 1, 1, Regular::kRecordInserted),
                                      Record(1, 2, 4, 1, 1, 1, Regular::kRecordFiltered)};
  records[0].vertex = 4;
  records[1].vertex = 3;
  const int before = f.kernel->mesh.vertexCount;
  ASSERT_EQ(Regular::FilterCandidates(f.context, records.data(), nullptr, 2), 0);
  EXPECT_EQ(f.kernel->mesh.vertexCount, before);
  EXPECT_EQ(records[0].vertex, 4);
  EXPECT_EQ(records[1].vertex, 3);
  EXPECT_EQ(records[0].flags & Regular::kRecordFiltered, 0);
  EXPECT_EQ(f.Logged("   filtered 0 vertices"), 1);
}

TEST(RegularFilterCandidates, TheFirstOfTwoClosePointsBecomesAVertexTheOtherIsFilteredOntoIt) {
  FilterKernel f;
  // The two faces share vertices 1 and 2; their points are 0.3 apart (radius 0.707).
  std::vector<FrontRecord> records = {Record(1, 2, 3, 1.5, 1.5, 1.0), Record(2, 1, 4, 1.5, 1.5, 1.3)};
  const int before = f.kernel->mesh.vertexCount;
  ASSERT_EQ(Regular::FilterCandidates(f.context, records.data(), nullptr, 2), 0);
  ASSERT_EQ(f.kernel->mesh.vertexCount, before + 1);
  const int v = before + 1;
  EXPECT_EQ(records[0].vertex, v);
  EXPECT_EQ(records[0].flags & Regular::kRecordFiltered, 0);
  EXPECT_EQ(records[1].vertex, v);
  EXPECT_NE(records[1].flags & Regular::kRecordFiltered, 0);
  // The new vertex: kind 6 and nothing else, at the point, with its size, in the grid,
  // connected to nothing.
  Kernel& k = *f.kernel;
  EXPECT_EQ(k.mesh.vertexFlags[v - 1], kernel::kKindVolume);
  EXPECT_EQ(k.mesh.coordinates[3 * (v - 1) + 2], 1.0);
  EXPECT_EQ(k.mesh.metric[v - 1], kH);
  EXPECT_EQ(k.mesh.vertexTetra[v - 1], 0);
  const double p[3] = {1.5, 1.5, 1.0};
  EXPECT_EQ(f.Closest(p), v);
  EXPECT_EQ(f.Logged("   filtered 1 vertices"), 1);
  EXPECT_MESH_VALID(k);
}

TEST(RegularFilterCandidates, APointOnOneOfItsOwnFaceVerticesIsFilteredOntoIt) {
  FilterKernel f;
  std::vector<FrontRecord> records = {Record(1, 2, 3, 4.0, 0.0, 0.1)};
  const int before = f.kernel->mesh.vertexCount;
  ASSERT_EQ(Regular::FilterCandidates(f.context, records.data(), nullptr, 1), 0);
  EXPECT_EQ(f.kernel->mesh.vertexCount, before);
  EXPECT_EQ(records[0].vertex, 2);
  EXPECT_NE(records[0].flags & Regular::kRecordFiltered, 0);
}

TEST(RegularFilterCandidates, ComponentsAreTakenByLowestIndexAndVisitedBreadthFirst) {
  FilterKernel f;
  // 0 and 2 share vertex 5; 1 and 3 share nothing with anyone; every point far from the
  // others and from the vertices, so each becomes a vertex, in the visiting order.
  std::vector<FrontRecord> records = {Record(5, 6, 7, -5, -5, -5), Record(8, 9, 10, 5, -5, -5),
                                      Record(5, 11, 12, -5, 5, -5), Record(1, 2, 3, 5, 5, -5)};
  const int before = f.kernel->mesh.vertexCount;
  ASSERT_EQ(Regular::FilterCandidates(f.context, records.data(), nullptr, 4), 0);
  EXPECT_EQ(records[0].vertex, before + 1);
  EXPECT_EQ(records[2].vertex, before + 2);
  EXPECT_EQ(records[1].vertex, before + 3);
  EXPECT_EQ(records[3].vertex, before + 4);
  for (const FrontRecord& r : records) EXPECT_NE(r.flags & Regular::kRecordVisited, 0);
  EXPECT_EQ(f.Logged("   filtered 0 vertices"), 1);
}

// Inside a component a record's neighbours come by slot (record number j = i + 1 taken
// mod 3), within a slot vertex by vertex in the order the vertices first appeared, and
// under one vertex even numbers first. Record 1 holds vertices 5, 6, 7; records 7 and 10
// share 5 (slot 1, odd and even), record 4 shares 6 (slot 1), record 3 shares 7 (slot 0).
// The other records share nothing. Every point is far from the others, so the vertices
// are made in the visiting order: 1, 3, 10, 7, 4, then 2, 5, 6, 8, 9.
TEST(RegularFilterCandidates, NeighboursAreVisitedBySlotThenVertexThenEvenNumbersFirst) {
  FilterKernel f;
  const int faces[10][3] = {{5, 6, 7},    {30, 31, 32}, {7, 20, 21},  {6, 22, 23},  {33, 34, 35},
                            {36, 37, 38}, {5, 24, 25},  {39, 40, 41}, {42, 43, 44}, {5, 26, 27}};
  std::vector<FrontRecord> records;
  for (int i = 0; i < 10; ++i) records.push_back(Record(faces[i][0], faces[i][1], faces[i][2], -9 + 2 * i, -8, -8));
  const int before = f.kernel->mesh.vertexCount;
  ASSERT_EQ(Regular::FilterCandidates(f.context, records.data(), nullptr, 10), 0);
  const int order[10] = {1, 3, 10, 7, 4, 2, 5, 6, 8, 9};
  for (int n = 0; n < 10; ++n) EXPECT_EQ(records[order[n] - 1].vertex, before + n + 1) << "record " << order[n];
  EXPECT_EQ(f.Logged("   filtered 0 vertices"), 1);
}

TEST(RegularFilterCandidates, AMissingArrayIsRefused) {
  FilterKernel f;
  EXPECT_EQ(Regular::FilterCandidates(f.context, nullptr, nullptr, 3), -1);
  EXPECT_EQ(f.Logged("   filtered 0 vertices"), 0);
}

// Every allocation of the call failing in turn: -5, the records' vertices untouched
// where no vertex was made, nothing leaked (the sanitizer run), the mesh valid.
TEST(RegularFilterCandidates, EveryFailedAllocationGivesMinusFiveAndLeaksNothing) {
  int failures = 0;
  for (int n = 1; n < 200; ++n) {
    FilterKernel f;
    std::vector<FrontRecord> records;
    for (int i = 0; i < 12; ++i) records.push_back(Record(1 + i % 4, 5 + i % 8, 5 + (i + 3) % 8, -6 + i, -4, 2));
    const int before = f.kernel->mesh.vertexCount;
    int code = 0;
    {
      kernel::ScopedAllocFailure fail(n);
      code = Regular::FilterCandidates(f.context, records.data(), nullptr, 12);
    }
    if (code == 0) break;
    ++failures;
    EXPECT_EQ(code, -5) << "allocation " << n;
    if (f.kernel->mesh.vertexCount == before) {
      for (const FrontRecord& r : records) EXPECT_EQ(r.vertex, 0) << "allocation " << n;
    }
    EXPECT_MESH_VALID(*f.kernel);
  }
  EXPECT_GT(failures, 3) << "the queue and the two tables allocate";
}

}  // namespace
}  // namespace kyt::volume
