// The helper's mesh exports on a real mesher: resolution and its failures, the object each
// overload builds, the element-generation rate, and the debug dumps (each case in a child
// process, since the dump counters are shared by the whole process).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ListVOfQORMshTag.h"
#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "bridge/host_release.hpp"
#include "cad/output/mesh_export.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "host/geometry/builders.h"
#include "host/mesh/mesh.h"
#include "host/polyhedral/poly_body.h"
#include "host/polyhedral/poly_builders.h"
#include "host/system/collections.h"
#include "support/message_capture.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using kernel::Released;
using VI = QORMshVertexIndex;
using EI = QORMshElementIndex;

// The two prefixes separate kinds of failure. In the cases below this one goes with null
// arguments, including a null face inside a list, while kKyt goes with lookups and settings that
// fail in the kernel or its bridge.
const std::string kApi = "A KYT API Exception has been thrown while exporting mesh\n";
const std::string kKyt = "A KYT Exception has been thrown while exporting mesh\n";

// The first cell of dimension `dimension` below `cell` through the bounding cells.
QORCell* FirstCellBelow(QORCell* cell, int dimension) {
  // The start cell itself counts, so a call with a cell that already has the wanted dimension
  // returns it unchanged.
  if (cell->GetDimension() == dimension) return cell;
  for (const QOROrientedCell& c : cell->GetBoundingCells()) {
    // The search is depth first: the first hit is passed straight up through the recursion, and a
    // branch without one lets the loop go on to the next bounding cell.
    if (QORCell* found = FirstCellBelow(c.cell, dimension)) return found;
  }
  return nullptr;
}

// A mesh of one tetrahedron's corners with a triangle (tag 5) and an edge, and one
// topological domain, face, edge and vertex, each untagged so that each has a kernel
// record of its own under its handle.
Released<QORMshMesh> NewTopologicalMesh() {
  // The Released holder owns the mesh from the start and hands it on through the return value.
  Released<QORMshMesh> m(new QORMshMesh());
  const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 4; ++i) m->AddVertex(VI(i + 1), p[i][0], p[i][1], p[i][2]);
  // Tag 5 is what the tag export looks for later: its list {5} selects this triangle.
  m->AddElement(EI(1), 3, 5, {1, 2, 3});
  m->AddElement(EI(2), 1, 0, {1, 2});
  m->AddTopoDomain(QORMshTopoDomainIndex(1), 0);
  // Element 1 serves twice, once in the domain and once in the face below, while the topological
  // edge refers to element 2.
  m->AddDomainElement(QORMshTopoDomainIndex(1), EI(1), QORMshElement::kAsStored);
  m->AddTopoFace(QORMshTopoFaceIndex(1), 0);
  m->AddFaceElement(QORMshTopoFaceIndex(1), EI(1), QORMshElement::kAsStored);
  m->AddTopoEdge(QORMshTopoEdgeIndex(1), 0);
  m->AddEdgeElement(QORMshTopoEdgeIndex(1), EI(2), 0);
  m->AddTopoVertex(QORMshTopoVertexIndex(1), 0);
  m->AddTopoVertexVertex(QORMshTopoVertexIndex(1), VI(1));
  return m;
}

// An initialised mesher with the topological mesh, a second mesh of vertices only, a
// polyhedral cube and a CAD box imported.
class ExportFixture {
 public:
  // `clearEnvironment` false keeps the override variables the process has.
  explicit ExportFixture(bool clearEnvironment = true) : mesh(NewTopologicalMesh()), other(new QORMshMesh()) {
    // Comes before the mesher is made, so neither its construction nor Init can pick up an
    // override. The test that forces debug mode through the environment passes false, since
    // clearing would remove the very variable it sets.
    if (clearEnvironment) ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    // This mesh gets a vertex but no topology, so asking it for domain 1 must fail even though the
    // first mesh has a domain with that index.
    other->AddVertex(VI(1), 0, 0, 0);
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    box = QORGeoBuilders::MakeBox(factory, lo, hi);
    // Built like the box but never imported: it supplies an edge that is valid in itself and
    // unknown to the mesher.
    stray = QORGeoBuilders::MakeBox(strayFactory, lo, hi);
    // The returned numbers count separately for each kind of input: the second mesh gets 2, while
    // the cube and the box each get 1.
    EXPECT_EQ(Core::helper::ImportMeshWork(Master(), mesh.get()), 1);
    EXPECT_EQ(Core::helper::ImportMeshWork(Master(), other.get()), 2);
    EXPECT_EQ(Core::helper::ImportPolyBodyWork(Master(), cube), 1);
    EXPECT_EQ(Core::helper::ImportBodyWork(Master(), box), 1);
    host.Clear();
  }
  ~ExportFixture() {
    // The mesher goes first, while the cube and the host are still alive. Without the explicit
    // reset, host would be destroyed before it, because members die in reverse order of
    // declaration and host is declared last.
    mesher.reset();
    cube->Release();
  }

  kernel::Bridge& Master() { return BlockOf(*mesher)->Master(); }
  Core::helper& H() { return *api::MesherAccess::OwnHelper(*mesher); }
  // The map is ordered by pointer, so which entity comes first depends on addresses; tests must
  // ask for its handle instead of assuming one. The map must not be empty.
  template <class Entity>
  Entity* FirstOf(const std::map<Entity*, kernel::Handle<int>>& handles) {
    return handles.begin()->first;
  }
  // A registered implicit domain, as a constraint makes it, with the kernel record that a
  // run's domain import would give it.
  int RegisterImplicitDomain(kernel::Handle<int> handle) {
    // The call receives the address of the local copy's id, and that same id is returned so that
    // the caller can look up the new record later.
    kernel::TopoModel::NewImplicitTopoDomain(Master(), &handle.id, false, false, false);
    return handle.id;
  }

  Released<QORMshMesh> mesh;
  Released<QORMshMesh> other;
  // A raw pointer, unlike the meshes above, so the destructor has to release it by hand.
  QORPolyBody* cube = QORPolyBuilders::MakeCube();
  QORGeoFactory factory;
  QORGeoFactory strayFactory;
  QORBody* box = nullptr;
  QORBody* stray = nullptr;
  std::unique_ptr<Core> mesher;
  HostMessages host;
};

// The default constructor of the fixture runs for each test, so each one starts with cleared
// overrides, a new mesher and fresh imports.
class ExportTest : public ::testing::Test, public ExportFixture {};

TEST_F(ExportTest, FailuresSendOneMessageAndGiveNull) {
  short orientation = 0;
  // Starts from the first cell of the box's first domain and walks down to dimension 1, where the
  // cell is an edge. The assertion below also covers a search that found nothing, since
  // dynamic_cast of null gives null.
  QOREdge* strayEdge = dynamic_cast<QOREdge*>(FirstCellBelow(stray->GetAllDomains()[0]->GetCell(1, orientation), 1));
  ASSERT_NE(strayEdge, nullptr);
  const Released<QORMshMesh> strayMesh(new QORMshMesh());
  // This face is imported and valid, so the cases that use it can fail only because of the side
  // list or the unregistered domain.
  QORFace* face = FirstOf(Master().cad.faceHandles);
  QORListPtrQORFace faces;
  faces.Append(face);
  QORRawCollint noSides;
  QORRawCollint oneSide;
  oneSide.Append(1);
  QORListPtrQORFace withNull;
  withNull.Append(nullptr);
  // Remembered so that the end of the test can show that the failed list exports left no implicit
  // domain behind.
  const std::size_t implicitDomains = Master().faceDomains.size();
  // Each case holds a callable instead of a result, so the export runs inside the loop, after the
  // host has been cleared, and its message cannot mix with another's.
  const struct {
    const char* name;
    std::function<QORIMshMesh*()> call;
    std::string message;  // empty: no message at all
  } cases[] = {
      {"null edge", [&] { return H().Export(static_cast<QOREdge*>(nullptr)); },
       kApi + "KYTCore-Exception : QOREdge is empty"},
      {"edge never imported", [&] { return H().Export(strayEdge); },
       kKyt + "KYTKernelBridge-Exception : QOREdge not imported"},
      {"imported mesh only checked", [&] { return H().Export(mesh.get()); }, ""},
      {"mesh never imported", [&] { return H().Export(strayMesh.get()); },
       kKyt + "KYTKernelBridge-Exception : Mesh not imported"},
      {"null mesh", [&] { return H().Export(static_cast<QORIMshMesh*>(nullptr), QORMshTopoEdgeIndex(1)); },
       kApi + "KYTCore-Exception : QORIMshMesh is empty"},
      {"domain index of another mesh", [&] { return H().Export(other.get(), QORMshTopoDomainIndex(1)); },
       kKyt + "KYTKernelBridge-Exception : DomainIndex not imported"},
      {"face index never imported", [&] { return H().Export(mesh.get(), QORMshTopoFaceIndex(2)); },
       kKyt + "KYTKernelBridge-Exception : QORMshTopoFaceIndex not imported"},
      {"imported body only checked", [&] { return H().Export(box); }, ""},
      {"null volume", [&] { return H().Export(static_cast<QORVolume*>(nullptr)); },
       kApi + "KYTCore-Exception : QORVolume is empty"},
      {"shorter side list", [&] { return H().Export(faces, noSides); },
       kKyt + "KYTKernel-Exception : QORFace and side sizes mismatch"},
      {"no registered domain", [&] { return H().Export(faces, oneSide); },
       kKyt + "KYTKernel-Exception : Implicit domain not found"},
      {"null face in the list", [&] { return H().Export(withNull, oneSide); },
       kApi + "KYTCore-Exception : Invalid QORFace"},
  };
  for (const auto& c : cases) {
    host.Clear();
    // Null is expected in each case, also for the imported mesh and body, whose exports only check
    // the input. There the absence of a message is what tells success from failure.
    EXPECT_EQ(c.call(), nullptr) << c.name;
    const std::vector<std::string> sent = host.Descriptions();
    if (c.message.empty()) {
      EXPECT_TRUE(sent.empty()) << c.name;
    } else {
      // An assertion, not an expectation, because the lines after it read the first message and
      // would index an empty list.
      ASSERT_EQ(sent.size(), 1u) << c.name;
      // The qualified name is needed: inside the fixture, plain Master means the member that
      // returns the bridge, which hides the function that builds the expected text.
      EXPECT_EQ(sent[0], kyt::test::Master(c.message)) << c.name;
      EXPECT_EQ(host.Messages()[0].code, 1) << c.name;
      EXPECT_EQ(host.Messages()[0].severity, 2) << c.name;
    }
  }
  // Had a failed lookup created a domain on the way, the count would have grown.
  EXPECT_EQ(Master().faceDomains.size(), implicitDomains);
}

TEST_F(ExportTest, EachOverloadBuildsItsObjectResolvedToTheRecordOfItsInput) {
  kernel::Bridge& b = Master();
  // The first entry can be taken here because the topological mesh has one domain, face, edge and
  // vertex and the second mesh has none.
  const int meshDomain = b.meshRegistry.domainHandles.begin()->second.id;
  const int meshFace = b.meshRegistry.topoFaceHandles.begin()->second.id;
  const int meshEdge = b.meshRegistry.topoEdgeHandles.begin()->second.id;
  const int meshVertex = b.meshRegistry.topoVertexHandles.begin()->second.id;
  QOREdge* edge = FirstOf(b.cad.edgeHandles);
  QORFace* face = FirstOf(b.cad.faceHandles);
  QORVertex* vertex = FirstOf(b.cad.vertexHandles);
  QORVolume* volume = FirstOf(b.cad.volumeHandles);
  QORPolyFace* polyFace = FirstOf(b.poly.polyFaceHandles);

  QORListPtrQORFace faces;
  faces.Append(face);
  QORListPtrQORPolyFace polyFaces;
  polyFaces.Append(polyFace);
  QORRawCollint sides;
  // 1 + 65536 is 65537, or 0x10001, whose low 16 bits are 1. The export therefore has to find the
  // domain registered below for side 1.
  sides.Append(1 + 65536);  // only the low 16 bits count
  // Registration must come before the export of the same faces and sides. The failure test shows
  // the other outcome, where the lookup ends with the implicit domain not found.
  const int faceDomain = RegisterImplicitDomain(Core::helper::ResolveFaces(b, {face}, {1}, true));
  const int polyDomain = RegisterImplicitDomain(Core::helper::ResolvePolyFaces(b, {polyFace}, {1}, true));
  QORListValQORMshTag tags;
  tags.Append(5);
  QORListValQORMshOrientation orientations;
  orientations.Append(QORMshElement::kAsStored);
  // Uses the same tag and orientation as the lists built above, since the export has to arrive at
  // this very domain.
  const int tagDomain = RegisterImplicitDomain(Core::helper::ResolveTags(b, {5}, {QORMshElement::kAsStored}, true));

  // The record each kind resolves to is the one whose original id is the input's handle.
  const auto domainOf = [&](int handle) { return kernel::TopoModel::DomainOfHandle(b, handle); };
  const auto faceOf = [&](int handle) { return kernel::TopoModel::TopoFaceOfHandle(b, handle); };
  const auto edgeOf = [&](int handle) { return kernel::TopoModel::TopoEdgeOfHandle(b, handle); };
  const auto vertexOf = [&](int handle) { return kernel::TopoModel::TopoVertexOfHandle(b, handle); };
  // Turns an exported object into a short text of its kind and number, so one comparison catches
  // both a wrong type and a wrong record. Null and types not listed come out as "null".
  const auto record = [](const QORIMshMesh* m) -> std::string {
    if (const auto* d = dynamic_cast<const kernel::MeshDomain*>(m)) return "domain " + std::to_string(d->GetDomain());
    if (const auto* f = dynamic_cast<const kernel::MeshFace*>(m)) return "face " + std::to_string(f->GetFace());
    if (const auto* e = dynamic_cast<const kernel::MeshEdge*>(m)) return "edge " + std::to_string(e->GetEdge());
    if (const auto* v = dynamic_cast<const kernel::MeshVertex*>(m)) return "vertex " + std::to_string(v->GetVertex());
    if (const auto* a = dynamic_cast<const kernel::MeshAll*>(m)) {
      // The three flags are printed as digits, followed by the face tag: Export(true, false,
      // false, 9u) gives "all 100 9", and the export without arguments gives "all 000 0".
      return "all " + std::to_string(a->IncludeImplicit()) + std::to_string(a->IncludeInfinite()) +
             std::to_string(a->Consolidate()) + " " + std::to_string(a->ImplicitFaceTag());
    }
    return "null";
  };
  const struct {
    const char* name;
    std::function<QORIMshMesh*()> call;
    // Also a callable, so the record number is looked up when the row is compared, after both of
    // its exports have run.
    std::function<std::string()> expected;
  } rows[] = {
      {"1 faces", [&] { return H().Export(faces, sides); }, [&] { return "domain " + std::to_string(domainOf(faceDomain)); }},
      {"2 polyhedral faces", [&] { return H().Export(polyFaces, sides); },
       [&] { return "domain " + std::to_string(domainOf(polyDomain)); }},
      {"3 tags", [&] { return H().Export(tags, orientations, false); },
       [&] { return "domain " + std::to_string(domainOf(tagDomain)); }},
      {"5 domain index", [&] { return H().Export(mesh.get(), QORMshTopoDomainIndex(1)); },
       [&] { return "domain " + std::to_string(domainOf(meshDomain)); }},
      {"6 edge index", [&] { return H().Export(mesh.get(), QORMshTopoEdgeIndex(1)); },
       [&] { return "edge " + std::to_string(edgeOf(meshEdge)); }},
      {"7 face index", [&] { return H().Export(mesh.get(), QORMshTopoFaceIndex(1)); },
       [&] { return "face " + std::to_string(faceOf(meshFace)); }},
      {"8 vertex index", [&] { return H().Export(mesh.get(), QORMshTopoVertexIndex(1)); },
       [&] { return "vertex " + std::to_string(vertexOf(meshVertex)); }},
      {"10 edge", [&] { return H().Export(edge); },
       [&] { return "edge " + std::to_string(edgeOf(b.cad.HandleOfEdge(edge).id)); }},
      {"11 face", [&] { return H().Export(face); },
       [&] { return "face " + std::to_string(faceOf(b.cad.HandleOfFace(face).id)); }},
      {"12 vertex", [&] { return H().Export(vertex); },
       [&] { return "vertex " + std::to_string(vertexOf(b.cad.HandleOfVertex(vertex).id)); }},
      {"13 volume", [&] { return H().Export(volume); },
       [&] { return "domain " + std::to_string(domainOf(b.cad.HandleOfVolume(volume).id)); }},
      {"14 whole model", [&] { return H().Export(); }, [] { return std::string("all 000 0"); }},
      {"15 whole model", [&] { return H().Export(true, false, false, 9u); }, [] { return std::string("all 100 9"); }},
  };
  // Each export is made twice. The pointers must differ, which shows that an export builds a new
  // object per call, while both objects must resolve to the same record.
  for (const auto& row : rows) {
    const Released<QORIMshMesh> first(row.call());
    const Released<QORIMshMesh> second(row.call());
    ASSERT_NE(first, nullptr) << row.name << ": " << testing::PrintToString(host.Descriptions());
    ASSERT_NE(second, nullptr) << row.name;
    EXPECT_NE(first.get(), second.get()) << row.name;
    EXPECT_EQ(record(first.get()), row.expected()) << row.name;
    EXPECT_EQ(record(second.get()), row.expected()) << row.name;
  }
  // Each resolved record is a record of its own: the table compares distinct records.
  EXPECT_NE(domainOf(faceDomain), domainOf(tagDomain));

  // A face object given an edge's handle.
  try {
    // The edge's handle is registered, so the number itself is known to the bridge; what is
    // missing is a topological face under it, and the constructor has to notice that.
    kernel::MeshFace(b, b.cad.HandleOfEdge(edge).id, false);
    ADD_FAILURE() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_EQ(std::string(e.what()), "KYTKernel-Exception : Cannot find a topo face corresponding to this handle");
  }
}

// An output object whose element container lists `volumes` tetrahedra and `triangles`
// triangles, or none at all.
class CountedElements : public QORMshElementsContainer {
 public:
  // Indices run from 1. With 1000 volumes and 5 triangles, 1 to 1000 are reported as type 7, 1001
  // to 1005 as type 3, and End stands at 1006.
  CountedElements(int volumes, int triangles) : volumes_(volumes), size_(volumes + triangles) {}
  Iterator End() const override { return Iterator(EI(size_ + 1), this); }
  std::int32_t Size() const override { return size_; }
  QORMshElement& Get(EI index, QORMshElement& record) const override {
    // Resets the caller's record first, so nothing is left from an element read into it before.
    record = QORMshElement{};
    record.index = index.Value();
    record.type = index.Value() <= volumes_ ? 7 : 3;
    return record;
  }
  EI Next(EI index) const override { return EI(index.Value() + 1); }

 private:
  int volumes_;
  int size_;
};

// A mesh export whose element list is made up, so that the rate can be worked out by hand. When a
// flag is given, the destructor sets it, which lets a test see that the object was released after
// a failure; null means nobody is watching.
class CountedExport : public kernel::MeshExport {
 public:
  CountedExport(kernel::Kernel& k, bool hasElements, bool* destroyed)
      : MeshExport(k, false), hasElements_(hasElements), destroyed_(destroyed) {}
  ~CountedExport() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
  }
  QORMshElementsContainer* NewElementsContainer() const override {
    return hasElements_ ? new CountedElements(1000, 5) : nullptr;
  }

 private:
  bool hasElements_;
  bool* destroyed_;
};

// 1000 volume elements in 30 seconds make 2000 per minute. Counting the 5 triangles too would give
// 2010, so the expected text also proves that they are left out.
TEST(ExportRateTest, DebugModeLogsTheVolumeElementsPerMinuteOfTheGivenDuration) {
  ClearOverrideEnvironment();
  ScratchDirectory dir("export_rate");
  Core mesher;
  HostMessages host;
  host.Install(mesher);
  ASSERT_EQ(mesher.Init(), QOR_S_OK);
  kernel::Bridge& master = BlockOf(mesher)->Master();
  master.params.debug.Set(true);
  // Debug mode needs a prefix for its files; this one keeps them in the scratch directory.
  master.params.debugPrefix.Set(dir.Prefix("run"));
  Core::helper h(mesher);
  // Gives back a builder instead of an object, because ExportGuarded calls it with the block and
  // so covers the building step as well.
  const auto build = [](bool hasElements) {
    return [hasElements](Core::HelperBlock& block) -> QORIMshMesh* {
      return new CountedExport(block.Master(), hasElements, nullptr);
    };
  };
  // Reads and then clears the host's messages, so each check sees only what was sent since the one
  // before.
  const auto rates = [&] {
    std::vector<std::string> out;
    const std::string prefix = Master("Element generation : ");
    for (const std::string& d : host.Descriptions()) {
      // Searching backwards from position 0 can match only at the start, so this is a test for the
      // prefix; what follows it is the rate itself.
      if (d.rfind(prefix, 0) == 0) out.push_back(d.substr(prefix.size()));
    }
    host.Clear();
    return out;
  };

  // The temporary holder takes the returned object and releases it at the end of the statement;
  // the test is interested only in the message.
  Released<QORIMshMesh>(h.ExportGuarded(build(true), 30.0));
  EXPECT_EQ(rates(), (std::vector<std::string>{"2.000000e+03 elements per minute"}));
  // Our choice: an object without element container counts no element.
  Released<QORIMshMesh>(h.ExportGuarded(build(false), 30.0));
  EXPECT_EQ(rates(), (std::vector<std::string>{"0.000000e+00 elements per minute"}));
  // Outside debug mode there is no rate.
  master.params.debug.Set(false);
  // Both switches are turned off because debugDeep is a setting of its own, which a dump test
  // below turns on without touching debug.
  master.params.debugDeep.Set(false);
  Released<QORIMshMesh>(h.ExportGuarded(build(true), 30.0));
  EXPECT_TRUE(rates().empty());
}

// Without Init the debug setting has no value, and reading it raises an exception. The export must
// turn that into a null result and a message to the host.
TEST(ExportRateTest, BeforeInitTheWholeModelFailsOnTheDebugSettingAndReleasesWhatWasBuilt) {
  ClearOverrideEnvironment();
  Core mesher;
  HostMessages host;
  host.Install(mesher);
  Core::helper h(mesher);
  // Covers the overload without arguments and the one with four, as both depend on the setting.
  for (const auto& call : std::vector<std::function<QORIMshMesh*()>>{
           [&] { return h.Export(); }, [&] { return h.Export(false, false, false, 0u); }}) {
    host.Clear();
    EXPECT_EQ(call(), nullptr);
    EXPECT_TRUE(host.Has(Master(kKyt + "KYTKernel-Exception : No default for debug")));
  }
  // The rate step's own failure releases the object built before it.
  bool destroyed = false;
  // The failure has to fall after the object exists. The builder therefore sets debug for as long
  // as construction needs it and then empties it again, so the next reading, in the rate step,
  // fails while ExportGuarded already holds the object.
  EXPECT_EQ(h.ExportGuarded(
                [&](Core::HelperBlock& block) -> QORIMshMesh* {
                  kernel::Bridge& master = block.Master();
                  master.params.debug.Set(false);  // enough to build, not to rate
                  master.params.debugDeep.Set(false);
                  QORIMshMesh* made = new CountedExport(master, true, &destroyed);
                  // Back to the state without a value, which differs from false: false would skip
                  // the rate quietly and let the export succeed.
                  master.params.debug = {};
                  return made;
                },
                30.0),
            nullptr);
  // Null alone would not show whether the object was released or lost; the flag set by its
  // destructor does.
  EXPECT_TRUE(destroyed);
}

// ---- dumps, each case in a child process: the parent process never dumps, so that
// every child starts from counters at 0.

// The "Exporting ..." lines and the conversion failures the host received.
std::string DumpLines(const HostMessages& host) {
  std::string out;
  for (const std::string& d : host.Descriptions()) {
    // Failed conversions are kept beside the export lines, so a dump that could not be written
    // spoils the expected text instead of passing unnoticed.
    if (d.find("Exporting ") != std::string::npos || d.find("conversion failed") != std::string::npos) {
      out += d + "\n";
    }
  }
  return out;
}

// Runs in the child and writes the text that the parent compares. The setup comes before the host
// is cleared, so its messages do not count. All exports are made before the first "object" is
// written, so anything the exports function prints itself comes first and the host's lines come
// last.
void ReportDumps(std::ostream& out, const std::function<void(ExportFixture&)>& setup,
                 const std::function<std::vector<QORIMshMesh*>(ExportFixture&)>& exports,
                 bool clearEnvironment = true) {
  ExportFixture f(clearEnvironment);
  setup(f);
  f.host.Clear();
  for (QORIMshMesh* m : exports(f)) {
    out << (m == nullptr ? "null" : "object") << "\n";
    // The exports come back as raw pointers, so each has to be released here once its outcome is
    // written.
    if (m != nullptr) m->Release();
  }
  out << DumpLines(f.host);
}

// The directory belongs to the parent: children write their dumps into it, and the parent can
// still look for the files after they have ended. The prefix is built from dir and must be
// declared after it.
class ExportDumpTest : public ::testing::Test {
 protected:
  ScratchDirectory dir{"export_dumps"};
  std::string prefix = dir.Prefix("run");
};

// Three objects are expected but only two export lines. The face, exported first, leaves no line,
// and the two exports of one volume end in 1 and 2, so the second does not overwrite the first.
TEST_F(ExportDumpTest, DebugModeDumpsVolumesButNotFaces) {
  // A local copy lets the lambdas capture the text by value and not the fixture itself.
  const std::string p = prefix;
  const ChildResult r = RunInChild({}, "", [p](std::ostream& out) {
    ReportDumps(
        out,
        [p](ExportFixture& f) {
          f.Master().params.debug.Set(true);
          f.Master().params.debugPrefix.Set(p);
        },
        [&out](ExportFixture& f) {
          kernel::Bridge& b = f.Master();
          QORVolume* volume = f.FirstOf(b.cad.volumeHandles);
          // The parent has no access to the child's entities, so the child sends the handle and
          // the tag ahead of the results.
          out << "volume " << b.cad.HandleOfVolume(volume).id << " " << volume->GetPersistentTag() << "\n";
          return std::vector<QORIMshMesh*>{f.H().Export(f.FirstOf(b.cad.faceHandles)), f.H().Export(volume),
                                           f.H().Export(volume)};
        });
  });
  ASSERT_EQ(r.exitCode, 0) << r.report << r.errorText;
  // Reads back the handle and tag the child printed, which the parent then uses to compose the
  // expected lines.
  std::istringstream in(r.report);
  std::string word;
  int handle = 0;
  unsigned tag = 0;
  in >> word >> handle >> tag;
  const std::string head = "pid - 1 : Exporting MeshDomain (handle=" + std::to_string(handle) +
                           ", persistentTag=" + std::to_string(tag) + ") : " + prefix +
                           "_export_mesh_domain_from_QORVolume_";
  EXPECT_EQ(r.report, "volume " + std::to_string(handle) + " " + std::to_string(tag) + "\nobject\nobject\nobject\n" +
                          head + "1.meshb\n" + head + "2.meshb\n");
  EXPECT_TRUE(std::filesystem::exists(prefix + "_export_mesh_domain_from_QORVolume_2.meshb"));
}

TEST_F(ExportDumpTest, DeepDebugModeGivesTheFaceIndexAndTheFaceTheSameFileName) {
  const std::string p = prefix;
  const ChildResult r = RunInChild({}, "", [p](std::ostream& out) {
    ReportDumps(
        out,
        [p](ExportFixture& f) {
          // Only the deep switch is set, which is enough to get faces dumped, unlike in the test
          // before.
          f.Master().params.debugDeep.Set(true);
          f.Master().params.debugPrefix.Set(p);
        },
        [&out](ExportFixture& f) {
          kernel::Bridge& b = f.Master();
          QORFace* face = f.FirstOf(b.cad.faceHandles);
          out << "face " << b.cad.HandleOfFace(face).id << " " << face->GetPersistentTag() << "\n";
          return std::vector<QORIMshMesh*>{f.H().Export(f.mesh.get(), QORMshTopoFaceIndex(1)), f.H().Export(face)};
        });
  });
  ASSERT_EQ(r.exitCode, 0) << r.report << r.errorText;
  std::istringstream in(r.report);
  std::string word;
  int handle = 0;
  unsigned tag = 0;
  in >> word >> handle >> tag;
  // Both exports name this one path, so a single file remains. That it exists does not tell which
  // export wrote it; the two lines in the report do.
  const std::string file = prefix + "_export_face_1.meshb";
  EXPECT_EQ(r.report, "face " + std::to_string(handle) + " " + std::to_string(tag) + "\nobject\nobject\n" +
                          "pid - 1 : Exporting Face : " + file + "\n" + "pid - 1 : Exporting Face (handle = " +
                          std::to_string(handle) + ", persistentTag = " + std::to_string(tag) + ") : " + file +
                          "\n");
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(ExportDumpTest, DebugFromTheEnvironmentWithoutPrefixDumpsUnderUndefined) {
  // The variable is given to the child alone. Since no prefix is set, the file name is relative,
  // so the child works in the scratch directory and the parent looks for the file there.
  const ChildResult r = RunInChild({{"QORMshKYTCoreForceDebug", "1"}}, dir.path().string(), [](std::ostream& out) {
    ReportDumps(
        out, [](ExportFixture&) {}, [](ExportFixture& f) { return std::vector<QORIMshMesh*>{f.H().Export()}; },
        false);
  });
  ASSERT_EQ(r.exitCode, 0) << r.report << r.errorText;
  EXPECT_EQ(r.report,
            "object\npid - 1 : Exporting MeshAll : undefined_export_mesh_all_1.meshb\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "undefined_export_mesh_all_1.meshb"));
}

// The report holds no export line, so the file found at the end is the only proof that the dump
// took place.
TEST_F(ExportDumpTest, MinimalVerbosityHidesTheLineButNotTheWrite) {
  const std::string p = prefix;
  const ChildResult r = RunInChild({}, "", [p](std::ostream& out) {
    ReportDumps(
        out,
        [p](ExportFixture& f) {
          f.Master().params.debug.Set(true);
          f.Master().params.debugPrefix.Set(p);
          // Set after the fixture has run Init, so the reduced output applies to the export under
          // test.
          f.mesher->SetVerbose(QORMshKYTVerboseMinimal);
        },
        [](ExportFixture& f) { return std::vector<QORIMshMesh*>{f.H().Export(true, false, false, 0u)}; });
  });
  ASSERT_EQ(r.exitCode, 0) << r.report << r.errorText;
  EXPECT_EQ(r.report, "object\n");
  EXPECT_TRUE(std::filesystem::exists(prefix + "_export_mesh_all_1.meshb"));
}

// Collects its lines itself because DumpLines would drop the rate. Both exports share one
// numbering, 1 and then 2, and the rate follows only the second, as the call with four arguments
// gives none.
TEST_F(ExportDumpTest, OnlyTheExportWithoutArgumentsLogsARateAfterItsDump) {
  const std::string p = prefix;
  const ChildResult r = RunInChild({}, "", [p](std::ostream& out) {
    ExportFixture f;
    f.Master().params.debug.Set(true);
    f.Master().params.debugPrefix.Set(p);
    f.host.Clear();
    // The helper's duration is 1.0 before any run, and the whole model has no container yet.
    Released<QORIMshMesh>(f.H().Export(false, false, false, 0u));
    Released<QORIMshMesh>(f.H().Export());
    for (const std::string& d : f.host.Descriptions()) {
      if (d.find("Exporting ") != std::string::npos || d.find("Element generation") != std::string::npos) {
        out << d << "\n";
      }
    }
  });
  ASSERT_EQ(r.exitCode, 0) << r.report << r.errorText;
  EXPECT_EQ(r.report, "pid - 1 : Exporting MeshAll : " + prefix + "_export_mesh_all_1.meshb\n" +
                          "pid - 1 : Exporting MeshAll : " + prefix + "_export_mesh_all_2.meshb\n" +
                          "pid - 1 : Element generation : 0.000000e+00 elements per minute\n");
}

TEST_F(ExportDumpTest, ADumpThatFailsReleasesTheObjectItWasGiven) {
  const std::string p = prefix;
  const ChildResult r = RunInChild({}, "", [p](std::ostream& out) {
    ExportFixture f;
    f.Master().params.debug.Set(true);
    f.Master().params.debugPrefix.Set(p);
    // Sent while the prefix is still set, so that opening the log cannot be the step that fails
    // later.
    f.H().Info("opens the kernel's log file");
    f.host.Clear();
    // The log file is open already, so only the dump misses the prefix; the object it was
    // given is released (the sanitizers' leak check sees any that is not).
    f.Master().params.debugPrefix = {};
    // The prefix is now without a value, so the dump fails after the object has been built and the
    // caller gets null.
    out << (f.H().Export(true, false, false, 0u) == nullptr ? "null" : "object") << "\n";
    // Prints all messages unfiltered, because the mapping line is needed to show how far the
    // export got before it failed.
    for (const std::string& d : f.host.Descriptions()) out << d << "\n";
  });
  ASSERT_EQ(r.exitCode, 0) << r.report << r.errorText;
  // The object was built (the mapping line) before its dump failed.
  EXPECT_EQ(r.report, "null\npid - 1 : Computing topology mapping ...\npid - 1 : " + kKyt +
                          "KYTKernel-Exception : No default for debug prefix\n");
}

}  // namespace
}  // namespace kyt::test
