#pragma once
// One debug export through the tarnvelt meshing library: a context and an in-memory
// mesh owned for the length of the export, filled kind by kind and written to a Gamma
// mesh file. Every tarnvelt status is checked: -5 throws std::bad_alloc, any other
// non-zero status throws KernelException "A KYT Legacy kernel error occurred". The
// context and the mesh are released on every path, a throwing one included.
#include <memory>

#include "foundation/kernel/kernel_fwd.hpp"
#include "host/tarnvelt/tarnvelt.h"

namespace kyt::kernel {

// The element kinds of the debug exports, in the order a Gamma file lists them.
enum class ExportKind : int { Edge, Triangle, Tetrahedron, Pyramid, Prism, Hexahedron };

struct TarnveltContextDeleter {
  void operator()(tarnvelt_context_t* context) const noexcept { tarnvelt_context_delete(context); }
};
struct TarnveltMeshDeleter {
  void operator()(tarnvelt_mesh_t* mesh) const noexcept { tarnvelt_mesh_delete(mesh); }
};
using TarnveltContextPtr = std::unique_ptr<tarnvelt_context_t, TarnveltContextDeleter>;
using TarnveltMeshPtr = std::unique_ptr<tarnvelt_mesh_t, TarnveltMeshDeleter>;

// -5 -> std::bad_alloc, other non-zero -> KernelException (the legacy kernel error).
void CheckTarnveltStatus(int status);

class TarnveltExport {
 public:
  // Creates the context and the mesh; a null one throws std::bad_alloc.
  TarnveltExport();

  // Sets the vertex count to the kernel's and writes every slot 1..count, deleted ones
  // included, so that element vertex ids are the kernel's own. With `normalise` each
  // coordinate is brought back to input units: (c - offset) / factor per axis.
  void SetVertices(const Kernel& k, bool normalise);
  // Counts are set before the elements of the kind; indices run 1..count.
  void SetCount(ExportKind kind, int count);
  // `vertices` holds the kind's number of vertex ids.
  void SetElement(ExportKind kind, int index, const int* vertices, int tag);
  // Writes without tags (the mixed export's triangles).
  void SetElementVertices(ExportKind kind, int index, const int* vertices);
  void Write(const char* fileName);

  tarnvelt_mesh_t* Mesh() const { return mesh_.get(); }

 private:
  TarnveltContextPtr context_;
  TarnveltMeshPtr mesh_;
};

}  // namespace kyt::kernel
