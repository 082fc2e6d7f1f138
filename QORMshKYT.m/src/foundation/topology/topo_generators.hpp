#pragma once
// Lazy walks over the topology records of a kernel (see containers/generator.hpp for the
// protocol): the triangles the box constraints cover, and the records below a domain or
// topo face through the parts lists. Each walk reads its kernel in place: the triangles,
// their topo faces, the records and the box lists must not change while it is unfinished.
#include "foundation/containers/generator.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

namespace TopoFaceGenerator {
// Live triangle ids, first for the box constraints given by tag, then for those given on
// faces, each list in its store order and each entry once per recorded constraint. A tag
// entry covers the triangles whose own topo face has `ref` = the tag's imported index (an
// entry whose handle was never imported, or whose index is out of the table, covers
// nothing); a face entry those whose topo face has that face handle as original id.
// Parts of the records are not searched, repeats are not removed, and box constraints on
// a whole mesh are not walked.
Generator<int> Make(Kernel& k);
}  // namespace TopoFaceGenerator

// The root, then every record below it in depth-first pre-order, the last part of a
// record first; a record reached through two parents comes once per path. The pending
// ids are held only when the root has parts. KernelException "Cyclic topoDomain tree"
// ("Cyclic topoFace tree") when more than 1,000,000 ids are pending, which a cycle of
// records with several parts reaches; the generator is then finished. A root outside the
// records yields nothing; part ids outside the records are passed over.
namespace TopoDomainTreeGenerator {
Generator<int> Make(Kernel& k, int root);
}  // namespace TopoDomainTreeGenerator

namespace TopoFaceTreeGenerator {
Generator<int> Make(Kernel& k, int root);
}  // namespace TopoFaceTreeGenerator

}  // namespace kyt::kernel
