// The vertex-constraint sizes and the surface size smoothing of the surface optimization,
// on a planted lattice box: the sizes the constraints impose, the vertices they fix, and
// what the smoothing keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optimization/so/so_surface_fixtures.hpp"
#include "surface/optimization/so_surface_sizes.hpp"

namespace kyt::test::so {
namespace {

using kernel::Handle;
using kernel::IsoSizeRecord;

double Size(const Kernel& k, int v) { return kernel::VertexIsoSize(k.mesh, v); }

TEST(SoVertexSizes, IsoConstraintsImposeAndFix) {
  struct Case {
    const char* name;
    std::vector<IsoSizeRecord> records;  // on the key of the constrained vertex
    int handle;                          // that vertex's handle
    double expected;                     // its size afterwards, times the scale when absolute
    bool absolute;
    bool fixed;
  };
  const Case cases[] = {
      {"two absolute values keep the smaller", {{false, 0, 2.0}, {false, 0, 3.0}}, 7, 2.0, true, true},
      {"a relative value scales the current size", {{true, 0, 0.5}}, 7, 0.5, false, true},
      {"handle 0 is never constrained", {{false, 0, 2.0}}, 0, 1.0, false, false},
      {"a vertex past the handle array is never constrained", {{false, 0, 2.0}}, -1, 1.0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlantedBox f(1, 1, 1, 1.0);
    Kernel& k = f.k();
    k.mesh.normFactor[0] = 2.0;
    const int v = f.Id(0, 0, 0);
    if (c.handle >= 0) {
      k.vectors.vertexTracking.assign(static_cast<std::size_t>(v), 0);
      k.vectors.vertexTracking[v - 1] = c.handle;
    } else {
      k.vectors.vertexTracking.assign(static_cast<std::size_t>(v - 1), 0);
    }
    k.constraints.vertexSizesIso[Handle<int>{c.handle > 0 ? c.handle : 7}].records = c.records;
    if (c.handle == 0) k.constraints.vertexSizesIso[Handle<int>{0}].records = c.records;
    ScopedContext s(k);
    f.capture.Clear();
    kernel::so_update_sizes_at_vertex_constraints_iso(k, s.c);
    EXPECT_DOUBLE_EQ(Size(k, v), c.absolute ? c.expected * 2.0 : c.expected);
    EXPECT_EQ(kernel::so_is_vertex_fixed(s.c, v), c.fixed);
    EXPECT_EQ(static_cast<int>(s.c.fixedVertices.size()), c.fixed ? 1 : 0);
    EXPECT_EQ(CountLine(f.capture, "Updating size at iso vertex constraint ..."), 1);
    EXPECT_EQ(CountLine(f.capture, std::string("vertex updated by iso constraint : ") + (c.fixed ? "1" : "0")), 1);
  }
}

TEST(SoVertexSizes, SmoothingKeepsFixedAndLoneVertices) {
  PlantedBox f(2, 2, 2, 1.0);
  Kernel& k = f.k();
  ScopedContext s(k);
  // A fixed corner of small size, and the box's centre made a surface vertex of its own:
  // no edge joins it to another vertex.
  const int fixed = f.Id(0, 0, 0);
  const int lone = f.Id(1, 1, 1);
  kernel::VertexIsoSize(k.mesh, fixed) = 0.1;
  s.c.fixedVertices.insert(fixed);
  std::uint8_t& flags = kernel::VertexFlags(k.mesh, lone);
  flags = static_cast<std::uint8_t>((flags & ~kernel::kVertexKindMask) | kernel::kKindSurface);
  kernel::VertexIsoSize(k.mesh, lone) = 0.3;
  const int interior = f.Id(-1, -1, -1);  // of the outer layer: not a surface vertex
  kernel::VertexIsoSize(k.mesh, interior) = 5.0;
  kernel::so_smooth_surface_sizes(s.c);
  EXPECT_DOUBLE_EQ(Size(k, fixed), 0.1);
  EXPECT_DOUBLE_EQ(Size(k, lone), 0.3);
  EXPECT_DOUBLE_EQ(Size(k, interior), 5.0) << "only surface vertices are smoothed";
  // The corner's surface neighbours read its size: below 1, above the corner's.
  for (const int w : {f.Id(1, 0, 0), f.Id(0, 1, 0), f.Id(0, 0, 1)}) {
    EXPECT_LT(Size(k, w), 1.0) << w;
    EXPECT_GT(Size(k, w), 0.1) << w;
  }
  // The harmonic means carry the small size far, but it still grows away from the corner.
  EXPECT_GT(Size(k, f.Id(2, 2, 2)), Size(k, f.Id(1, 0, 0)));
  EXPECT_LE(Size(k, f.Id(2, 2, 2)), 1.0);
}

}  // namespace
}  // namespace kyt::test::so
