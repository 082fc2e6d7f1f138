// The surface mesher: one split per CAD edge shared by the faces it bounds, a constrained
// triangulation of each exact face in its parameter plane, discrete faces passed through,
// and the tessellator or message 8001 for a face that cannot be meshed.
#include "host/tarnvelt/surface_mesher.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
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
constexpr int kMaxRefinementRounds = 200;  // rounds of a face's refinement; more: it cannot be meshed
constexpr double kMaxSideInSizes = 1.4142135623730951;  // the longest side, in target sizes
constexpr double kMinSpacingInSizes = 0.5;  // two points inserted in one round, at least
constexpr double kMinClearance = 0.1;        // a side's middle from the boundary, in side lengths
constexpr double kMinAngle = 25.0;          // degrees: the smallest angle refinement aims at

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

// The radius of the circle through three points; infinity when they are aligned.
double CircleRadius(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 ab = Sub(b, a), ac = Sub(c, a), bc = Sub(c, b);
  const Vec3 n = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
  const double area2 = Norm(n);
  if (!(area2 > 1e-14 * Dot(ab, ab))) return std::numeric_limits<double>::infinity();
  return Norm(ab) * Norm(ac) * Norm(bc) / (2.0 * area2);
}

// The angle at a between b and c, in degrees.
double AngleAt(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 u = Sub(b, a), v = Sub(c, a);
  const double nu = Norm(u), nv = Norm(v);
  if (!(nu > 0.0) || !(nv > 0.0)) return 0.0;
  return std::acos(std::clamp(Dot(u, v) / (nu * nv), -1.0, 1.0)) * 180.0 / kPi;
}

// The longest side times the perimeter over 4 sqrt(3) times the area: 1 for an
// equilateral triangle, growing as it flattens.
double AspectRatio(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 ab = Sub(b, a), ac = Sub(c, a);
  const Vec3 n = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
  const double area = 0.5 * Norm(n);
  const double x = Norm(ab), y = Norm(ac), z = Norm(Sub(c, b));
  if (!(area > 0.0)) return std::numeric_limits<double>::infinity();
  return std::max({x, y, z}) * (x + y + z) / (4.0 * std::sqrt(3.0) * area);
}

std::uint64_t SideKey(int a, int b) {
  const auto lo = static_cast<std::uint32_t>(std::min(a, b)), hi = static_cast<std::uint32_t>(std::max(a, b));
  return (std::uint64_t{lo} << 32) | hi;
}

// The centre of the circle through three points of the plane; false when they are aligned.
bool Circumcentre(const PlanePoint& a, const PlanePoint& b, const PlanePoint& c, PlanePoint* centre) {
  const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
  const double d = 2.0 * (bx * cy - by * cx);
  if (d == 0.0) return false;
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  *centre = {a.x + (cy * b2 - by * c2) / d, a.y + (bx * c2 - cx * b2) / d};
  return std::isfinite(centre->x) && std::isfinite(centre->y);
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

  // The smallest principal radius of curvature of a surface from its derivatives;
  // infinity where it is flat (or the derivatives are degenerate).
  static double SmallestRadius(const Vec3& du, const Vec3& dv, const Vec3& duu, const Vec3& duv, const Vec3& dvv) {
    const Vec3 n = {du[1] * dv[2] - du[2] * dv[1], du[2] * dv[0] - du[0] * dv[2], du[0] * dv[1] - du[1] * dv[0]};
    const double nn = Norm(n);
    const double E = Dot(du, du), F = Dot(du, dv), G = Dot(dv, dv), det = E * G - F * F;
    if (!(nn > 0.0) || !(det > 0.0)) return std::numeric_limits<double>::infinity();
    const double L = Dot(duu, n) / nn, M = Dot(duv, n) / nn, N = Dot(dvv, n) / nn;
    const double K = (L * N - M * M) / det, H = (E * N - 2 * F * M + G * L) / (2 * det);
    const double kmax = std::abs(H) + std::sqrt(std::max(0.0, H * H - K));
    return kmax > 1e-14 ? 1.0 / kmax : std::numeric_limits<double>::infinity();
  }

  // The geometric size at a point of radius of curvature rho: min(h_chord, h_angle)
  // within [minimum, maximum]; no chordal bound where c >= rho or the surface is flat.
  static double GeometricSize(double rho, double angle, double chordal, double minimum, double maximum) {
    double h = maximum > 0.0 ? maximum : std::numeric_limits<double>::infinity();
    if (std::isfinite(rho)) {
      if (chordal > 0.0 && chordal < rho) h = std::min(h, 2.0 * std::sqrt(chordal * (2.0 * rho - chordal)));
      if (angle > 0.0) h = std::min(h, rho * angle * kPi / 180.0);
    }
    if (maximum > 0.0) h = std::min(h, maximum);
    return std::max(h, minimum);
  }

  // The target size at one point of an edge (`forEdge`, location the parameter t) or of a
  // face (location its (u, v)) with `tag`: the smallest of the entity's size maps, the
  // generated maps at `xyz` and "max_size", then at least "min_size"; `extent` when nothing
  // answers and there is no upper bound.
  double PointSize(bool forEdge, int tag, const double* location, const Vec3& xyz, double rho, double extent) const {
    bool found = false;
    double size = 0.0;
    auto take = [&](double value) {
      if (!found || value < size) size = value;
      found = true;
    };
    for (const tarnvelt_sizemap_t* map : maps_) {
      if (map->creator != nullptr) {
        double value = 0.0;
        if (map->SizeAt(xyz.data(), &value)) take(value);
      } else if (forEdge ? map->ForEdges() : map->ForFaces()) {
        if (map->IsPhysical()) {
          double value = 0.0;
          if (map->EvaluatePhysical(tag, location, &value) != 0) throw ComputeFailed{};
          take(value);
        } else {
          double angle = 0.0, chordal = 0.0, minimum = 0.0, maximum = 0.0;
          if (map->EvaluateGeometric(tag, &angle, &chordal, &minimum, &maximum) != 0) throw ComputeFailed{};
          take(GeometricSize(rho, angle, chordal, minimum, maximum));
        }
      }
    }
    if (!found) size = options_.maxSize > 0.0 ? options_.maxSize : extent;
    if (options_.maxSize > 0.0) size = std::min(size, options_.maxSize);
    if (options_.minSize > 0.0) size = std::max(size, options_.minSize);
    if (!std::isfinite(size) || !(size > 0.0)) throw ComputeFailed{};
    return size;
  }

  // The surface of `face` at uv with its smallest radius of curvature; false when the
  // evaluator fails.
  static bool SurfacePoint(const tarnvelt_cad_face_t& face, const Vec2& uv, Vec3* xyz, double* rho) {
    double x[3], du[3], dv[3], duu[3] = {0, 0, 0}, duv[3] = {0, 0, 0}, dvv[3] = {0, 0, 0};
    if (face.EvaluateSurface(uv.data(), x, du, dv, duu, duv, dvv) != 0 || !Finite(x, 3) || !Finite(du, 3) ||
        !Finite(dv, 3)) {
      return false;
    }
    *xyz = {x[0], x[1], x[2]};
    if (rho != nullptr) {
      *rho = Finite(duu, 3) && Finite(duv, 3) && Finite(dvv, 3)
                 ? SmallestRadius({du[0], du[1], du[2]}, {dv[0], dv[1], dv[2]}, {duu[0], duu[1], duu[2]},
                                  {duv[0], duv[1], duv[2]}, {dvv[0], dvv[1], dvv[2]})
                 : std::numeric_limits<double>::infinity();
    }
    return true;
  }

  // The smallest radius of curvature at t of the faces an edge bounds (every exact copy).
  double EdgeRadius(int id, double fraction) {
    double rho = std::numeric_limits<double>::infinity();
    for (const tarnvelt_cad_edge_t* c : copies_[id]) {
      if (c->IsDiscrete() || c->face->IsDiscrete()) continue;
      const double t = c->tRange[0] + fraction * (c->tRange[1] - c->tRange[0]);
      double p[2] = {0, 0};
      if (c->Evaluate(t, p, nullptr, nullptr) != 0 || !Finite(p, 2)) continue;
      Vec3 xyz;
      double r = 0.0;
      if (SurfacePoint(*c->face, {p[0], p[1]}, &xyz, &r)) rho = std::min(rho, r);
    }
    return rho;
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
    if (!SplitCurve(at, edge.tRange, edge.id, edge.tag, edge.extremities, false, split)) return false;
    split->source = &edge;
    return true;
  }

  // Splits the curve `at` (t -> point; false when it cannot be evaluated) over `range`
  // by its length measured in target sizes (the size at each sample, graded), with output
  // vertices at the CAD vertices of its extremities, and adds the segments under `id`. The
  // curvature of an edge is its faces' (a wire's: its own, from the samples).
  template <class At>
  bool SplitCurve(const At& at, const std::array<double, 2>& range, int id, int tag,
                  const std::array<int, 2>& extremities, bool wire, EdgeSplit* split) {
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
    // The target size at every sample, then graded along the length: two neighbouring
    // sizes differ by at most (gradation - 1) times the length between them.
    std::vector<double> h(kSamples + 1);
    for (int k = 0; k <= kSamples; ++k) {
      double rho = std::numeric_limits<double>::infinity();
      if (!wire) {
        rho = EdgeRadius(id, (ts[k] - t0) / (t1 - t0));
      } else if (k > 0 && k < kSamples) {
        rho = CircleRadius(points[k - 1], points[k], points[k + 1]);
      }
      h[k] = PointSize(true, tag, &ts[k], points[k], rho, total);
    }
    if (options_.gradation > 1.0) {
      const double g = options_.gradation - 1.0;
      for (int k = 1; k <= kSamples; ++k) h[k] = std::min(h[k], h[k - 1] + g * (length[k] - length[k - 1]));
      for (int k = kSamples - 1; k >= 0; --k) h[k] = std::min(h[k], h[k + 1] + g * (length[k + 1] - length[k]));
    }
    // The number of segments: the length measured in sizes.
    std::vector<double> measure(kSamples + 1, 0.0);
    for (int k = 1; k <= kSamples; ++k) {
      measure[k] = measure[k - 1] + 0.5 * (length[k] - length[k - 1]) * (1.0 / h[k - 1] + 1.0 / h[k]);
    }
    const double segmentsWanted = measure[kSamples];
    const bool closed = extremities[0] != 0 && extremities[0] == extremities[1];
    double wanted = std::ceil(segmentsWanted * (1.0 - 1e-9) - 1e-9);
    wanted = std::max(wanted, 1.0);
    if (turning > 1e-6) wanted = std::max(wanted, 2.0);
    if (closed) wanted = std::max(wanted, 3.0);
    if (!(wanted <= kMaxEdgeSegments)) return false;
    const int n = static_cast<int>(wanted);

    // The n - 1 inner points at equal steps of the measure.
    std::vector<double> t(n + 1, 0.0);
    std::vector<Vec3> xyz(n + 1);
    t[0] = t0, t[n] = t1;
    xyz[0] = points[0], xyz[n] = points[kSamples];
    int k = 0;
    for (int i = 1; i < n; ++i) {
      const double target = segmentsWanted * i / n;
      while (k < kSamples - 1 && measure[k + 1] < target) ++k;
      const double span = measure[k + 1] - measure[k];
      const double w = span > 0.0 ? (target - measure[k]) / span : 0.0;
      t[i] = ts[k] + w * (ts[k + 1] - ts[k]);
      if (!at(t[i], &xyz[i])) return false;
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
      SplitCurve(at, wire.tRange, wire.id, wire.tag, wire.extremities, true, &split);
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

    // A seam (one edge bounding the face twice) is not supported: the face is periodic.
    std::vector<int> ids;
    for (const auto& edge : face.edges) ids.push_back(edge->id);
    std::sort(ids.begin(), ids.end());
    if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) return false;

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
    const double h = SizeOf(false, face.tag, centre, samples, extent).size;
    // Every point's place in space and target size (the face's maps, the generated maps,
    // the bounds), the boundary's from its vertices.
    std::vector<Vec2> uvs;
    std::vector<Vec3> xyzs;
    std::vector<double> sizes;
    auto addPoint = [&](const Vec2& uv, const Vec3& xyz, double rho) {
      uvs.push_back(uv);
      xyzs.push_back(xyz);
      sizes.push_back(PointSize(false, face.tag, uv.data(), xyz, rho, extent));
    };
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      Vec3 xyz;
      double rho = 0.0;
      if (!SurfacePoint(face, nodes[i].uv, &xyz, &rho)) return false;
      addPoint(nodes[i].uv, nodes[i].vertex >= 0 ? xyz_[nodes[i].vertex] : pointXyz[i], rho);
    }
    std::vector<std::uint64_t> constrained;
    for (const PlaneSegment& seg : segments) constrained.push_back(SideKey(seg.a, seg.b));
    std::sort(constrained.begin(), constrained.end());
    auto isConstrained = [&](int a, int b) {
      return std::binary_search(constrained.begin(), constrained.end(), SideKey(a, b));
    };
    // Whether a point of the plane lies inside the boundary (crossings of a ray to +x).
    auto inside = [&](const PlanePoint& p) {
      int crossings = 0;
      for (const PlaneSegment& seg : segments) {
        if (!seg.boundary) continue;
        const PlanePoint &a = plane[seg.a], &b = plane[seg.b];
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) ++crossings;
      }
      return crossings % 2 == 1;
    };
    // Whether a point lies in the diametral circle of a constrained segment (inserting it
    // would leave a thin triangle against a side that cannot be split).
    auto encroaches = [&](const PlanePoint& p) {
      for (const PlaneSegment& seg : segments) {
        const PlanePoint &a = plane[seg.a], &b = plane[seg.b];
        const double mx = 0.5 * (a.x + b.x), my = 0.5 * (a.y + b.y);
        const double r2 = 0.25 * ((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        if ((p.x - mx) * (p.x - mx) + (p.y - my) * (p.y - my) < r2) return true;
      }
      return false;
    };
    // The distance from a point of the plane to the nearest constrained segment.
    auto clearance = [&](const PlanePoint& p) {
      double nearest = std::numeric_limits<double>::infinity();
      for (const PlaneSegment& seg : segments) {
        const PlanePoint &a = plane[seg.a], &b = plane[seg.b];
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        const double w = len2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
        nearest = std::min(nearest, std::hypot(p.x - a.x - w * dx, p.y - a.y - w * dy));
      }
      return nearest;
    };
    // Boundary points whose angle between their segments is below the quality bound:
    // triangles touching them keep their angle.
    std::vector<char> sharp(plane.size(), 0);
    {
      std::vector<std::vector<int>> around(plane.size());
      for (const PlaneSegment& seg : segments) {
        around[seg.a].push_back(seg.b);
        around[seg.b].push_back(seg.a);
      }
      for (std::size_t i = 0; i < around.size(); ++i) {
        const auto& n = around[i];
        for (std::size_t x = 0; x < n.size(); ++x) {
          for (std::size_t y = x + 1; y < n.size(); ++y) {
            if (AngleAt(xyzs[i], xyzs[n[x]], xyzs[n[y]]) < kMinAngle) sharp[i] = 1;
          }
        }
      }
    }

    // Delaunay refinement: split every side longer than sqrt(2) sizes at its middle, then
    // put the circumcentre of every triangle whose smallest angle (in space) is below the
    // bound; each round retriangulates.
    std::vector<std::array<int, 3>> triangles;
    const double maxPoints = std::min(kMaxFacePoints, 64.0 * static_cast<double>(plane.size()) *
                                                          std::max(1.0, extent * extent / (h * h)));
    bool lengthsDone = false;
    for (int round = 0; round < kMaxRefinementRounds; ++round) {
      triangles.clear();
      if (!TriangulateDomain(plane, segments, &triangles)) return false;
      struct Candidate {
        double priority;
        std::uint64_t key;
        PlanePoint at;
      };
      std::vector<Candidate> candidates;
      if (!lengthsDone) {
        for (const auto& t : triangles) {
          for (int k = 0; k < 3; ++k) {
            const int a = t[k], b = t[(k + 1) % 3];
            if (a > b || isConstrained(a, b)) continue;  // each inner side once (from its lower end)
            const double length = Norm(Sub(xyzs[a], xyzs[b])) / std::min(sizes[a], sizes[b]);
            if (!(length > kMaxSideInSizes)) continue;
            // Not the middle of a side that runs along the boundary (a thin triangle
            // against it): that point would lie on the boundary.
            const PlanePoint middle{0.5 * (plane[a].x + plane[b].x), 0.5 * (plane[a].y + plane[b].y)};
            const double side = std::hypot(plane[b].x - plane[a].x, plane[b].y - plane[a].y);
            if (!inside(middle) || clearance(middle) < kMinClearance * side) continue;
            candidates.push_back({length, SideKey(a, b), middle});
          }
        }
        if (candidates.empty()) lengthsDone = true;
      }
      if (lengthsDone) {
        for (std::size_t i = 0; i < triangles.size(); ++i) {
          const auto& t = triangles[i];
          const Vec3 &a = xyzs[t[0]], &b = xyzs[t[1]], &c = xyzs[t[2]];
          const double smallest = std::min({AngleAt(a, b, c), AngleAt(b, c, a), AngleAt(c, a, b)});
          bool bad = smallest < kMinAngle && !sharp[t[0]] && !sharp[t[1]] && !sharp[t[2]];
          if (!bad && options_.removeBadElements && options_.badAspectRatio > 0.0) {
            bad = AspectRatio(a, b, c) > options_.badAspectRatio;
          }
          if (!bad) continue;
          PlanePoint centreOf;
          if (!Circumcentre(plane[t[0]], plane[t[1]], plane[t[2]], &centreOf)) continue;
          if (!inside(centreOf) || encroaches(centreOf)) continue;
          candidates.push_back({kMinAngle - smallest, static_cast<std::uint64_t>(i), centreOf});
        }
      }
      if (candidates.empty()) break;
      std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        return x.priority != y.priority ? x.priority > y.priority : x.key < y.key;
      });
      // Lift the candidates; keep those not too near one kept before them this round, nor
      // (for circumcentres) an existing point.
      const std::size_t before = plane.size();
      for (const Candidate& c : candidates) {
        const Vec2 uv = toUv(c.at);
        Vec3 xyz;
        double rho = 0.0;
        if (!SurfacePoint(face, uv, &xyz, &rho)) return false;
        const double size = PointSize(false, face.tag, uv.data(), xyz, rho, extent);
        bool near = false;
        for (std::size_t j = lengthsDone ? 0 : before; j < plane.size() && !near; ++j) {
          near = Norm(Sub(xyzs[j], xyz)) < kMinSpacingInSizes * std::min(size, sizes[j]);
        }
        if (near) continue;
        plane.push_back(c.at);
        uvs.push_back(uv);
        xyzs.push_back(xyz);
        sizes.push_back(size);
        sharp.push_back(0);
      }
      if (plane.size() == before) {
        // Nothing could be added: from the lengths go on to the angles, after them stop.
        if (lengthsDone) break;
        lengthsDone = true;
        continue;
      }
      if (static_cast<double>(plane.size()) > maxPoints) return false;
    }
    triangles.clear();
    if (!TriangulateDomain(plane, segments, &triangles)) return false;
    for (const auto& t : triangles) {
      const Vec2 a = uvs[t[0]], b = uvs[t[1]], c = uvs[t[2]];
      if (!((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]) > 0.0)) return false;
    }

    // Accepted: the points and the inner points become vertices, then the triangles.
    std::vector<int> vertexOfPoint(plane.size(), -1);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      vertexOfPoint[i] = nodes[i].vertex >= 0 ? nodes[i].vertex : VertexOf(pointIds[i], pointXyz[i]);
    }
    for (std::size_t i = nodes.size(); i < plane.size(); ++i) vertexOfPoint[i] = NewVertex(xyzs[i], 0);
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
