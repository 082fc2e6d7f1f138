// An entity report inside a run: an algorithm on four processes reports, on the master, a
// triangle of an imported mesh, and the host hears of the triangle, its topological face
// and the mesh, once each.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "bridge/reporter.hpp"
#include "engine/algorithm.hpp"
#include "host/mesh/mesh.h"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using Sched = Core::HelperBlock::Sched;

// The job runs in each process of the run, but only the master adds triangle 1 to its reporter;
// the others go on with an empty one. The test loads this class as the sole algorithm of a run, so
// the report messages the host receives can be compared as a complete list.
class ReportTriangle : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Test-ReportTriangle"; }
  void StartJob(Sched&) override {}
  void StopJob(Sched&) override {}
  void DoJob(Sched& s) override {
    kernel::Reporter<Sched> reporter(s);
    if (s.IsMaster()) reporter.AddTriangleToReport(s.MainKernel(), 1);
    // Stands outside the master test so that processes with nothing to report take part in the
    // call as well.
    reporter.ReportFromAllToMain();
  }
};

TEST(EntityReportRunTest, ATriangleOfAnImportedMeshIsReportedWithItsFaceAndMesh) {
  ClearOverrideEnvironment();
  Core mesher;
  HostMessages host;
  host.Install(mesher);
  ASSERT_EQ(mesher.Init(), QOR_S_OK);
  // Only sets the limit: the process count is still 1 here, and the growth to 4 happens inside
  // CreateMesh, which the resizing message checked below confirms.
  mesher.SetMaxNumberOfProcesses(4);
  Core::HelperBlock& block = *BlockOf(mesher);
  kernel::Bridge& master = block.Master();

  QORMshMesh mesh;
  const double p[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i) mesh.AddVertex(QORMshVertexIndex(i + 1), p[i][0], p[i][1], p[i][2]);
  mesh.AddElement(QORMshElementIndex(1), 3, 6, {1, 2, 3});
  mesh.AddTopoFace(QORMshTopoFaceIndex(2), 6);
  mesh.AddFaceElement(QORMshTopoFaceIndex(2), QORMshElementIndex(1), QORMshElement::kAsStored);
  ASSERT_EQ(Core::helper::ImportMeshWork(master, &mesh), 1);
  ASSERT_EQ(master.mesh.triangleCount, 1);
  // The kernel numbers its topological faces from 1, so record n sits at topoFaces[n - 1]. Zero
  // would mean the triangle has no face, hence the check before indexing.
  const int topoFace = kernel::KernelMesh::GetTriangleTopoFace(master, 1);
  ASSERT_GT(topoFace, 0);
  const int faceHandle =
      master.meshRegistry.topoFaceHandles.at(kernel::TopoFaceIndexKey{QORMshTopoFaceIndex(2), &mesh}).id;
  // Three numbers name the same face: the mesh's own index 2, the registry handle and the kernel's
  // number. The record's originalId ties the last two together, and the expected texts below use
  // all three.
  ASSERT_EQ(master.topology.topoFaces[topoFace - 1].originalId, faceHandle);
  const int meshHandle = master.meshRegistry.HandleOfMesh(&mesh).id;
  // Drops what Init and the import sent, so that only messages of the run are examined.
  host.Clear();

  Core::helper& h = *api::MesherAccess::OwnHelper(mesher);
  const QORMshStatus status = h.CreateMesh([&] {
    block.workflow.GetBank().LoadAlgo<ReportTriangle>();
    block.workflow.Populate(std::make_unique<ReportTriangle>(&block.scheduler));
  });
  ASSERT_EQ(status, QOR_S_OK);
  EXPECT_TRUE(host.Has(Master("Resizing processes from 1 to 4 ...")));

  // Every process ran the job; only the master's reports, each once, reached the host.
  std::vector<std::string> reports;
  for (const HostMessage& m : host.Messages()) {
    // The range keeps the report codes, from 8502 for the triangle to 8913 for a handle, and
    // leaves out the run's other messages such as the resizing line.
    if (m.code >= 8500 && m.code <= 8999) reports.push_back(std::to_string(m.code) + " " + m.description);
  }
  const std::string t = std::to_string(topoFace), f = std::to_string(faceHandle), mh = std::to_string(meshHandle);
  // Comparing whole vectors checks order and number too: a second copy sent by another process
  // would make the list longer than five.
  EXPECT_EQ(reports,
            (std::vector<std::string>{
                "8502 " + Master("Triangle 1 corresponds to : 1 2 3"),
                "8612 " + Master("Triangle 1 is corresponding with topo face " + t),
                "8525 " + Master("TopoFace " + t + " can be handled with " + f),
                "8913 " + Master("Handle " + f + " is associated with QORMshTopoFaceIndex 2 in " + mh),
                "8800 " + Master("Handle " + mh + " is associated with QORIMshMesh #1"),
            }));
}

}  // namespace
}  // namespace kyt::test
