// The surface mesher's recording mode, its parameters and messages, the size maps and
// the size-map creator.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/tarnvelt/brimsol_query.h"

namespace kyt::test::tarnvelt {
namespace {

using tarnvelt_brimsol::RecordedCall;
using tarnvelt_brimsol::Recorder;
using tarnvelt_brimsol::ScriptedMessage;

int TagTimesTen(int tag, const double*, double* size, void*) {
  *size = 10.0 * tag;
  return 0;
}
int Geometric(int tag, double* angle, double* chordal, double* minimum, double* maximum, void* user) {
  *angle = 12.0;
  *chordal = *static_cast<double*>(user);
  *minimum = tag;
  *maximum = 2.0 * tag;
  return tag < 0 ? 4 : 0;
}

// A recording context with a CAD description and a session on it.
struct Recording {
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  tarnvelt_context_t* context = tarnvelt_context_new();
  tarnvelt_cad_t* cad = nullptr;
  tarnvelt_brimsol_session_t* session = nullptr;
  Recording() {
    tarnvelt_brimsol::SetRecorder(context, recorder);
    cad = tarnvelt_cad_new(context);
    session = tarnvelt_brimsol_session_new(context);
  }
  ~Recording() {
    tarnvelt_brimsol_session_delete(session);
    tarnvelt_cad_delete(cad);
    tarnvelt_context_delete(context);
  }
};

// The parameters in the order in which the CAD step sets them.
const std::vector<std::pair<std::string, std::string>> kSeventeen = {
    {"special_from_7qm_world", "1"},
    {"verbose", "1"},
    {"use_tessellation_on_missing_patch", "1"},
    {"discard_input_topology", "no"},
    {"process_3d_topology", "no"},
    {"discard_input_2d_topology", "no"},
    {"correct_surface_intersections", "yes"},
    {"tags", "respect"},
    {"geometric_size_mode", "local"},
    {"physical_size_mode", "local"},
    {"force_bad_surface_element_removal", "yes"},
    {"bad_surface_element_aspect_ratio", "10."},
    {"min_size", "0.100000"},
    {"max_size", "2.500000"},
    {"gradation", "1.050000"},
    {"volume_gradation", "1.050000"},
    {"preserve_manifoldness", "1"},
};

TEST(BrimsolRecording, CallsAndParametersReadBackInOrder) {
  Recording r;
  double chordal = 0.01;
  tarnvelt_sizemap_t* edges = tarnvelt_sizemap_new(
      r.cad, TARNVELT_SIZEMAP_GEOMETRIC_EDGE, reinterpret_cast<tarnvelt_sizemap_function_t>(&Geometric), &chordal);
  tarnvelt_sizemap_t* faces = tarnvelt_sizemap_new(
      r.cad, TARNVELT_SIZEMAP_PHYSICAL_FACE, reinterpret_cast<tarnvelt_sizemap_function_t>(&TagTimesTen), nullptr);
  ASSERT_NE(edges, nullptr);
  ASSERT_NE(faces, nullptr);
  ASSERT_EQ(tarnvelt_brimsol_set_cad(r.session, r.cad), 0);
  ASSERT_EQ(tarnvelt_brimsol_set_sizemap(r.session, edges), 0);
  ASSERT_EQ(tarnvelt_brimsol_set_sizemap(r.session, faces), 0);
  for (const auto& [name, value] : kSeventeen) {
    ASSERT_EQ(tarnvelt_brimsol_set_param(r.session, name.c_str(), value.c_str()), 0) << name;
  }
  EXPECT_EQ(r.recorder->Parameters(), kSeventeen);
  const std::vector<RecordedCall> head = {{"brimsol_session_new", {}},
                                          {"sizemap_new", {"6"}},
                                          {"sizemap_new", {"3"}},
                                          {"brimsol_set_cad", {}},
                                          {"brimsol_set_sizemap", {"6"}},
                                          {"brimsol_set_sizemap", {"3"}}};
  ASSERT_EQ(r.recorder->calls.size(), head.size() + kSeventeen.size());
  EXPECT_EQ(std::vector<RecordedCall>(r.recorder->calls.begin(), r.recorder->calls.begin() + 6), head);

  // The stored maps call the test's callbacks with the tag and their user data.
  ASSERT_EQ(r.recorder->sizemaps.size(), 2u);
  double angle = 0, chord = 0, minimum = 0, maximum = 0, size = 0;
  EXPECT_EQ(r.recorder->sizemaps[0]->EvaluateGeometric(3, &angle, &chord, &minimum, &maximum), 0);
  EXPECT_EQ(std::vector<double>({angle, chord, minimum, maximum}), std::vector<double>({12.0, 0.01, 3.0, 6.0}));
  EXPECT_EQ(r.recorder->sizemaps[0]->EvaluateGeometric(-1, &angle, &chord, &minimum, &maximum), 4);
  EXPECT_EQ(r.recorder->sizemaps[0]->EvaluatePhysical(3, nullptr, &size), -1) << "not a physical map";
  EXPECT_EQ(r.recorder->sizemaps[1]->EvaluatePhysical(7, nullptr, &size), 0);
  EXPECT_EQ(size, 70.0);

  // Refused: an unknown name, a value of the wrong kind, null text; nothing recorded.
  const std::size_t recorded = r.recorder->calls.size();
  const std::pair<const char*, const char*> refused[] = {
      {"version", "4"},          {"chordal_error", "0.1"}, {"tags", "clear"},   {"min_size", "small"},
      {"max_size", "-1"},        {"verbose", "1.5"},       {"gradation", ""},   {"geometric_size_mode", "near"},
      {"discard_input_topology", "maybe"}, {"min_size", "nan"},
      // Values the mesher does not implement.
      {"tags", "ignore"}, {"discard_input_topology", "yes"}, {"process_3d_topology", "1"},
      {"geometric_size_mode", "global"}, {"physical_size_mode", "global"},
  };
  for (const auto& [name, value] : refused) {
    EXPECT_EQ(tarnvelt_brimsol_set_param(r.session, name, value), TARNVELT_STATUS_BAD_ARGUMENT) << name << " " << value;
  }
  EXPECT_EQ(tarnvelt_brimsol_set_param(r.session, nullptr, "1"), TARNVELT_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(tarnvelt_brimsol_set_param(r.session, "verbose", nullptr), TARNVELT_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(r.recorder->calls.size(), recorded);

  // A map of another CAD description is refused; a generated one is not the library's
  // to delete by itself.
  tarnvelt_cad_t* other = tarnvelt_cad_new(r.context);
  tarnvelt_sizemap_t* foreign = tarnvelt_sizemap_new(
      other, TARNVELT_SIZEMAP_PHYSICAL_EDGE, reinterpret_cast<tarnvelt_sizemap_function_t>(&TagTimesTen), nullptr);
  EXPECT_EQ(tarnvelt_brimsol_set_sizemap(r.session, foreign), TARNVELT_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(tarnvelt_sizemap_new(r.cad, 4, reinterpret_cast<tarnvelt_sizemap_function_t>(&TagTimesTen), nullptr),
            nullptr);
  EXPECT_EQ(tarnvelt_sizemap_new(r.cad, 2, nullptr, nullptr), nullptr);
  tarnvelt_sizemap_delete(foreign);
  tarnvelt_cad_delete(other);
  tarnvelt_brimsol_session_delete(r.session);
  r.session = nullptr;
  tarnvelt_sizemap_delete(edges);
  tarnvelt_sizemap_delete(faces);
  EXPECT_EQ(r.recorder->calls.back(), (RecordedCall{"sizemap_delete", {"3"}}));
}

// What a message callback read through the six getters.
struct ReadMessage {
  int number = 0;
  std::string description;
  std::vector<int> integers;
  std::vector<double> reals;
  bool operator==(const ReadMessage&) const = default;
};

int Collect(tarnvelt_message_t* message, void* user) {
  ReadMessage m;
  const char* description = nullptr;
  int count = 0;
  EXPECT_EQ(tarnvelt_message_get_number(message, &m.number), 0);
  EXPECT_EQ(tarnvelt_message_get_description(message, &description), 0);
  m.description = description;
  EXPECT_EQ(tarnvelt_message_get_integer_data_count(message, &count), 0);
  for (int i = 1; i <= count; ++i) {
    int value = 0;
    EXPECT_EQ(tarnvelt_message_get_integer_data(message, i, i, &value), 0);
    m.integers.push_back(value);
  }
  int past = 0;
  EXPECT_EQ(tarnvelt_message_get_integer_data(message, count + 1, count + 1, &past), TARNVELT_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(tarnvelt_message_get_real_data_count(message, &count), 0);
  for (int i = 1; i <= count; ++i) {
    double value = 0;
    EXPECT_EQ(tarnvelt_message_get_real_data(message, i, i, &value), 0);
    m.reals.push_back(value);
  }
  if (count >= 2) {
    double both[2];
    EXPECT_EQ(tarnvelt_message_get_real_data(message, 1, 2, both), 0);
    EXPECT_EQ(both[1], m.reals[1]);
    EXPECT_EQ(tarnvelt_message_get_real_data(message, 2, 1, both), TARNVELT_STATUS_BAD_ARGUMENT);
  }
  EXPECT_EQ(tarnvelt_message_get_real_data(message, 0, 0, nullptr), TARNVELT_STATUS_BAD_ARGUMENT);
  static_cast<std::vector<ReadMessage>*>(user)->push_back(m);
  return m.number == 77 ? 1 : 0;  // 77: asks the compute to stop
}

TEST(BrimsolRecording, ScriptedMessagesReachTheCallbackInOrder) {
  Recording r;
  std::vector<ReadMessage> got;
  ASSERT_EQ(tarnvelt_brimsol_set_message_callback(r.session, Collect, &got), 0);
  ASSERT_EQ(tarnvelt_brimsol_set_cad(r.session, r.cad), 0);
  r.recorder->script = {{9001, "progress\n", {}, {10.0}},
                        {9001, "progress\n", {}, {20.0}},
                        {9001, "progress\n", {}, {30.0}},
                        {8001, "face 12 is not fully meshed\n", {12}, {}}};
  r.recorder->result = 1;
  EXPECT_EQ(tarnvelt_brimsol_compute_mesh(r.session), 1);
  const std::vector<ReadMessage> expected = {{9001, "progress\n", {}, {10.0}},
                                             {9001, "progress\n", {}, {20.0}},
                                             {9001, "progress\n", {}, {30.0}},
                                             {8001, "face 12 is not fully meshed\n", {12}, {}}};
  EXPECT_EQ(got, expected);
  tarnvelt_mesh_t* mesh = tarnvelt_brimsol_get_mesh(r.session);
  ASSERT_NE(mesh, nullptr) << "an empty mesh without a scripted one";
  int count = -1;
  tarnvelt_mesh_get_vertex_count(mesh, &count);
  EXPECT_EQ(count, 0);
  tarnvelt_mesh_delete(mesh);

  // A scripted mesh is handed over as a copy; a failing result leaves none.
  r.recorder->script.clear();
  tarnvelt_mesh_t* scripted = tarnvelt_mesh_new_in_memory(r.context);
  tarnvelt_mesh_set_vertex_count(scripted, 3);
  ASSERT_TRUE(r.recorder->SetMesh(scripted));
  tarnvelt_mesh_delete(scripted);
  r.recorder->result = 0;
  ASSERT_EQ(tarnvelt_brimsol_compute_mesh(r.session), 0);
  mesh = tarnvelt_brimsol_get_mesh(r.session);
  tarnvelt_mesh_get_vertex_count(mesh, &count);
  EXPECT_EQ(count, 3);
  tarnvelt_mesh_delete(mesh);
  for (const int result : {-1, -5, 7}) {
    r.recorder->result = result;
    EXPECT_EQ(tarnvelt_brimsol_compute_mesh(r.session), result);
    EXPECT_EQ(tarnvelt_brimsol_get_mesh(r.session), nullptr);
  }

  // A callback that returns non-zero stops the compute: -1, and the rest is not sent.
  got.clear();
  r.recorder->result = 0;
  r.recorder->script = {{77, "stop", {}, {}}, {9001, "progress\n", {}, {50.0}}};
  EXPECT_EQ(tarnvelt_brimsol_compute_mesh(r.session), TARNVELT_BRIMSOL_FAILED);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_EQ(tarnvelt_brimsol_get_mesh(r.session), nullptr);
}

TEST(BrimsolRecording, TheCreatorKeepsItsConstraintsAndGeneratesASizeField) {
  Recording r;
  const double lower[3] = {0, 0, 0}, upper[3] = {10, 10, 10};
  tarnvelt_sizemap_creator_t* creator = tarnvelt_sizemap_creator_new(r.context, 1, lower, upper);
  ASSERT_NE(creator, nullptr);
  // A unit cube at the origin whose corners come in no particular order.
  const double cube[24] = {1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1};
  const double first[3] = {5, 5, 0}, second[3] = {5, 5, 2}, centre[3] = {8, 8, 8};
  ASSERT_EQ(tarnvelt_sizemap_creator_add_constraint_on_hexahedron(creator, cube, 0.5), 0);
  ASSERT_EQ(tarnvelt_sizemap_creator_add_constraint_on_cylinder(creator, first, second, 1.0, 0.25), 0);
  ASSERT_EQ(tarnvelt_sizemap_creator_add_constraint_on_sphere(creator, centre, 1.0, 0.0), 0);
  ASSERT_EQ(tarnvelt_sizemap_creator_add_constraint_default(creator, 3.0), 0);
  ASSERT_EQ(creator->constraints.size(), 3u);
  EXPECT_EQ(creator->constraints[0].shape, tarnvelt_sizemap_constraint_t::kHexahedron);
  EXPECT_EQ(creator->constraints[0].size, 0.5);
  EXPECT_EQ(creator->constraints[1].shape, tarnvelt_sizemap_constraint_t::kCylinder);
  EXPECT_EQ(creator->constraints[1].radius, 1.0);
  EXPECT_EQ(creator->constraints[1].size, 0.25);
  EXPECT_EQ(creator->constraints[2].shape, tarnvelt_sizemap_constraint_t::kSphere);
  EXPECT_EQ(creator->constraints[2].size, 0.0);
  EXPECT_EQ(creator->defaultSize, 3.0);
  EXPECT_EQ(r.recorder->calls[2], (RecordedCall{"sizemap_creator_add_constraint_on_hexahedron",
                                                {"1 1 1 0 0 0 1 0 0 0 1 0 0 0 1 1 1 0 1 0 1 0 1 1", "0.5"}}));

  tarnvelt_sizemap_t* map = tarnvelt_sizemap_creator_generate_sizemap(creator);
  ASSERT_NE(map, nullptr);
  const struct {
    double xyz[3];
    double size;
  } cases[] = {{{0.5, 0.5, 0.5}, 0.5}, {{1, 1, 1}, 0.5}, {{1.01, 0.5, 0.5}, 3.0},
               {{5.5, 5, 1}, 0.25},    {{5, 5, 2.1}, 3.0}, {{8, 8, 8}, 3.0}};
  for (const auto& c : cases) {
    double size = 0;
    ASSERT_TRUE(map->SizeAt(c.xyz, &size));
    EXPECT_EQ(size, c.size) << c.xyz[0] << " " << c.xyz[1] << " " << c.xyz[2];
  }
  // Later constraints do not change a generated map; it is deleted with its creator.
  ASSERT_EQ(tarnvelt_sizemap_creator_add_constraint_on_sphere(creator, centre, 1.0, 0.1), 0);
  double size = 0;
  map->SizeAt(centre, &size);
  EXPECT_EQ(size, 3.0);
  EXPECT_EQ(tarnvelt_sizemap_delete(map), TARNVELT_STATUS_BAD_ARGUMENT);

  // Refused arguments.
  const double bad[3] = {0, 0, std::numeric_limits<double>::infinity()};
  EXPECT_EQ(tarnvelt_sizemap_creator_new(r.context, 2, lower, upper), nullptr);
  EXPECT_EQ(tarnvelt_sizemap_creator_new(r.context, 1, upper, lower), nullptr);
  EXPECT_EQ(tarnvelt_sizemap_creator_new(nullptr, 1, lower, upper), nullptr);
  EXPECT_EQ(tarnvelt_sizemap_creator_add_constraint_on_sphere(creator, bad, 1.0, 1.0), TARNVELT_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(tarnvelt_sizemap_creator_add_constraint_on_sphere(creator, centre, -1.0, 1.0),
            TARNVELT_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(tarnvelt_sizemap_creator_add_constraint_on_cylinder(creator, first, second, 1.0, -2.0),
            TARNVELT_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(tarnvelt_sizemap_creator_add_constraint_default(creator, -1.0), TARNVELT_STATUS_BAD_ARGUMENT);
  EXPECT_EQ(creator->constraints.size(), 4u);
  EXPECT_EQ(tarnvelt_sizemap_creator_delete(creator), 0);
  EXPECT_EQ(r.recorder->calls.back().function, "sizemap_creator_delete");
}

}  // namespace
}  // namespace kyt::test::tarnvelt
