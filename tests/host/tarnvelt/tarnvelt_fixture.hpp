#pragma once
// Shared by the tarnvelt tests: the per-kind entry points as a table, a private temporary
// folder per test, and a sample mesh that uses every element kind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "host/tarnvelt/tarnvelt.h"
#include "host/tarnvelt/gamma_reader.h"
#include "support/per_test_folder.hpp"

namespace kyt::test::tarnvelt {

using tarnvelt_gamma::GammaElements;
using tarnvelt_gamma::GammaKind;
using tarnvelt_gamma::GammaMesh;
using tarnvelt_gamma::GammaMeshError;
using tarnvelt_gamma::ParseGammaFile;
using tarnvelt_gamma::ReadGammaFile;
using tarnvelt_gamma::kGammaKindCount;
using tarnvelt_gamma::kGammaKinds;

struct KindApi {
  const char* name;
  GammaKind kind;
  int width;
  int (*setCount)(tarnvelt_mesh_t*, int);
  int (*getCount)(const tarnvelt_mesh_t*, int*);
  int (*setVertices)(tarnvelt_mesh_t*, int, const int*);
  int (*getVertices)(const tarnvelt_mesh_t*, int, int*);
  int (*setTag)(tarnvelt_mesh_t*, int, int);
  int (*getTag)(const tarnvelt_mesh_t*, int, int*);
};

#define KYT_TARNVELT_KIND(name, kind, width)                                                            \
  KindApi {                                                                                             \
    #name, GammaKind::kind, width, tarnvelt_mesh_set_##name##_count, tarnvelt_mesh_get_##name##_count,  \
        tarnvelt_mesh_set_##name##_vertices, tarnvelt_mesh_get_##name##_vertices,                       \
        tarnvelt_mesh_set_##name##_tag, tarnvelt_mesh_get_##name##_tag                                  \
  }
inline const std::array<KindApi, 7> kKinds = {
    KYT_TARNVELT_KIND(edge, kEdges, 2),           KYT_TARNVELT_KIND(triangle, kTriangles, 3),
    KYT_TARNVELT_KIND(quadrangle, kQuadrilaterals, 4), KYT_TARNVELT_KIND(tetrahedron, kTetrahedra, 4),
    KYT_TARNVELT_KIND(pyramid, kPyramids, 5),     KYT_TARNVELT_KIND(prism, kPrisms, 6),
    KYT_TARNVELT_KIND(hexahedron, kHexahedra, 8),
};
#undef KYT_TARNVELT_KIND

// What a test puts into a mesh, kept to compare against what comes back.
struct SampleMesh {
  std::vector<double> coordinates;  // 3 per vertex
  std::vector<int> vertexTags;
  std::array<std::vector<int>, 7> vertices;  // per kind, width ids per element
  std::array<std::vector<int>, 7> tags;
  int VertexCount() const { return static_cast<int>(vertexTags.size()); }
};

// Coordinates that only an exact writer keeps: non-terminating binary fractions, a signed
// zero, a subnormal, the largest double, values that float32 would round.
inline SampleMesh MakeSample() {
  SampleMesh s;
  s.coordinates = {0.1, 0.2, 0.3,  -0.0, 1.0 / 3.0, 2.0 / 3.0, 4.9e-324, 1.7976931348623157e308, -123456.78901234567,
                   1e-5, 1.0, 12345678.9, 7.0, 8.0, 9.0, -1.5, 2.5, -3.5, 100.0, 200.0, 300.0, 0.0, 0.0, 0.0,
                   1e22, -1e-22, 3.14159265358979, 42.0, 43.0, 44.0};
  s.vertexTags = {0, 1, -1, 7, INT_MAX, INT_MIN, 3, 4, 5, 6};
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    const int count = static_cast<int>(k) + 1;  // distinct counts show kinds mixed up
    for (int e = 0; e < count; ++e) {
      for (int i = 0; i < kKinds[k].width; ++i) s.vertices[k].push_back((3 * i + 5 * e + static_cast<int>(k)) % 10 + 1);
      s.tags[k].push_back(e == 0 ? -1000 * static_cast<int>(k + 1) : e * 11 + static_cast<int>(k));
    }
  }
  s.tags[6][0] = INT_MAX;
  return s;
}

// Fills `mesh` the way the debug exports do: each count, then the entities one by one.
inline void Fill(tarnvelt_mesh_t* mesh, const SampleMesh& s) {
  ASSERT_EQ(tarnvelt_mesh_set_vertex_count(mesh, s.VertexCount()), TARNVELT_STATUS_OK);
  for (int v = 1; v <= s.VertexCount(); ++v) {
    ASSERT_EQ(tarnvelt_mesh_set_vertex_coordinates(mesh, v, &s.coordinates[3 * (v - 1)]), TARNVELT_STATUS_OK);
    ASSERT_EQ(tarnvelt_mesh_set_vertex_tag(mesh, v, s.vertexTags[v - 1]), TARNVELT_STATUS_OK);
  }
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    const int count = static_cast<int>(s.tags[k].size());
    ASSERT_EQ(kKinds[k].setCount(mesh, count), TARNVELT_STATUS_OK) << kKinds[k].name;
  }
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    for (int e = 1; e <= static_cast<int>(s.tags[k].size()); ++e) {
      ASSERT_EQ(kKinds[k].setVertices(mesh, e, &s.vertices[k][kKinds[k].width * (e - 1)]), TARNVELT_STATUS_OK);
      ASSERT_EQ(kKinds[k].setTag(mesh, e, s.tags[k][e - 1]), TARNVELT_STATUS_OK);
    }
  }
}

// Owns a context and a mesh on it.
struct MeshHandle {
  tarnvelt_context_t* context = tarnvelt_context_new();
  tarnvelt_mesh_t* mesh = tarnvelt_mesh_new_in_memory(context);
  MeshHandle() = default;
  MeshHandle(const MeshHandle&) = delete;
  MeshHandle& operator=(const MeshHandle&) = delete;
  ~MeshHandle() {
    tarnvelt_mesh_delete(mesh);
    tarnvelt_context_delete(context);
  }
};

// A folder of its own for each test (ctest runs tests in parallel), removed afterwards.
class TempDirTest : public test::PerTestFolder {
 protected:
  TempDirTest() : PerTestFolder("tarnvelt") {}
};

}  // namespace kyt::test::tarnvelt
