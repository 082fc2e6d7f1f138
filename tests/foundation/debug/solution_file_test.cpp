// The ASCII Gamma solution file of the vertex sizes, compared byte for byte.
#include <string>
#include <vector>

#include "debug_fixture.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/vertex_size_record.hpp"

namespace kyt::kernel::testing {
namespace {

// Builds small kernels in memory, writes their vertex metric with WriteSolutionFile and compares
// the whole text, so header, blank lines and digit counts are all pinned. The tests add vertices,
// request the metric array, fill it by hand and then write, because the write throws while the
// array does not exist. One test goes through size records instead, which the write turns into
// tensors first. The last test takes the failing paths and expects the fixture's directory to stay
// empty.
class SolutionFileTest : public DebugFileTest {};

// With metric size 1 the value of vertex v is metric[v]. The count line gives 3 vertices, and "1
// 1" marks scalars where the tensor tests expect "1 3".
TEST_F(SolutionFileTest, IsotropicSizesOneScalarPerVertexSlot) {
  auto k = test::NewKernel();
  k->mesh.options.metricSize = 1;
  for (int i = 0; i < 3; ++i) test::AddVertex(*k, i, 0, 0);
  ASSERT_EQ(KernelMesh::RequestVertexMetric(*k), 0);
  for (int v = 0; v < 3; ++v) k->mesh.metric[v] = 0.5;
  EXPECT_EQ(KernelMesh::WriteSolutionFile(*k, PathOf("s.sol").c_str()), 0);
  EXPECT_EQ(Contents("s.sol"),
            "MeshVersionFormatted 2\n"
            "Dimension 3\n"
            "\nSolAtVertices \n3\n1 1\n"
            "0.50000000000000000000\n"
            "0.50000000000000000000\n"
            "0.50000000000000000000\n"
            "\nEnd\n");
}

TEST_F(SolutionFileTest, DeletedSlotsAndTheUnsetMetricSizeAreWrittenAsScalars) {
  auto k = test::NewKernel();
  ASSERT_EQ(k->mesh.options.metricSize, 0);  // before initialisation: one double per vertex
  test::AddVertex(*k, 0, 0, 0);
  test::AddVertex(*k, 1, 0, 0);
  // Flag and counter are raised together by hand. The expected file still counts 2 vertices and
  // keeps the deleted one's line, so line numbers match vertex slots.
  k->mesh.vertexFlags[1] |= kVertexDeleted;
  ++k->mesh.deletedVertexCount;
  ASSERT_EQ(KernelMesh::RequestVertexMetric(*k), 0);
  // 0.1 has no exact binary form: its double prints as 0.10000000000000000555 with 20 decimals, so
  // a shorter format or a pass through float would fail the comparison.
  k->mesh.metric[0] = 0.1;
  k->mesh.metric[1] = 2.0;
  EXPECT_EQ(KernelMesh::WriteSolutionFile(*k, PathOf("s.sol").c_str()), 0);
  EXPECT_EQ(Contents("s.sol"),
            "MeshVersionFormatted 2\nDimension 3\n\nSolAtVertices \n2\n1 1\n"
            "0.10000000000000000555\n"
            "2.00000000000000000000\n"
            "\nEnd\n");
}

TEST_F(SolutionFileTest, AnisotropicSizesSixTensorComponentsInStorageOrder) {
  auto k = test::NewKernel();
  k->mesh.options.metricSize = 6;
  test::AddVertex(*k, 0, 0, 0);
  test::AddVertex(*k, 1, 0, 0);
  ASSERT_EQ(KernelMesh::RequestVertexMetric(*k), 0);
  // Vertex v owns the six values from metric[6 * v]. The first tensor has six different values, so
  // any swapped pair shows in the text; the second is the identity, with its diagonal at offsets
  // 0, 2 and 5.
  const double tensors[12] = {4, 0.25, 9, -1, 0, 16, 1, 0, 1, 0, 0, 1};
  for (int i = 0; i < 12; ++i) k->mesh.metric[i] = tensors[i];
  EXPECT_EQ(KernelMesh::WriteSolutionFile(*k, PathOf("a.sol").c_str()), 0);
  EXPECT_EQ(Contents("a.sol"),
            "MeshVersionFormatted 2\nDimension 3\n\nSolAtVertices \n2\n1 3\n"
            "4.00000000000000000000 0.25000000000000000000 9.00000000000000000000 "
            "-1.00000000000000000000 0.00000000000000000000 16.00000000000000000000\n"
            "1.00000000000000000000 0.00000000000000000000 1.00000000000000000000 "
            "0.00000000000000000000 0.00000000000000000000 1.00000000000000000000\n"
            "\nEnd\n");
}

TEST_F(SolutionFileTest, SizeRecordsRefreshTheTensorsTheyWrite) {
  auto k = test::NewKernel();
  // Both switches need a value, as a line logged while one it reads is unset throws.
  k->params.debug.Set(false);  // the request below logs a line
  k->params.debugDeep.Set(false);
  k->mesh.options.metricSize = 6;
  test::AddVertex(*k, 0, 0, 0);
  ASSERT_EQ(KernelMesh::RequestVertexMetric(*k), 0);
  ASSERT_EQ(KernelMesh::RequestEnrichedMetric(*k), 0);
  // The record now says size 0.5 everywhere; the stored tensor is still zero.
  VertexSizeRecord::SetIsotropicEigenSystem(&k->mesh.sizeRecords[0], 0.5);
  EXPECT_EQ(KernelMesh::WriteSolutionFile(*k, PathOf("r.sol").c_str()), 0);
  const std::string four = "4.00000000000000000000", zero = "0.00000000000000000000";
  EXPECT_EQ(Contents("r.sol"), "MeshVersionFormatted 2\nDimension 3\n\nSolAtVertices \n1\n1 3\n" + four + " " + zero +
                                   " " + four + " " + zero + " " + zero + " " + four + "\n\nEnd\n");
  // The write also updates the mesh: size 0.5 gives 1 / 0.5^2 = 4 at the diagonal offsets 0, 2 and
  // 5, and the stored tensor must equal the one in the file.
  EXPECT_EQ(std::vector<double>(k->mesh.metric, k->mesh.metric + 6), (std::vector<double>{4, 0, 4, 0, 0, 4}));
}

TEST_F(SolutionFileTest, FailuresThrowAndLeaveNoFile) {
  auto k = test::NewKernel();
  k->mesh.options.metricSize = 1;
  test::AddVertex(*k, 0, 0, 0);
  // No metric array yet.
  try {
    KernelMesh::WriteSolutionFile(*k, PathOf("s.sol").c_str());
    ADD_FAILURE() << "expected a failure";
  } catch (const KernelException& e) {
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : A KYT Legacy kernel error occurred");
  }
  EXPECT_FALSE(Exists("s.sol"));

  // From here the metric exists, so the calls below get past the first failure and reach the
  // opening of the file.
  ASSERT_EQ(KernelMesh::RequestVertexMetric(*k), 0);
  for (const char* name : {"", "none/s.sol"}) {
    try {
      // The empty name stands for a null path, the other for a file in a directory that does not
      // exist. The temporary made by PathOf lives until the end of the full expression, so its
      // pointer is valid during the call.
      KernelMesh::WriteSolutionFile(*k, *name ? PathOf(name).c_str() : nullptr);
      ADD_FAILURE() << "expected a failure";
    } catch (const KernelException& e) {
      EXPECT_STREQ(e.what(), "KYTKernel-Exception : Cannot open file for Dump");
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

}  // namespace
}  // namespace kyt::kernel::testing
