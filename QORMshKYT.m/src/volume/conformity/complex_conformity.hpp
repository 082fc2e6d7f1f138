#pragma once
// The complex stage of the conformization: every volume complex made to meet its
// neighbours conformally on its quadrangular faces.
//
// A face of a complex is conformal when it lies on the outside, on a surface quad (or a
// surface triangle) with its own vertices, against the face of another complex with the
// same vertices, or, for a triangular face, against plain tetrahedra. The stage repairs a
// quadrangular face that meets plain tetrahedra by a pyramid built on it; a complex that
// stays non-conformal is removed (its tetrahedra become plain ones), a centre vertex goes
// into its place and pyramids are built from it onto the quadrangular faces of its
// neighbouring complexes; the trial vertices the repairs leave are removed; and the whole
// repeats until every complex is conformal.
#include <memory>

#include "foundation/kernel/kernel_fwd.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "volume/complexes/complex_work.hpp"

namespace kyt::kernel {
struct IntList;
struct IndexMap;
struct KeyTable1;
struct LegacyMultiMap;
struct ShellSwapper;
}  // namespace kyt::kernel

namespace kyt::volume {

// The work of one run of the stage, for one complex at a time.
class ComplexConformityWork {
 public:
  // std::bad_alloc after releasing what was built.
  explicit ComplexConformityWork(kernel::Kernel& k);
  ~ComplexConformityWork();
  ComplexConformityWork(const ComplexConformityWork&) = delete;
  ComplexConformityWork& operator=(const ComplexConformityWork&) = delete;

  // Empties the lists and the neighbour set, makes c current and reads its vertices.
  void SetCurrent(int c);

  // s = 0 or 1: the number of the current complex's boundary faces (tetrahedron faces)
  // that meet their surroundings non-conformally; s = 1 also builds a pyramid on each
  // quadrangular face found against plain tetrahedra. s = 2: removes the current complex
  // and returns the centre vertex of its replacement, 0 when none was made. Codes raised
  // as CheckLegacyError does.
  int CheckComplex(int s);

  // The repair and removal operations; kernel codes (0, -5, other).
  // A pyramid on the current face F (a quadrangle) toward the plain tetrahedra beyond it,
  // its apex tried at heights from the shortest side down to a tenth of it.
  int BuildPyramidOnFace();
  // The centre candidate (the one vertex inside the complex, if there is exactly one) and
  // the quadrangular faces of the neighbouring complexes the current complex touches.
  int CollectNeighbourFaces();
  // A centre (the candidate, else a new vertex at the complex's centroid inserted in the
  // cavity of its former tetrahedra).
  int InsertCentre();
  // A pyramid from the centre onto each collected neighbour face that it sees.
  int BuildNeighbourPyramids();

  kernel::Kernel* kernel;
  int tetraMark = 0;  // handed to the inserter; always 0, no restriction
  kernel::KeyTable1* neighbours = nullptr;       // complexes touched by the last removal
  kernel::LegacyMultiMap* pyramidFaces = nullptr;  // neighbour complex -> its local faces
  kernel::IntList* complexVertices = nullptr;
  kernel::IntList* complexTetras = nullptr;
  int complex = 0;
  int face[3] = {0, 0, 0};  // the tetrahedron face under test
  int tetra = 0;
  kernel::IntList* faceVertices = nullptr;  // F: the complex face carrying it
  int reversed[3] = {0, 0, 0};
  int neighbourTetra = 0;
  int neighbourComplex = 0;
  kernel::IntList* matchVertices = nullptr;  // G: the face beyond it
  int centre = 0;
  ComplexWork complexWork;
  kernel::KernelRef kernelRef;
  std::unique_ptr<kernel::ShellSwapper> shell;
  std::unique_ptr<kernel::IndexMap> cavities[2];  // face repairs, centre insertion
  kernel::IntList* seeds = nullptr;
  kernel::IntList* faces = nullptr;

 private:
  // The pyramid complex over `quad` (cycle order, its normal toward the apex) and the
  // apex, recovered by strategy 0; deleted again when it takes no tetrahedra. `inserted`
  // 1 when it holds tetrahedra.
  int RecoverPyramid(const int* quad, int apex, int* inserted);
  void Release() noexcept;
};

// The stage. std::bad_alloc, KernelException "A KYT Legacy kernel error occurred" for
// failing kernel routines; whatever cannot be made conformal ends without complex.
void EnforceComplexConformity(kernel::Kernel& k);

}  // namespace kyt::volume
