// The vertex step's preparation through whole runs on imported OFF meshes: the initial
// mesh and sizes on fandisk, checked against sizes recomputed from the file, and the
// topology initialisation on the cube with its domain constraints.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/eigen_decomposition.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "host/mesh/mesh.h"
#include "support/mesh_validator.hpp"
#include "support/off_reader.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;

using Point = std::array<double, 3>;

Point Sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Norm(const Point& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
Point Cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Fixture for tests that import an OFF mesh, run the vertex step and compare the kernel with the
// file. Two index bases meet here: OFF vertices count from 0, kernel vertices from 1, so kernel
// arrays are read at v - 1.
class VertexStepRunTest : public ::testing::Test, protected MesherRun {
 protected:
  VertexStepRunTest() : MesherRun(1) {}
  // The coordinates lie flat, three per vertex: vertex 2 reads entries 6, 7 and 8.
  Point OffPoint(int v) const { return {off.coordinates[3 * v], off.coordinates[3 * v + 1], off.coordinates[3 * v + 2]}; }
  // The kernel vertex of each OFF vertex, matched by its coordinates in input units.
  std::vector<int> MatchVertices() {
    // The result depends on the kernel's normalisation and vertex kinds, so the tests call this
    // after RunVertexAlgorithms.
    const kernel::MeshStore& m = MasterKernel().mesh;
    std::map<Point, int> byPoint;
    // OFF vertices with identical coordinates share one key and the last index wins; the earlier
    // ones keep 0 in the result.
    for (int v = 0; v < off.VertexCount(); ++v) byPoint[OffPoint(v)] = v;
    // 0 means "no kernel vertex", which is unambiguous because kernel indices start at 1. Callers
    // must skip it before indexing with kernelOf[v] - 1.
    std::vector<int> kernelOf(off.VertexCount(), 0);
    const double tolerance = 1e-9 * off.Diagonal();
    for (int v = 1; v <= m.vertexCount; ++v) {
      // Vertices of another kind need not come from the file, and would be reported below as
      // unmatched.
      if (KernelMesh::IsVertexDeleted(MasterKernel(), v) || KernelMesh::VertexKind(MasterKernel(), v) != kernel::kKindSurface) {
        continue;
      }
      Point p;
      // Undoes the kernel's scaling, point * factor + offset, axis by axis: with factor 2 and
      // offset 1, kernel coordinate 5 gives back 2.
      for (int i = 0; i < 3; ++i) p[i] = (VertexPoint(m, v)[i] - m.normOffset[i]) / m.normFactor[i];
      // Rounding in the round trip rules out an exact lookup. Keys are ordered by x first, so the
      // scan starts just below p and goes on while x stays within 1e-9 of it. Many points can
      // share that x, hence the distance test on each.
      auto it = byPoint.lower_bound(Sub(p, {1e-9, 1e-9, 1e-9}));
      for (; it != byPoint.end() && it->first[0] <= p[0] + 1e-9; ++it) {
        if (Norm(Sub(it->first, p)) < tolerance) break;
      }
      // A match leaves the loop with the iterator still inside the x window, so this repeated
      // condition is true just when the scan ran out without one.
      if (it == byPoint.end() || it->first[0] > p[0] + 1e-9) {
        ADD_FAILURE() << "kernel vertex " << v << " matches no OFF vertex";
        continue;
      }
      kernelOf[it->second] = v;
    }
    return kernelOf;
  }

};

TEST_F(VertexStepRunTest, EveryInputVertexTakesTheClampedMeanOfItsSides) {
  const double diagonal = Import("fandisk.off");
  ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);
  for (const char* name : {"Vertex-InitialMesh", "Vertex-InitializeSizes", "Vertex-InitializeTopology"}) {
    EXPECT_EQ(Ran(name), 1) << name;
  }
  kernel::Bridge& k = MasterKernel();
  const kernel::MeshStore& m = k.mesh;
  ASSERT_EQ(m.options.metricSize, 1);
  // One factor converts all lengths to kernel units, which presumes the same scaling on the three
  // axes.
  const double s = m.normFactor[0];

  // The two sides at each vertex of each face, in input units.
  std::vector<double> sums(off.VertexCount(), 0.0);
  std::vector<int> counts(off.VertexCount(), 0);
  for (const std::vector<int>& f : off.faces) {
    for (int i = 0; i < 3; ++i) {
      const int a = f[i], b = f[(i + 1) % 3], c = f[(i + 2) % 3];
      // Each corner adds the two sides that meet there, so a side shared by two triangles counts
      // twice, in the sum and in the count alike. In a 3-4-5 triangle the right-angled corner adds
      // 7 and 2, a mean of 3.5.
      sums[a] += Norm(Sub(OffPoint(b), OffPoint(a))) + Norm(Sub(OffPoint(c), OffPoint(a)));
      counts[a] += 2;
    }
  }
  const std::vector<int> kernelOf = MatchVertices();
  // The limits are converted to kernel units like the mean. With a diagonal of 10 and s = 1 they
  // are 0.01 and 1, so a mean of 3.5 becomes 1 while 0.5 stays.
  const double min = diagonal / 1000 * s, max = diagonal / 10 * s;
  int checked = 0;
  for (int v = 0; v < off.VertexCount(); ++v) {
    if (kernelOf[v] == 0 || counts[v] == 0) continue;
    const double expected = std::max(std::min(sums[v] / counts[v] * s, max), min);
    ASSERT_NEAR(m.metric[kernelOf[v] - 1], expected, 1e-12 * expected) << "OFF vertex " << v;
    ++checked;
  }
  // Catches the vertices skipped above: one without a kernel match or without a face makes the
  // count fall short.
  EXPECT_EQ(checked, off.VertexCount());
  EXPECT_MESH_VALID(k);

  // The kernel now holds tetrahedra: a second run prepares no new mesh and no sizes (and,
  // the reset having forgotten the import, no topology either).
  ASSERT_EQ(mesher->Reset(), QOR_S_OK);
  // The first run's messages must go, or the counts below would not be those of the second run
  // alone.
  host.Clear();
  ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);
  EXPECT_EQ(Ran("Vertex-InitialMesh"), 0);
  EXPECT_EQ(Ran("Vertex-InitializeSizes"), 0);
}

TEST_F(VertexStepRunTest, OnAFlatFanTheLargestSizeIsAlongTheNormal) {
  const double diagonal = Import("fandisk.off");
  kernel::Bridge& k = MasterKernel();
  k.params.metric.Set(1);
  // The limits are set very wide so that clamping does not disturb the ratio between sizes
  // measured below.
  k.params.volumeMinSize.Set(diagonal * 1e-7);
  k.params.volumeMaxSize.Set(diagonal * 1e3);
  ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);
  const kernel::MeshStore& m = k.mesh;
  ASSERT_EQ(m.options.metricSize, 6);

  // The unit normal of every face, and the faces around each vertex.
  std::vector<Point> normals;
  std::vector<std::vector<int>> fan(off.VertexCount());
  for (const std::vector<int>& f : off.faces) {
    const Point n = Cross(Sub(OffPoint(f[1]), OffPoint(f[0])), Sub(OffPoint(f[2]), OffPoint(f[0])));
    // A face of zero area would give NaN components here; the comparison in the coplanarity test
    // is then false, and its vertices are left out.
    const double l = Norm(n);
    normals.push_back({n[0] / l, n[1] / l, n[2] / l});
    for (const int v : f) fan[v].push_back(static_cast<int>(normals.size()) - 1);
  }
  const std::vector<int> kernelOf = MatchVertices();
  int flat = 0;
  for (int v = 0; v < off.VertexCount(); ++v) {
    if (kernelOf[v] == 0 || fan[v].empty()) continue;
    const Point& n = normals[fan[v][0]];
    bool coplanar = true;
    // For unit normals the length of the cross product is the sine of their angle, so opposite
    // normals pass as well as equal ones.
    for (const int f : fan[v]) coplanar = coplanar && Norm(Cross(normals[f], n)) < 1e-12;
    if (!coplanar) continue;
    ++flat;
    // The solver takes a tensor of tiny components for a diagonal one: decompose the
    // tensor scaled to a largest component of 1 (same directions, same ratios).
    const double* metric = m.metric + 6 * (kernelOf[v] - 1);
    double scale = 0, scaled[6];
    for (int i = 0; i < 6; ++i) scale = std::max(scale, std::fabs(metric[i]));
    for (int i = 0; i < 6; ++i) scaled[i] = metric[i] / scale;
    double e[3][3], l[3];
    // The eigenvalues are read as descending: l[2] is the smallest and row e[2] its direction.
    kernel::SortedEigenDecomposition(scaled, e, l);
    // The smallest eigenvalue of the metric is the largest size.
    const double largest = 1 / std::sqrt(l[2]), tangential = 1 / std::sqrt(l[1]);
    // An eigenvector's sign is arbitrary, hence the absolute value.
    EXPECT_NEAR(std::fabs(e[2][0] * n[0] + e[2][1] * n[1] + e[2][2] * n[2]), 1.0, 1e-9) << "OFF vertex " << v;
    // A size is 1 / sqrt(eigenvalue), so this ratio means l[1] / l[2] = 1.01. With l[1] = 1.01 and
    // l[2] = 1 the sizes are about 0.99504 and 1, a ratio of about 1.00499.
    EXPECT_NEAR(largest / tangential, std::sqrt(1.01), 1e-9) << "OFF vertex " << v;
  }
  // Without this the test would pass even if no vertex had been found flat.
  EXPECT_GT(flat, 100);
  EXPECT_MESH_VALID(k);
}

// The cube with each side's two triangles tagged by the side (1 to 6).
std::vector<QORMshTag> SideTags(const OffMesh& off) {
  std::vector<QORMshTag> tags;
  for (const std::vector<int>& f : off.faces) {
    for (int axis = 0; axis < 3; ++axis) {
      const double c = off.coordinates[3 * f[0] + axis];
      // A triangle lies on a side when its three corners agree exactly on one axis. The low x side
      // gets 1 + 0 + 0 = 1 and the high z side 1 + 4 + 1 = 6; the sign of c tells the two sides of
      // an axis apart.
      if (off.coordinates[3 * f[1] + axis] == c && off.coordinates[3 * f[2] + axis] == c) {
        tags.push_back(static_cast<QORMshTag>(1 + 2 * axis + (c > 0 ? 1 : 0)));
      }
    }
  }
  return tags;
}

TEST_F(VertexStepRunTest, TheCubesRidgesShareOneArtificialTopoEdge) {
  // The file is read once ahead of the import because the tags, one per face in file order, must
  // be passed to it.
  const OffMesh probe = ReadOffFile(std::string(KYT_DATA_DIR) + "/meshes/cgal/cube.off");
  const std::vector<QORMshTag> tags = SideTags(probe);
  // A triangle lying on no axis plane would add no tag and shift those after it; the count reveals
  // that.
  ASSERT_EQ(tags.size(), 12u);
  Import("cube.off", tags);
  ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);
  kernel::Bridge& k = MasterKernel();
  EXPECT_EQ(k.mesh.domainMode, kernel::kDomainModeBrep);
  EXPECT_FALSE(host.Has(Master("Importing domain constraints ...")));

  // Reads the topology afresh at each call, so the same counts can be compared before and after
  // the records are created again.
  const auto defaults = [&] {
    const kernel::TopoModel& t = k.topology;
    int infinite = 0, implicitFaces = 0, artificialFaces = 0, boxEdges = 0;
    for (const kernel::TopoRecord& r : t.topoDomains) infinite += r.flags[kernel::kDomainInfinite];
    for (const kernel::TopoRecord& r : t.topoFaces) implicitFaces += r.flags[kernel::kFaceImplicit];
    for (const kernel::TopoRecord& r : t.topoFaces) artificialFaces += r.flags[kernel::kFaceArtificial];
    for (const kernel::TopoRecord& r : t.topoEdges) boxEdges += r.flags[kernel::kTopoEdgeArtificial];
    return std::vector<int>{infinite, implicitFaces, artificialFaces, boxEdges};
  };
  EXPECT_EQ(defaults(), (std::vector<int>{1, 1, 1, 1}));
  // Creating the defaults again must add nothing: the counts stay at one each.
  TopoModel::CreateDefaultTopoRecords(k);
  EXPECT_EQ(defaults(), (std::vector<int>{1, 1, 1, 1}));

  int ridges = 0, diagonals = 0;
  std::set<int> shared;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) {
    if (KernelMesh::IsEdgeDeleted(k, e)) continue;
    const int* ev = EdgeVertices(k.mesh, e);
    int differing = 0;
    // On an axis-aligned cube a ridge changes one coordinate, as from (0,0,0) to (0,0,1), and a
    // side's diagonal two, as from (0,0,0) to (0,1,1).
    for (int i = 0; i < 3; ++i) differing += VertexPoint(k.mesh, ev[0])[i] != VertexPoint(k.mesh, ev[1])[i];
    const int topo = KernelMesh::GetEdgeTopoEdge(k, e);
    if (differing == 1) {
      ++ridges;
      ASSERT_TRUE(TopoModel::IsValidTopoEdgeIndex(k, topo)) << "ridge " << e;
      shared.insert(topo);
    } else {
      ++diagonals;
      EXPECT_EQ(topo, 0) << "diagonal " << e;
    }
  }
  // Eight corners and twelve triangles make 18 edges on a closed surface: 12 ridges and one
  // diagonal on each of the 6 sides.
  EXPECT_EQ(ridges, 12);
  EXPECT_EQ(diagonals, 6);
  // Must stop the test on failure, since an empty set has no first element to read below.
  ASSERT_EQ(shared.size(), 1u);
  const int edge = *shared.begin();
  EXPECT_EQ(k.topology.topoEdges[edge - 1].parts, std::vector<int>{k.topology.boxEdge});
  EXPECT_TRUE(TopoModel::IsTopoEdgeArtificial(k, edge));
}

TEST_F(VertexStepRunTest, DomainConstraintsAreImportedOnResilientInsertionOrWhenRecorded) {
  struct Row {
    const char* name;
    bool resilient;
    bool constraint;
  };
  // Each row turns on one condition alone, showing that either is enough.
  for (const Row row : {Row{"resilient", true, false}, Row{"constraint", false, true}}) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(mesher->Reset(), QOR_S_OK);
    // A new mesher keeps one row's settings out of the next, so the host, Init and the process
    // limit are set up again. The old kernel dies with the old mesher: call MasterKernel() anew
    // rather than keep a reference across this line.
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    ASSERT_EQ(mesher->Init(), QOR_S_OK);
    MasterKernel().params.maxNumberOfProcesses.Set(1);
    Import("cube.off", {1});
    if (row.resilient) MasterKernel().params.resilientInsertion.Set(true);
    if (row.constraint) kernel::UserConstraints::AddImplicitDomainConstraint_TagList(MasterKernel(), {1u}, {1}, true);
    host.Clear();
    ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);
    const std::vector<std::string> all = host.Descriptions();
    EXPECT_EQ(std::count(all.begin(), all.end(), Master("Importing domain constraints ...")), 1);
  }
}

TEST_F(VertexStepRunTest, TwoRecordsUnderOneImplicitDomainMakeOneDomain) {
  Import("cube.off", {1});
  kernel::Bridge& k = MasterKernel();
  kernel::UserConstraints::AddImplicitDomainConstraint_TagList(k, {1u}, {1}, true);
  kernel::UserConstraints::AddImplicitDomainConstraint_TagList(k, {1u}, {1}, false);
  ASSERT_EQ(k.constraints.implicitDomains.size(), 1u) << "one domain, two records";
  // Taken before the run, to find the domain later by its originalId, which is distinct from its
  // position in topoDomains.
  const int handle = k.constraints.implicitDomains.begin()->first.id;
  ASSERT_EQ(k.constraints.implicitDomains.begin()->second.records.size(), 2u);
  ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);

  std::vector<int> withHandle;
  for (int d = 1; d <= static_cast<int>(k.topology.topoDomains.size()); ++d) {
    if (k.topology.topoDomains[d - 1].originalId == handle) withHandle.push_back(d);
  }
  // One match shows that the two records were not turned into two domains, and makes withHandle[0]
  // valid.
  ASSERT_EQ(withHandle.size(), 1u);
  const int domain = withHandle[0];
  EXPECT_TRUE(k.topology.topoDomains[domain - 1].toKeep) << "the first record's flag is kept";
  ASSERT_NE(k.mesh.triangleSideDomains[0], nullptr);
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(k, t)) continue;
    EXPECT_EQ(k.mesh.triangleSideDomains[0][t - 1], domain) << t;
  }
}

}  // namespace
}  // namespace kyt::test
