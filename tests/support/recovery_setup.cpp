/*
 * Builds a kernel whose tetrahedral mesh fills a box and has the vertices of a RecoveryInput
 * inserted into it, ready for the recovery steps. An input comes from AddVertex and AddTriangle or
 * from an OFF mesh, and SetUpRecovery takes it through loading, normalising, meshing the box,
 * inserting and the surface step's start. The stages share one RecoveryRun and must keep this
 * order, since each uses ids, coordinates or links left by the one before. Kernel codes pass
 * through Check, and ids or neighbours that differ from the expected ones throw std::logic_error.
 */
#include "support/recovery_setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <new>
#include <stdexcept>
#include <utility>

#include "engine/step_preparation.hpp"
#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "support/cgal_meshes.hpp"
#include "support/mesh_fixtures.hpp"
#include "surface/insertion/jobs/insertion_jobs.hpp"
#include "vertex/scaling_normalize.hpp"

namespace kyt::test {

namespace {

using kernel::Kernel;
using kernel::MeshStore;
namespace KernelMesh = kernel::KernelMesh;

void Check(Kernel& k, int code) { kernel::CheckLegacyError(k, code); }

}  // namespace

// The kinds list stays empty while every vertex is a surface vertex. The first other kind fills in
// the earlier entries, so after two plain vertices a kind 6 gives {3, 3, 6} and the call returns
// id 3. The fill must come before the coordinates grow, because VertexCount is derived from them.
int RecoveryInput::AddVertex(double x, double y, double z, int kind) {
  if (!kinds.empty() || kind != kernel::kKindSurface) {
    kinds.resize(static_cast<std::size_t>(VertexCount()), kernel::kKindSurface);
    kinds.push_back(kind);
  }
  coordinates.insert(coordinates.end(), {x, y, z});
  return VertexCount();
}

// Works like the kinds list: surfaces are written out only once a triangle lies on a surface other
// than 1, and the earlier triangles then get 1. The result is the 1-based position, which
// InputFromOff stores in its polygons.
int RecoveryInput::AddTriangle(int a, int b, int c, int surface) {
  if (!triangleSurface.empty() || surface != 1) {
    triangleSurface.resize(triangles.size(), 1);
    triangleSurface.push_back(surface);
  }
  triangles.push_back({a, b, c});
  surfaceCount = std::max(surfaceCount, surface);
  return TriangleCount();
}

// OFF vertex indices start at 0 and input ids at 1, hence the + 1 throughout. A quad (0, 1, 2, 3)
// becomes the triangles (1, 2, 3) and (1, 3, 4), and its polygon keeps the ids 1 to 4 with the
// positions of both triangles.
RecoveryInput InputFromOff(const OffMesh& off, const std::string& name, double resolution, bool closed) {
  RecoveryInput in;
  in.name = name;
  in.resolution = resolution;
  in.coordinates = off.coordinates;
  for (const std::vector<int>& face : off.faces) {
    if (face.size() == 3) {
      in.AddTriangle(face[0] + 1, face[1] + 1, face[2] + 1);
      continue;
    }
    InputPolygon polygon;
    for (const int v : face) polygon.vertices.push_back(v + 1);
    for (std::size_t i = 1; i + 1 < face.size(); ++i) {
      polygon.triangles.push_back(in.AddTriangle(face[0] + 1, face[i] + 1, face[i + 1] + 1));
    }
    in.polygons.push_back(std::move(polygon));
  }
  in.closedSurfaces = {closed};
  return in;
}

// The closed flag comes from the table row, so a file without a row throws before it is read.
RecoveryInput ReadCgalInput(const std::string& file, double resolution) {
  const CgalMesh* row = FindCgalMesh(file);
  if (row == nullptr) throw std::runtime_error(file + ": not in the table of data/meshes/cgal");
  return InputFromOff(ReadOffFile(CgalMeshPath(file)), file, resolution, row->closed && !row->selfIntersecting);
}

// The run owns both the kernel and the message capture. Members are destroyed in reverse order of
// declaration, so the capture goes first, while the kernel it was attached to still exists.
std::unique_ptr<RecoveryRun> NewRecoveryRun() {
  auto run = std::make_unique<RecoveryRun>();
  run->owned = NewKernel();
  Kernel& k = *run->owned;
  k.params.debug.Set(false);
  k.params.debugDeep.Set(false);
  k.params.version.Set(kRecoveryVersion);
  run->messages.Attach(k);
  return run;
}

// Expects a kernel without vertices or triangles, because input ids are used as kernel ids from
// here on. The two id checks throw if the numbering does not start at 1.
void LoadRecoveryInput(RecoveryRun& run, const RecoveryInput& input) {
  Kernel& k = run.kernel();
  run.input = input;
  const int n = input.VertexCount();
  // The 8 extra places are for the box corners that BuildBoxMesh adds after the input vertices.
  if (KernelMesh::ReserveVertices(k, n + 8) != 0) throw std::bad_alloc();
  for (int v = 1; v <= n; ++v) {
    const double* p = &input.coordinates[3 * static_cast<std::size_t>(v - 1)];
    const int kind = input.kinds.empty() ? kernel::kKindSurface : input.kinds[static_cast<std::size_t>(v - 1)];
    if (AddVertex(k, p[0], p[1], p[2], kind) != v) throw std::logic_error("vertex ids must start at 1");
  }

  // Edges: each triangle side once, in the order the triangles name them, then the free
  // edges.
  std::map<std::pair<int, int>, int> sides;
  run.edges.clear();
  // The sorted key makes (a, b) and (b, a) the same side, while the stored edge keeps the
  // direction in which it was first named. Triangles (1, 2, 3) and (2, 1, 4) give the edges (1,
  // 2), (2, 3), (3, 1), (1, 4), (4, 2).
  auto addEdge = [&](int a, int b, std::uint8_t flags) {
    const std::pair<int, int> key(std::min(a, b), std::max(a, b));
    if (sides.count(key) != 0) return;
    const int e = AddEdge(k, a, b, flags);
    sides[key] = e;
    run.edges.push_back({a, b});
  };
  for (int t = 1; t <= input.TriangleCount(); ++t) {
    const std::array<int, 3>& tv = input.triangles[static_cast<std::size_t>(t - 1)];
    if (AddTriangle(k, tv[0], tv[1], tv[2]) != t) throw std::logic_error("triangle ids must start at 1");
  }
  for (const std::array<int, 3>& tv : input.triangles) {
    for (int s = 0; s < 3; ++s) addEdge(tv[s], tv[(s + 1) % 3], kernel::kEdgeTriangleSide);
  }
  // Free edges come last, so their ids follow those of all triangle sides. One that repeats a side
  // is dropped, and the side keeps its triangle-side flag.
  for (const std::array<int, 2>& e : input.freeEdges) addEdge(e[0], e[1], 0);

  // One topological face per surface, one topological edge per edge.
  std::vector<int> faces;
  for (int s = 1; s <= input.surfaceCount; ++s) faces.push_back(kernel::TopoModel::NewTopoFace(k, &s, &s));
  for (int t = 1; t <= input.TriangleCount(); ++t) {
    KernelMesh::SetTriangleTopoFace(k, t, faces[static_cast<std::size_t>(input.SurfaceOf(t) - 1)]);
  }
  for (int e = 1; e <= static_cast<int>(run.edges.size()); ++e) {
    KernelMesh::SetEdgeTopoEdge(k, e, kernel::TopoModel::NewTopoEdge(k, &e, nullptr));
  }

  for (const InputPolygon& polygon : input.polygons) {
    const int kind = polygon.vertices.size() == 4 ? kernel::kSurfaceComplexQuadrangle : kernel::kSurfaceComplexPolygon;
    const int c = KernelMesh::NewSurfaceComplex(k, kind, polygon.vertices.data(), static_cast<int>(polygon.vertices.size()));
    if (c == 0) throw std::bad_alloc();
    // The polygon's triangle positions can be passed as kernel ids because the loading loop above
    // checked that triangle t got id t.
    Check(k, KernelMesh::SetSurfaceComplexTriangles(k, c, polygon.triangles.data(),
                                                    static_cast<int>(polygon.triangles.size())));
  }
}

// Needs the normalised model, since the corners run from the origin to inputBoxSize, and must run
// before any input vertex is inserted, as the five tetrahedra are the mesh the insertion starts
// from.
void BuildBoxMesh(RecoveryRun& run) {
  Kernel& k = run.kernel();
  MeshStore& m = k.mesh;
  KernelMesh::UseAlternateQualityMeasures(k);
  Check(k, KernelMesh::ReserveVertices(k, 8));
  Check(k, KernelMesh::ReserveTetrahedra(k, 5));
  const double* size = m.inputBoxSize;
  const double corners[8][3] = {{0, 0, 0},          {size[0], 0, 0},       {size[0], size[1], 0},
                                {0, size[1], 0},    {0, 0, size[2]},       {size[0], 0, size[2]},
                                {size[0], size[1], size[2]}, {0, size[1], size[2]}};
  int p[8];
  for (int i = 0; i < 8; ++i) p[i] = AddVertex(k, corners[i][0], corners[i][1], corners[i][2], kernel::kKindBoxCorner);
  run.firstCorner = p[0];
  // T3 is the central tetrahedron; the others cut off P2, P4, P5 and P7. The neighbour in
  // slot i lies across the face opposite vertex i.
  const int tetras[5][4] = {{0, 1, 2, 5}, {0, 2, 3, 7}, {0, 5, 2, 7}, {0, 4, 5, 7}, {2, 5, 6, 7}};
  // Entries are 1-based rows of the table above, and 0 marks a face on the outside of the box. T1
  // is (P1, P2, P3, P6), and its slot opposite P2 holds 3 because T3 shares the face P1, P3, P6.
  const int neighbours[5][4] = {{0, 3, 0, 0}, {0, 0, 3, 0}, {5, 2, 4, 1}, {0, 3, 0, 0}, {0, 0, 3, 0}};
  int ids[5];
  for (int t = 0; t < 5; ++t) {
    ids[t] = KernelMesh::NewTetra(k);
    if (ids[t] == 0) throw std::bad_alloc();
    for (int i = 0; i < 4; ++i) TetraVertices(m, ids[t])[i] = p[tetras[t][i]];
  }
  Check(k, KernelMesh::BuildTetraNeighbours(k));
  // Compares the links the kernel built with the table, so a mistake in either shows up here and
  // not later in an insertion.
  for (int t = 0; t < 5; ++t) {
    for (int i = 0; i < 4; ++i) {
      const int n = neighbours[t][i];
      if (TetraNeighbours(m, ids[t])[i] != (n == 0 ? 0 : ids[n - 1])) {
        throw std::logic_error("box mesh neighbours disagree with the table");
      }
    }
  }
  // The corner size is taken from the x side alone: a side of 2 gives 1.414.
  const double h = (corners[6][0] - corners[0][0]) * 0.707;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (KernelMesh::VertexKind(k, v) != kernel::kKindBoxCorner) continue;
    if (m.vertexSizes != nullptr) m.vertexSizes[v - 1] = h;
    // With one metric value per vertex the size h itself is stored. With six, the packed symmetric
    // tensor has 1 / h^2 on its diagonal, at indices 0, 2 and 5, so h = 2 gives 0.25 there. A size
    // that is not positive gives the zero tensor.
    if (m.metric != nullptr && (m.options.metricSize == 1 || m.options.metricSize == 6)) {
      const double iso[6] = {h, 0, 0, 0, 0, 0};
      const double aniso[6] = {1 / (h * h), 0, 1 / (h * h), 0, 0, 1 / (h * h)};
      const double zero[6] = {0, 0, 0, 0, 0, 0};
      const bool isotropic = m.options.metricSize == 1;
      Check(k, KernelMesh::SetVertexMetric(k, v, isotropic ? iso : h > 0 ? aniso : zero));
    }
  }
  Check(k, KernelMesh::BuildVertexTetraCounts(k));
  Check(k, KernelMesh::BuildVertexToTetra(k));
  Check(k, KernelMesh::BuildTetraCircumsphereCache(k));
  run.boxVolume = size[0] * size[1] * size[2];
}

void InsertInputVertices(RecoveryRun& run) {
  Kernel& k = run.kernel();
  Check(k, KernelMesh::RequestTetraMarks(k));
  Check(k, KernelMesh::RequestVertexMarks(k));
  kernel::IndexMap map(k, 1024);
  kernel::BallOperatorCriteria criteria;
  // The plain Delaunay criterion: the cavity is the exact conflict region.
  criteria.minVolume = 0.0;
  criteria.maxAdditions = 1000;
  criteria.maxRemovals = 1000;
  // The vertices already exist in the kernel, and this loop connects them to the mesh. It stops at
  // the input's count, so the box corners behind them are not inserted again.
  for (int v = 1; v <= run.input.VertexCount(); ++v) {
    map.vertex = v;
    int ok = 0;
    Check(k, KernelMesh::InsertVertex(k, map, &criteria, &ok));
    // A refusal is not an error code: the vertex and the cavity's reason are recorded at the same
    // index of two lists, and the loop goes on.
    if (ok == 0) {
      run.refused.push_back(v);
      run.refusedReasons.push_back(map.reason);
      continue;
    }
    // The next insertion starts from a tetrahedron just made, which is certain to be live. After a
    // refusal this line is skipped.
    map.startTetra = map.newTetras->data[0];
  }
}

void StartRecovery(Kernel& k) {
  surface::CommonStart(k);
  surface::Insertion::PrepareKernel(k);
}

std::unique_ptr<RecoveryRun> SetUpRecovery(const RecoveryInput& input) {
  std::unique_ptr<RecoveryRun> run = NewRecoveryRun();
  Kernel& k = run->kernel();
  k.params.numericalResolution.Set(input.resolution);
  LoadRecoveryInput(*run, input);
  // Normalising comes after loading, because the input coordinates are in input units, and before
  // the box, whose corners are in kernel units. The scale kept below is the x factor.
  vertex::Scaling::Normalize(k, input.resolution);
  run->scale = k.mesh.normFactor[0];
  BuildBoxMesh(*run);
  InsertInputVertices(*run);
  StartRecovery(k);
  return run;
}

// A failing ASSERT_EQ returns from this function only. The calling test runs on unless it checks
// for a fatal failure itself.
void BuildRecoveryOwnerLists(kernel::Kernel& k) {
  ASSERT_EQ(kernel::KernelMesh::BuildEdgeTriangleLists(k), 0);
  ASSERT_EQ(kernel::KernelMesh::BuildVertexEdgeLists(k), 0);
}

std::array<int, 2> EdgeEnds(const kernel::Kernel& k, int e) {
  const int* ends = EdgeVertices(k.mesh, e);
  return {ends[0], ends[1]};
}

int CountSplitRecords(const kernel::Kernel& k) {
  int n = 0;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) n += kernel::KernelMesh::GetEdgeSplitVertex(k, e) != 0;
  return n;
}

int CountMessages(const RecoveryRun& run, int code) {
  int n = 0;
  for (const CapturedMessage& m : run.messages.Messages()) n += m.code == code;
  return n;
}

}  // namespace kyt::test
