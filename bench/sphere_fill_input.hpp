#pragma once
// The fixed input of the volume benchmarks, built with the kernel's own operators so that
// it needs no vertex or surface step. In kernel units: a geodesic sphere (the icosahedron
// subdivided S times) of radius 512 centred in a box of side 2048, each vertex at radius
// 512 + 0.01 u e^2 / (8 512), e the subdivided edge length and u a fixed pseudo-random
// value in [-1, 1], so that no five vertices are cospherical while every vertex stays on
// the hull (the offset is a hundredth of the sagitta of a subdivided edge). The vertices
// are inserted into the box mesh with KernelMesh::InsertVertex; the surface triangles are
// the faces between a tetrahedron holding a box corner and one whose four vertices lie on
// the sphere, stored as triangles of one topological face; the inside is one domain to
// keep, the outside the infinite domain; every vertex has the isotropic size h; the
// arrays of the volume common start are built, ready for Regular::StartTask.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "topology/domain_modes.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "tools/point_insertion.hpp"
#include "tools/volume_mesh_report.hpp"

namespace kyt::bench {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

struct SphereFillInput {
  std::unique_ptr<Kernel> kernel;
  int surfaceVertices = 0;
  double size = 0.0;                          // h
  std::vector<std::array<double, 3>> points;  // the sphere's vertices, kernel units
  std::vector<std::array<int, 3>> triangles;  // 0-based into points, outward
  int insideDomain = 0;
};

namespace sphere_input_detail {

using Point = std::array<double, 3>;
inline constexpr double kRadius = 512.0;
inline constexpr double kCentre = 1024.0;

inline Point Normalised(const Point& p) {
  const double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  return {p[0] / n, p[1] / n, p[2] / n};
}

// The unit icosahedron subdivided `s` times, outward triangles.
inline void GeodesicSphere(int s, std::vector<Point>& points, std::vector<std::array<int, 3>>& triangles) {
  const double t = (1.0 + std::sqrt(5.0)) / 2.0;
  points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
            {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  for (Point& p : points) p = Normalised(p);
  triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
               {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
               {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  for (int level = 0; level < s; ++level) {
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int b) {
      const std::pair<int, int> key = std::minmax(a, b);
      const auto found = middle.find(key);
      if (found != middle.end()) return found->second;
      const Point& p = points[static_cast<std::size_t>(a)];
      const Point& q = points[static_cast<std::size_t>(b)];
      points.push_back(Normalised({(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2}));
      const int id = static_cast<int>(points.size()) - 1;
      middle.emplace(key, id);
      return id;
    };
    std::vector<std::array<int, 3>> finer;
    finer.reserve(triangles.size() * 4);
    for (const auto& f : triangles) {
      const int ab = mid(f[0], f[1]), bc = mid(f[1], f[2]), ca = mid(f[2], f[0]);
      finer.push_back({f[0], ab, ca});
      finer.push_back({f[1], bc, ab});
      finer.push_back({f[2], ca, bc});
      finer.push_back({ab, bc, ca});
    }
    triangles.swap(finer);
  }
}

inline double Distance(const Point& a, const Point& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

inline void Check(int code, const char* what) {
  if (code == kernel::kNoMemory) throw std::bad_alloc();
  if (code != kernel::kOk) throw std::runtime_error(std::string(what) + " failed with code " + std::to_string(code));
}

}  // namespace sphere_input_detail

// The input for `subdivisions` (S) and the size h (0: the mean surface triangle side).
inline SphereFillInput BuildSphereFillInput(int subdivisions = 5, double size = 0.0, std::uint32_t seed = 20240611) {
  using namespace sphere_input_detail;
  SphereFillInput in;
  in.kernel = std::make_unique<Kernel>();
  Kernel& k = *in.kernel;
  kernel::MeshStore& m = k.mesh;
  k.params.debug.Set(false);
  k.params.debugDeep.Set(false);
  k.params.version.Set(6);
  k.params.verbose.Set(0);

  std::vector<Point> unit;
  GeodesicSphere(subdivisions, unit, in.triangles);
  // The subdivided edge length and the radial offsets.
  double e = 0.0;
  for (const auto& f : in.triangles) e += Distance(unit[static_cast<std::size_t>(f[0])], unit[static_cast<std::size_t>(f[1])]);
  e = e / static_cast<double>(in.triangles.size()) * kRadius;
  const double sagitta = e * e / (8.0 * kRadius);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  in.points.reserve(unit.size());
  for (const Point& p : unit) {
    const double r = kRadius + 0.01 * u(random) * sagitta;
    in.points.push_back({kCentre + r * p[0], kCentre + r * p[1], kCentre + r * p[2]});
  }
  in.surfaceVertices = static_cast<int>(in.points.size());

  // The box in five tetrahedra, then the sphere's vertices.
  Check(KernelMesh::ReserveVertices(k, in.surfaceVertices + 8), "ReserveVertices");
  {
    const double lo[3] = {0.0, 0.0, 0.0}, hi[3] = {2 * kCentre, 2 * kCentre, 2 * kCentre};
    tools::AddBoxTetrahedra(k, lo, hi);
  }
  Check(KernelMesh::BuildTetraNeighbours(k), "BuildTetraNeighbours");
  Check(KernelMesh::BuildVertexToTetra(k), "BuildVertexToTetra");
  Check(KernelMesh::RequestTetraMarks(k), "RequestTetraMarks");
  Check(KernelMesh::RequestVertexMarks(k), "RequestVertexMarks");
  Check(KernelMesh::BuildVertexTetraCounts(k), "BuildVertexTetraCounts");
  {
    kernel::IndexMap map(k, 1024);
    kernel::BallOperatorCriteria criteria;
    criteria.minVolume = 0.0;
    criteria.maxAdditions = 1000;
    criteria.maxRemovals = 1000;
    for (const Point& p : in.points) {
      const int v = KernelMesh::AppendVertex(k, kernel::kKindSurface);
      std::copy(p.begin(), p.end(), VertexPoint(m, v));
      map.vertex = v;
      int ok = 0;
      Check(KernelMesh::InsertVertex(k, map, &criteria, &ok), "InsertVertex");
      if (ok == 0) throw std::runtime_error("a sphere vertex could not be inserted");
      map.startTetra = map.newTetras->data[0];
    }
  }
  Check(KernelMesh::CompressTetrahedra(k), "CompressTetrahedra");
  Check(KernelMesh::BuildTetraNeighbours(k), "BuildTetraNeighbours");
  Check(KernelMesh::BuildVertexToTetra(k), "BuildVertexToTetra");

  // The two domains, labelled by the box corners, and the triangles between them.
  // TETRA domain mode: the tetrahedra carry the labels.
  kernel::TopoModel::SwitchToDomainTetraMode(k);
  kernel::TopoModel::CreateBoxTopology(k);
  in.insideDomain = kernel::TopoModel::NewTopoDomain(k, nullptr, nullptr, true, false, false);
  const int outside = k.topology.infiniteDomain;
  const int face = kernel::TopoModel::NewTopoFace(k, nullptr, nullptr);
  m.tetraDomains = kernel::Allocator::AllocZeroed<int>(static_cast<std::size_t>(m.tetraCapacity));
  if (m.tetraDomains == nullptr) throw std::bad_alloc();
  auto inside = [&](int t) {
    const int* tv = TetraVertices(m, t);
    return tv[0] != 0 && std::all_of(tv, tv + 4, [](int v) { return v > 8; });
  };
  for (int t = 1; t <= m.tetraCount; ++t) TetraDomain(m, t) = inside(t) ? in.insideDomain : outside;
  const int tetras = m.tetraCount;
  for (int t = 1; t <= tetras; ++t) {
    if (!inside(t)) continue;
    for (int f = 1; f <= 4; ++f) {
      const int n = TetraNeighbours(m, t)[f - 1];
      if (n != 0 && inside(n)) continue;
      const int tri = KernelMesh::AppendTriangle(k);
      if (tri == 0) throw std::bad_alloc();
      for (int j = 0; j < 3; ++j) {
        TriangleVertices(m, tri)[j] = TetraVertices(m, t)[kernel::kFaceTableB[f][j] - 1];
      }
      TriangleFlags(m, tri) = 0;
      KernelMesh::SetTriangleTopoFace(k, tri, face);
    }
  }
  if (m.triangleCount != static_cast<int>(in.triangles.size())) {
    throw std::runtime_error("the Delaunay hull has " + std::to_string(m.triangleCount) + " triangles, the sphere " +
                             std::to_string(in.triangles.size()));
  }

  // The settings, the size and the arrays of the volume common start.
  in.size = size > 0.0 ? size : e;
  k.params.numericalResolution.Set(0.0);
  k.params.volumeMinSize.Set(in.size);
  k.params.volumeMaxSize.Set(in.size);
  m.normFactor[0] = m.normFactor[1] = m.normFactor[2] = 1.0;
  k.InitializeVersionedKernel();
  for (int c = 0; c < 3; ++c) {
    m.boxMin[c] = 0.0;
    m.boxMax[c] = 2 * kCentre;
  }
  Check(KernelMesh::RequestVertexMetric(k), "RequestVertexMetric");
  for (int v = 1; v <= m.vertexCount; ++v) VertexIsoSize(m, v) = in.size;
  KernelMesh::UseDefaultMeasures(k);
  Check(KernelMesh::RequestTetraFlags(k), "RequestTetraFlags");
  Check(KernelMesh::RequestTetraByteStamps(k), "RequestTetraByteStamps");
  Check(KernelMesh::ResetTetraVolumeCache(k), "ResetTetraVolumeCache");
  Check(KernelMesh::ResetTetraQualityCache(k), "ResetTetraQualityCache");
  Check(KernelMesh::BuildTetraCircumsphereCache(k), "BuildTetraCircumsphereCache");
  Check(KernelMesh::BuildVertexTetraCounts(k), "BuildVertexTetraCounts");
  Check(KernelMesh::BuildEdgeFaceHashes(k), "BuildEdgeFaceHashes");
  Check(KernelMesh::RequestEdgeMarks(k), "RequestEdgeMarks");
  Check(KernelMesh::RequestFaceMarks(k), "RequestFaceMarks");
  Check(KernelMesh::BuildVertexEdgeLists(k), "BuildVertexEdgeLists");
  Check(KernelMesh::BuildEdgeTriangleLists(k), "BuildEdgeTriangleLists");
  return in;
}

// The live tetrahedra of the inside domain with the sphere's triangles as their boundary
// (as they stand in the kernel, vertex v at index v - 1).
inline tools::VolumeMeshArrays InsideMesh(const SphereFillInput& in) {
  const kernel::MeshStore& m = in.kernel->mesh;
  tools::VolumeMeshArrays out;
  out.points.resize(static_cast<std::size_t>(m.vertexCount));
  for (int v = 0; v < m.vertexCount; ++v) {
    const double* p = VertexPoint(m, v + 1);
    out.points[v] = {p[0], p[1], p[2]};
  }
  for (int t = 1; t <= m.tetraCount; ++t) {
    const int* tv = TetraVertices(m, t);
    if (tv[0] == 0 || TetraDomain(m, t) != in.insideDomain) continue;
    out.tetrahedra.push_back({tv[0] - 1, tv[1] - 1, tv[2] - 1, tv[3] - 1});
  }
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(*in.kernel, t)) continue;
    const int* tv = TriangleVertices(m, t);
    out.boundary.push_back({tv[0] - 1, tv[1] - 1, tv[2] - 1});
  }
  out.orientedBoundary = false;
  return out;
}

// The sphere as an OFF file (kernel units); false when it cannot be written.
inline bool WriteSphereOff(const SphereFillInput& in, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::fprintf(f, "OFF\n%zu %zu 0\n", in.points.size(), in.triangles.size());
  for (const auto& p : in.points) std::fprintf(f, "%.17g %.17g %.17g\n", p[0], p[1], p[2]);
  for (const auto& t : in.triangles) std::fprintf(f, "3 %d %d %d\n", t[0], t[1], t[2]);
  return std::fclose(f) == 0;
}

}  // namespace kyt::bench
