// The 3D size constraints of the regular fill: the shape lattices consumed directly (user
// units), and the insertion of a lattice into the five-tetrahedron unit cube with its rules
// for sizes, proximity, failed cavities and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/containers/generator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/point_segment_distance.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/filling/regular_fill_fixtures.hpp"
#include "volume/filling/regular_shape_size_constraints.hpp"

namespace kyt::volume {
namespace {

using kernel::Generator;
using kernel::Kernel;
using ShapeLattice::Point;
namespace KernelMesh = kernel::KernelMesh;

// Checks the 3D size constraints of the regular fill in two layers. The first tests drain shape
// lattices directly and compare them, point for point and in order, with a box lattice recomputed
// here and filtered by the shape. The later tests build a fresh five-tetrahedron cube for each
// case, change its options or stamps, feed a lattice or a stored constraint to the insertion, and
// then inspect vertex counts, metrics, log lines and mesh validity. The setup of a case has to run
// after the cube is prepared and before the insertion, since it overwrites values the preparation
// leaves in the kernel.
std::vector<Point> Drain(Generator<Point> g) {
  std::vector<Point> out;
  // A generator holds no value until it is resumed, so each pass resumes first, tests for the end,
  // and only then reads. An empty lattice is done after the first resume and gives an empty
  // vector.
  for (g.resume(); !g.done(); g.resume()) out.push_back(g.value());
  return out;
}

// Coordinates are packed flat as x, y, z: one point for a sphere, two ends for a cylinder, eight
// corners for a cube. The cube cases leave the radius at its default.
kernel::ConstraintPayload Shape(std::vector<double> points, double radius = 0.0) {
  kernel::ConstraintPayload p;
  p.points = std::move(points);
  p.radius = radius;
  return p;
}

// The box lattice written out: m + (i d / n, j d / n, k d / n), i, j, k from n - 1 down
// to 0, kept when `keep` holds.
std::vector<Point> ExpectedBoxPoints(const Point& m, const Point& M, double h,
                                     const std::function<bool(const Point&)>& keep) {
  const Point d = {M[0] - m[0], M[1] - m[1], M[2] - m[2]};
  // The division count comes from the diagonal, not from a side, and the cast truncates: a unit
  // cube at 0.25 gives 1.732 / 0.25 = 6.93, so n = 6. The same n serves all three axes, so the
  // spacing differs per axis in a box that is not a cube.
  const int n = static_cast<int>(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / h);
  std::vector<Point> out;
  // With n = 0 the loop body never runs, so nothing is divided by n. Indices stop at n - 1, which
  // leaves out the box's upper faces but not its lower ones.
  for (int i = n - 1; i >= 0; --i)
    for (int j = n - 1; j >= 0; --j)
      for (int k = n - 1; k >= 0; --k) {
        // The tests compare doubles exactly, so the product is taken before the division;
        // regrouping it as i * (d / n) could change the last bit and break the equality.
        const Point p = {m[0] + (i * d[0]) / n, m[1] + (j * d[1]) / n, m[2] + (k * d[2]) / n};
        if (keep(p)) out.push_back(p);
      }
  return out;
}

double Distance(const Point& a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The unit cube with c0..c3 the bottom counter-clockwise seen from above and c4..c7 above
// them: every face normal of the lattice points inward.
const std::vector<double> kUnitCube = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};

struct LogKernel {
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  test::MessageCapture capture;
  LogKernel() {
    capture.Attach(*kernel);
    kernel->params.verbose.Set(2);
  }
  // Counts messages equal to the whole text, not containing it. The capture is never cleared, so
  // counts add up over a test.
  int Logged(const std::string& text) const {
    const std::vector<std::string> all = capture.TextsOf("");
    return static_cast<int>(std::count(all.begin(), all.end(), text));
  }
};

TEST(RegularShapeSizes, LatticesYieldTheBoxPointsInsideTheirShape) {
  LogKernel lk;
  Kernel& k = *lk.kernel;

  // A unit cube at 0.25: the diagonal sqrt 3 gives n = 6, spacing 1/6; a point with a
  // coordinate 0 lies on a face and fails the strict test, which leaves 5^3.
  {
    const std::vector<Point> got = Drain(ShapeLattice::Cube(k, Shape(kUnitCube), 0.25));
    std::vector<Point> want;
    // Written as plain fractions, independent of ExpectedBoxPoints. Index 0 is left out because
    // the lower faces fail the strict inside test, while the faces at 1 are never seeded.
    for (int i = 5; i >= 1; --i)
      for (int j = 5; j >= 1; --j)
        for (int l = 5; l >= 1; --l) want.push_back({i / 6.0, j / 6.0, l / 6.0});
    EXPECT_EQ(got, want);
    EXPECT_EQ(lk.Logged("Inserting vertices for 3D-Cube constraint"), 1);
  }
  // The diagonal is about 1.732, so 1.732 / 1.8 truncates to n = 0 and no point is made.
  EXPECT_TRUE(Drain(ShapeLattice::Cube(k, Shape(kUnitCube), 1.8)).empty()) << "spacing beyond the diagonal";
  EXPECT_TRUE(Drain(ShapeLattice::Sphere(k, Shape({0.2, 0.3, 0.4}, 0.0), 0.1)).empty()) << "radius 0";
  EXPECT_TRUE(Drain(ShapeLattice::Box({0, 0, 0}, {1, 1, 1}, 0.0)).empty()) << "spacing 0";
  EXPECT_TRUE(Drain(ShapeLattice::Box({0, 0, 0}, {1, 1, 1}, std::nan(""))).empty()) << "spacing NaN";

  {
    const double c[3] = {0.3, -0.2, 0.1};
    const std::vector<Point> got = Drain(ShapeLattice::Sphere(k, Shape({c[0], c[1], c[2]}, 1.0), 0.5));
    // The box has side 2 and diagonal 3.46, so spacing 0.5 gives n = 6 and 216 candidates. The
    // bound below 216 shows that the sphere test removes some of them.
    const std::vector<Point> want =
        ExpectedBoxPoints({c[0] - 1, c[1] - 1, c[2] - 1}, {c[0] + 1, c[1] + 1, c[2] + 1}, 0.5,
                          [&](const Point& p) { return Distance(p, c) <= 1.0; });
    EXPECT_EQ(got, want);
    EXPECT_GT(got.size(), 50u);
    EXPECT_LT(got.size(), 216u);
    // Two, because the sphere of radius 0 above also logs its line although it yields no point.
    EXPECT_EQ(lk.Logged("Inserting vertices for 3D-Sphere constraint"), 2);
  }

  // Cylinders along z, y and x take the three branches of the plane point. The lattice
  // box holds the whole end discs, so points beyond r / sqrt 2 of the axis along a
  // coordinate direction are seeded too.
  for (int axis : {2, 1, 0}) {
    SCOPED_TRACE(axis);
    const double r = 0.5;
    const Point p0 = {0.1, 0.2, 0.3};
    Point p1 = p0;
    p1[axis] += 1.5;
    // The box spans the segment along the axis and is widened by r across it. Its sides are 1, 1
    // and 1.5, the diagonal is 2.06, and 2.06 / 0.2 truncates to 10 divisions.
    Point lo = p0, hi = p1;
    for (int a = 0; a < 3; ++a) {
      if (a == axis) continue;
      lo[a] -= r;
      hi[a] += r;
    }
    const std::vector<Point> got = Drain(
        ShapeLattice::Cylinder(k, Shape({p0[0], p0[1], p0[2], p1[0], p1[1], p1[2]}, r), 0.2));
    // n = 10: spacing 0.1 across the axis, 0.15 along it.
    const std::vector<Point> want = ExpectedBoxPoints(lo, hi, 0.2, [&](const Point& p) {
      const double d2 = kernel::PointSegmentDistance(p.data(), p0.data(), p1.data());
      // The helper's result is used as a squared distance. A value that is zero or slightly
      // negative counts as distance 0, which keeps the square root from giving NaN.
      return (d2 > 0 ? std::sqrt(d2) : 0.0) <= r;
    });
    EXPECT_EQ(got, want);
    ASSERT_FALSE(got.empty());
    // The square inscribed in the end disc reaches only 0.354 from the axis. Offsets across the
    // axis run from -0.5 to 0.4 in steps of 0.1, so a point at offset 0.4 in one direction and 0
    // in the other proves that the box covers the whole disc.
    const bool beyondInscribedSquare = std::any_of(got.begin(), got.end(), [&](const Point& p) {
      for (int a = 0; a < 3; ++a) {
        if (a != axis && std::fabs(p[a] - p0[a]) > r / std::sqrt(2.0) + 1e-9) return true;
      }
      return false;
    });
    EXPECT_TRUE(beyondInscribedSquare);
  }
  EXPECT_EQ(lk.Logged("Inserting vertices for 3D-Cylinder constraint"), 3);
}

TEST(RegularShapeSizes, DegenerateShapesThrowFromTheLattice) {
  LogKernel lk;
  Kernel& k = *lk.kernel;
  struct Case {
    const char* name;
    std::function<Generator<Point>()> make;
  };
  const Case cases[] = {
      {"cylinder with p0 = p1", [&] { return ShapeLattice::Cylinder(k, Shape({1, 2, 3, 1, 2, 3}, 0.5), 0.1); }},
      {"cylinder with one end", [&] { return ShapeLattice::Cylinder(k, Shape({1, 2, 3}, 0.5), 0.1); }},
      {"cube with four corners",
       [&] { return ShapeLattice::Cube(k, Shape({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}), 0.1); }},
      {"sphere without centre", [&] { return ShapeLattice::Sphere(k, Shape({}, 1.0), 0.1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made outside the try block: creating the generator must not throw, since the shape is only
    // checked once the body runs at the first resume.
    Generator<Point> g = c.make();
    try {
      g.resume();
      ADD_FAILURE() << "no exception";
    } catch (const VolumeException& e) {
      EXPECT_NE(std::string(e.what()).find("internal error : constraint was not properly checked"),
                std::string::npos)
          << e.what();
    }
    // A generator that has thrown must report its end, so a caller that catches the error does not
    // resume it again.
    EXPECT_TRUE(g.done());
  }
}

TEST(RegularShapeSizes, ALatticeLeftPartWayFreesItsFrames) {
  LogKernel lk;
  // Checked by the leak sanitizer: the sphere's frame and the box frame it owns.
  Generator<Point> g = ShapeLattice::Sphere(*lk.kernel, Shape({0, 0, 0}, 1.0), 0.05);
  // Stops while the lattice still has points, so the generator is destroyed suspended inside its
  // loops.
  for (int i = 0; i < 3; ++i) {
    g.resume();
    ASSERT_FALSE(g.done());
  }
  // Never resumed: destroying it has to free a frame whose body has not begun.
  Generator<Point> unstarted = ShapeLattice::Cube(*lk.kernel, Shape(kUnitCube), 0.1);
}

TEST(RegularShapeSizes, ExpandBoxAlongHoldsBothEnds) {
  ShapeLattice::Bounds b{{0, 0, 0}, {0, 0, 0}};
  const double p[3] = {1, 2, 3};
  const double v[3] = {0.6, -0.8, 0};
  ShapeLattice::ExpandBoxAlong(b, p, v, 2.0);
  // p - r v = (-0.2, 3.6, 3), p + r v = (2.2, 0.4, 3).
  EXPECT_DOUBLE_EQ(b.lo[0], -0.2);
  // The box only grows. Both ends have y and z above 0, so the lower bounds keep the 0 they
  // started with, while x drops to -0.2.
  EXPECT_DOUBLE_EQ(b.lo[1], 0.0);
  EXPECT_DOUBLE_EQ(b.lo[2], 0.0);
  EXPECT_DOUBLE_EQ(b.hi[0], 2.2);
  EXPECT_DOUBLE_EQ(b.hi[1], 3.6);
  EXPECT_DOUBLE_EQ(b.hi[2], 3.0);
}

// --- insertion into the five-tetrahedron unit cube

Generator<Point> Listed(std::vector<Point> points) {
  // The vector is a by-value parameter and so lives in the coroutine frame. A reference would
  // dangle, since callers pass temporaries that are gone before the first resume.
  for (const Point& p : points) co_yield p;
}

Generator<Point> ListedThenThrow(std::vector<Point> points) {
  for (const Point& p : points) co_yield p;
  // Reached only on the resume after the last point, so the caller has already dealt with each
  // listed point when the error arrives.
  throw std::runtime_error("lattice failure");
}

// The cube of five tetrahedra (tetrahedron 1 the central one, 2..5 the corners cut off at
// (1,0,0), (0,1,0), (0,0,1) and (1,1,1)) prepared for the fill with size 0.25 everywhere.
struct ShapeKernel {
  static constexpr double kSize = 0.25;
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  test::MessageCapture capture;
  Regular::RegularContext context;
  ShapeKernel(int version, int metricSize) {
    Kernel& k = *kernel;
    capture.Attach(k);
    k.params.verbose.Set(2);
    k.params.version.Set(version);
    test::BuildCubeFiveTets(k);
    test::PrepareUniformFill(k, kSize, 2, false, -0.1, 1.1, metricSize);
    // The order is kernel, inside, spare, closed, and the mesh's outside stamp serves as closed.
    // It is read after the cube is built and prepared.
    context = {&k, k.mesh.insideStamp, k.mesh.middleStamp, k.mesh.outsideStamp};
  }
  // The corner tetrahedra leave the region to fill.
  void CloseCorners() {
    // Only the central tetrahedron stays open. A point in a corner then has no cavity to grow,
    // while the cube's centre can still be inserted. The stamps are single bytes, hence the cast.
    for (int t = 2; t <= 5; ++t) kernel::TetraByteStamp(kernel->mesh, t) = static_cast<std::uint8_t>(context.closed);
  }
  int Logged(const std::string& text) const {
    const std::vector<std::string> all = capture.TextsOf("");
    return static_cast<int>(std::count(all.begin(), all.end(), text));
  }
  Point UserPoint(int v) const {
    const double* x = kernel::VertexPoint(kernel->mesh, v);
    const kernel::MeshStore& m = kernel->mesh;
    // Inverts mesh = user * factor + offset. With factor 2 and offset -0.5, mesh 0.8 is user 0.65.
    return {(x[0] - m.normOffset[0]) / m.normFactor[0], (x[1] - m.normOffset[1]) / m.normFactor[1],
            (x[2] - m.normOffset[2]) / m.normFactor[2]};
  }
  // The sizes of v's metric, ascending.
  std::array<double, 3> Sizes(int v) const {
    kernel::VertexSizeRecord r;
    kernel::VertexSizeRecord::Clear(&r);
    kernel::VertexSizeRecord::SetMetric(&r, kernel::VertexMetric(kernel->mesh, v));
    double e[3][3], h[3];
    // Turns the tensor back into lengths along its principal directions, so that a test can
    // compare sizes rather than tensor entries. The directions in e are not used.
    kernel::VertexSizeRecord::GetEigenDecomposition(&r, e[0], e[1], e[2], &h[0], &h[1], &h[2]);
    return {h[0], h[1], h[2]};
  }
};

// The tensor of sizes hx, hy, hz along the axes.
std::array<double, 6> AxisTensor(double hx, double hy, double hz) {
  // The diagonal entries sit at indices 0, 2 and 5, and each is the inverse square of a size: 0.1
  // gives 100 and 0.5 gives 4.
  return {1 / (hx * hx), 0, 1 / (hy * hy), 0, 0, 1 / (hz * hz)};
}

TEST(RegularShapeSizes, InsertionRules) {
  const Point kCentre = {0.5, 0.5, 0.5};
  // In the corner tetrahedron at (1, 0, 0), beyond the proximity radius of its vertices.
  const Point kInCorner = {0.75, 0.2, 0.2};
  struct Case {
    const char* name;
    int version;
    int metricSize;
    std::vector<double> size;  // user units: one value or a tensor
    std::function<void(ShapeKernel&)> setup;
    // The lattice; empty: a sphere of radius 0.15 (user units) at the centre.
    std::vector<Point> points;
    int inserted;  // -1: more than 10
    std::function<void(ShapeKernel&)> check;
  };
  // User coordinates u map to 2 u - 0.5: the cube's centre stays, sizes double.
  auto scaled = [](ShapeKernel& s) {
    // Changes the mapping alone; the cube already built keeps its mesh coordinates. The default
    // sphere of user radius 0.15 therefore has radius 0.3 in the mesh and still fits inside.
    for (int a = 0; a < 3; ++a) {
      s.kernel->mesh.normFactor[a] = 2.0;
      s.kernel->mesh.normOffset[a] = -0.5;
    }
  };
  auto bounds = [](double lo, double hi) {
    return [lo, hi](ShapeKernel& s) {
      s.kernel->mesh.options.volumeMinSize = lo;
      s.kernel->mesh.options.volumeMaxSize = hi;
    };
  };
  auto isoSize = [](double want) {
    // Index 8 is vertex 9, the first one after the cube's eight corners. This holds only with one
    // metric value per vertex.
    return [want](ShapeKernel& s) { EXPECT_NEAR(s.kernel->mesh.metric[8], want, 1e-12); };
  };
  auto anisoSizes = [](double a, double b, double c) {
    return [a, b, c](ShapeKernel& s) {
      const std::array<double, 3> h = s.Sizes(9);
      EXPECT_NEAR(h[0], a, 1e-9);
      EXPECT_NEAR(h[1], b, 1e-9);
      EXPECT_NEAR(h[2], c, 1e-9);
    };
  };
  // In the last case below, the 0.01 is raised to the minimal volume size 0.05, and the field's
  // 0.25 is lowered to the maximum 0.2.
  const std::array<double, 6> thin = AxisTensor(0.1, 0.5, 0.5), thinner = AxisTensor(0.01, 0.5, 0.5);
  const std::vector<double> thinSize(thin.begin(), thin.end()), thinnerSize(thinner.begin(), thinner.end());
  const Case cases[] = {
      {"sphere lattice from version 6: the constraint's size, inside the sphere", 6, 1, {0.04}, scaled, {}, -1,
       [&](ShapeKernel& s) {
         const kernel::MeshStore& m = s.kernel->mesh;
         for (int v = 9; v <= m.vertexCount; ++v) {
           EXPECT_EQ(KernelMesh::VertexKind(*s.kernel, v), kernel::kKindVolume);
           EXPECT_NE(kernel::VertexTetra(m, v), 0) << v;
           EXPECT_LE(Distance(s.UserPoint(v), kCentre.data()), 0.15 + 1e-12) << v;
           EXPECT_NEAR(m.metric[v - 1], 0.08, 1e-15) << "0.04 x scale 2";
         }
       }},
      {"a point near an inserted vertex is skipped without a slot", 6, 1, {0.25}, {},
       {kCentre, {0.5, 0.5, 0.55}, {0.5, 0.5, 0.3}}, 2,
       [&](ShapeKernel& s) {
         // The second point is 0.05 from the centre and is dropped; the third is 0.2 away and is
         // kept. It becomes vertex 10, so the dropped point left no gap in the numbering.
         EXPECT_EQ(s.UserPoint(9), kCentre);
         EXPECT_EQ(s.UserPoint(10), (Point{0.5, 0.5, 0.3}));
       }},
      {"a last cavity that fails leaves no vertex", 6, 1, {0.25}, [](ShapeKernel& s) { s.CloseCorners(); },
       {kCentre, kInCorner}, 1, {}},
      {"a failed cavity's vertex serves the next point", 6, 1, {0.25}, [](ShapeKernel& s) { s.CloseCorners(); },
       {kInCorner, kCentre}, 1, [&](ShapeKernel& s) { EXPECT_EQ(s.UserPoint(9), kCentre); }},
      {"before 6: the size field lowers the constraint's size", 5, 1, {0.4}, bounds(0.05, 0.5), {kCentre}, 1,
       isoSize(0.25)},
      {"before 6: the smaller constraint's size stays", 5, 1, {0.1}, bounds(0.05, 0.5), {kCentre}, 1,
       isoSize(0.1)},
      {"before 6: raised to the minimal volume size", 5, 1, {0.1}, bounds(0.15, 0.5), {kCentre}, 1, isoSize(0.15)},
      {"before 6: lowered to the maximal volume size", 5, 1, {0.1}, bounds(0.05, 0.08), {kCentre}, 1,
       isoSize(0.08)},
      {"from 6 the volume sizes do not bound it", 6, 1, {0.1}, bounds(0.15, 0.5), {kCentre}, 1, isoSize(0.1)},
      {"anisotropic from 6: the constraint's tensor scaled", 6, 6,
       thinSize,
       [&](ShapeKernel& s) {
         scaled(s);
         // The maximum 0.5 would cut the scaled size 1.0. The expected 0.2, 1, 1 shows that these
         // bounds are not applied from version 6.
         bounds(0.05, 0.5)(s);
       },
       {{0.5, 0.5, 0.5}}, 1, anisoSizes(0.2, 1.0, 1.0)},
      {"anisotropic before 6, no limit: combined with the field", 5, 6,
       thinSize, bounds(0.05, 0.5), {kCentre}, 1,
       anisoSizes(0.1, 0.25, 0.25)},
      {"anisotropic before 6, limit 2: e2, e3 at most 2 e1", 5, 6,
       thinSize,
       [&](ShapeKernel& s) {
         bounds(0.05, 0.5)(s);
         // Combining with the field gives 0.1, 0.25, 0.25; the limit then caps the larger two at 2
         // x 0.1 = 0.2.
         s.context.anisotropyLimit = 2.0;
       },
       {kCentre}, 1, anisoSizes(0.1, 0.2, 0.2)},
      {"anisotropic before 6: bounded by the volume sizes", 5, 6,
       thinnerSize, bounds(0.05, 0.2), {kCentre}, 1,
       anisoSizes(0.05, 0.2, 0.2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeKernel s(c.version, c.metricSize);
    Kernel& k = *s.kernel;
    if (c.setup) c.setup(s);
    const int before = k.mesh.vertexCount;
    Regular::LatticeMaker lattice = [&](double h) {
      // Listed points ignore the spacing h, so such a case fixes exactly where insertion is tried;
      // only the sphere lattice depends on it.
      if (!c.points.empty()) return Listed(c.points);
      return ShapeLattice::Sphere(k, Shape({kCentre[0], kCentre[1], kCentre[2]}, 0.15), h);
    };
    // The flag tells whether the pointer leads to a six-value tensor or a single size, so it has
    // to agree with the metric size the kernel was built with.
    ASSERT_EQ(Regular::InsertShapeConstraintVertices(s.context, lattice, {c.size.data(), c.metricSize == 6}), 0);
    const int inserted = k.mesh.vertexCount - before;
    if (c.inserted >= 0) {
      EXPECT_EQ(inserted, c.inserted);
    } else {
      EXPECT_GT(inserted, 10);
    }
    EXPECT_EQ(s.Logged(std::to_string(inserted) + " vertices inserted for the 3D constraint"), 1);
    // A failed cavity must not leave a deleted slot behind either, otherwise the count difference
    // above would include vertices that are not in the mesh.
    EXPECT_EQ(k.mesh.deletedVertexCount, 0);
    for (int v = before + 1; v <= k.mesh.vertexCount; ++v) {
      EXPECT_EQ(KernelMesh::VertexKind(k, v), kernel::kKindVolume);
      EXPECT_NE(kernel::VertexTetra(k.mesh, v), 0) << "vertex " << v << " is in the mesh";
    }
    if (c.check) c.check(s);
    EXPECT_MESH_VALID(k);
  }
}

TEST(RegularShapeSizes, FailuresLeaveNoStrayVertex) {
  const double size = 0.25;
  struct Case {
    const char* name;
    std::function<void(ShapeKernel&)> setup;
    std::function<Generator<Point>()> lattice;
    const double* size;
    const char* message;  // in what() of the exception
  };
  const Point kInCorner = {0.75, 0.2, 0.2};  // in a closed corner tetrahedron
  const Case cases[] = {
      {"an unset version", [](ShapeKernel& s) { s.kernel->params.version.Unset(); },
       [] { return Listed({{0.5, 0.5, 0.5}}); }, &size, "No default for version"},
      {"a lattice that throws after a failed cavity", [](ShapeKernel& s) { s.CloseCorners(); },
       [&] { return ListedThenThrow({kInCorner}); }, &size, "lattice failure"},
      {"a missing size", {}, [] { return Listed({{0.5, 0.5, 0.5}}); }, nullptr, "internal error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeKernel s(6, 1);
    Kernel& k = *s.kernel;
    if (c.setup) c.setup(s);
    try {
      // Each case is given as a single size. The null pointer stands for a constraint without one
      // and has to be refused with an exception.
      Regular::InsertShapeConstraintVertices(s.context, [&](double) { return c.lattice(); }, {c.size, false});
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // Whatever stage the error comes from, the mesh must be back to its eight corners. In the
    // throwing lattice a vertex may still be held over from the failed cavity, waiting for a next
    // point that never comes.
    EXPECT_EQ(k.mesh.vertexCount, 8);
    EXPECT_EQ(k.mesh.deletedVertexCount, 0);
    EXPECT_MESH_VALID(k);
  }
}

TEST(RegularShapeSizes, TheMetricKindChoosesTheConstraintFamily) {
  for (int metricSize : {1, 6}) {
    SCOPED_TRACE(metricSize);
    ShapeKernel s(6, metricSize);
    Kernel& k = *s.kernel;
    // Both passes store an isotropic sphere and an anisotropic cylinder. A count of 0 below
    // therefore means that the other family was passed over, not that it was absent.
    kernel::ConstraintSlot<kernel::IsoSizeRecord> sphere;
    sphere.payload = Shape({0.5, 0.5, 0.5}, 0.2);
    sphere.records = {{false, 0.0, 0.1}};
    k.constraints.sphereSizesIso[kernel::Handle<int>{1}] = sphere;
    kernel::ConstraintSlot<kernel::AnisoSizeRecord> cylinder;
    // The six coordinates are the two ends of the axis, here a vertical segment from z = 0.3 to
    // 0.7 through the middle of the cube.
    cylinder.payload = Shape({0.5, 0.5, 0.3, 0.5, 0.5, 0.7}, 0.2);
    const std::array<double, 6> t = AxisTensor(0.1, 0.1, 0.2);
    cylinder.records = {{false, {t[0], t[1], t[2], t[3], t[4], t[5]}}};
    k.constraints.cylinderSizesAniso[kernel::Handle<int>{2}] = cylinder;
    ASSERT_EQ(Regular::ApplyShapeSizeConstraints(s.context), 0);
    EXPECT_EQ(s.Logged("Applying 3D size constraints ..."), 1);
    EXPECT_EQ(s.Logged("Inserting vertices for 3D-Sphere constraint"), metricSize == 1 ? 1 : 0);
    EXPECT_EQ(s.Logged("Inserting vertices for 3D-Cylinder constraint"), metricSize == 6 ? 1 : 0);
    // The log line alone would also appear for an empty lattice, so the vertex count confirms that
    // points really went in.
    EXPECT_GT(k.mesh.vertexCount, 8);
    EXPECT_MESH_VALID(k);
  }
}

}  // namespace
}  // namespace kyt::volume
