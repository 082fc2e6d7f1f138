// The step dispatchers and decorators: registration in the registry and its order, the
// one dispatch per step between resets, RunStep, and what a decorator runs around the
// algorithm it wraps, on the master and on a worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "cad/cad_dispatcher.hpp"
#include "engine/surface_dispatcher.hpp"
#include "engine/vertex_dispatcher.hpp"
#include "engine/volume_dispatcher.hpp"
#include "engine_fixture.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::test {
namespace {

using kernel::Bridge;
using Names = std::vector<std::string>;


// Turns an outcome into a text to compare: the message of a std::exception, or an empty text if f
// returns normally. Anything not derived from std::exception passes through.
std::string What(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

const std::string kKeySet = "KYTKernel-Exception : Key already set in factory";

// --- registration

const std::vector<Names> kRegistrationOrders = {
    {"Cad-CreateHPNMesh"},
    {"Vertex-Scaling", "Vertex-InitialMesh", "Vertex-InitializeSizes", "Vertex-ArmorLvl1", "Vertex-ArmorLvl2",
     "Vertex-ArmorLvl3", "Vertex-InitializeTopology", "Vertex-Insertion"},
    {"Surface-Insertion-ENR", "Surface-Insertion", "Surface-ComplexPreInsertion", "Surface-ConsolidateSizes",
     "Surface-Optimization", "Surface-Brep-Consolidation", "Surface-Idealization", "Surface-NewWrapping",
     "Surface-Wrapping"},
    {"Volume-Import", "Volume-ConsolidateSizes", "Volume-BoxOptimization", "Volume-Proximity",
     "Volume-BoundaryLayers", "Volume-CartesianCore", "Volume-HexCoreV2", "Volume-Regular", "Volume-Conformization",
     "Volume-Cleaning", "Volume-Optimization", "Volume-CrackFrontMorphing"},
};

// Builds the dispatcher of step `s` (0 cad, 1 vertex, 2 surface, 3 volume).
void Build(kernel::Workflow<Sched>& w, int s) {
  // Each case builds a temporary that is destroyed at the end of its statement. What the
  // constructor registers lives in the workflow, so it outlasts the dispatcher, and an exception
  // from the constructor leaves Build.
  switch (s) {
    case 0: cad::Dispatcher<Sched>{w}; break;
    case 1: vertex::Dispatcher<Sched>{w}; break;
    case 2: surface::Dispatcher<Sched>{w}; break;
    default: volume::Dispatcher<Sched>{w}; break;
  }
}

bool Registered(kernel::Workflow<Sched>& w, const std::string& name) { return w.GetBank().Contains(name); }

TEST(DispatcherTest, EachStepRegistersOnceBetweenResets) {
  Engine e;
  for (int s = 0; s < 4; ++s) Build(e.workflow, s);
  // One cad, eight vertex, nine surface and twelve volume names: 1 + 8 + 9 + 12 = 30.
  EXPECT_EQ(e.workflow.GetBank().Size(), 30u);
  for (const Names& order : kRegistrationOrders) {
    for (const std::string& name : order) EXPECT_TRUE(Registered(e.workflow, name)) << name;
  }
  EXPECT_EQ(e.workflow.QueueSize(), 0u) << "building a dispatcher queues nothing";

  // Each second build throws at its first name, so the size checked next is still 30.
  for (int s = 0; s < 4; ++s) EXPECT_EQ(What([&] { Build(e.workflow, s); }), kKeySet) << "step " << s;
  EXPECT_EQ(e.workflow.GetBank().Size(), 30u);

  e.workflow.Reset();
  EXPECT_EQ(e.workflow.GetBank().Size(), 0u);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(What([&] { Build(e.workflow, s); }), "") << "step " << s;
  EXPECT_EQ(e.workflow.GetBank().Size(), 30u);
}

// A name already in the registry stops a constructor at that name: the names before it
// in the registration order are in, those after it are not.
TEST(DispatcherTest, RegistrationFollowsTheOrderOfEachStep) {
  for (int s = 0; s < 4; ++s) {
    const Names& order = kRegistrationOrders[s];
    for (std::size_t taken = 0; taken < order.size(); ++taken) {
      // A fresh engine for each round, because a constructor that throws leaves behind the names
      // it had already registered.
      Engine e;
      e.workflow.GetBank().Insert(order[taken], nullptr);
      EXPECT_EQ(What([&] { Build(e.workflow, s); }), kKeySet);
      for (std::size_t i = 0; i < order.size(); ++i) {
        // For the vertex step with taken = 2, Vertex-InitializeSizes is there beforehand,
        // Vertex-Scaling and Vertex-InitialMesh go in, and the third registration throws. Names 0
        // to 2 are then present and 3 to 7 absent, which is i <= taken.
        EXPECT_EQ(Registered(e.workflow, order[i]), i <= taken) << order[taken] << " taken, " << order[i];
      }
    }
  }
}

// A dispatcher with a plan given by the test.
template <class Sched>
class TestDispatcher : public kernel::BaseDispatcher<kernel::Workflow<Sched>, volume::DispatcherStep> {
 public:
  // Loads one algorithm plain and one inside the volume decorator, so that RunStep is tried on
  // both forms. The base class depends on Sched, hence the this-> and template in the calls.
  explicit TestDispatcher(kernel::Workflow<Sched>& w)
      : kernel::BaseDispatcher<kernel::Workflow<Sched>, volume::DispatcherStep>(w) {
    this->template LoadAlgo<volume::RegularAlgorithm<Sched>>(volume::DispatcherStep::Regular);
    this->template LoadAlgo<volume::Decorator, volume::Optimization<Sched>>(volume::DispatcherStep::Optimization);
  }
  // Empty, so the queue holds only what the test asks for through RunStep.
  void Dispatch(Bridge&, Sched&) override {}
  // The same identifier again, under a name the registry does not have yet.
  void LoadTwice() { this->template LoadAlgo<volume::Cleaning<Sched>>(volume::DispatcherStep::Regular); }
};

TEST(DispatcherTest, RunStepQueuesTheRegisteredFormOfAnIdentifier) {
  Engine e;
  TestDispatcher<Sched> d(e.workflow);
  d.RunStep(volume::DispatcherStep::Optimization);
  d.RunStep(volume::DispatcherStep::Regular);
  d.RunStep(volume::DispatcherStep::Regular);
  EXPECT_EQ(e.workflow.QueuedNames(), (Names{"Volume-Optimization", "Volume-Regular", "Volume-Regular"}));
  // Optimization weighs 2 and each of the two Regular entries 1: 2 + 1 + 1 = 4.
  EXPECT_EQ(e.workflow.TotalWeight(), 4u);
  EXPECT_EQ(e.log.Count("pid - 1 : Populating KYT workflow with Volume-Optimization"), 1);

  EXPECT_EQ(What([&] { d.RunStep(volume::DispatcherStep::Cleaning); }),
            "KYTKernel-Exception : Key does not match in factory");
  // LoadAlgo writes to two places. The name Volume-Cleaning is new to the registry and goes in;
  // then the identifier Regular turns out to be taken and the call throws. The name is not taken
  // back out.
  EXPECT_EQ(What([&] { d.LoadTwice(); }), kKeySet);
  EXPECT_TRUE(Registered(e.workflow, "Volume-Cleaning")) << "the registry's entry comes first";
  EXPECT_EQ(e.workflow.QueueSize(), 3u);
}

// --- decorators

// Records its jobs: on the master as log lines of the master kernel, on any process in
// `events`.
std::mutex eventsMutex;
// Outlives each test, so a test that reads it clears it first. Record writes under eventsMutex;
// the checks read without the lock, at points where no worker is running.
Names events;
void Record(Sched& s, const std::string& what) {
  {
    std::lock_guard<std::mutex> lock(eventsMutex);
    events.push_back(what);
  }
  // Going through the master's log puts these texts in sequence with the kernel's own lines, so a
  // test can tell what ran before and after the wrapped jobs.
  if (s.IsMaster()) kernel::LogLine(s.MainKernel(), 1, what);
}

class Recorder : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Test-Recorder"; }
  unsigned GetWeight() const override { return 3; }
  void StartJob(Sched& s) override { Record(s, "X start"); }
  void DoJob(Sched& s) override { Record(s, "X do"); }
  void StopJob(Sched& s) override { Record(s, "X stop"); }
};

TEST(DecoratorTest, ForwardsNameWeightAndProgressToTheWrappedAlgorithm) {
  Engine e;
  surface::Decorator<surface::tmpSurface::NewWrappingAlgorithm<Sched>, Sched> wrap(&e.scheduler);
  EXPECT_STREQ(wrap.GetName(), "Surface-NewWrapping");
  EXPECT_EQ(wrap.GetWeight(), 2u);
  volume::Decorator<volume::Optimization<Sched>, Sched> optimization(&e.scheduler);
  EXPECT_STREQ(optimization.GetName(), "Volume-Optimization");
  EXPECT_EQ(optimization.GetWeight(), 2u);
  vertex::Decorator<vertex::InsertionAlgorithm<Sched>, Sched> insertion(&e.scheduler);
  EXPECT_STREQ(insertion.GetName(), "Vertex-Insertion");
  EXPECT_EQ(insertion.GetWeight(), 1u);

  std::vector<double> seen;
  // Set through the base reference, as code that knows only Algorithm would do. The decorator's
  // own version must still be the one called, or the callback would stay in the decorator and the
  // two checks below would fail.
  kernel::Algorithm<Sched>& decorated = optimization;
  decorated.SetProgressCallback([&seen](double p) { seen.push_back(p); });
  EXPECT_FALSE(optimization.HasProgressCallback()) << "the decorator keeps none";
  EXPECT_TRUE(optimization.Wrapped().HasProgressCallback());
  optimization.Wrapped().ReportProgress(40.0);
  EXPECT_EQ(seen, (std::vector<double>{40.0}));
}

// The lines of `texts` that are in `wanted`, in order.
Names Only(const Names& texts, const Names& wanted) {
  // Keeps repeats as well: a line logged twice appears twice, so comparing the result also shows
  // that a step ran once.
  Names out;
  for (const std::string& t : texts) {
    if (std::find(wanted.begin(), wanted.end(), t) != wanted.end()) out.push_back(t);
  }
  return out;
}

// One decorator and one starting state. setUp runs on a cube with the version set, before the
// mapping is computed; execute then builds and runs the decorator.
struct AroundCase {
  std::string name;
  std::function<void(Engine&)> setUp;
  std::function<void(Sched*)> execute;  // builds the decorator on Recorder and executes it
  Names lines;  // the master's lines among those of `watched`, in order
};

// Compares the watched log lines of one Execute for each decorator. The vertex start releases the
// mapping and, with resilient insertion, also goes to BREP mode; the surface start invalidates two
// topologies and its stop consolidates the surface one; the volume start goes to TETRA mode and
// consolidates only what is not marked valid. A watched line that a case leaves out must not occur
// in it.
TEST(DecoratorTest, CommonStartAndStopRunOnceAroundTheWrappedJobsWithOneProcess) {
  const Names watched = {"Release topology mapping",       "Switching to domain BREP mode",
                         "Switching to domain TETRA mode", "Invalidating domains",
                         "Invalidating surface topology",  "Invalidating tokeep topology",
                         "Consolidating domains ...",      "Consolidating surface topology ...",
                         "Consolidating tokeep topology ...", "X start", "X do", "X stop"};
  // Gives the invalidating steps something to clear, and lets the volume start skip its
  // consolidations.
  auto allMarks = [](Engine& e) {
    e.master.mesh.domainsValid = 1;
    e.master.topology.surfaceTopologyValid = true;
    e.master.topology.toKeepTopologyValid = true;
  };
  const std::vector<AroundCase> cases = {
      {"vertex", allMarks, [](Sched* s) { vertex::Decorator<Recorder, Sched>(s).Execute(); },
       {"Release topology mapping", "X start", "X do", "X stop"}},
      {"vertex, resilient insertion",
       [&](Engine& e) {
         allMarks(e);
         e.master.mesh.options.resilientInsertion = 1;
       },
       [](Sched* s) { vertex::Decorator<Recorder, Sched>(s).Execute(); },
       {"Release topology mapping", "Switching to domain BREP mode", "Invalidating domains", "X start", "X do",
        "X stop"}},
      {"surface", allMarks, [](Sched* s) { surface::Decorator<Recorder, Sched>(s).Execute(); },
       {"Release topology mapping", "Invalidating tokeep topology", "Invalidating surface topology", "X start", "X do",
        "X stop", "Consolidating surface topology ..."}},
      {"volume, nothing consolidated", [](Engine&) {}, [](Sched* s) { volume::Decorator<Recorder, Sched>(s).Execute(); },
       {"Release topology mapping", "Switching to domain TETRA mode", "Consolidating domains ...",
        "Consolidating surface topology ...", "Consolidating tokeep topology ...", "X start", "X do", "X stop"}},
      {"volume, all consolidated", allMarks, [](Sched* s) { volume::Decorator<Recorder, Sched>(s).Execute(); },
       {"Release topology mapping", "Switching to domain TETRA mode", "X start", "X do", "X stop"}},
  };
  for (const AroundCase& c : cases) {
    Engine e;
    BuildCubeFiveTets(e.master);
    // Needed by the switch to TETRA mode, which can fail with no version set; see the failing
    // common start below.
    e.master.params.version.Set(6);
    c.setUp(e);
    // A mapping computed before the step, which the step's start releases.
    kernel::TopoModel::ComputeTopologyMapping(e.master);
    c.execute(&e.scheduler);
    EXPECT_EQ(Only(e.MasterTexts(), watched), c.lines) << c.name;
    EXPECT_FALSE(e.master.topology.mapping.done) << c.name;
    EXPECT_MESH_VALID(e.master);
  }
}

// Notes the surface-topology mark when its StartJob and its StopJob run.
struct Probe : kernel::Algorithm<Sched> {
  using kernel::Algorithm<Sched>::Algorithm;
  // Static, so the test can read them after the temporary decorator and the Probe inside it are
  // gone. surfaceValidAtStart begins as true, so the expected false can only come from a StartJob
  // that ran.
  static inline bool surfaceValidAtStart = true, surfaceValidAtStop = false;
  const char* GetName() const override { return "Test-Probe"; }
  void StartJob(Sched& s) override { surfaceValidAtStart = s.MainKernel().topology.surfaceTopologyValid; }
  void DoJob(Sched&) override {}
  void StopJob(Sched& s) override { surfaceValidAtStop = s.MainKernel().topology.surfaceTopologyValid; }
};

TEST(DecoratorTest, TheMarksSeenByTheWrappedJobs) {
  // A wrapped StartJob sees the common start's work done; the common stop comes after
  // the wrapped StopJob.
  Engine e;
  BuildCubeFiveTets(e.master);
  e.master.topology.surfaceTopologyValid = true;
  // The mark goes from true to false in the common start and back to true in the common stop. A
  // wrapped algorithm must therefore not count on valid surface topology when its jobs begin.
  surface::Decorator<Probe, Sched>(&e.scheduler).Execute();
  EXPECT_FALSE(Probe::surfaceValidAtStart);
  EXPECT_FALSE(Probe::surfaceValidAtStop);
  EXPECT_TRUE(e.master.topology.surfaceTopologyValid);
  EXPECT_NE(e.master.mesh.tetraNeighbours, nullptr);
  EXPECT_NE(e.master.mesh.vertexTetra, nullptr);
}

TEST(DecoratorTest, OnAWorkerOnlyTheWrappedJobsRun) {
  Engine e;
  BuildCubeFiveTets(e.master);
  e.master.topology.surfaceTopologyValid = true;
  {
    std::lock_guard<std::mutex> lock(eventsMutex);
    events.clear();
  }
  std::thread worker([&] {
    Sched::ThisProcess() = 2;
    surface::Decorator<Recorder, Sched> decorated(&e.scheduler);
    // The jobs are called directly, in the order Execute uses, so whatever is skipped is skipped
    // by the decorator's jobs themselves.
    decorated.StartJob(e.scheduler);
    decorated.DoJob(e.scheduler);
    decorated.StopJob(e.scheduler);
  });
  worker.join();
  EXPECT_EQ(events, (Names{"X start", "X do", "X stop"}));
  EXPECT_TRUE(e.log.Messages().empty()) << "nothing ran on the master kernel";
  // A full run on the master also ends with this mark set; it is the empty log and the null
  // tetraNeighbours that show the common jobs were skipped.
  EXPECT_TRUE(e.master.topology.surfaceTopologyValid);
  EXPECT_EQ(e.master.mesh.tetraNeighbours, nullptr);
}

TEST(DecoratorTest, AFailingCommonStartSkipsTheWrappedStartJob) {
  Engine e;
  BuildCubeFiveTets(e.master);
  // In BREP mode with the version unset, the TETRA switch fails on the first tetrahedron.
  kernel::TopoModel::SwitchToDomainBrepMode(e.master);
  {
    std::lock_guard<std::mutex> lock(eventsMutex);
    events.clear();
  }
  // The exception arises in the common start, which comes before the wrapped StartJob, so events
  // stays empty. Execute adds its own line to the text, just as for a failure in a wrapped job.
  const std::string failure = What([&] { volume::Decorator<Recorder, Sched>(&e.scheduler).Execute(); });
  EXPECT_EQ(failure,
            "KYTKernel-Exception : No default for version\nKYTKernel-Exception : An error occurred in the algorithm");
  EXPECT_TRUE(events.empty());

  // Out of memory in a routine of the surface start passes unwrapped.
  Engine f;
  BuildCubeFiveTets(f.master);
  {
    kernel::ScopedAllocFailure fail(1);
    // Built within the scope of the allocation failure but outside EXPECT_THROW: the exception has
    // to come from Execute, not from the constructor.
    surface::Decorator<Recorder, Sched> decorated(&f.scheduler);
    EXPECT_THROW(decorated.Execute(), std::bad_alloc);
  }
  EXPECT_TRUE(events.empty());
}

TEST(DecoratorTest, TheVolumeStartEndsAtTheTetraSwitchWhenAllIsConsolidated) {
  // Both rounds end with all three marks valid; they differ in the work done. If all are set
  // beforehand, CommonStart stops after the TETRA switch and never builds edgeMarks or
  // vertexEdges. With two of them clear it goes on, builds both and sets the missing marks.
  for (const bool consolidated : {true, false}) {
    Engine e;
    BuildCubeFiveTets(e.master);
    e.master.params.version.Set(6);
    e.master.mesh.domainsValid = consolidated ? 1 : 0;
    e.master.topology.surfaceTopologyValid = consolidated;
    e.master.topology.toKeepTopologyValid = true;
    volume::CommonStart(e.master);
    const kernel::MeshStore& m = e.master.mesh;
    EXPECT_EQ(m.domainMode, kernel::kDomainModeTetra);
    EXPECT_NE(m.vertexTetra, nullptr);
    EXPECT_EQ(m.edgeMarks != nullptr, !consolidated);
    EXPECT_EQ(m.vertexEdges.heads != nullptr, !consolidated);
    EXPECT_TRUE(m.domainsValid != 0 && e.master.topology.surfaceTopologyValid && e.master.topology.toKeepTopologyValid);
    EXPECT_MESH_VALID(e.master);
  }
}

TEST(DecoratorTest, TheVolumeStopDeletesTheVerticesNoTetrahedronUses) {
  Engine e;
  BuildCubeFiveTets(e.master);
  const int lone = AddVertex(e.master, 3, 3, 3);
  AddVertex(e.master, 4, 4, 4);
  e.master.params.version.Set(6);
  volume::Decorator<volume::RegularAlgorithm<Sched>, Sched>(&e.scheduler).Execute();
  EXPECT_TRUE(kernel::KernelMesh::IsVertexDeleted(e.master, lone));
  // Ends at 9, not at 8: the slot of lone remains, marked deleted, and the corners 1 to 8 keep
  // their numbers.
  EXPECT_EQ(e.master.mesh.vertexCount, 9);
  for (int v = 1; v <= 8; ++v) EXPECT_FALSE(kernel::KernelMesh::IsVertexDeleted(e.master, v));
  EXPECT_EQ(e.master.mesh.domainMode, kernel::kDomainModeTetra);
  EXPECT_NE(e.master.mesh.tetraDomains, nullptr);
  EXPECT_MESH_VALID(e.master);
}

// --- the wrapping algorithms and the scaling

TEST(WrappingTest, PreparesRunsTheEngineAndClearsTheInsertedFlagsOnTheMaster) {
  Engine e;
  BuildCubeFiveTets(e.master);
  // The topology entries are made by hand and all flagged as inserted, so that the stop job has
  // something to clear. domainsValid is set for a like reason: the preparation has to reset it.
  e.master.topology.topoFaces.resize(2);
  e.master.topology.topoEdges.resize(1);
  e.master.topology.topoVertices.resize(1);
  e.master.topology.topoDomains.resize(1);
  for (auto& f : e.master.topology.topoFaces) f.inserted = true;
  e.master.topology.topoEdges[0].inserted = e.master.topology.topoVertices[0].inserted = true;
  e.master.topology.topoDomains[0].inserted = true;
  e.master.mesh.domainsValid = 1;

  // No wrap size and no original domain: the engine has nothing to wrap and ends at 100.
  e.master.params.version.Set(5);
  e.master.params.debug.Set(false);
  e.master.params.debugDeep.Set(false);
  // Used bare, without the surface decorator, so the BREP mode and the edgeMarks checked below
  // come from the algorithm's own jobs.
  surface::tmpSurface::NewWrappingAlgorithm<Sched> wrap(&e.scheduler);
  std::vector<double> progress;
  wrap.SetProgressCallback([&progress](double p) { progress.push_back(p); });
  EXPECT_EQ(What([&] { wrap.Execute(); }), "");
  EXPECT_EQ(progress, std::vector<double>{100});

  const kernel::MeshStore& m = e.master.mesh;
  EXPECT_EQ(m.domainMode, kernel::kDomainModeBrep);
  EXPECT_EQ(m.domainsValid, 0);
  EXPECT_NE(m.edgeMarks, nullptr);
  EXPECT_NE(m.tetraFaceTriangles, nullptr);
  // The stop job the algorithm runs after a finished engine.
  surface::tmpSurface::NewWrapping::StopJob(e.master);
  for (const auto& f : e.master.topology.topoFaces) EXPECT_FALSE(f.inserted);
  EXPECT_FALSE(e.master.topology.topoEdges[0].inserted);
  EXPECT_FALSE(e.master.topology.topoVertices[0].inserted);
  EXPECT_TRUE(e.master.topology.topoDomains[0].inserted) << "domains keep theirs";
  EXPECT_MESH_VALID(e.master);

  // The older engine the same way; on a worker nothing happens.
  Engine g;
  BuildCubeFiveTets(g.master);
  std::vector<double> workerProgress;
  std::thread worker([&] {
    Sched::ThisProcess() = 2;
    surface::WrappingAlgorithm<Sched> older(&g.scheduler);
    older.SetProgressCallback([&workerProgress](double p) { workerProgress.push_back(p); });
    // Off the master the jobs do not even report progress. The check stands inside the thread
    // because an exception leaving the thread function would end the whole program.
    EXPECT_NO_THROW(older.Execute());
  });
  worker.join();
  EXPECT_TRUE(workerProgress.empty());
  EXPECT_EQ(g.master.mesh.domainMode, kernel::kDomainModeNone);
  EXPECT_EQ(g.master.mesh.edgeMarks, nullptr);
}

TEST(ScalingTest, NormalisesTheMasterAndInitialisesTheVersionedKernelOnce) {
  Engine e;
  kernel::UserParams& p = e.master.params;
  p.version.Set(5);
  p.numericalResolution.Set(1e-6);
  p.volumeMinSize.Set(0.1);
  p.volumeMaxSize.Set(1.0);
  try {
    vertex::ScalingAlgorithm<Sched>(&e.scheduler).Execute();
    FAIL() << "no exception";
  } catch (const kernel::KernelException& caught) {
    EXPECT_STREQ(caught.what(),
                 "KYTVertex-Exception : Kernel is empty\nKYTKernel-Exception : An error occurred in the algorithm");
  }
  // The failed run leaves the flag clear, so the next run still does the initialisation.
  EXPECT_FALSE(e.master.versionedKernelInitialized);

  // The unit cube: R = √2 and a resolution of 1e-6 give the range 2^22 and the factor 2^20.
  for (int i = 0; i < 8; ++i) AddVertex(e.master, i & 1, (i >> 1) & 1, (i >> 2) & 1, kernel::kKindSurface);
  vertex::ScalingAlgorithm<Sched>(&e.scheduler).Execute();
  EXPECT_TRUE(e.master.versionedKernelInitialized);
  for (const double factor : e.master.mesh.normFactor) EXPECT_EQ(factor, 1048576.0);
  // 0.1 becomes 104857.6. Multiplying by a power of two changes only the exponent of the double,
  // so an exact comparison works here.
  EXPECT_EQ(e.master.mesh.options.volumeMinSize, 0.1 * 1048576.0);
  // Once the flag is set, a second run leaves the parameters alone.
  vertex::ScalingAlgorithm<Sched>(&e.scheduler).Execute();
  // Three runs, one line: the first failed without writing it, the second wrote it and the third
  // found the flag set.
  EXPECT_EQ(e.log.Count("pid - 1 : Initializing versionned kernel : 5"), 1);
}

}  // namespace
}  // namespace kyt::test
