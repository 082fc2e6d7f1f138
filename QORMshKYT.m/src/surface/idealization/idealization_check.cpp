// The final check of the idealization (debug mode): every component's boundary faces
// tested again for a facing surface within the tolerance.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "surface/idealization/cube_corners.hpp"
#include "surface/idealization/thin_part_sets.hpp"
#include "surface/idealization/thin_parts.hpp"

namespace kyt::kernel {

using namespace idealization;

namespace {

// The label of the tetrahedron holding the first box corner; 0 when there is none.
int ExteriorLabel(Kernel& k, int* outLabel) {
  *outLabel = 0;
  OwnedList corners(8);
  if (corners.list == nullptr) return kNoMemory;
  if (const int c = KernelMesh::CollectCubeCorners(k, corners.list); c != 0) return c;
  const MeshStore& m = k.mesh;
  const int start = WalkStartTetra(k);
  // Without a corner or a tetrahedron to start from, the label stays 0 with code 0, and
  // CheckIdealization then ends without testing anything.
  if (corners.list->count == 0 || start == 0) return 0;
  int t = 0;
  // Only the first corner is located. A walk that ends in no tetrahedron gives label -1, which,
  // unlike 0, lets the check go on.
  if (const int c = KernelMesh::LocatePoint(k, VertexPoint(m, IntList::At(corners.list, 1)), start, &t); c != 0) {
    return c;
  }
  *outLabel = t == 0 ? -1 : LabelOf(k, t);
  return 0;
}

}  // namespace

int KernelMesh::CheckIdealization(Kernel& k, double tol, int* outResult) {
  if (outResult == nullptr) return kFailed;
  *outResult = 0;
  // These builds come before the first walk and region growth; a failing one returns its code with
  // the result still 0.
  if (const int c = BuildVertexEdgeLists(k); c != 0) return c;
  if (const int c = BuildEdgeTriangleLists(k); c != 0) return c;
  if (const int c = RequestTetraMarks(k); c != 0) return c;
  if (const int c = RequestVertexMarks(k); c != 0) return c;
  if (const int c = BuildVertexToTetra(k); c != 0) return c;
  int exterior = 0;
  if (const int c = ExteriorLabel(k, &exterior); c != 0) return c;
  if (exterior == 0) return 0;

  const MeshStore& m = k.mesh;
  // Tetrahedron ids start at 1, so entry 0 is unused.
  std::vector<char> visited(static_cast<std::size_t>(m.tetraCount) + 1, 0);
  OwnedList region(64);
  if (region.list == nullptr) return kNoMemory;
  // Both passes below share region.list: each call empties it and leaves the region around t in
  // it, which is what CheckComponent is then given.
  const auto grow = [&](int t) {
    IntList::Clear(region.list);
    if (IntList::Append(region.list, t) == 0) return kNoMemory;
    const int c = GrowTetraRegion(k, region.list);
    for (int i = 1; i <= region.list->count; ++i) visited[IntList::At(region.list, i)] = 1;
    return c;
  };
  int components = 0;
  // The first pass only counts connected regions, for the log and for the size of the label table.
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!IsLiveTetra(m, t) || visited[t] != 0) continue;
    if (const int c = grow(t); c != 0) return c;
    ++components;
  }
  LogTextInt(k, 1, "  Idealisation check: number of volume components ", components);

  OwnedTable<KeyTable1> seenLabels(NewIdTable(components));
  if (seenLabels.table == nullptr) return kNoMemory;
  int index = 0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!IsLiveTetra(m, t)) continue;
    const int label = LabelOf(k, t);
    // A label is handled once, through the region grown from its lowest live tetrahedron.
    if (Has(seenLabels, label)) continue;
    if (Add(seenLabels, label) != 0) return kNoMemory;
    ++index;
    // The exterior still takes an index number but is tested only when the option asks for it.
    if (label == exterior && m.options.idealizationProcessExternalDomain == 0) continue;
    if (const int c = grow(t); c != 0) return c;
    LogLine(k, 1, "    Idealisation check: treatment of the volume components ", index, "/", components,
            " ( number of tetras : ", region.list->count, ")");
    int r = 0;
    if (const int c = CheckComponent(k, region.list, tol, label, &r); c != 0) return c;
    // A negative r is minus the number of tetrahedra found, and the result adds these up:
    // components giving -3 and -4 leave -7, and 0 means nothing was found.
    if (r < 0) {
      char line[96];
      std::snprintf(line, sizeof line, "       %i tetrahedra not swapped\n", -r);
      Log(k, 2, line);
      *outResult -= -r;
    }
  }
  return 0;
}

// The result is 1 until the search has finished, so a caller that gets an error code also finds 1
// there. After that it is 0, or minus the tetrahedron count; a find counts at least one
// tetrahedron, so it is negative exactly when something was found.
int KernelMesh::CheckComponent(Kernel& k, const IntList* region, double tol, int /*label*/, int* outResult) {
  if (region == nullptr || outResult == nullptr) return kFailed;
  *outResult = 1;
  RegionSets sets;
  if (const int c = sets.Build(k, region); c != 0) return c;
  KeyTable1* r = sets.region;
  KeyTable3Map* b = sets.boundary;
  int problemFaces = 0;
  int tetras = 0;
  int found = 0;
  if (const int c = FindRemainingThinFaces(k, b, r, tol, &problemFaces, &tetras, &found); c != 0) return c;
  *outResult = found != 0 ? -tetras : 0;
  return 0;
}

// From each boundary face, sample points are followed along the face normal through the region. A
// face is a problem when some sample meets a surface facing it, and the tetrahedra on such walks
// are counted.
int KernelMesh::FindRemainingThinFaces(Kernel& k, KeyTable3Map* boundary, KeyTable1* region, double tol,
                                       int* outProblemFaces, int* outTetras, int* outFound) {
  if (boundary == nullptr || region == nullptr || outProblemFaces == nullptr || outTetras == nullptr ||
      outFound == nullptr) {
    return kFailed;
  }
  *outProblemFaces = 0;
  *outTetras = 0;
  *outFound = 0;
  OwnedTable<KeyTable3> problems(NewFaceTable(16));
  // `counted` spans the whole search, so a tetrahedron crossed by several samples or faces counts
  // once: walks over {5, 6} and {6, 7} give 3.
  OwnedTable<KeyTable1> counted(NewIdTable(Count(region)));
  OwnedList walk(64);
  if (problems.table == nullptr || counted.table == nullptr || walk.list == nullptr) return kNoMemory;
  const KeyTable3* faces = boundary->keyTable;
  // Entries of the key table start at 1, with three vertex ids each from position 3 * e.
  for (int e = 1; e <= faces->count; ++e) {
    const int face[3] = {faces->keys[3L * e], faces->keys[3L * e + 1], faces->keys[3L * e + 2]};
    if (HasBoxCorner(k, face) || HasFace(problems, face)) continue;
    int t1 = 0;
    int t2 = 0;
    if (const int c = FindFaceTetras(k, face, region, &t1, &t2); c != 0) return c;
    // Either side may be 0, and each one present is tested with its own local face number and
    // normal.
    for (const int t : {t1, t2}) {
      if (t == 0) continue;
      const int kf = LocalFaceOf(k, t, face);
      const TetraFace f = FaceOfTetra(k, t, kf);
      // The distance is squared, hence tol * tol. This break ends the face for both sides, while
      // the two tests after it only pass on to the other side.
      if (ApexDistance2(k, f) > tol * tol) break;
      // A side needs a stored triangle, and a normal long enough to give the walk a direction.
      if (GetTetraFaceTriangle(k, t, kf) == 0 || f.normalLength < kMinNormalLength) continue;
      if (ApexHeight(k, f) > tol) continue;
      const std::vector<double> samples = FaceSamples(k, f, kSampleResolution);
      // The samples lie flat in one array, three coordinates to a point.
      for (std::size_t s = 0; s < samples.size(); s += 3) {
        SampleWalk hit;
        if (const int c = WalkFromSample(k, t, kf, &samples[s], f.normal, tol, walk.list, &hit); c != 0) return c;
        // A hit needs a tetrahedron reached, a cosine no greater than kFacingCosine and at least
        // one tetrahedron walked through.
        if (hit.tetra == 0 || hit.cosine > kFacingCosine || walk.list->count == 0) continue;
        *outFound = 1;
        // The face is logged and counted at its first hit; later samples still run, since they may
        // cross tetrahedra not counted yet.
        if (!HasFace(problems, face)) {
          if (AddFace(problems, face) != 0) return kNoMemory;
          ++*outProblemFaces;
          char line[128];
          std::snprintf(line, sizeof line, "       Idealisation check : problem for face (%i %i %i) \n", face[0],
                        face[1], face[2]);
          Log(k, 2, line);
        }
        for (int i = 1; i <= walk.list->count; ++i) {
          const int u = IntList::At(walk.list, i);
          if (Has(counted, u)) continue;
          if (Add(counted, u) != 0) return kNoMemory;
          ++*outTetras;
        }
      }
    }
  }
  return 0;
}

}  // namespace kyt::kernel
