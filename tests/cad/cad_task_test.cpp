// The CAD step's algorithm: its main-kernel task runs the three surface-meshing
// operations in order and stops at the first failure, nothing runs on a worker, the
// debug export of the imported bodies, and the real operations over the surface mesher.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cad/create_hpn_mesh.hpp"
#include "engine/scheduler.hpp"
#include "foundation/mesh/mesh_storage.hpp"
#include "host/geometry/builders.h"
#include "host/geometry/geometry.h"
#include "host/tarnvelt/brimsol_query.h"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"

namespace kyt::cad {
namespace {

using kernel::Kernel;
using kernel::KernelException;
using kernel::MeshStore;
namespace KernelMesh = kernel::KernelMesh;
using Sched = kernel::MainScheduler;

// A scheduler whose main kernel sends its messages to a capture, debug off.
struct CapturedScheduler {
  Sched scheduler;
  test::MessageCapture capture;
  CapturedScheduler() {
    Main().params.debug.Set(false);
    Main().params.debugDeep.Set(false);
    capture.Attach(Main());
  }
  kernel::Bridge& Main() { return scheduler.MainKernel(); }
  bool Logged(const std::string& text) const {
    for (const std::string& d : capture.Descriptions()) {
      if (d.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

enum class Step { None, Session, Compute, Extract };

// Test operations standing in for the surface mesher: each records its call and the
// kernels it was given, and the chosen one throws.
class RecordingCadMesh : public CreateHPNMesh<Sched> {
 public:
  RecordingCadMesh(Sched* s, Step failing = Step::None, bool outOfMemory = false)
      : CreateHPNMesh<Sched>(s), failing_(failing), outOfMemory_(outOfMemory) {}

  void CreateSessionAndSizemap(Kernel& k, Kernel& running) override { Record(Step::Session, "session", k, running); }
  void ComputeSurfaceMesh(Kernel& k, Kernel& running) override { Record(Step::Compute, "compute", k, running); }
  void ExtractSurfaceMesh(Kernel& k, Kernel& running) override { Record(Step::Extract, "extract", k, running); }

  std::vector<std::string> calls;
  std::vector<std::pair<Kernel*, Kernel*>> kernels;

 private:
  void Record(Step step, const char* name, Kernel& k, Kernel& running) {
    calls.push_back(name);
    kernels.emplace_back(&k, &running);
    if (step != failing_) return;
    if (outOfMemory_) throw std::bad_alloc();
    throw CadException(std::string(name) + " failed");
  }
  Step failing_;
  bool outOfMemory_;
};

TEST(CadTaskTest, RunsTheThreeOperationsInOrderOnTheMainKernel) {
  CapturedScheduler s;
  RecordingCadMesh algorithm(&s.scheduler);
  EXPECT_STREQ(algorithm.GetName(), "Cad-CreateHPNMesh");
  algorithm.Execute();
  EXPECT_EQ(algorithm.calls, (std::vector<std::string>{"session", "compute", "extract"}));
  Kernel* main = &s.Main();
  for (const auto& [k, running] : algorithm.kernels) {
    EXPECT_EQ(k, main);
    EXPECT_EQ(running, main);
  }
}

TEST(CadTaskTest, TheFirstFailureEndsTheTask) {
  const struct {
    Step failing;
    std::vector<std::string> calls;
  } cases[] = {
      {Step::Session, {"session"}},
      {Step::Compute, {"session", "compute"}},
      {Step::Extract, {"session", "compute", "extract"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calls.back());
    CapturedScheduler s;
    {
      RecordingCadMesh algorithm(&s.scheduler, c.failing);
      try {
        algorithm.Execute();
        ADD_FAILURE() << "expected a failure";
      } catch (const KernelException& e) {
        EXPECT_EQ(std::string(e.what()), "KYTCad-Exception : " + c.calls.back() +
                                             " failed\nKYTKernel-Exception : An error occurred in the algorithm");
      }
      EXPECT_EQ(algorithm.calls, c.calls);
    }
    // Memory exhaustion reaches the caller as it is.
    RecordingCadMesh algorithm(&s.scheduler, c.failing, true);
    EXPECT_THROW(algorithm.Execute(), std::bad_alloc);
    EXPECT_EQ(algorithm.calls, c.calls);
  }
}

TEST(CadTaskTest, NothingRunsOnAWorkerProcess) {
  CapturedScheduler s;
  test::ScratchDirectory dir("cad_worker");
  // Even in debug mode: the body export would read the main kernel from another thread.
  s.Main().params.debug.Set(true);
  s.Main().params.debugPrefix.Set(dir.Prefix("run"));
  RecordingCadMesh algorithm(&s.scheduler);
  std::thread worker([&] {
    threads::Driver<kernel::DefaultKernelTraits>::ThisProcess() = 2;
    algorithm.Execute();
  });
  worker.join();
  EXPECT_TRUE(algorithm.calls.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The saved container, line by line.
std::vector<std::string> SavedLines(const std::string& file) { return test::ReadLines(file); }

// The persistent tags of the bodies of a container, in its order.
std::vector<unsigned> BodyTags(const QORGeoFactory& factory) {
  std::vector<unsigned> tags;
  for (QORObject* o = factory.Next(nullptr, 1); o != nullptr; o = factory.Next(o, 1)) {
    if (o->IsA(0x8000004)) tags.push_back(o->GetPersistentTag());
  }
  return tags;
}

TEST(CadTaskTest, DebugModeSavesTheImportedBodiesFirst) {
  CapturedScheduler s;
  test::ScratchDirectory dir("cad_debug");
  kernel::Bridge& main = s.Main();
  main.params.debug.Set(true);
  main.params.debugPrefix.Set(dir.Prefix("run"));
  QORGeoFactory models;
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
  QORBody* first = QORGeoBuilders::MakeBox(models, lo, hi);
  QORBody* second = QORGeoBuilders::MakeTwoBoxes(models);
  main.cad.bodies = {first, second};

  RecordingCadMesh algorithm(&s.scheduler);
  algorithm.Execute();
  EXPECT_EQ(algorithm.calls.size(), 3u);
  const std::string file = dir.Prefix("run") + "_imported_bodies.NVDN";
  EXPECT_TRUE(s.Logged("Exporting bodies : " + file));
  std::ostringstream address;
  address << static_cast<const void*>(second);
  EXPECT_TRUE(s.Logged("Adding QORBody " + address.str() + " into common factory"));
  EXPECT_TRUE(s.Logged("Running datumiser on body " + address.str()));

  // The file holds both bodies again, with their persistent tags and their cells.
  std::ifstream in(file, std::ios::binary);
  QORGeoFactory* loaded = QORLoadVDNContainer(in);
  EXPECT_EQ(BodyTags(*loaded), (std::vector<unsigned>{first->GetPersistentTag(), second->GetPersistentTag()}));
  EXPECT_EQ(loaded->GetNbObjects(), models.GetNbObjects());
  std::vector<std::size_t> domains;
  for (QORObject* o = loaded->Next(nullptr, 1); o != nullptr; o = loaded->Next(o, 1)) {
    if (o->IsA(0x8000004)) domains.push_back(static_cast<QORBody*>(o)->GetAllDomains().size());
  }
  EXPECT_EQ(domains, (std::vector<std::size_t>{1, 2}));
  loaded->Release();
}

TEST(CadTaskTest, DebugModeWithoutAPrefixRunsNothing) {
  CapturedScheduler s;
  s.Main().params.debug.Set(true);
  RecordingCadMesh algorithm(&s.scheduler);
  try {
    algorithm.Execute();
    ADD_FAILURE() << "expected a failure";
  } catch (const KernelException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("KYTKernel-Exception : No default for debug prefix", 0), 0u) << e.what();
  }
  EXPECT_TRUE(algorithm.calls.empty());
}

TEST(BodyExportTest, ModelerFailuresBecomeKernelExceptions) {
  CapturedScheduler s;
  test::ScratchDirectory dir("cad_bodies");
  QORGeoFactory models;
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  QORBody* body = QORGeoBuilders::MakeBox(models, lo, hi);
  s.Main().cad.bodies = {body, nullptr};
  const std::string file = dir.Prefix("bodies.NVDN");
  try {
    AddBodiesToCommonFactory(s.Main(), file);
    ADD_FAILURE() << "expected a failure";
  } catch (const KernelException& e) {
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : datumiser without a body");
  }
  EXPECT_FALSE(std::filesystem::exists(file));

  s.Main().cad.bodies = {body};
  try {
    AddBodiesToCommonFactory(s.Main(), dir.Prefix("none/bodies.NVDN"));
    ADD_FAILURE() << "expected a failure";
  } catch (const KernelException& e) {
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : cannot save VDN factory");
  }
  // No body at all still makes a container file.
  s.Main().cad.bodies.clear();
  AddBodiesToCommonFactory(s.Main(), file);
  EXPECT_EQ(SavedLines(file),
            (std::vector<std::string>{"NVDN container 1", "Tolerance 0.001", "Objects 0", "Fields", "End"}));
}

// ---- the real operations over the surface mesher ----

// The main kernel's tarnvelt context and CAD description, with the surface sizes set.
void GiveCad(kernel::Bridge& main) {
  main.params.volumeMinSize.Set(0.1);
  main.params.volumeMaxSize.Set(0.5);
  main.tarnveltContext = tarnvelt_context_new();
  main.tarnveltCad = tarnvelt_cad_new(main.tarnveltContext);
}

TEST(SurfaceMeshingTest, ARunOverAnEmptyCadModelReportsProgressAndExtractsNothing) {
  CapturedScheduler s;
  kernel::Bridge& main = s.Main();
  GiveCad(main);
  CreateHPNMesh<Sched> algorithm(&s.scheduler);
  std::vector<double> progress;
  algorithm.SetProgressCallback([&](double p) { progress.push_back(p); });
  algorithm.Execute();
  EXPECT_EQ(progress, (std::vector<double>{0.0, 100.0}));
  EXPECT_EQ(s.capture.Descriptions(), (std::vector<std::string>{
                                          "pid - 1 : Creating surface mesh from continuous geometry ...",
                                          "pid - 1 : Surface mesh has been successfully created !",
                                          "pid - 1 : Extracting surface mesh ...",
                                          "pid - 1 : Surface mesh has been successfully extracted !",
                                      }));
  EXPECT_EQ(main.mesh.vertexCount, 0);
}

TEST(SurfaceMeshingTest, MissingInputsFailBeforeTheSurfaceMesher) {
  {
    CapturedScheduler s;  // no tarnvelt context nor CAD model
    CreateHPNMesh<Sched> algorithm(&s.scheduler);
    try {
      algorithm.Execute();
      ADD_FAILURE() << "expected a failure";
    } catch (const KernelException& e) {
      EXPECT_EQ(std::string(e.what()).rfind("KYTCad-Exception : Internal cad workflow issue\n", 0), 0u) << e.what();
    }
  }
  {
    CapturedScheduler s;  // no size parameter
    auto recorder = std::make_shared<tarnvelt_brimsol::Recorder>();
    s.Main().tarnveltContext = tarnvelt_context_new();
    tarnvelt_brimsol::SetRecorder(s.Main().tarnveltContext, recorder);
    s.Main().tarnveltCad = tarnvelt_cad_new(s.Main().tarnveltContext);
    CreateHPNMesh<Sched> algorithm(&s.scheduler);
    try {
      algorithm.Execute();
      ADD_FAILURE() << "expected a failure";
    } catch (const KernelException& e) {
      EXPECT_EQ(std::string(e.what()).rfind("KYTKernel-Exception : No default for VolumeMinSize\n", 0), 0u)
          << e.what();
    }
    for (const auto& call : recorder->calls) EXPECT_NE(call.function, "brimsol_compute_mesh");
  }
}

// The session's calls as the surface mesher recorded them, and the size maps it was
// given: they answer the parameter block's surface maximum (falling back on the volume
// maximum), although the kernel's own size options are not initialised yet.
TEST(SurfaceMeshingTest, TheSessionGetsTwoPhysicalSizeMapsAndTheSurfaceSizesAsText) {
  CapturedScheduler s;
  kernel::Bridge& main = s.Main();
  GiveCad(main);
  main.params.surfaceGradation.Set(1.2);
  auto recorder = std::make_shared<tarnvelt_brimsol::Recorder>();
  tarnvelt_brimsol::SetRecorder(main.tarnveltContext, recorder);
  {
    CreateHPNMesh<Sched> algorithm(&s.scheduler);
    algorithm.Execute();
    using Call = tarnvelt_brimsol::RecordedCall;
    const std::vector<Call> expected = {
        {"brimsol_session_new", {}},
        {"sizemap_new", {"2"}},
        {"sizemap_new", {"3"}},
        {"brimsol_set_message_callback", {"set"}},
        {"brimsol_set_cad", {}},
        {"brimsol_set_sizemap", {"2"}},
        {"brimsol_set_sizemap", {"3"}},
        {"brimsol_set_param", {"min_size", "0.100000"}},
        {"brimsol_set_param", {"max_size", "0.500000"}},
        {"brimsol_set_param", {"gradation", "1.200000"}},
        {"brimsol_compute_mesh", {}},
        {"brimsol_get_mesh", {}},
    };
    EXPECT_EQ(recorder->calls, expected);
    ASSERT_EQ(recorder->sizemaps.size(), 2u);
    EXPECT_EQ(main.mesh.options.surfaceMaxSize, 0.0);
    for (const tarnvelt_sizemap_t* map : recorder->sizemaps) {
      double size = 0.0;
      main.params.surfaceMaxSize.isSet = false;
      ASSERT_EQ(map->EvaluatePhysical(7, nullptr, &size), 0);
      EXPECT_EQ(size, 0.5);
      main.params.surfaceMaxSize.Set(0.25);
      ASSERT_EQ(map->EvaluatePhysical(0, nullptr, &size), 0);
      EXPECT_EQ(size, 0.25);
    }
  }
  // Destroying the algorithm deletes the session, then the size maps it read.
  const std::vector<std::string> tail = {recorder->calls.end()[-3].function, recorder->calls.end()[-2].function,
                                         recorder->calls.end()[-1].function};
  EXPECT_EQ(tail, (std::vector<std::string>{"brimsol_session_delete", "sizemap_delete", "sizemap_delete"}));
}

// The scripted messages of a recording session reach the relay through the library's
// message getters.
struct RecordingSession {
  std::shared_ptr<tarnvelt_brimsol::Recorder> recorder = std::make_shared<tarnvelt_brimsol::Recorder>();
  kernel::TarnveltContextPtr context{tarnvelt_context_new()};
  tarnvelt_cad_t* cad = nullptr;
  BrimsolSessionPtr session;
  explicit RecordingSession(SurfaceMesherState& state) {
    tarnvelt_brimsol::SetRecorder(context.get(), recorder);
    cad = tarnvelt_cad_new(context.get());
    session.reset(tarnvelt_brimsol_session_new(context.get()));
    tarnvelt_brimsol_set_cad(session.get(), cad);
    tarnvelt_brimsol_set_message_callback(session.get(), &SurfaceMeshing::ForwardMessage, &state);
  }
  ~RecordingSession() {
    session.reset();
    tarnvelt_cad_delete(cad);
  }
  int Play(std::vector<tarnvelt_brimsol::ScriptedMessage> script) {
    recorder->script = std::move(script);
    return tarnvelt_brimsol_compute_mesh(session.get());
  }
};

TEST(SurfaceMeshingTest, MessagesOfTheSurfaceMesherAreRoutedByTheirNumber) {
  CapturedScheduler s;
  SurfaceMesherState state;
  state.messageKernel = &s.Main();
  std::vector<double> progress;
  state.reportProgress = [&](double p) { progress.push_back(p); };
  RecordingSession r(state);

  ASSERT_EQ(r.Play({{9001, "progress", {}, {42.5}},
                    {-9001, "progress", {}, {42.5}},
                    {3009001, "progress", {}, {42.5, 7.0}},
                    {9001, "progress", {}, {}}}),
            0);
  EXPECT_EQ(progress, (std::vector<double>{42.5, 42.5, 42.5}));  // the one without a value is dropped
  EXPECT_TRUE(s.capture.Messages().empty());

  const struct {
    int number;
    int code;
    int severity;
  } others[] = {{-2000017, 17, 2}, {5, 5, 1}, {0, 0, 0}};
  std::vector<tarnvelt_brimsol::ScriptedMessage> script;
  for (const auto& m : others) script.push_back({m.number, "note", {3}, {1.5}});
  r.recorder->result = 1;
  EXPECT_EQ(r.Play(script), 1);
  const auto got = s.capture.Messages();
  ASSERT_EQ(got.size(), 3u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].code, others[i].code);
    EXPECT_EQ(got[i].severity, others[i].severity);
    EXPECT_EQ(got[i].description, "pid - 1 : note");
  }
  EXPECT_FALSE(state.callbackFailure);

  // A failing receiver does not unwind through the surface mesher: it is kept for later,
  // and the compute runs to its end.
  state.reportProgress = [](double) { throw std::runtime_error("receiver failed"); };
  r.recorder->result = 0;
  EXPECT_EQ(r.Play({{9001, "progress", {}, {10.0}}, {9001, "progress", {}, {20.0}}}), 0);
  ASSERT_TRUE(state.callbackFailure);
  EXPECT_THROW(std::rethrow_exception(state.callbackFailure), std::runtime_error);
  EXPECT_EQ(SurfaceMeshing::ForwardMessage(nullptr, &state), 0);
}

TEST(SurfaceMeshingTest, ComputeResultsOfTheSurfaceMesher) {
  const struct {
    int result;
    const char* failure;  // null: the run succeeds
    bool outOfMemory;
    bool warned;
  } cases[] = {
      {0, nullptr, false, false},
      {1, nullptr, false, true},
      {-1, "KYTCad-Exception : Failed generate surface mesh\n", false, false},
      {-5, nullptr, true, false},
      {-3, "KYTKernel-Exception : A KYT Legacy kernel error occurred\n", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    CapturedScheduler s;
    GiveCad(s.Main());
    auto recorder = std::make_shared<tarnvelt_brimsol::Recorder>();
    recorder->result = c.result;
    tarnvelt_brimsol::SetRecorder(s.Main().tarnveltContext, recorder);
    CreateHPNMesh<Sched> algorithm(&s.scheduler);
    if (c.outOfMemory) {
      EXPECT_THROW(algorithm.Execute(), std::bad_alloc);
      continue;
    }
    try {
      algorithm.Execute();
      EXPECT_EQ(c.failure, nullptr);
    } catch (const KernelException& e) {
      ASSERT_NE(c.failure, nullptr) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind(c.failure, 0), 0u) << e.what();
    }
    EXPECT_EQ(s.Logged("Surface mesh may be not fully meshed"), c.warned);
  }
}

// A computed surface mesh of three vertices (tags 1, 0, 7), two edges (tags 1, 5) and
// one triangle (tag 1), appended after two vertices the kernel already has; the kernel
// knows one topological vertex, edge and face.
TEST(SurfaceMeshingTest, ExtractionAppendsTheSurfaceMeshWithItsTopology) {
  CapturedScheduler s;
  Kernel& k = s.Main();
  for (int i = 0; i < 2; ++i) {
    const int v = KernelMesh::AppendVertex(k, kernel::kKindVolume);
    for (int a = 0; a < 3; ++a) k.mesh.coordinates[3 * (v - 1) + a] = -1.0;
  }
  kernel::TopoModel::NewTopoVertex(k, nullptr, nullptr);
  kernel::TopoModel::NewTopoEdge(k, nullptr, nullptr);
  kernel::TopoModel::NewTopoFace(k, nullptr, nullptr);

  kernel::TarnveltContextPtr context(tarnvelt_context_new());
  kernel::TarnveltMeshPtr mesh(tarnvelt_mesh_new_in_memory(context.get()));
  tarnvelt_mesh_t* m = mesh.get();
  const double xyz[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int vertexTags[3] = {1, 0, 7};
  ASSERT_EQ(tarnvelt_mesh_set_vertex_count(m, 3), 0);
  for (int i = 0; i < 3; ++i) {
    tarnvelt_mesh_set_vertex_coordinates(m, i + 1, xyz[i]);
    tarnvelt_mesh_set_vertex_tag(m, i + 1, vertexTags[i]);
  }
  const int edges[2][2] = {{1, 2}, {2, 3}};
  tarnvelt_mesh_set_edge_count(m, 2);
  for (int i = 0; i < 2; ++i) {
    tarnvelt_mesh_set_edge_vertices(m, i + 1, edges[i]);
    tarnvelt_mesh_set_edge_tag(m, i + 1, i == 0 ? 1 : 5);
  }
  const int triangle[3] = {1, 2, 3};
  tarnvelt_mesh_set_triangle_count(m, 1);
  tarnvelt_mesh_set_triangle_vertices(m, 1, triangle);
  tarnvelt_mesh_set_triangle_tag(m, 1, 1);

  SurfaceMeshing::AppendSurfaceMesh(k, m);
  ASSERT_EQ(k.mesh.vertexCount, 5);
  for (int v = 3; v <= 5; ++v) {
    EXPECT_EQ(KernelMesh::VertexKind(k, v), kernel::kKindSurface);
    EXPECT_NE(k.mesh.vertexFlags[v - 1] & kernel::kVertexSizeLocked, 0);
    EXPECT_EQ(std::vector<double>(k.mesh.coordinates + 3 * (v - 1), k.mesh.coordinates + 3 * v),
              std::vector<double>(xyz[v - 3], xyz[v - 3] + 3));
  }
  EXPECT_EQ(KernelMesh::GetVertexTopoVertex(k, 3), 1);
  EXPECT_EQ(KernelMesh::GetVertexTopoVertex(k, 4), 0);
  EXPECT_EQ(KernelMesh::GetVertexTopoVertex(k, 5), 0);
  ASSERT_EQ(k.mesh.edgeCount, 2);
  EXPECT_EQ(std::vector<int>(k.mesh.edgeVertices, k.mesh.edgeVertices + 4), (std::vector<int>{3, 4, 4, 5}));
  EXPECT_EQ(KernelMesh::GetEdgeTopoEdge(k, 1), 1);
  EXPECT_EQ(KernelMesh::GetEdgeTopoEdge(k, 2), 0);
  ASSERT_EQ(k.mesh.triangleCount, 1);
  EXPECT_EQ(std::vector<int>(k.mesh.triangleVertices, k.mesh.triangleVertices + 3), (std::vector<int>{3, 4, 5}));
  EXPECT_NE(k.mesh.triangleFlags[0] & kernel::kTriangleFromCad, 0);
  EXPECT_EQ(KernelMesh::GetTriangleTopoFace(k, 1), 1);
  // One warning per kind that lost an association (vertex tag 0 is not one).
  EXPECT_EQ(s.capture.Descriptions(), (std::vector<std::string>{
                                          "pid - 1 : Cannot propagate associativity at TopoVertex",
                                          "pid - 1 : Cannot propagate associativity at TopoEdge",
                                      }));
  EXPECT_MESH_VALID(k);

  // An element naming no vertex of the computed mesh (the vertex count was lowered after
  // the elements were set): refused before anything is added.
  ASSERT_EQ(tarnvelt_mesh_set_vertex_count(m, 2), 0);
  EXPECT_THROW(SurfaceMeshing::AppendSurfaceMesh(k, m), KernelException);
  EXPECT_EQ(k.mesh.vertexCount, 5);
  EXPECT_EQ(k.mesh.edgeCount, 2);
  EXPECT_EQ(k.mesh.triangleCount, 1);
}

}  // namespace
}  // namespace kyt::cad
