// Every creator returns null, frees what it had allocated and leaves its owner unchanged
// when one of its allocations fails, whichever one it is.
#include <functional>
#include <string>
#include <vector>

#include "failing_allocation.hpp"
#include "host/tarnvelt/cad_query.h"
#include "tarnvelt_fixture.hpp"

namespace kyt::test::tarnvelt {
namespace {

int Surface(const double*, double*, double*, double*, double*, double*, double*, void*) { return 0; }
int Curve(double, double*, double*, double*, void*) { return 0; }

// Counts of what a CAD object holds, to show that a failed creation added nothing.
std::vector<std::size_t> Contents(const tarnvelt_cad_t& cad) {
  std::vector<std::size_t> counts = {cad.faces.size(), cad.vertices.size(), cad.wires.size(),
                                     cad.faceById.size(), cad.vertexById.size(), cad.wireById.size()};
  for (const auto& face : cad.faces) {
    counts.push_back(face->edges.size());
    counts.push_back(face->points.size());
  }
  return counts;
}

TEST(CreatorAllocation, ContextMeshAndCadCreatorsReturnNullAndLeakNothing) {
  int attempts = 0;
  tarnvelt_context_t* context = CreateUnderFailingAllocations("context", [] { return tarnvelt_context_new(); }, &attempts);
  ASSERT_NE(context, nullptr);
  EXPECT_GE(attempts, 1) << "the context allocates";
  tarnvelt_mesh_t* mesh = CreateUnderFailingAllocations("mesh", [&] { return tarnvelt_mesh_new_in_memory(context); }, &attempts);
  ASSERT_NE(mesh, nullptr);
  EXPECT_GE(attempts, 1);
  tarnvelt_cad_t* cad = CreateUnderFailingAllocations("CAD object", [&] { return tarnvelt_cad_new(context); }, &attempts);
  ASSERT_NE(cad, nullptr);
  EXPECT_GE(attempts, 1);
  tarnvelt_cad_delete(cad);
  tarnvelt_mesh_delete(mesh);
  tarnvelt_context_delete(context);
}

TEST(CreatorAllocation, CadEntityCreatorsReturnNullLeakNothingAndAddNothing) {
  MeshHandle h;
  Fill(h.mesh, MakeSample());  // an input mesh that takes several allocations to copy
  tarnvelt_cad_t* cad = tarnvelt_cad_new(h.context);
  ASSERT_NE(cad, nullptr);
  tarnvelt_cad_face_t* exact = tarnvelt_cad_face_new(cad, 1, Surface, nullptr);
  tarnvelt_cad_face_t* discrete = tarnvelt_cad_face_new_discrete(cad, 2, 0, h.mesh);
  ASSERT_NE(exact, nullptr);
  ASSERT_NE(discrete, nullptr);
  const double xyz[3] = {1, 2, 3}, uv[2] = {0.5, 0.5};
  const int numbers[3] = {1, 2, 3};

  int next = 10;  // a fresh id for each creation
  const std::vector<std::pair<const char*, std::function<const void*()>>> creators = {
      {"exact face", [&] { return tarnvelt_cad_face_new(cad, next, Surface, nullptr); }},
      {"discrete face", [&] { return tarnvelt_cad_face_new_discrete(cad, next, 0, h.mesh); }},
      {"exact edge", [&] { return tarnvelt_cad_edge_new(exact, next, 0, 1, Curve, nullptr); }},
      {"discrete edge", [&] { return tarnvelt_cad_edge_new_discrete(discrete, next, 3, numbers); }},
      {"vertex", [&] { return tarnvelt_cad_vertex_new(cad, next, xyz); }},
      {"exact point", [&] { return tarnvelt_cad_point_new(exact, next, uv); }},
      {"discrete point", [&] { return tarnvelt_cad_point_new_discrete(discrete, next, 2); }},
      {"exact wire", [&] { return tarnvelt_cad_wire_new(cad, next, 0, 1, Curve, nullptr); }},
      {"discrete wire", [&] { return tarnvelt_cad_wire_new_discrete(cad, next, h.mesh); }},
  };
  for (const auto& [name, create] : creators) {
    const std::vector<std::size_t> before = Contents(*cad);
    int attempts = 0;
    const void* created = CreateUnderFailingAllocations(name, create, &attempts, [&] {
      EXPECT_EQ(Contents(*cad), before) << name << ": a failed creation changed the description";
    });
    ASSERT_NE(created, nullptr) << name;
    EXPECT_GE(attempts, 1) << name;
    EXPECT_NE(Contents(*cad), before) << name << ": the successful creation added nothing";
    ++next;
  }
  tarnvelt_cad_delete(cad);
}

}  // namespace
}  // namespace kyt::test::tarnvelt
