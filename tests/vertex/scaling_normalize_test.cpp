// The normalisation of the model, called directly on kernels of vertices: the record and
// coordinates it produces, the line it logs, and the inputs it refuses without touching
// a coordinate.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/message_capture.hpp"
#include "vertex/scaling_normalize.hpp"

namespace kyt::vertex {
namespace {

using kernel::Kernel;
using Point = std::array<double, 3>;

// The expected box side is rebuilt from this constant and compared with EXPECT_EQ, so a value
// differing in the last bit would fail the tests.
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each test loads points, calls Normalize directly and compares the kernel's record, coordinates
// and messages with values worked out from the input. Debug output is off, and the capture is
// attached before any work so that the logged line can be read back.
class NormalizeTest : public ::testing::Test {
 protected:
  NormalizeTest() {
    kernel::KernelMesh::PushProcessId(k, 1);
    k.params.debug.Set(false);
    k.params.debugDeep.Set(false);
    capture.Attach(k);
  }
  // Vertices are added in the order of the list, so on an empty kernel vertex v holds points[v -
  // 1]; the checks depend on that.
  void Load(const std::vector<Point>& points) {
    for (const Point& p : points) test::AddVertex(k, p[0], p[1], p[2], kernel::kKindSurface);
  }
  // Returns a copy, which stays valid for comparison after the kernel's array is rewritten.
  std::vector<double> Coordinates() const {
    return std::vector<double>(k.mesh.coordinates, k.mesh.coordinates + 3 * k.mesh.vertexCount);
  }
  std::vector<std::string> NormalisationLines() const {
    std::vector<std::string> out;
    for (const std::string& text : capture.TextsOf("1")) {
      if (text.rfind("Normalisation : ", 0) == 0) out.push_back(text);
    }
    return out;
  }

  Kernel k;
  test::MessageCapture capture;
};

// The unit cube's corners and a few points inside and on its faces.
std::vector<Point> UnitCube() {
  std::vector<Point> p;
  // The three low bits of i are x, y and z: i = 5 gives the corner (1, 0, 1). The corners fix the
  // extents at 1 on every axis, and the later points leave them unchanged.
  for (int i = 0; i < 8; ++i) p.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
  p.push_back({0.5, 0.25, 0.75});
  p.push_back({0.125, 1.0, 0.3});
  p.push_back({1.0, 0.999, 0.001});
  return p;
}

// What must hold after every successful normalisation of `input`.
void ExpectNormalised(const Kernel& k, const std::vector<Point>& input) {
  const kernel::MeshStore& m = k.mesh;
  // Fatal, because the loops below index the input by the kernel's vertex numbers. It leaves only
  // this helper, not the calling test.
  ASSERT_EQ(m.vertexCount, static_cast<int>(input.size()));
  const double s = m.normFactor[0];
  int exponent = 0;
  // frexp returns a mantissa in [0.5, 1), and it is exactly 0.5 only for a power of two: 128 is
  // 0.5 x 2^8. Multiplying by such a factor does not round, barring overflow and underflow, so the
  // side can be compared exactly below.
  EXPECT_EQ(std::frexp(s, &exponent), 0.5) << "one power of two";
  EXPECT_EQ(m.normFactor[1], s);
  EXPECT_EQ(m.normFactor[2], s);
  double lo[3] = {kInf, kInf, kInf}, hi[3] = {-kInf, -kInf, -kInf};
  for (const Point& p : input) {
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], p[i]);
      hi[i] = std::max(hi[i], p[i]);
    }
  }
  double radius = 0;
  // The box is a cube around the model's centre, its half side being the largest extent times √2.
  // Extents of 3, 1 and 0 give 3√2, about 4.243. A vertex is at most half an extent from the
  // centre, so there is room on every side.
  for (int i = 0; i < 3; ++i) radius = std::max(radius, (hi[i] - lo[i]) * kSqrt2);
  const double side = 2 * radius * s;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("axis " + std::to_string(i));
    EXPECT_EQ(m.inputBoxOrigin[i], 0.0);
    EXPECT_EQ(m.inputBoxSize[i], side);
    const double centre = lo[i] + (hi[i] - lo[i]) * 0.5;
    // This is the cube's low corner after scaling and shifting. The offset is the negated scaled
    // corner rounded down to a multiple of 2^-27, so the corner lands on zero or less than one
    // grid step below it.
    const double corner = (centre - radius) * s + m.normOffset[i];
    EXPECT_GT(corner, -std::ldexp(1.0, -27));
    EXPECT_LE(corner, 0.0);
    EXPECT_EQ(std::floor(m.normOffset[i] * std::ldexp(1.0, 27)), m.normOffset[i] * std::ldexp(1.0, 27))
        << "offset on the 2^-27 grid";
  }
  for (int v = 0; v < m.vertexCount; ++v) {
    for (int i = 0; i < 3; ++i) {
      const double x = m.coordinates[3 * v + i];
      // Strict on both sides: the margin left by the √2 must survive the rounding of the offset,
      // even for vertices on the model's own bounding box.
      EXPECT_GT(x, 0.0) << v;
      EXPECT_LT(x, side) << v;
      EXPECT_GE(x, m.boxMin[i]) << v;
      EXPECT_LE(x, m.boxMax[i]) << v;
      // Same vertex, same slot: back in input units it is the input point.
      EXPECT_NEAR((x - m.normOffset[i]) / s, input[v][i], 1e-12 * radius) << v;
    }
  }
}

TEST_F(NormalizeTest, UnitCubeAtResolutionZeroTakesTheLargestRange) {
  const std::vector<Point> input = UnitCube();
  Load(input);
  Scaling::Normalize(k, 0.0);
  ExpectNormalised(k, input);
  // R is √2, so the side is 2√2 x 2^30, about 3.037e9, between 2^31 and 2^32. One more doubling
  // would pass 2^32.
  EXPECT_EQ(k.mesh.normFactor[0], std::ldexp(1.0, 30));
  const double side = k.mesh.inputBoxSize[0];
  EXPECT_EQ(side, 2 * kSqrt2 * std::ldexp(1.0, 30));
  EXPECT_GE(side, std::ldexp(1.0, 31));
  EXPECT_LT(side, std::ldexp(1.0, 32));
  EXPECT_EQ(NormalisationLines(), std::vector<std::string>{"Normalisation : 32 (0)  1.07374e+09 - 3.037e+09 (0 - 0)"});
}

TEST_F(NormalizeTest, ResolutionChoosesTheRangeAndIsLogged) {
  const std::vector<Point> input = UnitCube();  // R = √2
  Load(input);
  Scaling::Normalize(k, 0.01);
  ExpectNormalised(k, input);
  EXPECT_EQ(k.mesh.normFactor[0], 128.0);
  EXPECT_NEAR(k.mesh.inputBoxSize[0], 362.039, 1e-3);
  // The line gives the exponent of the range used, the one asked for in brackets, the factor, the
  // box side, then the resolution before and after scaling. Here 362.039 lies between 2^8 and 2^9,
  // hence 9, and 0.01 x 128 = 1.28.
  EXPECT_EQ(NormalisationLines(), std::vector<std::string>{"Normalisation : 9 (9)  128 - 362.039 (0.01 - 1.28)"});
}

TEST_F(NormalizeTest, AResolutionBeyondTheLargestRangeActsAsZero) {
  const std::vector<Point> input = UnitCube();
  Load(input);
  Scaling::Normalize(k, 0.0);
  const std::vector<double> atZero = Coordinates();
  // A reference and not a copy, so this kernel must not be scaled again before the comparisons
  // below.
  const kernel::MeshStore& zero = k.mesh;

  Kernel other;
  kernel::KernelMesh::PushProcessId(other, 1);
  other.params.debug.Set(false);
  other.params.debugDeep.Set(false);
  test::MessageCapture otherCapture;
  otherCapture.Attach(other);
  for (const Point& p : input) test::AddVertex(other, p[0], p[1], p[2], kernel::kKindSurface);
  // A factor of 2^40 would be needed to bring 1e-12 up to one unit (about 1.0995). The side would
  // then be about 2^41.5, hence 42, which is above the limit of 32, so the factor falls back to
  // 2^30.
  Scaling::Normalize(other, 1e-12);  // E_raw 42
  ExpectNormalised(other, input);
  EXPECT_EQ(std::vector<double>(other.mesh.coordinates, other.mesh.coordinates + 3 * other.mesh.vertexCount), atZero);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(other.mesh.normFactor[i], zero.normFactor[i]);
    EXPECT_EQ(other.mesh.normOffset[i], zero.normOffset[i]);
    EXPECT_EQ(other.mesh.inputBoxSize[i], zero.inputBoxSize[i]);
    EXPECT_EQ(other.mesh.boxMin[i], zero.boxMin[i]);
    EXPECT_EQ(other.mesh.boxMax[i], zero.boxMax[i]);
  }
  const std::vector<std::string> texts = otherCapture.TextsOf("1");
  ASSERT_EQ(texts.size(), 1u);
  // The requested exponent is still logged in brackets, although the range used is 32.
  EXPECT_EQ(texts[0].rfind("Normalisation : 32 (42)  1.07374e+09", 0), 0u) << texts[0];
}

// The caller's coordinates come back bit for bit through the scaling, a second scaling, a
// vertex compression that moves them, while the converted stored ones do not; a vertex
// moved or made after the scaling comes back converted.
TEST_F(NormalizeTest, CallerCoordinatesComeBackBitForBit) {
  // Decimal fractions such as 0.1 have no exact binary form, and 0.30000000000000004 is the double
  // next to 0.3, so a round trip through the scaled coordinates can show a change in the last bit.
  const std::vector<Point> input = {{0.1, 0.1, 0.1}, {1.3, 0.1, 0.3}, {0.1, 1.3, 0.7},
                                    {0.9, 0.5, 1.3}, {0.3, 0.7, 0.30000000000000004}, {1.1, 1.2, 0.2}};
  Load(input);
  const auto callerPoint = [this](int v) {
    Point p{};
    kernel::KernelMesh::VertexCallerPoint(k, v, p.data());
    return p;
  };
  // Undoes offset and factor on the stored coordinates. This is the rounded answer that the
  // caller's point has to differ from while a vertex is untouched, and equal once it has been
  // moved or made.
  const auto converted = [this](int v) {
    Point p{};
    for (int i = 0; i < 3; ++i) p[i] = (VertexPoint(k.mesh, v)[i] - k.mesh.normOffset[i]) / k.mesh.normFactor[i];
    return p;
  };
  Scaling::Normalize(k, 1e-6);
  int inexact = 0;
  for (int v = 1; v <= 6; ++v) {
    EXPECT_EQ(callerPoint(v), input[v - 1]) << v;
    inexact += converted(v) != input[v - 1] ? 1 : 0;
  }
  // Guards the test itself: if every conversion happened to be exact, the equalities above would
  // hold even without the caller's points being kept.
  EXPECT_GT(inexact, 0) << "no input point here is changed by the conversion: the case shows nothing";

  Scaling::Normalize(k, 1e-3);  // another record, made from the caller's points
  for (int v = 1; v <= 6; ++v) EXPECT_EQ(callerPoint(v), input[v - 1]) << v;

  // The y coordinate is written straight into the array and nothing announces the move, so
  // VertexCallerPoint has to notice by itself that the caller's point no longer applies.
  k.mesh.coordinates[3 * 0 + 1] += 1.0;  // vertex 1 moved
  EXPECT_EQ(callerPoint(1), converted(1));
  const int made = test::AddVertex(k, 12.0, 13.0, 14.0);
  EXPECT_EQ(callerPoint(made), converted(made));

  // Vertex 2 retired: the compression moves the later ones down, their points with them.
  VertexFlags(k.mesh, 2) |= kernel::kVertexDeleted;
  ++k.mesh.deletedVertexCount;
  ASSERT_EQ(kernel::KernelMesh::CompressVertices(k), 0);
  ASSERT_EQ(k.mesh.vertexCount, 6);
  // Seven vertices less one leaves six. Old vertices 3 to 6 are now 2 to 5, so new vertex v is old
  // vertex v + 1, whose point is input[v]. The vertex made after the scaling moves from 7 to 6.
  for (int v = 2; v <= 5; ++v) EXPECT_EQ(callerPoint(v), input[v]) << v;
  EXPECT_EQ(callerPoint(6), converted(6));
}

TEST_F(NormalizeTest, AFlatModelIsScaledByItsLargestExtent) {
  // 3 x 1 x 0, away from the origin: R = 3√2, e = 3.
  const std::vector<Point> input = {{10, -4, 7}, {13, -4, 7}, {13, -3, 7}, {10, -3, 7}, {11.5, -3.5, 7}};
  Load(input);
  Scaling::Normalize(k, 0.0);
  ExpectNormalised(k, input);
  // 2R is about 8.485, and times 2^28 that is about 2.28e9, just above 2^31. A factor of 2^29
  // would exceed 2^32.
  EXPECT_EQ(k.mesh.normFactor[0], std::ldexp(1.0, 28));
  // All z values are equal, so they stay equal after scaling and the model's box remains flat,
  // while the cube around it keeps its full side.
  EXPECT_EQ(k.mesh.boxMin[2], k.mesh.boxMax[2]);
}

TEST_F(NormalizeTest, BogusInputThrowsWithEveryCoordinateUnchanged) {
  struct Row {
    const char* name;
    std::vector<Point> points;
  };
  // A NaN compares false with everything, so a minimum and maximum scan can pass over it, on one
  // vertex or on a whole axis. Coincident vertices have no extent to divide by. An extent of
  // 1e-300 is not zero, but filling the range would take a factor of about 2^1027, beyond the
  // largest double.
  const std::vector<Row> rows = {
      {"NaN coordinate", {{0, 0, 0}, {1, 1, 1}, {0.5, kNaN, 0.5}}},
      {"NaN on every vertex of an axis", {{0, kNaN, 0}, {1, kNaN, 1}}},
      {"infinite coordinate", {{0, 0, 0}, {1, 1, 1}, {0, 0, -kInf}}},
      {"single vertex", {{2, 3, 4}}},
      {"three coincident vertices", {{2, 3, 4}, {2, 3, 4}, {2, 3, 4}}},
      {"vertices spread over 1e-300", {{0, 0, 0}, {1e-300, 0, 0}, {0, 1e-300, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Kernel fresh;
    kernel::KernelMesh::PushProcessId(fresh, 1);
    fresh.params.debug.Set(false);
    fresh.params.debugDeep.Set(false);
    for (const Point& p : row.points) test::AddVertex(fresh, p[0], p[1], p[2], kernel::kKindSurface);
    const std::vector<double> before(fresh.mesh.coordinates, fresh.mesh.coordinates + 3 * fresh.mesh.vertexCount);
    try {
      Scaling::Normalize(fresh, 0.0);
      // Not fatal, so the unchanged-data checks and the remaining rows still run.
      ADD_FAILURE() << "no exception";
    } catch (const VertexException& e) {
      EXPECT_STREQ(e.what(), "KYTVertex-Exception : Input mesh contains bogus data");
    }
    ASSERT_EQ(fresh.mesh.vertexCount, static_cast<int>(row.points.size()));
    // Bytes are compared because NaN is not equal to itself: comparing the vectors would fail on
    // the NaN rows even with nothing changed.
    EXPECT_EQ(std::memcmp(before.data(), fresh.mesh.coordinates, before.size() * sizeof(double)), 0);
    for (int i = 0; i < 3; ++i) {
      // Factor 1 and offset 0 are the identity, so a refused model leaves no half-made record
      // behind.
      EXPECT_EQ(fresh.mesh.normFactor[i], 1.0);
      EXPECT_EQ(fresh.mesh.normOffset[i], 0.0);
    }
  }
}

}  // namespace
}  // namespace kyt::vertex
