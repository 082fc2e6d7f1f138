// "Surface-Brep-Consolidation" through a whole run: two tetrahedra sharing a face, two
// explicit domains, meshed with and without "ResilientInsertion".
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/polyhedral/poly_body.h"
#include "host/polyhedral/poly_builders.h"
#include "support/mesh_validator.hpp"
#include "support/per_test_folder.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;

// The original ids found in the part tree of domain d.
std::set<int> OriginalIds(const kernel::Kernel& k, int d) {
  // Collects ids by recursion: a domain whose two parts carry the original ids 1 and 2 yields {1,
  // 2}. This makes labels comparable between runs that number their domains differently. No
  // visited set is kept, so the parts must not form a cycle.
  std::set<int> out;
  // An index that names no domain yields the empty set, which also ends the recursion for such a
  // part.
  if (!kernel::TopoModel::IsValidTopoDomainIndex(k, d)) return out;
  // Domain indices start at 1, the array at 0.
  const kernel::TopoRecord& r = k.topology.topoDomains[d - 1];
  if (r.originalId > 0) out.insert(r.originalId);
  for (const int p : r.parts) {
    const std::set<int> below = OriginalIds(k, p);
    out.insert(below.begin(), below.end());
  }
  return out;
}

// Holds copies of what the test compares, because the mesher and its kernel are gone when Run
// returns. The status starts as a failure.
struct Result {
  QORMshStatus status = QOR_E_FAIL;
  std::vector<std::string> descriptions;
  // Input tetrahedron (1, 2; 0: neither) holding a kept tetrahedron's centroid -> the
  // original ids of the labels found there.
  std::map<int, std::set<std::set<int>>> labels;
  bool valid = false;
  std::string report;
};

class BrepConsolidationRun : public PerTestFolder {
 protected:
  BrepConsolidationRun() : PerTestFolder("brep_run") { ClearOverrideEnvironment(); }

  Result Run(bool resilient) {
    Result out;
    auto mesher = std::make_unique<Core>();
    HostMessages host;
    host.Install(*mesher);
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value; a failed setup is reported and the run continues.
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    mesher->SetVolumeMinSize(0.05);
    mesher->SetVolumeMaxSize(0.2);
    mesher->SetResilientInsertion(resilient);
    kernel::Bridge& k = BlockOf(*mesher)->Master();
    k.params.numericalResolution.Set(1e-6);
    QORPolyBody* body = QORPolyBuilders::MakeTwoTetrahedra();
    EXPECT_EQ(Core::helper::ImportPolyBodyWork(k, body), 1);
    Core::helper& h = *api::MesherAccess::OwnHelper(*mesher);
    out.status = h.CreateMesh([&] {
      h.DispatchCADAlgorithms();
      h.DispatchVertexAlgorithms();
      h.DispatchSurfaceAlgorithms();
      h.DispatchVolumeAlgorithms();
    });
    out.descriptions = host.Descriptions();
    const ValidationReport report = ValidateMesh(k);
    out.valid = report.ok();
    out.report = report.Text();
    // The two input tetrahedra of the builder: the corner one and the one on its far face.
    const std::vector<std::vector<std::array<double, 3>>> inputs = {
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}}},
    };
    const kernel::MeshStore& m = k.mesh;
    // Without domain labels the map stays empty, which the test rejects explicitly.
    if (m.tetraDomains != nullptr) {
      for (int t = 1; t <= m.tetraCount; ++t) {
        if (!kernel::IsLiveTetra(m, t)) continue;
        std::array<double, 3> c{0, 0, 0};
        const int* tv = kernel::TetraVertices(m, t);
        for (int i = 0; i < 4; ++i) {
          double p[3];
          // The point is read in the caller's coordinates, because the two input tetrahedra below
          // are compared in those units. Adding a quarter of each vertex gives the centroid.
          kernel::KernelMesh::VertexCallerPoint(k, tv[i], p);
          for (int j = 0; j < 3; ++j) c[j] += p[j] / 4;
        }
        int holder = 0;
        // The inputs share just a face and Inside is strict, so at most one can hold the centroid.
        // It stays 0 when neither does.
        for (std::size_t i = 0; i < inputs.size() && holder == 0; ++i) {
          if (Inside(inputs[i], c)) holder = static_cast<int>(i) + 1;
        }
        // The outer set keeps distinct labels: if all tetrahedra in input 1 carry {1} it has one
        // entry, and a stray {2} makes it two.
        out.labels[holder].insert(OriginalIds(k, m.tetraDomains[t - 1]));
      }
    }
    // Run holds the body from the builder until here and gives it up on the single way out.
    body->Release();
    return out;
  }

  // Whether p lies strictly inside the tetrahedron of the four points.
  static bool Inside(const std::vector<std::array<double, 3>>& q, const std::array<double, 3>& p) {
    if (q.size() != 4) return false;
    // The triple product, six times the signed volume; the factor does not matter, as only signs
    // are used.
    auto volume = [](const std::array<double, 3>& a, const std::array<double, 3>& b, const std::array<double, 3>& c,
                     const std::array<double, 3>& d) {
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
      return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
    };
    const double whole = volume(q[0], q[1], q[2], q[3]);
    // Each entry replaces one corner by p. For the corner tetrahedron `whole` is 1, and p = (0.25,
    // 0.25, 0.25) gives four parts of 0.25. A point on a face gives a zero part and is rejected.
    const double parts[4] = {volume(p, q[1], q[2], q[3]), volume(q[0], p, q[2], q[3]), volume(q[0], q[1], p, q[3]),
                             volume(q[0], q[1], q[2], p)};
    // Multiplying by `whole` compares signs, so the order of the four points does not matter.
    return std::all_of(parts, parts + 4, [&](double s) { return s * whole > 0; });
  }
};

TEST_F(BrepConsolidationRun, TwoTetrahedraKeepTheirDomainsThroughTheStep) {
  const Result plain = Run(false);
  const Result resilient = Run(true);
  ASSERT_EQ(plain.status, QOR_S_OK);
  // The lambda is evaluated only when the assertion fails, and then prints the whole log.
  ASSERT_EQ(resilient.status, QOR_S_OK) << [&] {
    std::string tail;
    const std::size_t n = resilient.descriptions.size();
    for (std::size_t i = 0; i < n; ++i) tail += resilient.descriptions[i] + "\n";
    return tail;
  }();
  EXPECT_TRUE(resilient.valid) << resilient.report;

  // The expected sequence, repeats included, since some messages occur in more than one pass.
  const std::vector<std::string> lines = {
      "Domain composition identified ", "Domain composition identified ", "Domain composition resolved ",
      "Domain composition merged ",     "Domain composition reduced ",    "Domain composition resolved ",
      "Domain composition merged ",     "Domain composition removed ",    "Domain composition finalized ",
  };
  std::vector<std::string> seen;
  for (const std::string& d : resilient.descriptions) {
    const std::size_t at = d.find("Domain composition ");
    // The text may follow a prefix in the message, so it is searched for and not expected at the
    // start.
    if (at == std::string::npos) continue;
    const std::string text = d.substr(at);
    for (const std::string& l : lines) {
      if (text.compare(0, l.size(), l) == 0) {
        seen.push_back(l);
        // Needed because `lines` holds duplicates: without it one "identified" message would be
        // recorded twice.
        break;
      }
    }
  }
  EXPECT_EQ(seen, lines) << "each line once, in the order of the passes and the finalization";
  for (const std::string& d : plain.descriptions) {
    EXPECT_EQ(d.find("Domain composition"), std::string::npos) << "the step runs only with ResilientInsertion";
  }

  // Two empty maps would compare equal, so the comparison below needs at least one labelled
  // tetrahedron.
  EXPECT_FALSE(resilient.labels.empty());
  EXPECT_EQ(resilient.labels, plain.labels);
  for (const int input : {1, 2}) {
    // Fatal, because at() on the next line throws for a missing key.
    ASSERT_TRUE(resilient.labels.contains(input)) << input;
    EXPECT_EQ(resilient.labels.at(input).size(), 1u) << "one domain in input tetrahedron " << input;
  }
}

}  // namespace
}  // namespace kyt::test
