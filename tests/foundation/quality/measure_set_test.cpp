// Installing measure sets, the per-tetrahedron caches and the checked volume.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "foundation/quality/element_quality_functions.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "quality_fixture.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel::test {
namespace {

using Installer = void (*)(Kernel&);

// One row of the installer table: the options a kernel gets before an installer runs, and the
// function each slot must then hold. The slots are compared as plain function pointers, so a row
// states which function is chosen and nothing about the values it returns.
struct InstallCase {
  const char* name;
  Installer install;
  int metricSize;
  int mixedElements;
  TetraVolumeFunction volume;
  TetraQualityFunction tetra;
  ElementQualityFunction pyramid, prism, hex;
};

TEST(MeasureSetInstallers, SlotsByInstallerAndKernelOptions) {
  namespace K = KernelMesh;
  // The rows cover the points where the choice branches. UseMetricQualityMeasure looks at the
  // metric size alone here, while UseMetricMeasures at size 6 also looks at mixedElements: 1
  // selects the Mixed functions, 0 the Anisotropic ones. At size 1 the two differ as well: the
  // first installs TetraQualityMetricIsotropic, the second the plain TetraQualityIsotropic.
  const InstallCase cases[] = {
      {"default", K::UseDefaultMeasures, 1, 0, K::TetraVolume, K::TetraQualityIsotropic, K::PyramidQualityIsotropic,
       K::PrismQualityIsotropic, K::HexQualityIsotropic},
      {"default ignores the metric", K::UseDefaultMeasures, 6, 1, K::TetraVolume, K::TetraQualityIsotropic,
       K::PyramidQualityIsotropic, K::PrismQualityIsotropic, K::HexQualityIsotropic},
      {"alternate", K::UseAlternateQualityMeasures, 1, 0, K::TetraVolume, K::TetraQualityAlternate,
       K::PyramidQualityIsotropic, K::PrismQualityIsotropic, K::HexQualityIsotropic},
      {"checked volume", K::UseCheckedVolumeMeasures, 1, 0, K::CheckedTetraVolume, K::TetraQualityIsotropic,
       K::PyramidQualityIsotropic, K::PrismQualityIsotropic, K::HexQualityIsotropic},
      {"metric quality, isotropic", K::UseMetricQualityMeasure, 1, 0, K::TetraVolume,
       K::TetraQualityMetricIsotropic, K::PyramidQualityIsotropic, K::PrismQualityIsotropic, K::HexQualityIsotropic},
      {"metric quality, anisotropic", K::UseMetricQualityMeasure, 6, 1, K::TetraVolume, K::TetraQualityAnisotropic,
       K::PyramidQualityAnisotropic, K::PrismQualityAnisotropic, K::HexQualityAnisotropic},
      {"metric, isotropic", K::UseMetricMeasures, 1, 1, K::TetraVolume, K::TetraQualityIsotropic,
       K::PyramidQualityIsotropic, K::PrismQualityIsotropic, K::HexQualityIsotropic},
      {"metric, anisotropic, mixed elements", K::UseMetricMeasures, 6, 1, K::TetraVolume, K::TetraQualityMixed,
       K::PyramidQualityMixed, K::PrismQualityMixed, K::HexQualityMixed},
      {"metric, anisotropic, tetrahedra only", K::UseMetricMeasures, 6, 0, K::TetraVolume,
       K::TetraQualityAnisotropic, K::PyramidQualityAnisotropic, K::PrismQualityAnisotropic,
       K::HexQualityAnisotropic},
  };
  for (const InstallCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh kernel per row keeps a slot filled by an earlier installer from satisfying a later
    // expectation.
    ElementKernel ek(c.metricSize);
    // The options must be in place before the installer runs, because it picks the functions from
    // them at that moment.
    ek.mesh().options.mixedElements = c.mixedElements;
    c.install(ek.k());
    const MeasureFunctionSet& s = ek.k().measures;
    EXPECT_EQ(s.volume, c.volume);
    EXPECT_EQ(s.tetraQuality, c.tetra);
    EXPECT_EQ(s.pyramidQuality, c.pyramid);
    EXPECT_EQ(s.prismQuality, c.prism);
    EXPECT_EQ(s.hexQuality, c.hex);
    // The intersection slot is not a column of the table: the same function is expected whatever
    // the installer, metric size or element mix.
    EXPECT_EQ(s.intersection, &VertexSizeRecord::IntersectAlongAxes);
  }
}

TEST(MeasureSetInstallers, PropagationByMode) {
  struct Case {
    int mode;
    SizePropagationFunction expected;
  };
  // Modes 0 and 1 have functions of their own; 2 and 7 must give the same one, so 7 checks that a
  // larger mode number falls back to the isotropic variant.
  const Case cases[] = {{0, VertexSizeRecord::PropagateInAllDirections},
                        {1, VertexSizeRecord::PropagateInDirection},
                        {2, VertexSizeRecord::PropagateTowardIsotropic},
                        {7, VertexSizeRecord::PropagateTowardIsotropic}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Propagation depends on the mode and not on the installer, so each of the four modes is tried
    // with all five installers, 20 kernels in total.
    for (Installer install : {KernelMesh::UseDefaultMeasures, KernelMesh::UseAlternateQualityMeasures,
                              KernelMesh::UseCheckedVolumeMeasures, KernelMesh::UseMetricQualityMeasure,
                              KernelMesh::UseMetricMeasures}) {
      ElementKernel ek(1);
      ek.mesh().options.metricPropagation = c.mode;
      install(ek.k());
      EXPECT_EQ(ek.k().measures.propagation, c.expected);
    }
  }
}

// Three tetrahedra over the vertices of a cube corner region, the caches in place.
class MeasureCaches : public ::testing::Test {
 protected:
  // The volume measure is the determinant of the edge vectors, six times the geometric volume, so
  // the three tetrahedra measure 1, 2 and 2. They all use v_[3], which lets one vertex move make
  // every cached value stale. The default set is installed last and is the baseline that later
  // installs are compared with.
  void SetUp() override {
    v_ = ek_.Add({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}, {{1, 1, 1}}, {{2, 0, 0}}});
    t_[0] = ek_.AddTetra(v_[0], v_[1], v_[2], v_[3]);
    t_[1] = ek_.AddTetra(v_[1], v_[2], v_[3], v_[4]);
    t_[2] = ek_.AddTetra(v_[0], v_[5], v_[2], v_[3]);
    ek_.RequestMeasureCaches();
    KernelMesh::UseDefaultMeasures(ek_.k());
  }
  // One call per tetrahedron is enough for both caches: the quality needs the volume, and the
  // cached read stores that too.
  void FillCaches() {
    for (int t : t_) KernelMesh::CachedTetraQualityFromVertices(ek_.k(), t);
  }
  // Not the negation of NoneCached: a partly filled cache fails both, so a reset that misses one
  // tetrahedron or one of the two arrays is caught.
  bool AllCached() const {
    const MeshStore& m = ek_.k().mesh;
    for (int t : t_)
      if (m.tetraVolumes[t - 1] == kVolumeNotComputed || m.tetraQualities[t - 1] == kQualityNotComputed) return false;
    return true;
  }
  bool NoneCached() const {
    const MeshStore& m = ek_.k().mesh;
    for (int t : t_)
      if (m.tetraVolumes[t - 1] != kVolumeNotComputed || m.tetraQualities[t - 1] != kQualityNotComputed) return false;
    return true;
  }
  // Ids start at 1 and each vertex has three doubles, so vertex 4 begins at index 9. Writing
  // through this pointer moves the vertex without invalidating anything, which the stale-cache
  // tests rely on.
  double* Coordinates(int v) { return ek_.mesh().coordinates + 3 * (v - 1); }

  ElementKernel ek_{1};
  std::vector<int> v_;
  int t_[3] = {0, 0, 0};
};

TEST_F(MeasureCaches, ReinstallingTheSameSetKeepsTheCaches) {
  FillCaches();
  ASSERT_TRUE(AllCached());
  // Installing functions equal to the current ones must not count as a change, or a repeated
  // install would throw away valid values.
  KernelMesh::UseDefaultMeasures(ek_.k());
  EXPECT_TRUE(AllCached());
  EXPECT_MESH_VALID(ek_.k());
}

TEST_F(MeasureCaches, SwitchingSetsResetsEveryCachedMeasure) {
  struct Case {
    const char* name;
    Installer next;
  };
  const Case cases[] = {{"checked volume (volume and quality change)", KernelMesh::UseCheckedVolumeMeasures},
                        {"alternate quality (volume unchanged)", KernelMesh::UseAlternateQualityMeasures}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left another set installed, so the default is restored first; otherwise
    // the switch below would not start from the same functions.
    KernelMesh::UseDefaultMeasures(ek_.k());
    FillCaches();
    ASSERT_TRUE(AllCached());
    c.next(ek_.k());
    // Both arrays must be empty even for the alternate set, which replaces the tetrahedron quality
    // and keeps the volume function.
    EXPECT_TRUE(NoneCached());
  }
}

TEST_F(MeasureCaches, ChangedVolumeFunctionAloneResetsCaches) {
  FillCaches();
  // The four quality functions passed are those of the default set, so the volume function is the
  // single difference. The qualities have to go as well, since they were computed from the old
  // volume.
  KernelMesh::SetMeasureFunctions(ek_.k(), KernelMesh::CheckedTetraVolume, KernelMesh::TetraQualityIsotropic,
                                  KernelMesh::PyramidQualityIsotropic, KernelMesh::PrismQualityIsotropic,
                                  KernelMesh::HexQualityIsotropic);
  EXPECT_TRUE(NoneCached());
}

// A freed slot below the count is reset along with the live ones.
TEST_F(MeasureCaches, FreeSlotsAreResetToo) {
  FillCaches();
  // A first vertex of 0 marks the slot as free while the tetrahedron count stays as it was.
  ek_.mesh().tetraVertices[4 * (t_[1] - 1)] = 0;
  // The geometry gives 2 for this tetrahedron, so 123 is a recognisable leftover that the reset
  // has to overwrite.
  ek_.mesh().tetraVolumes[t_[1] - 1] = 123.0;
  KernelMesh::UseAlternateQualityMeasures(ek_.k());
  EXPECT_EQ(ek_.mesh().tetraVolumes[t_[1] - 1], kVolumeNotComputed);
}

TEST_F(MeasureCaches, CachedReadsComputeOnceUntilInvalidated) {
  const int t = t_[0];
  const double volume = KernelMesh::CachedTetraMeasure(ek_.k(), t);
  // The determinant of the three unit edges is 1, where the geometric volume would be 1/6.
  EXPECT_DOUBLE_EQ(volume, 1.0);
  EXPECT_DOUBLE_EQ(ek_.mesh().tetraVolumes[t - 1], 1.0);
  const double quality = KernelMesh::CachedTetraQualityFromVertices(ek_.k(), t);
  EXPECT_DOUBLE_EQ(ek_.mesh().tetraQualities[t - 1], quality);
  EXPECT_GT(quality, 0.0);

  // Moving a vertex behind the caches' back: the cached values stand, the uncached
  // measure sees the move.
  Coordinates(v_[3])[2] = 2.0;
  EXPECT_DOUBLE_EQ(KernelMesh::CachedTetraMeasure(ek_.k(), t), 1.0);
  EXPECT_DOUBLE_EQ(KernelMesh::CachedTetraQualityFromVertices(ek_.k(), t), quality);
  // With the apex raised from z = 1 to z = 2 the determinant is 2, while the cached reads above
  // still return the old values.
  EXPECT_DOUBLE_EQ(KernelMesh::TetraMeasure(ek_.k(), t), 2.0);

  KernelMesh::InvalidateTetra(ek_.k(), t);
  EXPECT_EQ(ek_.mesh().tetraVolumes[t - 1], kVolumeNotComputed);
  EXPECT_EQ(ek_.mesh().tetraQualities[t - 1], kQualityNotComputed);
  // After the invalidation the next read computes from the moved vertex and gets 2 instead of 1.
  EXPECT_DOUBLE_EQ(KernelMesh::CachedTetraMeasure(ek_.k(), t), 2.0);
  EXPECT_NE(KernelMesh::CachedTetraQualityFromVertices(ek_.k(), t), quality);
}

// The shared validator sees a cache left stale by a move that skipped the invalidation.
TEST_F(MeasureCaches, ValidatorFlagsStaleCachedVolumes) {
  FillCaches();
  EXPECT_MESH_VALID(ek_.k());
  Coordinates(v_[3])[2] = 2.0;  // vertex 4 belongs to all three tetrahedra
  // The move changes the measures from 1, 2, 2 to 2, 3, 4, so each stored volume disagrees with
  // its geometry and gives one problem.
  EXPECT_EQ(::kyt::test::ValidateMesh(ek_.k()).problems.size(), 3u);
  // Clearing the entries is enough to make the mesh valid again: an uncomputed value is accepted,
  // and nothing is refilled before the check.
  for (int t : t_) KernelMesh::InvalidateTetra(ek_.k(), t);
  EXPECT_MESH_VALID(ek_.k());
  // Qualities lie in [-1, 1], so 1.5 cannot be a computed one.
  ek_.mesh().tetraQualities[t_[0] - 1] = 1.5;
  EXPECT_FALSE(::kyt::test::ValidateMesh(ek_.k()).ok());
}

TEST_F(MeasureCaches, WithoutCachesNothingIsStored) {
  // With both arrays released the cached reads still work but compute on each call, so the move
  // below shows up without an invalidation.
  KernelMesh::FreeTetraVolumeCache(ek_.k());
  KernelMesh::FreeTetraQualityCache(ek_.k());
  const double q = KernelMesh::CachedTetraQualityFromVertices(ek_.k(), t_[0]);
  EXPECT_DOUBLE_EQ(KernelMesh::CachedTetraMeasure(ek_.k(), t_[0]), 1.0);
  Coordinates(v_[3])[2] = 2.0;
  EXPECT_DOUBLE_EQ(KernelMesh::CachedTetraMeasure(ek_.k(), t_[0]), 2.0);
  EXPECT_NE(KernelMesh::CachedTetraQualityFromVertices(ek_.k(), t_[0]), q);
}

// InvalidateTetra resets every cache of one tetrahedron (the face cache only with
// InvalidateTetra) and leaves its neighbours alone.
TEST_F(MeasureCaches, InvalidationResetsOneTetrahedron) {
  ASSERT_EQ(KernelMesh::BuildTetraCircumsphereCache(ek_.k()), 0);
  ASSERT_EQ(KernelMesh::RequestTetraFaceCache(ek_.k()), 0);
  MeshStore& m = ek_.mesh();
  // Three tetrahedra with four faces each make 12 entries. The planted 5 differs from the reset
  // value -1, so it shows which entries were touched.
  for (int i = 0; i < 12; ++i) m.tetraFaceTriangles[i] = 5;
  FillCaches();
  // The middle tetrahedron is chosen so that a reset running over in either direction would hit a
  // neighbour.
  const int t = t_[1];

  KernelMesh::InvalidateTetraCaches(ek_.k(), t);
  EXPECT_EQ(m.tetraVolumes[t - 1], kVolumeNotComputed);
  EXPECT_EQ(m.tetraQualities[t - 1], kQualityNotComputed);
  EXPECT_EQ(m.circumradii2[t - 1], kRadiusNotComputed);
  for (int a = 0; a < 3; ++a) EXPECT_EQ(TetraCircumcentre(m, t)[a], 0.0);
  EXPECT_EQ(TetraFaceTriangles(m, t)[0], 5);

  KernelMesh::InvalidateTetra(ek_.k(), t);
  for (int f = 0; f < 4; ++f) EXPECT_EQ(TetraFaceTriangles(m, t)[f], -1);
  for (int other : {t_[0], t_[2]}) {
    EXPECT_NE(m.tetraVolumes[other - 1], kVolumeNotComputed);
    EXPECT_NE(m.circumradii2[other - 1], kRadiusNotComputed);
    EXPECT_EQ(TetraFaceTriangles(m, other)[0], 5);
  }
  // A new tetrahedron starts uncomputed.
  const int fresh = ek_.AddTetra(v_[0], v_[1], v_[2], v_[4]);
  // The store is reached through the reference m, so the arrays are looked up again after the new
  // tetrahedron was added.
  EXPECT_EQ(m.tetraVolumes[fresh - 1], kVolumeNotComputed);
  EXPECT_EQ(m.tetraQualities[fresh - 1], kQualityNotComputed);
  EXPECT_MESH_VALID(ek_.k());
}

TEST(CheckedVolume, ZeroForUnresolvablePositiveElements) {
  struct Case {
    const char* name;
    int enforce;
    double scale;    // of the regular tetrahedron
    bool mirrored;
    bool expectZero;
  };
  const double r = 1e-3;
  // The regular tetrahedron has unit edges, so the scale is the edge length: 0.1 is well above the
  // resolution of 0.001, and 0.0005 is below it. Zero is expected just when the option is on and
  // the small element is positive; an inverted one must keep its negative volume so that it is
  // still recognised as inverted.
  const Case cases[] = {
      {"resolvable", 1, 100 * r, false, false},
      {"below the resolution", 1, 0.5 * r, false, true},
      {"below the resolution, not enforced", 0, 0.5 * r, false, false},
      {"inverted small element keeps its volume", 1, 0.5 * r, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ElementKernel ek(1);
    ek.mesh().options.numericalResolution = r;
    ek.mesh().options.enforceNumericalResolution = c.enforce;
    Points p = Move(RegularTetra(), {0, 0, 1}, 0.0, {0, 0, 0}, c.scale);
    if (c.mirrored) p = Mirror(p);
    const std::vector<int> v = ek.Add(p);
    const double plain = KernelMesh::TetraVolume(ek.k(), v[0], v[1], v[2], v[3]);
    const double checked = KernelMesh::CheckedTetraVolume(ek.k(), v[0], v[1], v[2], v[3]);
    // The comparison is exact: the checked measure returns either 0 or the plain value unchanged,
    // never a rounded or clamped one.
    EXPECT_EQ(checked, c.expectZero ? 0.0 : plain);
  }
}

// Regression: on the plane z = x + y with coordinates of 1e7 (the kernel's scale), four
// exactly coplanar points gave a rounding residue of either sign as their volume, so the
// recovery operators (checked measure) and the regular fill's front swaps (plain measure)
// built flat tetrahedra that passed every volume floor. Both measures read them as 0, and
// so does the plain measure taken with the quality.
TEST(CheckedVolume, ExactlyCoplanarPointsAtKernelScaleMeasureZero) {
  ElementKernel ek(1);
  int residues = 0;
  for (int i = 0; i < 40; ++i) {
    const double base = 10000019.0 + 7919.0 * i;
    Points p;
    // The offsets are multiples of 1/8 and the sums stay below 2^26, so x, y and x + y are exact
    // doubles. The points are therefore truly coplanar, and a nonzero volume can come from the
    // rounding in the determinant alone.
    const std::array<double, 2> offsets[] = {
        {0.0, 0.0}, {1047293.125 + i, 3.375}, {7.5, 1303639.25 - i}, {999917.625, 999893.875 + 3 * i}};
    for (const std::array<double, 2>& d : offsets) {
      const double x = base + d[0], y = 3 * base + d[1];
      p.push_back({x, y, x + y});
    }
    const std::vector<int> v = ek.Add(p);
    // Counts how often the plain formula misses zero; the check after the loop needs at least one
    // such case, or the zeros expected below would prove little.
    residues += OrientedVolume(p[0].data(), p[1].data(), p[2].data(), p[3].data()) != 0.0;
    EXPECT_EQ(KernelMesh::TetraVolume(ek.k(), v[0], v[1], v[2], v[3]), 0.0) << i;
    EXPECT_EQ(KernelMesh::CheckedTetraVolume(ek.k(), v[0], v[1], v[2], v[3]), 0.0) << i;
    // Starts at a nonzero value so that the expected 0 must have been written by the call.
    double quality = 1.0;
    EXPECT_EQ(KernelMesh::TetraVolumeAndQualityIsotropic(ek.k(), v[0], v[1], v[2], v[3], &quality), 0.0) << i;
    EXPECT_EQ(quality, 0.0) << i;
    // Lifted off the plane by one unit, the fourth point gives a positive or negative
    // volume of the plain sign wherever that sign is certain.
    Points lifted = p;
    lifted[3][2] += 1.0;
    const std::vector<int> w = ek.Add(lifted);
    const double plain = OrientedVolume(lifted[0].data(), lifted[1].data(), lifted[2].data(), lifted[3].data());
    const double measured = KernelMesh::TetraVolume(ek.k(), w[0], w[1], w[2], w[3]);
    const double checked = KernelMesh::CheckedTetraVolume(ek.k(), w[0], w[1], w[2], w[3]);
    EXPECT_NE(checked, 0.0) << i;
    EXPECT_EQ(checked, measured) << i;
    // Magnitudes are compared because the rounded formula may carry the wrong sign where its error
    // bound exceeds the value.
    EXPECT_EQ(std::fabs(checked), std::fabs(plain)) << i;
  }
  EXPECT_GT(residues, 0) << "the fixture must show a rounding residue";
}

TEST(CheckedVolume, UsesCheckedVolumeNeedsTheOptionAndTheFunction) {
  struct Case {
    int enforce;
    Installer install;
    bool expected;
  };
  // Neither condition suffices alone: the checked function without the option, and the option with
  // the default volume function, both give false.
  const Case cases[] = {{1, KernelMesh::UseCheckedVolumeMeasures, true},
                        {0, KernelMesh::UseCheckedVolumeMeasures, false},
                        {1, KernelMesh::UseDefaultMeasures, false}};
  for (const Case& c : cases) {
    ElementKernel ek(1);
    ek.mesh().options.enforceNumericalResolution = c.enforce;
    c.install(ek.k());
    EXPECT_EQ(KernelMesh::UsesCheckedVolume(ek.k()), c.expected);
  }
}

}  // namespace
}  // namespace kyt::kernel::test
