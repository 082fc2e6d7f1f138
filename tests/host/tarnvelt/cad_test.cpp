// The CAD object keeps what is described to it, and its stored callbacks reach their data.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "host/tarnvelt/cad_query.h"
#include "tarnvelt_fixture.hpp"

namespace kyt::test::tarnvelt {
namespace {

// What a callback saw; also what it answers with.
struct Probe {
  explicit Probe(double v = 0.0) : value(v) {}
  double value;  // written into every output, so that the caller sees whose data it was
  int calls = 0;
  std::vector<double> reals;  // the real arguments of the last call
};

int SurfaceEvaluator(const double uv[2], double xyz[3], double du[3], double dv[3], double duu[3], double duv[3],
                     double dvv[3], void* data) {
  if (data == nullptr) return -1;
  auto& probe = *static_cast<Probe*>(data);
  ++probe.calls;
  probe.reals = {uv[0], uv[1]};
  for (double* out : {xyz, du, dv, duu, duv, dvv}) {
    if (out != nullptr) out[0] = out[1] = out[2] = probe.value;
  }
  if (xyz != nullptr) xyz[0] = uv[0] + uv[1];
  return 0;
}

int EdgeEvaluator(double t, double uv[2], double dt[2], double dtt[2], void* data) {
  if (data == nullptr) return -1;
  auto& probe = *static_cast<Probe*>(data);
  ++probe.calls;
  probe.reals = {t};
  uv[0] = t;
  uv[1] = probe.value;
  if (dt != nullptr) dt[0] = dt[1] = probe.value;
  if (dtt != nullptr) dtt[0] = dtt[1] = probe.value;
  return 0;
}

int WireEvaluator(double t, double xyz[3], double dt[3], double dtt[3], void* data) {
  if (data == nullptr) return -1;
  auto& probe = *static_cast<Probe*>(data);
  ++probe.calls;
  probe.reals = {t};
  for (double* out : {xyz, dt, dtt}) {
    if (out != nullptr) out[0] = out[1] = out[2] = probe.value;
  }
  if (xyz != nullptr) xyz[0] = t;
  return 0;
}

// Fills the mesh with one triangle over three vertices at (value, 0, 0), (0, 1, 0), (0, 0, 1).
int Tessellator(double sag, double step, double angle, void* reserved, tarnvelt_mesh_t* mesh, void* data) {
  if (data == nullptr || reserved != nullptr) return -1;
  auto& probe = *static_cast<Probe*>(data);
  ++probe.calls;
  probe.reals = {sag, step, angle};
  const double xyz[3][3] = {{probe.value, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const int triangle[3] = {1, 2, 3};
  if (tarnvelt_mesh_set_vertex_count(mesh, 3) != 0) return -1;
  for (int v = 1; v <= 3; ++v) tarnvelt_mesh_set_vertex_coordinates(mesh, v, xyz[v - 1]);
  tarnvelt_mesh_set_triangle_count(mesh, 1);
  return tarnvelt_mesh_set_triangle_vertices(mesh, 1, triangle);
}

// A square of four vertices (x, y, 0) split into two triangles, on a mesh of its own.
tarnvelt_mesh_t* NewSquare(tarnvelt_context_t* context) {
  tarnvelt_mesh_t* mesh = tarnvelt_mesh_new_in_memory(context);
  const double xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const int triangles[2][3] = {{1, 2, 3}, {1, 3, 4}};
  tarnvelt_mesh_set_vertex_count(mesh, 4);
  for (int v = 1; v <= 4; ++v) tarnvelt_mesh_set_vertex_coordinates(mesh, v, xyz[v - 1]);
  tarnvelt_mesh_set_triangle_count(mesh, 2);
  for (int t = 1; t <= 2; ++t) {
    tarnvelt_mesh_set_triangle_vertices(mesh, t, triangles[t - 1]);
    tarnvelt_mesh_set_triangle_tag(mesh, t, 100 + t);
  }
  return mesh;
}

// A polyline of `n` vertices (i, 0, 0) and its n - 1 edges.
tarnvelt_mesh_t* NewPolyline(tarnvelt_context_t* context, int n) {
  tarnvelt_mesh_t* mesh = tarnvelt_mesh_new_in_memory(context);
  tarnvelt_mesh_set_vertex_count(mesh, n);
  for (int v = 1; v <= n; ++v) {
    const double xyz[3] = {static_cast<double>(v), 0, 0};
    tarnvelt_mesh_set_vertex_coordinates(mesh, v, xyz);
  }
  tarnvelt_mesh_set_edge_count(mesh, n - 1);
  for (int e = 1; e < n; ++e) {
    const int ids[2] = {e, e + 1};
    tarnvelt_mesh_set_edge_vertices(mesh, e, ids);
  }
  return mesh;
}

struct CadHandle {
  tarnvelt_context_t* context = tarnvelt_context_new();
  tarnvelt_cad_t* cad = tarnvelt_cad_new(context);
  CadHandle() = default;
  CadHandle(const CadHandle&) = delete;
  CadHandle& operator=(const CadHandle&) = delete;
  ~CadHandle() {
    tarnvelt_cad_delete(cad);
    tarnvelt_context_delete(context);
  }
};

TEST(CadDescription, EverythingDescribedReadsBack) {
  CadHandle h;
  ASSERT_NE(h.cad, nullptr);
  Probe surface{7.0}, tessellation{0.5}, firstEdge{-2.0}, secondEdge{-3.0}, wire{9.0};

  // An exact face with its range, tessellator, two edges, a point, and the vertices.
  tarnvelt_cad_face_t* exact = tarnvelt_cad_face_new(h.cad, 10, SurfaceEvaluator, &surface);
  ASSERT_NE(exact, nullptr);
  const double u[2] = {0.0, 2.0}, v[2] = {-1.0, 1.0};
  EXPECT_EQ(tarnvelt_cad_face_set_surface_parametric_range(exact, u, v), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_cad_face_set_tessellator(exact, Tessellator, &tessellation), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_cad_face_set_tag(exact, 110), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_cad_face_set_orientation(exact, -1), TARNVELT_STATUS_OK);
  tarnvelt_cad_edge_t* edge1 = tarnvelt_cad_edge_new(exact, 20, 0.5, 1.5, EdgeEvaluator, &firstEdge);
  tarnvelt_cad_edge_t* edge2 = tarnvelt_cad_edge_new(exact, 21, -4.0, 4.0, EdgeEvaluator, &secondEdge);
  ASSERT_NE(edge1, nullptr);
  ASSERT_NE(edge2, nullptr);
  EXPECT_EQ(tarnvelt_cad_edge_set_property(edge1, 1), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_cad_edge_set_orientation(edge1, -1), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_cad_edge_set_tag(edge1, 120), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_cad_edge_set_extremities(edge1, 30, 31), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_cad_edge_set_uv_extremities(edge1, 32, 33), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_cad_edge_set_extremities_tag(edge1, 34, 35), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_cad_edge_set_tag(edge2, 121), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_cad_edge_set_extremities(edge2, 31, 30), TARNVELT_STATUS_OK);
  const double uv[2] = {0.25, 0.75};
  tarnvelt_cad_point_t* point = tarnvelt_cad_point_new(exact, 40, uv);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(tarnvelt_cad_point_set_tag(point, 140), TARNVELT_STATUS_OK);
  const double xyz30[3] = {1, 2, 3}, xyz31[3] = {-1, -0.0, 1e-300};
  ASSERT_NE(tarnvelt_cad_vertex_new(h.cad, 30, xyz30), nullptr);
  ASSERT_NE(tarnvelt_cad_vertex_new(h.cad, 31, xyz31), nullptr);

  // A discrete face, its edge and point; the caller's mesh and numbers go right away.
  tarnvelt_mesh_t* square = NewSquare(h.context);
  tarnvelt_cad_face_t* discrete = tarnvelt_cad_face_new_discrete(h.cad, 11, 0, square);
  ASSERT_NE(discrete, nullptr);
  tarnvelt_mesh_delete(square);
  EXPECT_EQ(tarnvelt_cad_face_set_tag(discrete, 111), TARNVELT_STATUS_OK);
  auto numbers = std::make_unique<std::vector<int>>(std::vector<int>{4, 1, 2});
  tarnvelt_cad_edge_t* discreteEdge = tarnvelt_cad_edge_new_discrete(discrete, 22, 3, numbers->data());
  ASSERT_NE(discreteEdge, nullptr);
  numbers->assign(3, -1);
  numbers.reset();
  EXPECT_EQ(tarnvelt_cad_edge_set_property(discreteEdge, 1), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_cad_edge_set_tag(discreteEdge, 122), TARNVELT_STATUS_OK);
  tarnvelt_cad_point_t* discretePoint = tarnvelt_cad_point_new_discrete(discrete, 41, 3);
  ASSERT_NE(discretePoint, nullptr);
  EXPECT_EQ(tarnvelt_cad_point_set_tag(discretePoint, 141), TARNVELT_STATUS_OK);

  // Both kinds of wire.
  tarnvelt_cad_wire_t* exactWire = tarnvelt_cad_wire_new(h.cad, 50, -1.0, 3.0, WireEvaluator, &wire);
  ASSERT_NE(exactWire, nullptr);
  EXPECT_EQ(tarnvelt_cad_wire_set_tag(exactWire, 150), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_cad_wire_set_extremities(exactWire, 30, 31), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_cad_wire_set_extremities_tag(exactWire, 36, 37), TARNVELT_STATUS_OK);
  tarnvelt_mesh_t* polyline = NewPolyline(h.context, 3);
  tarnvelt_cad_wire_t* discreteWire = tarnvelt_cad_wire_new_discrete(h.cad, 51, polyline);
  ASSERT_NE(discreteWire, nullptr);
  tarnvelt_mesh_delete(polyline);
  EXPECT_EQ(tarnvelt_cad_wire_set_tag(discreteWire, 151), TARNVELT_STATUS_OK);
  EXPECT_EQ(tarnvelt_cad_wire_set_extremities(discreteWire, 31, 30), TARNVELT_STATUS_OK);

  // ---- read back ----
  const tarnvelt_cad_t& cad = *h.cad;
  ASSERT_EQ(cad.faces.size(), 2u);
  const tarnvelt_cad_face_t* f = cad.FindFace(10);
  ASSERT_EQ(f, cad.faces[0].get());
  EXPECT_EQ(f->id, 10);
  EXPECT_EQ(f->tag, 110);
  EXPECT_EQ(f->orientation, -1);
  EXPECT_FALSE(f->IsDiscrete());
  EXPECT_TRUE(f->hasRange);
  EXPECT_EQ(f->uRange, (std::array<double, 2>{0.0, 2.0}));
  EXPECT_EQ(f->vRange, (std::array<double, 2>{-1.0, 1.0}));
  EXPECT_EQ(f->evaluator, &SurfaceEvaluator);
  EXPECT_EQ(f->data, &surface);
  EXPECT_EQ(f->tessellator, &Tessellator);
  EXPECT_EQ(f->tessellatorData, &tessellation);
  EXPECT_EQ(f->mesh, nullptr);
  ASSERT_EQ(f->edges.size(), 2u);
  const tarnvelt_cad_edge_t& e1 = *f->edges[0];
  EXPECT_EQ(e1.id, 20);
  EXPECT_EQ(e1.tag, 120);
  EXPECT_EQ(e1.face, f);
  EXPECT_EQ(e1.tRange, (std::array<double, 2>{0.5, 1.5}));
  EXPECT_EQ(e1.property, 1);
  EXPECT_EQ(e1.orientation, -1);
  EXPECT_EQ(e1.extremities, (std::array<int, 2>{30, 31}));
  EXPECT_EQ(e1.uvExtremities, (std::array<int, 2>{32, 33}));
  EXPECT_EQ(e1.extremityTags, (std::array<int, 2>{34, 35}));
  EXPECT_EQ(e1.evaluator, &EdgeEvaluator);
  EXPECT_EQ(e1.data, &firstEdge);
  EXPECT_TRUE(e1.numbers.empty());
  const tarnvelt_cad_edge_t& e2 = *f->edges[1];
  EXPECT_EQ(e2.id, 21);
  EXPECT_EQ(e2.tag, 121);
  EXPECT_EQ(e2.tRange, (std::array<double, 2>{-4.0, 4.0}));
  EXPECT_EQ(e2.property, 0);
  EXPECT_EQ(e2.orientation, 1);
  EXPECT_EQ(e2.extremities, (std::array<int, 2>{31, 30}));
  EXPECT_EQ(e2.uvExtremities, (std::array<int, 2>{0, 0}));
  ASSERT_EQ(f->points.size(), 1u);
  EXPECT_EQ(f->points[0]->id, 40);
  EXPECT_EQ(f->points[0]->tag, 140);
  EXPECT_FALSE(f->points[0]->discrete);
  EXPECT_EQ(f->points[0]->uv, (std::array<double, 2>{0.25, 0.75}));

  ASSERT_EQ(cad.vertices.size(), 2u);
  ASSERT_NE(cad.FindVertex(31), nullptr);
  EXPECT_EQ(cad.FindVertex(30)->xyz, (std::array<double, 3>{1, 2, 3}));
  EXPECT_TRUE(std::signbit(cad.FindVertex(31)->xyz[1]));
  EXPECT_EQ(cad.FindVertex(31)->xyz[2], 1e-300);
  EXPECT_EQ(cad.FindVertex(32), nullptr);

  const tarnvelt_cad_face_t* d = cad.FindFace(11);
  ASSERT_EQ(d, cad.faces[1].get());
  EXPECT_TRUE(d->IsDiscrete());
  EXPECT_EQ(d->tag, 111);
  EXPECT_EQ(d->orientation, 1);
  EXPECT_FALSE(d->hasRange);
  EXPECT_EQ(d->tessellator, nullptr);
  ASSERT_NE(d->mesh, nullptr);
  EXPECT_EQ(d->MeshVertexCount(), 4);
  // The copy holds the whole square, tags included.
  SampleMesh copy = ReadBack(d->mesh.get());
  EXPECT_EQ(copy.coordinates, (std::vector<double>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
  EXPECT_EQ(copy.vertices[1], (std::vector<int>{1, 2, 3, 1, 3, 4}));
  EXPECT_EQ(copy.tags[1], (std::vector<int>{101, 102}));
  ASSERT_EQ(d->edges.size(), 1u);
  EXPECT_TRUE(d->edges[0]->IsDiscrete());
  EXPECT_EQ(d->edges[0]->id, 22);
  EXPECT_EQ(d->edges[0]->tag, 122);
  EXPECT_EQ(d->edges[0]->property, 1);
  EXPECT_EQ(d->edges[0]->face, d);
  EXPECT_EQ(d->edges[0]->numbers, (std::vector<int>{4, 1, 2}));
  ASSERT_EQ(d->points.size(), 1u);
  EXPECT_TRUE(d->points[0]->discrete);
  EXPECT_EQ(d->points[0]->id, 41);
  EXPECT_EQ(d->points[0]->tag, 141);
  EXPECT_EQ(d->points[0]->number, 3);

  ASSERT_EQ(cad.wires.size(), 2u);
  const tarnvelt_cad_wire_t* w = cad.FindWire(50);
  ASSERT_EQ(w, cad.wires[0].get());
  EXPECT_EQ(w->tag, 150);
  EXPECT_EQ(w->tRange, (std::array<double, 2>{-1.0, 3.0}));
  EXPECT_EQ(w->extremities, (std::array<int, 2>{30, 31}));
  EXPECT_EQ(w->extremityTags, (std::array<int, 2>{36, 37}));
  EXPECT_EQ(w->evaluator, &WireEvaluator);
  EXPECT_EQ(w->data, &wire);
  EXPECT_EQ(w->mesh, nullptr);
  const tarnvelt_cad_wire_t* dw = cad.FindWire(51);
  ASSERT_NE(dw, nullptr);
  EXPECT_TRUE(dw->IsDiscrete());
  EXPECT_EQ(dw->tag, 151);
  EXPECT_EQ(dw->extremities, (std::array<int, 2>{31, 30}));
  ASSERT_NE(dw->mesh, nullptr);
  SampleMesh line = ReadBack(dw->mesh.get());
  EXPECT_EQ(line.coordinates, (std::vector<double>{1, 0, 0, 2, 0, 0, 3, 0, 0}));
  EXPECT_EQ(line.vertices[0], (std::vector<int>{1, 2, 2, 3}));

  // ---- the stored callbacks, called through the description, reach their data ----
  double point3[3] = {0, 0, 0}, du[3] = {0, 0, 0}, dvv[3] = {0, 0, 0};
  const double at[2] = {0.5, 0.25};
  EXPECT_EQ(f->EvaluateSurface(at, point3, du, nullptr, nullptr, nullptr, dvv), 0);
  EXPECT_EQ(surface.calls, 1);
  EXPECT_EQ(surface.reals, (std::vector<double>{0.5, 0.25}));
  EXPECT_EQ(std::vector<double>(point3, point3 + 3), (std::vector<double>{0.75, 7.0, 7.0}));
  EXPECT_EQ(du[0], 7.0);
  EXPECT_EQ(dvv[2], 7.0);

  double edgeUv[2] = {0, 0}, edgeDt[2] = {0, 0};
  EXPECT_EQ(e1.Evaluate(1.25, edgeUv, edgeDt, nullptr), 0);
  EXPECT_EQ(e2.Evaluate(-1.0, edgeUv, nullptr, nullptr), 0);
  EXPECT_EQ(firstEdge.calls, 1);
  EXPECT_EQ(firstEdge.reals, (std::vector<double>{1.25}));
  EXPECT_EQ(edgeDt[1], -2.0);
  EXPECT_EQ(secondEdge.calls, 1);
  EXPECT_EQ(edgeUv[1], -3.0);

  double wirePoint[3] = {0, 0, 0}, wireDtt[3] = {0, 0, 0};
  EXPECT_EQ(w->Evaluate(2.5, wirePoint, nullptr, wireDtt), 0);
  EXPECT_EQ(wire.calls, 1);
  EXPECT_EQ(std::vector<double>(wirePoint, wirePoint + 3), (std::vector<double>{2.5, 9.0, 9.0}));
  EXPECT_EQ(wireDtt[0], 9.0);

  MeshHandle target;
  EXPECT_EQ(f->Tessellate(0.1, 0.2, 0.3, target.mesh), 0);
  EXPECT_EQ(tessellation.calls, 1);
  EXPECT_EQ(tessellation.reals, (std::vector<double>{0.1, 0.2, 0.3}));
  SampleMesh tessellated = ReadBack(target.mesh);
  EXPECT_EQ(tessellated.coordinates[0], 0.5);
  EXPECT_EQ(tessellated.vertices[1], (std::vector<int>{1, 2, 3}));

  // Discrete entities and a face without a tessellator have nothing to call.
  EXPECT_EQ(d->EvaluateSurface(at, point3, nullptr, nullptr, nullptr, nullptr, nullptr), TARNVELT_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(d->Tessellate(0.1, 0.2, 0.3, target.mesh), TARNVELT_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(d->edges[0]->Evaluate(0.0, edgeUv, nullptr, nullptr), TARNVELT_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(dw->Evaluate(0.0, wirePoint, nullptr, nullptr), TARNVELT_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(f->Tessellate(0.1, 0.2, 0.3, nullptr), TARNVELT_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(tarnvelt_cad_face_set_tessellator(exact, nullptr, &tessellation), TARNVELT_STATUS_OK);
  EXPECT_EQ(f->Tessellate(0.1, 0.2, 0.3, target.mesh), TARNVELT_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(tessellation.calls, 1);
}

// An edge between two faces is described once on each, with the same id and tag.
TEST(CadDescription, AnEdgeSharedByTwoFacesIsListedUnderBoth) {
  CadHandle h;
  Probe surface, curveOnFirst{1.0}, curveOnSecond{2.0};
  tarnvelt_cad_face_t* first = tarnvelt_cad_face_new(h.cad, 1, SurfaceEvaluator, &surface);
  tarnvelt_cad_face_t* second = tarnvelt_cad_face_new(h.cad, 2, SurfaceEvaluator, &surface);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  tarnvelt_cad_edge_t* onFirst = tarnvelt_cad_edge_new(first, 5, 0, 1, EdgeEvaluator, &curveOnFirst);
  tarnvelt_cad_edge_t* onSecond = tarnvelt_cad_edge_new(second, 5, 0, 1, EdgeEvaluator, &curveOnSecond);
  ASSERT_NE(onFirst, nullptr);
  ASSERT_NE(onSecond, nullptr);
  EXPECT_NE(onFirst, onSecond);
  tarnvelt_cad_edge_set_tag(onFirst, 5);
  tarnvelt_cad_edge_set_tag(onSecond, 5);
  tarnvelt_cad_edge_set_orientation(onSecond, -1);

  const tarnvelt_cad_t& cad = *h.cad;
  for (const tarnvelt_cad_face_t* face : {cad.FindFace(1), cad.FindFace(2)}) {
    ASSERT_EQ(face->edges.size(), 1u);
    EXPECT_EQ(face->edges[0]->id, 5);
    EXPECT_EQ(face->edges[0]->tag, 5);
    EXPECT_EQ(face->edges[0]->face, face);
  }
  EXPECT_EQ(cad.FindFace(1)->edges[0]->orientation, 1);
  EXPECT_EQ(cad.FindFace(2)->edges[0]->orientation, -1);
  const std::vector<const tarnvelt_cad_edge_t*> both = cad.FindEdges(5);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0]->face, first);
  EXPECT_EQ(both[1]->face, second);
  // Each keeps the curve of its own face.
  double uv[2];
  both[1]->Evaluate(0.5, uv, nullptr, nullptr);
  EXPECT_EQ(uv[1], 2.0);
  EXPECT_EQ(curveOnFirst.calls, 0);
  // A seam: the same edge twice on one face is kept twice.
  ASSERT_NE(tarnvelt_cad_edge_new(first, 5, 1, 2, EdgeEvaluator, &curveOnFirst), nullptr);
  EXPECT_EQ(cad.FindEdges(5).size(), 3u);
}

struct CadCase {
  const char* name;
  std::function<bool(CadHandle&, tarnvelt_cad_face_t* exact, tarnvelt_cad_face_t* discrete)> refused;
};

// What each description call refuses: null for a creator, -1 for a setter, and the
// description keeps what it had.
TEST(CadDescription, RefusedCallsAddAndChangeNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double xyz[3] = {0, 0, 0}, uv[2] = {0, 0}, range[2] = {0, 1}, reversed[2] = {1, 0}, notFinite[2] = {0, inf};
  const int numbers[3] = {1, 2, 3}, pastMesh[2] = {1, 5};
  static Probe probe;
  auto null = [](const void* created) { return created == nullptr; };
  auto bad = [](int status) { return status == TARNVELT_STATUS_BAD_ARGUMENT; };
  const CadCase cases[] = {
      {"face on no CAD object", [&](CadHandle&, auto, auto) { return null(tarnvelt_cad_face_new(nullptr, 3, SurfaceEvaluator, &probe)); }},
      {"face without evaluator", [&](CadHandle& h, auto, auto) { return null(tarnvelt_cad_face_new(h.cad, 3, nullptr, &probe)); }},
      {"face id taken", [&](CadHandle& h, auto, auto) { return null(tarnvelt_cad_face_new(h.cad, 2, SurfaceEvaluator, &probe)); }},
      {"discrete face id taken",
       [&](CadHandle& h, auto, auto) {
         tarnvelt_mesh_t* square = NewSquare(h.context);
         const bool refused = null(tarnvelt_cad_face_new_discrete(h.cad, 1, 0, square));
         tarnvelt_mesh_delete(square);
         return refused;
       }},
      {"discrete face with options 1",
       [&](CadHandle& h, auto, auto) {
         tarnvelt_mesh_t* square = NewSquare(h.context);
         const bool refused = null(tarnvelt_cad_face_new_discrete(h.cad, 3, 1, square));
         tarnvelt_mesh_delete(square);
         return refused;
       }},
      {"discrete face without mesh", [&](CadHandle& h, auto, auto) { return null(tarnvelt_cad_face_new_discrete(h.cad, 3, 0, nullptr)); }},
      {"discrete face without triangles",
       [&](CadHandle& h, auto, auto) {
         tarnvelt_mesh_t* line = NewPolyline(h.context, 3);
         const bool refused = null(tarnvelt_cad_face_new_discrete(h.cad, 3, 0, line));
         tarnvelt_mesh_delete(line);
         return refused;
       }},
      {"discrete face whose triangles name missing vertices",
       [&](CadHandle& h, auto, auto) {
         tarnvelt_mesh_t* square = NewSquare(h.context);
         tarnvelt_mesh_set_vertex_count(square, 3);
         const bool refused = null(tarnvelt_cad_face_new_discrete(h.cad, 3, 0, square));
         tarnvelt_mesh_delete(square);
         return refused;
       }},
      {"range low above high", [&](CadHandle&, auto exact, auto) { return bad(tarnvelt_cad_face_set_surface_parametric_range(exact, range, reversed)); }},
      {"range not finite", [&](CadHandle&, auto exact, auto) { return bad(tarnvelt_cad_face_set_surface_parametric_range(exact, notFinite, range)); }},
      {"range of a discrete face", [&](CadHandle&, auto, auto discrete) { return bad(tarnvelt_cad_face_set_surface_parametric_range(discrete, range, range)); }},
      {"range of no face", [&](CadHandle&, auto, auto) { return bad(tarnvelt_cad_face_set_surface_parametric_range(nullptr, range, range)); }},
      {"tessellator of a discrete face", [&](CadHandle&, auto, auto discrete) { return bad(tarnvelt_cad_face_set_tessellator(discrete, Tessellator, &probe)); }},
      {"face orientation 0", [&](CadHandle&, auto exact, auto) { return bad(tarnvelt_cad_face_set_orientation(exact, 0)); }},
      {"tag of no face", [&](CadHandle&, auto, auto) { return bad(tarnvelt_cad_face_set_tag(nullptr, 1)); }},
      {"edge on no face", [&](CadHandle&, auto, auto) { return null(tarnvelt_cad_edge_new(nullptr, 3, 0, 1, EdgeEvaluator, &probe)); }},
      {"edge without evaluator", [&](CadHandle&, auto exact, auto) { return null(tarnvelt_cad_edge_new(exact, 3, 0, 1, nullptr, &probe)); }},
      {"edge range NaN", [&](CadHandle&, auto exact, auto) { return null(tarnvelt_cad_edge_new(exact, 3, nan, 1, EdgeEvaluator, &probe)); }},
      {"discrete edge on an exact face", [&](CadHandle&, auto exact, auto) { return null(tarnvelt_cad_edge_new_discrete(exact, 3, 3, numbers)); }},
      {"discrete edge of one number", [&](CadHandle&, auto, auto discrete) { return null(tarnvelt_cad_edge_new_discrete(discrete, 3, 1, numbers)); }},
      {"discrete edge past the face's vertices", [&](CadHandle&, auto, auto discrete) { return null(tarnvelt_cad_edge_new_discrete(discrete, 3, 2, pastMesh)); }},
      {"discrete edge without numbers", [&](CadHandle&, auto, auto discrete) { return null(tarnvelt_cad_edge_new_discrete(discrete, 3, 2, nullptr)); }},
      {"edge property 2", [&](CadHandle&, auto exact, auto) { return bad(tarnvelt_cad_edge_set_property(exact->edges[0].get(), 2)); }},
      {"edge orientation 0", [&](CadHandle&, auto exact, auto) { return bad(tarnvelt_cad_edge_set_orientation(exact->edges[0].get(), 0)); }},
      {"extremities of no edge", [&](CadHandle&, auto, auto) { return bad(tarnvelt_cad_edge_set_extremities(nullptr, 1, 2)); }},
      {"uv extremities of no edge", [&](CadHandle&, auto, auto) { return bad(tarnvelt_cad_edge_set_uv_extremities(nullptr, 1, 2)); }},
      {"extremity tags of no edge", [&](CadHandle&, auto, auto) { return bad(tarnvelt_cad_edge_set_extremities_tag(nullptr, 1, 2)); }},
      {"vertex id taken", [&](CadHandle& h, auto, auto) { return null(tarnvelt_cad_vertex_new(h.cad, 9, xyz)); }},
      {"vertex without coordinates", [&](CadHandle& h, auto, auto) { return null(tarnvelt_cad_vertex_new(h.cad, 3, nullptr)); }},
      {"point on no face", [&](CadHandle&, auto, auto) { return null(tarnvelt_cad_point_new(nullptr, 3, uv)); }},
      {"discrete point on an exact face", [&](CadHandle&, auto exact, auto) { return null(tarnvelt_cad_point_new_discrete(exact, 3, 1)); }},
      {"discrete point 0", [&](CadHandle&, auto, auto discrete) { return null(tarnvelt_cad_point_new_discrete(discrete, 3, 0)); }},
      {"discrete point past the face's vertices", [&](CadHandle&, auto, auto discrete) { return null(tarnvelt_cad_point_new_discrete(discrete, 3, 5)); }},
      {"tag of no point", [&](CadHandle&, auto, auto) { return bad(tarnvelt_cad_point_set_tag(nullptr, 1)); }},
      {"wire id taken", [&](CadHandle& h, auto, auto) { return null(tarnvelt_cad_wire_new(h.cad, 8, 0, 1, WireEvaluator, &probe)); }},
      {"wire without evaluator", [&](CadHandle& h, auto, auto) { return null(tarnvelt_cad_wire_new(h.cad, 3, 0, 1, nullptr, &probe)); }},
      {"discrete wire without edges",
       [&](CadHandle& h, auto, auto) {
         tarnvelt_mesh_t* empty = tarnvelt_mesh_new_in_memory(h.context);
         const bool refused = null(tarnvelt_cad_wire_new_discrete(h.cad, 3, empty));
         tarnvelt_mesh_delete(empty);
         return refused;
       }},
      {"discrete wire whose edges name missing vertices",
       [&](CadHandle& h, auto, auto) {
         tarnvelt_mesh_t* line = NewPolyline(h.context, 3);
         tarnvelt_mesh_set_vertex_count(line, 2);
         const bool refused = null(tarnvelt_cad_wire_new_discrete(h.cad, 3, line));
         tarnvelt_mesh_delete(line);
         return refused;
       }},
      {"tag of no wire", [&](CadHandle&, auto, auto) { return bad(tarnvelt_cad_wire_set_tag(nullptr, 1)); }},
      {"extremities of no wire", [&](CadHandle&, auto, auto) { return bad(tarnvelt_cad_wire_set_extremities(nullptr, 1, 2)); }},
      {"extremity tags of no wire", [&](CadHandle&, auto, auto) { return bad(tarnvelt_cad_wire_set_extremities_tag(nullptr, 1, 2)); }},
  };
  for (const CadCase& c : cases) {
    CadHandle h;
    tarnvelt_cad_face_t* exact = tarnvelt_cad_face_new(h.cad, 2, SurfaceEvaluator, &probe);
    tarnvelt_mesh_t* square = NewSquare(h.context);
    tarnvelt_cad_face_t* discrete = tarnvelt_cad_face_new_discrete(h.cad, 1, 0, square);
    tarnvelt_mesh_delete(square);
    ASSERT_NE(tarnvelt_cad_edge_new(exact, 4, 0, 1, EdgeEvaluator, &probe), nullptr);
    ASSERT_NE(tarnvelt_cad_vertex_new(h.cad, 9, xyz), nullptr);
    ASSERT_NE(tarnvelt_cad_wire_new(h.cad, 8, 0, 1, WireEvaluator, &probe), nullptr);

    EXPECT_TRUE(c.refused(h, exact, discrete)) << c.name;
    const tarnvelt_cad_t& cad = *h.cad;
    EXPECT_EQ(cad.faces.size(), 2u) << c.name;
    EXPECT_EQ(exact->edges.size(), 1u) << c.name;
    EXPECT_TRUE(exact->points.empty() && discrete->edges.empty() && discrete->points.empty()) << c.name;
    EXPECT_EQ(cad.vertices.size(), 1u) << c.name;
    EXPECT_EQ(cad.wires.size(), 1u) << c.name;
    EXPECT_EQ(cad.FindFace(2), exact) << c.name;
    EXPECT_FALSE(exact->hasRange) << c.name;
    EXPECT_EQ(exact->orientation, 1) << c.name;
    EXPECT_EQ(exact->edges[0]->property, 0) << c.name;
    EXPECT_EQ(exact->edges[0]->orientation, 1) << c.name;
    EXPECT_EQ(discrete->tessellator, nullptr) << c.name;
  }
}

}  // namespace
}  // namespace kyt::test::tarnvelt
