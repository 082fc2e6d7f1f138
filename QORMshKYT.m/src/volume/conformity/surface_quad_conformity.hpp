#pragma once
// The surface quad stage of the conformization. A surface complex with two triangles is a
// quadrangle of the boundary or of an interface; each of its two sides is conformal when it
// faces the outside or lies against a face with the same four vertices of the volume complex
// on that side. Elsewhere the stage builds a pyramid on the side: an apex above the
// quadrangle inserted into the mesh and a pyramid complex recovered by the complex
// insertion engine.
#include <memory>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/complexes/complex_work.hpp"

namespace kyt::kernel {
struct IntList;
struct IndexMap;
}  // namespace kyt::kernel

namespace kyt::volume {

// One side of a surface quad.
struct QuadSide {
  int complex = 0;
  int orientation = 0;  // +1 or -1
  int quad[4] = {0, 0, 0, 0};  // in the side's cycle order
  int tri1[3] = {0, 0, 0};     // both triangles oriented like the side
  int tri2[3] = {0, 0, 0};
  int tetra1 = 0, tetra2 = 0;      // the tetrahedra on this side of tri1 and tri2
  int complex1 = 0, complex2 = 0;  // their volume complexes
  int apex = 0;
  int done = 0;
  double shortestSide = 0.0;
  double normal[3] = {0, 0, 0};  // mean unit normal in the side's cycle order
  double centroid[3] = {0, 0, 0};
};

class QuadConformityWork {
 public:
  // std::bad_alloc after releasing what was built.
  explicit QuadConformityWork(kernel::Kernel& k);
  ~QuadConformityWork();
  QuadConformityWork(const QuadConformityWork&) = delete;
  QuadConformityWork& operator=(const QuadConformityWork&) = delete;

  // Strategy s (0 to 3) on the current side: done when it faces the outside or a
  // matching complex face; else 0 inserts the apex in the cavity of the side's two
  // tetrahedra, 1 anywhere, 2 moves the apex to a height the mesh leaves room for, 3
  // recovers the pyramid with the engine's strategies.
  void ProcessQuadSide(int s);
  void InsertApexInCavity();
  void InsertApexFree();
  void ReplaceApex();

  kernel::Kernel* kernel;
  QuadSide* side = nullptr;
  int tetraMark = 0;
  ComplexWork complexWork;
  std::unique_ptr<kernel::IndexMap> cavities[2];
  kernel::IntList* triangles = nullptr;  // the surface complex's, read by BuildQuadSide
  kernel::IntList* vertices = nullptr;
  kernel::IntList* seeds = nullptr;
  kernel::IntList* walk = nullptr;
  kernel::IntList* faceVertices = nullptr;
  kernel::IntList* complexVertices = nullptr;
  // Every side's apex, sorted: the recovery's fill rule leaves them in place.
  std::vector<int> apexes;

  // Records a new apex among those the fill rule keeps.
  void KeepApex(int apex);

 private:
  // A pyramid complex over the side's quadrangle and apex, recovered by the strategies in
  // order until one inserts it; deleted when none does.
  void RecoverPyramid(std::initializer_list<int> strategies);
  void Release() noexcept;
};

// The side of surface complex c with orientation o (+1 or -1), with an apex appended
// above it when a height up to its shortest side gives a positive pyramid. VolumeException
// "internal error" for a complex that is not two triangles holding a side of its quadrangle.
QuadSide BuildQuadSide(QuadConformityWork& w, int c, int o);

// Every side of every live surface complex with triangles made conformal where it can be;
// removeUnused first deletes the quads that no side uses; lastChance reports each side
// left ("Non conformal quad", code 7490). True when every side ended done.
bool EnforceSurfaceComplexConformity(kernel::Kernel& k, bool removeUnused, bool lastChance);

}  // namespace kyt::volume
