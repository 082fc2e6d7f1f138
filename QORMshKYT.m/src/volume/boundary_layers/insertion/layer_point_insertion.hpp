#pragma once
// The insertion of a layer's top vertices into the tetrahedral mesh: for every point an
// action of the current layer needs, the vertex at the point's target is made (or an
// existing one reused) and connected through a cavity restricted to the tetrahedra the
// layer may use (inside stamp); the tetrahedra that the prism elements will be made of
// are recorded (outside stamp) as the points connect. A first pass (mode 0) inserts what
// connects directly; the second (mode 2) retries the unconnected points with a cavity
// located from scratch and edge swaps around the bottom vertex.
//
// Codes: 0, -1 for a null action or a missing point, -5 when memory runs out, or the
// first non-zero code of a kernel operator (which ends the pass).
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/boundary_layers/records/layer_context.hpp"

namespace kyt::kernel {
struct IndexMap;
struct KernelWorkLists;
struct ShellSwapper;
struct FlaggedSizeRecord;
}  // namespace kyt::kernel

namespace kyt::volume {

// Inserts the top vertices of every action of the context that needs them, kinds in the
// order edge imprint, quadrangle imprint, hexahedron, prism (the imprints in mode 0 only),
// relabelling the tetrahedra after each kind: the infinite domain's get the outside stamp,
// then every unstamped one the inside stamp.
int InsertLayerPoints(kernel::Kernel& k, LayerContext* ctx, int mode, int insideStamp, int outsideStamp);

// One point of a prism (or a hexahedral half): makes or reuses its top vertex and
// connects it. Status 1 when connected (its tetrahedra then recorded), 2 when not, 3 when
// rejected (height 0, another layer's vertex at the target, a target outside the layer's
// region); mark 128 after a failed mode-2 rescue.
int InsertLayerPoint(kernel::Kernel& k, LayerPoint* point, const LayerContext* ctx, int mode, kernel::IndexMap& map,
                     kernel::KernelWorkLists& lists, kernel::ShellSwapper& swapper, int insideStamp,
                     int outsideStamp);

// The seed tetrahedra of the point's cavity, into its seed list (emptied first): the next
// tetrahedron of each live, unstopped, unrejected prism or hexahedral action of the point.
int SeedPointCavity(kernel::Kernel& k, LayerPoint* point, int insideStamp, int outsideStamp);

// The tetrahedron the action's element grows into next at the point: across the exit face
// recorded in this layer, else across the face kept from the previous layer, else on the
// bottom triangle; kept only when it holds the point's bottom and carries the inside
// stamp. 0 written when there is none.
int NextPrismTetra(kernel::Kernel& k, const LayerAction* prism, const LayerPoint* point, int* out, int insideStamp);
// The same for both halves of a hexahedral action (out[2]); when neither finds one and
// both kept tetrahedra face the same inside tetrahedron with exactly two faces towards
// the outside, the halves keep it through those two faces and are asked again.
int NextHexaTetras(kernel::Kernel& k, LayerAction* hexa, const LayerPoint* point, int* out, int insideStamp);

// Records, for every live, unstopped, unrejected action of the connected point, the
// tetrahedron holding its top (RecordPrismTetra per prism and per unstopped half). A
// hexahedral action is marked protected when both its halves are stopped.
int RecordPointTetras(kernel::Kernel& k, LayerPoint* point, int insideStamp, int outsideStamp);
// Records NextPrismTetra when it holds the point's top and has exactly one face without
// its bottom: outside stamp, that face as exit face, the first free slot; the third slot
// filled marks the prism protected.
int RecordPrismTetra(kernel::Kernel& k, LayerAction* prism, const LayerPoint* point, int insideStamp,
                     int outsideStamp);

// Takes the point's top vertex out of the inside region: collapses its ball (inside stamp)
// or swaps the shells of its edges until the collapse succeeds or nothing more works.
// Surface and frozen vertices are never collapsed.
int RemoveVertexNearTarget(kernel::Kernel& k, const LayerPoint* point, kernel::KernelWorkLists& lists,
                           kernel::ShellSwapper& swapper, int insideStamp, int outsideStamp);

// The size at the target of a point: the bottom vertex's metric propagated along the
// point's direction with exponent g; an (almost) isotropic result gets the unit axes.
// Nothing computed when the target is the bottom's position.
int AnisotropicPointSize(kernel::Kernel& k, const LayerPoint* point, double g, const double* target,
                         kernel::FlaggedSizeRecord* out);

// The growth exponent of the point: ln(height / previous height), 0 without a previous
// height.
double LayerGrowthExponent(const LayerPoint* point);

}  // namespace kyt::volume
