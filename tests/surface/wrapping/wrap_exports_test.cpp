// The debug exports of the wrap classes: what each of the five writes, read back with the
// Gamma reader, on a two-cell grid whose classes are set by hand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/tarnvelt/gamma_reader.h"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/per_test_folder.hpp"
#include "support/wrap_fixtures.hpp"
#include "surface/wrapping/exports/classification_exports.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using kernel::NewWrapMode;
using kernel::NewWrap::JobContext;
using kernel::NewWrap::WrapContext;
using tarnvelt_gamma::GammaKind;
using tarnvelt_gamma::GammaMesh;
using tarnvelt_gamma::ReadGammaFile;
namespace WrapTetraClass = kernel::WrapTetraClass;
namespace WrapTriangleClass = kernel::WrapTriangleClass;

// Tetrahedra 1..7 carry the classes 1..7, 8 is deleted, 9 and 10 carry values that are no
// class (0 and 8), 11 and 12 stay Unclassified.
const int kTetraClasses[11] = {0, 1, 2, 3, 4, 5, 6, 7, 1, 0, 8};
const std::vector<int> kTetraTags = {800, 500, 400, 200, 300, 1300, 100, 900, 900, 800, 800};
constexpr int kDeletedTetra = 8;
constexpr int kDeletedTriangle = 4;

// A 2 x 1 x 1 grid (12 vertices, 12 tetrahedra) with the six triangles of the planes x = 1
// and z = 0: triangle 1 on the box's implicit face, 2 on an ordinary face, 3 on an implicit
// face the wrap made, 4 deleted, 5 on a face id past the records, 6 on none.
struct ExportModel {
  std::unique_ptr<Kernel> kernel = NewWrapGrid(2, 1, 1);
  int boxFace = 0;
  int wrapFace = 0;

  ExportModel() {
    Kernel& k = *kernel;
    const int ordinary = AddWrapTopoFace(k, 1);
    wrapFace = AddWrapTopoFace(k, 0, true);
    boxFace = k.topology.boxImplicitFace;
    const double inside[3] = {0.5, 0.5, 0.5};
    AddWrapSurface(k, {1, 0, 0, 1, 1, 1}, inside, ordinary, 2, 1);
    AddWrapSurface(k, {0, 0, 0, 2, 1, 0}, inside, ordinary, 2, 1);
    EXPECT_EQ(k.mesh.triangleCount, 6);
    EXPECT_EQ(k.mesh.tetraCount, 12);
    EXPECT_MESH_VALID(k);
    const int faces[7] = {0, boxFace, ordinary, wrapFace, ordinary, 99, 0};
    for (int f = 1; f <= 6; ++f) kernel::KernelMesh::SetTriangleTopoFace(k, f, faces[f]);
    kernel::TriangleFlags(k.mesh, kDeletedTriangle) |= kernel::kTriangleDeleted;
    kernel::TetraVertices(k.mesh, kDeletedTetra)[0] = 0;
    k.mesh.deletedTetraCount = 1;
  }
  Kernel& k() const { return *kernel; }

  void SetTetraClasses(int* classes) const {
    for (int t = 1; t <= 10; ++t) classes[t] = kTetraClasses[t];
  }
  // The triangle tags of the job exports: the implicit faces' ids, else 0.
  std::vector<int> ImplicitFaceTags() const { return {boxFace, 0, wrapFace, 0, 0}; }
};

// The vertex ids of the live tetrahedra (triangles), in id order.
std::vector<int> LiveVertices(const Kernel& k, bool tetrahedra) {
  const kernel::MeshStore& m = k.mesh;
  std::vector<int> ids;
  for (int e = 1; e <= (tetrahedra ? m.tetraCount : m.triangleCount); ++e) {
    if (tetrahedra ? kernel::IsTetraDeleted(m, e) : kernel::IsTriangleDeleted(m, e)) continue;
    const int* v = tetrahedra ? kernel::TetraVertices(m, e) : kernel::TriangleVertices(m, e);
    ids.insert(ids.end(), v, v + (tetrahedra ? 4 : 3));
  }
  return ids;
}

class WrapExports : public PerTestFolder {
 protected:
  WrapExports() : PerTestFolder("wrap_exports") {}

  // Reads the file back and checks the elements every export writes the same way.
  GammaMesh ReadBack(const std::string& file, const Kernel& k) {
    const GammaMesh g = ReadGammaFile(file);
    EXPECT_EQ(g.VertexCount(), k.mesh.vertexCount);
    EXPECT_EQ(g.Of(GammaKind::kTetrahedra).Count(), LiveTetraCount(k));
    EXPECT_EQ(g.Of(GammaKind::kTetrahedra).vertices, LiveVertices(k, true)) << "the live tetrahedra only";
    EXPECT_EQ(g.Of(GammaKind::kTriangles).Count(), LiveTriangleCount(k));
    EXPECT_EQ(g.Of(GammaKind::kTriangles).vertices, LiveVertices(k, false));
    return g;
  }
};

TEST_F(WrapExports, EachExportTagsItsClassesOnTheLiveElements) {
  const std::vector<int> untagged(11, 0);
  const std::vector<int> untaggedTriangles(5, 0);
  const struct Row {
    std::string name;
    // Sets the classes on the model and writes the file.
    std::function<void(const ExportModel&, const std::string&)> run;
    std::vector<int> tetraTags;
    bool jobTriangleTags;  // implicit face ids, else none
  } rows[] = {
      {"NewWrap::ExportJobClassification",
       [](const ExportModel& model, const std::string& file) {
         JobContext job(model.k(), {});
         job.GrowClasses();
         model.SetTetraClasses(job.jobClasses);
         kernel::NewWrap::ExportJobClassification(job, file.c_str());
       },
       kTetraTags, true},
      {"NewWrap::ExportTetraClassification",
       [](const ExportModel& model, const std::string& file) {
         WrapContext w(model.k(), NewWrapMode::InternalImplicit, 2, true, {});
         kernel::NewWrap::InitTetraClasses(w);
         model.SetTetraClasses(w.tetraClasses);
         kernel::NewWrap::ExportTetraClassification(w, file.c_str());
       },
       kTetraTags, false},
      {"VSWWrap::ExportClassification",
       [](const ExportModel& model, const std::string& file) {
         kernel::VSWWrapComponents components(model.k(), {});
         components.GrowClasses();
         model.SetTetraClasses(components.jobClasses);
         kernel::VSWWrap::ExportClassification(components, file.c_str());
       },
       kTetraTags, true},
      {"VSWWrap::ExportTetraClassification",
       [](const ExportModel& model, const std::string& file) {
         // Classes that stop short of the kernel's tetrahedra: the export grows them.
         JobContext job(model.k(), {});
         job.GrowClasses();
         model.SetTetraClasses(job.jobClasses);
         job.jobClassCount = 10;
         kernel::VSWWrap::ExportTetraClassification({model.k(), job.jobClassCount, job.jobClasses}, file.c_str());
         EXPECT_EQ(job.jobClassCount, 12);
       },
       kTetraTags, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ExportModel model;
    const std::string file = PathOf(row.name.substr(row.name.find("::") + 2) + ".meshb");
    row.run(model, file);
    const GammaMesh g = ReadBack(file, model.k());
    EXPECT_EQ(g.Of(GammaKind::kTetrahedra).refs, row.tetraTags);
    EXPECT_EQ(g.Of(GammaKind::kTriangles).refs, row.jobTriangleTags ? model.ImplicitFaceTags() : untaggedTriangles);
  }
}

TEST_F(WrapExports, TheTriangleExportTagsTheWholeTriangleClasses) {
  const ExportModel model;
  WrapContext w(model.k(), NewWrapMode::External, 0, true, {});
  kernel::NewWrap::InitTetraClasses(w);
  model.SetTetraClasses(w.tetraClasses);
  kernel::NewWrap::InitTriangleClasses(w);
  const int classes[7] = {0, WrapTriangleClass::NotGap, WrapTriangleClass::PotentiallyGap,
                          WrapTriangleClass::OptimizedGap, WrapTriangleClass::Gap, WrapTriangleClass::Gap, 0};
  for (int f = 1; f <= 6; ++f) w.triangleClasses[f] = classes[f];
  // A triangle made after the classes were: the export grows them, Unclassified.
  AddTriangle(model.k(), 2, 5, 8);
  const std::string file = PathOf("triangles.meshb");
  kernel::NewWrap::ExportTriangleClassification(w, file.c_str());
  EXPECT_EQ(w.triangleClassCount, 7);

  const GammaMesh g = ReadBack(file, model.k());
  EXPECT_EQ(g.Of(GammaKind::kTriangles).refs, (std::vector<int>{100, 200, 300, 400, 900, 800}));
  EXPECT_EQ(g.Of(GammaKind::kTetrahedra).refs, std::vector<int>(11, 0)) << "tetrahedra without tags";
}

TEST_F(WrapExports, AMeshWithoutLiveTrianglesWritesNone) {
  auto k = NewWrapGrid(1, 1, 1);
  AddTriangle(*k, 1, 2, 3, kernel::kTriangleDeleted);
  JobContext job(*k, {});
  WrapContext w(*k, NewWrapMode::External, 0, false, {});
  const std::string file = PathOf("empty.meshb");
  const std::function<void()> exports[] = {
      [&] { kernel::NewWrap::ExportJobClassification(job, file.c_str()); },
      [&] { kernel::NewWrap::ExportTetraClassification(w, file.c_str()); },
      [&] { kernel::NewWrap::ExportTriangleClassification(w, file.c_str()); },
  };
  for (const auto& write : exports) {
    write();
    const GammaMesh g = ReadBack(file, *k);
    EXPECT_EQ(g.Of(GammaKind::kTriangles).Count(), 0);
    EXPECT_EQ(g.Of(GammaKind::kTetrahedra).Count(), 6);
  }
  // The exports grew the classes they read, all Unclassified (tag 800).
  EXPECT_EQ(job.jobClassCount, 6);
  EXPECT_EQ(w.tetraClassCount, 6);
  EXPECT_EQ(w.triangleClassCount, 1);
  for (int t = 0; t <= 6; ++t) {
    EXPECT_EQ(job.JobClass(t), WrapTetraClass::Unclassified);
    EXPECT_EQ(w.TetraClass(t), WrapTetraClass::Unclassified);
  }
}

TEST_F(WrapExports, AFileInAMissingFolderIsALegacyKernelError) {
  const ExportModel model;
  JobContext job(model.k(), {});
  const std::string file = PathOf("no/such/folder/job.meshb");
  try {
    kernel::NewWrap::ExportJobClassification(job, file.c_str());
    FAIL() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : A KYT Legacy kernel error occurred");
  }
  EXPECT_EQ(job.jobClassCount, 12) << "the classes were grown first";
}

}  // namespace
}  // namespace kyt::test
