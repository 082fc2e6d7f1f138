// The thin layer behind the front of the open crack: a recorded layer vertex behind every
// front vertex with a long move, the thicker or missing layer of a short move, none for a
// target behind the front, and the swaps that clear old vertices off the front vertices.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "support/crack_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/morphing/crack_front_context.hpp"
#include "volume/morphing/morph_mesh.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using kernel::LocalRemesher;
using volume::CrackFrontContext;
using volume::FrontTarget;
using volume::LayerRecord;
namespace KernelMesh = kernel::KernelMesh;

// The open crack's slab with its front read into a context: every front vertex's target
// `reach` h away from the crack, straight out of the rectangle (diagonally at its corners).
struct LayerSetup {
  CrackedSlab slab = BuildRemeshableSlab(OpenCrackSpec());
  CrackFrontContext context{*slab.kernel};
  std::vector<std::uint32_t> vertices, edges;

  explicit LayerSetup(double reach) {
    Kernel& k = *slab.kernel;
    const CrackRectangle& r = slab.spec.cracks.front();
    const double h = slab.spec.h;
    for (const int v : slab.fronts[0]) {
      const double* x = kernel::VertexPoint(k.mesh, v);
      double out[3] = {0.0, 0.0, 0.0};
      if (std::fabs(x[1] - r.y0 * h) < 1e-9) out[1] = -1.0;
      if (std::fabs(x[1] - r.y1 * h) < 1e-9) out[1] = 1.0;
      if (std::fabs(x[0] - r.x1 * h) < 1e-9) out[0] = 1.0;
      auto record = std::make_unique<FrontTarget>();
      record->vertex = static_cast<std::uint32_t>(v);
      for (int c = 0; c < 3; ++c) record->target[c] = x[c] + reach * h * out[c];
      context.front.push_back(std::move(record));
    }
    context.frontSize = h;
    for (int v = 1; v <= k.mesh.vertexCount; ++v) volume::MorphMesh::SetVertexSize(k, v, h);
    if (context.BuildFrontChain(vertices, edges) != 0) throw std::runtime_error("layer setup: no front chain");
  }
  FrontTarget& Target(int v) {
    for (auto& t : context.front) {
      if (t->vertex == static_cast<std::uint32_t>(v)) return *t;
    }
    throw std::runtime_error("layer setup: no such front vertex");
  }
};

// Front vertices with a crack edge that leaves the front: those that can get a layer. A
// corner whose one crack triangle holds only its two front edges cannot.
int Layerable(LayerSetup& f) {
  const Kernel& k = *f.slab.kernel;
  int n = 0;
  for (const std::uint32_t v : f.vertices) {
    bool leaves = false;
    for (int j = 1; j <= KernelMesh::CountVertexEdges(k, static_cast<int>(v)); ++j) {
      const int e = KernelMesh::GetVertexEdge(k, static_cast<int>(v), j);
      if (volume::MorphMesh::IsFreeEdge(k, e)) continue;
      for (int t = 1; t <= KernelMesh::CountEdgeTriangles(k, e); ++t) {
        leaves = leaves || f.context.IsInteriorTriangle(KernelMesh::GetEdgeTriangle(k, e, t));
      }
    }
    n += leaves;
  }
  return n;
}

bool Logged(const MessageCapture& capture, const std::string& text) {
  for (const std::string& t : capture.Texts()) {
    if (t == text) return true;
  }
  return false;
}

void ExpectValid(const Kernel& k) {
  EXPECT_MESH_VALID(k);
  ExpectAllPositive(k);
}

TEST(CrackThinLayer, LongMovesGetARecordedLayerVertexAtAShareOfTheirEdge) {
  LayerSetup f(2.0);
  Kernel& k = *f.slab.kernel;
  const int old = k.mesh.vertexCount;
  LocalRemesher r(k);
  std::vector<LayerRecord> records(f.vertices.size());
  int count = -1;
  const int layerable = Layerable(f);
  ASSERT_GE(layerable, static_cast<int>(f.vertices.size()) - 2);
  // A vertex without a layer edge fails alone: the others are still made.
  const int code = f.context.CreateThinLayer(r, f.vertices, f.edges, records.data(), count);
  EXPECT_EQ(code, layerable == static_cast<int>(f.vertices.size()) ? 0 : -1);
  EXPECT_EQ(count, layerable);
  const double h = f.slab.spec.h;
  for (int i = 0; i < count; ++i) {
    const LayerRecord& rec = records[static_cast<std::size_t>(i)];
    SCOPED_TRACE("front vertex " + std::to_string(rec.frontVertex));
    EXPECT_GT(static_cast<int>(rec.layerVertex), old);
    EXPECT_EQ(rec.done, 0);
    const double* x = kernel::VertexPoint(k.mesh, static_cast<int>(rec.layerVertex));
    double d2 = 0.0;
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(x[c], rec.layerPosition[c]);
      d2 += (x[c] - rec.frontPosition[c]) * (x[c] - rec.frontPosition[c]);
    }
    const double d = std::sqrt(d2);
    EXPECT_TRUE(std::fabs(d - 0.15 * h) < 1e-9 || std::fabs(d - 0.15 * h * std::sqrt(2.0)) < 1e-9) << d;
    EXPECT_TRUE(volume::MorphMesh::IsFreeEdge(k, KernelMesh::FindEdgeByIds(k, static_cast<int>(rec.frontVertex),
                                                                          static_cast<int>(rec.layerVertex))) ==
                false);
  }
  ExpectValid(k);

  // CleanLayer: every finished front vertex keeps no crack edge to an old vertex besides
  // its front edges.
  ASSERT_EQ(f.context.CleanLayer(r, records.data(), f.vertices, f.edges, old, count), 0);
  int finished = 0;
  for (int i = 0; i < count; ++i) {
    const LayerRecord& rec = records[static_cast<std::size_t>(i)];
    if (rec.done != 1) continue;
    ++finished;
    const int v = static_cast<int>(rec.frontVertex);
    for (int j = 1; j <= KernelMesh::CountVertexEdges(k, v); ++j) {
      const int e = KernelMesh::GetVertexEdge(k, v, j);
      const int* ev = kernel::EdgeVertices(k.mesh, e);
      const int w = ev[0] == v ? ev[1] : ev[0];
      if (w > old || volume::MorphMesh::IsFreeEdge(k, e)) continue;
      bool interior = false;
      for (int t = 1; t <= KernelMesh::CountEdgeTriangles(k, e); ++t) {
        interior = interior || f.context.IsInteriorTriangle(KernelMesh::GetEdgeTriangle(k, e, t));
      }
      EXPECT_FALSE(interior) << "front vertex " << v << " still reaches old vertex " << w;
    }
  }
  EXPECT_GT(finished, 0);
  ExpectValid(k);
}

TEST(CrackThinLayer, ShortMovesAndTargetsBehindTheFront) {
  struct Case {
    const char* name;
    double reach;  // in h, out of the crack; negative: back into it
    bool lined;    // one of the two short-move lines is logged
  };
  for (const Case& cs : {Case{"a short move", 0.4, true}, Case{"a target behind the front", -0.3, false}}) {
    SCOPED_TRACE(cs.name);
    LayerSetup f(2.0);
    Kernel& k = *f.slab.kernel;
    MessageCapture capture;
    capture.Attach(k);
    // The middle vertex of the side y = y0 of the front: its target moves to `reach`.
    const CrackRectangle& rect = f.slab.spec.cracks.front();
    const int v = f.slab.CrackVertex(rect.x0 + 2, rect.y0);
    FrontTarget& t = f.Target(v);
    const double* x = kernel::VertexPoint(k.mesh, v);
    for (int c = 0; c < 3; ++c) t.target[c] = x[c];
    t.target[1] -= cs.reach * f.slab.spec.h;
    const int old = k.mesh.vertexCount;
    LocalRemesher r(k);
    std::vector<LayerRecord> records(f.vertices.size());
    int count = 0;
    const int layerable = Layerable(f);
    f.context.CreateThinLayer(r, f.vertices, f.edges, records.data(), count);
    EXPECT_EQ(count, layerable - 1) << "no record for the vertex";
    for (int i = 0; i < count; ++i) EXPECT_NE(records[static_cast<std::size_t>(i)].frontVertex, static_cast<std::uint32_t>(v));
    const std::string thicker = "Creating thicker layer behind vertex" + std::to_string(v) + "\n\n";
    const std::string none = "Will not create a layer behind vertex " + std::to_string(v) + "\n\n";
    EXPECT_EQ(Logged(capture, thicker) || Logged(capture, none), cs.lined);
    const int added = k.mesh.vertexCount - old;
    EXPECT_EQ(added, count + (Logged(capture, thicker) ? 1 : 0));
    ExpectValid(k);
  }
}

TEST(CrackThinLayer, NullRecordsFail) {
  LayerSetup f(2.0);
  LocalRemesher r(*f.slab.kernel);
  int count = 0;
  EXPECT_EQ(f.context.CreateThinLayer(r, f.vertices, f.edges, nullptr, count), -1);
  EXPECT_EQ(f.context.CleanLayer(r, nullptr, f.vertices, f.edges, 0, 0), -1);
}

}  // namespace
}  // namespace kyt::test
