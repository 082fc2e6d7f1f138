#pragma once
// The import of a volume mesh handed in with an input mesh: the imported elements of
// each domain take the place of the kernel's tetrahedra of that domain when they fit the
// boundary that surface recovery left. A domain fits when every vertex key of its
// elements maps to a live kernel vertex (a surface vertex also lying in the mesh), every
// boundary face of its elements is a face of a kernel tetrahedron, and every surface
// triangle the kernel has in it is a face of its elements. A domain that does not fit
// keeps its tetrahedra and is reported, "Domain d cannot be imported", in ascending id.
//
// An element whose vertex key does not map to a usable vertex ends the registration of
// faces: its domain, and every domain holding an element after it (never checked), are
// not imported, so no element is copied unless its four vertices were checked.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::volume {

// The preparation of the kernel: tetrahedron flags, neighbours, vertex -> tetrahedron
// links, tetrahedron marks and the tracker mapping. -5 throws std::bad_alloc, other
// failures KernelException "A KYT Legacy kernel error occurred".
void PrepareVolumeImport(kernel::Kernel& k);
// The import itself, on a kernel prepared as above; the links and neighbours are rebuilt
// at its end. Logs "Trying to import volume ..." at level 1, then one line per domain
// that cannot be imported. An empty element list changes nothing and logs nothing.
void ImportVolume(kernel::Kernel& k);
// Releases the tracker mapping and empties the imported element list, giving its
// storage back.
void FinishVolumeImport(kernel::Kernel& k);

}  // namespace kyt::volume
