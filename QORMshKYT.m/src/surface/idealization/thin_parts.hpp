#pragma once
// Thin parts of one volume component: the tetrahedra lying between two of its boundary
// surfaces closer than the tolerance, found from the boundary faces by short walks toward
// the opposite surface, selected, handed over to the labels beyond (SwapSelectedTetras)
// and propagated through what is left of the label; the debug report of a component and
// the debug check that tests every component again afterwards.
//
// Sets are chained tables of the kernel (KeyTable1 of tetrahedron or triangle ids,
// KeyTable3 of faces, KeyTable3Map of faces with a value), iterated in insertion order.
// Lengths are in kernel units; `tol` is the kernel's idealization tolerance. A box corner
// is a kind-0 vertex. Every routine returns 0, -1 for a missing argument, -5 when a table
// cannot grow, else the failing call's code; its own sets are freed on every path out.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IntList;
struct KeyTable1;
struct KeyTable3;
struct KeyTable3Map;
struct IdealizationSummary;

namespace KernelMesh {
// Treats the component of `region` (tetrahedra of `label`): the face tests over its
// boundary faces, the absorption of thin leftovers, the flat triangles, then the
// handover and the propagation; in debug mode the component's report into `summary`.
int IdealizeComponent(Kernel& k, const IntList* region, int exteriorLabel, double tol, int label,
                      IdealizationSummary* summary);

// The face test of boundary face F (as stored in B): the one or two region tetrahedra on
// F whose apex lies within tol of F's plane are walked through from three sample points
// toward the opposite surface; the tetrahedra crossed go to C, and the flag says whether
// they reach another surface of the component (those faces enter P) or touch S. A face
// whose normal is degenerate sends its triangle to D. The exterior form skips faces and
// exits with a box corner.
int SelectThinTetrasAtFace(Kernel& k, const int* face, KeyTable1* region, KeyTable3Map* boundary, KeyTable3* processed,
                           double tol, KeyTable1* selection, int* outFlag, KeyTable1* candidates, KeyTable1* flat);
int SelectThinTetrasAtExteriorFace(Kernel& k, const int* face, KeyTable1* region, KeyTable3Map* boundary,
                                   KeyTable3* processed, double tol, KeyTable1* selection, int* outFlag,
                                   KeyTable1* candidates, KeyTable1* flat);

// The sampler of the propagation: the tetrahedra of `piece` crossed by walks from the
// samples (resolution n) of face `face` of t that meet a facing surface within tol go to C.
int CollectThinCrossings(Kernel& k, int n, double minNormalLength, double tol, int t, int face, KeyTable1* piece,
                         KeyTable1* candidates);

// Pieces of R outside S, bounded by S, the hull and nothing else, whose tetrahedra are
// all at most 2 tol high, join S.
int AbsorbThinPieces(Kernel& k, double tol, KeyTable1* region, KeyTable1* selection);
// Tetrahedra of `label` beside the degenerate triangles of D, accepted by how many of
// their faces carry triangles and face unselected neighbours, join S pass by pass.
int SelectTetrasAtFlatTriangles(Kernel& k, KeyTable1* flat, int label, KeyTable1* region, KeyTable1* selection,
                                int* outFlag);
// After a handover: every piece of what is left of the label in R is sampled again from
// its faces toward the handed-over parts, and what the walks cross is handed over too.
int PropagateThinSelection(Kernel& k, double tol, int label, KeyTable1* region, KeyTable1* selection, int* outCount);
int PropagateThinSelectionInPiece(Kernel& k, double tol, int label, const IntList* piece, KeyTable1* selection,
                                  int* outCount);
// Tetrahedra of K without a neighbour in K and lower than tol join S and leave K.
int SelectIsolatedFlatTetras(Kernel& k, double tol, KeyTable1* piece, KeyTable1* selection, int* inOutCount);

// The volume of the set's tetrahedra in the caller's units.
int SelectionVolume(const Kernel& k, const KeyTable1* set, double* outVolume);
// Debug statistics of one component after its handover (see the .cpp).
int ReportComponentIdealization(Kernel& k, const KeyTable1* selection, KeyTable1* region, int regionSize, int label,
                                int selected, double selectedVolume, IdealizationSummary* summary);
// The regions the tetrahedra of R still carrying `label` form.
int CountLabelPieces(Kernel& k, const KeyTable1* region, int label, int* outCount);

// The final check of the idealization: every component tested again; the result is 0 or
// minus the number of tetrahedra still found in thin parts.
int CheckIdealization(Kernel& k, double tol, int* outResult);
int CheckComponent(Kernel& k, const IntList* region, double tol, int label, int* outResult);
int FindRemainingThinFaces(Kernel& k, KeyTable3Map* boundary, KeyTable1* region, double tol, int* outProblemFaces,
                           int* outTetras, int* outFound);
}  // namespace KernelMesh

}  // namespace kyt::kernel
