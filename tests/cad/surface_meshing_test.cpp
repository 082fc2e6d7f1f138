// The CAD step's first two operations over the surface mesher's recording mode: the
// session and its size maps, the size callbacks, the surface mesher's parameters, the
// message relay, the results of the computation and the order in which the step releases
// the library's objects.
#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bridge/bridge.hpp"
#include "cad_fixture.hpp"
#include "host/mesh/message.h"

namespace kyt::cad {
namespace {

using namespace cadtest;
using kernel::Handle;
using kernel::SidedHandle;
using UC = kernel::UserConstraints;
using Calls = std::vector<RecordedCall>;

// The tests drive CreateSessionAndSizemap and then ComputeSurfaceMesh against a recorder that logs
// each library call with its arguments and can be told to fail a function by name. The size maps
// made by the first operation are also asked directly, in the way the surface mesher would ask
// them. Failures inside callbacks are kept in the step's state and come out as the error of the
// computation. Destroying the step releases the library's objects, so tests that check deletions
// end the step's scope before the recorder's. This text is the expected error for library statuses
// such as -1 and -3, while -5 maps to std::bad_alloc.
const std::string kLegacy = "KYTKernel-Exception : A KYT Legacy kernel error occurred";

// ---- session and size maps

TEST(SurfaceSessionTest, TheSizeModeChoosesTheSizemapsAndNoCreatorIsMadeWithoutShapes) {
  // The edge map is created before the face map, so the two strings are expected in that order.
  // Leaving the mode unset must give the same maps as mode 1.
  const struct {
    int mode;  // -1: unset
    const char* edges;
    const char* faces;
  } cases[] = {{0, "2", "3"}, {1, "6", "5"}, {-1, "6", "5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    RecordingCad r;
    if (c.mode >= 0) r.Main().params.surfaceSizeMode.Set(c.mode);
    ObservedStep step(&r.scheduler);
    step.CreateSessionAndSizemap(r.Main(), r.Main());  // no estimated bounding box: not read
    EXPECT_EQ(r.recorder->calls,
              (Calls{{"brimsol_session_new", {}}, {"sizemap_new", {c.edges}}, {"sizemap_new", {c.faces}}}));
    EXPECT_EQ(step.State().sizemapCreator, nullptr);
    EXPECT_EQ(step.State().generatedSizemap, nullptr);
  }
}

// Eight corners of the box [x, x + 1] x [0, 1] x [0, 1], in the recorder's argument order.
std::vector<double> Corners(double x) {
  std::vector<double> c;
  // The bits of i select the corner: bit 0 moves along x, bit 1 along y and bit 2 along z. For i =
  // 5 and x = 2 this gives (3, 0, 1).
  for (int i = 0; i < 8; ++i) {
    c.insert(c.end(), {x + (i & 1), static_cast<double>((i >> 1) & 1), static_cast<double>((i >> 2) & 1)});
  }
  return c;
}

// Small whole numbers as the recorder writes them, separated by blanks.
std::string Text(const std::vector<double>& values) {
  std::ostringstream out;
  // The blank goes before each value except the first, so the text has no trailing blank; the
  // recorder's strings are compared exactly.
  for (std::size_t i = 0; i < values.size(); ++i) out << (i > 0 ? " " : "") << values[i];
  return out.str();
}

TEST(SurfaceSessionTest, ShapeConstraintsGoToACreatorInTheirKindsOrder) {
  RecordingCad r;
  kernel::Bridge& b = r.Main();
  // The box is given as a minimum and maximum per axis, while the creator takes two corner points:
  // these six numbers become "-1 -2 -3" and "1 2 3".
  b.params.estimatedBoundingBox.Set({-1, 1, -2, 2, -3, 3});
  // Recorded in another order than the creator receives them.
  UC::AddSphereSizeConstraint_Anisotropic(b, {0, 2, 0}, 0.5, {4, 0, 1, 0, 0, 0.25});  // 1/sqrt(0.25) = 2
  UC::AddSphereSizeConstraint_Isotropic(b, {0, 1, 0}, 0.75, 0.1);
  // The expected size of an anisotropic shape comes from the terms at positions 0, 2 and 5: each
  // positive term m gives 1/sqrt(m) and the largest result counts. Here all three are 1, so the
  // size is 1.
  UC::AddCylinderSizeConstraint_Anisotropic(b, {1, 0, 0, 1, 0, 2}, 0.25, {1, 0, 1, 0, 0, 1});
  UC::AddCylinderSizeConstraint_Isotropic(b, {0, 0, 0, 0, 0, 1}, 0.5, 0.2);
  UC::AddCubeSizeConstraint_Anisotropic(b, Corners(2), {0.25, 0, 16, 0, 0, 0});  // 2, 0.25 and 0 give 2
  UC::AddCubeSizeConstraint_Isotropic(b, Corners(0), 0.3);
  {
    // The inner block ends the step while the recorder still lives, which lets the deletions be
    // checked afterwards.
    ObservedStep step(&r.scheduler);
    step.CreateSessionAndSizemap(b, b);
    // The expected order is hexahedra, cylinders, spheres, with the isotropic shape before the
    // anisotropic one in each kind. That is exactly the reverse of the recording order above, so
    // passing constraints on as they were recorded would fail. The default size and the generation
    // must follow the last shape.
    const Calls expected = {
        {"brimsol_session_new", {}},
        {"sizemap_new", {"6"}},
        {"sizemap_new", {"5"}},
        {"sizemap_creator_new", {"1", "-1 -2 -3", "1 2 3"}},
        {"sizemap_creator_add_constraint_on_hexahedron", {Text(Corners(0)), "0.3"}},
        {"sizemap_creator_add_constraint_on_hexahedron", {Text(Corners(2)), "2"}},
        {"sizemap_creator_add_constraint_on_cylinder", {"0 0 0", "0 0 1", "0.5", "0.2"}},
        {"sizemap_creator_add_constraint_on_cylinder", {"1 0 0", "1 0 2", "0.25", "1"}},
        {"sizemap_creator_add_constraint_on_sphere", {"0 1 0", "0.75", "0.1"}},
        {"sizemap_creator_add_constraint_on_sphere", {"0 2 0", "0.5", "2"}},
        // The largest surface size: the volume maximum, above every isotropic shape size.
        {"sizemap_creator_add_constraint_default", {"0.5"}},
        {"sizemap_creator_generate_sizemap", {}},
    };
    EXPECT_EQ(r.recorder->calls, expected);
    ASSERT_NE(step.State().generatedSizemap, nullptr);

    // The computation hands the generated map over third, after the CAD description.
    r.recorder->calls.clear();
    step.ComputeSurfaceMesh(b, b);
    const std::vector<std::string> functions = r.Functions();
    // The size-map calls are checked only by their place at the head of the list; the parameters
    // set after them have tests of their own.
    const std::vector<std::string> head(functions.begin(), functions.begin() + 5);
    EXPECT_EQ(head, (std::vector<std::string>{"brimsol_set_message_callback", "brimsol_set_cad", "brimsol_set_sizemap",
                                              "brimsol_set_sizemap", "brimsol_set_sizemap"}));
    EXPECT_EQ(r.CallsOf("brimsol_set_sizemap"),
              (Calls{{"brimsol_set_sizemap", {"6"}}, {"brimsol_set_sizemap", {"5"}}, {"brimsol_set_sizemap", {"0"}}}));
    ASSERT_EQ(r.recorder->sizemaps.size(), 3u);
    // The recorder logs the generated map as "0", which does not identify it, so the pointer
    // itself is compared with the one the step holds.
    EXPECT_EQ(r.recorder->sizemaps[2], step.State().generatedSizemap);
    r.recorder->calls.clear();
  }
  // The creator goes first, with the map it generated; the session last.
  EXPECT_EQ(r.recorder->calls, (Calls{{"sizemap_creator_delete", {}},
                                      {"sizemap_delete", {"6"}},
                                      {"sizemap_delete", {"5"}},
                                      {"brimsol_session_delete", {}}}));
}

TEST(SurfaceSessionTest, AnAnisotropicShapeWithoutPositiveTermsAsksSizeZero) {
  RecordingCad r;
  r.Main().params.estimatedBoundingBox.Set({0, 1, 0, 1, 0, 1});
  // No term is positive, so there is no 1/sqrt(m) to take the largest of. The creator must then
  // receive 0 rather than an infinite size or a skipped constraint.
  UC::AddSphereSizeConstraint_Anisotropic(r.Main(), {0, 0, 0}, 1.0, {0, 0, 0, 0, 0, 0});
  ObservedStep step(&r.scheduler);
  step.CreateSessionAndSizemap(r.Main(), r.Main());
  EXPECT_EQ(r.CallsOf("sizemap_creator_add_constraint_on_sphere"),
            (Calls{{"sizemap_creator_add_constraint_on_sphere", {"0 0 0", "1", "0"}}}));
}

TEST(SurfaceSessionTest, FailuresOfTheSessionAndSizemaps) {
  {  // neither context nor CAD description
    CapturedScheduler s;
    ObservedStep step(&s.scheduler);
    EXPECT_EQ(FailureOf([&] { step.CreateSessionAndSizemap(s.Main(), s.Main()); }),
              "KYTCad-Exception : Internal cad workflow issue");
  }
  {  // a context without a CAD description: nothing is created
    CapturedScheduler s;
    auto recorder = std::make_shared<Recorder>();
    // Only the context is filled in, so the failure depends on the missing CAD description alone.
    // The recorder is attached to prove that the check comes before the first library call.
    s.Main().tarnveltContext = tarnvelt_context_new();
    tarnvelt_brimsol::SetRecorder(s.Main().tarnveltContext, recorder);
    {
      ObservedStep step(&s.scheduler);
      EXPECT_EQ(FailureOf([&] { step.CreateSessionAndSizemap(s.Main(), s.Main()); }),
                "KYTCad-Exception : Internal cad workflow issue");
    }
    // Checked after the step is destroyed, so this rules out deletions as well as creations.
    EXPECT_TRUE(recorder->calls.empty());
  }
  {  // shapes without an estimated bounding box
    RecordingCad r;
    UC::AddSphereSizeConstraint_Isotropic(r.Main(), {0, 0, 0}, 1.0, 0.1);
    ObservedStep step(&r.scheduler);
    EXPECT_EQ(FailureOf([&] { step.CreateSessionAndSizemap(r.Main(), r.Main()); }),
              "KYTKernel-Exception : No default for estimated bounding box");
    EXPECT_TRUE(r.CallsOf("sizemap_creator_new").empty());
  }
  // A creator returning null is out of memory; an add failing gives its own error. The
  // step then deletes what it had made, creator first, session last.
  const struct {
    const char* failing;
    // For the functions that return an object the status makes no difference: -1 and -5 both end
    // as std::bad_alloc. For the constraint calls it selects the error: -5 gives std::bad_alloc,
    // -1 and -3 give the legacy kernel error.
    int status;
    std::string error;
    // The list grows with the progress made before the failure. A failing sizemap_new stops at the
    // first map, so just the session is deleted; a failing sizemap_creator_new leaves two maps and
    // the session.
    std::vector<std::string> deletions;
  } cases[] = {
      {"brimsol_session_new", -1, "std::bad_alloc", {}},
      {"sizemap_new", -1, "std::bad_alloc", {"brimsol_session_delete"}},
      {"sizemap_creator_new", -5, "std::bad_alloc",
       {"sizemap_delete", "sizemap_delete", "brimsol_session_delete"}},
      {"sizemap_creator_add_constraint_on_sphere", -5, "std::bad_alloc",
       {"sizemap_creator_delete", "sizemap_delete", "sizemap_delete", "brimsol_session_delete"}},
      {"sizemap_creator_add_constraint_on_sphere", -1, kLegacy,
       {"sizemap_creator_delete", "sizemap_delete", "sizemap_delete", "brimsol_session_delete"}},
      {"sizemap_creator_add_constraint_default", -3, kLegacy,
       {"sizemap_creator_delete", "sizemap_delete", "sizemap_delete", "brimsol_session_delete"}},
      {"sizemap_creator_generate_sizemap", -1, "std::bad_alloc",
       {"sizemap_creator_delete", "sizemap_delete", "sizemap_delete", "brimsol_session_delete"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.failing) + " " + std::to_string(c.status));
    RecordingCad r;
    r.Main().params.estimatedBoundingBox.Set({0, 1, 0, 1, 0, 1});
    UC::AddSphereSizeConstraint_Isotropic(r.Main(), {0, 0, 0}, 1.0, 0.1);
    r.recorder->failures[c.failing] = c.status;
    std::size_t made = 0;
    {
      ObservedStep step(&r.scheduler);
      EXPECT_EQ(FailureOf([&] { step.CreateSessionAndSizemap(r.Main(), r.Main()); }), c.error);
      // Taken while the step is still alive: calls up to this count belong to the failed attempt,
      // and whatever the recorder holds beyond it comes from the step's destruction.
      made = r.recorder->calls.size();
    }
    const std::vector<std::string> functions = r.Functions();
    EXPECT_EQ(std::vector<std::string>(functions.begin() + static_cast<long>(made), functions.end()), c.deletions);
  }
}

TEST(SurfaceSessionTest, AStepDestroyedBeforeItRanDeletesNothing) {
  // Neither the constructor nor the destructor may touch the library: a step that never created a
  // session has no handle to delete.
  RecordingCad r;
  { ObservedStep step(&r.scheduler); }
  EXPECT_TRUE(r.recorder->calls.empty());
}

// ---- size callbacks

// Box and surface geometric constraints as the recorders key them: edges by handle, faces
// by handle with side 0.
void AddBox(UC& c, int face, std::initializer_list<int> edges) {
  c.boxByFace[SidedHandle{Handle<int>{face}, 0}].records.push_back({});
  // Indexing creates the entry when it is missing, and each call appends a record. With an empty
  // edge list the face is boxed and no edge is affected, as for face 32.
  for (int e : edges) c.boxByEdge[Handle<int>{e}].records.push_back({});
}
// Records accumulate instead of replacing each other, so calling this twice for one face gives it
// two constraints that the size callback must combine.
void AddFaceGeometric(UC& c, int face, double angle, double chordal, double minSize, double maxSize) {
  c.surfaceGeometricByFace[SidedHandle{Handle<int>{face}, 0}].records.push_back(
      {false, angle, chordal, minSize, maxSize});
}

// Surface maximum 1, volume maximum 5 (minimum 0.1): a box on face 31 and its edges 21 and
// 22; face 32 boxed and asking for less; face 33 with two geometric constraints; face 34
// and edge 23 free; and constraints under the handle 0, which names no entity.
void GiveConstraints(kernel::Bridge& b) {
  // The two maxima are far apart so that an answer tells which one was used: 1 for a free entity,
  // 5 where a box raises the limit.
  b.params.surfaceMaxSize.Set(1.0);
  b.params.volumeMaxSize.Set(5.0);
  UC& c = b.constraints;
  AddBox(c, 31, {21, 22});
  AddBox(c, 32, {});
  AddFaceGeometric(c, 32, 8, 0.005, 0.05, 3);
  AddFaceGeometric(c, 33, 8, 0.02, 0.3, 0.9);
  AddFaceGeometric(c, 33, 12, 0.005, 0.05, 2);
  AddBox(c, 0, {0});
  // These values are much smaller than those of the parameters, so a callback that looked up the
  // handle 0 would visibly change the answer for tag 0.
  AddFaceGeometric(c, 0, 1, 0.001, 0.001, 0.001);
}

struct Geometric {
  double angle, chordal, minSize, maxSize;
  // The comparison is exact, so expected values must round as the step's own arithmetic does. That
  // is why the default chordal error is written as a product: 0.1 * 0.1 is not the same double as
  // 0.01.
  bool operator==(const Geometric&) const = default;
};
// GoogleTest finds this function by argument-dependent lookup and prints the four values when a
// comparison fails. It has to stay in the namespace of Geometric.
void PrintTo(const Geometric& g, std::ostream* os) {
  *os << "(" << g.angle << ", " << g.chordal << ", " << g.minSize << ", " << g.maxSize << ")";
}

// The default chordal error: a tenth of the minimum size 0.1.
const double kChordal = 0.1 * 0.1;

Geometric AskGeometric(const tarnvelt_sizemap_t* map, int tag) {
  Geometric g{};
  // EXPECT rather than ASSERT, because the fatal form returns without a value and does not compile
  // in a function that returns one. A failing map leaves zeros in g, which then also fail the
  // caller's comparison.
  EXPECT_EQ(map->EvaluateGeometric(tag, &g.angle, &g.chordal, &g.minSize, &g.maxSize), 0);
  return g;
}

TEST(SurfaceSizeCallbackTest, GeometricSizesFromTheParametersAndTheEntityConstraints) {
  {  // only the volume sizes: the chordal error is a tenth of the minimum
    RecordingCad r;
    ObservedStep step(&r.scheduler);
    step.CreateSessionAndSizemap(r.Main(), r.Main());
    // No surface maximum is set, so the volume maximum 0.5 is the answer, and tag 7 carries no
    // constraint that could change it.
    EXPECT_EQ(AskGeometric(step.State().edgeSizemap.get(), 7), (Geometric{10, kChordal, 0.1, 0.5}));
    EXPECT_EQ(AskGeometric(step.State().faceSizemap.get(), 7), (Geometric{10, kChordal, 0.1, 0.5}));
  }
  RecordingCad r;
  GiveConstraints(r.Main());
  ObservedStep step(&r.scheduler);
  step.CreateSessionAndSizemap(r.Main(), r.Main());
  const tarnvelt_sizemap_t* edges = step.State().edgeSizemap.get();
  const tarnvelt_sizemap_t* faces = step.State().faceSizemap.get();
  const Geometric free{10, kChordal, 0.1, 1};
  // Face 33 shows that no single record wins: min(8, 12) = 8 and min(0.9, 2) = 0.9 come from the
  // first, min(0.02, 0.005) = 0.005 and min(0.3, 0.05) = 0.05 from the second. Face 32 keeps its
  // maximum of 3, although the surface maximum is 1, because its box has raised the limit to 5
  // before the constraint lowers it.
  const struct {
    const tarnvelt_sizemap_t* map;
    int tag;
    Geometric expected;
  } cases[] = {
      {faces, 31, {10, kChordal, 0.1, 5}},  // the box raises the maximum to the volume maximum
      {edges, 21, {10, kChordal, 0.1, 5}},  // and so for each edge of the face
      {edges, 22, {10, kChordal, 0.1, 5}},
      {faces, 34, free},
      {edges, 23, free},
      {faces, 32, {8, 0.005, 0.05, 3}},  // a geometric constraint asks for less than the box
      {faces, 33, {8, 0.005, 0.05, 0.9}},  // two constraints: the smaller value, term by term
      {edges, 33, free},                 // a face's constraints never reach an edge
      {faces, 0, free},                  // tag 0: the parameters alone
      {edges, 0, free},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.map == edges ? "edge " : "face ") + std::to_string(c.tag));
    EXPECT_EQ(AskGeometric(c.map, c.tag), c.expected);
  }
  EXPECT_FALSE(step.State().callbackFailure);
}

TEST(SurfaceSizeCallbackTest, PhysicalSizesFromTheParametersAndTheEntityConstraints) {
  RecordingCad r;
  r.Main().params.surfaceSizeMode.Set(0);
  GiveConstraints(r.Main());
  ObservedStep step(&r.scheduler);
  step.CreateSessionAndSizemap(r.Main(), r.Main());
  const tarnvelt_sizemap_t* edges = step.State().edgeSizemap.get();
  const tarnvelt_sizemap_t* faces = step.State().faceSizemap.get();
  // The physical answer is the maximum size alone, with the same rules as the geometric one: 5 for
  // a box, min(5, 3) = 3 for face 32, min(1, 0.9, 2) = 0.9 for face 33. Angle, chordal error and
  // minimum size do not enter.
  const struct {
    const tarnvelt_sizemap_t* map;
    int tag;
    double expected;
  } cases[] = {
      {faces, 31, 5}, {edges, 21, 5}, {faces, 34, 1}, {edges, 23, 1}, {faces, 32, 3},
      {faces, 33, 0.9}, {edges, 33, 1}, {faces, 0, 1}, {edges, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.map == edges ? "edge " : "face ") + std::to_string(c.tag));
    // A negative start value exposes a callback that reports success without writing a size.
    double size = -1.0;
    EXPECT_EQ(c.map->EvaluatePhysical(c.tag, nullptr, &size), 0);
    EXPECT_EQ(size, c.expected);
  }
}

// The failure of a callback stays on the step's side of the surface mesher.
TEST(SurfaceSizeCallbackTest, AnUnsetSizeIsKeptInTheStepAndAnsweredByAStatus) {
  RecordingCad r;
  r.Main().params.surfaceSizeMode.Set(0);
  r.Main().params.volumeMaxSize.Unset();
  ObservedStep step(&r.scheduler);
  // Creating the maps succeeds although the maximum is missing: without shapes the sizes are read
  // only when a callback is asked for one.
  step.CreateSessionAndSizemap(r.Main(), r.Main());
  double size = -1.0;
  EXPECT_NE(step.State().edgeSizemap->EvaluatePhysical(4, nullptr, &size), 0);
  // The callback reports the failure as a nonzero status and keeps the exception here, so that it
  // does not unwind through the library that called it. The step can rethrow it later; rethrowing
  // does not clear it.
  ASSERT_TRUE(step.State().callbackFailure);
  EXPECT_EQ(FailureOf([&] { std::rethrow_exception(step.State().callbackFailure); }),
            "KYTKernel-Exception : No default for VolumeMaxSize");
  // The first failure is the one kept.
  r.Main().params.volumeMinSize.Unset();
  r.Main().params.surfaceSizeMode.Set(1);
  // The parameters have changed since the first call and the minimum is now missing too. Whatever
  // this second call fails with must not overwrite the exception already kept.
  EXPECT_NE(step.State().edgeSizemap->EvaluatePhysical(4, nullptr, &size), 0);
  EXPECT_EQ(FailureOf([&] { std::rethrow_exception(step.State().callbackFailure); }),
            "KYTKernel-Exception : No default for VolumeMaxSize");
}

// ---- the surface mesher's parameters

using Parameters = std::vector<std::pair<std::string, std::string>>;

// The seventeen rows as set for the given optional ones.
Parameters Rows(bool row6, const char* row7, const char* row12, const char* gradation = "1.050000",
                const char* volumeGradation = "1.050000") {
  // The first five rows do not depend on the arguments. With row 6 and without the two
  // element-removal rows the list has 5 + 1 + 4 + 5 = 15 entries; with both options it reaches 17.
  Parameters p = {{"special_from_7qm_world", "1"},
                  {"verbose", "1"},
                  {"use_tessellation_on_missing_patch", "1"},
                  {"discard_input_topology", "no"},
                  {"process_3d_topology", "no"}};
  if (row6) p.emplace_back("discard_input_2d_topology", "no");
  p.insert(p.end(), {{"correct_surface_intersections", row7},
                     {"tags", "respect"},
                     {"geometric_size_mode", "local"},
                     {"physical_size_mode", "local"}});
  // Rows 11 and 12 appear together or not at all: the aspect ratio is set only when bad elements
  // are to be removed.
  if (row12 != nullptr) {
    p.emplace_back("force_bad_surface_element_removal", "yes");
    p.emplace_back("bad_surface_element_aspect_ratio", row12);
  }
  p.insert(p.end(), {{"min_size", "0.100000"},
                     {"max_size", "0.500000"},
                     {"gradation", gradation},
                     {"volume_gradation", volumeGradation},
                     {"preserve_manifoldness", "1"}});
  return p;
}

// The host messages, each with the number of parameters set when it arrived.
struct ParameterClock {
  const Recorder* recorder = nullptr;
  std::vector<std::pair<std::string, std::size_t>> lines;
  // Static so that it fits a plain function pointer; the clock itself arrives through the user
  // pointer. Reading the recorder's parameter count at each message turns that count into a time
  // stamp.
  static QORMshStatus Receive(const QORMshMessage* m, void* user) {
    auto* self = static_cast<ParameterClock*>(user);
    self->lines.emplace_back(m->GetDescription(), self->recorder->Parameters().size());
    return 0;
  }
  // The parameter count when `text` arrived; -1 when it never did.
  long When(const std::string& text) const {
    for (const auto& [d, n] : lines) {
      // The kernel prefixes its own messages, so the prefix is added before comparing. The first
      // match decides when a text arrives more than once.
      if (d == "pid - 1 : " + text) return static_cast<long>(n);
    }
    return -1;
  }
};

TEST(SurfaceParametersTest, TheSeventeenRowsFollowTheParameterBlock) {
  struct Case {
    const char* name;
    int version;
    // The markers for unset differ because 0 is a real value for the effort, the sliver and the
    // resilient flag, but not for the gradations.
    int effort;     // -1: unset
    double sliver;  // -1: unset
    int resilient;  // -1: unset
    double surfaceGradation, volumeGradation;  // 0: unset
    Parameters expected;
    bool defaultSentence;
  };
  // A positive sliver is used only with effort 2; a sliver of 0 or none gives "1000." there and
  // triggers the default sentence. Effort 3 gives "10." even with a sliver of 0.3, and efforts 0
  // and 1 drop both rows. A volume gradation set alone also serves as the surface gradation, but
  // the defaults of both are 1.05.
  const Case cases[] = {
      {"version 6", 6, -1, -1, -1, 0, 0, Rows(true, "yes", nullptr), false},
      {"version 1", 1, -1, -1, -1, 0, 0, Rows(true, "yes", nullptr), false},
      {"version 5", 5, -1, -1, -1, 0, 0, Rows(true, "yes", nullptr), false},
      {"version 2", 2, -1, -1, -1, 0, 0, Rows(false, "yes", nullptr), false},
      {"version 3", 3, -1, -1, -1, 0, 0, Rows(false, "yes", nullptr), false},
      {"version 4", 4, -1, -1, -1, 0, 0, Rows(false, "yes", nullptr), false},
      {"resilient", 6, -1, -1, 1, 0, 0, Rows(true, "no", nullptr), false},
      {"not resilient", 6, -1, -1, 0, 0, 0, Rows(true, "yes", nullptr), false},
      {"effort 2, sliver 0.3", 6, 2, 0.3, -1, 0, 0, Rows(true, "yes", "0.300000"), false},
      {"effort 2, sliver 0", 6, 2, 0, -1, 0, 0, Rows(true, "yes", "1000."), true},
      {"effort 2, no sliver", 6, 2, -1, -1, 0, 0, Rows(true, "yes", "1000."), true},
      {"effort 3", 6, 3, 0.3, -1, 0, 0, Rows(true, "yes", "10."), false},
      {"effort 0", 6, 0, 0.3, -1, 0, 0, Rows(true, "yes", nullptr), false},
      {"effort 1", 6, 1, 0.3, -1, 0, 0, Rows(true, "yes", nullptr), false},
      {"gradations", 6, -1, -1, -1, 1.2, 1.3, Rows(true, "yes", nullptr, "1.200000", "1.300000"), false},
      {"volume gradation", 6, -1, -1, -1, 0, 1.3, Rows(true, "yes", nullptr, "1.300000", "1.300000"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCad r;
    kernel::UserParams& p = r.Main().params;
    p.version.Set(c.version);
    if (c.effort >= 0) p.surfaceOptimizationEffort.Set(c.effort);
    if (c.sliver >= 0) p.surfaceOptimizationSliver.Set(c.sliver);
    if (c.resilient >= 0) p.resilientInsertion.Set(c.resilient == 1);
    if (c.surfaceGradation > 0) p.surfaceGradation.Set(c.surfaceGradation);
    if (c.volumeGradation > 0) p.volumeGradation.Set(c.volumeGradation);
    // The block keeps only the address of this clock, so it is declared before the step and
    // outlives every message the step sends.
    ParameterClock clock{r.recorder.get(), {}};
    p.messageCallback = &ParameterClock::Receive;
    p.messageUserData = &clock;
    ObservedStep step(&r.scheduler);
    step.CreateSessionAndSizemap(r.Main(), r.Main());
    step.ComputeSurfaceMesh(r.Main(), r.Main());
    EXPECT_EQ(r.recorder->Parameters(), c.expected);
    // The size line comes between rows 12 and 13, the default sentence before row 12.
    EXPECT_EQ(clock.When("Surface mesh with [0.1 0.5]"), static_cast<long>(c.expected.size()) - 5);
    // Five rows follow the size line and six follow the sentence. In the 17-row case of effort 2
    // the sentence arrives after 11 parameters, between the two element-removal rows, and the size
    // line after 12.
    EXPECT_EQ(clock.When("Set bad surface element aspect ratio to default value"),
              c.defaultSentence ? static_cast<long>(c.expected.size()) - 6 : -1);
  }
}

TEST(SurfaceParametersTest, AnUnsetVersionFailsAtTheSixthRow) {
  RecordingCad r;
  r.Main().params.version.Unset();
  ObservedStep step(&r.scheduler);
  step.CreateSessionAndSizemap(r.Main(), r.Main());
  EXPECT_EQ(FailureOf([&] { step.ComputeSurfaceMesh(r.Main(), r.Main()); }),
            "KYTKernel-Exception : No default for version");
  // The five rows that do not need the version have already been set when the sixth fails; the
  // computation itself is never started.
  EXPECT_EQ(r.recorder->Parameters().size(), 5u);
  EXPECT_TRUE(r.CallsOf("brimsol_compute_mesh").empty());
}

// ---- the message relay

// The messages that reached the host from the surface mesher: those without the kernel's
// "pid - " prefix.
std::vector<kyt::test::CapturedMessage> Relayed(const MessageCapture& capture) {
  std::vector<kyt::test::CapturedMessage> out;
  for (const auto& m : capture.Messages()) {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
    // a "pid - " further inside a text does not exclude the message.
    if (m.description.rfind("pid - ", 0) != 0) out.push_back(m);
  }
  return out;
}

TEST(SurfaceMessageRelayTest, MessagesReachTheHostByTheirCode) {
  RecordingCad r;
  // Codes are reduced by their absolute value modulo 1000000: -2000123 becomes 123 and 1009001
  // becomes 9001. The sign then gives the severity, 2 for negative and 1 for positive, except that
  // a reduced code of 0 has severity 0, as for -2000000.
  r.recorder->script = {
      {-2000123, "an error", {}, {}},
      {1009001, "progress", {}, {42.0}},
      {9001, "progress without value", {}, {}},
      {0, "a log line", {}, {}},
      {-2000000, "code zero", {}, {}},
      {8001, "face not meshed", {17}, {}},
      {5, "a\n", {}, {1.5, 2.5}},
      {-7, "a\nb\n", {3, 4}, {0.25}},
  };
  std::vector<double> progress;
  ObservedStep step(&r.scheduler);
  step.SetProgressCallback([&](double p) { progress.push_back(p); });
  step.CreateSessionAndSizemap(r.Main(), r.Main());
  step.ComputeSurfaceMesh(r.Main(), r.Main());
  EXPECT_EQ(progress, std::vector<double>{42.0});
  EXPECT_EQ(step.State().incompleteFaces, std::vector<int>{17});
  // Six of the eight messages are expected. Both with code 9001 are consumed as progress, and the
  // one without a value reports nothing at all. The 8001 message is relayed and also recorded as
  // an incomplete face. Only the final newline becomes a blank: "a\nb\n" arrives as "a\nb ".
  const struct {
    int code, severity;
    std::string description;
    std::vector<std::int32_t> ints;
    std::vector<double> doubles;
  } expected[] = {
      {123, 2, "an error", {}, {}},
      {0, 0, "a log line", {}, {}},
      {0, 0, "code zero", {}, {}},
      {8001, 1, "face not meshed", {17}, {}},
      {5, 1, "a ", {}, {1.5, 2.5}},
      {7, 2, "a\nb ", {3, 4}, {0.25}},
  };
  const auto got = Relayed(r.capture);
  // Fatal on purpose, since the loop below indexes both lists with the same i.
  ASSERT_EQ(got.size(), std::size(expected));
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(expected[i].description);
    EXPECT_EQ(got[i].code, expected[i].code);
    EXPECT_EQ(got[i].severity, expected[i].severity);
    EXPECT_EQ(got[i].origin, 2);
    EXPECT_EQ(got[i].description, expected[i].description);
    EXPECT_EQ(got[i].ints, expected[i].ints);
    EXPECT_EQ(got[i].doubles, expected[i].doubles);
  }
}

TEST(SurfaceMessageRelayTest, AFailingReadEndsTheComputationWithItsError) {
  const char* getters[] = {"message_get_description",       "message_get_number",
                           "message_get_integer_data_count", "message_get_integer_data",
                           "message_get_real_data_count",    "message_get_real_data"};
  for (const char* getter : getters) {
    for (const int status : {-5, -1}) {
      SCOPED_TRACE(std::string(getter) + " " + std::to_string(status));
      RecordingCad r;
      // The first message carries one integer and one real so that every getter in the list is
      // actually called. The second would show up if the computation went on after the failure.
      r.recorder->script = {{1, "note", {1}, {1.0}}, {2, "never read", {}, {}}};
      r.recorder->failures[getter] = status;
      ObservedStep step(&r.scheduler);
      step.CreateSessionAndSizemap(r.Main(), r.Main());
      // The kept failure, not "Failed generate surface mesh" of the stopped computation.
      EXPECT_EQ(FailureOf([&] { step.ComputeSurfaceMesh(r.Main(), r.Main()); }),
                status == -5 ? "std::bad_alloc" : kLegacy);
      // Even when the last getter fails, nothing of the message is passed on: all parts are read
      // before the host is called.
      EXPECT_TRUE(Relayed(r.capture).empty());
      EXPECT_FALSE(r.Logged("Surface mesh has been successfully created !"));
    }
  }
}

TEST(SurfaceMessageRelayTest, ANullMessageIsAnInternalError) {
  SurfaceMesherState state;
  EXPECT_EQ(FailureOf([&] { SurfaceMeshing::RelayLibraryMessage(nullptr, &state); }),
            "KYTCad-Exception : Internal message_t error");
  // The callback wraps the relay: the exception thrown above becomes a nonzero status here, and
  // the exception itself is kept in the state.
  EXPECT_NE(SurfaceMeshing::LibraryMessageCallback(nullptr, &state), 0);
  ASSERT_TRUE(state.callbackFailure);
  EXPECT_EQ(FailureOf([&] { std::rethrow_exception(state.callbackFailure); }),
            "KYTCad-Exception : Internal message_t error");
  // Without a state there is nowhere to keep the exception, but the callback must still answer
  // with a failing status instead of throwing.
  EXPECT_NE(SurfaceMeshing::LibraryMessageCallback(nullptr, nullptr), 0);
}

// ---- results of the computation

TEST(SurfaceComputeTest, ResultsAndFailingSetters) {
  const std::string created = "pid - 1 : Surface mesh has been successfully created !";
  const std::string warning = "pid - 1 : Surface mesh may be not fully meshed";
  const struct {
    int result;
    // A result of 1 still counts as success and adds only the warning. The value -1 has its own
    // sentence, -5 means out of memory, and another negative status such as -3 falls back to the
    // legacy kernel error.
    std::string error;  // empty: the computation succeeds
    int warnings;
  } results[] = {
      {0, "", 0},
      {1, "", 1},
      {-1, "KYTCad-Exception : Failed generate surface mesh", 0},
      {-5, "std::bad_alloc", 0},
      {-3, kLegacy, 0},  // no result of the surface mesher
  };
  for (const auto& c : results) {
    SCOPED_TRACE(c.result);
    RecordingCad r;
    r.recorder->result = c.result;
    ObservedStep step(&r.scheduler);
    step.CreateSessionAndSizemap(r.Main(), r.Main());
    EXPECT_EQ(FailureOf([&] { step.ComputeSurfaceMesh(r.Main(), r.Main()); }), c.error);
    EXPECT_EQ(r.capture.Count(warning), c.warnings);
    EXPECT_EQ(r.capture.Count(created), c.error.empty() ? 1 : 0);
    const std::vector<std::string> all = r.capture.Descriptions();
    if (c.warnings == 1) {
      // The counts above do not fix the order; this requires the warning directly before the
      // success line, with nothing after it.
      EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()), (std::vector<std::string>{warning, created}));
    }
  }
  const struct {
    const char* setter;
    int status;
    std::string error;
  } setters[] = {
      {"brimsol_set_message_callback", -5, "std::bad_alloc"},
      {"brimsol_set_cad", -1, kLegacy},
      {"brimsol_set_sizemap", -5, "std::bad_alloc"},
      {"brimsol_set_param", -1, kLegacy},
      {"brimsol_set_param", -5, "std::bad_alloc"},
  };
  for (const auto& c : setters) {
    SCOPED_TRACE(std::string(c.setter) + " " + std::to_string(c.status));
    RecordingCad r;
    r.recorder->failures[c.setter] = c.status;
    ObservedStep step(&r.scheduler);
    step.CreateSessionAndSizemap(r.Main(), r.Main());
    EXPECT_EQ(FailureOf([&] { step.ComputeSurfaceMesh(r.Main(), r.Main()); }), c.error);
    // A failing setter must stop the operation before the mesh is computed from an incomplete
    // setup.
    EXPECT_TRUE(r.CallsOf("brimsol_compute_mesh").empty());
  }
}

// The whole step in meshing mode over an empty CAD model: the surface mesher's progress
// reaches the algorithm's callback and nothing is extracted.
TEST(SurfaceComputeTest, ARunOverAnEmptyCadModelReportsProgressAndExtractsNothing) {
  CapturedScheduler s;
  kernel::Bridge& main = s.Main();
  // This scheduler comes without the recording fixture, so the parameters the step reads without a
  // default, the version and both volume sizes, are set by hand.
  main.params.version.Set(6);
  main.params.volumeMinSize.Set(0.1);
  main.params.volumeMaxSize.Set(0.5);
  main.tarnveltContext = tarnvelt_context_new();
  main.tarnveltCad = tarnvelt_cad_new(main.tarnveltContext);
  CreateHPNMesh<Sched> algorithm(&s.scheduler);
  std::vector<double> progress;
  algorithm.SetProgressCallback([&](double p) { progress.push_back(p); });
  algorithm.Execute();
  // Exactly two reports are expected, 0 and 100, which shows that progress travels through Execute
  // to the callback set on the algorithm.
  EXPECT_EQ(progress, (std::vector<double>{0.0, 100.0}));
  // The whole list is compared, so an extra line such as a warning, the aspect ratio sentence or a
  // count of incomplete faces would fail the test.
  EXPECT_EQ(s.capture.Descriptions(), (std::vector<std::string>{
                                          "pid - 1 : Creating surface mesh from continuous geometry ...",
                                          "pid - 1 : Surface mesh with [0.1 0.5]",
                                          "pid - 1 : Surface mesh has been successfully created !",
                                          "pid - 1 : Extracting surface mesh ...",
                                          "pid - 1 : Extracting 0 vertices from surface mesh",
                                          "pid - 1 : Extracting 0 edges from surface mesh",
                                          "pid - 1 : Extracting 0 triangles from surface mesh",
                                          "pid - 1 : Surface mesh has been successfully extracted !",
                                      }));
  EXPECT_EQ(main.mesh.vertexCount, 0);
}

}  // namespace
}  // namespace kyt::cad
