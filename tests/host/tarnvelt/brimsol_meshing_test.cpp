// The surface mesher in meshing mode over CAD descriptions of planar models: closed
// surfaces, positive (u, v) areas, tags, one split per CAD edge shared by its faces, the
// size bounds, and the faces that cannot be meshed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/tarnvelt/brimsol_query.h"

namespace kyt::test::tarnvelt {
namespace {

using Vec3 = std::array<double, 3>;

// A plane o + u U + v V; its evaluator fails when `fail` is set.
struct Plane {
  Vec3 o, U, V;
  bool fail = false;
  Vec3 At(double u, double v) const {
    return {o[0] + u * U[0] + v * V[0], o[1] + u * U[1] + v * V[1], o[2] + u * U[2] + v * V[2]};
  }
  std::array<double, 2> Uv(const Vec3& p) const {
    const Vec3 d = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
    auto dot = [](const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const double uu = dot(U, U), uv = dot(U, V), vv = dot(V, V), du = dot(d, U), dv = dot(d, V);
    const double det = uu * vv - uv * uv;
    return {(du * vv - dv * uv) / det, (dv * uu - du * uv) / det};
  }
};

int PlaneSurface(const double uv[2], double xyz[3], double du[3], double dv[3], double* duu, double* duv, double* dvv,
                 void* data) {
  const Plane& p = *static_cast<const Plane*>(data);
  if (p.fail) return -1;
  const Vec3 x = p.At(uv[0], uv[1]);
  for (int a = 0; a < 3; ++a) {
    if (xyz != nullptr) xyz[a] = x[a];
    if (du != nullptr) du[a] = p.U[a];
    if (dv != nullptr) dv[a] = p.V[a];
    if (duu != nullptr) duu[a] = 0.0;
    if (duv != nullptr) duv[a] = 0.0;
    if (dvv != nullptr) dvv[a] = 0.0;
  }
  return 0;
}

// A straight p-curve from uv a (t = 0) to uv b (t = 1).
struct Segment2 {
  std::array<double, 2> a, b;
};
int SegmentCurve(double t, double uv[2], double dt[2], double dtt[2], void* data) {
  const Segment2& s = *static_cast<const Segment2*>(data);
  for (int i = 0; i < 2; ++i) {
    uv[i] = s.a[i] + t * (s.b[i] - s.a[i]);
    if (dt != nullptr) dt[i] = s.b[i] - s.a[i];
    if (dtt != nullptr) dtt[i] = 0.0;
  }
  return 0;
}

// A tessellator of a plane face over its unit (u, v) square, `step` apart.
int GridTessellator(double, double step, double, void*, tarnvelt_mesh_t* mesh, void* data) {
  const Plane& p = *static_cast<const Plane*>(data);
  const double side = std::sqrt(p.U[0] * p.U[0] + p.U[1] * p.U[1] + p.U[2] * p.U[2]);
  const int n = static_cast<int>(std::ceil(side / step - 1e-9));
  tarnvelt_mesh_set_vertex_count(mesh, (n + 1) * (n + 1));
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const Vec3 x = p.At(double(i) / n, double(j) / n);
      tarnvelt_mesh_set_vertex_coordinates(mesh, j * (n + 1) + i + 1, x.data());
    }
  }
  tarnvelt_mesh_set_triangle_count(mesh, 2 * n * n);
  int t = 0;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 1, d = c + 1;
      const int first[3] = {a, b, d}, second[3] = {a, d, c};
      tarnvelt_mesh_set_triangle_vertices(mesh, ++t, first);
      tarnvelt_mesh_set_triangle_vertices(mesh, ++t, second);
    }
  }
  return 0;
}

// A model of planar quadrilateral faces over numbered corners, described into a CAD
// object: every edge once per face that it bounds, from its lower corner id (t = 0) to
// its higher one, with the edge ids the model gives it.
struct PlanarModel {
  std::map<int, Vec3> corners;
  struct Face {
    int id;
    std::array<int, 4> loop;  // counter-clockwise seen from the outside
    bool discrete = false;
  };
  std::vector<Face> faces;
  std::set<int> failing;  // faces whose evaluator fails
  std::map<int, Vec3> points;  // points that a test added to faces, by id

  // What the description keeps alive.
  std::vector<std::unique_ptr<Plane>> planes;
  std::vector<std::unique_ptr<Segment2>> curves;
  std::map<int, Plane*> planeOf;
  std::map<std::pair<int, int>, int> edgeIds;
  std::map<int, std::pair<int, int>> edgeEnds;
  std::map<int, std::vector<int>> facesOfEdge;

  int EdgeId(int a, int b) {
    const auto key = std::minmax(a, b);
    auto [it, inserted] = edgeIds.try_emplace({key.first, key.second}, 100 + static_cast<int>(edgeIds.size()));
    if (inserted) edgeEnds[it->second] = {key.first, key.second};
    return it->second;
  }

  void Describe(tarnvelt_context_t* context, tarnvelt_cad_t* cad) {
    for (const auto& [id, xyz] : corners) ASSERT_NE(tarnvelt_cad_vertex_new(cad, id, xyz.data()), nullptr);
    for (const Face& f : faces) {
      const Vec3 &p0 = corners[f.loop[0]], &p1 = corners[f.loop[1]], &p3 = corners[f.loop[3]];
      planes.push_back(std::make_unique<Plane>(Plane{p0, {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]},
                                                     {p3[0] - p0[0], p3[1] - p0[1], p3[2] - p0[2]}}));
      Plane* plane = planes.back().get();
      plane->fail = failing.count(f.id) != 0;
      planeOf[f.id] = plane;
      tarnvelt_cad_face_t* face = nullptr;
      std::map<int, int> numberOf;  // discrete faces: corner id -> mesh vertex number
      if (f.discrete) {
        // A 3 x 3 grid of the quadrilateral: corners and side midpoints are numbered.
        tarnvelt_mesh_t* mesh = tarnvelt_mesh_new_in_memory(context);
        tarnvelt_mesh_set_vertex_count(mesh, 9);
        for (int j = 0; j < 3; ++j) {
          for (int i = 0; i < 3; ++i) {
            const Vec3 x = plane->At(0.5 * i, 0.5 * j);
            tarnvelt_mesh_set_vertex_coordinates(mesh, 3 * j + i + 1, x.data());
          }
        }
        tarnvelt_mesh_set_triangle_count(mesh, 8);
        int t = 0;
        for (int j = 0; j < 2; ++j) {
          for (int i = 0; i < 2; ++i) {
            const int a = 3 * j + i + 1, b = a + 1, c = a + 3, d = c + 1;
            const int first[3] = {a, b, d}, second[3] = {a, d, c};
            tarnvelt_mesh_set_triangle_vertices(mesh, ++t, first);
            tarnvelt_mesh_set_triangle_vertices(mesh, ++t, second);
          }
        }
        face = tarnvelt_cad_face_new_discrete(cad, f.id, 0, mesh);
        tarnvelt_mesh_delete(mesh);
        numberOf = {{f.loop[0], 1}, {f.loop[1], 3}, {f.loop[2], 9}, {f.loop[3], 7}};
      } else {
        face = tarnvelt_cad_face_new(cad, f.id, PlaneSurface, plane);
        const double range[2] = {0.0, 1.0};
        tarnvelt_cad_face_set_surface_parametric_range(face, range, range);
        tarnvelt_cad_face_set_tessellator(face, GridTessellator, plane);
      }
      ASSERT_NE(face, nullptr);
      tarnvelt_cad_face_set_tag(face, f.id);
      for (int k = 0; k < 4; ++k) {
        const int a = f.loop[k], b = f.loop[(k + 1) % 4];
        const int id = EdgeId(a, b);
        facesOfEdge[id].push_back(f.id);
        const auto [first, second] = edgeEnds[id];
        tarnvelt_cad_edge_t* edge = nullptr;
        if (f.discrete) {
          const int mid = (numberOf[first] + numberOf[second]) / 2;
          const int numbers[3] = {numberOf[first], mid, numberOf[second]};
          edge = tarnvelt_cad_edge_new_discrete(face, id, 3, numbers);
        } else {
          curves.push_back(std::make_unique<Segment2>(Segment2{plane->Uv(corners[first]), plane->Uv(corners[second])}));
          edge = tarnvelt_cad_edge_new(face, id, 0.0, 1.0, SegmentCurve, curves.back().get());
          tarnvelt_cad_edge_set_orientation(edge, first == a ? 1 : -1);
        }
        ASSERT_NE(edge, nullptr);
        tarnvelt_cad_edge_set_tag(edge, id);
        tarnvelt_cad_edge_set_extremities(edge, first, second);
        tarnvelt_cad_edge_set_uv_extremities(edge, first, second);
        tarnvelt_cad_edge_set_extremities_tag(edge, first, second);
      }
    }
  }
};

// Corners of the box [x0, x0 + 1] x [0, 1] x [0, 1], numbered from `base`.
void AddBoxCorners(PlanarModel& m, int base, double x0) {
  for (int k = 0; k < 8; ++k) m.corners[base + k] = {x0 + (k & 1), double((k >> 1) & 1), double((k >> 2) & 1)};
}

// The six faces of a box by its corner numbers (bit 0: x, bit 1: y, bit 2: z).
std::vector<std::array<int, 4>> BoxLoops(int c) {
  return {{c + 0, c + 2, c + 3, c + 1}, {c + 4, c + 5, c + 7, c + 6}, {c + 0, c + 1, c + 5, c + 4},
          {c + 2, c + 6, c + 7, c + 3}, {c + 0, c + 4, c + 6, c + 2}, {c + 1, c + 3, c + 7, c + 5}};
}

PlanarModel Box() {
  PlanarModel m;
  AddBoxCorners(m, 1, 0.0);
  int id = 11;
  for (const auto& loop : BoxLoops(1)) m.faces.push_back({id++, loop});
  return m;
}

// Two unit boxes side by side along x; the face x = 1 is one face of both.
PlanarModel TwoBoxes() {
  PlanarModel m;
  AddBoxCorners(m, 1, 0.0);
  // The second box's corners at x = 1 are the first box's at x = 1.
  const int shared[4] = {2, 4, 6, 8};
  for (int k = 0; k < 4; ++k) m.corners[21 + k] = {2.0, double(k & 1), double((k >> 1) & 1)};
  auto second = [&](int k) { return (k & 1) ? 21 + (k >> 1) : shared[k >> 1]; };
  int id = 11;
  for (const auto& loop : BoxLoops(1)) m.faces.push_back({id++, loop});
  for (const auto& loop : BoxLoops(0)) {
    std::array<int, 4> l;
    for (int k = 0; k < 4; ++k) l[k] = second(loop[k]);
    // The face x = 1 of the second box is the first box's face 16.
    if (std::all_of(l.begin(), l.end(), [&](int c) { return c < 21; })) continue;
    m.faces.push_back({id++, l});
  }
  return m;
}

PlanarModel BoxWithADiscreteFace() {
  PlanarModel m = Box();
  m.faces[1].discrete = true;  // z = 1
  return m;
}

// The answer of the test's physical size maps: one size for all, or one per tag.
struct SizeRule {
  int calls = 0;
  double uniform = 0.0;
  double Answer(int tag) const { return uniform > 0.0 ? uniform : 0.15 + 0.01 * (tag % 7); }
};

int PhysicalSize(int tag, const double*, double* size, void* rule) {
  auto& r = *static_cast<SizeRule*>(rule);
  ++r.calls;
  *size = r.Answer(tag);
  return 0;
}

// A session in meshing mode over a described model, with physical size maps for edges
// and faces.
struct Meshing {
  PlanarModel model;
  tarnvelt_context_t* context = tarnvelt_context_new();
  tarnvelt_cad_t* cad = tarnvelt_cad_new(context);
  tarnvelt_brimsol_session_t* session = tarnvelt_brimsol_session_new(context);
  std::vector<tarnvelt_sizemap_t*> maps;
  SizeRule sizes;
  std::vector<int> notMeshed;  // the tags of messages 8001
  std::vector<double> progress;

  explicit Meshing(PlanarModel m) : model(std::move(m)) {
    model.Describe(context, cad);
    tarnvelt_brimsol_set_cad(session, cad);
    tarnvelt_brimsol_set_message_callback(session, &Meshing::Receive, this);
  }
  ~Meshing() {
    tarnvelt_brimsol_session_delete(session);
    for (tarnvelt_sizemap_t* map : maps) tarnvelt_sizemap_delete(map);
    tarnvelt_cad_delete(cad);
    tarnvelt_context_delete(context);
  }
  void AddPhysicalMaps() {
    for (int type : {TARNVELT_SIZEMAP_PHYSICAL_EDGE, TARNVELT_SIZEMAP_PHYSICAL_FACE}) {
      maps.push_back(tarnvelt_sizemap_new(cad, type, reinterpret_cast<tarnvelt_sizemap_function_t>(&PhysicalSize),
                                          &sizes));
      ASSERT_EQ(tarnvelt_brimsol_set_sizemap(session, maps.back()), 0);
    }
  }
  static int Receive(tarnvelt_message_t* message, void* user) {
    auto& self = *static_cast<Meshing*>(user);
    int number = 0, count = 0;
    tarnvelt_message_get_number(message, &number);
    if (number == TARNVELT_MESSAGE_PROGRESS) {
      double value = 0.0;
      tarnvelt_message_get_real_data(message, 1, 1, &value);
      self.progress.push_back(value);
    } else if (number == TARNVELT_MESSAGE_FACE_NOT_MESHED) {
      int tag = 0;
      tarnvelt_message_get_integer_data_count(message, &count);
      EXPECT_EQ(count, 1);
      tarnvelt_message_get_integer_data(message, 1, 1, &tag);
      self.notMeshed.push_back(tag);
    }
    return 0;
  }
};

// The computed mesh as plain arrays (0-based vertex indices).
struct Result {
  std::vector<Vec3> xyz;
  std::vector<int> vertexTags;
  std::vector<std::array<int, 2>> edges;
  std::vector<int> edgeTags;
  std::vector<std::array<int, 3>> triangles;
  std::vector<int> triangleTags;
};

Result Read(tarnvelt_mesh_t* mesh) {
  Result r;
  int nv = 0, ne = 0, nt = 0;
  tarnvelt_mesh_get_vertex_count(mesh, &nv);
  tarnvelt_mesh_get_edge_count(mesh, &ne);
  tarnvelt_mesh_get_triangle_count(mesh, &nt);
  for (int i = 1; i <= nv; ++i) {
    Vec3 x;
    int tag = 0;
    tarnvelt_mesh_get_vertex_coordinates(mesh, i, x.data());
    tarnvelt_mesh_get_vertex_tag(mesh, i, &tag);
    r.xyz.push_back(x);
    r.vertexTags.push_back(tag);
  }
  for (int i = 1; i <= ne; ++i) {
    int v[2], tag = 0;
    tarnvelt_mesh_get_edge_vertices(mesh, i, v);
    tarnvelt_mesh_get_edge_tag(mesh, i, &tag);
    r.edges.push_back({v[0] - 1, v[1] - 1});
    r.edgeTags.push_back(tag);
  }
  for (int i = 1; i <= nt; ++i) {
    int v[3], tag = 0;
    tarnvelt_mesh_get_triangle_vertices(mesh, i, v);
    tarnvelt_mesh_get_triangle_tag(mesh, i, &tag);
    r.triangles.push_back({v[0] - 1, v[1] - 1, v[2] - 1});
    r.triangleTags.push_back(tag);
  }
  tarnvelt_mesh_delete(mesh);
  return r;
}

double Distance(const Vec3& a, const Vec3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

std::pair<int, int> Key(int a, int b) { return std::minmax(a, b); }

// What every computed surface of a model must satisfy.
void ExpectSurfaceOf(const PlanarModel& model, const SizeRule& sizes, const Result& r,
                     const std::set<int>& tessellated = {}) {
  std::set<int> discreteEdges;  // they keep the points of their face's mesh
  for (const auto& f : model.faces) {
    if (!f.discrete) continue;
    for (const auto& [id, faces] : model.facesOfEdge) {
      if (std::count(faces.begin(), faces.end(), f.id) != 0) discreteEdges.insert(id);
    }
  }
  // Tags: CAD vertex ids (at their corners) or 0; CAD edge ids; CAD face ids.
  for (std::size_t v = 0; v < r.xyz.size(); ++v) {
    const int tag = r.vertexTags[v];
    if (tag == 0) continue;
    if (model.points.count(tag) != 0) {
      EXPECT_LT(Distance(r.xyz[v], model.points.at(tag)), 1e-12);
      continue;
    }
    ASSERT_EQ(model.corners.count(tag), 1u) << "vertex tag " << tag;
    EXPECT_LT(Distance(r.xyz[v], model.corners.at(tag)), 1e-12);
  }
  std::set<int> cornerTags(r.vertexTags.begin(), r.vertexTags.end());
  cornerTags.erase(0);
  for (const auto& point : model.points) cornerTags.erase(point.first);
  EXPECT_EQ(cornerTags.size(), model.corners.size()) << "each corner once";
  EXPECT_EQ(std::count_if(r.vertexTags.begin(), r.vertexTags.end(), [](int t) { return t != 0; }),
            static_cast<long>(model.corners.size() + model.points.size()));
  for (int tag : r.edgeTags) EXPECT_EQ(model.edgeEnds.count(tag), 1u) << "edge tag " << tag;
  std::set<int> faceIds;
  for (const auto& f : model.faces) faceIds.insert(f.id);
  for (int tag : r.triangleTags) EXPECT_EQ(faceIds.count(tag), 1u) << "triangle tag " << tag;

  // Each side of a triangle lies on two triangles inside its face, and a side on a CAD
  // edge on one triangle of each face that the edge bounds.
  std::map<std::pair<int, int>, std::vector<int>> facesOfSide;
  for (std::size_t t = 0; t < r.triangles.size(); ++t) {
    for (int k = 0; k < 3; ++k) {
      facesOfSide[Key(r.triangles[t][k], r.triangles[t][(k + 1) % 3])].push_back(r.triangleTags[t]);
    }
  }
  std::map<std::pair<int, int>, int> cadEdgeOfSide;
  for (std::size_t e = 0; e < r.edges.size(); ++e) cadEdgeOfSide[Key(r.edges[e][0], r.edges[e][1])] = r.edgeTags[e];
  for (const auto& [side, faces] : facesOfSide) {
    const auto it = cadEdgeOfSide.find(side);
    if (it == cadEdgeOfSide.end()) {
      ASSERT_EQ(faces.size(), 2u) << "an inner side of face " << faces.front();
      EXPECT_EQ(faces[0], faces[1]);
    } else {
      std::vector<int> expected = model.facesOfEdge.at(it->second), got = faces;
      std::sort(expected.begin(), expected.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, expected) << "a side on CAD edge " << it->second;
    }
  }
  // Each CAD edge: one chain of segments from its lower corner to its higher one, none
  // longer than the size map's answer, every segment a side of its faces' triangles.
  for (const auto& [id, ends] : model.edgeEnds) {
    std::map<int, std::vector<int>> next;
    int segments = 0;
    for (std::size_t e = 0; e < r.edges.size(); ++e) {
      if (r.edgeTags[e] != id) continue;
      ++segments;
      const auto [a, b] = r.edges[e];
      if (discreteEdges.count(id) == 0) {
        EXPECT_LE(Distance(r.xyz[a], r.xyz[b]), sizes.Answer(id) * (1 + 1e-9)) << "edge " << id;
      }
      next[a].push_back(b);
      next[b].push_back(a);
      EXPECT_EQ(facesOfSide.count(Key(a, b)), 1u) << "edge " << id << " is a side of triangles";
    }
    ASSERT_GT(segments, 0) << "edge " << id;
    int start = -1;
    for (std::size_t v = 0; v < r.vertexTags.size(); ++v) {
      if (r.vertexTags[v] == ends.first) start = static_cast<int>(v);
    }
    int previous = -1, at = start, walked = 0;
    while (walked < segments) {
      ASSERT_TRUE(next.count(at)) << "edge " << id << " breaks";
      const auto& n = next[at];
      const int to = n[0] != previous ? n[0] : (n.size() > 1 ? n[1] : -1);
      ASSERT_GE(to, 0);
      previous = at, at = to, ++walked;
    }
    EXPECT_EQ(r.vertexTags[at], ends.second) << "edge " << id << " ends at its second corner";
  }
  // Positive area in the (u, v) of each exact face (orientation 1).
  for (std::size_t t = 0; t < r.triangles.size(); ++t) {
    const int tag = r.triangleTags[t];
    const auto f = std::find_if(model.faces.begin(), model.faces.end(), [&](const auto& x) { return x.id == tag; });
    if (f->discrete || tessellated.count(tag) != 0) continue;
    const Plane& p = *model.planeOf.at(tag);
    const auto a = p.Uv(r.xyz[r.triangles[t][0]]), b = p.Uv(r.xyz[r.triangles[t][1]]), c = p.Uv(r.xyz[r.triangles[t][2]]);
    EXPECT_GT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 1e-6) << "face " << tag;
  }
}

TEST(BrimsolMeshing, ClosedSurfacesOfPlanarModels) {
  const struct {
    const char* name;
    PlanarModel (*model)();
  } cases[] = {{"box", Box}, {"two boxes sharing a face", TwoBoxes}, {"box with a discrete face", BoxWithADiscreteFace}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Meshing m(c.model());
    m.AddPhysicalMaps();
    ASSERT_EQ(tarnvelt_brimsol_compute_mesh(m.session), TARNVELT_BRIMSOL_DONE);
    EXPECT_TRUE(m.notMeshed.empty());
    EXPECT_GT(m.sizes.calls, 0);
    ASSERT_GE(m.progress.size(), 2u);
    EXPECT_EQ(m.progress.front(), 0.0);
    EXPECT_EQ(m.progress.back(), 100.0);
    EXPECT_TRUE(std::is_sorted(m.progress.begin(), m.progress.end()));
    tarnvelt_mesh_t* mesh = tarnvelt_brimsol_get_mesh(m.session);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(tarnvelt_brimsol_get_mesh(m.session), nullptr) << "handed over once";
    const Result r = Read(mesh);
    EXPECT_GT(r.triangles.size(), 12u * m.model.faces.size()) << "inner points";
    ExpectSurfaceOf(m.model, m.sizes, r);
  }
}

// A fine box: many cocircular lattice points, closed all the same.
TEST(BrimsolMeshing, AFineBoxIsClosed) {
  Meshing m(Box());
  m.sizes.uniform = 0.03;
  m.AddPhysicalMaps();
  ASSERT_EQ(tarnvelt_brimsol_compute_mesh(m.session), TARNVELT_BRIMSOL_DONE);
  const Result r = Read(tarnvelt_brimsol_get_mesh(m.session));
  EXPECT_GT(r.triangles.size(), 6u * 2000u);
  ExpectSurfaceOf(m.model, m.sizes, r);
}

TEST(BrimsolMeshing, AFaceWhoseEvaluatorFailsIsTessellatedOrReported) {
  for (const bool tessellate : {true, false}) {
    SCOPED_TRACE(tessellate ? "tessellated" : "reported");
    PlanarModel model = Box();
    model.failing = {13};
    Meshing m(std::move(model));
    m.sizes.uniform = 0.25;  // the tessellator's step: its points meet the edges' points
    m.AddPhysicalMaps();
    if (tessellate) {
      ASSERT_EQ(tarnvelt_brimsol_set_param(m.session, "use_tessellation_on_missing_patch", "1"), 0);
    }
    const int result = tarnvelt_brimsol_compute_mesh(m.session);
    const Result r = Read(tarnvelt_brimsol_get_mesh(m.session));
    const long onFace = std::count(r.triangleTags.begin(), r.triangleTags.end(), 13);
    if (tessellate) {
      EXPECT_EQ(result, TARNVELT_BRIMSOL_DONE);
      EXPECT_TRUE(m.notMeshed.empty());
      EXPECT_GT(onFace, 0);
      ExpectSurfaceOf(m.model, m.sizes, r, {13});
    } else {
      EXPECT_EQ(result, TARNVELT_BRIMSOL_NOT_FULLY_MESHED);
      EXPECT_EQ(m.notMeshed, std::vector<int>{13});
      EXPECT_EQ(onFace, 0);
      // Its edges are still split, by its neighbours.
      EXPECT_EQ(std::set<int>(r.edgeTags.begin(), r.edgeTags.end()).size(), m.model.edgeEnds.size());
    }
  }
}

// The number of segments of each CAD edge.
std::map<int, int> SegmentsPerEdge(const Result& r) {
  std::map<int, int> count;
  for (int tag : r.edgeTags) ++count[tag];
  return count;
}

TEST(BrimsolMeshing, SizeBoundsAndGeneratedMaps) {
  {
    // "max_size" caps the answers, "min_size" raises them: each unit edge in 4, then in 2.
    const struct {
      const char* name;
      const char* value;
      double answer;
      int segments;
    } bounds[] = {{"max_size", "0.25", 10.0, 4}, {"min_size", "0.5", 0.1, 2}};
    for (const auto& [name, value, answer, segments] : bounds) {
      Meshing m(Box());
      m.sizes.uniform = answer;
      m.AddPhysicalMaps();
      ASSERT_EQ(tarnvelt_brimsol_set_param(m.session, name, value), 0);
      ASSERT_EQ(tarnvelt_brimsol_compute_mesh(m.session), 0);
      for (const auto& [id, n] : SegmentsPerEdge(Read(tarnvelt_brimsol_get_mesh(m.session)))) {
        EXPECT_EQ(n, segments) << name << " edge " << id;
      }
    }
  }
  {
    // A generated map: a sphere around corner 1 asks 0.1 on the part of the edges it
    // holds (0.2 long: 2 sizes); elsewhere the default 0.5 holds (0.8 long: 1.6 sizes).
    Meshing m(Box());
    const double lower[3] = {0, 0, 0}, upper[3] = {1, 1, 1}, centre[3] = {0, 0, 0};
    tarnvelt_sizemap_creator_t* creator = tarnvelt_sizemap_creator_new(m.context, 1, lower, upper);
    ASSERT_EQ(tarnvelt_sizemap_creator_add_constraint_on_sphere(creator, centre, 0.2, 0.1), 0);
    ASSERT_EQ(tarnvelt_sizemap_creator_add_constraint_default(creator, 0.5), 0);
    ASSERT_EQ(tarnvelt_brimsol_set_sizemap(m.session, tarnvelt_sizemap_creator_generate_sizemap(creator)), 0);
    ASSERT_EQ(tarnvelt_brimsol_compute_mesh(m.session), 0);
    const Result r = Read(tarnvelt_brimsol_get_mesh(m.session));
    for (const auto& [id, n] : SegmentsPerEdge(r)) {
      const auto [a, b] = m.model.edgeEnds.at(id);
      EXPECT_EQ(n, a == 1 || b == 1 ? 4 : 2) << "edge " << id;
    }
    tarnvelt_sizemap_creator_delete(creator);
  }
}

// A point of a face is a vertex of its triangles with the point's id as tag; a face of
// orientation -1 turns its triangles over.
TEST(BrimsolMeshing, PointsOfAFaceAndItsOrientation) {
  PlanarModel model;
  model.corners = {{1, {0, 0, 0}}, {2, {1, 0, 0}}, {3, {1, 1, 0}}, {4, {0, 1, 0}}};
  model.faces.push_back({11, {1, 2, 3, 4}});
  Meshing m(std::move(model));
  m.sizes.uniform = 0.3;
  m.AddPhysicalMaps();
  tarnvelt_cad_face_t* face = m.cad->faces.front().get();
  const double uv[2] = {0.37, 0.41};
  tarnvelt_cad_point_t* point = tarnvelt_cad_point_new(face, 99, uv);
  tarnvelt_cad_point_set_tag(point, 99);
  m.model.points[99] = {0.37, 0.41, 0.0};
  ASSERT_EQ(tarnvelt_brimsol_compute_mesh(m.session), 0);
  const Result r = Read(tarnvelt_brimsol_get_mesh(m.session));
  const auto at = std::find(r.vertexTags.begin(), r.vertexTags.end(), 99);
  ASSERT_NE(at, r.vertexTags.end());
  const int v = static_cast<int>(at - r.vertexTags.begin());
  EXPECT_LT(Distance(r.xyz[v], {0.37, 0.41, 0.0}), 1e-12);
  EXPECT_TRUE(std::any_of(r.triangles.begin(), r.triangles.end(),
                          [&](const auto& t) { return std::count(t.begin(), t.end(), v) == 1; }));
  ExpectSurfaceOf(m.model, m.sizes, r);  // an open face: each boundary side on one triangle

  ASSERT_EQ(tarnvelt_cad_face_set_orientation(face, -1), 0);
  ASSERT_EQ(tarnvelt_brimsol_compute_mesh(m.session), 0);
  const Result flipped = Read(tarnvelt_brimsol_get_mesh(m.session));
  ASSERT_FALSE(flipped.triangles.empty());
  for (const auto& t : flipped.triangles) {
    const Vec3 &a = flipped.xyz[t[0]], &b = flipped.xyz[t[1]], &c = flipped.xyz[t[2]];
    EXPECT_LT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0.0);
  }
}

// A straight wire from (0, 0, 0) at t = 0 to (2, 0, 0) at t = 1.
int LineWire(double t, double xyz[3], double*, double*, void*) {
  xyz[0] = 2.0 * t, xyz[1] = 0.0, xyz[2] = 0.0;
  return 0;
}
int FailingWire(double, double*, double*, double*, void*) { return -1; }

TEST(BrimsolMeshing, WiresBecomeEdgesBetweenTheirVertices) {
  PlanarModel none;
  Meshing m(std::move(none));
  m.sizes.uniform = 0.5;
  m.AddPhysicalMaps();
  const double start[3] = {0, 0, 0}, end[3] = {2, 0, 0}, far[3] = {2, 3, 0};
  tarnvelt_cad_vertex_new(m.cad, 1, start);
  tarnvelt_cad_vertex_new(m.cad, 2, end);
  tarnvelt_cad_vertex_new(m.cad, 3, far);
  tarnvelt_cad_wire_t* exact = tarnvelt_cad_wire_new(m.cad, 40, 0.0, 1.0, LineWire, nullptr);
  tarnvelt_cad_wire_set_extremities(exact, 1, 2);
  tarnvelt_cad_wire_new(m.cad, 42, 0.0, 1.0, FailingWire, nullptr);  // left out
  tarnvelt_mesh_t* polyline = tarnvelt_mesh_new_in_memory(m.context);
  tarnvelt_mesh_set_vertex_count(polyline, 3);
  const double points[3][3] = {{2, 0, 0}, {2, 1.5, 0}, {2, 3, 0}};
  for (int i = 0; i < 3; ++i) tarnvelt_mesh_set_vertex_coordinates(polyline, i + 1, points[i]);
  tarnvelt_mesh_set_edge_count(polyline, 2);
  const int e1[2] = {1, 2}, e2[2] = {2, 3};
  tarnvelt_mesh_set_edge_vertices(polyline, 1, e1);
  tarnvelt_mesh_set_edge_vertices(polyline, 2, e2);
  tarnvelt_cad_wire_t* discrete = tarnvelt_cad_wire_new_discrete(m.cad, 41, polyline);
  tarnvelt_mesh_delete(polyline);
  tarnvelt_cad_wire_set_extremities(discrete, 2, 3);

  ASSERT_EQ(tarnvelt_brimsol_compute_mesh(m.session), 0);
  const Result r = Read(tarnvelt_brimsol_get_mesh(m.session));
  EXPECT_TRUE(r.triangles.empty());
  EXPECT_EQ(SegmentsPerEdge(r), (std::map<int, int>{{40, 4}, {41, 2}}));
  EXPECT_EQ(r.xyz.size(), 3u + 3u + 1u) << "three corners, three inner points of 40, one of 41";
  std::multiset<int> tags(r.vertexTags.begin(), r.vertexTags.end());
  EXPECT_EQ(tags, (std::multiset<int>{0, 0, 0, 0, 1, 2, 3}));
}

int FailingSize(int, const double*, double*, void*) { return 3; }
int ThrowingSize(int, const double*, double*, void*) { throw std::runtime_error("no size"); }
int ZeroSize(int, const double*, double* size, void*) {
  *size = 0.0;
  return 0;
}

TEST(BrimsolMeshing, FailingSizesAndMissingInputs) {
  const struct {
    const char* name;
    tarnvelt_sizemap_physical_t callback;
  } cases[] = {{"non-zero status", FailingSize}, {"size 0 without a lower bound", ZeroSize}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Meshing m(Box());
    m.maps.push_back(tarnvelt_sizemap_new(m.cad, TARNVELT_SIZEMAP_PHYSICAL_EDGE,
                                          reinterpret_cast<tarnvelt_sizemap_function_t>(c.callback), nullptr));
    tarnvelt_brimsol_set_sizemap(m.session, m.maps.back());
    EXPECT_EQ(tarnvelt_brimsol_compute_mesh(m.session), TARNVELT_BRIMSOL_FAILED);
    EXPECT_EQ(tarnvelt_brimsol_get_mesh(m.session), nullptr);
  }
  {
    // A callback's exception passes through the compute, which leaves no mesh.
    Meshing m(Box());
    m.maps.push_back(tarnvelt_sizemap_new(m.cad, TARNVELT_SIZEMAP_PHYSICAL_FACE,
                                          reinterpret_cast<tarnvelt_sizemap_function_t>(&ThrowingSize), nullptr));
    tarnvelt_brimsol_set_sizemap(m.session, m.maps.back());
    EXPECT_THROW(tarnvelt_brimsol_compute_mesh(m.session), std::runtime_error);
    EXPECT_EQ(tarnvelt_brimsol_get_mesh(m.session), nullptr);
  }
  {
    // No size map at all: the edges stay whole, the faces are still closed.
    Meshing m(Box());
    ASSERT_EQ(tarnvelt_brimsol_compute_mesh(m.session), 0);
    const Result r = Read(tarnvelt_brimsol_get_mesh(m.session));
    for (const auto& [id, n] : SegmentsPerEdge(r)) EXPECT_EQ(n, 1) << "edge " << id;
    EXPECT_EQ(r.triangles.size(), 12u);
  }
  {
    // Without a CAD description the compute fails; the session stays usable.
    tarnvelt_context_t* context = tarnvelt_context_new();
    tarnvelt_brimsol_session_t* session = tarnvelt_brimsol_session_new(context);
    EXPECT_EQ(tarnvelt_brimsol_compute_mesh(session), TARNVELT_BRIMSOL_FAILED);
    EXPECT_EQ(tarnvelt_brimsol_get_mesh(session), nullptr);
    tarnvelt_cad_t* cad = tarnvelt_cad_new(context);
    ASSERT_EQ(tarnvelt_brimsol_set_cad(session, cad), 0);
    EXPECT_EQ(tarnvelt_brimsol_compute_mesh(session), TARNVELT_BRIMSOL_DONE);
    tarnvelt_brimsol_session_delete(session);  // deletes the mesh it still holds
    tarnvelt_cad_delete(cad);
    tarnvelt_context_delete(context);
  }
}

}  // namespace
}  // namespace kyt::test::tarnvelt
