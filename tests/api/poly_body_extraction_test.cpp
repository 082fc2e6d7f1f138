// The polyhedral export of meshed models, end to end: the body's cells against the input
// model and the kernel, the observer's reports, the debug files, two domains and the
// export of one of them, and the failures that leave no body.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "cad/output/poly_body.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "host/geometry/builders.h"
#include "host/polyhedral/poly_body.h"
#include "host/polyhedral/poly_builders.h"
#include "host/system/collections.h"
#include "host/system/unicode_string.h"
#include "support/per_test_folder.hpp"
#include "support/poly_body_checks.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;

class PolyBodyExtraction : public PerTestFolder {
 protected:
  PolyBodyExtraction() : PerTestFolder("poly_extraction") {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    mesher->SetVolumeMinSize(0.2);
    mesher->SetVolumeMaxSize(0.5);
    Kernel().params.numericalResolution.Set(1e-6);
    host.Clear();
  }
  ~PolyBodyExtraction() override {
    mesher.reset();
    for (QORPolyBody* b : inputs) b->Release();
  }
  kernel::Bridge& Kernel() { return BlockOf(*mesher)->Master(); }
  Core::helper& H() { return *api::MesherAccess::OwnHelper(*mesher); }
  void ImportPoly(QORPolyBody* body) {
    inputs.push_back(body);
    EXPECT_EQ(Core::helper::ImportPolyBodyWork(Kernel(), body), static_cast<int>(inputs.size()));
  }
  QORMshStatus Run() {
    return H().CreateMesh([&] {
      H().DispatchCADAlgorithms();
      H().DispatchVertexAlgorithms();
      H().DispatchSurfaceAlgorithms();
      H().DispatchVolumeAlgorithms();
    });
  }
  std::string Tail() const { return host.Tail(6); }
  // Sorted triangle counts of the body's faces and of the kernel's inserted input faces.
  static std::vector<int> FaceTriangleCounts(const QORPolyBody& body) {
    std::vector<int> counts;
    for (int i = 1; i <= body.GetNbFaces(); ++i) counts.push_back(body.GetFace(i)->GetMesh()->GetNbTriangles());
    std::sort(counts.begin(), counts.end());
    return counts;
  }
  std::vector<int> KernelFaceTriangleCounts() {
    std::vector<int> counts;
    const kernel::Kernel& k = Kernel();
    for (const auto& [f, triangles] : k.topology.mapping.faceTriangles) {
      const kernel::TopoRecord& r = k.topology.topoFaces[static_cast<std::size_t>(f - 1)];
      if (r.inserted && !kernel::TopoModel::IsTopoFaceImplicit(k, f)) counts.push_back(static_cast<int>(triangles.size()));
    }
    std::sort(counts.begin(), counts.end());
    return counts;
  }
  // Checks the cube's body: counts, the checker, the faces' triangles and the volume.
  void ExpectCube(const QORPolyBody& body) {
    EXPECT_EQ(body.GetNbVolumes(), 1);
    EXPECT_EQ(body.GetNbFaces(), 6);
    EXPECT_EQ(body.GetNbEdges(), 12);
    EXPECT_EQ(body.GetNbVertices(), 8);
    EXPECT_TRUE(body.IsSolid());
    const PolyBodyReport report = CheckPolyBody(body);
    EXPECT_TRUE(report.ok()) << report.Text();
    EXPECT_EQ(FaceTriangleCounts(body), KernelFaceTriangleCounts());
    ASSERT_EQ(body.GetNbVolumes(), 1);
    EXPECT_NEAR(EnclosedVolume(*body.GetVolume(1)), 1.0, 1e-9);
    for (int i = 1; i <= body.GetNbFaces(); ++i) {
      ASSERT_EQ(body.GetFace(i)->GetVolumes().size(), 1u);
      EXPECT_EQ(body.GetFace(i)->GetVolumes()[0].orientation, 1);
      EXPECT_EQ(body.GetFace(i)->GetVolumes()[0].qualifier, Poly::Outer);
      // Four edges, each on the face mesh's boundary (added with false).
      int uses = 0;
      for (const QORPolyOrbit* o = body.GetFace(i)->GetFirstOrbit(); o != nullptr; o = o->GetNext()) {
        uses += static_cast<int>(o->GetUses().size());
        for (const QORPolyOrbit::EdgeUse& use : o->GetUses()) EXPECT_EQ(use.qualifier, 0);
      }
      EXPECT_EQ(uses, 4);
    }
  }

  std::unique_ptr<Core> mesher;
  HostMessages host;
  std::vector<QORPolyBody*> inputs;
};

bool SamePoint(const QORPolyVertex* a, const QORPolyVertex* b) {
  double p[3], q[3];
  a->GetPoint().GetCoordinates(p);
  b->GetPoint().GetCoordinates(q);
  for (int i = 0; i < 3; ++i) {
    if (std::abs(p[i] - q[i]) > 1e-9) return false;
  }
  return true;
}

TEST_F(PolyBodyExtraction, ThePolyhedralCubeComesBackWithEachCellReportedOnceFromItsInputCell) {
  QORPolyBody* cube = QORPolyBuilders::MakeCube();
  ImportPoly(cube);
  ASSERT_EQ(Run(), QOR_S_OK) << Tail();
  Kernel().params.debug.Set(true);
  Kernel().params.debugPrefix.Set(PathOf("export"));
  RecordingObserver observer;
  QORPolyBody* body = H().ExportPolyBody(&observer);
  ASSERT_NE(body, nullptr) << Tail();
  ExpectCube(*body);

  // Every cell once, after its kind's first call, with one source of its own kind on
  // the cube; vertices at their input vertex's point.
  std::map<char, int> counts;
  std::map<QORPolyCell*, int> reported;
  std::map<QORPolyCell*, int> sourcesUsed;
  for (const PolyReport& r : observer.reports) {
    ++counts[r.kind];
    ++reported[r.cell];
    ASSERT_TRUE(r.withIterator);
    ASSERT_EQ(r.sources.size(), 1u) << r.kind;
    const PolyReport::Source& s = r.sources[0];
    EXPECT_EQ(s.body, cube);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.value, 1);
    EXPECT_EQ(s.cell->GetBody(), cube);
    EXPECT_EQ(s.cell->GetDimension(), r.cell->GetDimension());
    ++sourcesUsed[s.cell];
    if (r.kind == 'v') {
      EXPECT_TRUE(SamePoint(static_cast<QORPolyVertex*>(r.cell), static_cast<QORPolyVertex*>(s.cell)));
    }
  }
  EXPECT_EQ(counts, (std::map<char, int>{{'v', 8}, {'e', 12}, {'f', 6}, {'V', 1}}));
  EXPECT_EQ(reported.size(), 27u);
  EXPECT_EQ(sourcesUsed.size(), 27u);
  for (const char kind : std::string("efV")) {
    const char first = kind == 'e' ? 'E' : kind == 'f' ? 'F' : 'W';
    const std::size_t firstCall = observer.calls.find(first), firstReport = observer.calls.find(kind);
    EXPECT_LT(firstCall, firstReport) << observer.calls;
  }

  // The debug files; the ".poly" reads back with the same counts.
  for (const char* file : {"export_ExportPolyBody_SurfaceTopology.meshb", "export_ExportPolyBody_VolumeTopology.meshb",
                           "export_ExportPolyBody_Result.poly"}) {
    EXPECT_TRUE(std::filesystem::exists(PathOf(file))) << file;
  }
  QORPolyBody* back = Poly::ReadStream(QORUnicodeString(PathOf("export_ExportPolyBody_Result.poly")));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetNbVolumes(), 1);
  EXPECT_EQ(back->GetNbFaces(), 6);
  EXPECT_EQ(back->GetNbEdges(), 12);
  EXPECT_EQ(back->GetNbVertices(), 8);
  back->Release();
  body->Release();
}

// The CAD box meshed: the body of its six faces, twelve edges and eight vertices. (Its
// volumes are those of the kernel's finite domains: see the disabled test below.)
TEST_F(PolyBodyExtraction, TheCadBoxComesBackWithTheCubesCheckedCells) {
  QORGeoFactory factory;
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  ASSERT_EQ(Core::helper::ImportBodyWork(Kernel(), QORGeoBuilders::MakeBox(factory, lo, hi)), 1);
  ASSERT_EQ(Run(), QOR_S_OK) << Tail();
  QORPolyBody* body = H().ExportPolyBody(nullptr);
  ASSERT_NE(body, nullptr) << Tail();
  EXPECT_EQ(body->GetNbFaces(), 6);
  EXPECT_EQ(body->GetNbEdges(), 12);
  EXPECT_EQ(body->GetNbVertices(), 8);
  const PolyBodyReport report = CheckPolyBody(*body);
  EXPECT_TRUE(report.ok()) << report.Text();
  EXPECT_EQ(FaceTriangleCounts(*body), KernelFaceTriangleCounts());
  body->Release();
}

// The meshing run of the CAD box labels the inside of the box with the box volume's domain
// and leaves the outside to the infinite domain: the export makes one volume, enclosing 1.
// (Were the volume's domain put on the outer side of its faces, the export would make two
// volumes, the first enclosing -1.)
TEST_F(PolyBodyExtraction, TheCadBoxComesBackAsOnePolyhedralCube) {
  QORGeoFactory factory;
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  ASSERT_EQ(Core::helper::ImportBodyWork(Kernel(), QORGeoBuilders::MakeBox(factory, lo, hi)), 1);
  ASSERT_EQ(Run(), QOR_S_OK) << Tail();
  QORPolyBody* body = H().ExportPolyBody(nullptr);
  ASSERT_NE(body, nullptr) << Tail();
  ExpectCube(*body);
  body->Release();
}

TEST_F(PolyBodyExtraction, TwoTetrahedraShareOneFaceAndOneDomainExportsAlone) {
  ImportPoly(QORPolyBuilders::MakeTwoTetrahedra());
  ASSERT_EQ(Run(), QOR_S_OK) << Tail();
  QORPolyBody* body = H().ExportPolyBody(nullptr);
  ASSERT_NE(body, nullptr) << Tail();
  EXPECT_EQ(body->GetNbVolumes(), 2);
  EXPECT_EQ(body->GetNbFaces(), 7);
  EXPECT_EQ(body->GetNbVertices(), 5);
  EXPECT_EQ(body->GetNbEdges(), 9);
  const PolyBodyReport report = CheckPolyBody(*body);
  EXPECT_TRUE(report.ok()) << report.Text();
  int shared = 0;
  for (int i = 1; i <= body->GetNbFaces(); ++i) {
    const auto& uses = body->GetFace(i)->GetVolumes();
    if (uses.size() != 2) continue;
    ++shared;
    EXPECT_EQ(uses[0].volume, body->GetVolume(1));
    EXPECT_EQ(uses[0].orientation, 1);
    EXPECT_EQ(uses[1].orientation, -1);
    EXPECT_EQ(uses[0].qualifier, Poly::Outer);
    EXPECT_EQ(uses[1].qualifier, Poly::Outer);
  }
  EXPECT_EQ(shared, 1);
  EXPECT_NEAR(EnclosedVolume(*body->GetVolume(1)) + EnclosedVolume(*body->GetVolume(2)), 0.5, 1e-9);
  EXPECT_GT(EnclosedVolume(*body->GetVolume(1)), 0);
  EXPECT_GT(EnclosedVolume(*body->GetVolume(2)), 0);

  // The first input volume alone, through its domain handle.
  cad::PolyBody exporter(BlockOf(*mesher)->scheduler, Kernel().poly.HandleOfPolyVolume(inputs[0]->GetVolume(1)));
  QORPolyBody* part = exporter.Extract();
  ASSERT_NE(part, nullptr) << Tail();
  EXPECT_EQ(part->GetNbVolumes(), 1);
  EXPECT_EQ(part->GetNbFaces(), 4);
  EXPECT_TRUE(CheckPolyBody(*part).ok()) << CheckPolyBody(*part).Text();
  part->Release();
  body->Release();
}

TEST_F(PolyBodyExtraction, AModelOfInfiniteDomainsOnlyGivesABodyWithoutVolumes) {
  // Nothing imported: the box's domain is infinite.
  QORPolyBody* body = H().ExportPolyBody(nullptr);
  ASSERT_NE(body, nullptr) << Tail();
  EXPECT_EQ(body->GetNbVolumes(), 0);
  EXPECT_EQ(body->GetNbFaces(), 0);
  body->Release();
}

TEST_F(PolyBodyExtraction, MemoryRunningOutInThePreparationLeavesNoBody) {
  ImportPoly(QORPolyBuilders::MakeCube());
  ASSERT_EQ(Run(), QOR_S_OK) << Tail();
  host.Clear();
  {
    kernel::ScopedAllocFailure fail(3);
    EXPECT_EQ(H().ExportPolyBody(nullptr), nullptr);
  }
  EXPECT_EQ(host.Descriptions(), (std::vector<std::string>{Master("Not enough memory to export the polybody")}));
  // The next export works.
  QORPolyBody* body = H().ExportPolyBody(nullptr);
  ASSERT_NE(body, nullptr) << Tail();
  ExpectCube(*body);
  body->Release();
}

}  // namespace
}  // namespace kyt::test
