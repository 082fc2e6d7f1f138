#pragma once
// Validity and quality of a tetrahedral volume mesh held as plain arrays, shared by the
// runner, the benchmarks and the tests (which read a kernel into it, or another mesher's
// output files).
//
// Validity:
//   - every tetrahedron has a positive oriented volume, det(b - a, c - a, d - a) > 0;
//   - every boundary triangle is a face of exactly one tetrahedron on its inner side, and
//     of exactly one on its outer side when the mesh holds the outside (none otherwise);
//     the inner side of consistently oriented triangles is decided by the sign of the
//     volume they enclose (either orientation is accepted as long as all agree);
//   - without the outside, no face of a tetrahedron is held by more than two tetrahedra,
//     and a face held by one only is a boundary triangle (the fill has no hole);
//   - the volume of the tetrahedra equals the volume the triangles enclose (divergence
//     theorem; plus `outsideVolume` when the mesh holds the outside), 1e-9 relative.
// With a domain number per tetrahedron (`tetraDomains`), a mesh without the outside may also
// fill what the triangles leave out (a void inside a part): a boundary triangle then has
// one holder on its inner side and at most one, of another domain, on its outer side; two
// tetrahedra of different domains meet only across a boundary triangle; a domain lies on
// the inner side of all the boundary triangles it touches (material) or on the outer side
// of all (a filled void); each domain's tetrahedra fill the volume its boundary triangles
// enclose, and the material's the volume of the whole boundary, 1e-9 relative each.
// Quality: the mean ratio 12 (3V)^(2/3) / sum of the six squared edge lengths, signed by
// the volume (1 for the regular tetrahedron), as min / mean / max and as a histogram of
// ten bins whose bounds are 0.5, 1/3, 0.25, 0.2, 0.1, 0.01, 0.001, 0.0001, 0 and -1 (a
// value goes into the first bin whose bound it reaches), and the smallest and largest
// dihedral angle in degrees.
//
// Indices are 0-based. Nothing here allocates more than a few arrays of the mesh's size.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace kyt::tools {

struct VolumeMeshArrays {
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<int, 4>> tetrahedra;
  std::vector<std::array<int, 3>> boundary;  // the triangles of the closed surfaces
  // False: the boundary triangles carry no orientation; each is turned so that its one
  // holder lies on its inner side (only meaningful without the outside).
  bool orientedBoundary = true;
  bool holdsOutside = false;
  double outsideVolume = 0.0;  // with the outside: the volume the tetrahedra fill beyond the surfaces
  std::vector<int> tetraDomains;  // empty, or the domain number of each tetrahedron
};

// One domain of a mesh checked with its tetrahedra's domain numbers.
struct VolumeMeshDomain {
  int number = 0;
  int tetrahedra = 0;
  double volume = 0.0;    // of its tetrahedra
  double enclosed = 0.0;  // by the boundary triangles it touches
  bool material = true;   // on the inner side of its boundary triangles; false: a filled void
};

struct VolumeMeshValidity {
  std::vector<std::string> problems;  // one readable line each, the first 50 in full
  int problemCount = 0;
  std::vector<VolumeMeshDomain> domains;  // by number, with tetraDomains only
  bool ok() const { return problemCount == 0; }
  std::string Text() const {
    std::string out;
    for (const std::string& p : problems) out += p + "\n";
    if (problemCount > static_cast<int>(problems.size())) {
      out += "... and " + std::to_string(problemCount - static_cast<int>(problems.size())) + " more\n";
    }
    return out;
  }
  void Add(const std::string& line) {
    if (problems.size() < 50) problems.push_back(line);
    ++problemCount;
  }
};

struct VolumeMeshQuality {
  static constexpr double kBounds[10] = {0.5, 1.0 / 3.0, 0.25, 0.2, 0.1, 0.01, 0.001, 0.0001, 0.0, -1.0};
  int count = 0;
  double min = 0.0, mean = 0.0, max = 0.0;
  std::array<int, 10> bins{};
  double minDihedral = 0.0, maxDihedral = 0.0;  // degrees

  // "quality min/mean/max : ..."; "quality h 2,3,4,5,10,100,1e3,1e4,0,- : ..."; "dihedral ...".
  std::vector<std::string> Lines() const {
    char buffer[256];
    std::vector<std::string> out;
    std::snprintf(buffer, sizeof buffer, "quality min/mean/max : %.6f / %.6f / %.6f (%d tetrahedra)", min, mean, max,
                  count);
    out.emplace_back(buffer);
    std::string h = "quality h 2,3,4,5,10,100,1e3,1e4,0,- : ";
    for (int i = 0; i < 10; ++i) {
      h += std::to_string(bins[static_cast<std::size_t>(i)]);
      if (i < 9) h += i < 3 ? " " : i < 8 ? " | " : " || ";
    }
    out.push_back(h);
    std::snprintf(buffer, sizeof buffer, "dihedral min/max : %.4f / %.4f degrees", minDihedral, maxDihedral);
    out.emplace_back(buffer);
    return out;
  }
  // The share of the tetrahedra in bins 0..last (quality at least kBounds[last]).
  double ShareAtLeast(int last) const {
    int n = 0;
    for (int i = 0; i <= last; ++i) n += bins[static_cast<std::size_t>(i)];
    return count > 0 ? static_cast<double>(n) / count : 0.0;
  }
};

namespace volume_report_detail {

using Point = std::array<double, 3>;

inline Point Sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Six times the signed volume of (a, b, c, d), in extended precision.
inline long double Volume6(const Point& a, const Point& b, const Point& c, const Point& d) {
  long double u[3], v[3], w[3];
  for (int i = 0; i < 3; ++i) {
    u[i] = static_cast<long double>(b[i]) - a[i];
    v[i] = static_cast<long double>(c[i]) - a[i];
    w[i] = static_cast<long double>(d[i]) - a[i];
  }
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

struct FaceKey {
  std::array<int, 3> v;
  bool operator==(const FaceKey& o) const { return v == o.v; }
};
inline FaceKey KeyOf(int a, int b, int c) {
  FaceKey k{{a, b, c}};
  std::sort(k.v.begin(), k.v.end());
  return k;
}
struct FaceKeyHash {
  std::size_t operator()(const FaceKey& k) const {
    std::uint64_t h = static_cast<std::uint32_t>(k.v[0]);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<std::uint32_t>(k.v[1]);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<std::uint32_t>(k.v[2]);
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// The faces opposite vertex 0, 1, 2, 3 of a tetrahedron.
constexpr int kFaces[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};

inline std::string Name(const std::array<int, 3>& t) {
  return "(" + std::to_string(t[0]) + ", " + std::to_string(t[1]) + ", " + std::to_string(t[2]) + ")";
}

}  // namespace volume_report_detail

// Mean-ratio quality of p[0..3] whose Volume6 is `volume6`, signed by the volume.
inline double MeanRatioQualityOfVolume6(const std::array<double, 3>* const p[4], long double volume6) {
  using namespace volume_report_detail;
  const double v = static_cast<double>(volume6) / 6.0;
  double lengths = 0.0;
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      const Point e = Sub(*p[j], *p[i]);
      lengths += Dot(e, e);
    }
  }
  if (!(lengths > 0.0)) return 0.0;
  // At most 1 in exact arithmetic; rounding must not push the regular shape past a bound.
  const double q = std::min(1.0, 12.0 * std::cbrt(9.0 * v * v) / lengths);
  return v < 0.0 ? -q : q;
}

// Mean-ratio quality of (a, b, c, d), signed by its volume.
inline double MeanRatioQuality(const std::array<double, 3>& a, const std::array<double, 3>& b,
                               const std::array<double, 3>& c, const std::array<double, 3>& d) {
  const std::array<double, 3>* p[4] = {&a, &b, &c, &d};
  return MeanRatioQualityOfVolume6(p, volume_report_detail::Volume6(a, b, c, d));
}

namespace volume_report_detail {

constexpr double kPi = 3.14159265358979323846;
constexpr int kDihedralEdges[6][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}, {1, 2, 0, 3}, {1, 3, 0, 2}, {2, 3, 0, 1}};

// The dihedral angle at edge e of p[0..3] as the plane vectors u and w of the other two
// vertices (projected on the plane orthogonal to the edge): |u x w|^2 and u.w. False for an
// edge of zero (or undefined) length. Plain scalars, so that the tally's loop keeps them in
// registers; the operations are those of Sub, Dot and Cross, in their order.
inline bool DihedralTerms(const std::array<double, 3>* const p[4], const int* e, double& normal2, double& cosine) {
  const double* o = p[e[0]]->data();
  const double* b = p[e[1]]->data();
  const double* c = p[e[2]]->data();
  const double* d = p[e[3]]->data();
  const double a0 = b[0] - o[0], a1 = b[1] - o[1], a2 = b[2] - o[2];
  const double aa = a0 * a0 + a1 * a1 + a2 * a2;
  if (!(aa > 0.0)) return false;
  double u0 = c[0] - o[0], u1 = c[1] - o[1], u2 = c[2] - o[2];
  double w0 = d[0] - o[0], w1 = d[1] - o[1], w2 = d[2] - o[2];
  const double su = (u0 * a0 + u1 * a1 + u2 * a2) / aa, sw = (w0 * a0 + w1 * a1 + w2 * a2) / aa;
  u0 -= su * a0;
  w0 -= sw * a0;
  u1 -= su * a1;
  w1 -= sw * a1;
  u2 -= su * a2;
  w2 -= sw * a2;
  const double n0 = u1 * w2 - u2 * w1, n1 = u2 * w0 - u0 * w2, n2 = u0 * w1 - u1 * w0;
  normal2 = n0 * n0 + n1 * n1 + n2 * n2;
  cosine = u0 * w0 + u1 * w1 + u2 * w2;
  return true;
}

inline double DihedralDegrees(double sine, double cosine) { return std::atan2(sine, cosine) * 180.0 / kPi; }

}  // namespace volume_report_detail

// The six dihedral angles of (a, b, c, d) in degrees, through their smallest and largest.
inline void DihedralRange(const std::array<double, 3>* p[4], double& smallest, double& largest) {
  using namespace volume_report_detail;
  smallest = 180.0;
  largest = 0.0;
  for (const auto& e : kDihedralEdges) {
    double normal2 = 0.0, cosine = 0.0;
    if (!DihedralTerms(p, e, normal2, cosine)) {
      smallest = 0.0;
      largest = 180.0;
      return;
    }
    const double angle = DihedralDegrees(std::sqrt(normal2), cosine);
    smallest = std::min(smallest, angle);
    largest = std::max(largest, angle);
  }
}

inline VolumeMeshValidity CheckVolumeMeshArrays(const VolumeMeshArrays& mesh) {
  using namespace volume_report_detail;
  VolumeMeshValidity report;
  const int pointCount = static_cast<int>(mesh.points.size());
  auto inRange = [&](int v) { return v >= 0 && v < pointCount; };
  const bool withDomains = !mesh.tetraDomains.empty() && !mesh.holdsOutside;
  if (withDomains && mesh.tetraDomains.size() != mesh.tetrahedra.size()) {
    report.Add(std::to_string(mesh.tetraDomains.size()) + " domain numbers for " + std::to_string(mesh.tetrahedra.size()) +
               " tetrahedra");
    return report;
  }
  const auto domainOf = [&](int t) { return mesh.tetraDomains[static_cast<std::size_t>(t)]; };
  // Per domain: tetrahedra, 6 x their volume, 6 x the signed volume its boundary triangles
  // enclose on its side, and on which sides of them it was met (bit 1 inner, bit 2 outer).
  struct DomainSums {
    int tetrahedra = 0;
    long double volume6 = 0, enclosed6 = 0;
    int sides = 0;
  };
  std::map<int, DomainSums> domainSums;

  // Face -> the tetrahedra holding it, with the local index of the vertex opposite.
  std::unordered_map<FaceKey, std::vector<std::array<int, 2>>, FaceKeyHash> holders;
  holders.reserve(mesh.tetrahedra.size() * 2 + 16);
  long double tetraVolume6 = 0;
  for (std::size_t t = 0; t < mesh.tetrahedra.size(); ++t) {
    const auto& tv = mesh.tetrahedra[t];
    if (!inRange(tv[0]) || !inRange(tv[1]) || !inRange(tv[2]) || !inRange(tv[3])) {
      report.Add("tetrahedron " + std::to_string(t) + " names a vertex outside 0.." + std::to_string(pointCount - 1));
      continue;
    }
    const long double v6 = Volume6(mesh.points[tv[0]], mesh.points[tv[1]], mesh.points[tv[2]], mesh.points[tv[3]]);
    if (!(v6 > 0)) report.Add("tetrahedron " + std::to_string(t) + " has oriented volume " + std::to_string(static_cast<double>(v6 / 6)));
    tetraVolume6 += v6;
    if (withDomains) {
      DomainSums& sums = domainSums[domainOf(static_cast<int>(t))];
      ++sums.tetrahedra;
      sums.volume6 += v6;
    }
    for (int f = 0; f < 4; ++f) {
      holders[KeyOf(tv[kFaces[f][0]], tv[kFaces[f][1]], tv[kFaces[f][2]])].push_back({static_cast<int>(t), f});
    }
  }

  // The boundary, oriented: the sign of the enclosed volume decides which side is inner.
  std::vector<std::array<int, 3>> boundary;
  boundary.reserve(mesh.boundary.size());
  for (std::size_t i = 0; i < mesh.boundary.size(); ++i) {
    const auto& b = mesh.boundary[i];
    if (!inRange(b[0]) || !inRange(b[1]) || !inRange(b[2])) {
      report.Add("boundary triangle " + std::to_string(i) + " names a vertex outside 0.." + std::to_string(pointCount - 1));
      continue;
    }
    std::array<int, 3> oriented = b;
    if (!mesh.orientedBoundary) {
      const auto found = holders.find(KeyOf(b[0], b[1], b[2]));
      if (found != holders.end() && found->second.size() == 1) {
        const auto& tv = mesh.tetrahedra[static_cast<std::size_t>(found->second[0][0])];
        const int apex = tv[found->second[0][1]];
        // The holder on the inner side: apex below the triangle's plane.
        if (Volume6(mesh.points[b[0]], mesh.points[b[1]], mesh.points[b[2]], mesh.points[apex]) > 0) {
          std::swap(oriented[1], oriented[2]);
        }
      }
    }
    boundary.push_back(oriented);
  }
  long double enclosed6 = 0;
  if (!boundary.empty()) {
    const Point& o = mesh.points[boundary.front()[0]];
    for (const auto& b : boundary) enclosed6 += Volume6(o, mesh.points[b[0]], mesh.points[b[1]], mesh.points[b[2]]);
  }
  const bool flip = enclosed6 < 0;

  std::unordered_map<FaceKey, int, FaceKeyHash> boundaryFaces;
  boundaryFaces.reserve(boundary.size() * 2 + 16);
  for (const auto& b : boundary) {
    const FaceKey key = KeyOf(b[0], b[1], b[2]);
    if (++boundaryFaces[key] == 2) report.Add("boundary triangle " + Name(b) + " is listed twice");
    int inner = 0, outer = 0;
    int innerDomain = 0, outerDomain = 0;
    const auto found = holders.find(key);
    if (found != holders.end()) {
      for (const auto& h : found->second) {
        const int apex = mesh.tetrahedra[static_cast<std::size_t>(h[0])][h[1]];
        const long double side = Volume6(mesh.points[b[0]], mesh.points[b[1]], mesh.points[b[2]], mesh.points[apex]);
        const bool isInner = (side < 0) != flip;
        (isInner ? inner : outer) += 1;
        if (withDomains) (isInner ? innerDomain : outerDomain) = domainOf(h[0]);
      }
    }
    int wantOuter = mesh.holdsOutside ? 1 : 0;
    if (withDomains && inner == 1 && outer == 1) {
      wantOuter = 1;
      if (innerDomain == outerDomain) {
        report.Add("boundary triangle " + Name(b) + " has tetrahedra of domain " + std::to_string(innerDomain) +
                   " on both sides");
      }
    }
    if (withDomains) {
      // The triangle's share of the volume enclosed on its inner side.
      const long double cone6 =
          Volume6(mesh.points[boundary.front()[0]], mesh.points[b[0]], mesh.points[b[1]], mesh.points[b[2]]) *
          (flip ? -1 : 1);
      if (inner == 1) {
        DomainSums& sums = domainSums[innerDomain];
        sums.enclosed6 += cone6;
        sums.sides |= 1;
      }
      if (outer == 1) {
        DomainSums& sums = domainSums[outerDomain];
        sums.enclosed6 -= cone6;
        sums.sides |= 2;
      }
    }
    if (inner != 1 || outer != wantOuter) {
      report.Add("boundary triangle " + Name(b) + " is a face of " + std::to_string(inner) + " tetrahedra inside and " +
                 std::to_string(outer) + " outside, not 1 and " + std::to_string(wantOuter));
    }
  }

  if (!mesh.holdsOutside) {
    for (const auto& [key, list] : holders) {
      if (list.size() > 2) {
        report.Add("face " + Name(key.v) + " is held by " + std::to_string(list.size()) + " tetrahedra");
      } else if (withDomains && list.size() == 2 && domainOf(list[0][0]) != domainOf(list[1][0]) &&
                 boundaryFaces.count(key) == 0) {
        report.Add("face " + Name(key.v) + " between domains " + std::to_string(domainOf(list[0][0])) + " and " +
                   std::to_string(domainOf(list[1][0])) + " is no boundary triangle");
      } else if (list.size() == 1 && boundaryFaces.count(key) == 0) {
        report.Add("face " + Name(key.v) + " of tetrahedron " + std::to_string(list[0][0]) +
                   " is held by it alone and is no boundary triangle");
      }
    }
  }

  const auto close = [](long double got, long double want) {
    return std::fabs(got - want) <= 1e-9 * std::max(std::fabs(want), static_cast<long double>(1e-300));
  };
  long double materialVolume6 = tetraVolume6;
  if (withDomains) {
    materialVolume6 = 0;
    for (const auto& [number, sums] : domainSums) {
      VolumeMeshDomain d;
      d.number = number;
      d.tetrahedra = sums.tetrahedra;
      d.volume = static_cast<double>(sums.volume6 / 6);
      d.material = (sums.sides & 2) == 0;
      // Inner sides count the triangles as they enclose, outer ones reversed: both positive.
      d.enclosed = static_cast<double>(sums.enclosed6 / 6);
      if (sums.sides == 3) {
        report.Add("domain " + std::to_string(number) + " lies on both sides of the boundary");
      } else if (!close(sums.volume6, sums.enclosed6)) {
        char buffer[200];
        std::snprintf(buffer, sizeof buffer, "domain %d: its tetrahedra fill %.17g, its boundary encloses %.17g", number,
                      d.volume, d.enclosed);
        report.Add(buffer);
      }
      if (d.material) materialVolume6 += sums.volume6;
      report.domains.push_back(d);
    }
  }
  const long double want = std::fabs(enclosed6 / 6) + (mesh.holdsOutside ? mesh.outsideVolume : 0.0);
  const long double got = materialVolume6 / 6;
  if (!close(got, want)) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "the tetrahedra fill %.17g, the boundary encloses %.17g", static_cast<double>(got),
                  static_cast<double>(want));
    report.Add(buffer);
  }
  return report;
}

// The quality figures of tetrahedra handed one at a time, for readers that keep no
// tetrahedron array.
class VolumeMeshQualityTally {
 public:
  VolumeMeshQualityTally() {
    out_.min = 2.0;
    out_.max = -2.0;
    out_.minDihedral = 180.0;
    out_.maxDihedral = 0.0;
  }
  void Add(const std::array<double, 3>* p[4]) { Add(p, volume_report_detail::Volume6(*p[0], *p[1], *p[2], *p[3])); }
  // The same for a tetrahedron whose Volume6 the caller has.
  void Add(const std::array<double, 3>* p[4], long double volume6) {
    const double q = MeanRatioQualityOfVolume6(p, volume6);
    ++out_.count;
    sum_ += q;
    out_.min = std::min(out_.min, q);
    out_.max = std::max(out_.max, q);
    for (int i = 0; i < 10; ++i) {
      if (q >= VolumeMeshQuality::kBounds[i]) {
        ++out_.bins[static_cast<std::size_t>(i)];
        break;
      }
    }
    if (!AllDihedralsInside(p, volume6)) AddDihedrals(p);
  }
  VolumeMeshQuality Result() const {
    if (out_.count == 0) return VolumeMeshQuality{};
    VolumeMeshQuality out = out_;
    out.mean = sum_ / out.count;
    return out;
  }

 private:
  // The extremes over all angles seen are those of DihedralRange per tetrahedron. An angle
  // whose cosine lies clearly between the cosines of the largest and the smallest angle so
  // far changes neither, and is not turned into degrees (one atan2 for a few angles of the
  // whole mesh): |cos x - cos y| <= |x - y|, so a cosine margin of kMargin keeps the angle
  // far more than atan2's and the conversion's rounding away from the extreme.
  void AddDihedrals(const std::array<double, 3>* p[4]) {
    using namespace volume_report_detail;
    constexpr double kMargin = 1e-9;
    for (const auto& e : kDihedralEdges) {
      double normal2 = 0.0, cosine = 0.0;
      if (!DihedralTerms(p, e, normal2, cosine)) {
        Extremes(0.0, 180.0);
        return;
      }
      // |u||w|, the length the sine and the cosine are scaled by (a NaN or an infinity
      // takes the exact path).
      const double scale = std::sqrt(normal2 + cosine * cosine);
      if (scale < kHuge && cosine < (cosSmallest_ - kMargin) * scale && cosine > (cosLargest_ + kMargin) * scale) {
        continue;
      }
      const double angle = DihedralDegrees(std::sqrt(normal2), cosine);
      Extremes(angle, angle);
    }
  }
  // Whether every dihedral angle of the tetrahedron lies clearly between the smallest and
  // the largest so far, told by its sine alone: sin a_e = 6V |e| / (|n_k| |n_l|), n_k and n_l
  // the normals (twice the areas) of the two faces at edge e. With the smallest below 90
  // degrees and the largest above, a sine above s = max(sin smallest, sin largest) puts the
  // angle between asin s and 180 - asin s, inside both. Only for tetrahedra whose rounding
  // stays far below the margin (a relative 1e-6 on the squared sines): every face corner's
  // sine at least 1e-2 (the normals, and the projections of the exact path, then err by
  // about 1e-14) and 6V at least 1e-9 of |u||v||w| (its long double value errs by 1e-9 at
  // most); and only while the smallest is at least 0.01 degree and the largest at most
  // 179.99, where the margin keeps the angle about 1e-9 away from the extreme.
  bool AllDihedralsInside(const std::array<double, 3>* p[4], long double volume6) const {
    if (!insideTest_) return false;
    const double* a = p[0]->data();
    const double* b = p[1]->data();
    const double* c = p[2]->data();
    const double* d = p[3]->data();
    // The six edges and their squared lengths.
    double e[6][3];
    const double* ends[6][2] = {{a, b}, {a, c}, {a, d}, {b, c}, {b, d}, {c, d}};
    double len2[6];
    for (int i = 0; i < 6; ++i) {
      for (int k = 0; k < 3; ++k) e[i][k] = ends[i][1][k] - ends[i][0][k];
      len2[i] = e[i][0] * e[i][0] + e[i][1] * e[i][1] + e[i][2] * e[i][2];
    }
    const double v6 = static_cast<double>(volume6);
    if (!(v6 * v6 >= 1e-18 * len2[0] * len2[1] * len2[2]) || !(len2[0] * len2[1] * len2[2] < kHuge)) return false;
    // The face opposite vertex i: two of its edges (from one corner) and its third edge.
    constexpr int kFaceEdges[4][3] = {{3, 4, 5}, {1, 2, 5}, {0, 2, 4}, {0, 1, 3}};
    double normal2[4];
    for (int f = 0; f < 4; ++f) {
      const double* x = e[kFaceEdges[f][0]];
      const double* y = e[kFaceEdges[f][1]];
      const double n0 = x[1] * y[2] - x[2] * y[1], n1 = x[2] * y[0] - x[0] * y[2], n2 = x[0] * y[1] - x[1] * y[0];
      normal2[f] = n0 * n0 + n1 * n1 + n2 * n2;
      // |n| = |x||y| sin of the corner between any two of the face's edges.
      const double l0 = len2[kFaceEdges[f][0]], l1 = len2[kFaceEdges[f][1]], l2 = len2[kFaceEdges[f][2]];
      constexpr double kCorner2 = 1e-4;
      if (!(normal2[f] >= kCorner2 * l0 * l1) || !(normal2[f] >= kCorner2 * l0 * l2) || !(normal2[f] >= kCorner2 * l1 * l2)) {
        return false;
      }
    }
    // Edge i is shared by the faces opposite the two vertices it does not hold.
    constexpr int kOpposite[6][2] = {{2, 3}, {1, 3}, {1, 2}, {0, 3}, {0, 2}, {0, 1}};
    const double v62 = v6 * v6;
    for (int i = 0; i < 6; ++i) {
      if (!(v62 * len2[i] > insideSine2_ * normal2[kOpposite[i][0]] * normal2[kOpposite[i][1]])) return false;
    }
    return true;
  }

  void Extremes(double low, double high) {
    const bool lower = low < out_.minDihedral, higher = high > out_.maxDihedral;
    if (lower) {
      out_.minDihedral = low;
      cosSmallest_ = std::cos(low * volume_report_detail::kPi / 180.0);
    }
    if (higher) {
      out_.maxDihedral = high;
      cosLargest_ = std::cos(high * volume_report_detail::kPi / 180.0);
    }
    if (!lower && !higher) return;
    const double smallest = out_.minDihedral, largest = out_.maxDihedral;
    insideTest_ = smallest >= 0.01 && smallest < 90.0 && largest > 90.0 && largest <= 179.99;
    if (insideTest_) {
      const double s = std::max(std::sin(smallest * volume_report_detail::kPi / 180.0),
                                std::sin(largest * volume_report_detail::kPi / 180.0));
      insideSine2_ = s * s * (1.0 + 1e-6);
    }
  }

  static constexpr double kHuge = 1e300;
  VolumeMeshQuality out_;
  double sum_ = 0.0;
  // The cosines of the smallest and largest angle so far (of 180 and 0 degrees at first:
  // every angle is converted).
  double cosSmallest_ = -1.0;
  double cosLargest_ = 1.0;
  // AllDihedralsInside: whether the extremes allow the test, and its bound on the squared sine.
  bool insideTest_ = false;
  double insideSine2_ = 0.0;
};

inline VolumeMeshQuality MeasureVolumeMeshQuality(const VolumeMeshArrays& mesh) {
  VolumeMeshQualityTally tally;
  const int pointCount = static_cast<int>(mesh.points.size());
  for (const auto& tv : mesh.tetrahedra) {
    bool valid = true;
    for (const int v : tv) valid = valid && v >= 0 && v < pointCount;
    if (!valid) continue;
    const std::array<double, 3>* p[4] = {&mesh.points[tv[0]], &mesh.points[tv[1]], &mesh.points[tv[2]], &mesh.points[tv[3]]};
    tally.Add(p);
  }
  return tally.Result();
}

// Prints the validity problems (or "valid : yes") and the quality lines, one a line,
// each after `prefix`, and returns the quality.
inline VolumeMeshQuality PrintVolumeMeshReport(const VolumeMeshArrays& mesh, std::FILE* out, const std::string& prefix,
                                               VolumeMeshValidity* validity = nullptr) {
  const VolumeMeshValidity checked = CheckVolumeMeshArrays(mesh);
  if (checked.ok()) {
    std::fprintf(out, "%svalid : yes\n", prefix.c_str());
  } else {
    std::fprintf(out, "%svalid : no (%d problems)\n", prefix.c_str(), checked.problemCount);
    for (const std::string& p : checked.problems) std::fprintf(out, "%s  %s\n", prefix.c_str(), p.c_str());
  }
  const VolumeMeshQuality quality = MeasureVolumeMeshQuality(mesh);
  for (const std::string& line : quality.Lines()) std::fprintf(out, "%s%s\n", prefix.c_str(), line.c_str());
  if (validity != nullptr) *validity = checked;
  return quality;
}

}  // namespace kyt::tools
