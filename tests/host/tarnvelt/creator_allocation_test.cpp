// Every creator returns null, frees what it had allocated and leaves its owner unchanged
// when one of its allocations fails, whichever one it is.
#include <functional>
#include <string>
#include <vector>

#include "failing_allocation.hpp"
#include "host/tarnvelt/brimsol_query.h"
#include "host/tarnvelt/cad_query.h"
#include "tarnvelt_fixture.hpp"

namespace kyt::test::tarnvelt {
namespace {

int Surface(const double*, double*, double*, double*, double*, double*, double*, void*) { return 0; }
int Curve(double, double*, double*, double*, void*) { return 0; }

// Counts of what a CAD object holds, to show that a failed creation added nothing.
std::vector<std::size_t> Contents(const tarnvelt_cad_t& cad) {
  // Each entity is counted in its list and in its id map, so a failed creation that left an entry
  // in just one of the two still shows.
  std::vector<std::size_t> counts = {cad.faces.size(), cad.vertices.size(), cad.wires.size(),
                                     cad.faceById.size(), cad.vertexById.size(), cad.wireById.size()};
  // Edges and points are created on a face, so they are counted through the faces. Without these
  // entries their creators would seem to add nothing.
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
  // The helper stores the index of the first allocation that no longer stopped the creator. A
  // value of 0 would mean that no failure was ever exercised and that the null and leak checks had
  // not run.
  EXPECT_GE(attempts, 1) << "the context allocates";
  tarnvelt_mesh_t* mesh = CreateUnderFailingAllocations("mesh", [&] { return tarnvelt_mesh_new_in_memory(context); }, &attempts);
  ASSERT_NE(mesh, nullptr);
  EXPECT_GE(attempts, 1);
  tarnvelt_cad_t* cad = CreateUnderFailingAllocations("CAD object", [&] { return tarnvelt_cad_new(context); }, &attempts);
  ASSERT_NE(cad, nullptr);
  EXPECT_GE(attempts, 1);
  // The mesh and the CAD object were created from the context, so they are deleted before it.
  tarnvelt_cad_delete(cad);
  tarnvelt_mesh_delete(mesh);
  tarnvelt_context_delete(context);
}

TEST(CreatorAllocation, CadEntityCreatorsReturnNullLeakNothingAndAddNothing) {
  MeshHandle h;
  Fill(h.mesh, MakeSample());  // an input mesh that takes several allocations to copy
  tarnvelt_cad_t* cad = tarnvelt_cad_new(h.context);
  ASSERT_NE(cad, nullptr);
  // The edge and point creators need a face to work on, so one exact and one discrete face exist
  // before the loop. Their ids 1 and 2 stay clear of the ids from 10 used below.
  tarnvelt_cad_face_t* exact = tarnvelt_cad_face_new(cad, 1, Surface, nullptr);
  tarnvelt_cad_face_t* discrete = tarnvelt_cad_face_new_discrete(cad, 2, 0, h.mesh);
  ASSERT_NE(exact, nullptr);
  ASSERT_NE(discrete, nullptr);
  const double xyz[3] = {1, 2, 3}, uv[2] = {0.5, 0.5};
  const int numbers[3] = {1, 2, 3};

  int next = 10;  // a fresh id for each creation
  // The creators return different pointer types; converting each to const void* lets one loop
  // drive them. The lambdas capture next by reference, so each call sees its current value.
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
    // This check runs after the failure has been disarmed, so the vector that Contents allocates
    // cannot use up the countdown.
    const void* created = CreateUnderFailingAllocations(name, create, &attempts, [&] {
      EXPECT_EQ(Contents(*cad), before) << name << ": a failed creation changed the description";
    });
    ASSERT_NE(created, nullptr) << name;
    EXPECT_GE(attempts, 1) << name;
    // Control for the comparison above: if Contents could not see this kind of entity, the
    // unchanged check would pass whatever the creator left behind.
    EXPECT_NE(Contents(*cad), before) << name << ": the successful creation added nothing";
    // All failing calls of one creator reuse the same id; it moves on only after that creation has
    // succeeded.
    ++next;
  }
  tarnvelt_cad_delete(cad);
}

int Size(int, const double*, double* size, void*) {
  *size = 1.0;
  return 0;
}

TEST(CreatorAllocation, SurfaceMesherCreatorsReturnNullAndLeakNothing) {
  for (const bool recording : {false, true}) {
    SCOPED_TRACE(recording ? "recording" : "meshing");
    tarnvelt_context_t* context = tarnvelt_context_new();
    // The recorder is set before anything is created from the context, so in the second pass every
    // creator below runs with it in place.
    if (recording) tarnvelt_brimsol::SetRecorder(context, std::make_shared<tarnvelt_brimsol::Recorder>());
    tarnvelt_cad_t* cad = tarnvelt_cad_new(context);
    const double lower[3] = {0, 0, 0}, upper[3] = {1, 1, 1};
    tarnvelt_brimsol_session_t* session =
        CreateUnderFailingAllocations("session", [&] { return tarnvelt_brimsol_session_new(context); });
    tarnvelt_sizemap_t* map = CreateUnderFailingAllocations("size map", [&] {
      // The cast fits Size to the API's general function type. Such a pointer may only be called
      // after a cast back to the real signature.
      return tarnvelt_sizemap_new(cad, TARNVELT_SIZEMAP_PHYSICAL_FACE, reinterpret_cast<tarnvelt_sizemap_function_t>(&Size),
                                  nullptr);
    });
    tarnvelt_sizemap_creator_t* creator = CreateUnderFailingAllocations(
        "size-map creator", [&] { return tarnvelt_sizemap_creator_new(context, 1, lower, upper); });
    ASSERT_NE(creator, nullptr);
    ASSERT_EQ(tarnvelt_sizemap_creator_add_constraint_on_sphere(creator, lower, 1.0, 0.5), 0);
    int attempts = 0;
    // The creator must list no generated map after a failure and exactly one after the success.
    // The generated map gets no delete call of its own below, unlike the map made directly.
    tarnvelt_sizemap_t* generated = CreateUnderFailingAllocations(
        "generated size map", [&] { return tarnvelt_sizemap_creator_generate_sizemap(creator); }, &attempts,
        [&] { EXPECT_TRUE(creator->generated.empty()); });
    ASSERT_NE(generated, nullptr);
    EXPECT_GE(attempts, 1);
    EXPECT_EQ(creator->generated.size(), 1u);
    EXPECT_NE(session, nullptr);
    EXPECT_NE(map, nullptr);
    tarnvelt_brimsol_session_delete(session);
    tarnvelt_sizemap_delete(map);
    tarnvelt_sizemap_creator_delete(creator);
    tarnvelt_cad_delete(cad);
    tarnvelt_context_delete(context);
  }
}

// Memory running out during a compute gives -5, no mesh and no leak.
TEST(CreatorAllocation, AComputeThatRunsOutOfMemoryReturnsMinusFive) {
  tarnvelt_context_t* context = tarnvelt_context_new();
  tarnvelt_cad_t* cad = tarnvelt_cad_new(context);
  tarnvelt_brimsol_session_t* session = tarnvelt_brimsol_session_new(context);
  tarnvelt_brimsol_set_cad(session, cad);
  const double xyz[3] = {0, 0, 0};
  tarnvelt_cad_vertex_new(cad, 1, xyz);
  // Every n must hit a real allocation, so the compute has to make at least four of them. With
  // fewer, the failure would not happen and the status check would report it.
  for (long n = 0; n < 4; ++n) {
    // Taken before arming and compared after each single call, so not even a grown container may
    // remain. This is stricter than the creator helper, which allows that on its first call.
    const long live = LiveAllocations();
    FailAllocation(n);
    const int status = tarnvelt_brimsol_compute_mesh(session);
    // Disarmed before the expectations, which may allocate themselves and would otherwise meet a
    // failure still pending.
    StopFailing();
    EXPECT_EQ(status, TARNVELT_BRIMSOL_OUT_OF_MEMORY) << n;
    EXPECT_EQ(tarnvelt_brimsol_get_mesh(session), nullptr);
    EXPECT_EQ(LiveAllocations(), live) << n;
  }
  tarnvelt_brimsol_session_delete(session);
  tarnvelt_cad_delete(cad);
  tarnvelt_context_delete(context);
}

}  // namespace
}  // namespace kyt::test::tarnvelt
