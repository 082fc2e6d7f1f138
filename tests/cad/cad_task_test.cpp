// The CAD step's algorithm: its main-kernel task runs the three surface-meshing
// operations in order and stops at the first failure, nothing runs on a worker, and the
// debug export of the imported bodies.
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
#include "foundation/storage/mesh_storage.hpp"
#include "host/geometry/builders.h"
#include "host/geometry/geometry.h"
#include "host/tarnvelt/brimsol_query.h"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "cad_fixture.hpp"

namespace kyt::cad {
namespace {

using kernel::Kernel;
using kernel::KernelException;
using kernel::MeshStore;
namespace KernelMesh = kernel::KernelMesh;
using cadtest::CapturedScheduler;
using cadtest::Sched;

// None is the default of the recording algorithm and matches no operation, so nothing throws.
enum class Step { None, Session, Compute, Extract };

// Test operations standing in for the surface mesher: each records its call and the
// kernels it was given, and the chosen one throws.
class RecordingCadMesh : public CreateHPNMesh<Sched> {
 public:
  // The outOfMemory flag has an effect only together with a failing step; it selects which
  // exception that step throws.
  RecordingCadMesh(Sched* s, Step failing = Step::None, bool outOfMemory = false)
      : CreateHPNMesh<Sched>(s), failing_(failing), outOfMemory_(outOfMemory) {}

  void CreateSessionAndSizemap(Kernel& k, Kernel& running) override { Record(Step::Session, "session", k, running); }
  void ComputeSurfaceMesh(Kernel& k, Kernel& running) override { Record(Step::Compute, "compute", k, running); }
  void ExtractSurfaceMesh(Kernel& k, Kernel& running) override { Record(Step::Extract, "extract", k, running); }

  std::vector<std::string> calls;
  // Pairs of the kernel worked on and the running kernel, kept as plain addresses for identity
  // checks. The scheduler must outlive their use.
  std::vector<std::pair<Kernel*, Kernel*>> kernels;

 private:
  // The call is noted before the throw, so a failing operation is the last entry of calls rather
  // than missing from it.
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
  // Declared after the scheduler, the algorithm is destroyed before it. The other tests here keep
  // the same order.
  RecordingCadMesh algorithm(&s.scheduler);
  EXPECT_STREQ(algorithm.GetName(), "Cad-CreateHPNMesh");
  algorithm.Execute();
  EXPECT_EQ(algorithm.calls, (std::vector<std::string>{"session", "compute", "extract"}));
  // Held as a base pointer so that it compares directly with the recorded Kernel addresses.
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
  // A new scheduler for each case keeps a failure in one from affecting the next. The inner block
  // also ends the first algorithm before a second one is made on the same scheduler.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calls.back());
    CapturedScheduler s;
    {
      RecordingCadMesh algorithm(&s.scheduler, c.failing);
      try {
        algorithm.Execute();
        // ADD_FAILURE does not throw, so it cannot land in the handler below; the check of the
        // calls still runs.
        ADD_FAILURE() << "expected a failure";
      } catch (const KernelException& e) {
        // The operation's own text comes first and the algorithm adds its line after it. For
        // Compute the first line is "KYTCad-Exception : compute failed".
        EXPECT_EQ(std::string(e.what()), "KYTCad-Exception : " + c.calls.back() +
                                             " failed\nKYTKernel-Exception : An error occurred in the algorithm");
      }
      EXPECT_EQ(algorithm.calls, c.calls);
    }
    // Memory exhaustion reaches the caller as it is.
    RecordingCadMesh algorithm(&s.scheduler, c.failing, true);
    // No KernelException is wrapped around this one, so a caller can still tell exhausted memory
    // from a failed operation.
    EXPECT_THROW(algorithm.Execute(), std::bad_alloc);
    EXPECT_EQ(algorithm.calls, c.calls);
  }
}

TEST(CadTaskTest, NothingRunsOnAWorkerProcess) {
  CapturedScheduler s;
  test::ScratchDirectory dir("cad_worker");
  // Even in debug mode: the body export would read the main kernel from another thread.
  s.Main().params.debug.Set(true);
  // With a prefix set, an export that did run would have a place to write, and the empty directory
  // below would show it.
  s.Main().params.debugPrefix.Set(dir.Prefix("run"));
  RecordingCadMesh algorithm(&s.scheduler);
  std::thread worker([&] {
    // The number is set inside the thread body and before Execute, so the algorithm sees a process
    // other than the main one. An exception leaving this body would end the whole test program.
    threads::Driver<kernel::DefaultKernelTraits>::ThisProcess() = 2;
    algorithm.Execute();
  });
  // The join comes before the reads below: calls and the directory must not be looked at while the
  // worker may still write to them.
  worker.join();
  EXPECT_TRUE(algorithm.calls.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The saved container, line by line.
std::vector<std::string> SavedLines(const std::string& file) { return test::ReadLines(file); }

// The persistent tags of the bodies of a container, in its order.
std::vector<unsigned> BodyTags(const QORGeoFactory& factory) {
  std::vector<unsigned> tags;
  // Passing null starts the walk, and passing the last object continues it until null comes back.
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
  // One box gives a body with one domain, while MakeTwoBoxes gives a single body with two. That
  // difference identifies the bodies after loading.
  QORBody* first = QORGeoBuilders::MakeBox(models, lo, hi);
  QORBody* second = QORGeoBuilders::MakeTwoBoxes(models);
  main.cad.bodies = {first, second};

  RecordingCadMesh algorithm(&s.scheduler);
  algorithm.Execute();
  // The export does not replace the normal work: the three operations still run after it.
  EXPECT_EQ(algorithm.calls.size(), 3u);
  const std::string file = dir.Prefix("run") + "_imported_bodies.NVDN";
  EXPECT_TRUE(s.Logged("Exporting bodies : " + file));
  // Streaming a const void pointer prints the address, which is how the messages name a body. The
  // second body is looked for, so a loop that stopped after the first would be noticed.
  std::ostringstream address;
  address << static_cast<const void*>(second);
  EXPECT_TRUE(s.Logged("Adding QORBody " + address.str() + " into common factory"));
  EXPECT_TRUE(s.Logged("Running datumiser on body " + address.str()));

  // The file holds both bodies again, with their persistent tags and their cells.
  std::ifstream in(file, std::ios::binary);
  QORGeoFactory* loaded = QORLoadVDNContainer(in);
  // Equal tags in equal order show that the bodies were saved in the order of the kernel's list.
  EXPECT_EQ(BodyTags(*loaded), (std::vector<unsigned>{first->GetPersistentTag(), second->GetPersistentTag()}));
  // Both bodies come from one factory, so the totals agree only if the export neither drops nor
  // duplicates an object.
  EXPECT_EQ(loaded->GetNbObjects(), models.GetNbObjects());
  std::vector<std::size_t> domains;
  for (QORObject* o = loaded->Next(nullptr, 1); o != nullptr; o = loaded->Next(o, 1)) {
    // The type test guards the cast: the walk also meets objects that are not bodies.
    if (o->IsA(0x8000004)) domains.push_back(static_cast<QORBody*>(o)->GetAllDomains().size());
  }
  EXPECT_EQ(domains, (std::vector<std::size_t>{1, 2}));
  // The loaded factory is released by hand, after the last use of its objects; models is a local
  // and needs no such call.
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
    // Searching with rfind at position 0 is a starts-with test, so whatever follows this text in
    // the message is left open.
    EXPECT_EQ(std::string(e.what()).rfind("KYTKernel-Exception : No default for debug prefix", 0), 0u) << e.what();
  }
  // The export comes before the first operation, so its failure leaves the list empty.
  EXPECT_TRUE(algorithm.calls.empty());
}

TEST(BodyExportTest, ModelerFailuresBecomeKernelExceptions) {
  CapturedScheduler s;
  test::ScratchDirectory dir("cad_bodies");
  QORGeoFactory models;
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  QORBody* body = QORGeoBuilders::MakeBox(models, lo, hi);
  // The null entry comes second, so the failure strikes when a good body has already been handled.
  s.Main().cad.bodies = {body, nullptr};
  const std::string file = dir.Prefix("bodies.NVDN");
  try {
    AddBodiesToCommonFactory(s.Main(), file);
    ADD_FAILURE() << "expected a failure";
  } catch (const KernelException& e) {
    // The function is called directly here, not through Execute, so the message lacks the
    // algorithm's added line.
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : datumiser without a body");
  }
  // Nothing is written until every body has been processed, so one bad entry leaves no partial
  // file.
  EXPECT_FALSE(std::filesystem::exists(file));

  s.Main().cad.bodies = {body};
  try {
    // The subdirectory "none" is never created, so the body is processed and only the save fails.
    AddBodiesToCommonFactory(s.Main(), dir.Prefix("none/bodies.NVDN"));
    ADD_FAILURE() << "expected a failure";
  } catch (const KernelException& e) {
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : cannot save VDN factory");
  }
  // No body at all still makes a container file.
  s.Main().cad.bodies.clear();
  // The same path as in the first attempt, which left no file there, so the lines read below come
  // from this call.
  AddBodiesToCommonFactory(s.Main(), file);
  EXPECT_EQ(SavedLines(file),
            (std::vector<std::string>{"NVDN container 1", "Tolerance 0.001", "Objects 0", "Fields", "End"}));
}

}  // namespace
}  // namespace kyt::cad
