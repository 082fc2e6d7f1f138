// The surface mesher: one split per CAD edge shared by the faces it bounds, a constrained
// triangulation of each exact face in its parameter plane, discrete faces passed through,
// and the tessellator or message 8001 for a face that cannot be meshed.
#include "host/tarnvelt/surface_mesher.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/tarnvelt/mesh_store.h"
#include "host/tarnvelt/plane_triangulation.h"

namespace tarnvelt_mesher {
namespace {

using Vec2 = std::array<double, 2>;
using Vec3 = std::array<double, 3>;

constexpr int kSamples = 128;              // evaluations along an edge to measure it
constexpr int kMaxEdgeSegments = 1 << 20;  // more: the edge cannot be split
constexpr double kMaxFacePoints = 4e6;     // inner points of one face; more: it cannot be meshed
constexpr double kPi = 3.14159265358979323846;

// Thrown inside: a size map failed or gave no usable size (the compute fails), or the
// message callback asked to stop.
struct ComputeFailed {};

double Norm(const Vec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
bool Finite(const double* v, int n) {
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

// The size an entity's elements should have, and for geometric maps the bounds of the
// curvature criteria.
struct EntitySize {
  double size = 0.0;
  double angle = 0.0;         // degrees, 0: no angle criterion
  double chordalError = 0.0;  // 0: no chordal criterion
  double minSize = 0.0;       // the shortest element the criteria may ask for
};

// The split of one CAD edge: its points as output vertices from the end at t low of its
// source copy to the end at t high, with where each lies along the source (its parameter
// for an exact source, its fraction of the length for a discrete one).
struct EdgeSplit {
  bool ok = false;
  const tarnvelt_cad_edge_t* source = nullptr;
  std::vector<double> t;         // exact source
  std::vector<double> fraction;  // 0 .. 1, both kinds
  std::vector<int> vertices;
};

class Mesher {
 public:
  Mesher(const tarnvelt_cad_t& cad, const std::vector<const tarnvelt_sizemap_t*>& maps, const Options& options,
         const tarnvelt_brimsol::MessageSink& send)
      : cad_(cad), maps_(maps), options_(options), send_(send) {}

  int Run(tarnvelt_mesh_t* mesh) {
    Progress(0.0);
    for (const auto& face : cad_.faces) {
      for (const auto& edge : face->edges) {
        auto& copies = copies_[edge->id];
        if (copies.empty()) order_.push_back(edge->id);
        copies.push_back(edge.get());
      }
    }
    for (int id : order_) Split(id);
    const std::size_t faceCount = cad_.faces.size();
    int lastPercent = 0;
    for (std::size_t i = 0; i < faceCount; ++i) {
      const tarnvelt_cad_face_t& face = *cad_.faces[i];
      const bool meshed = face.IsDiscrete() ? PassThrough(face) : MeshExactFace(face);
      if (!meshed && !(options_.tessellateMissingFaces && Tessellate(face))) {
        incomplete_ = true;
        tarnvelt_message_t message;
        message.number = TARNVELT_MESSAGE_FACE_NOT_MESHED;
        message.description = "face " + std::to_string(face.tag) + " is not fully meshed\n";
        message.integers = {face.tag};
        Send(message);
      }
      const int percent = static_cast<int>(100.0 * static_cast<double>(i + 1) / static_cast<double>(faceCount));
      if (i + 1 < faceCount && percent > lastPercent) {
        lastPercent = percent;
        Progress(percent);
      }
    }
    for (const auto& wire : cad_.wires) MeshWire(*wire);
    const int status = Write(mesh);
    if (status != TARNVELT_STATUS_OK) return status;
    Progress(100.0);
    return incomplete_ ? TARNVELT_BRIMSOL_NOT_FULLY_MESHED : TARNVELT_BRIMSOL_DONE;
  }

 private:
  void Send(const tarnvelt_message_t& message) {
    if (!send_(message)) throw ComputeFailed{};
  }
  void Progress(double percent) {
    tarnvelt_message_t message;
    message.number = TARNVELT_MESSAGE_PROGRESS;
    message.description = "progress\n";
    message.reals = {percent};
    Send(message);
  }

  // ---- sizes ----

  // The smallest answer of the maps for an edge (`forEdge`) or a face with `tag`, the
  // generated maps read at `samples`; bounded by the options; `extent` when nothing
  // answers and there is no upper bound.
  EntitySize SizeOf(bool forEdge, int tag, const double* location, const std::vector<Vec3>& samples,
                    double extent) const {
    EntitySize s;
    bool found = false;
    double size = 0.0;
    auto take = [&](double value) {
      if (!found || value < size) size = value;
      found = true;
    };
    for (const tarnvelt_sizemap_t* map : maps_) {
      if (map->creator != nullptr) {
        for (const Vec3& p : samples) {
          double value = 0.0;
          if (map->SizeAt(p.data(), &value)) take(value);
        }
      } else if (forEdge ? map->ForEdges() : map->ForFaces()) {
        if (map->IsPhysical()) {
          double value = 0.0;
          if (map->EvaluatePhysical(tag, location, &value) != 0) throw ComputeFailed{};
          take(value);
        } else {
          double angle = 0.0, chordal = 0.0, minimum = 0.0, maximum = 0.0;
          if (map->EvaluateGeometric(tag, &angle, &chordal, &minimum, &maximum) != 0) throw ComputeFailed{};
          take(maximum);
          if (angle > 0.0 && (s.angle == 0.0 || angle < s.angle)) s.angle = angle;
          if (chordal > 0.0 && (s.chordalError == 0.0 || chordal < s.chordalError)) s.chordalError = chordal;
          s.minSize = std::max(s.minSize, minimum);
        }
      }
    }
    if (!found) size = options_.maxSize > 0.0 ? options_.maxSize : extent;
    if (options_.maxSize > 0.0) size = std::min(size, options_.maxSize);
    if (options_.minSize > 0.0) {
      size = std::max(size, options_.minSize);
      s.minSize = std::max(s.minSize, options_.minSize);
    }
    if (!std::isfinite(size) || !(size > 0.0)) throw ComputeFailed{};
    s.size = size;
    s.minSize = std::min(s.minSize, size);
    return s;
  }

  // ---- vertices ----

  int NewVertex(const Vec3& xyz, int tag) {
    xyz_.push_back(xyz);
    tags_.push_back(tag);
    return static_cast<int>(xyz_.size()) - 1;
  }

  // The output vertex of CAD vertex or point `id` (0: always a new untagged vertex).
  int VertexOf(int id, const Vec3& xyz) {
    if (id == 0) return NewVertex(xyz, 0);
    const auto it = vertexOf_.find(id);
    if (it != vertexOf_.end()) return it->second;
    const int v = NewVertex(xyz, id);
    vertexOf_.emplace(id, v);
    return v;
  }

  Vec3 CadVertexOr(int id, const Vec3& fallback) const {
    const tarnvelt_cad_vertex_t* v = id != 0 ? cad_.FindVertex(id) : nullptr;
    return v != nullptr ? v->xyz : fallback;
  }

  // ---- edges ----

  // The point of an exact edge on its face at t; false when an evaluator fails.
  static bool EdgePoint(const tarnvelt_cad_edge_t& edge, double t, Vec2* uv, Vec3* xyz) {
    double p[2] = {0, 0}, x[3] = {0, 0, 0};
    if (edge.Evaluate(t, p, nullptr, nullptr) != 0 || !Finite(p, 2)) return false;
    if (edge.face->EvaluateSurface(p, x, nullptr, nullptr, nullptr, nullptr, nullptr) != 0 || !Finite(x, 3)) {
      return false;
    }
    *uv = {p[0], p[1]};
    *xyz = {x[0], x[1], x[2]};
    return true;
  }

  Vec3 MeshPoint(const tarnvelt_cad_face_t& face, int number) const {
    const double* c = &face.mesh->coordinates[3 * static_cast<std::size_t>(number - 1)];
    return {c[0], c[1], c[2]};
  }

  void Split(int id) {
    EdgeSplit& split = splits_[id];
    const std::vector<const tarnvelt_cad_edge_t*>& copies = copies_[id];
    for (const tarnvelt_cad_edge_t* c : copies) {
      if (c->IsDiscrete()) {
        SplitDiscrete(*c, &split);
        return;
      }
    }
    for (const tarnvelt_cad_edge_t* c : copies) {
      if (c->face->IsDiscrete()) continue;
      if (SplitExact(*c, &split)) return;
    }
  }

  void SplitDiscrete(const tarnvelt_cad_edge_t& edge, EdgeSplit* split) {
    const tarnvelt_cad_face_t& face = *edge.face;
    const int n = static_cast<int>(edge.numbers.size());
    std::vector<Vec3> points;
    for (int number : edge.numbers) points.push_back(MeshPoint(face, number));
    std::vector<double> length(n, 0.0);
    for (int i = 1; i < n; ++i) length[i] = length[i - 1] + Norm(Sub(points[i], points[i - 1]));
    split->source = &edge;
    for (int i = 0; i < n; ++i) {
      split->fraction.push_back(length[n - 1] > 0.0 ? length[i] / length[n - 1] : double(i) / (n - 1));
      int v = 0;
      if (i == 0) {
        v = VertexOf(edge.extremities[0], CadVertexOr(edge.extremities[0], points[i]));
      } else if (i == n - 1) {
        v = VertexOf(edge.extremities[1], CadVertexOr(edge.extremities[1], points[i]));
      } else {
        v = NewVertex(points[i], 0);
      }
      split->vertices.push_back(v);
    }
    AddEdgeSegments(edge.id, split->vertices);
    split->ok = true;
  }

  bool SplitExact(const tarnvelt_cad_edge_t& edge, EdgeSplit* split) {
    auto at = [&](double t, Vec3* xyz) {
      Vec2 uv;
      return EdgePoint(edge, t, &uv, xyz);
    };
    if (!SplitCurve(at, edge.tRange, edge.id, edge.tag, edge.extremities, split)) return false;
    split->source = &edge;
    return true;
  }

  // Splits the curve `at` (t -> point; false when it cannot be evaluated) over `range`
  // into segments no longer than the size of the edge `tag`, with output vertices at
  // the CAD vertices of its extremities, and adds the segments under `id`.
  template <class At>
  bool SplitCurve(const At& at, const std::array<double, 2>& range, int id, int tag,
                  const std::array<int, 2>& extremities, EdgeSplit* split) {
    const double t0 = range[0], t1 = range[1];
    if (!(t1 != t0)) return false;
    std::vector<double> ts(kSamples + 1), length(kSamples + 1, 0.0);
    std::vector<Vec3> points(kSamples + 1);
    for (int k = 0; k <= kSamples; ++k) {
      ts[k] = k == kSamples ? t1 : t0 + (t1 - t0) * k / kSamples;
      if (!at(ts[k], &points[k])) return false;
      if (k > 0) length[k] = length[k - 1] + Norm(Sub(points[k], points[k - 1]));
    }
    const double total = length[kSamples];
    if (!(total > 0.0)) return false;  // a degenerate edge (a pole): not supported
    double turning = 0.0;
    for (int k = 1; k < kSamples; ++k) {
      const Vec3 a = Sub(points[k], points[k - 1]), b = Sub(points[k + 1], points[k]);
      const double na = Norm(a), nb = Norm(b);
      if (na > 0.0 && nb > 0.0) turning += std::acos(std::clamp(Dot(a, b) / (na * nb), -1.0, 1.0));
    }
    const double tMid = 0.5 * (t0 + t1);
    const EntitySize size = SizeOf(true, tag, &tMid, points, total);

    const bool closed = extremities[0] != 0 && extremities[0] == extremities[1];
    double wanted = std::ceil(total / size.size - 1e-9);
    double curvature = 0.0;
    if (size.angle > 0.0) curvature = std::max(curvature, std::ceil(turning / (size.angle * kPi / 180.0)));
    if (size.chordalError > 0.0) {
      curvature = std::max(curvature, std::ceil(std::sqrt(total * turning / (8.0 * size.chordalError))));
    }
    if (size.minSize > 0.0) curvature = std::min(curvature, std::floor(total / size.minSize));
    wanted = std::max({wanted, curvature, 1.0});
    if (turning > 1e-6) wanted = std::max(wanted, 2.0);
    if (closed) wanted = std::max(wanted, 3.0);
    if (wanted > kMaxEdgeSegments) return false;
    int n = static_cast<int>(wanted);

    // Places the n - 1 inner points at equal length along the samples; one more segment
    // while a chord still exceeds the size (the samples shorten a curve slightly).
    std::vector<double> t;
    std::vector<Vec3> xyz;
    for (int attempt = 0; attempt < 8; ++attempt, ++n) {
      t.assign(n + 1, 0.0);
      xyz.assign(n + 1, Vec3{});
      t[0] = t0, t[n] = t1;
      xyz[0] = points[0], xyz[n] = points[kSamples];
      int k = 0;
      for (int i = 1; i < n; ++i) {
        const double target = total * i / n;
        while (k < kSamples - 1 && length[k + 1] < target) ++k;
        const double span = length[k + 1] - length[k];
        const double w = span > 0.0 ? (target - length[k]) / span : 0.0;
        t[i] = ts[k] + w * (ts[k + 1] - ts[k]);
        if (!at(t[i], &xyz[i])) return false;
      }
      double longest = 0.0;
      for (int i = 0; i < n; ++i) longest = std::max(longest, Norm(Sub(xyz[i + 1], xyz[i])));
      if (longest <= size.size * (1.0 + 1e-9) || n >= kMaxEdgeSegments) break;
    }
    split->t = t;
    const int last = static_cast<int>(t.size()) - 1;
    for (int i = 0; i <= last; ++i) {
      split->fraction.push_back((t[i] - t0) / (t1 - t0));
      int v = 0;
      if (i == 0) {
        v = VertexOf(extremities[0], CadVertexOr(extremities[0], xyz[i]));
      } else if (i == last) {
        v = VertexOf(extremities[1], CadVertexOr(extremities[1], xyz[i]));
      } else {
        v = NewVertex(xyz[i], 0);
      }
      split->vertices.push_back(v);
    }
    AddEdgeSegments(id, split->vertices);
    split->ok = true;
    return true;
  }

  void AddEdgeSegments(int id, const std::vector<int>& vertices) {
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
      if (vertices[i] == vertices[i + 1]) continue;
      edges_.push_back({vertices[i], vertices[i + 1]});
      edgeTags_.push_back(id);
    }
  }

  // Whether `copy` runs against the source of its split (its extremities swapped).
  static bool Reversed(const tarnvelt_cad_edge_t& copy, const tarnvelt_cad_edge_t& source) {
    const auto& a = copy.extremities;
    const auto& b = source.extremities;
    return a != b && a[0] == b[1] && a[1] == b[0];
  }

  // ---- wires ----

  // A wire's segments, tagged with its id: an exact wire split like an edge, a discrete
  // one as its polyline, whose first and last vertices are its extremities. A wire that
  // cannot be evaluated is left out.
  void MeshWire(const tarnvelt_cad_wire_t& wire) {
    EdgeSplit split;
    if (!wire.IsDiscrete()) {
      auto at = [&](double t, Vec3* xyz) {
        double x[3];
        if (wire.Evaluate(t, x, nullptr, nullptr) != 0 || !Finite(x, 3)) return false;
        *xyz = {x[0], x[1], x[2]};
        return true;
      };
      SplitCurve(at, wire.tRange, wire.id, wire.tag, wire.extremities, &split);
      return;
    }
    const tarnvelt_mesh_t& m = *wire.mesh;
    std::vector<int> vertexOfNumber(m.vertexCount + 1, -1);
    auto vertex = [&](int number) {
      if (vertexOfNumber[number] < 0) {
        const double* c = &m.coordinates[3 * static_cast<std::size_t>(number - 1)];
        const Vec3 p = {c[0], c[1], c[2]};
        const int end = number == 1 ? wire.extremities[0] : (number == m.vertexCount ? wire.extremities[1] : 0);
        vertexOfNumber[number] = end != 0 ? VertexOf(end, CadVertexOr(end, p)) : NewVertex(p, 0);
      }
      return vertexOfNumber[number];
    };
    const auto& block = m.elements[tarnvelt_detail::kEdge];
    for (int e = 0; e < block.count; ++e) {
      const int a = vertex(block.vertices[2 * static_cast<std::size_t>(e)]);
      const int b = vertex(block.vertices[2 * static_cast<std::size_t>(e) + 1]);
      AddEdgeSegments(wire.id, {a, b});
    }
  }

  // ---- exact faces ----

  struct Node {
    Vec2 uv;
    int vertex;
  };

  bool MeshExactFace(const tarnvelt_cad_face_t& face) {
    std::vector<Node> nodes;
    std::unordered_map<int, std::vector<int>> nodesOfVertex;
    std::vector<PlaneSegment> segments;
    std::vector<Vec3> samples;
    double uvLo[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double uvHi[2] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};

    // The boundary: each copy's points in this face's (u, v), merged by vertex and place.
    std::vector<std::vector<std::pair<Vec2, int>>> polylines;
    for (const auto& edge : face.edges) {
      const EdgeSplit& split = splits_[edge->id];
      if (!split.ok) return false;
      const bool reversed = Reversed(*edge, *split.source);
      std::vector<std::pair<Vec2, int>> line;
      const std::size_t count = split.vertices.size();
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t j = reversed ? count - 1 - i : i;
        const double f = reversed ? 1.0 - split.fraction[j] : split.fraction[j];
        const double t = edge->tRange[0] + f * (edge->tRange[1] - edge->tRange[0]);
        Vec2 uv;
        Vec3 xyz;
        if (!EdgePoint(*edge, t, &uv, &xyz)) return false;
        line.emplace_back(uv, split.vertices[j]);
        samples.push_back(xyz_[split.vertices[j]]);
        for (int a = 0; a < 2; ++a) uvLo[a] = std::min(uvLo[a], uv[a]), uvHi[a] = std::max(uvHi[a], uv[a]);
      }
      polylines.push_back(std::move(line));
    }
    if (polylines.empty()) return false;
    const double uvExtent = std::max(uvHi[0] - uvLo[0], uvHi[1] - uvLo[1]);
    if (!(uvExtent > 0.0)) return false;
    const double mergeDistance = 1e-9 * uvExtent;
    auto nodeOf = [&](const Vec2& uv, int vertex) {
      for (int i : nodesOfVertex[vertex]) {
        if (std::hypot(nodes[i].uv[0] - uv[0], nodes[i].uv[1] - uv[1]) <= mergeDistance) return i;
      }
      nodes.push_back({uv, vertex});
      nodesOfVertex[vertex].push_back(static_cast<int>(nodes.size()) - 1);
      return static_cast<int>(nodes.size()) - 1;
    };
    for (std::size_t e = 0; e < polylines.size(); ++e) {
      const bool boundary = face.edges[e]->property == 0;
      for (std::size_t i = 0; i + 1 < polylines[e].size(); ++i) {
        const int a = nodeOf(polylines[e][i].first, polylines[e][i].second);
        const int b = nodeOf(polylines[e][i + 1].first, polylines[e][i + 1].second);
        if (a == b) return false;
        segments.push_back({a, b, boundary});
      }
    }
    // Isolated points of the face: vertices of the triangulation with their own tags.
    std::vector<int> pointIds(nodes.size(), 0);
    std::vector<Vec3> pointXyz(nodes.size());
    for (const auto& point : face.points) {
      if (point->discrete) return false;
      double x[3];
      if (face.EvaluateSurface(point->uv.data(), x, nullptr, nullptr, nullptr, nullptr, nullptr) != 0 ||
          !Finite(x, 3)) {
        return false;
      }
      nodes.push_back({point->uv, -1});
      pointIds.push_back(point->id);
      pointXyz.push_back({x[0], x[1], x[2]});
    }
    const std::size_t boundaryNodes = nodes.size();

    // The plane of the face at its centre: (u, v) -> lengths, so that the triangulation
    // and the spacing of inner points are those of the surface.
    const double centre[2] = {0.5 * (uvLo[0] + uvHi[0]), 0.5 * (uvLo[1] + uvHi[1])};
    double origin[3], du[3], dv[3];
    if (face.EvaluateSurface(centre, origin, du, dv, nullptr, nullptr, nullptr) != 0 || !Finite(du, 3) ||
        !Finite(dv, 3) || !Finite(origin, 3)) {
      return false;
    }
    samples.push_back({origin[0], origin[1], origin[2]});
    const Vec3 u3 = {du[0], du[1], du[2]}, v3 = {dv[0], dv[1], dv[2]};
    const double a11 = Norm(u3);
    if (!(a11 > 0.0)) return false;
    const Vec3 e1 = {u3[0] / a11, u3[1] / a11, u3[2] / a11};
    const double a12 = Dot(v3, e1);
    const Vec3 rest = {v3[0] - a12 * e1[0], v3[1] - a12 * e1[1], v3[2] - a12 * e1[2]};
    const double a22 = Norm(rest);
    if (!(a22 > 1e-12 * std::max(a11, Norm(v3)))) return false;
    auto toPlane = [&](const Vec2& uv) {
      const double x = uv[0] - centre[0], y = uv[1] - centre[1];
      return PlanePoint{a11 * x + a12 * y, a22 * y};
    };
    auto toUv = [&](const PlanePoint& p) {
      const double y = p.y / a22;
      return Vec2{centre[0] + (p.x - a12 * y) / a11, centre[1] + y};
    };

    double extent = 0.0;
    std::vector<PlanePoint> plane;
    for (const Node& node : nodes) plane.push_back(toPlane(node.uv));
    double lo[2] = {plane[0].x, plane[0].y}, hi[2] = {plane[0].x, plane[0].y};
    for (const PlanePoint& p : plane) {
      lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
      lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
    }
    extent = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    const EntitySize size = SizeOf(false, face.tag, centre, samples, extent);
    const double h = size.size;

    // Inner points on a lattice of equilateral triangles of side h, kept when inside the
    // boundary and at least h/2 from every segment and point.
    const double rowStep = h * std::sqrt(3.0) / 2.0;
    const double rows = std::floor((hi[1] - lo[1]) / rowStep) + 1, columns = std::floor((hi[0] - lo[0]) / h) + 2;
    if (rows * columns > kMaxFacePoints) return false;
    const double clearance = 0.5 * h;
    struct Cells {
      double x0, y0, cell;
      long nx, ny;
      std::vector<std::vector<int>> items;
      long Index(double x, double y) const {
        const long i = std::clamp(static_cast<long>((x - x0) / cell), 0L, nx - 1);
        const long j = std::clamp(static_cast<long>((y - y0) / cell), 0L, ny - 1);
        return j * nx + i;
      }
    } cells{lo[0] - h, lo[1] - h, h, static_cast<long>((hi[0] - lo[0]) / h) + 3,
            static_cast<long>((hi[1] - lo[1]) / h) + 3, {}};
    cells.items.resize(static_cast<std::size_t>(cells.nx * cells.ny));
    for (int s = 0; s < static_cast<int>(segments.size()); ++s) {
      const PlanePoint &p = plane[segments[s].a], &q = plane[segments[s].b];
      const long i0 = cells.Index(std::min(p.x, q.x) - clearance, 0) % cells.nx;
      const long i1 = cells.Index(std::max(p.x, q.x) + clearance, 0) % cells.nx;
      const long j0 = cells.Index(0, std::min(p.y, q.y) - clearance) / cells.nx;
      const long j1 = cells.Index(0, std::max(p.y, q.y) + clearance) / cells.nx;
      for (long j = j0; j <= j1; ++j) {
        for (long i = i0; i <= i1; ++i) cells.items[j * cells.nx + i].push_back(s);
      }
    }
    std::vector<std::size_t> isolated;  // the face's own points
    for (std::size_t i = 0; i < boundaryNodes; ++i) {
      if (nodes[i].vertex < 0) isolated.push_back(i);
    }
    auto farFromBoundary = [&](const PlanePoint& p) {
      for (int s : cells.items[cells.Index(p.x, p.y)]) {
        const PlanePoint &a = plane[segments[s].a], &b = plane[segments[s].b];
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        const double w = len2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
        if (std::hypot(p.x - a.x - w * dx, p.y - a.y - w * dy) < clearance) return false;
      }
      for (std::size_t i : isolated) {
        if (std::hypot(p.x - plane[i].x, p.y - plane[i].y) < clearance) return false;
      }
      return true;
    };
    std::vector<double> crossings;
    // The lattice centred on the face's extent.
    const double y0 = lo[1] + 0.5 * ((hi[1] - lo[1]) - (rows - 1.0) * rowStep);
    const double x0 = lo[0] + 0.5 * ((hi[0] - lo[0]) - std::floor((hi[0] - lo[0]) / h) * h);
    for (long r = 0; r < static_cast<long>(rows); ++r) {
      const double y = y0 + rowStep * static_cast<double>(r);
      crossings.clear();
      for (const PlaneSegment& s : segments) {
        if (!s.boundary) continue;
        const PlanePoint &a = plane[s.a], &b = plane[s.b];
        if ((a.y > y) != (b.y > y)) crossings.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
      }
      std::sort(crossings.begin(), crossings.end());
      const double shift = (r % 2 == 0) ? 0.0 : 0.5 * h;
      for (long c = 0; c < static_cast<long>(columns); ++c) {
        const PlanePoint p{x0 - 0.5 * h + shift + h * static_cast<double>(c), y};
        if (p.x >= hi[0]) break;
        const auto left = std::lower_bound(crossings.begin(), crossings.end(), p.x) - crossings.begin();
        if (left % 2 == 1 && farFromBoundary(p)) plane.push_back(p);
      }
    }
    // Their places on the surface, before anything is added to the output.
    std::vector<Vec2> innerUv;
    std::vector<Vec3> innerXyz;
    for (std::size_t i = nodes.size(); i < plane.size(); ++i) {
      const Vec2 uv = toUv(plane[i]);
      double x[3];
      if (face.EvaluateSurface(uv.data(), x, nullptr, nullptr, nullptr, nullptr, nullptr) != 0 || !Finite(x, 3)) {
        return false;
      }
      innerUv.push_back(uv);
      innerXyz.push_back({x[0], x[1], x[2]});
    }

    std::vector<std::array<int, 3>> triangles;
    if (!TriangulateDomain(plane, segments, &triangles)) return false;
    auto uvOf = [&](int i) { return i < static_cast<int>(nodes.size()) ? nodes[i].uv : innerUv[i - nodes.size()]; };
    for (const auto& t : triangles) {
      const Vec2 a = uvOf(t[0]), b = uvOf(t[1]), c = uvOf(t[2]);
      if (!((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) > 0.0)) return false;
    }

    // Accepted: the points and the inner points become vertices, then the triangles.
    std::vector<int> vertexOfPoint(plane.size(), -1);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      vertexOfPoint[i] = nodes[i].vertex >= 0 ? nodes[i].vertex : VertexOf(pointIds[i], pointXyz[i]);
    }
    for (std::size_t i = nodes.size(); i < plane.size(); ++i) vertexOfPoint[i] = NewVertex(innerXyz[i - nodes.size()], 0);
    for (const auto& t : triangles) {
      AddTriangle(face, {vertexOfPoint[t[0]], vertexOfPoint[t[1]], vertexOfPoint[t[2]]});
    }
    return true;
  }

  void AddTriangle(const tarnvelt_cad_face_t& face, std::array<int, 3> t) {
    if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) return;
    if (face.orientation == -1) std::swap(t[1], t[2]);
    triangles_.push_back(t);
    triangleTags_.push_back(face.id);
  }

  // ---- discrete faces ----

  bool PassThrough(const tarnvelt_cad_face_t& face) {
    const tarnvelt_mesh_t& mesh = *face.mesh;
    std::unordered_map<int, int> vertexOfNumber;
    for (const auto& edge : face.edges) {
      const EdgeSplit& split = splits_[edge->id];
      if (!split.ok || !edge->IsDiscrete() || split.vertices.size() != edge->numbers.size()) continue;
      const bool reversed = split.source != edge.get() && Reversed(*edge, *split.source);
      const std::size_t n = edge->numbers.size();
      for (std::size_t i = 0; i < n; ++i) vertexOfNumber[edge->numbers[i]] = split.vertices[reversed ? n - 1 - i : i];
    }
    for (const auto& point : face.points) {
      if (!point->discrete) continue;
      vertexOfNumber[point->number] = VertexOf(point->id, MeshPoint(face, point->number));
    }
    const auto& block = mesh.elements[tarnvelt_detail::kTriangle];
    for (int t = 0; t < block.count; ++t) {
      std::array<int, 3> tri;
      for (int k = 0; k < 3; ++k) {
        const int number = block.vertices[3 * static_cast<std::size_t>(t) + k];
        auto [it, inserted] = vertexOfNumber.try_emplace(number, 0);
        if (inserted) it->second = NewVertex(MeshPoint(face, number), 0);
        tri[k] = it->second;
      }
      AddTriangle(face, tri);
    }
    return true;
  }

  // ---- the tessellator of a face that could not be meshed ----

  bool Tessellate(const tarnvelt_cad_face_t& face) {
    if (face.tessellator == nullptr) return false;
    tarnvelt_context_t owner{cad_.settings};
    tarnvelt_detail::OwnedMesh mesh(tarnvelt_mesh_new_in_memory(&owner));
    if (!mesh) throw std::bad_alloc();
    // The edge points the tessellation may meet, and its step from the face's size.
    std::vector<int> candidates;
    std::vector<Vec3> samples;
    for (const auto& edge : face.edges) {
      const EdgeSplit& split = splits_[edge->id];
      if (!split.ok) continue;
      for (int v : split.vertices) {
        candidates.push_back(v);
        samples.push_back(xyz_[v]);
      }
    }
    double extent = 0.0;
    for (const Vec3& a : samples) extent = std::max(extent, Norm(Sub(a, samples.front())));
    const double centre[2] = {0.5 * (face.uRange[0] + face.uRange[1]), 0.5 * (face.vRange[0] + face.vRange[1])};
    const EntitySize size = SizeOf(false, face.tag, centre, samples, extent > 0.0 ? extent : 1.0);
    const double sag = size.chordalError > 0.0 ? size.chordalError : 0.1 * size.size;
    const double angle = (size.angle > 0.0 ? size.angle : 45.0) * kPi / 180.0;
    if (face.Tessellate(sag, size.size, angle, mesh.get()) != 0) return false;
    const tarnvelt_mesh_t& m = *mesh;
    const auto& block = m.elements[tarnvelt_detail::kTriangle];
    if (block.count == 0 || !tarnvelt_detail::IsConsistent(m)) return false;
    for (int i = 0; i < 3 * m.vertexCount; ++i) {
      if (!std::isfinite(m.coordinates[i])) return false;
    }
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) lo[a] = hi[a] = m.coordinates[a];
    for (int v = 0; v < m.vertexCount; ++v) {
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], m.coordinates[3 * v + a]), hi[a] = std::max(hi[a], m.coordinates[3 * v + a]);
      }
    }
    const double tolerance = 1e-6 * std::max(Norm({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}), size.size);
    std::vector<int> vertexOfNumber(m.vertexCount + 1, -1);
    auto weld = [&](int number) {
      if (vertexOfNumber[number] >= 0) return vertexOfNumber[number];
      const double* c = &m.coordinates[3 * static_cast<std::size_t>(number - 1)];
      const Vec3 p = {c[0], c[1], c[2]};
      int best = -1;
      double bestDistance = tolerance;
      for (int v : candidates) {
        const double d = Norm(Sub(xyz_[v], p));
        if (d <= bestDistance) best = v, bestDistance = d;
      }
      vertexOfNumber[number] = best >= 0 ? best : NewVertex(p, 0);
      return vertexOfNumber[number];
    };
    for (int t = 0; t < block.count; ++t) {
      const int* ids = &block.vertices[3 * static_cast<std::size_t>(t)];
      AddTriangle(face, {weld(ids[0]), weld(ids[1]), weld(ids[2])});
    }
    return true;
  }

  // ---- the result ----

  int Write(tarnvelt_mesh_t* mesh) const {
    const int nv = static_cast<int>(xyz_.size()), ne = static_cast<int>(edges_.size());
    const int nt = static_cast<int>(triangles_.size());
    int status = tarnvelt_mesh_set_vertex_count(mesh, nv);
    if (status == TARNVELT_STATUS_OK) status = tarnvelt_mesh_set_edge_count(mesh, ne);
    if (status == TARNVELT_STATUS_OK) status = tarnvelt_mesh_set_triangle_count(mesh, nt);
    if (status != TARNVELT_STATUS_OK) return status == TARNVELT_STATUS_OUT_OF_MEMORY ? status : TARNVELT_BRIMSOL_FAILED;
    for (int i = 0; i < nv; ++i) {
      tarnvelt_mesh_set_vertex_coordinates(mesh, i + 1, xyz_[i].data());
      tarnvelt_mesh_set_vertex_tag(mesh, i + 1, tags_[i]);
    }
    for (int i = 0; i < ne; ++i) {
      const int ids[2] = {edges_[i][0] + 1, edges_[i][1] + 1};
      tarnvelt_mesh_set_edge_vertices(mesh, i + 1, ids);
      tarnvelt_mesh_set_edge_tag(mesh, i + 1, edgeTags_[i]);
    }
    for (int i = 0; i < nt; ++i) {
      const int ids[3] = {triangles_[i][0] + 1, triangles_[i][1] + 1, triangles_[i][2] + 1};
      tarnvelt_mesh_set_triangle_vertices(mesh, i + 1, ids);
      tarnvelt_mesh_set_triangle_tag(mesh, i + 1, triangleTags_[i]);
    }
    return TARNVELT_STATUS_OK;
  }

  const tarnvelt_cad_t& cad_;
  const std::vector<const tarnvelt_sizemap_t*>& maps_;
  const Options& options_;
  const tarnvelt_brimsol::MessageSink& send_;

  std::unordered_map<int, std::vector<const tarnvelt_cad_edge_t*>> copies_;
  std::vector<int> order_;  // edge ids in the order they first appear
  std::unordered_map<int, EdgeSplit> splits_;
  std::unordered_map<int, int> vertexOf_;
  bool incomplete_ = false;

  std::vector<Vec3> xyz_;
  std::vector<int> tags_;
  std::vector<std::array<int, 2>> edges_;
  std::vector<int> edgeTags_;
  std::vector<std::array<int, 3>> triangles_;
  std::vector<int> triangleTags_;
};

}  // namespace

int MeshCad(const tarnvelt_cad_t& cad, const std::vector<const tarnvelt_sizemap_t*>& sizemaps,
            const Options& options, const tarnvelt_brimsol::MessageSink& send, tarnvelt_mesh_t* mesh) {
  try {
    return Mesher(cad, sizemaps, options, send).Run(mesh);
  } catch (const ComputeFailed&) {
    return TARNVELT_BRIMSOL_FAILED;
  }
}

}  // namespace tarnvelt_mesher
