#pragma once
// The boundary-layer set-up of the layer tests: a surface imported into a real mesher
// (a file of data/meshes/cgal/ or an OFF mesh the test builds) with one tag per face
// group, boundary-layer constraints recorded on those tags through the mesh-level entry
// points, a whole helper::CreateMesh with the layer growth, the regular fill and the
// optimisation disabled, and then on the master kernel the preparation the layer step
// makes before it grows anything (the default measures, the hashes, lists, complexes,
// marks and grid, and the inside/outside stamps of the tetrahedra).
//
// The run's "NumericalResolution" is 1e-6 of the box diagonal, "Metric" anisotropic and
// "MetricPropagation" "TowardIsotropic" unless a test changes them before Run.
#include <memory>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/mesher_run.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "support/off_reader.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"

namespace kyt::test {

// cube.off scaled by `factor` about the origin.
OffMesh ScaledCgalOff(const std::string& name, double factor);
// The recovery tests' plate (1 x 1 x 0.01, a 10 x 10 grid on top at z = 0.01, 11 x 11
// below, outward triangles) as an OFF mesh.
OffMesh PlateOff();
// The closed surface of the cube [0, n]^3 with n x n unit squares per face, each split
// along the diagonal from its (0, 0) corner, outward triangles.
OffMesh GridCubeOff(int n);
// One tag per group of faces sharing a unit normal (to 1e-9), numbered 1, 2, ... in the
// order of each group's first face.
std::vector<QORMshTag> TagsByFaceGroup(const OffMesh& off);
// The tag of the faces whose outward normal is `normal` (one of the groups above); 0 when
// none.
QORMshTag TagOfNormal(const OffMesh& off, const double* normal);

// An OFF mesh's parts joined into one (faces renumbered), e.g. a surface inside a box.
OffMesh JoinOff(const OffMesh& a, const OffMesh& b);

// Orientations of the entry points: 1 grows on the side the stored order's normal
// points to, 2 on the other.
inline constexpr QORMshElement::Orientation kAsStored = static_cast<QORMshElement::Orientation>(1);
inline constexpr QORMshElement::Orientation kReversed = static_cast<QORMshElement::Orientation>(2);

class LayerSetup {
 public:
  // Imports the mesh with TagsByFaceGroup and sets the run's parameters; with
  // `keepQuadrangles` the quadrangles go in as host quadrangles (FillHostMesh).
  explicit LayerSetup(const OffMesh& off, bool keepQuadrangles = false);
  explicit LayerSetup(const std::string& cgalFile, bool keepQuadrangles = false);

  kernel::Bridge& K() { return run_.MasterKernel(); }
  MesherRun::Core& Mesher() { return *run_.mesher; }
  MesherRun& Run() { return run_; }
  const OffMesh& Off() const { return run_.off; }
  const std::vector<QORMshTag>& Tags() const { return tags_; }

  // The mesh-level entry points; each must be accepted.
  void AddNull(QORMshTag tag, QORMshElement::Orientation o);
  void AddUniform(QORMshTag tag, QORMshElement::Orientation o, double h, int n, bool relative);
  void AddArithmetic(QORMshTag tag, QORMshElement::Orientation o, double h0, double d1, double d2, int n, int m,
                     bool relative);
  void AddGeometric(QORMshTag tag, QORMshElement::Orientation o, double h0, double r, double r2, int n, int m,
                    bool relative);
  // The geometric records on the tags, which the entry points cannot make adaptive,
  // rewritten in the store: room divisor q and the adaptive flag.
  void MakeGeometricAdaptive(double q);

  // CreateMesh through the four dispatches (layers, regular fill and optimisation
  // disabled), then the layer preparation on the master kernel. QOR_S_OK expected.
  void Mesh();
  // CreateMesh through the four dispatches with the layer step, the regular fill and the
  // optimisation; its status.
  QORMshStatus MeshWithLayers();

  // The layer context on the master kernel, made by the first call (after Mesh).
  volume::LayerContext& Context();
  // The layer driver's states 2 to 4 on Context(), one by one, each code expected 0:
  // the layer vertices; the heights of layer 1, the unlayered faces and the wires; the
  // actions (the imprints first when the kernel's imprinting option is on).
  void TopologyState();
  void WireframeState();
  void ActionsState();
  // The three in order.
  void BuildActions();
  // States 2 to 6 of layer 1: the actions, the binding of their points, the layer's start,
  // the heights and the inside/outside stamps of the layer's tetrahedra.
  void PrepareLayerOne();

  // Live stored triangles of the kernel whose three vertices lie on the plane
  // `axis` = `value` (kernel units), with their ids.
  std::vector<int> TrianglesOnPlane(int axis, double value) const;

 private:
  void Configure();

  MesherRun run_{1};
  std::vector<QORMshTag> tags_;
  std::unique_ptr<volume::LayerContext> context_;  // before the kernel goes
};

// A layer point freed with its own release.
struct LayerPointFreer {
  void operator()(volume::LayerPoint* p) const { volume::LayerPoint::Free(p); }
};
using OwnedPoint = std::unique_ptr<volume::LayerPoint, LayerPointFreer>;

// The preparation of the layer step's start on the master kernel
// (BoundaryLayerStep::PrepareKernel).
void PrepareLayerKernel(kernel::Bridge& k);

// A vertex of `kind` connected at kernel position p by a cavity of the inside tetrahedra,
// with the size the vertex step gives it; 0 when no cavity was made.
int PlaceVertex(kernel::Kernel& k, const double* p, int kind);

}  // namespace kyt::test
