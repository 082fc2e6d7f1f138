// The vertex size constraints the regular fill writes into the vertices that carry their
// handles, on the five-tetrahedron unit cube with a scale of 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/filling/regular_aniso_vertex_constraint_sizes.hpp"
#include "volume/filling/regular_fill_fixtures.hpp"
#include "volume/filling/regular_iso_vertex_constraint_sizes.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

constexpr double kSize = 0.25;   // every vertex's size, kernel units
constexpr double kScale = 2.0;
constexpr int kHandleBase = 100;  // vertex v carries handle 100 + v

// The cube with size 0.25 everywhere, scale 2, every vertex untouched, and the handles
// 101 .. 107 on vertices 1 .. 7 (vertex 8 lies beyond the handle array).
struct ConstrainedKernel {
  // Members are destroyed in reverse order, so the capture goes while the kernel it is attached to
  // still exists. The context only borrows the kernel by raw pointer and must not outlive this
  // struct.
  std::unique_ptr<Kernel> kernel = test::NewQuietKernel();
  test::MessageCapture capture;
  Regular::RegularContext context;
  // A metric size of 1 stores one length per vertex, 6 a symmetric tensor. The steps build on one
  // another: the cube supplies the vertices that the fill preparation, the handles and the flags
  // refer to.
  ConstrainedKernel(int version, int metricSize) {
    Kernel& k = *kernel;
    capture.Attach(k);
    k.params.verbose.Set(2);
    k.params.version.Set(version);
    test::BuildCubeFiveTets(k);
    test::PrepareUniformFill(k, kSize, 2, false, -0.1, 1.1, metricSize);
    k.mesh.normFactor[0] = k.mesh.normFactor[1] = k.mesh.normFactor[2] = kScale;
    for (int v = 1; v <= 7; ++v) k.vectors.vertexTracking.push_back(kHandleBase + v);
    // The bit is or-ed in, so the kind bits survive. An update clears it, which is how the first
    // test tells an updated vertex from one left alone.
    for (int v = 1; v <= k.mesh.vertexCount; ++v) kernel::VertexFlags(k.mesh, v) |= kernel::kVertexUntouched;
    context = {&k, k.mesh.insideStamp, k.mesh.middleStamp, k.mesh.outsideStamp};
  }
  // Records accumulate: two calls for vertex 1 leave two records under handle 101, in call order.
  // An absolute value is in user units and gets multiplied by the scale, a relative one is a
  // factor on the size. With v = 8 the record goes under 108, which no vertex carries.
  void Iso(int v, bool relative, double value) {
    kernel->constraints.vertexSizesIso[kernel::Handle<int>{kHandleBase + v}].records.push_back({relative, 0.0, value});
  }
  // The six values are the lower triangle of the tensor row by row, with the diagonal at indices
  // 0, 2 and 5. In a relative record they are factors, one per coefficient.
  void Aniso(int v, bool relative, const std::array<double, 6>& t) {
    kernel->constraints.vertexSizesAniso[kernel::Handle<int>{kHandleBase + v}].records.push_back(
        {relative, {t[0], t[1], t[2], t[3], t[4], t[5]}});
  }
  // Replaces the kind bits alone, so the untouched bit set by the constructor stays and can still
  // be checked afterwards.
  void SetKind(int v, int kind) {
    std::uint8_t& f = kernel::VertexFlags(kernel->mesh, v);
    f = static_cast<std::uint8_t>((f & ~kernel::kVertexKindMask) | kind);
  }
  // Compares whole messages, so expecting 1 fails on a changed text as well as on a message logged
  // twice.
  int Logged(const std::string& text) const {
    const std::vector<std::string> all = capture.TextsOf("");
    int n = 0;
    for (const std::string& t : all) n += t == text ? 1 : 0;
    return n;
  }
};

// A length h along an axis is stored as 1 / h^2, so a smaller size gives a larger coefficient:
// 0.25 becomes 16.
std::array<double, 6> AxisTensor(double hx, double hy, double hz) {
  return {1 / (hx * hx), 0, 1 / (hy * hy), 0, 0, 1 / (hz * hz)};
}

TEST(RegularVertexConstraintSizes, ConstraintsReachTheVerticesCarryingTheirHandles) {
  const std::array<double, 6> field = AxisTensor(kSize, kSize, kSize);
  // For tensors on the same axes the intersection keeps the smaller size per axis. Sizes (0.1,
  // 0.5, 0.5) and (0.4, 0.2, 0.4) give (0.1, 0.2, 0.4), and the scale of 2 makes that (0.2, 0.4,
  // 0.8), hence coefficients 25, 6.25 and 1.5625.
  const std::array<double, 6> meet = AxisTensor(0.1 * kScale, 0.2 * kScale, 0.4 * kScale);
  struct Case {
    const char* name;
    int version;
    int metricSize;
    std::function<void(ConstrainedKernel&)> setup;
    // The number in the log line, which can exceed the number of vertices: an absolute size and a
    // factor on the same vertex count as 2, whereas two records of one sort count as 1.
    int count;
    std::vector<int> updated;       // the vertices whose size changes
    std::vector<double> vertexOne;  // vertex 1's metric after the update
  };
  const Case cases[] = {
      {"two absolute sizes: the smaller one, scaled", 6, 1,
       [](ConstrainedKernel& c) {
         c.Iso(1, false, 0.2);
         c.Iso(1, false, 0.1);
       },
       1, {1}, {0.1 * kScale}},
      {"an absolute size, then a factor on it", 6, 1,
       [](ConstrainedKernel& c) {
         // The absolute size is set first and the factor then acts on the result: 0.2 * 2 = 0.4,
         // then 0.4 * 0.5 = 0.2.
         c.Iso(1, false, 0.2);
         c.Iso(1, true, 0.5);
       },
       2, {1}, {0.2 * kScale * 0.5}},
      {"two factors: the smaller one on the current size", 6, 1,
       [](ConstrainedKernel& c) {
         // The factors are not multiplied together and the scale plays no part, since the current
         // size is already in kernel units: 0.25 * 0.5 = 0.125.
         c.Iso(1, true, 0.5);
         c.Iso(1, true, 0.8);
       },
       1, {1}, {kSize * 0.5}},
      {"a surface vertex before version 6 is updated", 5, 1,
       [](ConstrainedKernel& c) {
         c.SetKind(1, kernel::kKindSurface);
         // The result, 0.4, is larger than the current 0.25, so the case also shows that a
         // constraint replaces the size and is not just an upper bound.
         c.Iso(1, false, 0.2);
       },
       1, {1}, {0.2 * kScale}},
      {"a surface vertex from version 6 is left alone", 6, 1,
       [](ConstrainedKernel& c) {
         c.SetKind(1, kernel::kKindSurface);
         c.Iso(1, false, 0.2);
         // The constraint on vertex 2 shows that the pass did run and skipped vertex 1 because of
         // its kind.
         c.Iso(2, false, 0.3);
       },
       1, {2}, {kSize}},
      {"a vertex beyond the handle array has no handle", 6, 1, [](ConstrainedKernel& c) { c.Iso(8, false, 0.2); }, 0,
       {}, {kSize}},
      {"two anisotropic factors: the smaller one per coefficient", 6, 6,
       [](ConstrainedKernel& c) {
         // The minimum is taken by position, giving (0.5, 0.25, 2, 1, 1, 0.5). On a diagonal of 16
         // this leaves 8, 32 and 8, and the zero off the diagonal stays zero.
         c.Aniso(1, true, {0.5, 1, 2, 1, 1, 1});
         c.Aniso(1, true, {1, 0.25, 3, 1, 1, 0.5});
       },
       1, {1}, {field[0] * 0.5, 0, field[2] * 2, 0, 0, field[5] * 0.5}},
      {"two anisotropic tensors: their intersection, scaled", 6, 6,
       [](ConstrainedKernel& c) {
         c.Aniso(1, false, AxisTensor(0.1, 0.5, 0.5));
         c.Aniso(1, false, AxisTensor(0.4, 0.2, 0.4));
       },
       1, {1}, {meet.begin(), meet.end()}},
      {"an anisotropic surface vertex from version 6 is left alone", 6, 6,
       [](ConstrainedKernel& c) {
         c.SetKind(1, kernel::kKindSurface);
         c.Aniso(1, false, AxisTensor(0.1, 0.5, 0.5));
       },
       0, {}, {field.begin(), field.end()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConstrainedKernel ck(c.version, c.metricSize);
    Kernel& k = *ck.kernel;
    c.setup(ck);
    const int ms = c.metricSize;
    // Both snapshots are taken after the setup, which may change a vertex's kind. The metric holds
    // ms consecutive values per vertex, starting at ms * (v - 1).
    std::vector<double> before(k.mesh.metric, k.mesh.metric + ms * k.mesh.vertexCount);
    std::vector<std::uint8_t> flags(k.mesh.vertexFlags, k.mesh.vertexFlags + k.mesh.vertexCount);
    const bool iso = ms == 1;
    ASSERT_EQ(iso ? Regular::UpdateIsoVertexConstraintSizes(ck.context)
                  : Regular::UpdateAnisoVertexConstraintSizes(ck.context),
              0);
    const std::string kind = iso ? "iso" : "aniso";
    EXPECT_EQ(ck.Logged("Updating size at " + kind + " vertex constraint ..."), 1);
    EXPECT_EQ(ck.Logged("vertex updated by " + kind + " constraint : " + std::to_string(c.count)), 1);
    for (int i = 0; i < ms; ++i) {
      const double want = c.vertexOne[static_cast<std::size_t>(i)];
      // The absolute part of the tolerance is there for off-diagonal coefficients, whose expected
      // value of 0 would otherwise allow no deviation at all.
      EXPECT_NEAR(k.mesh.metric[i], want, 1e-9 * std::fabs(want) + 1e-15) << "coefficient " << i;
    }
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      const bool updated = std::find(c.updated.begin(), c.updated.end(), v) != c.updated.end();
      const std::uint8_t cleared = static_cast<std::uint8_t>(flags[v - 1] & ~kernel::kVertexUntouched);
      const std::uint8_t want = updated ? cleared : flags[v - 1];
      EXPECT_EQ(k.mesh.vertexFlags[v - 1], want) << "vertex " << v;
      // Vertex 1 was compared above, and the table gives no expected size for other updated
      // vertices. The rest must be bitwise unchanged flags and exactly equal values.
      if (updated || v == 1) continue;
      for (int i = 0; i < ms; ++i) EXPECT_EQ(k.mesh.metric[ms * (v - 1) + i], before[ms * (v - 1) + i]) << v;
    }
    EXPECT_MESH_VALID(k);
  }
}

TEST(RegularVertexConstraintSizes, AnUnsetVersionIsRefusedAtTheFirstLiveVertex) {
  for (int metricSize : {1, 6}) {
    SCOPED_TRACE(metricSize);
    ConstrainedKernel ck(6, metricSize);
    Kernel& k = *ck.kernel;
    ck.Iso(1, false, 0.2);
    ck.Aniso(1, false, AxisTensor(0.1, 0.5, 0.5));
    // Has to come after the constructor, which sets version 6. The constraints on vertex 1 are
    // already in place, so the update has work to do when it finds no version.
    k.params.version.Unset();
    const double first = k.mesh.metric[0];
    try {
      if (metricSize == 1) {
        Regular::UpdateIsoVertexConstraintSizes(ck.context);
      } else {
        Regular::UpdateAnisoVertexConstraintSizes(ck.context);
      }
      // Records the failure without leaving the loop, so the metric is still compared and the
      // second metric size still runs.
      ADD_FAILURE() << "no exception";
    } catch (const kernel::KernelException& e) {
      EXPECT_NE(std::string(e.what()).find("No default for version"), std::string::npos) << e.what();
    }
    // The refusal must come before anything is written to vertex 1.
    EXPECT_EQ(k.mesh.metric[0], first);
  }
}

}  // namespace
}  // namespace kyt::volume
