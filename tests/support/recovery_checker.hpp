#pragma once
// The oracle of the surface recovery tests. Everything is recomputed by brute force from
// the kernel's raw arrays (the faces and edges of the live tetrahedra enumerated, the
// regions flooded across faces, the volumes summed): nothing here calls the code under
// test, except CheckVolumes, which adds the shared validator's connectivity check.
//
//   INV-F  every live input triangle is a face of a live tetrahedron;
//   INV-E  every live input edge without a split record is a mesh edge;
//   INV-V  every live tetrahedron is positive, the neighbours are symmetric, and the
//          volumes sum to the volume the mesh fills (1e-12 relative);
//   INV-D  the regions flooded across faces that carry no live triangle have the volumes
//          the closed input surfaces enclose (1e-9 relative);
//   INV-O  every live vertex is held by a live tetrahedron, the one it links to;
//   INV-S  the Steiner count of the driver's last summary line is the number of live
//          Steiner vertices (kind 5), each held by a tetrahedron; after enforcement alone
//          the surface vertices are the input's and no edge has a split record;
//   INV-R  equal inputs and states give equal dumps (DumpKernel).
#include <array>
#include <string>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "support/message_capture.hpp"

namespace kyt::test {

struct RecoveryRun;

struct InvariantReport {
  std::vector<std::string> problems;
  bool ok() const { return problems.empty(); }
  std::string Text() const;
  // How many problems start with `tag` ("INV-F", ...).
  int Count(const std::string& tag) const;
};

// Input entities the mesh does not hold.
struct MissingEntities {
  std::vector<int> triangles;  // live triangles that are no face of a live tetrahedron
  std::vector<int> edges;      // live edges without a split record that are no mesh edge
  int Count() const { return static_cast<int>(triangles.size() + edges.size()); }
};
MissingEntities FindMissingEntities(const kernel::Kernel& k);

void CheckInputFaces(const kernel::Kernel& k, InvariantReport& report);  // INV-F
void CheckInputEdges(const kernel::Kernel& k, InvariantReport& report);  // INV-E
// INV-V against the volume the tetrahedra must fill (kernel units).
void CheckVolumes(const kernel::Kernel& k, double filledVolume, InvariantReport& report);
void CheckNoOrphans(const kernel::Kernel& k, InvariantReport& report);  // INV-O

// Six times the signed volume of tetrahedron t, in extended precision.
long double TetraVolume6Exact(const kernel::Kernel& k, int t);

// One region of live tetrahedra connected across faces that carry no live triangle.
struct MeshRegion {
  long double volume = 0;  // kernel units
  int tetraCount = 0;
  int representative = 0;  // its first tetrahedron
  bool holdsCorner = false;  // a tetrahedron of it has a box corner (kind 0)
};
std::vector<MeshRegion> FloodRegions(const kernel::Kernel& k);

// What INV-D compares the regions with: the triangles (vertex ids) of each closed
// surface, and the volume of the box around them (0 without a box).
struct RegionExpectation {
  std::vector<std::vector<std::array<int, 3>>> surfaces;
  double boxVolume = 0.0;
  double tolerance = 1e-9;  // relative
};
// The closed surfaces of a set-up run and its box.
RegionExpectation ExpectedRegions(const RecoveryRun& run);
// |divergence-theorem volume| of a closed triangle surface, kernel units.
long double EnclosedVolume(const kernel::Kernel& k, const std::vector<std::array<int, 3>>& triangles);
// Generalised winding number of the surface at p (about +1 or -1 inside, 0 outside).
double WindingNumber(const kernel::Kernel& k, const std::vector<std::array<int, 3>>& triangles, const double* p);
// INV-D. The surfaces must be nested or apart. A region inside exactly the surfaces S
// must have, with the other regions of S, the volume of the innermost surface of S less
// those of the surfaces right inside it; the region of the box corners the box less the
// outermost surfaces; the regions off the corners together the outermost surfaces.
void CheckRegions(const kernel::Kernel& k, const RegionExpectation& expected, InvariantReport& report);

// INV-S. The value of the last "  Surface recovery : <n> steiner vertices remain" line,
// -1 when none was logged.
int LoggedSteinerCount(const MessageCapture& messages);
void CheckSteinerVertices(const kernel::Kernel& k, const MessageCapture& messages, InvariantReport& report);
// INV-S after the enforcement steps alone.
void CheckEnforcementOnly(const kernel::Kernel& k, int inputVertexCount, InvariantReport& report);

// INV-R: the counts and raw bytes of the coordinates, the vertex flags, the tetrahedra,
// the edges and the triangles with their flags.
std::string DumpKernel(const kernel::Kernel& k);

// INV-V, INV-O, INV-F and INV-E (and INV-D when the run has a closed surface).
InvariantReport CheckRecoveredMesh(const RecoveryRun& run);
// What every recovery step keeps, whatever it recovered: the tetrahedra fill the box's
// volume (INV-V) and every live vertex is in a live tetrahedron (INV-O).
InvariantReport CheckFilledAndConnected(const RecoveryRun& run);

}  // namespace kyt::test
