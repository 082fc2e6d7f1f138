// The Cartesian core's jobs and its grid record.
#include "volume/filling/cartesian_core.hpp"

#include <climits>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/metric/flagged_size_record.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "vertex/point_sizes.hpp"
#include "volume/complexes/complex_inserter.hpp"

namespace kyt::volume {

using kernel::CheckLegacyError;
using kernel::IntList;
using kernel::Kernel;
using kernel::KeyTable1;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// The cavity of a grid point: volume floor 1e-8, growth below quality 0.001, at most 21
// tetrahedra added by the star-shaping.
constexpr kernel::BallOperatorCriteria kGridCavityOptions{.minVolume = 1e-8,
                                                          .growthQualityBound = 0.001,
                                                          .maxCavitySize = INT_MAX,
                                                          .unused10 = INT_MAX,
                                                          .maxRemovals = INT_MAX,
                                                          .maxAdditions = 21,
                                                          .options = 0x303FC};

// A loop of passes goes on while it inserts at least this percentage of what it attempts.
constexpr double kPassProgressFloor = 5.0;
// Rounds of one loop at most: a safeguard against passes that keep undoing each other.
constexpr int kPassRounds = 100;

// A complex counts as inserted once a tetrahedron belongs to it; until then it is only a record.
bool IsInserted(const Kernel& k, int c) { return KernelMesh::GetFirstTetraOfComplex(k, c) != 0; }

// Does nothing outside debug mode, so the name is built only when a file is written.
void ExportComplexes(Kernel& k, const char* suffix) {
  if (!k.params.IsDebug()) return;
  const std::string name = k.params.GetDebugPrefix() + suffix;
  kernel::LogTextString(k, 1, "Exporting complexes : ", name);
  KernelMesh::WriteMixedMeshFile1(k, name.c_str());
}

}  // namespace

// The highest id among live inserted complexes, or 0 when there is none. InsertCore takes it
// before adding anything, and InsertedComplexesAbove later counts from it.
int LastInsertedComplex(const Kernel& k) {
  int last = 0;
  for (int c = 1; c <= KernelMesh::ComplexCount(k); ++c) {
    if (!KernelMesh::IsComplexDeleted(k, c) && IsInserted(k, c)) last = c;
  }
  return last;
}

int InsertedComplexesAbove(const Kernel& k, int last) {
  int n = 0;
  for (int c = last + 1; c <= KernelMesh::ComplexCount(k); ++c) {
    n += !KernelMesh::IsComplexDeleted(k, c) && IsInserted(k, c) ? 1 : 0;
  }
  return n;
}

// Runs strategy 0 once, then three loops: strategy 2 alone, 3 with 1, and 2 with 1. In the paired
// loops the two percentages are added before the test, so 3 and 2.5 make 5.5 and the loop goes on
// although each is below the floor.
void RunCorePasses(ComplexInserter& inserter, int mark) {
  const auto pass = [mark, &inserter](int s) {
    // Clearing and setting again puts each pass on the same mark, whatever the pass before left.
    inserter.ClearTetraMark();
    inserter.SetTetraMark(mark);
    inserter.InsertPass(0, s);
    return inserter.Progress();
  };
  pass(0);
  // The body is empty because the pass runs in the condition; the round test comes first, so no
  // pass runs beyond the limit.
  for (int round = 0; round < kPassRounds && pass(2) >= kPassProgressFloor; ++round) {
  }
  for (int round = 0; round < kPassRounds; ++round) {
    const double sum = pass(3) + pass(1);
    if (sum < kPassProgressFloor) break;
  }
  for (int round = 0; round < kPassRounds; ++round) {
    const double sum = pass(2) + pass(1);
    if (sum < kPassProgressFloor) break;
  }
}

CartesianGrid::CartesianGrid(Kernel& k) : kernel(&k) {
  insideMark = k.mesh.insideStamp;
  outsideMark = k.mesh.middleStamp;
  middleMark = k.mesh.outsideStamp;
  // The step is scaled by the first norm factor to match the stored coordinates; an unusable value
  // is refused later, in ComputeGrid.
  step = k.params.GetVolumeMaxSize() * k.mesh.normFactor[0];
  startVertexCount = k.mesh.vertexCount;
  // Complexes with ids above this count are taken as the core's own, and RemoveOutermostComplexes
  // leaves the earlier ones alone.
  startComplexCount = KernelMesh::ComplexCount(k);
  tetras = IntList::Create(10);
  if (tetras == nullptr) throw std::bad_alloc();
  try {
    cavity = std::make_unique<kernel::IndexMap>(k, 300);
  } catch (...) {
    // The list is a raw pointer and the destructor does not run when the constructor throws, so it
    // is freed by hand.
    IntList::Free(tetras);
    throw;
  }
}

CartesianGrid::~CartesianGrid() { IntList::Free(tetras); }

// Fits whole steps into the bounding box of the live surface vertices and centres them, so the
// remainder is shared by both ends. For a box 10.6 wide and a step of 2 there are 5 blocks and ox
// is 0.3, which puts the points from 0.3 to 10.3 past the lower bound. Returns false when there is
// no such vertex.
bool CartesianGrid::ComputeGrid() {
  Kernel& k = *kernel;
  bool any = false;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    if (!IsLiveVertex(k.mesh, v) || VertexKind(k.mesh, v) != kernel::kKindSurface) continue;
    const double* p = VertexPoint(k.mesh, v);
    for (int a = 0; a < 3; ++a) {
      // The first vertex sets both bounds whatever the box held before.
      if (!any || p[a] < box[2 * a]) box[2 * a] = p[a];
      if (!any || p[a] > box[2 * a + 1]) box[2 * a + 1] = p[a];
    }
    any = true;
  }
  if (!any) return false;
  kernel::LogTextValueTextValueText(k, 1, "bbox_X  : (", box[0], ", ", box[1], ")");
  kernel::LogTextValueTextValueText(k, 1, "bbox_Y  : (", box[2], ", ", box[3], ")");
  kernel::LogTextValueTextValueText(k, 1, "bbox_Z  : (", box[4], ", ", box[5], ")");
  KernelMesh::LogTextDouble(k, 1, "cartesian size : ", step);
  // A NaN, infinite, zero or negative step is refused before the box is divided by it.
  if (!std::isfinite(step) || !(step > 0.0)) {
    throw VolumeException("Cartesian core: the grid step VolumeMaxSize must be positive");
  }
  dx = box[1] - box[0];
  dy = box[3] - box[2];
  dz = box[5] - box[4];
  // Counted in doubles first: the point numbering must stay within the ids left.
  const double blocks[3] = {std::trunc(dx / step), std::trunc(dy / step), std::trunc(dz / step)};
  // Each axis has one more point than blocks: 5 by 4 by 3 blocks make 6 * 5 * 4 = 120 points.
  const double points = (blocks[0] + 1) * (blocks[1] + 1) * (blocks[2] + 1);
  const double room = static_cast<double>(INT_MAX) - startVertexCount;
  // This must precede the casts, since converting an out-of-range double to int is undefined. The
  // negated comparisons also refuse NaN.
  if (!(blocks[0] < INT_MAX && blocks[1] < INT_MAX && blocks[2] < INT_MAX) || !(points <= room)) {
    throw VolumeException("Cartesian core: grid of " + std::to_string(static_cast<long double>(points)) +
                          " points is too large");
  }
  nX = static_cast<int>(blocks[0]);
  nY = static_cast<int>(blocks[1]);
  nZ = static_cast<int>(blocks[2]);
  KernelMesh::LogTextInt2(k, 1, "nBlocX : ", nX);
  KernelMesh::LogTextInt2(k, 1, "nBlocY : ", nY);
  KernelMesh::LogTextInt2(k, 1, "nBlocZ : ", nZ);
  ox = (dx - nX * step) * 0.5;
  oy = (dy - nY * step) * 0.5;
  oz = (dz - nZ * step) * 0.5;
  return true;
}

// The vertex is appended first and remains even when its cavity is refused, so each grid point
// gets an id; CreateHexComplexes then checks which of them entered the mesh.
void CartesianGrid::InsertGridVertex(double x, double y, double z) {
  Kernel& k = *kernel;
  const int v = KernelMesh::AppendVertex(k, kernel::kKindVolume);
  if (v == 0) throw std::bad_alloc();
  double* p = VertexPoint(k.mesh, v);
  p[0] = x;
  p[1] = y;
  p[2] = z;
  kernel::IndexMap& map = *cavity;
  map.byteTag = static_cast<std::uint8_t>(insideMark);
  map.optionsA = static_cast<std::uint8_t>(map.optionsA & ~kernel::kCavityMetricInSphere);
  map.vertex = v;
  // The grid is walked in order, so the last inserted point is often one step away and a
  // tetrahedron at it is a near start for the search. Later calls keep this seed until another
  // point goes in.
  if (lastGridVertex != 0) {
    seedTetra = VertexTetra(k.mesh, lastGridVertex);
    lastGridVertex = 0;
  }
  kernel::FlaggedSizeRecord size{};
  int located = seedTetra;
  CheckLegacyError(k, KernelMesh::SizeAtPoint(k, p, &size, nullptr, 0, &located,
                                              std::log(k.params.GetVolumeGradation())));
  KernelMesh::SetVertexSizeRecord(k, v, &size);
  // SizeAtPoint receives the seed in located and may change it; when it comes back as 0, the
  // cavity starts from the seed instead.
  map.startTetra = located != 0 ? located : seedTetra;
  int built = 0;
  CheckLegacyError(k, KernelMesh::BuildCavityDefault(k, map, &kGridCavityOptions, &built));
  if (!built) return;  // outside the domain or refused: the point stays out of the mesh
  int starred = 0;
  CheckLegacyError(k, KernelMesh::StarCavity(k, map, &starred));
  if (!starred) return;
  ++verticesInserted;
  // Set only after a successful star, since the next call reads a tetrahedron from this vertex.
  lastGridVertex = v;
}

void CartesianGrid::CreateHexComplexes() {
  Kernel& k = *kernel;
  // The loops run over cells, one fewer than the points on each axis, hence < here and <= in
  // InsertCore.
  for (int i = 0; i < nX; ++i) {
    for (int j = 0; j < nY; ++j) {
      for (int l = 0; l < nZ; ++l) {
        ++complexesProposed;
        // The corners go round the face at l, then in the same order round the one at l + 1, so
        // corner m + 4 lies opposite corner m.
        const int corners[8] = {GridVertex(i, j, l),         GridVertex(i + 1, j, l),
                                GridVertex(i + 1, j + 1, l), GridVertex(i, j + 1, l),
                                GridVertex(i, j, l + 1),     GridVertex(i + 1, j, l + 1),
                                GridVertex(i + 1, j + 1, l + 1), GridVertex(i, j + 1, l + 1)};
        bool entered = true;
        // A single corner that is not in the mesh discards the cell, because a hexahedron cannot
        // be recovered from tetrahedra that do not reach all its vertices.
        for (const int v : corners) entered = entered && IsLiveVertex(k.mesh, v) && VertexTetra(k.mesh, v) != 0;
        if (!entered) continue;
        // Only the record is created here; the passes try to give it tetrahedra.
        const int c = KernelMesh::NewComplex(k, kernel::kComplexHexahedron, corners, 8);
        if (c == 0) throw std::bad_alloc();
        KernelMesh::SetComplexReference(k, c, 0);
        ++complexesCreated;
      }
    }
  }
  KernelMesh::LogTextInt2(k, 1, "complex proposed : ", complexesProposed);
  KernelMesh::LogTextInt2(k, 1, "complex created : ", complexesCreated);
}

// Peels one layer off the core: the inserted complexes that touch a tetrahedron belonging to no
// complex. Deleting them during the search would expose the complexes behind, and the removal
// would eat its way inwards.
void CartesianGrid::RemoveOutermostComplexes() {
  Kernel& k = *kernel;
  const int fresh = KernelMesh::ComplexCount(k) - startComplexCount;
  // The added 1 keeps the size positive when nothing was created: 0 complexes give 1 bucket and 23
  // give 5.
  const int buckets = fresh / 5 + 1;
  std::unique_ptr<KeyTable1, void (*)(KeyTable1*)> outer(KeyTable1::Create(buckets, buckets), &KeyTable1::Free);
  if (outer == nullptr) throw std::bad_alloc();
  // The whole layer is found before anything is deleted.
  for (int c = startComplexCount + 1; c <= KernelMesh::ComplexCount(k); ++c) {
    if (KernelMesh::IsComplexDeleted(k, c) || !IsInserted(k, c)) continue;
    CheckLegacyError(k, KernelMesh::GetComplexTetras(k, c, tetras));
    bool onBorder = false;
    for (int i = 1; i <= tetras->count && !onBorder; ++i) {
      const int* n = TetraNeighbours(k.mesh, IntList::At(tetras, i));
      // A neighbour of 0 means that nothing lies behind the face, and it does not make the complex
      // a border one.
      for (int f = 0; f < 4 && !onBorder; ++f) onBorder = n[f] != 0 && KernelMesh::GetTetraComplex(k, n[f]) == 0;
    }
    if (onBorder && KeyTable1::FindOrInsert(outer.get(), &c) == 0) throw std::bad_alloc();
  }
  for (int i = 1; i <= outer->count; ++i) KernelMesh::DeleteComplex(k, outer->keys[i]);
  KernelMesh::LogTextInt2(k, 1, "outermost complex removed : ", outer->count);
}

void CartesianGrid::RunPasses(ComplexInserter& inserter) { RunCorePasses(inserter, insideMark); }

// All grid vertices go in before any hexahedron is created, because creation tests whether the
// corners are in the mesh. The passes then insert the hexahedra, and the outer layer is removed
// last, once it is known which of them succeeded.
void CartesianGrid::InsertCore() {
  Kernel& k = *kernel;
  ComplexInserter inserter(k);
  kernel::LogNormal(k, "Insert Cartesian Core");
  // Taken before the core adds complexes, so the count logged after the passes leaves out the
  // earlier ones.
  const int last = LastInsertedComplex(k);
  if (!ComputeGrid()) return;  // no surface vertex: no grid, nothing to do
  for (int i = 0; i <= nX; ++i) {
    for (int j = 0; j <= nY; ++j) {
      for (int l = 0; l <= nZ; ++l) {
        InsertGridVertex(step * i + box[0] + ox, step * j + box[2] + oy, step * l + box[4] + oz);
      }
    }
  }
  KernelMesh::LogTextInt2(k, 1, "vertex inserted : ", verticesInserted);
  CreateHexComplexes();
  RunPasses(inserter);
  KernelMesh::LogTextInt2(k, 1, "complex inserted : ", InsertedComplexesAbove(k, last));
  ExportComplexes(k, "_cc_before_outermost_removal.meshb");
  RemoveOutermostComplexes();
  ExportComplexes(k, "_cc_after_outermost_removal.meshb");
}

namespace CartesianCoreJobs {

// Frees marks and owner lists, then sets up the tables the core works with. It must run before
// DoTask, whose grid record copies the mesh's stamps when it is constructed.
void StartTask(Kernel& k) {
  KernelMesh::FreeFaceMarks(k);
  KernelMesh::FreeFaceByteMarks(k);
  KernelMesh::FreeEdgeMarks(k);
  KernelMesh::FreeEdgeByteMarks(k);
  KernelMesh::FreeTetraByteMarks(k);
  KernelMesh::DestroyVertexEdgeLists(k);
  KernelMesh::DestroyEdgeTriangleLists(k);
  CheckLegacyError(k, KernelMesh::BuildComplexes(k));
  CheckLegacyError(k, KernelMesh::CreateWorkSets(k, 10, 10, 10));
  CheckLegacyError(k, KernelMesh::ResetKeyTables(k));
  CheckLegacyError(k, KernelMesh::MarkInsideTetras(k));
}

void DoTask(Kernel& k) {
  CartesianGrid grid(k);
  grid.InsertCore();
}

// By now DoTask has destroyed its grid record, so no seed or cavity held there refers to
// tetrahedra while they are compressed.
void StopTask(Kernel& k) { CheckLegacyError(k, KernelMesh::CompressTetrahedra(k)); }

}  // namespace CartesianCoreJobs

}  // namespace kyt::volume
