// The surface topology consolidation through its real caller: the surface step's common
// stop after a vertex-step run on fandisk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "host/mesh/mesh.h"
#include "support/mesh_validator.hpp"
#include "support/off_reader.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
namespace KM = kernel::KernelMesh;

class SurfaceTopologyRunTest : public ::testing::Test, protected MesherRun {};

TEST_F(SurfaceTopologyRunTest, TheSurfaceCommonStopConsolidatesFandisk) {
  const OffMesh fandisk = ReadOffFile(std::string(KYT_DATA_DIR) + "/meshes/cgal/fandisk.off");
  // Each triangle tagged by the main direction of its normal (six tags), so that the
  // import gives the surface several original faces meeting along feature lines.
  std::vector<QORMshTag> tags;
  for (const std::vector<int>& f : fandisk.faces) {
    const double* a = &fandisk.coordinates[3 * f[0]];
    const double* b = &fandisk.coordinates[3 * f[1]];
    const double* c = &fandisk.coordinates[3 * f[2]];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    int axis = 0;
    for (int i = 1; i < 3; ++i) {
      if (std::fabs(n[i]) > std::fabs(n[axis])) axis = i;
    }
    tags.push_back(1 + 2 * axis + (n[axis] > 0 ? 1 : 0));
  }
  Import("fandisk.off", tags);
  kernel::Bridge& k = MasterKernel();
  ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);
  ASSERT_EQ(Helper().CreateMesh([&] { Helper().DispatchSurfaceAlgorithms(); }), QOR_S_OK);

  const kernel::MeshStore& m = k.mesh;
  ASSERT_TRUE(k.topology.surfaceTopologyValid);
  const auto tv = [&](int t) { return TriangleVertices(m, t); };
  const auto ev = [&](int e) { return EdgeVertices(m, e); };
  const auto sideEdge = [&](int t, int i) {
    return KM::FindEdgeOfSurfaceVertices(k, tv(t)[kernel::kTriangleSides[i][0] - 1], tv(t)[kernel::kTriangleSides[i][1] - 1]);
  };

  // Candidate edges (boundary or non-manifold, between two faces, or on an original or
  // initialization topo edge) carry a topo edge, and no other edge does.
  for (int e = 1; e <= m.edgeCount; ++e) {
    if (KM::IsEdgeDeleted(k, e)) continue;
    const int n = KM::CountEdgeTriangles(k, e);
    std::set<int> faces;
    for (int i = 1; i <= n; ++i) faces.insert(KM::GetTriangleTopoFace(k, KM::GetEdgeTriangle(k, e, i)));
    const int g = KM::GetEdgeTopoEdge(k, e);
    const bool feature = n > 0 && (faces.size() >= 2 || n != 2);
    if (feature) {
      ASSERT_NE(g, 0) << e;
    }
    if (g != 0 && !feature) {
      ASSERT_TRUE(kernel::TopoModel::IsTopoEdgeOriginal(k, g) || kernel::TopoModel::IsTopoEdgeInfinite(k, g)) << e;
    }
  }

  // Every topo face is one piece, connected across edges without a topo edge.
  std::map<int, int> pieces;
  std::vector<bool> seen(static_cast<std::size_t>(m.triangleCount) + 1, false);
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (KM::IsTriangleDeleted(k, t) || seen[t]) continue;
    const int f = KM::GetTriangleTopoFace(k, t);
    ++pieces[f];
    std::vector<int> front{t};
    seen[t] = true;
    while (!front.empty()) {
      const int x = front.back();
      front.pop_back();
      for (int i = 1; i <= 3; ++i) {
        const int e = sideEdge(x, i);
        if (e == 0 || KM::GetEdgeTopoEdge(k, e) != 0) continue;
        for (int j = 1; j <= KM::CountEdgeTriangles(k, e); ++j) {
          const int y = KM::GetEdgeTriangle(k, e, j);
          if (y != 0 && !seen[y] && KM::GetTriangleTopoFace(k, y) == f) {
            seen[y] = true;
            front.push_back(y);
          }
        }
      }
    }
  }
  EXPECT_GT(pieces.size(), 1u);
  for (const auto& [f, n] : pieces) EXPECT_EQ(n, 1) << "topo face " << f;

  // Every topo edge is one simple path or loop; a path's ends carry topo vertices and
  // its inner vertices none; a loop has at most its closing vertex with one.
  std::map<int, std::map<int, int>> degrees;
  for (int e = 1; e <= m.edgeCount; ++e) {
    if (KM::IsEdgeDeleted(k, e) || KM::GetEdgeTopoEdge(k, e) == 0) continue;
    auto& d = degrees[KM::GetEdgeTopoEdge(k, e)];
    ++d[ev(e)[0]];
    ++d[ev(e)[1]];
  }
  ASSERT_FALSE(degrees.empty());
  for (const auto& [g, d] : degrees) {
    int ends = 0, marked = 0;
    for (const auto& [v, n] : d) {
      ASSERT_LE(n, 2) << "topo edge " << g;
      if (n == 1) {
        ++ends;
        EXPECT_NE(KM::GetVertexTopoVertex(k, v), 0) << v;
      } else if (KM::GetVertexTopoVertex(k, v) != 0) {
        ++marked;
      }
    }
    EXPECT_TRUE(ends == 0 || ends == 2) << "topo edge " << g;
    EXPECT_LE(marked, ends == 0 ? 1 : 0) << "topo edge " << g;
  }
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::test
