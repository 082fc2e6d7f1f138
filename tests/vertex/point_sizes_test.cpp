// The size of a new point from the sizes around it, in isotropic and anisotropic kernels.
#include <cmath>
#include <limits>
#include <random>

#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/metric/flagged_size_record.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "point_size_fixture.hpp"
#include "vertex/point_sizes.hpp"

namespace kyt::kernel::point_size_test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The unit tetrahedron (vertices 1..4) and, as vertex 5, a point outside it at
// (0.5, 0.5, 0.5), all with the isotropic size h, version 6, no size bounds.
struct IsoKernel {
  std::unique_ptr<Kernel> k = QuietKernel();
  explicit IsoKernel(double h = 1.0) {
    test::BuildSingleTetra(*k);
    test::AddVertex(*k, 0.5, 0.5, 0.5);
    PrepareForSizes(*k, 1);
    for (int v = 1; v <= 5; ++v) k->mesh.metric[v - 1] = h;
    k->params.version.Set(6);
  }
  Kernel& operator*() { return *k; }
};

struct SizeResult {
  int rc;
  double size;
  int tetra;
};

SizeResult Size(Kernel& k, const double* p, int start = 0, double g = 0.0, const int* extra = nullptr,
                int count = 0) {
  FlaggedSizeRecord out{};
  out.record.tensor[0] = -99.0;
  out.flags = 0xff;
  int t = start;
  const int rc = KernelMesh::ComputePointSize(k, p, &out, extra, count, &t, g);
  EXPECT_EQ(out.flags, 0xfe) << "bit 0 cleared, the other bits kept";
  return {rc, out.record.tensor[0], t};
}

const double kInside[3] = {0.1, 0.1, 0.1};

TEST(ComputePointSize, IsotropicTable) {
  {
    IsoKernel k(0.7);
    const SizeResult r = Size(*k, kInside);
    EXPECT_EQ(r.rc, 0);
    EXPECT_DOUBLE_EQ(r.size, 0.7) << "gradation 0 over equal sizes";
    EXPECT_EQ(r.tetra, 1) << "the located tetrahedron is written back";
  }
  {
    IsoKernel k;
    (*k).mesh.options.volumeGradationLog = std::log(1.5);
    const double d = std::sqrt(3 * 0.01);  // to vertex 1, the nearest
    EXPECT_DOUBLE_EQ(Size(*k, kInside, 0, kInf).size, 1.0 + std::log(1.5) * d) << "+inf takes ln VolumeGradation";
    EXPECT_DOUBLE_EQ(Size(*k, kInside, 0, 0.25).size, 1.0 + 0.25 * d);
  }
  {
    IsoKernel k;
    (*k).mesh.options.volumeMinSize = 0.3;
    (*k).mesh.options.volumeMaxSize = 4.0;
    TopoModel::CreateBoxTopology(*k);
    (*k).mesh.tetraDomains = Allocator::AllocZeroed<int>((*k).mesh.tetraCapacity);
    (*k).mesh.tetraDomains[0] = (*k).topology.infiniteDomain;
    const SizeResult r = Size(*k, kInside);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.size, 0.3) << "an infinite domain gets the minimum size";
  }
  {
    IsoKernel k;
    (*k).mesh.options.volumeMinSize = 0.3;
    const SizeResult r = Size(*k, kInside, 9);
    EXPECT_EQ(r.rc, -1) << "a start that is not a live tetrahedron";
    EXPECT_EQ(r.size, 0.3);
    EXPECT_EQ(r.tetra, 9);
  }
  {
    // Minimum at or above a positive maximum: no location (the start would fail) and no
    // version read (it is unset).
    IsoKernel k;
    (*k).mesh.options.volumeMinSize = 2.0;
    (*k).mesh.options.volumeMaxSize = 1.5;
    (*k).params.version.Unset();
    const SizeResult r = Size(*k, kInside, 9);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.size, 2.0);
    EXPECT_EQ(r.tetra, 9);
  }
}

TEST(ComputePointSize, KernelWithoutTetrahedraGivesTheMinimum) {
  auto k = QuietKernel();
  test::AddVertex(*k, 0, 0, 0);
  ASSERT_EQ(KernelMesh::ReserveTetrahedra(*k, 4), 0);
  PrepareForSizes(*k, 1);
  k->mesh.options.volumeMinSize = 0.25;
  const SizeResult r = Size(*k, kInside);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.size, 0.25);
  EXPECT_EQ(r.tetra, 0);
}

TEST(ComputePointSize, VersionBoundsTheSizeBelowSix) {
  struct Row {
    int version;
    double h, mn, mx, expected;
  };
  const Row rows[] = {
      {5, 1.0, 2.0, 10.0, 2.0}, {6, 1.0, 2.0, 10.0, 1.0}, {5, 1.0, 0.0, 0.5, 0.5},
      {6, 1.0, 0.0, 0.5, 1.0},  {5, 1.0, 0.5, 3.0, 1.0},
  };
  for (const Row& row : rows) {
    IsoKernel k(row.h);
    (*k).params.version.Set(row.version);
    (*k).mesh.options.volumeMinSize = row.mn;
    (*k).mesh.options.volumeMaxSize = row.mx;
    EXPECT_DOUBLE_EQ(Size(*k, kInside).size, row.expected) << row.version << " " << row.mn << " " << row.mx;
  }
  {
    // Sizes that cannot all be met (1 at the tetrahedron, 0.2 at the extra vertex 5): the
    // bound applies to the size of the steepened gradation as to any other.
    IsoKernel k;
    (*k).mesh.metric[4] = 0.2;
    const double p[3] = {0.2, 0.2, 0.2};
    const int five[1] = {5};
    const double steep = Size(*k, p, 0, 0.0, five, 1).size;
    ASSERT_GT(steep, 0.2);
    ASSERT_LT(steep, 1.0);
    (*k).params.version.Set(5);
    const Row bounded[] = {
        {5, 0.0, 2.0 * steep, 0.0, 2.0 * steep},
        {5, 0.0, 0.0, 0.5 * steep, 0.5 * steep},
        {5, 0.0, 0.5 * steep, 2.0 * steep, steep},
        {5, 0.0, 0.0, 0.0, steep},
    };
    for (const Row& row : bounded) {
      (*k).mesh.options.volumeMinSize = row.mn;
      (*k).mesh.options.volumeMaxSize = row.mx;
      EXPECT_DOUBLE_EQ(Size(*k, p, 0, 0.0, five, 1).size, row.expected) << row.mn << " " << row.mx;
    }
  }
  IsoKernel k;
  (*k).params.version.Unset();
  FlaggedSizeRecord out{};
  out.record.tensor[0] = -99.0;
  int t = 0;
  try {
    KernelMesh::ComputePointSize(*k, kInside, &out, nullptr, 0, &t, 0.0);
    ADD_FAILURE() << "no exception";
  } catch (const KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for version"), std::string::npos) << e.what();
  }
  EXPECT_EQ(out.record.tensor[0], -99.0) << "nothing written";
}

TEST(ComputePointSize, ExtraVerticesAndNullArguments) {
  IsoKernel k;
  (*k).mesh.metric[4] = 0.2;  // the extra vertex 5 is finer
  const double p[3] = {0.2, 0.2, 0.2};
  const double plain = Size(*k, p).size;
  EXPECT_DOUBLE_EQ(plain, 1.0);
  const int five[1] = {5};
  const double withFive = Size(*k, p, 0, 0.0, five, 1).size;
  EXPECT_LT(withFive, plain);
  // Sizes 1 at distances d_u, 0.2 at d_5: lo > hi, so g' = max |h_u - h_w| / (d_u + d_w)
  // over the pairs, and the size is the least h_u + g' d_u.
  const double d5 = std::sqrt(3 * 0.09), d1 = std::sqrt(3 * 0.04);
  const double dFar = std::sqrt(0.64 + 0.04 + 0.04);
  const double slope = 0.8 / (std::min(d1, dFar) + d5);
  EXPECT_NEAR(withFive, std::min(0.2 + slope * d5, 1.0 + slope * d1), 1e-12);
  const int repeated[3] = {5, 5, 2};  // 2 is a tetrahedron vertex: listed once
  EXPECT_DOUBLE_EQ(Size(*k, p, 0, 0.0, repeated, 3).size, withFive);
  const int tetraOnly[2] = {1, 4};
  EXPECT_DOUBLE_EQ(Size(*k, p, 0, 0.0, tetraOnly, 2).size, plain);

  FlaggedSizeRecord out{};
  out.record.tensor[0] = -99.0;
  int t = 0;
  EXPECT_EQ(KernelMesh::ComputePointSize(*k, nullptr, &out, nullptr, 0, &t, 0.0), -1);
  EXPECT_EQ(KernelMesh::ComputePointSize(*k, p, nullptr, nullptr, 0, &t, 0.0), -1);
  EXPECT_EQ(KernelMesh::ComputePointSize(*k, p, &out, nullptr, 0, nullptr, 0.0), -1);
  const int bad[1] = {77};
  EXPECT_EQ(KernelMesh::ComputePointSize(*k, p, &out, bad, 1, &t, 0.0), -1) << "not a vertex";
  EXPECT_EQ(out.record.tensor[0], -99.0);
  EXPECT_EQ(t, 0);
}

// A point already located: the size of the walk's answer, without the walk; a tetrahedron
// that is not live is refused.
TEST(ComputePointSizeIn, GivesTheSizeOfTheLocatedTetrahedron) {
  IsoKernel k;
  (*k).mesh.metric[4] = 0.2;
  (*k).mesh.options.volumeGradationLog = std::log(1.5);
  const int five[1] = {5};
  const double elsewhere[3] = {0.2, 0.3, 0.1};
  for (const double* p : {kInside, elsewhere}) {
    const SizeResult located = Size(*k, p, 0, kInf, five, 1);
    ASSERT_EQ(located.rc, 0);
    FlaggedSizeRecord out{};
    EXPECT_EQ(KernelMesh::ComputePointSizeIn(*k, p, &out, five, 1, located.tetra, kInf), 0);
    EXPECT_EQ(out.record.tensor[0], located.size);
  }
  FlaggedSizeRecord out{};
  out.record.tensor[0] = -99.0;
  EXPECT_EQ(KernelMesh::ComputePointSizeIn(*k, kInside, &out, nullptr, 0, 9, 0.0), -1);
  EXPECT_EQ(KernelMesh::ComputePointSizeIn(*k, kInside, &out, nullptr, 0, 0, 0.0), -1);
  EXPECT_EQ(out.record.tensor[0], -99.0);
}

// Sources kept across look-ups give each exactly what a look-up without them gives: read
// again for the same tetrahedron and extra vertices, gathered afresh for another
// tetrahedron or other extra vertices (whose stale sources would give another size).
TEST(ComputePointSizeIn, KeptSourcesServeOnlyTheirTetrahedronAndExtraVertices) {
  auto k = QuietKernel();
  test::BuildCubeFiveTets(*k);
  PrepareForSizes(*k, 1);
  k->params.version.Set(6);
  k->mesh.options.volumeGradationLog = std::log(1.5);
  // Each step's size comes from a vertex the step before did not list: vertex 3 (an
  // extra), vertex 2 (of the second tetrahedron only), vertex 8 (an extra) and, with no
  // extra vertices, vertex 2 again.
  const double h[8] = {0.5, 0.45, 0.35, 0.5, 0.5, 0.5, 0.5, 0.01};
  for (int v = 1; v <= 8; ++v) k->mesh.metric[v - 1] = h[v - 1];
  auto sizeIn = [&](const double* p, int t, const int* extra, int n, PointSizeSources* kept) {
    FlaggedSizeRecord out{};
    EXPECT_EQ(KernelMesh::ComputePointSizeIn(*k, p, &out, extra, n, t, kInf, kept), 0);
    return out.record.tensor[0];
  };
  const int first[2] = {3, 5}, second[2] = {8, 5};
  struct Step {
    double p[3];
    const int* extra;
    int n;
  };
  const Step steps[] = {
      {{0.3, 0.3, 0.3}, first, 2},      // gathered
      {{0.32, 0.28, 0.31}, first, 2},   // the same tetrahedron and extras: read again
      {{0.8, 0.1, 0.1}, first, 2},      // another tetrahedron
      {{0.8, 0.1, 0.1}, second, 2},     // other extra vertices, as many
      {{0.8, 0.12, 0.1}, nullptr, 0},   // none
  };
  PointSizeSources kept;
  int last = 0;
  const int* lastExtra = nullptr;
  int lastN = 0;
  for (const Step& step : steps) {
    const SizeResult located = Size(*k, step.p);
    ASSERT_EQ(located.rc, 0);
    const double fresh = sizeIn(step.p, located.tetra, step.extra, step.n, nullptr);
    if (last != 0 && (located.tetra != last || step.n != lastN || step.extra != lastExtra)) {
      // What the sources of the last look-up would give here.
      const double stale = sizeIn(step.p, last, lastExtra, lastN, nullptr);
      EXPECT_NE(stale, fresh) << "the case must tell stale sources from fresh ones";
    }
    EXPECT_EQ(sizeIn(step.p, located.tetra, step.extra, step.n, &kept), fresh) << step.p[0] << " " << step.n;
    EXPECT_EQ(kept.tetra, located.tetra);
    last = located.tetra;
    lastExtra = step.extra;
    lastN = step.n;
  }
  EXPECT_NE(Size(*k, steps[0].p).tetra, Size(*k, steps[2].p).tetra);
}

// The unit tetrahedron and vertex 5 as in IsoKernel, with anisotropic size records, the
// kernel's size functions installed and version 6.
struct AnisoKernel {
  std::unique_ptr<Kernel> k = QuietKernel();
  AnisoKernel() {
    test::BuildSingleTetra(*k);
    test::AddVertex(*k, 0.5, 0.5, 0.5);
    PrepareForSizes(*k, 6);
    EXPECT_EQ(KernelMesh::RequestEnrichedMetric(*k), 0);
    EXPECT_NE(k->mesh.sizeRecords, nullptr);
    KernelMesh::UseMetricQualityMeasure(*k);
    k->params.version.Set(6);
  }
  Kernel& operator*() { return *k; }
  VertexSizeRecord* Record(int v) { return &k->mesh.sizeRecords[v - 1]; }
};

void Sizes(VertexSizeRecord* r, double* h) {
  double e[3][3];
  VertexSizeRecord::GetEigenDecomposition(r, e[0], e[1], e[2], &h[0], &h[1], &h[2]);
}

void RandomRecord(std::mt19937& rng, VertexSizeRecord* r) {
  std::normal_distribution<double> n(0.0, 1.0);
  std::uniform_real_distribution<double> size(0.05, 1.0);
  double a[3] = {n(rng), n(rng), n(rng)};
  const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  for (double& x : a) x /= la;
  // b: any unit vector orthogonal to a; c = a x b.
  double b[3] = {-a[1], a[0], 0.0};
  if (std::fabs(a[2]) > 0.9) b[0] = 1.0, b[1] = 0.0, b[2] = -a[0] / a[2];
  const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  for (double& x : b) x /= lb;
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  VertexSizeRecord::SetEigenSystem(r, a, b, c, size(rng), size(rng), size(rng));
}

TEST(ComputePointSize, AnisotropicMinimumAboveMaximumAndFailedLocation) {
  for (int version : {5, 6}) {
    AnisoKernel k;
    (*k).params.version.Set(version);
    (*k).mesh.options.volumeMinSize = 2.0;
    (*k).mesh.options.volumeMaxSize = 1.0;
    FlaggedSizeRecord out{};
    out.flags = 1;
    int t = 9;
    ASSERT_EQ(KernelMesh::ComputePointSize(*k, kInside, &out, nullptr, 0, &t, 0.0), 0);
    EXPECT_EQ(t, 9);
    EXPECT_EQ(out.flags, 0);
    double h[3];
    Sizes(&out.record, h);
    const double expected = version == 5 ? 1.0 : 2.0;
    for (double x : h) EXPECT_DOUBLE_EQ(x, expected) << "version " << version;
  }
  AnisoKernel k;
  (*k).mesh.options.volumeMinSize = 0.4;
  FlaggedSizeRecord out{};
  int t = 9;
  EXPECT_EQ(KernelMesh::ComputePointSize(*k, kInside, &out, nullptr, 0, &t, 0.0), -1);
  double h[3];
  Sizes(&out.record, h);
  for (double x : h) EXPECT_DOUBLE_EQ(x, 0.4) << "the isotropic record of the minimum";
}

// The fill skips its walks where IsPointSizeFixed holds: it must hold exactly where the
// size functions skip the location (a start that is not live fails otherwise).
TEST(IsPointSizeFixed, ExactlyWhereTheSizeIgnoresThePoint) {
  struct Row {
    double mn, mx;
    bool fixed;
  };
  const Row rows[] = {{2.0, 1.5, true}, {1.5, 1.5, true}, {1.0, 1.5, false},
                      {0.3, 0.0, false}, {0.0, 0.0, false}, {-1.0, -2.0, false}};
  auto check = [&rows](auto& k, const char* kind) {
    for (const Row& row : rows) {
      (*k).mesh.options.volumeMinSize = row.mn;
      (*k).mesh.options.volumeMaxSize = row.mx;
      EXPECT_EQ(KernelMesh::IsPointSizeFixed(*k), row.fixed) << kind << " " << row.mn << " " << row.mx;
      FlaggedSizeRecord out{};
      int t = 9;
      EXPECT_EQ(KernelMesh::ComputePointSize(*k, kInside, &out, nullptr, 0, &t, 0.0), row.fixed ? 0 : -1)
          << kind << " " << row.mn << " " << row.mx;
    }
  };
  IsoKernel iso;
  check(iso, "isotropic");
  AnisoKernel aniso;
  check(aniso, "anisotropic");
}

TEST(ComputePointSize, AnisotropicEqualRecordsAndVersionClamp) {
  AnisoKernel k;
  for (int v = 1; v <= 5; ++v) VertexSizeRecord::SetIsotropicEigenSystem(k.Record(v), 0.5);
  FlaggedSizeRecord out{};
  int t = 0;
  ASSERT_EQ(KernelMesh::ComputePointSize(*k, kInside, &out, nullptr, 0, &t, 0.0), 0);
  EXPECT_EQ(t, 1);
  double h[3];
  Sizes(&out.record, h);
  for (double x : h) EXPECT_NEAR(x, 0.5, 1e-12);
  (*k).params.version.Set(5);
  (*k).mesh.options.volumeMinSize = 0.8;
  ASSERT_EQ(KernelMesh::ComputePointSize(*k, kInside, &out, nullptr, 0, &t, 0.0), 0);
  Sizes(&out.record, h);
  for (double x : h) EXPECT_NEAR(x, 0.8, 1e-12) << "raised to the minimum below version 6";
  (*k).params.version.Unset();
  FlaggedSizeRecord untouched{};
  untouched.record.tensor[0] = -5.0;
  EXPECT_THROW(KernelMesh::ComputePointSize(*k, kInside, &untouched, nullptr, 0, &t, 0.0), KernelException);
  EXPECT_EQ(untouched.record.tensor[0], -5.0);
}

TEST(ComputePointSize, AnisotropicResultFitsEverySourceOrIsTheEleventhCandidate) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> w(0.0, 1.0);
  int fitted = 0, exhausted = 0;
  for (int c = 0; c < 300; ++c) {
    AnisoKernel k;
    for (int v = 1; v <= 5; ++v) RandomRecord(rng, k.Record(v));
    const double g = c % 3 == 0 ? 0.0 : 0.05 + w(rng);
    double p[3] = {w(rng), w(rng), w(rng)};
    const double s = p[0] + p[1] + p[2];
    if (s > 1.0) for (double& x : p) x /= 1.2 * s;
    const int extra[1] = {5};
    FlaggedSizeRecord out{};
    int t = 0;
    ASSERT_EQ(KernelMesh::ComputePointSize(*k, p, &out, extra, 1, &t, g), 0);
    ASSERT_EQ(t, 1);
    // The steepest gradation the refinement can reach; propagating back with it fits
    // whenever some attempt passed, since it only shrinks the sizes further.
    const double gMax = g > 0.0 ? g * std::pow(1.1, 10) : 0.0001 * std::pow(1.1, 9);
    bool fits = true;
    double e[5][3], d[5];
    for (int u = 0; u < 5; ++u) {
      const double* x = (*k).mesh.coordinates + 3 * u;
      for (int a = 0; a < 3; ++a) e[u][a] = p[a] - x[a];
      d[u] = std::sqrt(e[u][0] * e[u][0] + e[u][1] * e[u][1] + e[u][2] * e[u][2]);
      VertexSizeRecord back, r = out.record;
      KernelMesh::PropagateSizeRecord(*k, &r, e[u], d[u], -gMax, &back);
      fits = fits && VertexSizeRecord::IsFinerAlongAxes(&back, k.Record(u + 1)) != 0;
    }
    if (fits) {
      ++fitted;
      continue;
    }
    // No attempt passed: the result is the eleventh candidate, built from the first
    // estimate at the steepest gradation.
    ++exhausted;
    VertexSizeRecord first{}, tmp, a, meet;
    double smallest = 1e30;
    for (int u = 0; u < 5; ++u) {
      KernelMesh::PropagateSizeRecord(*k, k.Record(u + 1), e[u], d[u], g, &tmp);
      if (VertexSizeRecord::GetFirstEigenvalue(&tmp) < smallest) {
        smallest = VertexSizeRecord::GetFirstEigenvalue(&tmp);
        first = tmp;
      }
    }
    a = first;
    for (int u = 0; u < 5; ++u) {
      KernelMesh::PropagateSizeRecord(*k, k.Record(u + 1), e[u], d[u], gMax, &tmp);
      KernelMesh::IntersectSizeRecords(*k, &tmp, &a, &meet);
      a = meet;
    }
    double want[6], got[6];
    VertexSizeRecord::GetMetric(&a, want);
    VertexSizeRecord::GetMetric(&out.record, got);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-9 * (1 + std::fabs(want[i]))) << c;
  }
  EXPECT_GT(fitted, 50);
  EXPECT_GT(exhausted, 0);
}

}  // namespace
}  // namespace kyt::kernel::point_size_test
