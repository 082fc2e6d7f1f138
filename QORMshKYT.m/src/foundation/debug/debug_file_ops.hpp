#pragma once
// Debug exports of the kernel mesh: Gamma mesh files (plain and mixed-element), written
// through the tarnvelt meshing library, and the ASCII Gamma solution file of the vertex
// sizes. The steps call them in debug mode only, with file names made of the debug
// prefix and a suffix of their own. The volume-topology file, which needs the point
// location's triangle lookups, is declared in kernel/operations/debug/.
//
// Element vertex ids in the files are the kernel's vertex ids: every vertex slot is
// written, deleted ones included. Apart from the measure caches the mixed export fills
// and the tensor refresh of the solution export, the exports leave the kernel unchanged.
// Failures throw: std::bad_alloc when memory ran out, KernelException otherwise.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

// The integers written as element tags by WriteMeshFile; a mode outside 1..9 tags 0.
enum DebugTagMode : int {
  kTagTopology = 1,       // topo edge / topo face / domain label (TETRA mode)
  kTagInputTag = 2,       // input tag of the topo edge / face / domain (TETRA mode)
  kTagIntMarks = 3,       // int marks
  kTagByteMarks = 4,      // byte marks (tetrahedra: byte stamps)
  kTagAuxLabels = 5,      // auxiliary labels (tetrahedra: byte marks); every live edge
  kTagFlagBits = 6,       // triangle bit vector; tetrahedra 2 infinite / 1 finite
  kTagUntouched = 7,      // all vertices size-locked (vertex flag 0x08)
  kTagCadAndKeep = 8,     // triangles from the CAD mesh; domain to keep
  kTagOwnToKeep = 9,      // the record's own toKeep flag
};

namespace KernelMesh {
// Vertices always; edges and triangles with `surface`, tetrahedra with `tetrahedra`
// (tetrahedra of infinite domains, in TETRA domain mode, only with `infiniteDomains`).
// `surfaceTagMode` tags edges and triangles, `volumeTagMode` tetrahedra.
void WriteMeshFile(Kernel& k, const char* fileName, bool normalise, bool surface, int surfaceTagMode,
                   bool tetrahedra, bool infiniteDomains, int volumeTagMode);

// Vertices, triangles and the volume complexes (pyramids, prisms, hexahedra, and
// tetrahedron complexes) with plain tetrahedra. Nothing, and no file, without a volume
// complex table. A positive quality threshold tags plain tetrahedra 5 below it, 7 at
// or above it, and 0 in an infinite domain.
void WriteMixedMeshFile(Kernel& k, const char* fileName, int inserted, int uninserted, int tetrahedra,
                        int kindTags, int triangles, int tetrahedraAlone, double qualityThreshold);
// Inserted complexes over the tetrahedra outside them, tagged by kind.
inline void WriteMixedMeshFile1(Kernel& k, const char* fileName) {
  WriteMixedMeshFile(k, fileName, 1, 0, 1, 1, 1, 0, 0.0);
}
// Inserted (tag 1) and uninserted (tag 2) complexes, no plain tetrahedra.
inline void WriteMixedMeshFile2(Kernel& k, const char* fileName) {
  WriteMixedMeshFile(k, fileName, 1, 1, 0, 1, 1, 0, 0.0);
}
// Every tetrahedron, tagged with its complex (0 outside complexes); no complex elements.
inline void WriteMixedMeshFile3(Kernel& k, const char* fileName) {
  WriteMixedMeshFile(k, fileName, 1, 0, 1, 0, 1, 1, 0.0);
}

// The vertex metric of every slot as "SolAtVertices": a scalar per vertex, or the six
// stored tensor components (xx, xy, yy, xz, yz, zz) in an anisotropic kernel. Needs
// the metric array (KernelException "A KYT Legacy kernel error occurred" without it,
// before any file is made); KernelException "Cannot open file for Dump" when the file
// cannot be opened. Returns 0, or non-zero when writing or closing the file failed.
int WriteSolutionFile(Kernel& k, const char* fileName);
}  // namespace KernelMesh

}  // namespace kyt::kernel
