// The volume import on the kernel that surface recovery leaves for the two-domain
// tetrahedral cube: the CAD, vertex and surface steps of a run, then the import's three
// job bodies on the master kernel, once per row with the imported list as the row makes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "engine/step_preparation.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/gamma/gamma_mesh.h"
#include "support/mesh_validator.hpp"
#include "volume/import/face_multi_map.hpp"
#include "volume/import/imported_volume.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using Tetra = std::array<int, 4>;

Tetra Sorted(const int* v) {
  Tetra t = {v[0], v[1], v[2], v[3]};
  std::sort(t.begin(), t.end());
  return t;
}

// A mesher whose master kernel holds the cube's recovered surface and its imported list.
struct RecoveredCube {
  RecoveredCube() {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    kernel::UserParams& p = K().params;
    p.numericalResolution.Set(1e-6);
    p.volumeMinSize.Set(0.1);
    p.volumeMaxSize.Set(1.0);
    cube = ReadGammaMesh(std::string(KYT_DATA_DIR) + "/gamma/two_domain_cube.mesh");
    EXPECT_EQ(Core::helper::ImportMeshWork(K(), cube), 1);
    EXPECT_EQ(Helper().CreateMesh([&] {
      Helper().DispatchCADAlgorithms();
      Helper().DispatchVertexAlgorithms();
      Helper().DispatchSurfaceAlgorithms();
    }),
              QOR_S_OK);
    host.Clear();
  }
  ~RecoveredCube() {
    if (cube != nullptr) cube->Release();
  }
  RecoveredCube(const RecoveredCube&) = delete;
  RecoveredCube& operator=(const RecoveredCube&) = delete;
  kernel::Bridge& K() { return BlockOf(*mesher)->Master(); }
  Core::helper& Helper() { return *api::MesherAccess::OwnHelper(*mesher); }

  // The volume step's common start and the three bodies of the import, `edit` changing
  // the list (or the kernel) once prepared.
  // Returns the kernel vertices of each listed element, as the tracker mapped them.
  std::vector<Tetra> Import(const std::function<void(kernel::Bridge&)>& edit = {}) {
    volume::CommonStart(K());
    volume::PrepareVolumeImport(K());
    if (edit) edit(K());
    std::vector<Tetra> mapped;
    for (const kernel::ImportedVolumeElement& e : K().importedVolumeElements) {
      Tetra t{};
      for (int j = 0; j < 4; ++j) {
        const auto it = K().topology.tracker.vertexByImportIndex.find(e.vertexKey[j]);
        t[j] = it == K().topology.tracker.vertexByImportIndex.end() ? 0 : it->second;
      }
      mapped.push_back(t);
    }
    before = Tetrahedra();
    firstNew = K().mesh.tetraCount + 1;
    volume::ImportVolume(K());
    volume::FinishVolumeImport(K());
    return mapped;
  }
  // The live tetrahedra of each domain, as sorted vertex sets.
  std::map<int, std::multiset<Tetra>> Tetrahedra() {
    std::map<int, std::multiset<Tetra>> out;
    const kernel::MeshStore& m = K().mesh;
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (kernel::IsLiveTetra(m, t)) out[TetraDomain(m, t)].insert(Sorted(TetraVertices(m, t)));
    }
    return out;
  }
  bool Sent(const std::string& text) const { return host.Has(Master(text)); }
  // Every live tetrahedron names live vertices only.
  void ExpectLiveVertices() {
    const kernel::MeshStore& m = K().mesh;
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (!kernel::IsLiveTetra(m, t)) continue;
      for (int j = 0; j < 4; ++j) EXPECT_TRUE(kernel::IsLiveVertex(m, TetraVertices(m, t)[j])) << "tetrahedron " << t;
    }
  }

  std::unique_ptr<Core> mesher;
  HostMessages host;
  QORMshMesh* cube = nullptr;
  std::map<int, std::multiset<Tetra>> before;
  int firstNew = 0;
};

TEST(VolumeImport, FittingDomainsTakeTheImportedTetrahedraAppendedAtTheEnd) {
  RecoveredCube c;
  ASSERT_EQ(c.K().importedVolumeElements.size(), 12u);
  const std::vector<kernel::ImportedVolumeElement> elements = c.K().importedVolumeElements;
  const std::vector<Tetra> mapped = c.Import();
  EXPECT_TRUE(c.Sent("Trying to import volume ...")) << c.host.Descriptions().back();
  for (const std::string& d : c.host.Descriptions()) EXPECT_EQ(d.find("cannot be imported"), std::string::npos) << d;
  std::map<int, std::multiset<Tetra>> expected;
  for (std::size_t i = 0; i < elements.size(); ++i) expected[elements[i].domainId].insert(Sorted(mapped[i].data()));
  const std::map<int, std::multiset<Tetra>> after = c.Tetrahedra();
  ASSERT_EQ(expected.size(), 2u);
  for (const auto& [d, tetras] : expected) EXPECT_EQ(after.at(d), tetras) << "domain " << d;
  // Appended in list order, each vertex flagged.
  const kernel::MeshStore& m = c.K().mesh;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const int t = c.firstNew + static_cast<int>(i);
    ASSERT_TRUE(kernel::IsLiveTetra(m, t));
    EXPECT_EQ(Sorted(TetraVertices(m, t)), Sorted(mapped[i].data()));
    EXPECT_EQ(TetraDomain(m, t), elements[i].domainId);
    for (int j = 0; j < 4; ++j) EXPECT_NE(VertexFlags(m, TetraVertices(m, t)[j]) & kernel::kVertexUntouched, 0);
  }
  // The step gives the list and the tracker mapping back.
  EXPECT_TRUE(c.K().importedVolumeElements.empty());
  EXPECT_FALSE(c.K().topology.tracker.done);
  EXPECT_MESH_VALID(c.K());
}

// Each row spoils the import of some domains, on a kernel of its own: a refused domain
// keeps its tetrahedra and is reported, the other is imported all the same.
TEST(VolumeImport, DomainsThatDoNotFitKeepTheirTetrahedraAndAreReported) {
  struct Row {
    const char* name;
    // Elements 1 to 6 are of the first domain, 7 to 12 of the second (the file's order).
    std::function<void(kernel::Bridge&, int first, int second)> edit;
    bool firstRefused, secondRefused;
  };
  const Row rows[] = {
      {"a domain whose record was not inserted",
       [](kernel::Bridge& k, int, int second) { kernel::TopoModel::Domain(k, second)->inserted = false; }, false,
       true},
      // The pass ends at element 3: the second domain, never checked, is refused as well.
      {"a vertex key the tracker does not know",
       [](kernel::Bridge& k, int, int) { k.importedVolumeElements[2].vertexKey[1] = 987654; }, true, true},
      {"an unknown key in the second domain: the first was checked before it",
       [](kernel::Bridge& k, int, int) { k.importedVolumeElements[8].vertexKey[0] = 987654; }, false, true},
      {"a domain without one of its elements: surface triangles no imported element has",
       [](kernel::Bridge& k, int, int) { k.importedVolumeElements.erase(k.importedVolumeElements.begin()); }, true,
       false},
      // Faces of the moved element lie inside the first domain: a tetrahedron holds them,
      // but none of the second domain, which would otherwise take the element and
      // overlap the first domain's tetrahedra.
      {"an element given to the other domain: boundary faces no tetrahedron of the domain holds",
       [](kernel::Bridge& k, int, int second) { k.importedVolumeElements[0].domainId = second; }, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecoveredCube c;
    ASSERT_EQ(c.K().importedVolumeElements.size(), 12u);
    const int first = c.K().importedVolumeElements.front().domainId;
    const int second = c.K().importedVolumeElements.back().domainId;
    ASSERT_NE(first, second);
    std::vector<kernel::ImportedVolumeElement> elements;
    const std::vector<Tetra> mapped = c.Import([&](kernel::Bridge& k) {
      row.edit(k, first, second);
      elements = k.importedVolumeElements;
    });
    const std::map<int, std::multiset<Tetra>> after = c.Tetrahedra();
    for (const auto& [d, refused] : {std::pair{first, row.firstRefused}, std::pair{second, row.secondRefused}}) {
      SCOPED_TRACE("domain " + std::to_string(d));
      EXPECT_EQ(c.Sent("Domain " + std::to_string(d) + " cannot be imported"), refused);
      std::multiset<Tetra> imported;
      for (std::size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].domainId == d) imported.insert(Sorted(mapped[i].data()));
      }
      EXPECT_EQ(after.count(d) != 0 ? after.at(d) : std::multiset<Tetra>{}, refused ? c.before.at(d) : imported);
    }
    c.ExpectLiveVertices();
    EXPECT_TRUE(c.K().importedVolumeElements.empty());
    EXPECT_MESH_VALID(c.K());
  }
}

TEST(VolumeImport, AnEmptyListChangesNothingAndSaysNothing) {
  RecoveredCube c;
  c.Import([](kernel::Bridge& k) { k.importedVolumeElements.clear(); });
  EXPECT_EQ(c.Tetrahedra(), c.before);
  EXPECT_EQ(c.K().mesh.tetraCount + 1, c.firstNew);
  EXPECT_FALSE(c.Sent("Trying to import volume ..."));
}

TEST(VolumeImport, TheFaceMapMatchesTriplesAsSetsAndRefusesBadSizes) {
  volume::FaceMultiMap map = volume::FaceMultiMap::ForElements(1);  // one key bucket, room for one key
  const int abc[3] = {1, 2, 3}, cab[3] = {3, 1, 2}, abd[3] = {1, 2, 4};
  for (int element = 1; element <= 30; ++element) map.Register(element % 2 ? abc : cab, element);
  map.Register(abc, 7);  // once only
  map.Register(abd, 5);
  ASSERT_EQ(map.KeyCount(), 2);
  EXPECT_EQ(map.Find(cab), 1);
  EXPECT_EQ(map.ElementCount(1), 30);
  EXPECT_EQ(map.ElementCount(2), 1);
  EXPECT_TRUE(map.Holds(abc, 30));
  EXPECT_FALSE(map.Holds(abd, 4));
  EXPECT_EQ(map.Find(abc), map.Find(cab));
  EXPECT_NE(ExceptionText([] { volume::FaceMultiMap(0, 1, 2, 1); }).find("Invalid mmap size"), std::string::npos);
  EXPECT_NE(ExceptionText([] { volume::FaceMultiMap(1, 1, 0, 1); }).find("Invalid mmap size"), std::string::npos);
}

}  // namespace
}  // namespace kyt::test
