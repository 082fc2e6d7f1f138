#pragma once
// The armor vertices of the vertex step, inserted into the five-tetrahedron cube before
// the input vertices: level 1 a lattice on the faces of a box around the input, level 2
// the cell centres of a grid over the input, level 3 (with box constraints) a lattice
// around the surface triangles no box constraint covers. Each vertex is appended, then
// offered to the cavity insertion; a refused one stays without a tetrahedron.
//
// The level routines return a kernel code (0, -5 when storage cannot grow, or the code
// of the insertion); vertices appended and inserted before a failure stay.
#include "foundation/kernel/kernel_fwd.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"

namespace kyt::vertex {

// The cell grid of the secondary armor over [lower, upper] with at most m cells on an
// axis: the longest extent D (1 when not positive) is cut into m cells of side D / m,
// every axis into ceil(extent / (D / m)) cells (at least 1, at most m) of equal steps.
struct ArmorGrid {
  double lower[3];
  double step[3];
  int cells[3];
  ArmorGrid(const double* lower, const double* upper, int m);
  // The centre of cell (a_x, a_y, a_z) on axis c.
  double Centre(int c, int a) const { return lower[c] + (a + 0.5) * step[c]; }
};

// The insertion rows of the armor: one per pass for levels 1 and 2, one for level 3.
extern const kernel::BallOperatorCriteria kArmorPassRows[3];
extern const kernel::BallOperatorCriteria kThirdArmorRow;

namespace ArmorLvl1 {
// The primary armor: n x n points on the faces of the input box widened by a margin, n
// from the cube's side and the vertex count (10 to 200), and above n = 100 the cube's
// centre; offered in three passes from the last appended down.
int InsertPrimaryArmor(kernel::Kernel& k);
}  // namespace ArmorLvl1

namespace ArmorLvl2 {
// The secondary armor: the cell centres of an ArmorGrid over the input box widened by
// 1 %, its bound from the number of input vertices and "Level2ArmorAmplificationFactor"
// (none when the product is not a number of at least 1); offered in three passes, each
// location starting from the tetrahedron of the vertex before. Installs the alternate
// quality measures, for good. "No default for version" when the version is unset.
int InsertSecondaryArmor(kernel::Kernel& k);
}  // namespace ArmorLvl2

namespace ArmorLvl3 {
// The third armor: a lattice over the box of the triangles outside the box constraints,
// widened by 0.55 of its extent on each side, 10, 20 or 40 cells along the longest axis
// by the triangle count. An axis of zero extent gets a single layer; without such
// triangles, or with a box of no extent, nothing is added ("Third armor vertices : 0/0").
int InsertThirdArmor(kernel::Kernel& k);
// The incident counts (code through CheckLegacyError), then in debug mode the whole mesh
// before the level, "<prefix>_before_lvl3.meshb"; ExportAfter the one after it,
// "<prefix>_after_lvl3.meshb". "No default for debug prefix" in debug mode without one.
void ExportBefore(kernel::Kernel& k);
void ExportAfter(kernel::Kernel& k);
}  // namespace ArmorLvl3

}  // namespace kyt::vertex
