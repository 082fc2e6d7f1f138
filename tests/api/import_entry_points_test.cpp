// The helper's import and lookup entry points on a real mesher: positions per kind, the
// catch clauses of the imports, the persistent-tag lookups and their messages, the
// lookups that catch nothing, a mesher without helper block, and one run over all three
// kinds of input.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "bridge/bridge.hpp"
#include "foundation/errors/exceptions.hpp"
#include "host/gamma/gamma_mesh.h"
#include "host/geometry/builders.h"
#include "host/geometry/geometry.h"
#include "host/mesh/mesh.h"
#include "host/polyhedral/poly_builders.h"
#include "support/mesh_validator.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;

// A host mesh whose first query throws what the test asks for.
class ThrowingMesh : public QORIMshMesh {
 public:
  explicit ThrowingMesh(std::function<void()> raise) : raise_(std::move(raise)) {}
  QORMshVerticesContainer* NewVerticesContainer() const override {
    raise_();
    return nullptr;
  }
  QORMshElementsContainer* NewElementsContainer() const override {
    raise_();
    return nullptr;
  }

 private:
  std::function<void()> raise_;
};

class ImportEntryPointsTest : public ::testing::Test {
 protected:
  ImportEntryPointsTest() {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    host.Clear();
  }
  kernel::Bridge& Kernel() { return BlockOf(*mesher)->Master(); }
  Core::helper& Helper() { return *api::MesherAccess::OwnHelper(*mesher); }
  QORBody* Box(double offset) {
    const double lo[3] = {offset, 0, 0}, hi[3] = {offset + 1, 1, 1};
    return QORGeoBuilders::MakeBox(factory, lo, hi);
  }
  // The text of the KYTCoreException that `f` throws, or what happened instead.
  static std::string CoreFailure(const std::function<void()>& f) {
    try {
      f();
    } catch (const KYTCoreException& e) {
      return e.what();
    } catch (...) {
      return "another exception";
    }
    return "no exception";
  }

  std::unique_ptr<Core> mesher;
  HostMessages host;
  QORGeoFactory factory;
};

TEST_F(ImportEntryPointsTest, PositionsCountPerKindOfInput) {
  EXPECT_EQ(Helper().ImportBody(*Box(0)), 1u);
  EXPECT_EQ(Helper().ImportBody(*Box(2)), 2u);
  QORMshMesh* cube = ReadGammaMesh(std::string(KYT_DATA_DIR) + "/gamma/two_domain_cube.mesh");
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(Helper().ImportMesh(*cube), 1u);
  EXPECT_EQ(Helper().GetIndex(static_cast<QORIMshMesh*>(cube)), 1u);
  QORPolyBody* poly = QORPolyBuilders::MakeCube();
  EXPECT_EQ(Helper().ImportPolyBody(*poly), 1u);
  EXPECT_EQ(Helper().GetNumberOfImportedBodies(), 2u);
  for (const std::string& d : host.Descriptions()) EXPECT_EQ(d.find("import the"), std::string::npos) << d;
  cube->Release();
  poly->Release();
}

TEST_F(ImportEntryPointsTest, ABodyImportedTwiceIsRefused) {
  QORBody* box = Box(0);
  ASSERT_EQ(Helper().ImportBody(*box), 1u);
  EXPECT_EQ(CoreFailure([&] { Helper().ImportBody(*box); }), "KYTCore-Exception : Could not import QORBody");
  EXPECT_TRUE(host.Has(Master("A KYT Exception has been thrown while importing the QORBody\n"
                              "KYTKernelBridge-Exception : Body already imported")))
      << ::testing::PrintToString(host.Descriptions());
  const std::vector<HostMessage> messages = host.Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().code, 1);
  EXPECT_EQ(messages.back().severity, 2);
  EXPECT_EQ(Helper().GetNumberOfImportedBodies(), 1u);
}

TEST_F(ImportEntryPointsTest, EachCatchClauseSendsItsMessageAndThrowsTheKindsFailure) {
  struct Row {
    const char* name;
    std::function<void()> raise;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"core", [] { throw KYTCoreException("stop"); },
       "A KYT API Exception has been thrown while importing the QORIMshMesh\nKYTCore-Exception : stop"},
      {"library", [] { throw kernel::ImportException("bad data"); },
       "A KYT Exception has been thrown while importing the QORIMshMesh\nKYTKernelImport-Exception : bad data"},
      {"memory", [] { throw std::bad_alloc(); }, "Not enough memory to import the QORIMshMesh"},
      {"standard", [] { throw std::runtime_error("host failure"); },
       "An unknown exception has been throw while importing the QORIMshMesh\nhost failure"},
      {"int", [] { throw 7; }, "An unknwon error occurred while importing the QORIMshMesh"},
  };
  std::vector<std::unique_ptr<ThrowingMesh>> meshes;  // alive to the end: one address each
  for (const Row& r : rows) {
    host.Clear();
    ThrowingMesh& mesh = *meshes.emplace_back(std::make_unique<ThrowingMesh>(r.raise));
    EXPECT_EQ(CoreFailure([&] { Helper().ImportMesh(mesh); }), "KYTCore-Exception : Could not import QORIMshMesh")
        << r.name;
    const std::vector<HostMessage> messages = host.Messages();
    const auto it = std::find_if(messages.begin(), messages.end(),
                                 [&](const HostMessage& m) { return m.description == Master(r.message); });
    ASSERT_NE(it, messages.end()) << r.name << ": " << ::testing::PrintToString(host.Descriptions());
    EXPECT_EQ(it->code, 1) << r.name;
    EXPECT_EQ(it->severity, 2) << r.name;
  }
}

TEST_F(ImportEntryPointsTest, PersistentTagLookupsFindImportedEntitiesOrAnswerNull) {
  QORBody* box = Box(0);
  ASSERT_EQ(Helper().ImportBody(*box), 1u);
  const unsigned index = Helper().GetIndex(&factory);
  ASSERT_EQ(index, 1u);
  EXPECT_EQ(Helper().FindQORBody(index, box->GetPersistentTag()), box);
  const kernel::CadRegistry& cad = Kernel().cad;
  ASSERT_FALSE(cad.tagFaces.empty());
  ASSERT_FALSE(cad.tagEdges.empty());
  ASSERT_FALSE(cad.tagVolumes.empty());
  const auto& [faceTag, face] = *cad.tagFaces.begin();
  const auto& [edgeTag, edge] = *cad.tagEdges.begin();
  const auto& [volumeTag, volume] = *cad.tagVolumes.begin();
  EXPECT_EQ(Helper().FindQORFace(index, faceTag), face);
  EXPECT_EQ(Helper().FindQOREdge(index, edgeTag), edge);
  EXPECT_EQ(Helper().FindQORVolume(index, volumeTag), volume);
  EXPECT_TRUE(host.Messages().empty());

  struct Row {
    std::function<const void*()> find;
    std::string message;
  };
  const std::vector<Row> rows = {
      {[&] { return Helper().FindQORBody(2, box->GetPersistentTag()); },
       "An error occurred while finding persistentTag of QORBody : "
       "KYTKernelBridge-Exception : <bodyPersistentTag, factoryIndex> not found"},
      {[&] { return Helper().FindQOREdge(2, edgeTag); },
       "An error occurred while finding persistentTag of QOREdge : "
       "KYTKernelBridge-Exception : <edgePersistentTag, factoryIndex> not found"},
      {[&] { return Helper().FindQORFace(2, faceTag); },
       "An error occurred while finding persistentTag of QORFace : "
       "KYTKernelBridge-Exception : <facePersistentTag, factoryIndex> not found"},
      {[&] { return Helper().FindQORVolume(2, volumeTag); },
       "An error occurred while finding persistentTag of QORVolume : "
       "KYTKernelBridge-Exception : <volumePersistentTag, factoryIndex> not found"},
  };
  for (const Row& r : rows) {
    host.Clear();
    EXPECT_EQ(r.find(), nullptr) << r.message;
    EXPECT_EQ(host.Descriptions(), std::vector<std::string>{Master(r.message)});
  }
}

TEST_F(ImportEntryPointsTest, LookupsThatCatchNothingLetTheBridgeFailurePass) {
  const auto what = [](const std::function<void()>& f) -> std::string {
    try {
      f();
    } catch (const kernel::BridgeException& e) {
      return e.what();
    } catch (const std::out_of_range&) {
      return "out of range";
    }
    return "no exception";
  };
  QORGeoFactory other;
  ThrowingMesh mesh([] {});
  EXPECT_EQ(what([&] { Helper().GetIndex(&other); }), "KYTKernelBridge-Exception : factory was not imported");
  EXPECT_EQ(what([&] { Helper().GetIndex(static_cast<QORIMshMesh*>(&mesh)); }),
            "KYTKernelBridge-Exception : QORIMshMesh was not found");
  EXPECT_EQ(what([&] { Helper().GetImportedBody(0); }), "out of range");
  EXPECT_TRUE(host.Messages().empty());
}

TEST(ImportEntryPointsBeforeInitTest, AFailingLookupStillReachesTheHost) {
  ClearOverrideEnvironment();
  Core mesher;
  HostMessages host;
  host.Install(mesher);
  Core::helper helper(mesher);
  EXPECT_EQ(helper.FindQORBody(1, 1), nullptr);
  EXPECT_EQ(helper.FindQORFace(1, 1), nullptr);
  const std::vector<std::string> messages = host.Descriptions();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("An error occurred while finding persistentTag of QORBody : "), std::string::npos);
  EXPECT_NE(messages[1].find("An error occurred while finding persistentTag of QORFace : "), std::string::npos);
}

TEST(ImportEntryPointsWithoutBlockTest, ImportsThrowAndLookupsAnswerNull) {
  const ChildResult r = RunInChild({{"QORMshKYTCoreForceKernelVersion", "abc"}}, "", [](std::ostream& out) {
    Core mesher;
    Core::helper h(mesher);
    out << "block " << (BlockOf(mesher) == nullptr ? "none" : "present") << '\n';
    const auto row = [&](const char* name, const std::function<std::string()>& call) {
      out << name << " = " << OutcomeOf(call) << '\n';
    };
    const auto ptr = [](const void* p) { return std::string(p == nullptr ? "null" : "pointer"); };
    QORGeoFactory factory;
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    QORBody* box = QORGeoBuilders::MakeBox(factory, lo, hi);
    QORPolyBody* poly = QORPolyBuilders::MakeCube();
    ThrowingMesh mesh([] {});
    row("ImportBody", [&] { return std::to_string(h.ImportBody(*box)); });
    row("ImportMesh", [&] { return std::to_string(h.ImportMesh(mesh)); });
    row("ImportPolyBody", [&] { return std::to_string(h.ImportPolyBody(*poly)); });
    row("GetIndex", [&] { return std::to_string(h.GetIndex(&factory)); });
    row("FindQORBody", [&] { return ptr(h.FindQORBody(1, 1)); });
    row("FindQOREdge", [&] { return ptr(h.FindQOREdge(1, 1)); });
    row("FindQORFace", [&] { return ptr(h.FindQORFace(1, 1)); });
    row("FindQORVolume", [&] { return ptr(h.FindQORVolume(1, 1)); });
    poly->Release();
  });
  const std::string notInitialized = "throws KYTCore-Exception : QORIMshKYTCore is not initialized";
  EXPECT_EQ(r.exitCode, 0) << r.errorText;
  EXPECT_EQ(r.report, "block none\nImportBody = " + notInitialized + "\nImportMesh = " + notInitialized +
                          "\nImportPolyBody = " + notInitialized + "\nGetIndex = " + notInitialized +
                          "\nFindQORBody = null\nFindQOREdge = null\nFindQORFace = null\nFindQORVolume = null\n");
}

TEST_F(ImportEntryPointsTest, OneRunOverABoxAMeshAndAPolyhedralBody) {
  mesher->SetMaxNumberOfProcesses(2);
  mesher->SetNumericalResolution(1e-6);
  mesher->SetVolumeMinSize(0.2);
  mesher->SetVolumeMaxSize(0.5);
  // The polyhedral cube's corners coincide with the mesh's: the insertion merges them.
  mesher->SetResilientInsertion(true);
  QORBody* box = Box(3);
  ASSERT_EQ(Helper().ImportBody(*box), 1u);
  QORMshMesh* cube = ReadGammaMesh(std::string(KYT_DATA_DIR) + "/gamma/two_domain_cube.mesh");
  ASSERT_NE(cube, nullptr);
  ASSERT_EQ(Helper().ImportMesh(*cube), 1u);
  QORPolyBody* poly = QORPolyBuilders::MakeCube();
  ASSERT_EQ(Helper().ImportPolyBody(*poly), 1u);
  EXPECT_EQ(Helper().FindQORBody(Helper().GetIndex(&factory), box->GetPersistentTag()), box);

  const QORMshStatus status = Helper().CreateMesh([&] {
    Helper().DispatchCADAlgorithms();
    Helper().DispatchVertexAlgorithms();
    Helper().DispatchSurfaceAlgorithms();
    Helper().DispatchVolumeAlgorithms();
  });
  std::string errors;
  for (const HostMessage& m : host.Messages()) {
    if (m.severity == 2) errors += m.description + "\n";
  }
  EXPECT_EQ(status, QOR_S_OK) << errors;
  // The three surfaces overlap: the plain recovery leaves entities missing, and with
  // ResilientInsertion the finalisation of the unrecovered domains closes the recovery.
  EXPECT_TRUE(host.Mentions(" wraps and created ")) << "the finalisation ran";
  EXPECT_MESH_VALID(Kernel());
  for (const char* step : {"Cad-CreateHPNMesh", "Vertex-InitializeTopology", "Vertex-Insertion", "Volume-Import"}) {
    EXPECT_TRUE(host.Has(Master(std::string("Populating KYT workflow with ") + step))) << step;
  }
  cube->Release();
  poly->Release();
}

}  // namespace
}  // namespace kyt::test
