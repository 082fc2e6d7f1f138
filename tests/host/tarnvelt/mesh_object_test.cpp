// A host mesh converted into an in-memory mesh in the order of the library's output
// conversion (vertex count, each vertex, the seven counts, each element with its extra
// vertices, the subdomain count, each subdomain) writes a file that reads back as that
// mesh.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/mesh/mesh.h"
#include "host/mesh/topology.h"
#include "tarnvelt_fixture.hpp"

namespace kyt::test::tarnvelt {
namespace {

// Per host type code: the tarnvelt kind (index into kKinds), or -1.
int KindOfType(std::int32_t type) {
  // The index is the type code. Apart from slot 0, codes pair up on one kind, the odd code linear
  // and the even one quadratic: 3 and 4 both give 1. Kinds do not rise with the codes, since 9 and
  // 10 give 6 while 13 and 14 give 4.
  constexpr int kKindOf[15] = {-1, 0, 0, 1, 1, 2, 2, 3, 3, 6, 6, 5, 5, 4, 4};
  return type >= 0 && type <= 14 ? kKindOf[type] : -1;
}

// Lets unique_ptr give an object back through Release() instead of delete, so that every early
// return below still releases what it holds.
struct Released {
  void operator()(const QORMshBase* object) const {
    if (object != nullptr) object->Release();
  }
};

// Fills `out` from `mesh` call by call; returns false at the first call that fails.
bool Convert(const QORIMshMesh& mesh, tarnvelt_mesh_t* out) {
  // Only the vertex container is required. Without elements or domains the matching block is
  // skipped and the conversion still succeeds.
  std::unique_ptr<QORMshVerticesContainer, Released> vertices(mesh.NewVerticesContainer());
  std::unique_ptr<QORMshElementsContainer, Released> elements(mesh.NewElementsContainer());
  std::unique_ptr<QORMshTopoDomainsContainer, Released> domains(mesh.future_NewTopoDomainsContainer());
  if (!vertices) return false;

  int vertexCount = 0;
  // The mesh takes its vertex count before any vertex, so the container is walked once just to
  // count and a second time to fill.
  for (auto it = vertices->Begin(); !(it == vertices->End()); ++it) ++vertexCount;
  if (tarnvelt_mesh_set_vertex_count(out, vertexCount) != 0) return false;
  std::map<std::int32_t, int> vertexNumber;
  int j = 0;
  for (auto it = vertices->Begin(); !(it == vertices->End()); ++it) {
    QORMshVertex v;
    it.Get(v);
    // Numbers start at 1 and follow container order, whatever the host index is: if index 40 comes
    // first and 7 second, the map holds 40 -> 1 and 7 -> 2.
    vertexNumber[v.index] = ++j;
    if (tarnvelt_mesh_set_vertex_coordinates(out, j, v.coordinates) != 0) return false;
    if (tarnvelt_mesh_set_vertex_tag(out, j, v.tag) != 0) return false;
  }

  std::map<std::int32_t, int> triangleNumber, quadrangleNumber;
  if (elements) {
    std::array<int, 7> counts{};
    // Linear and quadratic elements of a kind share one count. An unknown type ends the conversion
    // here, so the second walk can index by kind without checking again.
    for (auto it = elements->Begin(); !(it == elements->End()); ++it) {
      QORMshElement e;
      it.Get(e);
      if (KindOfType(e.type) < 0) return false;
      ++counts[KindOfType(e.type)];
    }
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
      if (kKinds[k].setCount(out, counts[k]) != 0) return false;
    }
    // Running number within each kind. It is incremented before use, so the first element of a
    // kind is 1 and the last equals the count set above.
    std::array<int, 7> next{};
    for (auto it = elements->Begin(); !(it == elements->End()); ++it) {
      QORMshElement e;
      it.Get(e);
      std::vector<int> ids;
      for (int i = 0; i < e.VertexCount(); ++i) {
        // Uses find() because operator[] would quietly turn an unknown host index into vertex
        // number 0.
        const auto found = vertexNumber.find(e.vertices[i]);
        if (found == vertexNumber.end()) return false;
        ids.push_back(found->second);
      }
      // Only linear triangles and quadrangles are turned, {a, b, c} becoming {c, b, a}. Reversing
      // the whole list of a quadratic element would move its extra vertices in front of its
      // corners.
      if ((e.type == 3 || e.type == 5) && e.orientation == 2) std::reverse(ids.begin(), ids.end());
      const int kind = KindOfType(e.type);
      const int number = ++next[kind];
      // Subdomain seeds are looked up by host index among triangles and quadrangles only, so just
      // these two kinds are remembered. Both maps must be complete before the domains are walked.
      if (kind == 1) triangleNumber[e.index] = number;
      if (kind == 2) quadrangleNumber[e.index] = number;
      if (kKinds[kind].setVertices(out, number, ids.data()) != 0) return false;
      if (kKinds[kind].setTag(out, number, e.tag) != 0) return false;
      // Even type codes are the quadratic ones. Their list holds the corners first, so the extra
      // vertices start at position `width` of the kind.
      if (e.type % 2 == 0) {
        const int corners = kKinds[kind].width;
        if (kKinds[kind].setExtra(out, number, kKinds[kind].extraCode, ids.data() + corners) != 0) return false;
      }
    }
  }

  if (domains) {
    if (tarnvelt_mesh_set_subdomain_count(out, domains->Size()) != 0) return false;
    int s = 0;
    for (auto it = domains->Begin(); !(it == domains->End()); ++it) {
      // Counted before any seed is looked for, so a domain without one still uses up its number
      // and the domains after it keep theirs.
      ++s;
      QORMshTopoDomain* raw = nullptr;
      it.Get(raw);
      // Takes ownership at once, so the domain is released on each way out of this pass of the
      // loop.
      std::unique_ptr<QORMshTopoDomain, Released> domain(raw);
      if (!domain) return false;
      std::unique_ptr<QORMshElementsContainer, Released> own(domain->NewElementsContainer());
      if (!own) return false;
      for (auto e = own->Begin(); !(e == own->End()); ++e) {
        QORMshElement seed;
        e.Get(seed);
        // Quadratic triangles and quadrangles (4 and 6) are passed over as well as volume
        // elements, so they never become seeds.
        if (seed.type != 3 && seed.type != 5) continue;
        const auto& numbers = seed.type == 3 ? triangleNumber : quadrangleNumber;
        // A seed that was not among the mesh's elements fails the whole conversion. That includes
        // the case of no element container, where both maps are empty.
        const auto found = numbers.find(seed.index);
        if (found == numbers.end()) return false;
        // The seed is given by its number within its kind, not by its host index. Orientation 1
        // gives side 1 and every other value gives -1.
        if (tarnvelt_mesh_set_subdomain_description(out, s, static_cast<int>(domain->GetTag()),
                                                    seed.type == 3 ? 2000 : 3000, found->second,
                                                    seed.orientation == 1 ? 1 : -1) != 0) {
          return false;
        }
        // One seed describes the domain, so the remaining elements are not looked at.
        break;
      }
    }
  }
  return true;
}

using MeshObjectTest = TempDirTest;

TEST_F(MeshObjectTest, AHostMeshConvertedInTheOutputOrderReadsBackFromItsBinaryFile) {
  std::unique_ptr<QORMshMesh, Released> source(new QORMshMesh);
  // Vertex indices out of order and sparse: the file numbers them in container order.
  const std::vector<std::int32_t> indices = {40, 7, 12, 3, 99, 15, 21, 8, 60, 33, 2, 5, 77, 14, 50,
                                             16, 17, 18, 19, 20, 22, 23, 24, 25, 26, 27, 28};
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const double d = static_cast<double>(i);
    source->AddVertex(QORMshVertexIndex(indices[i]), d, -d / 3.0, 0.1 * d, static_cast<QORMshTag>(i % 4));
  }
  // Every kind, linear and quadratic; vertex ids are the host's indices.
  auto ids = [&](int first, int count) {
    std::vector<std::int32_t> v;
    // The modulo keeps a run inside the table: first 25 with count 4 would take positions 25, 26,
    // 0 and 1.
    for (int i = 0; i < count; ++i) v.push_back(indices[(first + i) % indices.size()]);
    return v;
  };
  struct Added {
    std::int32_t index, type, tag;
    int first;
  };
  // Types 13, 11 and 9 come in falling order, and a third triangle and quadrangle follow the
  // volume elements, so numbering within a kind differs from list position. Every tag is distinct,
  // which makes a swapped element visible.
  const std::vector<Added> added = {
      {101, 1, 11, 0}, {102, 2, 12, 3},  {103, 3, 13, 1},  {104, 4, 14, 5},  {105, 5, 15, 2},
      {106, 6, 16, 8}, {107, 7, 17, 4},  {108, 8, 18, 9},  {109, 13, 19, 6}, {110, 14, 20, 10},
      {111, 11, 21, 7}, {112, 12, 22, 0}, {113, 9, 23, 11}, {114, 10, 24, 0}, {115, 3, 25, 12},
      {116, 5, 26, 13},
  };
  for (const Added& a : added) {
    QORMshElement record;
    record.index = a.index;
    record.type = a.type;
    record.tag = a.tag;
    // The second linear triangle and quadrangle come reversed.
    record.orientation = (a.index == 115 || a.index == 116) ? QORMshElement::kReversed : QORMshElement::kNoOrientation;
    const std::vector<std::int32_t> vs = ids(a.first, QORMshElementVertexCount(a.type));
    std::copy(vs.begin(), vs.end(), record.vertices);
    source->AddElement(record);
  }
  // Domain 1 is seeded by its first triangle or quadrangle (the tetrahedron before it is
  // passed over), as stored; domain 2 by a reversed quadrangle; domain 3 has no seed.
  source->AddTopoDomain(QORMshTopoDomainIndex(1), 31);
  source->AddDomainElement(QORMshTopoDomainIndex(1), QORMshElementIndex(107), QORMshElement::kAsStored);
  // Element 115 is the third triangle after 103 and 104, hence the 3 in the expected description.
  // Element 105 comes later and must not replace it.
  source->AddDomainElement(QORMshTopoDomainIndex(1), QORMshElementIndex(115), QORMshElement::kAsStored);
  source->AddDomainElement(QORMshTopoDomainIndex(1), QORMshElementIndex(105), QORMshElement::kReversed);
  source->AddTopoDomain(QORMshTopoDomainIndex(2), 32);
  source->AddDomainElement(QORMshTopoDomainIndex(2), QORMshElementIndex(116), QORMshElement::kReversed);
  source->AddTopoDomain(QORMshTopoDomainIndex(3), 33);
  // Element 108 has type 8, which cannot be a seed, so this domain's description stays all zero
  // and its tag 33 does not reach the file.
  source->AddDomainElement(QORMshTopoDomainIndex(3), QORMshElementIndex(108), QORMshElement::kAsStored);

  MeshHandle h;
  ASSERT_TRUE(Convert(*source, h.mesh));
  const std::string path = PathOf("object.meshb");
  ASSERT_EQ(tarnvelt_mesh_write_mesh(h.mesh, path.c_str()), TARNVELT_STATUS_OK);
  const SampleMesh read = FromGamma(ReadGammaFile(path));

  // What the file must hold, built from the host mesh on its own terms.
  SampleMesh want;
  std::map<std::int32_t, int> number;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const double d = static_cast<double>(i);
    want.coordinates.insert(want.coordinates.end(), {d, -d / 3.0, 0.1 * d});
    want.vertexTags.push_back(static_cast<int>(i % 4));
    // The expected number comes from the position in `indices`, plus one, and not from the map
    // that Convert builds.
    number[indices[i]] = static_cast<int>(i) + 1;
  }
  for (const Added& a : added) {
    const int kind = KindOfType(a.type);
    std::vector<int> vs;
    for (std::int32_t id : ids(a.first, QORMshElementVertexCount(a.type))) vs.push_back(number[id]);
    // Element 115 starts at position 12, so its vertices 13, 14, 15 are expected as 15, 14, 13.
    if (a.index == 115 || a.index == 116) std::reverse(vs.begin(), vs.end());
    const int corners = kKinds[kind].width;
    want.vertices[kind].insert(want.vertices[kind].end(), vs.begin(), vs.begin() + corners);
    want.tags[kind].push_back(a.tag);
    if (a.type % 2 == 0) {
      // The tag was pushed just before, so the size of the tag list is this element's number
      // within its kind: 2 for element 104, the second triangle.
      want.extraElements[kind].push_back(static_cast<int>(want.tags[kind].size()));
      want.extraVertices[kind].insert(want.extraVertices[kind].end(), vs.begin() + corners, vs.end());
    }
  }
  // Triangles: 103, 104 (quadratic), 115; quadrangles: 105, 106, 116.
  want.subdomains = {{31, 2000, 3, 1}, {32, 3000, 3, -1}, {0, 0, 0, 0}};
  ExpectSameSample(read, want);
  // Spot checks that do not go through the expectation's own construction.
  EXPECT_EQ(read.tags[1], (std::vector<int>{13, 14, 25}));
  EXPECT_EQ(read.extraElements[6], (std::vector<int>{2}));
  EXPECT_EQ(read.extraVertices[6].size(), 19u);
  EXPECT_EQ(read.extraElements[2], (std::vector<int>{2}));
}

}  // namespace
}  // namespace kyt::test::tarnvelt
