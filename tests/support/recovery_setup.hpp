#pragma once
// The set-up of the surface recovery tests: an input surface brought into a Delaunay
// tetrahedral mesh the way the vertex step does it, and the kernel then prepared the way
// the surface step prepares it before a recovery step runs.
//
// In order: the input vertices get ids 1..n (kind 3 unless the input says otherwise),
// the triangles ids 1..m in input order, the edges one per distinct triangle side (in
// the order the triangles first name them) and then the free edges; one topological face
// per input surface and one topological edge per input edge, nothing more. The model is
// normalised with the input's "NumericalResolution" (every recovery tolerance is
// absolute in that frame), the eight corners of the enlarged cube follow as vertices
// n+1..n+8 with the cube's five tetrahedra, and every input vertex is inserted in id
// order by the plain Delaunay criterion. Then the surface step's common start and the
// start of "Surface-Insertion" run.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "support/message_capture.hpp"
#include "support/off_reader.hpp"

namespace kyt::test {

// The kernel version the recovery kernels run with.
inline constexpr int kRecoveryVersion = 6;

// A polygon of the input split into triangles: one surface complex.
struct InputPolygon {
  std::vector<int> vertices;   // input vertex ids, in order round the polygon
  std::vector<int> triangles;  // 1-based positions in RecoveryInput::triangles
};

// One input model of the recovery tests.
struct RecoveryInput {
  std::string name;
  double resolution = 0.0;                    // "NumericalResolution", in input units
  std::vector<double> coordinates;            // x, y, z of vertices 1..n
  std::vector<int> kinds;                     // per vertex; empty: kind 3 for all
  std::vector<std::array<int, 3>> triangles;  // vertex ids
  std::vector<int> triangleSurface;           // per triangle its surface 1..surfaceCount; empty: 1
  std::vector<InputPolygon> polygons;
  std::vector<std::array<int, 2>> freeEdges;  // input edges that bound no triangle
  int surfaceCount = 1;
  // Per surface: it is closed, not self-intersecting and encloses a volume, so that the
  // region check applies to it. Empty: no surface encloses anything.
  std::vector<bool> closedSurfaces;

  int VertexCount() const { return static_cast<int>(coordinates.size() / 3); }
  int TriangleCount() const { return static_cast<int>(triangles.size()); }
  int SurfaceOf(int triangle) const { return triangleSurface.empty() ? 1 : triangleSurface[triangle - 1]; }
  int AddVertex(double x, double y, double z, int kind = 3);
  int AddTriangle(int a, int b, int c, int surface = 1);
};

// An OFF mesh as one input surface: every triangle as it stands, every larger polygon
// split into a fan from its first vertex and kept as a surface complex.
RecoveryInput InputFromOff(const OffMesh& off, const std::string& name, double resolution, bool closed);
// A file of data/meshes/cgal/ read so; the surface counts as closed when the README
// table marks it closed and not self-intersecting.
RecoveryInput ReadCgalInput(const std::string& file, double resolution);

// What the set-up made of an input.
struct RecoveryRun {
  std::unique_ptr<kernel::Kernel> owned;
  MessageCapture messages;
  RecoveryInput input;
  std::vector<std::array<int, 2>> edges;  // the input edges, edge id i at i - 1
  double scale = 1.0;                     // input -> kernel factor of the normalisation
  int firstCorner = 0;                    // id of the first box corner, 0 without a box
  double boxVolume = 0.0;                 // the volume the tetrahedra fill, kernel units
  std::vector<int> refused;               // input vertices the insertion refused
  std::vector<int> refusedReasons;        // their cavity reasons

  kernel::Kernel& kernel() { return *owned; }
  const kernel::Kernel& kernel() const { return *owned; }
  // The kernel coordinates of input vertex v (ids are kept).
  const double* Point(int v) const { return VertexPoint(owned->mesh, v); }
};

// A kernel with the parameters every recovery test sets: "version", "debug" and
// "debug deep", and the capture of its messages.
std::unique_ptr<RecoveryRun> NewRecoveryRun();

// Appends the input's vertices, triangles, edges, topology and surface complexes to the
// run's kernel (copied into run.input).
void LoadRecoveryInput(RecoveryRun& run, const RecoveryInput& input);
// The eight corners of the normalised cube and its five tetrahedra, then the counts, the
// links and the circumsphere cache (as the initial mesh of the vertex step builds them).
void BuildBoxMesh(RecoveryRun& run);
// Inserts input vertices 1..n in id order by the plain Delaunay criterion; refusals are
// recorded, a kernel code throws.
void InsertInputVertices(RecoveryRun& run);
// The surface step's common start, then the recovery step's own preparation
// (Insertion::PrepareKernel): marks freed, vertex marks, the three work sets (211), the
// checked volume measures, the split tables and triangle labels, and the tetrahedra
// compressed. ResilientInsertion is off here unless a test sets it before.
void StartRecovery(kernel::Kernel& k);

// The whole set-up of the header comment.
std::unique_ptr<RecoveryRun> SetUpRecovery(const RecoveryInput& input);

// What the recovery drivers build before their second (resilient) pass: the edge ->
// triangle and vertex -> edge lists. Failures are reported through gtest.
void BuildRecoveryOwnerLists(kernel::Kernel& k);
// The two vertices of edge e.
std::array<int, 2> EdgeEnds(const kernel::Kernel& k, int e);
// Edges that carry a split record.
int CountSplitRecords(const kernel::Kernel& k);
// Messages of the run with this code.
int CountMessages(const RecoveryRun& run, int code);

}  // namespace kyt::test
