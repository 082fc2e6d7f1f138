#pragma once
// Kernels for the front tests: planar loops of surface vertices in z = 0, each filled by a
// fan from a centre inside it and coned to one apex above and one below, so that every
// loop side is a mesh edge; free kernel edges with split records on top; the kernel
// prepared as for a recovery step.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/front/generalised_insertion_context.hpp"

namespace kyt::surface::front_test {

using Point2 = std::array<double, 2>;

// Coordinates are multiplied by this, into the range the tolerances are meant for.
inline constexpr double kUnit = 1024.0;

struct FrontMesh {
  std::unique_ptr<test::RecoveryRun> run;
  kernel::Kernel& kernel() { return run->kernel(); }
};

struct FrontMeshLayout {
  std::vector<Point2> points;              // surface vertices 1..n in z = 0 (input units)
  std::vector<std::vector<int>> loops;     // each a convex loop of those ids
  std::vector<std::array<int, 3>> splits;  // kernel edge (a, b) with split vertex s: {a, b, s}
  std::vector<Point2> loose;               // more surface vertices in z = 0, in no tetrahedron
};

// Ids: the points 1..n, the loose points after them, then per loop its centre, and last
// the two apexes.
inline FrontMesh BuildFrontMesh(const FrontMeshLayout& layout) {
  test::RecoveryInput in;
  in.name = "front";
  for (const Point2& p : layout.points) in.AddVertex(p[0] * kUnit, p[1] * kUnit, 0.0);
  for (const Point2& p : layout.loose) in.AddVertex(p[0] * kUnit, p[1] * kUnit, 0.0);
  std::vector<int> centres;
  for (const std::vector<int>& loop : layout.loops) {
    double c[2] = {0, 0};
    for (const int v : loop) {
      c[0] += layout.points[v - 1][0] / loop.size();
      c[1] += layout.points[v - 1][1] / loop.size();
    }
    centres.push_back(in.AddVertex(c[0] * kUnit, c[1] * kUnit, 0.0, kernel::kKindVolume));
  }
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  for (const Point2& p : layout.points) {
    for (int d = 0; d < 2; ++d) {
      lo[d] = std::min(lo[d], p[d]);
      hi[d] = std::max(hi[d], p[d]);
    }
  }
  const double mid[2] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2};
  const int top = in.AddVertex(mid[0] * kUnit, mid[1] * kUnit, kUnit, kernel::kKindVolume);
  const int bottom = in.AddVertex(mid[0] * kUnit, mid[1] * kUnit, -kUnit, kernel::kKindVolume);
  for (const auto& s : layout.splits) in.freeEdges.push_back({s[0], s[1]});

  FrontMesh mesh{test::NewRecoveryRun()};
  kernel::Kernel& k = mesh.kernel();
  k.params.numericalResolution.Set(0.0);
  test::LoadRecoveryInput(*mesh.run, in);
  for (std::size_t l = 0; l < layout.loops.size(); ++l) {
    const std::vector<int>& loop = layout.loops[l];
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const int p = loop[i], q = loop[(i + 1) % loop.size()];
      test::AddTetra(k, p, q, centres[l], top);
      test::AddTetra(k, p, q, centres[l], bottom);
    }
  }
  test::StartRecovery(k);
  for (std::size_t i = 0; i < layout.splits.size(); ++i) {
    const int e = static_cast<int>(i) + 1;
    k.mesh.edgeSplitVertex[e - 1] = layout.splits[i][2];
  }
  return mesh;
}

// The polygons of a context as vertex lists.
inline std::vector<std::vector<int>> Polygons(const GeneralisedInsertionContext& c) {
  std::vector<std::vector<int>> out;
  for (int p = 1; p <= c.polygonCount; ++p) out.push_back(c.PolygonVertices(p));
  return out;
}

// A polygon turned so that its smallest id comes first (cyclic sequences compare equal).
inline std::vector<int> Canonical(std::vector<int> p) {
  if (p.empty()) return p;
  std::rotate(p.begin(), std::min_element(p.begin(), p.end()), p.end());
  return p;
}

inline std::vector<std::vector<int>> CanonicalSorted(std::vector<std::vector<int>> ps) {
  std::vector<std::vector<int>> out;
  for (auto& p : ps) {
    if (!p.empty()) out.push_back(Canonical(p));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The polygon indices in v's row of the vertex table (0 excluded), sorted.
inline std::vector<int> RowPolygons(const GeneralisedInsertionContext& c, int v) {
  std::vector<int> out;
  for (int p = 1; p <= c.polygonCount; ++p) {
    if (kernel::MultiMap::Find(*c.vertexTable, v, p) != 0) out.push_back(p);
  }
  return out;
}

inline std::unique_ptr<GeneralisedInsertionContext> MakeContext(kernel::Kernel& k, FrontForm form) {
  return form == FrontForm::Plain ? GeneralisedInsertionContext::Plain(k) : GeneralisedInsertionContext::Resilient(k);
}

inline const char* FormName(FrontForm form) { return form == FrontForm::Plain ? "plain" : "resilient"; }

}  // namespace kyt::surface::front_test
