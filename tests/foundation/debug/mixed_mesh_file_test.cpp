// The mixed-element debug mesh file of the three entry points and of a quality threshold.
#include <string>
#include <vector>

#include "debug_fixture.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel::testing {
namespace {

using tarnvelt_gamma::GammaKind;
using tarnvelt_gamma::GammaMesh;
using tarnvelt_gamma::ReadGammaFile;

// BuildCube with two triangles and four complexes:
//   c1 hexahedron over the eight corners, inserted (tetrahedra 1..4 attached)
//   c2 pyramid, uninserted;  c3 prism, deleted;  c4 tetrahedron, uninserted
// Tetrahedron 5 is outside every complex.
struct MixedCube {
  std::unique_ptr<Kernel> k = test::NewKernel();
  // Corners go round the bottom face and then round the top one, which is why 4 comes before 3 and
  // 8 before 7 in the cube's numbering.
  const std::vector<int> hex = {1, 2, 4, 3, 5, 6, 8, 7};
  // The four base corners in ring order, then the apex.
  const std::vector<int> pyramid = {1, 2, 4, 3, 8};
  const std::vector<int> tetra = {2, 3, 5, 8};
  // Uses EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot
  // be used in a constructor.
  MixedCube() {
    BuildCube(*k);
    AddTriangle(*k, 1, 2, 4);
    AddTriangle(*k, 5, 6, 8);
    const int attached[4] = {1, 2, 3, 4};
    const int prism[6] = {1, 2, 3, 5, 6, 7};
    // The second argument is the kind: 0 tetrahedron, 1 pyramid, 2 prism, 3 hexahedron. Ids are
    // handed out from 1 in creation order, and the tests below depend on them.
    EXPECT_EQ(KernelMesh::NewComplex(*k, 3, hex.data(), 8), 1);
    // Attached tetrahedra are what sets an inserted complex apart; complexes 2 and 4 get none.
    EXPECT_EQ(KernelMesh::SetComplexTetras(*k, 1, attached, 4), 0);
    EXPECT_EQ(KernelMesh::NewComplex(*k, 1, pyramid.data(), 5), 2);
    EXPECT_EQ(KernelMesh::NewComplex(*k, 2, prism, 6), 3);
    EXPECT_EQ(KernelMesh::NewComplex(*k, 0, tetra.data(), 4), 4);
    // Deleted after complex 4 exists, so that one keeps its id and the table has a gap at 3.
    KernelMesh::DeleteComplex(*k, 3);
  }
};

class MixedMeshFileTest : public DebugFileTest {};

TEST_F(MixedMeshFileTest, NoComplexTableWritesNoFile) {
  auto k = test::NewKernel();
  // Adds vertices and tetrahedra but no complex, so the four calls below must return without
  // opening a file.
  BuildCube(*k);
  KernelMesh::WriteMixedMeshFile1(*k, PathOf("a.meshb").c_str());
  KernelMesh::WriteMixedMeshFile2(*k, PathOf("b.meshb").c_str());
  KernelMesh::WriteMixedMeshFile3(*k, PathOf("c.meshb").c_str());
  KernelMesh::WriteMixedMeshFile(*k, PathOf("d.meshb").c_str(), 1, 1, 1, 1, 1, 0, 0.5);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(MixedMeshFileTest, EntryOneWritesInsertedComplexesOverTheFreeTetrahedra) {
  MixedCube cube;
  KernelMesh::WriteMixedMeshFile1(*cube.k, PathOf("m.meshb").c_str());
  const GammaMesh g = ReadGammaFile(PathOf("m.meshb"));
  EXPECT_EQ(g.VertexCount(), 9);
  EXPECT_EQ(g.Of(GammaKind::kTriangles).vertices, (std::vector<int>{1, 2, 4, 5, 6, 8}));
  EXPECT_EQ(g.Of(GammaKind::kTriangles).refs, (std::vector<int>{0, 0}));
  // Tetrahedra 1 to 4 are represented by the hexahedron and left out. The uninserted tetrahedron
  // complex 4 is absent too, so one element remains.
  EXPECT_EQ(g.Of(GammaKind::kTetrahedra).vertices, Ids(cube.k->mesh.tetraVertices, 4, 5));
  EXPECT_EQ(g.Of(GammaKind::kTetrahedra).refs, std::vector<int>{0});
  EXPECT_EQ(g.Of(GammaKind::kHexahedra).vertices, cube.hex);
  EXPECT_EQ(g.Of(GammaKind::kHexahedra).refs, std::vector<int>{4});  // kind 3 + 1
  EXPECT_EQ(g.Of(GammaKind::kPyramids).Count(), 0);
  EXPECT_EQ(g.Of(GammaKind::kPrisms).Count(), 0);
  EXPECT_MESH_VALID(*cube.k);
}

TEST_F(MixedMeshFileTest, EntryTwoTellsInsertedFromUninsertedComplexes) {
  MixedCube cube;
  KernelMesh::WriteMixedMeshFile2(*cube.k, PathOf("m.mesh").c_str());
  const GammaMesh g = ReadGammaFile(PathOf("m.mesh"));
  // No plain tetrahedra: the only tetrahedron written is complex 4.
  EXPECT_EQ(g.Of(GammaKind::kTetrahedra).vertices, cube.tetra);
  // Tag 2 marks an uninserted complex and tag 1 an inserted one, whatever its kind.
  EXPECT_EQ(g.Of(GammaKind::kTetrahedra).refs, std::vector<int>{2});
  EXPECT_EQ(g.Of(GammaKind::kPyramids).vertices, cube.pyramid);
  EXPECT_EQ(g.Of(GammaKind::kPyramids).refs, std::vector<int>{2});
  EXPECT_EQ(g.Of(GammaKind::kHexahedra).refs, std::vector<int>{1});
  EXPECT_EQ(g.Of(GammaKind::kPrisms).Count(), 0);  // deleted
}

TEST_F(MixedMeshFileTest, EntryThreeWritesEveryTetrahedronTaggedWithItsComplex) {
  MixedCube cube;
  KernelMesh::WriteMixedMeshFile3(*cube.k, PathOf("m.meshb").c_str());
  const GammaMesh g = ReadGammaFile(PathOf("m.meshb"));
  EXPECT_EQ(g.Of(GammaKind::kTetrahedra).vertices,
            std::vector<int>(cube.k->mesh.tetraVertices, cube.k->mesh.tetraVertices + 20));
  // The first four carry the id of complex 1, which they are attached to; tetrahedron 5 has no
  // complex and gets 0.
  EXPECT_EQ(g.Of(GammaKind::kTetrahedra).refs, (std::vector<int>{1, 1, 1, 1, 0}));
  // Complexes appear here only through the tags, not as elements of their own.
  EXPECT_EQ(g.Of(GammaKind::kPyramids).Count() + g.Of(GammaKind::kPrisms).Count() +
                g.Of(GammaKind::kHexahedra).Count(),
            0);
}

TEST_F(MixedMeshFileTest, KindTagsOffTagComplexesWithTheirIds) {
  MixedCube cube;
  KernelMesh::WriteMixedMeshFile(*cube.k, PathOf("m.meshb").c_str(), 1, 1, 1, 0, 0, 0, 0.0);
  const GammaMesh g = ReadGammaFile(PathOf("m.meshb"));
  EXPECT_EQ(g.Of(GammaKind::kTriangles).Count(), 0);
  // The plain tetrahedron first, then tetrahedron complex 4.
  std::vector<int> tetras = Ids(cube.k->mesh.tetraVertices, 4, 5);
  // The order matters to the comparison, because both sources share the tetrahedron section of the
  // file.
  tetras.insert(tetras.end(), cube.tetra.begin(), cube.tetra.end());
  EXPECT_EQ(g.Of(GammaKind::kTetrahedra).vertices, tetras);
  EXPECT_EQ(g.Of(GammaKind::kTetrahedra).refs, (std::vector<int>{0, 4}));
  EXPECT_EQ(g.Of(GammaKind::kPyramids).refs, std::vector<int>{2});
  // This is the complex id; the first entry point tags the same hexahedron with 4, from its kind.
  EXPECT_EQ(g.Of(GammaKind::kHexahedra).refs, std::vector<int>{1});
}

TEST_F(MixedMeshFileTest, QualityThresholdTagsPlainTetrahedraAndFillsTheCaches) {
  MixedCube cube;
  Kernel& k = *cube.k;
  // Measures are chosen before any quality is asked for, since the cached values come from them.
  KernelMesh::UseDefaultMeasures(k);
  ASSERT_EQ(KernelMesh::ResetTetraVolumeCache(k), 0);
  ASSERT_EQ(KernelMesh::ResetTetraQualityCache(k), 0);
  // Domain 1 is infinite: tetrahedron 2 there is tagged 0 whatever its quality.
  const int d1 = TopoModel::NewTopoDomain(k, nullptr, nullptr, false, false, false);
  TopoModel::Domain(k, d1)->flags[kDomainInfinite] = 1;
  k.mesh.tetraDomains = Allocator::AllocZeroed<int>(k.mesh.tetraCapacity);
  // Labels are indexed from 0, so slot 1 is tetrahedron 2. The others keep label 0, no domain.
  k.mesh.tetraDomains[1] = d1;

  // The central tetrahedron 1 is regular, the corner ones are not.
  const double central = KernelMesh::CachedTetraQualityFromVertices(k, 1);
  // By the symmetry of the cube, tetrahedra 2 to 5 have the same shape, so one corner value stands
  // for all four.
  const double corner = KernelMesh::CachedTetraQualityFromVertices(k, 3);
  ASSERT_GT(central, corner);
  // Forgets the two qualities just computed, so that the values found after the export must come
  // from the export.
  KernelMesh::ResetTetraQualityCache(k);
  // Midway between the two qualities, so the central tetrahedron lies above it and the corner ones
  // below, clear of rounding.
  const double threshold = (central + corner) / 2;
  // Tetrahedra alone, so that every tetrahedron is written.
  KernelMesh::WriteMixedMeshFile(k, PathOf("q.meshb").c_str(), 1, 0, 1, 0, 0, 1, threshold);
  const GammaMesh g = ReadGammaFile(PathOf("q.meshb"));
  // Above the threshold gives 7 and below gives 5. Tetrahedron 2 would get 5 by its shape, but its
  // infinite domain makes it 0.
  EXPECT_EQ(g.Of(GammaKind::kTetrahedra).refs, (std::vector<int>{7, 0, 5, 5, 5}));
  // Tetrahedron 2 is included: its quality is computed even though its tag does not show it.
  for (int t = 1; t <= 5; ++t) {
    EXPECT_NE(k.mesh.tetraQualities[t - 1], kQualityNotComputed) << t;
    EXPECT_NE(k.mesh.tetraVolumes[t - 1], kVolumeNotComputed) << t;
  }
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::kernel::testing
