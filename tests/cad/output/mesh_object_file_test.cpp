// The conversion of any host mesh into a tarnvelt mesh, read back through the tarnvelt
// getters, and the debug file of an output mesh written through it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cad/output/mesh_export.hpp"
#include "cad/output/mesh_object_file.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "host/mesh/mesh.h"
#include "support/message_capture.hpp"

namespace kyt::kernel {
namespace {

using VI = QORMshVertexIndex;
using EI = QORMshElementIndex;
using DI = QORMshTopoDomainIndex;

// The host mesh without its element container.
class VerticesOnlyMesh : public QORMshMesh {
 public:
  // A null element container is a case the conversion has to accept. The vertex container is
  // inherited unchanged, so the mesh still has vertices to give.
  QORMshElementsContainer* NewElementsContainer() const override { return nullptr; }
};

// Builds the full record because orientation is a field of it, while the AddElement form that
// takes separate arguments is given none in these tests. The vertex list is copied without a bound
// check, so it must fit the record's vertex array; the longest list used here has six entries.
QORMshElement Record(int index, int type, int tag, std::vector<int> vertices, QORMshElement::Orientation o) {
  QORMshElement e;
  e.index = index;
  e.type = type;
  e.tag = tag;
  e.orientation = static_cast<std::int32_t>(o);
  for (std::size_t i = 0; i < vertices.size(); ++i) e.vertices[i] = vertices[i];
  return e;
}

// Six vertices, indexed from 11, at x = 0 .. 5, tags 1 .. 6.
void AddVertices(QORMshMesh& m) {
  // Vertex 13, for example, is made with i = 2: it lies at (2, 1, 0) and has tag 3. Starting at 11
  // keeps host indices apart from the 1-based positions the converted mesh uses, so an index
  // copied through untranslated would show.
  for (int i = 0; i < 6; ++i) m.AddVertex(VI(11 + i), i, 0.5 * i, 0.0, static_cast<QORMshTag>(i + 1));
}

// Holds one conversion's status and both results. Members are destroyed in reverse order of
// declaration, so the mesh goes before the context; swapping the two declarations would reverse
// that.
struct Converted {
  QORMshStatus status = 0;
  TarnveltContextPtr context;
  TarnveltMeshPtr mesh;

  // Starts at -1 so that a getter that fails without writing is not mistaken for one that reports
  // zero.
  int Count(int (*get)(const tarnvelt_mesh_t*, int*)) const {
    int n = -1;
    EXPECT_EQ(get(mesh.get(), &n), 0);
    return n;
  }
  // N has to be the number of vertices the getter writes, since the getter receives only a bare
  // pointer and cannot check the array's size.
  template <std::size_t N>
  std::array<int, N> Vertices(int (*get)(const tarnvelt_mesh_t*, int, int*), int index) const {
    std::array<int, N> v{};
    EXPECT_EQ(get(mesh.get(), index, v.data()), 0);
    return v;
  }
  // The four values are read in the getter's argument order. In the expectations below the first
  // is the domain tag, the third the number of the seed triangle and the fourth its side, 1 or -1.
  std::array<int, 4> Subdomain(int s) const {
    std::array<int, 4> d{};
    EXPECT_EQ(tarnvelt_mesh_get_subdomain_description(mesh.get(), s, &d[0], &d[1], &d[2], &d[3]), 0);
    return d;
  }
};

// Keeps the status beside the pointers, so a refused mesh can be checked for its code and for
// empty results at once.
Converted Convert(const QORIMshMesh& m) {
  Converted c;
  c.status = ConvertMeshObject(m, c.context, c.mesh);
  return c;
}

// Numbering restarts for each kind: host elements 1 and 4 become triangles 1 and 2, element 2
// becomes tetrahedron 1 and element 3 becomes edge 1. The quadratic element counts as a triangle,
// not as a kind of its own.
TEST(ConvertMeshObjectTest, ElementsAreWrittenByKindWithTheirVerticesTagsAndExtraVertices) {
  QORMshMesh m;
  AddVertices(m);
  m.AddElement(Record(1, 3, 7, {11, 12, 13}, QORMshElement::kReversed));
  m.AddElement(Record(2, 7, 8, {11, 12, 13, 14}, QORMshElement::kReversed));
  m.AddElement(Record(3, 1, 9, {15, 16}, 0));
  m.AddElement(Record(4, 4, 5, {11, 12, 13, 14, 15, 16}, QORMshElement::kAsStored));
  const Converted c = Convert(m);
  ASSERT_EQ(c.status, QOR_S_OK);
  ASSERT_TRUE(c.context && c.mesh);

  EXPECT_EQ(c.Count(tarnvelt_mesh_get_vertex_count), 6);
  double xyz[3];
  int tag = 0;
  // Position 3 is host vertex 13, the third one added.
  ASSERT_EQ(tarnvelt_mesh_get_vertex_coordinates(c.mesh.get(), 3, xyz), 0);
  EXPECT_EQ(std::vector<double>(xyz, xyz + 3), (std::vector<double>{2.0, 1.0, 0.0}));
  ASSERT_EQ(tarnvelt_mesh_get_vertex_tag(c.mesh.get(), 3, &tag), 0);
  EXPECT_EQ(tag, 3);

  EXPECT_EQ(c.Count(tarnvelt_mesh_get_triangle_count), 2);
  EXPECT_EQ(c.Count(tarnvelt_mesh_get_tetrahedron_count), 1);
  EXPECT_EQ(c.Count(tarnvelt_mesh_get_edge_count), 1);
  EXPECT_EQ(c.Count(tarnvelt_mesh_get_quadrangle_count), 0);
  // A reversed triangle is written backwards, a tetrahedron never.
  EXPECT_EQ((c.Vertices<3>(tarnvelt_mesh_get_triangle_vertices, 1)), (std::array<int, 3>{3, 2, 1}));
  // The host indices 11 to 14 come out as 1 to 4, in stored order although the record is marked
  // reversed.
  EXPECT_EQ((c.Vertices<4>(tarnvelt_mesh_get_tetrahedron_vertices, 1)), (std::array<int, 4>{1, 2, 3, 4}));
  EXPECT_EQ((c.Vertices<2>(tarnvelt_mesh_get_edge_vertices, 1)), (std::array<int, 2>{5, 6}));
  ASSERT_EQ(tarnvelt_mesh_get_tetrahedron_tag(c.mesh.get(), 1, &tag), 0);
  EXPECT_EQ(tag, 8);
  // The quadratic triangle: its corners, then its three extra vertices under code 2003.
  EXPECT_EQ((c.Vertices<3>(tarnvelt_mesh_get_triangle_vertices, 2)), (std::array<int, 3>{1, 2, 3}));
  int code = 0;
  std::array<int, 3> extra{};
  ASSERT_EQ(tarnvelt_mesh_get_triangle_extra_vertices(c.mesh.get(), 2, &code, extra.data()), 0);
  EXPECT_EQ(code, 2003);
  EXPECT_EQ(extra, (std::array<int, 3>{4, 5, 6}));
}

// The seed is named by its number among the triangles, not by its host element index. With the
// tetrahedron as element 1, elements 2 and 3 become triangles 1 and 2.
TEST(ConvertMeshObjectTest, EachDomainIsSeededByItsFirstTriangleOnTheSideOfItsOrientation) {
  QORMshMesh m;
  AddVertices(m);
  m.AddElement(Record(1, 7, 0, {11, 12, 13, 14}, 0));
  m.AddElement(Record(2, 3, 0, {11, 12, 13}, 0));
  m.AddElement(Record(3, 3, 0, {12, 13, 14}, 0));
  // Domain 40: a tetrahedron, then triangle 2 as stored and triangle 3 reversed.
  m.AddTopoDomain(DI(1), 40);
  m.AddDomainElement(DI(1), EI(1), 0);
  m.AddDomainElement(DI(1), EI(3), QORMshElement::kAsStored);
  m.AddDomainElement(DI(1), EI(2), QORMshElement::kReversed);
  // Domain 50: triangle 2 reversed; domain 60: the tetrahedron only.
  m.AddTopoDomain(DI(2), 50);
  m.AddDomainElement(DI(2), EI(2), QORMshElement::kReversed);
  m.AddTopoDomain(DI(3), 60);
  m.AddDomainElement(DI(3), EI(1), 0);
  const Converted c = Convert(m);
  ASSERT_EQ(c.status, QOR_S_OK);
  EXPECT_EQ(c.Count(tarnvelt_mesh_get_subdomain_count), 3);
  // The tetrahedron is passed over. Element 3 is the first triangle listed, so the seed is
  // triangle 2 on side 1; element 2, listed later, has no effect even though its index is lower.
  EXPECT_EQ(c.Subdomain(1), (std::array<int, 4>{40, 2000, 2, 1}));
  // Element 2 is triangle 1, and its reversed orientation gives side -1.
  EXPECT_EQ(c.Subdomain(2), (std::array<int, 4>{50, 2000, 1, -1}));
  // With no triangle there is no seed: the subdomain is still counted, but its description stays
  // all zero and the tag 60 is not written.
  EXPECT_EQ(c.Subdomain(3), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(ConvertMeshObjectTest, RefusedMeshesLeaveNothingBehind) {
  const struct {
    const char* name;
    std::function<void(QORMshMesh&)> build;
    QORMshStatus status;
  } cases[] = {
      {"an element of type 0", [](QORMshMesh& m) { m.AddElement(EI(1), 0, 0, {}); }, QOR_E_FAIL},
      {"a missing vertex", [](QORMshMesh& m) { m.AddElement(EI(1), 3, 0, {11, 12, 99}); }, QOR_E_FAIL},
      {"a code past 14", [](QORMshMesh& m) { m.AddElement(Record(1, 15, 0, {}, 0)); }, QOR_E_FAIL},
      {"a domain seed that is no element",
       [](QORMshMesh& m) {
         // The domain refers to element 9 by a raw record, although no element was added to the
         // mesh. The record itself looks like a valid triangle, so only the lookup of its index
         // can refuse it.
         m.AddTopoDomain(DI(1), 1);
         m.AddEntityElementRecord(QORMshMesh::TopoKind::kDomain, 1, Record(9, 3, 0, {11, 12, 13}, 1));
       },
       QOR_E_FAIL},
  };
  for (const auto& c : cases) {
    QORMshMesh m;
    // Valid vertices go in first, so each refusal comes from what the case adds.
    AddVertices(m);
    c.build(m);
    const Converted out = Convert(m);
    EXPECT_EQ(out.status, c.status) << c.name;
    EXPECT_FALSE(out.context || out.mesh) << c.name;
  }
}

// A null element container counts as no elements and the conversion succeeds, unlike the null
// vertex container in the file test below.
TEST(ConvertMeshObjectTest, AMeshWithoutElementContainerGivesItsVerticesOnly) {
  VerticesOnlyMesh m;
  AddVertices(m);
  const Converted c = Convert(m);
  ASSERT_EQ(c.status, QOR_S_OK);
  EXPECT_EQ(c.Count(tarnvelt_mesh_get_vertex_count), 6);
  EXPECT_EQ(c.Count(tarnvelt_mesh_get_triangle_count), 0);
  EXPECT_EQ(c.Count(tarnvelt_mesh_get_tetrahedron_count), 0);
}

// An output mesh whose vertex container is that of a host mesh.
class HostBackedExport : public MeshExport {
 public:
  // The source is borrowed, so it must outlive this object. A null source makes both containers
  // null, which is how the failing conversion is provoked.
  HostBackedExport(Kernel& k, const QORMshMesh* source) : MeshExport(k, false), source_(source) {}
  QORMshVerticesContainer* NewVerticesContainer() const override {
    return source_ != nullptr ? source_->NewVerticesContainer() : nullptr;
  }
  QORMshElementsContainer* NewElementsContainer() const override {
    return source_ != nullptr ? source_->NewElementsContainer() : nullptr;
  }

 private:
  const QORMshMesh* source_;
};

// Failure is reported through the kernel's messages, not by a return value or an exception, so the
// test looks at both the file system and the capture.
TEST(WriteMeshObjectFileTest, WritesAConvertedObjectAndReportsOneThatCannotBeConverted) {
  Kernel k;
  k.params.debug.Set(false);
  k.params.debugDeep.Set(false);
  test::MessageCapture capture;
  capture.Attach(k);
  test::ScratchDirectory dir("mesh_object_file");
  QORMshMesh m;
  AddVertices(m);
  m.AddElement(EI(1), 7, 3, {11, 12, 13, 14});

  const std::string written = dir.Prefix("object.meshb");
  HostBackedExport good(k, &m);
  WriteMeshObjectFile(good, written.c_str());
  EXPECT_TRUE(std::filesystem::exists(written));
  EXPECT_EQ(capture.Count("pid -  : QORIMshMesh conversion failed ..."), 0);

  const std::string refused = dir.Prefix("nothing.meshb");
  HostBackedExport empty(k, nullptr);
  // The null vertex container stops the conversion before a file is created.
  WriteMeshObjectFile(empty, refused.c_str());
  EXPECT_FALSE(std::filesystem::exists(refused));
  ASSERT_EQ(capture.Count("pid -  : QORIMshMesh conversion failed ..."), 1);
  // The conversion failure is also the last message recorded, so back() reads its severity and
  // code.
  EXPECT_EQ(capture.Messages().back().severity, 2);
  EXPECT_EQ(capture.Messages().back().code, 1);
}

}  // namespace
}  // namespace kyt::kernel
