#pragma once
// Shared by the tarnvelt tests: the per-kind entry points as a table, a private temporary
// folder per test, and a sample mesh that uses every element kind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstdint>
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
using tarnvelt_gamma::GammaSubdomain;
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
  int extraCode;  // the kind's extra-vertex code; % 1000 is the number of extra vertices
  int (*setExtra)(tarnvelt_mesh_t*, int, int, const int*);
  int (*getExtra)(const tarnvelt_mesh_t*, int, int*, int*);
  int ExtraWidth() const { return extraCode % 1000; }
};

#define KYT_TARNVELT_KIND(name, kind, width, extraCode)                                                 \
  KindApi {                                                                                             \
    #name, GammaKind::kind, width, tarnvelt_mesh_set_##name##_count, tarnvelt_mesh_get_##name##_count,  \
        tarnvelt_mesh_set_##name##_vertices, tarnvelt_mesh_get_##name##_vertices,                       \
        tarnvelt_mesh_set_##name##_tag, tarnvelt_mesh_get_##name##_tag, extraCode,                      \
        tarnvelt_mesh_set_##name##_extra_vertices, tarnvelt_mesh_get_##name##_extra_vertices            \
  }
inline const std::array<KindApi, 7> kKinds = {
    KYT_TARNVELT_KIND(edge, kEdges, 2, 1001),
    KYT_TARNVELT_KIND(triangle, kTriangles, 3, 2003),
    KYT_TARNVELT_KIND(quadrangle, kQuadrilaterals, 4, 3005),
    KYT_TARNVELT_KIND(tetrahedron, kTetrahedra, 4, 4006),
    KYT_TARNVELT_KIND(pyramid, kPyramids, 5, 7009),
    KYT_TARNVELT_KIND(prism, kPrisms, 6, 6012),
    KYT_TARNVELT_KIND(hexahedron, kHexahedra, 8, 5019),
};
#undef KYT_TARNVELT_KIND

struct SampleSubdomain {
  int tag, seedKind, seed, side;
  bool operator==(const SampleSubdomain&) const = default;
};

// What a test puts into a mesh, kept to compare against what comes back.
struct SampleMesh {
  std::vector<double> coordinates;  // 3 per vertex
  std::vector<int> vertexTags;
  std::array<std::vector<int>, 7> vertices;  // per kind, width ids per element
  std::array<std::vector<int>, 7> tags;
  // Per kind: the 1-based elements that have extra vertices, and their ids (the kind's
  // extra width per listed element).
  std::array<std::vector<int>, 7> extraElements;
  std::array<std::vector<int>, 7> extraVertices;
  std::vector<SampleSubdomain> subdomains;  // seedKind 0: left undescribed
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
  // Extra vertices on the last element of each kind (and the first of the hexahedra), so
  // that elements without any sit before and between them.
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    const int count = static_cast<int>(k) + 1;
    for (int e : k == 6 ? std::vector<int>{1, count} : std::vector<int>{count}) {
      s.extraElements[k].push_back(e);
      for (int i = 0; i < kKinds[k].ExtraWidth(); ++i) {
        s.extraVertices[k].push_back((7 * i + 3 * e + static_cast<int>(k)) % 10 + 1);
      }
    }
  }
  s.subdomains = {{-7, 2000, 2, 1}, {0, 0, 0, 0}, {INT_MAX, 3000, 3, -1}};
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
    const int width = kKinds[k].ExtraWidth();
    for (std::size_t i = 0; i < s.extraElements[k].size(); ++i) {
      ASSERT_EQ(kKinds[k].setExtra(mesh, s.extraElements[k][i], kKinds[k].extraCode, &s.extraVertices[k][width * i]),
                TARNVELT_STATUS_OK)
          << kKinds[k].name;
    }
  }
  if (s.subdomains.empty()) return;
  ASSERT_EQ(tarnvelt_mesh_set_subdomain_count(mesh, static_cast<int>(s.subdomains.size())), TARNVELT_STATUS_OK);
  for (std::size_t i = 0; i < s.subdomains.size(); ++i) {
    const SampleSubdomain& d = s.subdomains[i];
    if (d.seedKind == 0) continue;
    ASSERT_EQ(tarnvelt_mesh_set_subdomain_description(mesh, static_cast<int>(i) + 1, d.tag, d.seedKind, d.seed, d.side),
              TARNVELT_STATUS_OK);
  }
}

// Field by field; coordinates bitwise, since a lost sign of zero or a rounded last digit is
// a fault.
inline void ExpectSameSample(const SampleMesh& got, const SampleMesh& want) {
  ASSERT_EQ(got.VertexCount(), want.VertexCount());
  ASSERT_EQ(got.coordinates.size(), want.coordinates.size());
  for (std::size_t i = 0; i < want.coordinates.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.coordinates[i]), std::bit_cast<std::uint64_t>(want.coordinates[i]))
        << "coordinate " << i << ": got " << got.coordinates[i] << ", want " << want.coordinates[i];
  }
  EXPECT_EQ(got.vertexTags, want.vertexTags);
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    EXPECT_EQ(got.vertices[k], want.vertices[k]) << kKinds[k].name;
    EXPECT_EQ(got.tags[k], want.tags[k]) << kKinds[k].name;
    EXPECT_EQ(got.extraElements[k], want.extraElements[k]) << kKinds[k].name;
    EXPECT_EQ(got.extraVertices[k], want.extraVertices[k]) << kKinds[k].name;
  }
  EXPECT_EQ(got.subdomains, want.subdomains);
}

// A file read back, in the form of a sample; extra-vertex codes must be their kind's.
inline SampleMesh FromGamma(const GammaMesh& m) {
  EXPECT_EQ(m.dimension, 3);
  SampleMesh s;
  s.coordinates = m.coordinates;
  s.vertexTags = m.vertexRefs;
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    const GammaElements& block = m.Of(kKinds[k].kind);
    s.vertices[k] = block.vertices;
    s.tags[k] = block.refs;
    s.extraElements[k] = block.extraElements;
    s.extraVertices[k] = block.extraVertices;
    for (int code : block.extraCodes) EXPECT_EQ(code, kKinds[k].extraCode) << kKinds[k].name;
  }
  for (const GammaSubdomain& d : m.subdomains) s.subdomains.push_back({d.tag, d.seedKind, d.seed, d.side});
  return s;
}

// What the mesh's getters give, in the form of a sample.
inline SampleMesh ReadBack(const tarnvelt_mesh_t* mesh) {
  SampleMesh s;
  int vertices = 0;
  EXPECT_EQ(tarnvelt_mesh_get_vertex_count(mesh, &vertices), TARNVELT_STATUS_OK);
  s.coordinates.resize(3 * static_cast<std::size_t>(vertices));
  s.vertexTags.resize(static_cast<std::size_t>(vertices));
  for (int v = 1; v <= vertices; ++v) {
    EXPECT_EQ(tarnvelt_mesh_get_vertex_coordinates(mesh, v, &s.coordinates[3 * (v - 1)]), TARNVELT_STATUS_OK);
    EXPECT_EQ(tarnvelt_mesh_get_vertex_tag(mesh, v, &s.vertexTags[v - 1]), TARNVELT_STATUS_OK);
  }
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    const KindApi& kind = kKinds[k];
    int count = 0;
    EXPECT_EQ(kind.getCount(mesh, &count), TARNVELT_STATUS_OK);
    for (int e = 1; e <= count; ++e) {
      std::vector<int> ids(kind.width), extra(kind.ExtraWidth(), -1);
      int tag = 0, code = -1;
      EXPECT_EQ(kind.getVertices(mesh, e, ids.data()), TARNVELT_STATUS_OK);
      EXPECT_EQ(kind.getTag(mesh, e, &tag), TARNVELT_STATUS_OK);
      EXPECT_EQ(kind.getExtra(mesh, e, &code, extra.data()), TARNVELT_STATUS_OK);
      s.vertices[k].insert(s.vertices[k].end(), ids.begin(), ids.end());
      s.tags[k].push_back(tag);
      if (code == 0) {
        EXPECT_EQ(extra, std::vector<int>(kind.ExtraWidth(), -1)) << "ids written without extra vertices";
        continue;
      }
      EXPECT_EQ(code, kind.extraCode);
      s.extraElements[k].push_back(e);
      s.extraVertices[k].insert(s.extraVertices[k].end(), extra.begin(), extra.end());
    }
  }
  int subdomains = 0;
  EXPECT_EQ(tarnvelt_mesh_get_subdomain_count(mesh, &subdomains), TARNVELT_STATUS_OK);
  for (int i = 1; i <= subdomains; ++i) {
    SampleSubdomain d{-1, -1, -1, -1};
    EXPECT_EQ(tarnvelt_mesh_get_subdomain_description(mesh, i, &d.tag, &d.seedKind, &d.seed, &d.side),
              TARNVELT_STATUS_OK);
    s.subdomains.push_back(d);
  }
  return s;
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
