#pragma once
// Cracked meshes for the crack-front morphing tests.
//
// The cracked slab (kernel level): a BuildLatticeBox lattice of nx x ny x nz cells of edge
// h whose outer shell of cells lies in the infinite domain of the box topology and the rest
// in one finite domain, so that the body is the box [h, (n - 1) h] on each axis and its
// registered faces are outer-boundary triangles. Cracks are rectangles of lattice faces of
// the mid-plane z = (nz / 2) h registered as surface triangles inside the body: the front of
// a crack is its line of free edges (edges of one surface triangle). A rectangle with x0 = 1
// reaches the body's face x = h: it is an open crack whose two end vertices lie on that
// face. The crack triangles carry one topological face and the front edges one topological
// edge, each with an imported tag. The kernel lists the front routines read are built: edge
// hashes, vertex -> edge and edge -> triangle lists, triangle marks, tetrahedron
// neighbours, vertex -> tetrahedron links and tetrahedron marks.
//
// The cracked box surface (host level): a QORMshMesh of the surface of a box with the same
// cracks as internal triangles: tag 1 the box, tag 2 the cracks, each crack's front as edge
// elements of tag 3.
#include <array>
#include <memory>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "host/mesh/mesh.h"

namespace kyt::kernel {
class LocalRemesher;
}

namespace kyt::test {

// A crack in lattice units of the mid-plane: [x0, x1] x [y0, y1].
struct CrackRectangle {
  int x0, y0, x1, y1;
};

struct CrackedSlabSpec {
  int nx = 8, ny = 8, nz = 4;
  double h = 1.0;
  std::vector<CrackRectangle> cracks;
  // A fin of one cell in the plane x = x0 + 1 of the first crack, standing on its interior
  // edge from (x0 + 1, y0) to (x0 + 1, y0 + 1): the front vertex (x0 + 1, y0) then has three
  // free edges.
  bool branch = false;
};

// The tags the cracked meshes carry.
inline constexpr int kCrackFaceTag = 2;
inline constexpr int kCrackFrontEdgeTag = 3;

struct CrackedSlab {
  std::unique_ptr<kernel::Kernel> kernel;
  CrackedSlabSpec spec;
  int finiteDomain = 0;
  int crackTopoFace = 0;
  int frontTopoEdge = 0;
  // Per crack, its front vertices in order: a closed crack from (x0, y0) round by x first
  // (the first vertex not repeated at the end); an open crack from its end (1, y0) to its
  // end (1, y1).
  std::vector<std::vector<int>> fronts;
  // The vertex with three free edges of a branched slab, else 0.
  int branchVertex = 0;

  // The vertex at lattice point (i, j, l).
  int Vertex(int i, int j, int l) const;
  // The vertex at lattice point (i, j) of the crack plane.
  int CrackVertex(int i, int j) const { return Vertex(i, j, spec.nz / 2); }
};

CrackedSlab BuildCrackedSlab(const CrackedSlabSpec& spec);
// After the test moved vertices of a cracked slab: the measure caches emptied, then what
// the local remesher and its repairs read: the circumsphere cache, the work sets and an
// isotropic size h at every vertex.
void MakeRemeshable(CrackedSlab& s);
// The cracked slab with what the local remesher reads on top: the circumsphere cache and
// the kernel's work sets.
CrackedSlab BuildRemeshableSlab(const CrackedSlabSpec& spec);

// The short edge: on the closed crack's slab, the inner crack vertex `near` at (5, 3)
// moved along the crack to 0.3 h from `vertex` at (4, 3), so that the edge between them
// points along +x and is the shortest at `vertex`.
struct ShortEdgeSlab {
  CrackedSlab slab;
  int vertex = 0;
  int near = 0;
};
ShortEdgeSlab BuildShortEdgeSlab();

// The sliver fan: the closed crack's slab squashed to a tenth in y, with the two crack
// triangles at `vertex` (4, 3) whose sides opposite it run along y = 4 and y = 2 stretched
// along x (their corner above and below the vertex moved 0.8 h outward), so that both are
// slivers with their wide corner at the vertex. `direction` is +y.
struct SliverFan {
  CrackedSlab slab;
  int vertex = 0;
  std::vector<int> slivers;  // the two sliver triangles
  std::array<double, 3> direction{};
};
SliverFan BuildSliverFan();

// The folded sheet: on the closed crack's slab, the diagonal neighbour `foldEnd` of the
// inner crack vertex `vertex` (4, 3) lifted 0.8 h out of the crack plane: the two crack
// triangles on the edge between them meet at about 52 degrees, the other edges at the
// vertex at 39 degrees or less.
struct FoldedSheet {
  CrackedSlab slab;
  int vertex = 0;
  int foldEnd = 0;
};
FoldedSheet BuildFoldedSheet();

// The blocked move: on the closed crack's slab, the front vertex (x1, 3) of the crack's
// far side with a target 1.5 h straight ahead of it, beyond its neighbour (x1 + 1, 3).
struct BlockedMove {
  CrackedSlab slab;
  int vertex = 0;
  std::array<double, 3> target{};
};
BlockedMove BuildBlockedMove();
// The vertex morph routine's first try at moving v to `target` in one step, its result
// lists recorded and no repair made: true when v moved. The lists then hold the surface
// triangles that stopped the move and the tetrahedra that failed.
bool TryStraightMove(kernel::LocalRemesher& r, kernel::Kernel& k, int v, const std::array<double, 3>& target,
                     double tolerance);
// Two cracks of the shapes the tests share: a closed 4 x 3 rectangle, an open one reaching
// the face x = h, and a slab with both cracks apart.
CrackedSlabSpec ClosedCrackSpec();
CrackedSlabSpec OpenCrackSpec();
CrackedSlabSpec TwoCracksSpec();

// Gives vertex v the caller handle `handle` and enters its morphing target (caller
// coordinates) in the kernel's constraint store.
void AddMorphRequest(kernel::Kernel& k, int v, int handle, const std::array<double, 3>& target);
// Enters a vertex size constraint {flag, radius, size} under `handle`.
void AddSizeRequest(kernel::Kernel& k, int handle, double size, double radius, bool flag = false);

// The cracked box surface: the slab's body, the box [h, (n - 1) h] on each axis, with its
// sides split into the lattice's squares (two triangles each, turning outward), and the
// spec's cracks in the plane z = (nz / 2) h, their front edges as edge elements (a closed
// crack's loop closed). Host vertices are numbered from 1 in the order made; VertexAt gives
// a lattice point's index.
struct CrackedBoxSurface {
  std::unique_ptr<QORMshMesh> mesh;
  CrackedSlabSpec spec;
  std::vector<std::array<double, 3>> points;  // host vertex i at points[i - 1]
  // Per crack, the host indices of its front vertices in the order of CrackedSlab::fronts.
  std::vector<std::vector<int>> fronts;
  std::vector<int> index;  // lattice point -> host vertex index (0: none)
  int VertexAt(int i, int j, int l) const;
};

CrackedBoxSurface BuildCrackedBoxSurface(const CrackedSlabSpec& spec);

}  // namespace kyt::test
