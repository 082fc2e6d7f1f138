/*
 * Checks a recovered tetrahedral mesh against its input surfaces and writes each breach as a line
 * that starts with an INV tag. Faces and edges are looked up by keys built from sorted vertex ids,
 * so orientation plays no part in finding them. Volumes are measured from coordinates in long
 * double, and regions are found by flooding between the stored triangles, then compared with
 * volumes worked out from the closed surfaces. CheckRecoveredMesh runs the main set; the Steiner
 * and enforcement checks are separate calls. The mesh is read through a const kernel.
 */
#include "support/recovery_checker.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "support/mesh_validator.hpp"
#include "support/recovery_setup.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::test {

namespace {

using kernel::Kernel;
using kernel::MeshStore;

// Masks for the flag bytes. The vertex bit lies outside the low three bits that KindOf reads, so a
// deleted vertex keeps its kind.
constexpr std::uint8_t kVertexDeletedBit = 0x80;
constexpr std::uint8_t kEdgeDeletedBit = 0x20;
constexpr std::uint8_t kTriangleDeletedBit = 0x08;
constexpr int kSteinerKind = 5;
constexpr int kSurfaceKind = 3;
constexpr int kCornerKind = 0;

const int* TetraOf(const MeshStore& m, int t) { return TetraVertices(m, t); }
bool TetraLive(const MeshStore& m, int t) { return TetraOf(m, t)[0] != 0; }
// Ids count from 1 while the flag arrays start at 0, so each flag lookup here subtracts one.
bool VertexLive(const MeshStore& m, int v) { return (m.vertexFlags[v - 1] & kVertexDeletedBit) == 0; }
int KindOf(const MeshStore& m, int v) { return m.vertexFlags[v - 1] & 0x07; }
const double* PointOf(const MeshStore& m, int v) { return VertexPoint(m, v); }

// Sorted vertex ids packed into one key (21 bits each).
std::uint64_t FaceKey(int a, int b, int c) {
  // Sorting makes the key the same for any order: (7, 2, 5) and (5, 7, 2) both pack as 2, 5, 7.
  // Ids must stay below 2097152 (two to the 21st), or fields would overlap and different faces
  // could share a key.
  int s[3] = {a, b, c};
  std::sort(s, s + 3);
  return (static_cast<std::uint64_t>(s[0]) << 42) | (static_cast<std::uint64_t>(s[1]) << 21) | static_cast<std::uint64_t>(s[2]);
}
std::uint64_t EdgeKey(int a, int b) {
  // The smaller id goes in the upper half, so both directions of an edge give one key.
  return (static_cast<std::uint64_t>(std::min(a, b)) << 32) | static_cast<std::uint64_t>(std::max(a, b));
}

// The four faces of a tetrahedron, each listed without orientation.
constexpr int kFaces[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
// The six corner pairs of a tetrahedron, as positions from 0 in its vertex list.
constexpr int kEdges[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};

std::unordered_set<std::uint64_t> TetraFaces(const MeshStore& m) {
  // A face shared by two tetrahedra is stored once, as the set answers only whether some live
  // tetrahedron has it.
  std::unordered_set<std::uint64_t> out;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!TetraLive(m, t)) continue;
    const int* tv = TetraOf(m, t);
    for (const auto& f : kFaces) out.insert(FaceKey(tv[f[0]], tv[f[1]], tv[f[2]]));
  }
  return out;
}

std::unordered_set<std::uint64_t> TetraEdges(const MeshStore& m) {
  std::unordered_set<std::uint64_t> out;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!TetraLive(m, t)) continue;
    const int* tv = TetraOf(m, t);
    for (const auto& e : kEdges) out.insert(EdgeKey(tv[e[0]], tv[e[1]]));
  }
  return out;
}

bool TriangleLive(const MeshStore& m, int t) { return (m.triangleFlags[t - 1] & kTriangleDeletedBit) == 0; }
bool EdgeLive(const MeshStore& m, int e) { return (m.edgeFlags[e - 1] & kEdgeDeletedBit) == 0; }
// Without the split array, no edge counts as split.
bool EdgeSplit(const MeshStore& m, int e) { return m.edgeSplitVertex != nullptr && m.edgeSplitVertex[e - 1] != 0; }

long double Volume6(const double* a, const double* b, const double* c, const double* d) {
  // Six times the signed volume. Each first operand is widened before the subtraction, so the
  // differences too are formed in long double. The points (0,0,0), (1,0,0), (0,1,0), (0,0,1) give
  // +1, and swapping any two gives -1.
  const long double u[3] = {static_cast<long double>(b[0]) - a[0], static_cast<long double>(b[1]) - a[1],
                            static_cast<long double>(b[2]) - a[2]};
  const long double v[3] = {static_cast<long double>(c[0]) - a[0], static_cast<long double>(c[1]) - a[1],
                            static_cast<long double>(c[2]) - a[2]};
  const long double w[3] = {static_cast<long double>(d[0]) - a[0], static_cast<long double>(d[1]) - a[1],
                            static_cast<long double>(d[2]) - a[2]};
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

bool Close(long double value, long double expected, double tolerance) {
  // The tolerance is relative: at 1e-12, an expected 8 allows an error of 8e-12. The tiny floor
  // keeps the scale above zero, so an expected 0 admits practically nothing but 0.
  const long double scale = std::max(std::fabs(expected), static_cast<long double>(1e-300));
  return std::fabs(value - expected) <= tolerance * scale;
}

std::string Number(long double x) {
  std::ostringstream out;
  // Seventeen significant digits are enough to tell any two doubles apart in a message.
  out.precision(17);
  out << static_cast<double>(x);
  return out.str();
}

}  // namespace

std::string InvariantReport::Text() const {
  std::string out;
  for (const std::string& p : problems) out += p + "\n";
  return out;
}

int InvariantReport::Count(const std::string& tag) const {
  // The tag must open the line, so "INV-V" counts the volume and connectivity lines but not a line
  // that mentions it later.
  return static_cast<int>(std::count_if(problems.begin(), problems.end(),
                                        [&](const std::string& p) { return p.compare(0, tag.size(), tag) == 0; }));
}

// Looks for each live stored triangle among the tetrahedra's faces and each live edge among their
// edges. Both key sets are built afresh on every call, so the result matches the mesh as it
// stands.
MissingEntities FindMissingEntities(const Kernel& k) {
  const MeshStore& m = k.mesh;
  MissingEntities out;
  const std::unordered_set<std::uint64_t> faces = TetraFaces(m);
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (!TriangleLive(m, t)) continue;
    const int* tv = TriangleVertices(m, t);
    if (faces.count(FaceKey(tv[0], tv[1], tv[2])) == 0) out.triangles.push_back(t);
  }
  const std::unordered_set<std::uint64_t> edges = TetraEdges(m);
  for (int e = 1; e <= m.edgeCount; ++e) {
    // An edge with a split record is passed over, since it is no longer expected to run as one
    // mesh edge between its ends.
    if (!EdgeLive(m, e) || EdgeSplit(m, e)) continue;
    const int* ev = EdgeVertices(m, e);
    if (edges.count(EdgeKey(ev[0], ev[1])) == 0) out.edges.push_back(e);
  }
  return out;
}

void CheckInputFaces(const Kernel& k, InvariantReport& report) {
  const MeshStore& m = k.mesh;
  for (const int t : FindMissingEntities(k).triangles) {
    const int* tv = TriangleVertices(m, t);
    report.problems.push_back("INV-F: triangle " + std::to_string(t) + " (" + std::to_string(tv[0]) + ", " +
                              std::to_string(tv[1]) + ", " + std::to_string(tv[2]) + ") is no tetrahedron face");
  }
}

void CheckInputEdges(const Kernel& k, InvariantReport& report) {
  const MeshStore& m = k.mesh;
  for (const int e : FindMissingEntities(k).edges) {
    const int* ev = EdgeVertices(m, e);
    report.problems.push_back("INV-E: edge " + std::to_string(e) + " (" + std::to_string(ev[0]) + ", " +
                              std::to_string(ev[1]) + ") is no mesh edge");
  }
}

// The tetrahedron must be live, because a dead one has 0 in place of its first vertex id.
long double TetraVolume6Exact(const Kernel& k, int t) {
  const MeshStore& m = k.mesh;
  const int* tv = TetraOf(m, t);
  return Volume6(PointOf(m, tv[0]), PointOf(m, tv[1]), PointOf(m, tv[2]), PointOf(m, tv[3]));
}

void CheckVolumes(const Kernel& k, double filledVolume, InvariantReport& report) {
  const MeshStore& m = k.mesh;
  long double sum = 0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!TetraLive(m, t)) continue;
    const long double v6 = TetraVolume6Exact(k, t);
    // Written as a negation so that a volume that is not a number is reported along with zero and
    // negative ones.
    if (!(v6 > 0)) report.problems.push_back("INV-V: tetrahedron " + std::to_string(t) + " has volume " + Number(v6 / 6));
    // Faulty tetrahedra stay in the sum with their sign, so an inverted one also lowers the total
    // compared below.
    sum += v6;
  }
  if (!Close(sum / 6, filledVolume, 1e-12)) {
    report.problems.push_back("INV-V: the tetrahedra fill " + Number(sum / 6) + ", not " + Number(filledVolume));
  }
  ValidationReport connectivity;
  CheckConnectivity(k, connectivity);
  // The connectivity findings take the volume tag, so Count("INV-V") includes them.
  for (const std::string& p : connectivity.problems) report.problems.push_back("INV-V: " + p);
}

void CheckNoOrphans(const Kernel& k, InvariantReport& report) {
  const MeshStore& m = k.mesh;
  // Slot 0 stays unused, which lets vertex ids index the array directly.
  std::vector<char> held(static_cast<std::size_t>(m.vertexCount) + 1, 0);
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!TetraLive(m, t)) continue;
    for (int i = 0; i < 4; ++i) {
      const int w = TetraOf(m, t)[i];
      // Tested before the write below, as an id out of range would land outside the array. The
      // other corners are still marked.
      if (w < 1 || w > m.vertexCount) {
        report.problems.push_back("INV-O: tetrahedron " + std::to_string(t) + " names vertex " + std::to_string(w) +
                                  ", outside 1.." + std::to_string(m.vertexCount));
        continue;
      }
      held[static_cast<std::size_t>(w)] = 1;
    }
  }
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!VertexLive(m, v)) continue;
    if (!held[static_cast<std::size_t>(v)]) {
      report.problems.push_back("INV-O: vertex " + std::to_string(v) + " is in no live tetrahedron");
      continue;
    }
    // The vertex links are optional; without them only membership is checked.
    if (m.vertexTetra == nullptr) continue;
    const int t = m.vertexTetra[v - 1];
    // The order matters: the range is tested before the tetrahedron is read, and its liveness
    // before its corners are searched.
    const bool holds = t >= 1 && t <= m.tetraCount && TetraLive(m, t) &&
                       std::find(TetraOf(m, t), TetraOf(m, t) + 4, v) != TetraOf(m, t) + 4;
    if (!holds) {
      report.problems.push_back("INV-O: vertex " + std::to_string(v) + " links to tetrahedron " + std::to_string(t) +
                                ", which does not hold it");
    }
  }
}

std::vector<MeshRegion> FloodRegions(const Kernel& k) {
  const MeshStore& m = k.mesh;
  // Every live triangle is a wall, whether or not a tetrahedron has it as a face. Where an input
  // triangle is missing from the mesh nothing stops the flood, so a fault reported by
  // CheckInputFaces can show up again as wrong region volumes.
  std::unordered_set<std::uint64_t> walls;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (!TriangleLive(m, t)) continue;
    const int* tv = TriangleVertices(m, t);
    walls.insert(FaceKey(tv[0], tv[1], tv[2]));
  }
  // Face -> the live tetrahedra holding it (two at most in a sound mesh; more are kept).
  std::unordered_map<std::uint64_t, std::vector<int>> holders;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!TetraLive(m, t)) continue;
    const int* tv = TetraOf(m, t);
    for (const auto& f : kFaces) holders[FaceKey(tv[f[0]], tv[f[1]], tv[f[2]])].push_back(t);
  }
  // Label 0 means not reached yet; otherwise it is the region's position in the result, counted
  // from 1.
  std::vector<int> label(static_cast<std::size_t>(m.tetraCount) + 1, 0);
  std::vector<MeshRegion> regions;
  std::vector<int> stack;
  for (int seed = 1; seed <= m.tetraCount; ++seed) {
    if (!TetraLive(m, seed) || label[static_cast<std::size_t>(seed)] != 0) continue;
    regions.push_back(MeshRegion{});
    // The reference stays valid because the vector grows only when the next seed starts.
    MeshRegion& region = regions.back();
    region.representative = seed;
    const int id = static_cast<int>(regions.size());
    label[static_cast<std::size_t>(seed)] = id;
    // An explicit stack keeps large regions from using up the call stack, as recursion would.
    stack.assign(1, seed);
    while (!stack.empty()) {
      const int t = stack.back();
      stack.pop_back();
      region.volume += TetraVolume6Exact(k, t) / 6;
      ++region.tetraCount;
      const int* tv = TetraOf(m, t);
      for (int i = 0; i < 4; ++i) region.holdsCorner = region.holdsCorner || KindOf(m, tv[i]) == kCornerKind;
      for (const auto& f : kFaces) {
        const std::uint64_t key = FaceKey(tv[f[0]], tv[f[1]], tv[f[2]]);
        if (walls.count(key) != 0) continue;
        for (const int n : holders[key]) {
          if (label[static_cast<std::size_t>(n)] != 0) continue;
          // The label is set when a tetrahedron is pushed, not when it is popped. Otherwise two
          // neighbours could both push it and its volume would be added twice.
          label[static_cast<std::size_t>(n)] = id;
          stack.push_back(n);
        }
      }
    }
  }
  return regions;
}

RegionExpectation ExpectedRegions(const RecoveryRun& run) {
  RegionExpectation out;
  // A run without box corners gets volume 0, which makes CheckRegions leave out its test of the
  // corner region.
  out.boxVolume = run.firstCorner != 0 ? run.boxVolume : 0.0;
  for (int s = 1; s <= run.input.surfaceCount; ++s) {
    // Surfaces count from 1, the closed marks from 0. A surface that is open or has no mark
    // encloses nothing, so it sets no expectation.
    if (static_cast<std::size_t>(s) > run.input.closedSurfaces.size() || !run.input.closedSurfaces[s - 1]) continue;
    std::vector<std::array<int, 3>> triangles;
    for (int t = 1; t <= run.input.TriangleCount(); ++t) {
      if (run.input.SurfaceOf(t) == s) triangles.push_back(run.input.triangles[static_cast<std::size_t>(t - 1)]);
    }
    // The position in the result is not the surface number: if only surfaces 1 and 3 are closed,
    // surface 3 ends up at index 1.
    out.surfaces.push_back(std::move(triangles));
  }
  return out;
}

// Needs at least one triangle, for the reference point. The absolute value makes the surface's
// overall orientation irrelevant, but its triangles must agree with each other or their parts
// would cancel.
long double EnclosedVolume(const Kernel& k, const std::vector<std::array<int, 3>>& triangles) {
  const MeshStore& m = k.mesh;
  // Relative to the first vertex, which keeps the products small.
  const double* o = PointOf(m, triangles.front()[0]);
  long double sum = 0;
  for (const auto& tv : triangles) sum += Volume6(o, PointOf(m, tv[0]), PointOf(m, tv[1]), PointOf(m, tv[2]));
  return std::fabs(sum / 6);
}

// Adds the signed solid angles under which p sees the triangles and divides by the full sphere.
// For a closed, consistently turned surface the result is near 1 or -1 inside and near 0 outside,
// which is why callers compare its size with 0.5. The point must not lie on the surface, where the
// value falls between.
double WindingNumber(const Kernel& k, const std::vector<std::array<int, 3>>& triangles, const double* p) {
  const MeshStore& m = k.mesh;
  long double total = 0;
  for (const auto& tv : triangles) {
    long double r[3][3], len[3];
    for (int i = 0; i < 3; ++i) {
      const double* q = PointOf(m, tv[i]);
      for (int c = 0; c < 3; ++c) r[i][c] = static_cast<long double>(q[c]) - p[c];
      len[i] = std::sqrt(r[i][0] * r[i][0] + r[i][1] * r[i][1] + r[i][2] * r[i][2]);
    }
    auto dot = [&](int i, int j) { return r[i][0] * r[j][0] + r[i][1] * r[j][1] + r[i][2] * r[j][2]; };
    const long double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                            r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                            r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    const long double den = len[0] * len[1] * len[2] + dot(0, 1) * len[2] + dot(1, 2) * len[0] + dot(2, 0) * len[1];
    // The quotient det / den is the tangent of half the solid angle. atan2 keeps the right
    // quadrant when den is negative, which happens for a triangle seen very wide from close by.
    total += 2 * std::atan2(det, den);
  }
  return static_cast<double>(total / (4 * 3.14159265358979323846264338327950288L));
}

// Take a box of volume 27 holding a surface of volume 8, which holds one of volume 1. The corner
// region should fill 27 - 8 = 19 and the regions off the corners 8 in all, split into 8 - 1 = 7
// between the surfaces and 1 inside the inner one.
void CheckRegions(const Kernel& k, const RegionExpectation& expected, InvariantReport& report) {
  const MeshStore& m = k.mesh;
  const std::size_t n = expected.surfaces.size();
  if (n == 0) return;
  std::vector<long double> volume(n);
  for (std::size_t s = 0; s < n; ++s) volume[s] = EnclosedVolume(k, expected.surfaces[s]);
  // inside[s][t]: surface t lies inside surface s (its first vertex does).
  std::vector<std::vector<bool>> inside(n, std::vector<bool>(n, false));
  for (std::size_t s = 0; s < n; ++s) {
    for (std::size_t t = 0; t < n; ++t) {
      if (s == t) continue;
      // One vertex decides for the whole surface, which holds as long as the surfaces do not cross
      // or touch.
      inside[s][t] = std::fabs(WindingNumber(k, expected.surfaces[s], PointOf(m, expected.surfaces[t].front()[0]))) > 0.5;
    }
  }
  long double outermost = 0;
  for (std::size_t t = 0; t < n; ++t) {
    bool top = true;
    for (std::size_t s = 0; s < n; ++s) top = top && !inside[s][t];
    // Only surfaces inside no other are added, because the volume of a nested one is already part
    // of the surface around it.
    if (top) outermost += volume[t];
  }

  // The regions by the set of surfaces they lie inside (a bit per surface).
  std::map<std::uint64_t, long double> bySignature;
  long double cornerVolume = 0, offCorners = 0;
  bool corners = false;
  for (const MeshRegion& region : FloodRegions(k)) {
    if (region.holdsCorner) {
      corners = true;
      cornerVolume += region.volume;
      continue;
    }
    offCorners += region.volume;
    // One tetrahedron can speak for its region, since the flood crossed no wall. Its centroid lies
    // strictly inside it and so off the surfaces, as the winding test needs.
    const int* tv = TetraOf(m, region.representative);
    double centre[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      for (int c = 0; c < 3; ++c) centre[c] += PointOf(m, tv[i])[c] / 4;
    }
    // Bit s stands for surface s, so 64 bits bound the number of surfaces. Inside surfaces 0 and
    // 2, the signature is 1 + 4 = 5.
    std::uint64_t signature = 0;
    for (std::size_t s = 0; s < n; ++s) {
      if (std::fabs(WindingNumber(k, expected.surfaces[s], centre)) > 0.5) signature |= std::uint64_t{1} << s;
    }
    // Separate regions inside the same surfaces are added up, as only their total can be expected.
    bySignature[signature] += region.volume;
  }

  const double tol = expected.tolerance;
  if (expected.boxVolume > 0) {
    if (!corners) report.problems.push_back("INV-D: no region holds the box corners");
    if (!Close(cornerVolume, expected.boxVolume - outermost, tol)) {
      report.problems.push_back("INV-D: the region of the box corners has volume " + Number(cornerVolume) + ", not " +
                                Number(expected.boxVolume - outermost));
    }
  }
  if (!Close(offCorners, outermost, tol)) {
    report.problems.push_back("INV-D: the regions off the box corners have volume " + Number(offCorners) + ", not " +
                              Number(outermost));
  }
  for (const auto& [signature, got] : bySignature) {
    // Outside all surfaces there should be only the corner region, which was taken out earlier.
    if (signature == 0) {
      report.problems.push_back("INV-D: a region of volume " + Number(got) + " lies inside no surface and off the box corners");
      continue;
    }
    // The innermost surface of the signature lies inside all its others.
    std::size_t innermost = n;
    for (std::size_t s = 0; s < n && innermost == n; ++s) {
      if (!(signature >> s & 1)) continue;
      bool deepest = true;
      for (std::size_t t = 0; t < n; ++t) {
        // Surface s is ruled out as soon as another surface of the set does not contain it.
        if (t != s && (signature >> t & 1) && !inside[t][s]) deepest = false;
      }
      if (deepest) innermost = s;
    }
    if (innermost == n) {
      report.problems.push_back("INV-D: a region lies inside surfaces that are not nested");
      continue;
    }
    // Starts from the whole innermost surface and takes away those directly inside it. With
    // volumes 8, 3 and 1 nested in turn, the outermost shell is 8 - 3 = 5. The surface of volume 1
    // is not taken away again, because the one of volume 3 lies between and already includes it.
    long double want = volume[innermost];
    for (std::size_t c = 0; c < n; ++c) {
      if (c == innermost || !inside[innermost][c]) continue;
      bool child = true;
      for (std::size_t w = 0; w < n; ++w) {
        if (w != c && w != innermost && inside[innermost][w] && inside[w][c]) child = false;
      }
      if (child) want -= volume[c];
    }
    if (!Close(got, want, tol)) {
      report.problems.push_back("INV-D: the regions inside surface set " + std::to_string(signature) + " have volume " +
                                Number(got) + ", not " + Number(want));
    }
  }
}

// Returns the number from the last matching message, so a later count replaces earlier ones, or -1
// if none matches. "  Surface recovery : 12 steiner vertices remain" gives 12.
int LoggedSteinerCount(const MessageCapture& messages) {
  static const std::string head = "  Surface recovery : ";
  static const std::string tail = " steiner vertices remain";
  int last = -1;
  for (const std::string& d : messages.Descriptions()) {
    const std::size_t at = d.find(head);
    if (at == std::string::npos || d.size() < tail.size() || d.compare(d.size() - tail.size(), tail.size(), tail) != 0) {
      continue;
    }
    const std::string number = d.substr(at + head.size(), d.size() - tail.size() - at - head.size());
    // Only plain digits reach stoi, which would throw on text that does not start with a number.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
    last = std::stoi(number);
  }
  return last;
}

void CheckSteinerVertices(const Kernel& k, const MessageCapture& messages, InvariantReport& report) {
  const MeshStore& m = k.mesh;
  // Membership is gathered again here, so this check can run without CheckNoOrphans. When both run
  // on one report, a vertex id out of range is listed twice.
  std::vector<char> held(static_cast<std::size_t>(m.vertexCount) + 1, 0);
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!TetraLive(m, t)) continue;
    for (int i = 0; i < 4; ++i) {
      const int w = TetraOf(m, t)[i];
      if (w < 1 || w > m.vertexCount) {
        report.problems.push_back("INV-O: tetrahedron " + std::to_string(t) + " names vertex " + std::to_string(w) +
                                  ", outside 1.." + std::to_string(m.vertexCount));
        continue;
      }
      held[static_cast<std::size_t>(w)] = 1;
    }
  }
  int steiner = 0;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!VertexLive(m, v) || KindOf(m, v) != kSteinerKind) continue;
    ++steiner;
    if (!held[static_cast<std::size_t>(v)]) {
      report.problems.push_back("INV-S: Steiner vertex " + std::to_string(v) + " is in no tetrahedron");
    }
  }
  const int logged = LoggedSteinerCount(messages);
  // The line is required even when no Steiner vertex is left, since silence cannot be told from a
  // count that was never made.
  if (logged < 0) {
    report.problems.push_back("INV-S: no \"steiner vertices remain\" line was logged");
  } else if (logged != steiner) {
    report.problems.push_back("INV-S: " + std::to_string(logged) + " Steiner vertices logged, " +
                              std::to_string(steiner) + " live");
  }
}

void CheckEnforcementOnly(const Kernel& k, int inputVertexCount, InvariantReport& report) {
  const MeshStore& m = k.mesh;
  int surface = 0;
  // The conditional applies to the whole conjunction, so a vertex adds 1 only if it is live and of
  // the surface kind.
  for (int v = 1; v <= m.vertexCount; ++v) surface += VertexLive(m, v) && KindOf(m, v) == kSurfaceKind ? 1 : 0;
  if (surface != inputVertexCount) {
    report.problems.push_back("INV-S: " + std::to_string(surface) + " surface vertices, the input has " +
                              std::to_string(inputVertexCount));
  }
  for (int e = 1; e <= m.edgeCount; ++e) {
    // Enforcement alone should leave the input edges whole, so any live edge with a split record
    // counts as a breach.
    if (EdgeLive(m, e) && EdgeSplit(m, e)) report.problems.push_back("INV-S: edge " + std::to_string(e) + " has a split record");
  }
}

// Two dumps are equal only if the counts and the stored bytes agree, deleted entries included,
// which makes them fit for comparing runs bit by bit. Even 0.0 and -0.0 differ.
std::string DumpKernel(const Kernel& k) {
  const MeshStore& m = k.mesh;
  std::string out;
  auto bytes = [&](const void* p, std::size_t n) {
    // An array that was not allocated adds nothing; the count written before each group still
    // marks where it starts.
    if (p != nullptr && n > 0) out.append(static_cast<const char*>(p), n);
  };
  auto count = [&](int n) { bytes(&n, sizeof n); };
  count(m.vertexCount);
  bytes(m.coordinates, 3 * sizeof(double) * static_cast<std::size_t>(m.vertexCount));
  bytes(m.vertexFlags, static_cast<std::size_t>(m.vertexCount));
  count(m.tetraCount);
  bytes(m.tetraVertices, 4 * sizeof(int) * static_cast<std::size_t>(m.tetraCount));
  count(m.edgeCount);
  bytes(m.edgeVertices, 2 * sizeof(int) * static_cast<std::size_t>(m.edgeCount));
  bytes(m.edgeFlags, static_cast<std::size_t>(m.edgeCount));
  count(m.triangleCount);
  bytes(m.triangleVertices, 3 * sizeof(int) * static_cast<std::size_t>(m.triangleCount));
  bytes(m.triangleFlags, static_cast<std::size_t>(m.triangleCount));
  return out;
}

InvariantReport CheckRecoveredMesh(const RecoveryRun& run) {
  InvariantReport report;
  const Kernel& k = run.kernel();
  CheckVolumes(k, run.boxVolume, report);
  CheckNoOrphans(k, report);
  CheckInputFaces(k, report);
  CheckInputEdges(k, report);
  // The regions rest on the stored triangles acting as walls, so read any INV-F lines before the
  // INV-D ones.
  CheckRegions(k, ExpectedRegions(run), report);
  return report;
}

// Leaves out the input faces, edges and regions, so it also suits a mesh in which the surface is
// not yet recovered.
InvariantReport CheckFilledAndConnected(const RecoveryRun& run) {
  InvariantReport report;
  CheckVolumes(run.kernel(), run.boxVolume, report);
  CheckNoOrphans(run.kernel(), report);
  return report;
}

}  // namespace kyt::test
