// The plain surface recovery through whole runs: an OFF surface imported as a mesh, then
// the cad, vertex and surface steps of helper::CreateMesh. Closed surfaces end with every
// input edge and triangle in the tetrahedral mesh; intersecting ones fail the step with
// message 5501 and the missing-entity reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/mesh/mesh.h"
#include "support/cgal_meshes.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/off_reader.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "surface/insertion/jobs/insertion_jobs.hpp"
#include "surface/insertion/plain/edge_recovery.hpp"
#include "surface/insertion/plain/triangle_generalised_insertion.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
namespace KernelMesh = kernel::KernelMesh;

// The OFF form of a constructed recovery input, one tag per surface.
struct TaggedOff {
  OffMesh off;
  std::vector<QORMshTag> tags;
};
TaggedOff OffOf(const RecoveryInput& in) {
  TaggedOff out;
  out.off.coordinates = in.coordinates;
  for (int t = 1; t <= in.TriangleCount(); ++t) {
    const auto& tri = in.triangles[static_cast<std::size_t>(t - 1)];
    out.off.faces.push_back({tri[0] - 1, tri[1] - 1, tri[2] - 1});
    out.tags.push_back(static_cast<QORMshTag>(in.SurfaceOf(t)));
  }
  return out;
}

// One mesher, an input surface and the run of the cad, vertex and surface steps.
class RecoveryRunner {
 public:
  explicit RecoveryRunner(int processes) {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    kernel::Bridge& k = Master();
    k.params.maxNumberOfProcesses.Set(processes);
    k.params.debug.Set(false);
    k.params.debugDeep.Set(false);
  }
  ~RecoveryRunner() { EXPECT_EQ(mesher->Reset(), QOR_S_OK); }
  RecoveryRunner(const RecoveryRunner&) = delete;
  RecoveryRunner& operator=(const RecoveryRunner&) = delete;

  kernel::Bridge& Master() { return BlockOf(*mesher)->Master(); }
  Core::helper& Helper() { return *api::MesherAccess::OwnHelper(*mesher); }

  // "NumericalResolution" is 1e-6 of the box diagonal unless `resolution` says otherwise.
  void Import(const OffMesh& mesh, const std::vector<QORMshTag>& tags = {}, double resolution = 1e-6) {
    off = mesh;
    input = std::make_unique<QORMshMesh>();
    FillHostMesh(off, *input, tags);
    kernel::Bridge& k = Master();
    ASSERT_EQ(Core::helper::ImportMeshWork(k, input.get()), 1);
    const double diagonal = off.Diagonal();
    k.params.numericalResolution.Set(diagonal * resolution);
    k.params.volumeMinSize.Set(diagonal / 1000);
    k.params.volumeMaxSize.Set(diagonal / 10);
    capture.Attach(k);
  }
  void ImportCgal(const std::string& name, double resolution = 1e-6) {
    Import(ReadOffFile(CgalMeshPath(name)), {}, resolution);
  }

  QORMshStatus Run() {
    return Helper().CreateMesh([&] {
      Helper().DispatchCADAlgorithms();
      Helper().DispatchVertexAlgorithms();
      Helper().DispatchSurfaceAlgorithms();
    });
  }

  std::vector<CapturedMessage> WithCode(int code) const {
    std::vector<CapturedMessage> out;
    for (const CapturedMessage& m : capture.Messages()) {
      if (m.code == code) out.push_back(m);
    }
    return out;
  }

  // INV-F, INV-E, INV-V, INV-O and INV-S, and INV-D over the input surfaces when they
  // are closed (each tag one surface).
  InvariantReport Check(const std::vector<QORMshTag>& tags, bool closed) {
    kernel::Bridge& k = Master();
    const kernel::MeshStore& m = k.mesh;
    InvariantReport report;
    CheckInputFaces(k, report);
    CheckInputEdges(k, report);
    CheckVolumes(k, m.inputBoxSize[0] * m.inputBoxSize[1] * m.inputBoxSize[2], report);
    CheckNoOrphans(k, report);
    CheckSteinerVertices(k, capture, report);
    if (closed) {
      RegionExpectation expected;
      expected.boxVolume = m.inputBoxSize[0] * m.inputBoxSize[1] * m.inputBoxSize[2];
      const int surfaces = tags.empty() ? 1 : *std::max_element(tags.begin(), tags.end());
      expected.surfaces.resize(static_cast<std::size_t>(surfaces));
      // The kernel keeps the input triangles in input order.
      for (int t = 1; t <= m.triangleCount; ++t) {
        if ((m.triangleFlags[t - 1] & kernel::kTriangleDeleted) != 0) continue;
        const int* tv = TriangleVertices(m, t);
        const int s = tags.empty() ? 1 : static_cast<int>(tags[static_cast<std::size_t>(t - 1)]);
        expected.surfaces[static_cast<std::size_t>(s - 1)].push_back({tv[0], tv[1], tv[2]});
      }
      CheckRegions(k, expected, report);
    }
    return report;
  }

  std::unique_ptr<Core> mesher;
  MessageCapture capture;
  OffMesh off;
  std::unique_ptr<QORMshMesh> input;
};

TEST(SurfaceInsertionRun, TheCubeIsRecoveredWithoutSteinerVertices) {
  RecoveryRunner run(1);
  run.ImportCgal("cube.off");
  ASSERT_EQ(run.Run(), QOR_S_OK);
  EXPECT_TRUE(run.WithCode(5501).empty());
  const kernel::MeshStore& m = run.Master().mesh;
  EXPECT_EQ(m.triangleCount, 12);
  const InvariantReport report = run.Check({}, true);
  EXPECT_TRUE(report.ok()) << report.Text();
  EXPECT_TRUE(run.capture.Has("1", "  Surface recovery : 0 steiner vertices remain"));
  EXPECT_TRUE(run.capture.Has("1", "Running algorithm Surface-Insertion ..."));
  EXPECT_TRUE(run.capture.Has("1", "  Surface recovery : 18 edges and 12 faces to enforce"));
  EXPECT_TRUE(run.capture.Has("1", "  Surface recovery : 0 / 18 missing edges and 0 / 12 missing faces"));
  EXPECT_MESH_VALID(run.Master());
}

// The closed surfaces, each a Done row: the run succeeds without 5501 and the mesh holds
// every input edge and triangle. The large inputs run once, with one process.
struct ClosedInput {
  std::string name;
  bool large;
};

TaggedOff InputOf(const std::string& name) {
  if (name == "plate") return OffOf(PlateInput());
  if (name == "nested") return OffOf(NestedSpheresInput());
  return {ReadOffFile(CgalMeshPath(name)), {}};
}

// The run of one closed input and its checks; `resilient` runs the resilient road
// (ResilientInsertionNewENR) in place of the plain one.
void RunClosedInput(const ClosedInput& in, int processes, bool resilient = false) {
  RecoveryRunner run(processes);
  if (resilient) run.Master().params.resilientInsertionNewENR.Set(true);
  const TaggedOff input = InputOf(in.name);
  run.Import(input.off, input.tags);
  const QORMshStatus status = run.Run();
  ASSERT_EQ(status, QOR_S_OK) << in.name;
  EXPECT_TRUE(run.WithCode(5501).empty());
  EXPECT_TRUE(run.capture.Has("1", resilient ? "Running algorithm Surface-Insertion-ENR ..."
                                             : "Running algorithm Surface-Insertion ..."));
  kernel::Bridge& k = run.Master();
  EXPECT_EQ(k.mesh.triangleCount - k.mesh.deletedTriangleCount, input.off.FaceCount());
  const InvariantReport report = run.Check(input.tags, true);
  EXPECT_TRUE(report.ok()) << report.Text();
  EXPECT_MESH_VALID(k);
  if (in.name == "cube.off") {
    EXPECT_TRUE(run.capture.Has("1", "  Surface recovery : 0 steiner vertices remain"));
  }
  if (in.name == "schonhardt.off") {
    // No tetrahedralisation of the six vertices has the faces: Steiner vertices stay,
    // none on an input face, and the surface vertices are the input's.
    const kernel::MeshStore& m = k.mesh;
    EXPECT_EQ(KernelMesh::CountVerticesOfKind(k, kernel::kKindSurface), 6);
    EXPECT_GE(KernelMesh::CountVerticesOfKind(k, kernel::kKindFreePoint), 1);
    for (int v = 1; v <= m.vertexCount; ++v) {
      if (KernelMesh::IsVertexDeleted(k, v) || KernelMesh::VertexKind(k, v) != kernel::kKindFreePoint) continue;
      for (int t = 1; t <= m.triangleCount; ++t) {
        const int* tv = TriangleVertices(m, t);
        EXPECT_NE(kernel::OrientedVolume(VertexPoint(m, tv[0]), VertexPoint(m, tv[1]),
                                         VertexPoint(m, tv[2]), VertexPoint(m, v)),
                  0.0)
            << "Steiner vertex " << v << " on the plane of triangle " << t;
      }
    }
  }
  if (processes > 1) {
    // The worker's kernel is the fork of the imported model: no tetrahedron, none of
    // the recovery's tables.
    const kernel::Kernel& worker = BlockOf(*run.mesher)->scheduler.GetKernel(2);
    EXPECT_EQ(worker.mesh.tetraCount, 0);
    EXPECT_EQ(worker.mesh.edgeSplitVertex, nullptr);
    EXPECT_EQ(worker.mesh.workSets.vertices, nullptr);
    EXPECT_EQ(worker.mesh.intersectingEdgeCount + worker.mesh.intersectingTriangleCount, 0);
  }
}

class ClosedSurfaceRun : public ::testing::TestWithParam<std::tuple<ClosedInput, int>> {};

TEST_P(ClosedSurfaceRun, EveryInputEdgeAndTriangleIsInTheMesh) {
  RunClosedInput(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

// anc101.off has triangles of a few thousandths of a degree: the swaps and collapses of
// the recovery meet exactly coplanar points there, which the checked volume measure must
// read as 0 (once it read rounding noise as positive and left flat tetrahedra).
TEST(SurfaceInsertionRun, Anc101IsRecoveredWithPositiveTetrahedra) { RunClosedInput({"anc101.off", true}, 1); }

std::string ClosedRunName(const ::testing::TestParamInfo<std::tuple<ClosedInput, int>>& info) {
  std::string name = std::get<0>(info.param).name;
  name = name.substr(0, name.find('.'));
  std::replace(name.begin(), name.end(), '-', '_');
  return name + "_" + std::to_string(std::get<1>(info.param)) + "p";
}

const std::vector<ClosedInput> kSmallClosed = {
    {"cube.off", false},      {"small_cube.off", false}, {"regular_tetrahedron.off", false},
    {"icosahedron.off", false}, {"sphere.off", false},   {"star.off", false},
    {"eight.off", false},     {"schonhardt.off", false}, {"tetrahedron_flat.off", false},
    {"plate", false},         {"nested", false},
};
const std::vector<ClosedInput> kLargeClosed = {{"fandisk.off", true}, {"elephant.off", true}};

INSTANTIATE_TEST_SUITE_P(Small, ClosedSurfaceRun,
                         ::testing::Combine(::testing::ValuesIn(kSmallClosed), ::testing::Values(1, 2)), ClosedRunName);
INSTANTIATE_TEST_SUITE_P(Large, ClosedSurfaceRun,
                         ::testing::Combine(::testing::ValuesIn(kLargeClosed), ::testing::Values(1)), ClosedRunName);

// The same inputs through "Surface-Insertion-ENR". On fandisk the strict edge walk leaves
// a free vertex on the diagonal of a grid square, next to one end of the segment; its
// ball holds tetrahedra standing on faces (x, u, w) coplanar with an end, so a collapse
// onto either end would make a flat tetrahedron, and no move of the vertex mends that.
// The removal then swaps such a face out of the ball before the collapse. anc101.off is
// not among them: its needle triangles are thinner than twice the resolution (a vertex
// 0.83 r from the opposite edge), which the strict walk reports as edge/vertex
// intersections, as the plain road does with EnforceNumericalResolution.
class ClosedSurfaceResilientRun : public ::testing::TestWithParam<std::tuple<ClosedInput, int>> {};

TEST_P(ClosedSurfaceResilientRun, EveryInputEdgeAndTriangleIsInTheMesh) {
  RunClosedInput(std::get<0>(GetParam()), std::get<1>(GetParam()), true);
}

INSTANTIATE_TEST_SUITE_P(Small, ClosedSurfaceResilientRun,
                         ::testing::Combine(::testing::ValuesIn(kSmallClosed), ::testing::Values(1, 2)), ClosedRunName);
INSTANTIATE_TEST_SUITE_P(Large, ClosedSurfaceResilientRun,
                         ::testing::Combine(::testing::ValuesIn(kLargeClosed), ::testing::Values(1)), ClosedRunName);

// An intersection report: its code and the ids of its entities, each entity's ids sorted,
// so that a pair reported twice in another order reads the same.
std::vector<int> ReportKey(const CapturedMessage& m) {
  std::vector<int> ids(m.ints.begin(), m.ints.end());
  const auto sortRange = [&](std::size_t from, std::size_t to) {
    if (to <= ids.size()) std::sort(ids.begin() + static_cast<long>(from), ids.begin() + static_cast<long>(to));
  };
  switch (m.code) {
    case 5621: sortRange(0, 2); break;             // edge, vertex
    case 5622: {                                   // edge, edge: the two edges in order too
      sortRange(0, 2);
      sortRange(2, 4);
      if (ids.size() == 4 && std::lexicographical_compare(ids.begin() + 2, ids.end(), ids.begin(), ids.begin() + 2)) {
        std::rotate(ids.begin(), ids.begin() + 2, ids.end());
      }
      break;
    }
    case 5623: sortRange(0, 2); sortRange(2, 5); break;  // edge, face
    case 5631: sortRange(0, 3); break;                   // triangle, vertex
    default: break;
  }
  ids.insert(ids.begin(), m.code);
  return ids;
}

// Intersecting inputs with ResilientInsertion off: each crossing pair reported once,
// then 5501 as an error with the missing count, then one report per missing entity, and
// the run fails with the surface exception, which says why.
TEST(SurfaceInsertionRun, IntersectingInputsReportTheirPairsAndTheMissingEntitiesAndFail) {
  for (const char* name : {"tetra_intersected_by_triangle.off", "spheres_intersecting.off"}) {
    SCOPED_TRACE(name);
    RecoveryRunner run(1);
    run.ImportCgal(name);
    EXPECT_EQ(run.Run(), static_cast<QORMshStatus>(0x80004005));
    const std::vector<CapturedMessage> all = run.capture.Messages();
    int summary = -1;
    std::vector<std::vector<int>> pairs;
    int missingReports = 0;
    int lastPair = -1, firstMissing = -1;
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
      const CapturedMessage& m = all[static_cast<std::size_t>(i)];
      if (m.code >= 5621 && m.code <= 5631) {
        pairs.push_back(ReportKey(m));
        lastPair = i;
      } else if (m.code == 5501) {
        EXPECT_EQ(summary, -1) << "one 5501";
        summary = i;
      } else if (m.code == 8511 || m.code == 8512) {
        ++missingReports;
        if (firstMissing < 0) firstMissing = i;
      }
    }
    ASSERT_GE(summary, 0);
    const CapturedMessage& five = all[static_cast<std::size_t>(summary)];
    EXPECT_EQ(five.severity, 2);
    EXPECT_EQ(five.description, Master("Missing intersecting surface entities"));
    ASSERT_EQ(five.ints.size(), 1u);
    EXPECT_GT(five.ints[0], 0);
    EXPECT_EQ(missingReports, five.ints[0]);
    EXPECT_LT(lastPair, summary);
    EXPECT_GT(firstMissing, summary);
    ASSERT_FALSE(pairs.empty());
    std::vector<std::vector<int>> sorted = pairs;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a pair reported twice";
    bool failure = false;
    for (const CapturedMessage& m : all) {
      failure = failure || m.description.find("KYTSurface-Exception : Cannot insert all surface elements: the "
                                              "surface intersects itself") != std::string::npos;
    }
    EXPECT_TRUE(failure);
    // Effort 2: the first pass ends at the start of iteration 22 at the latest.
    int lastIteration = 0;
    for (const std::string& t : run.capture.TextsOf("1")) {
      const std::string head = "  Surface recovery parameters change : ";
      if (t.rfind(head, 0) == 0) lastIteration = std::max(lastIteration, std::stoi(t.substr(head.size())));
    }
    EXPECT_GT(lastIteration, 0);
    EXPECT_LE(lastIteration, 21);
  }
}

// A surface that is whole in the mesh from the start: the recovery reports it recovered
// at once and the step succeeds.
TEST(SurfaceInsertionRun, ASurfaceWholeFromTheStartNeedsNoIteration) {
  RecoveryRunner run(1);
  run.ImportCgal("regular_tetrahedron.off");
  ASSERT_EQ(run.Run(), QOR_S_OK);
  EXPECT_TRUE(run.capture.Has("1", "  Surface recovery complexity (high level iterations) : 0"));
  EXPECT_TRUE(run.WithCode(5501).empty());
}

// ResilientInsertion on through the hook. The second pass replaces the crossing entities
// by their pieces, and the intersecting spheres come out whole. At resolution 0 the pierced
// face of the tetrahedron stays missing: the step warns, the finalisation skips the
// imported (implicit) domains, and the removal takes out what the mesh does not carry.
TEST(SurfaceInsertionRun, TheResilientRoadRecoversTheSpheresOrRemovesWhatStaysMissing) {
  {
    RecoveryRunner run(1);
    run.ImportCgal("spheres_intersecting.off");
    surface::Insertion::SetKernelCopiesForTesting(surface::Insertion::KernelCopies{1, 0, 2});
    const QORMshStatus status = run.Run();
    surface::Insertion::SetKernelCopiesForTesting(std::nullopt);
    EXPECT_EQ(status, QOR_S_OK);
    EXPECT_TRUE(run.WithCode(5501).empty());
    InvariantReport report;
    CheckInputFaces(run.Master(), report);
    CheckInputEdges(run.Master(), report);
    CheckNoOrphans(run.Master(), report);
    EXPECT_TRUE(report.ok()) << report.Text();
  }
  RecoveryRunner run(1);
  run.ImportCgal("tetra_intersected_by_triangle.off", 0.0);
  surface::Insertion::SetKernelCopiesForTesting(surface::Insertion::KernelCopies{1, 0, 0});
  const QORMshStatus status = run.Run();
  surface::Insertion::SetKernelCopiesForTesting(std::nullopt);
  EXPECT_EQ(status, QOR_S_OK);
  const std::vector<CapturedMessage> five = run.WithCode(5501);
  ASSERT_EQ(five.size(), 1u);
  EXPECT_EQ(five[0].severity, 1);
  EXPECT_TRUE(run.capture.Has("1", " Performed 0 wraps and created 0 triangles to finalize NRU"));
  int removedTriangles = -1;
  for (const std::string& text : run.capture.TextsOf("1")) {
    if (text.rfind("  Removed ", 0) == 0) removedTriangles = std::stoi(text.substr(10));
  }
  EXPECT_GT(removedTriangles, 0);
  kernel::Bridge& k = run.Master();
  // The oracle: every live triangle is a face and every live edge a mesh edge.
  EXPECT_TRUE(FindMissingEntities(k).triangles.empty());
  EXPECT_TRUE(FindMissingEntities(k).edges.empty());
  InvariantReport report;
  CheckInputFaces(k, report);
  CheckInputEdges(k, report);
  CheckNoOrphans(k, report);
  EXPECT_TRUE(report.ok()) << report.Text();
  EXPECT_MESH_VALID(k);
}


// The intersecting inputs through "Surface-Insertion-ENR". ResilientInsertion off: the
// iterations stay strict (no resilient line, the wrappers off), 5501 is an error with the
// missing count, one report per missing entity, and the step fails. On: the iterations
// turn resilient at 4 with entities still missing, no exception, the finalisation and the
// removal run, and every live triangle is a face afterwards.
TEST(SurfaceInsertionResilientRun, IntersectingInputsFailStrictOrComeOutWithTheirTrianglesAsFaces) {
  for (const char* name : {"tetra_intersected_by_triangle.off", "spheres_intersecting.off"}) {
    for (const bool resilient : {false, true}) {
      SCOPED_TRACE(std::string(name) + (resilient ? ", resilient" : ", strict"));
      RecoveryRunner run(1);
      run.Master().params.resilientInsertionNewENR.Set(true);
      run.ImportCgal(name);
      surface::Insertion::SetKernelCopiesForTesting(surface::Insertion::KernelCopies{resilient ? 1 : 0, 0, 2});
      const QORMshStatus status = run.Run();
      surface::Insertion::SetKernelCopiesForTesting(std::nullopt);
      EXPECT_TRUE(run.capture.Has("1", "Running algorithm Surface-Insertion-ENR ..."));
      EXPECT_EQ(run.capture.Has("1", "Next iterations are resilients"), resilient);
      const std::vector<CapturedMessage> five = run.WithCode(5501);
      kernel::Bridge& k = run.Master();
      if (!resilient) {
        EXPECT_EQ(status, static_cast<QORMshStatus>(0x80004005));
        EXPECT_FALSE(run.capture.Has("1", "Polygon wrapper is on for next iterations"));
        ASSERT_EQ(five.size(), 1u);
        EXPECT_EQ(five[0].severity, 2);
        EXPECT_EQ(five[0].description, Master("Missing intersecting surface entities"));
        ASSERT_EQ(five[0].ints.size(), 1u);
        EXPECT_EQ(static_cast<int>(run.WithCode(8511).size() + run.WithCode(8512).size()), five[0].ints[0]);
        bool failure = false;
        for (const CapturedMessage& m : run.capture.Messages()) {
          failure = failure || m.description.find("Cannot insert all surface elements") != std::string::npos;
        }
        EXPECT_TRUE(failure);
        continue;
      }
      EXPECT_EQ(status, QOR_S_OK);
      for (const CapturedMessage& m : five) EXPECT_EQ(m.severity, 1);
      bool removal = false;
      for (const std::string& text : run.capture.TextsOf("1")) removal = removal || text.rfind("  Removed ", 0) == 0;
      EXPECT_TRUE(removal);
      EXPECT_TRUE(FindMissingEntities(k).triangles.empty());
      InvariantReport report;
      CheckInputFaces(k, report);
      CheckNoOrphans(k, report);
      EXPECT_TRUE(report.ok()) << report.Text();
      EXPECT_MESH_VALID(k);
    }
  }
}


// The intersecting spheres at a resolution of 1e-12 of the diagonal with ResilientInsertion
// on, through either road: the plain one keeps crossing triangles missing and removes
// them, the resilient one replaces them by their pieces. Both end without exception, the
// mesh passes the validator, and every live triangle is a face of exactly two tetrahedra.
TEST(SurfaceInsertionResilientRun, TheSpheresAtAFineResolutionEndWithEveryTriangleAFaceOnBothRoads) {
  for (const bool enr : {false, true}) {
    SCOPED_TRACE(enr ? "Surface-Insertion-ENR" : "Surface-Insertion");
    RecoveryRunner run(1);
    run.Master().params.resilientInsertionNewENR.Set(enr);
    run.ImportCgal("spheres_intersecting.off", 1e-12);
    surface::Insertion::SetKernelCopiesForTesting(surface::Insertion::KernelCopies{1, 0, 2});
    const QORMshStatus status = run.Run();
    surface::Insertion::SetKernelCopiesForTesting(std::nullopt);
    ASSERT_EQ(status, QOR_S_OK);
    kernel::Bridge& k = run.Master();
    EXPECT_MESH_VALID(k);
    const kernel::MeshStore& m = k.mesh;
    // The tetrahedra of every face, by its sorted vertex triple.
    std::map<std::array<int, 3>, int> faces;
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (KernelMesh::IsTetraDeleted(k, t)) continue;
      const int* tv = TetraVertices(m, t);
      for (int f = 0; f < 4; ++f) {
        std::array<int, 3> face = {tv[(f + 1) % 4], tv[(f + 2) % 4], tv[(f + 3) % 4]};
        std::sort(face.begin(), face.end());
        ++faces[face];
      }
    }
    int live = 0;
    for (int t = 1; t <= m.triangleCount; ++t) {
      if ((m.triangleFlags[t - 1] & kernel::kTriangleDeleted) != 0) continue;
      ++live;
      std::array<int, 3> key = {TriangleVertices(m, t)[0], TriangleVertices(m, t)[1],
                                TriangleVertices(m, t)[2]};
      std::sort(key.begin(), key.end());
      const auto found = faces.find(key);
      EXPECT_TRUE(found != faces.end() && found->second == 2) << "triangle " << t;
    }
    EXPECT_GT(live, 0);
    int removed = -1;
    for (const std::string& text : run.capture.TextsOf("1")) {
      if (text.rfind("  Removed ", 0) == 0) removed = std::stoi(text.substr(10));
    }
    if (!enr) {
      EXPECT_GT(removed, 0) << "the plain road keeps crossing triangles missing";
    }
  }
}

// EnforceNumericalResolution on through the hook: states 6 and 7 run their resolution
// twins, and every closed input comes out whole. The calls of the twins are counted
// (state 7 only sees triangles that survive the earlier states); the schonhardt run is
// repeated for INV-R.
TEST(SurfaceInsertionRun, WithEnforceNumericalResolutionTheClosedInputsAreRecovered) {
  struct Row {
    const char* name;
    bool twice;  // run again and compare the kernels byte for byte
  } rows[] = {{"cube.off", false}, {"schonhardt.off", true}, {"fandisk.off", false}, {"plate", false},
              {"nested", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TaggedOff input = InputOf(row.name);
    std::string first;
    for (int round = 0; round < (row.twice ? 2 : 1); ++round) {
      const int edges = surface::Insertion::ResolutionEdgeRecoveryCalls();
      const int triangles = surface::Insertion::ResolutionTriangleInsertionCalls();
      RecoveryRunner run(1);
      run.Import(input.off, input.tags);
      surface::Insertion::SetKernelCopiesForTesting(surface::Insertion::KernelCopies{0, 1, 2});
      const QORMshStatus status = run.Run();
      surface::Insertion::SetKernelCopiesForTesting(std::nullopt);
      ASSERT_EQ(status, QOR_S_OK);
      EXPECT_TRUE(run.WithCode(5501).empty());
      kernel::Bridge& k = run.Master();
      EXPECT_EQ(k.mesh.triangleCount - k.mesh.deletedTriangleCount, input.off.FaceCount());
      const InvariantReport report = run.Check(input.tags, true);
      EXPECT_TRUE(report.ok()) << report.Text();
      EXPECT_MESH_VALID(k);
      const int edgeCalls = surface::Insertion::ResolutionEdgeRecoveryCalls() - edges;
      const int triangleCalls = surface::Insertion::ResolutionTriangleInsertionCalls() - triangles;
      std::printf("%s: RecoverEdgeWithResolution %d calls, InsertTriangleGeneralisedWithResolution %d calls\n",
                  row.name, edgeCalls, triangleCalls);
      if (std::string(row.name) == "fandisk.off") {
        EXPECT_GT(edgeCalls, 0) << "fandisk needs the edge recovery";
      }
      if (round == 0) {
        first = DumpKernel(k);
      } else {
        EXPECT_TRUE(DumpKernel(k) == first) << "the second run differs (INV-R)";
      }
    }
  }
}

// The idealization after the recovery, on the plate of thickness 0.01: a tolerance of
// twice the thickness hands the whole plate over to the exterior around the box corners
// (its boundary holds the input's first vertices, which the corner rule must not skip);
// half the thickness leaves it alone.
TEST(SurfaceIdealizationRun, ThePlateGoesToTheExteriorOnlyWhenThinnerThanTheTolerance) {
  for (const double tolerance : {0.02, 0.005}) {
    SCOPED_TRACE(tolerance);
    RecoveryRunner run(1);
    const TaggedOff input = OffOf(PlateInput());
    run.Import(input.off, input.tags);
    run.Master().params.idealizationTolerance.Set(tolerance);
    ASSERT_EQ(run.Run(), QOR_S_OK);
    kernel::Bridge& k = run.Master();
    EXPECT_TRUE(run.capture.Has("1", "Running algorithm Surface-Idealization ..."));
    ASSERT_NE(k.mesh.tetraDomains, nullptr);
    std::set<int> labels;
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      if (!KernelMesh::IsTetraDeleted(k, t)) labels.insert(k.mesh.tetraDomains[t - 1]);
    }
    EXPECT_EQ(labels.size(), tolerance == 0.02 ? 1u : 2u);
    EXPECT_MESH_VALID(k);
  }
}

}  // namespace
}  // namespace kyt::test
