/*
 * Finds the tetrahedra of one component that lie between two close surfaces and drives their
 * handover. IdealizeComponent runs the face test over the boundary faces, where FaceTest gathers
 * candidates by short walks and a flag decides whether they join the selection. Absorption and the
 * flat triangles can then enlarge the selection before SwapSelectedTetras hands it over and
 * PropagateThinSelection follows up on the rest. The selection, the processed faces and the flat
 * triangles are shared by all face tests of a component, so the order of the faces influences the
 * outcome. The first nonzero code ends the run.
 */
#include "surface/idealization/thin_parts.hpp"

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/user_params.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "surface/idealization/tetra_swap.hpp"
#include "surface/idealization/thin_part_sets.hpp"

namespace kyt::kernel {

using namespace idealization;

// T1 is searched in the ball of the face's first vertex, since a tetrahedron on the face also
// holds that vertex. T2 needs no search of its own, as the only other tetrahedron on the face is
// T1's neighbour across it. A face without a region tetrahedron leaves both at 0 and is no error.
int idealization::FindFaceTetras(Kernel& k, const int* face, KeyTable1* region, int* t1, int* t2) {
  *t1 = 0;
  *t2 = 0;
  OwnedWorkLists w(k, 100);
  w.lists.vertex = face[0];
  w.lists.flags |= kBallMayBeOpen;
  int built = 0;
  if (const int c = KernelMesh::BuildBall(w.lists, nullptr, &built); c != 0) return c;
  const IntList* ball = w.lists.ballTetras;
  for (int i = 1; i <= ball->count; ++i) {
    const int t = IntList::At(ball, i);
    if (Has(region, t) && LocalFaceOf(k, t, face) != 0) *t1 = t;
  }
  if (*t1 == 0) return 0;
  const int across = NeighbourAcross(k, *t1, LocalFaceOf(k, *t1, face));
  if (Has(region, across)) *t2 = across;
  return 0;
}

namespace {

// Both forms of the face test run through here; `exterior` only adds the two box corner checks.
// Candidates are collected even when the flag stays 0, so the caller must look at the flag before
// using them and clear them before the next face.
int FaceTest(Kernel& k, bool exterior, const int* face, KeyTable1* region, KeyTable3* processed, double tol,
             KeyTable1* selection, int* outFlag, KeyTable1* candidates, KeyTable1* flat) {
  if (face == nullptr || region == nullptr || processed == nullptr || selection == nullptr || outFlag == nullptr ||
      candidates == nullptr || flat == nullptr) {
    return kFailed;
  }
  *outFlag = 0;
  if (exterior && HasBoxCorner(k, face)) return 0;
  int t1 = 0;
  int t2 = 0;
  if (const int c = FindFaceTetras(k, face, region, &t1, &t2); c != 0 || t1 == 0) return c;
  OwnedList walk(64);
  if (walk.list == nullptr) return kNoMemory;
  int badNormals = 0;
  for (const int t : {t1, t2}) {
    if (t == 0) continue;
    const int kf = LocalFaceOf(k, t, face);
    const TetraFace f = FaceOfTetra(k, t, kf);
    // Squares are compared: with tol 0.1, an apex 0.05 from the plane gives 0.0025 against 0.01
    // and goes on, while one 0.2 away gives 0.04 and this side is passed over.
    if (ApexDistance2(k, f) > tol * tol) continue;
    IntList::Clear(walk.list);
    if (KernelMesh::GetTetraFaceTriangle(k, t, kf) == 0) continue;
    // Without a usable normal there is no direction to walk in, so the triangle is set aside in
    // flat, which IdealizeComponent hands to SelectTetrasAtFlatTriangles. The limit applies to
    // twice the area, so it catches faces below an area of 5e-7.
    if (f.normalLength < kMinNormalLength) {
      ++badNormals;
      const int tri = KernelMesh::FindTriangleOfSurfaceVertices(k, face[0], face[1], face[2]);
      if (tri != 0 && Add(flat, tri) != 0) return kNoMemory;
      continue;
    }
    if (ApexHeight(k, f) > tol) continue;
    const std::vector<double> samples = FaceSamples(k, f, kSampleResolution);
    for (std::size_t s = 0; s < samples.size(); s += 3) {
      SampleWalk hit;
      if (const int c = WalkFromSample(k, t, kf, &samples[s], f.normal, tol, walk.list, &hit); c != 0) return c;
      // The surface met has to face back toward the start: a cosine of -0.9 passes, while at -0.5
      // the two are too far from parallel and the sample is dropped.
      if (hit.tetra == 0 || hit.cosine > kFacingCosine) continue;
      const TetraFace exit = FaceOfTetra(k, hit.tetra, hit.face);
      if (exterior && HasBoxCorner(k, exit.vertices)) continue;
      if (exit.normalLength < kMinNormalLength) ++badNormals;
      if (walk.list->count == 0) continue;
      // t needs no region test, because FindFaceTetras returns only members. The walk is not told
      // about the region, so the tetrahedra it lists are checked one by one.
      if (Add(candidates, t) != 0) return kNoMemory;
      for (int i = 1; i <= walk.list->count; ++i) {
        const int u = IntList::At(walk.list, i);
        if (Has(region, u) && Add(candidates, u) != 0) return kNoMemory;
      }
    }
  }
  // The collected tetrahedra count only when they reach another surface of the component
  // or touch the selection.
  for (int e = 1; e <= Count(candidates) && *outFlag == 0; ++e) {
    const int u = At(candidates, e);
    for (int g = 1; g <= 4; ++g) {
      if (KernelMesh::GetTetraFaceTriangle(k, u, g) == 0) continue;
      const TetraFace other = FaceOfTetra(k, u, g);
      // The starting face must not count as another surface. For a candidate that does not hold it
      // LocalFaceOf gives 0, and then none of the four faces is left out.
      if (LocalFaceOf(k, u, face) == g) continue;
      *outFlag = 1;
      // A face entered here is skipped when IdealizeComponent comes to it later. The loop over g
      // runs to its end before the outer loop stops, so a candidate with triangles on two further
      // faces enters both, but the faces of later candidates are not looked at.
      if (AddFace(processed, other.vertices) != 0) return kNoMemory;
    }
    if (*outFlag != 0) break;
    // A candidate without a further triangle can still count by lying next to a selected
    // tetrahedron, which lets the selection grow from one boundary face to the next.
    for (int g = 1; g <= 4; ++g) {
      if (Has(selection, NeighbourAcross(k, u, g))) {
        *outFlag = 1;
        break;
      }
    }
  }
  if (*outFlag == 0 && badNormals > 0) {
    LogLineDetail(k, 2, badNormals, " triangles prevents (because of bad normal)\n");
  }
  return 0;
}

}  // namespace

int KernelMesh::SelectThinTetrasAtFace(Kernel& k, const int* face, KeyTable1* region, KeyTable3Map* /*boundary*/,
                                       KeyTable3* processed, double tol, KeyTable1* selection, int* outFlag,
                                       KeyTable1* candidates, KeyTable1* flat) {
  return FaceTest(k, false, face, region, processed, tol, selection, outFlag, candidates, flat);
}

int KernelMesh::SelectThinTetrasAtExteriorFace(Kernel& k, const int* face, KeyTable1* region,
                                               KeyTable3Map* /*boundary*/, KeyTable3* processed, double tol,
                                               KeyTable1* selection, int* outFlag, KeyTable1* candidates,
                                               KeyTable1* flat) {
  return FaceTest(k, true, face, region, processed, tol, selection, outFlag, candidates, flat);
}

// Unlike the face test, this needs no triangle on the starting face, ignores box corners and does
// not add t by itself: t becomes a candidate only when a walk lists it and piece holds it. With n
// below 4 there are no samples and nothing is collected.
int KernelMesh::CollectThinCrossings(Kernel& k, int n, double minNormalLength, double tol, int t, int face,
                                     KeyTable1* piece, KeyTable1* candidates) {
  if (piece == nullptr || candidates == nullptr) return kFailed;
  const TetraFace f = FaceOfTetra(k, t, face);
  if (f.normalLength < minNormalLength || ApexHeight(k, f) > tol) return 0;
  OwnedList walk(64);
  if (walk.list == nullptr) return kNoMemory;
  const std::vector<double> samples = FaceSamples(k, f, n);
  for (std::size_t s = 0; s < samples.size(); s += 3) {
    SampleWalk hit;
    if (const int c = WalkFromSample(k, t, face, &samples[s], f.normal, tol, walk.list, &hit); c != 0) return c;
    if (hit.tetra == 0 || hit.cosine > kFacingCosine) continue;
    for (int i = 1; i <= walk.list->count; ++i) {
      const int u = IntList::At(walk.list, i);
      if (Has(piece, u) && Add(candidates, u) != 0) return kNoMemory;
    }
  }
  return 0;
}

int KernelMesh::IdealizeComponent(Kernel& k, const IntList* region, int exteriorLabel, double tol, int label,
                                  IdealizationSummary* summary) {
  if (region == nullptr) return kFailed;
  if (const int c = RequestTetraMarks(k); c != 0) return c;
  if (const int c = RequestVertexMarks(k); c != 0) return c;
  if (const int c = BuildVertexToTetra(k); c != 0) return c;
  RegionSets sets;
  if (const int c = sets.Build(k, region); c != 0) return c;
  KeyTable1* r = sets.region;
  KeyTable3Map* b = sets.boundary;
  const int n = region->count;
  OwnedTable<KeyTable3> processed(NewFaceTable(n));
  OwnedTable<KeyTable1> selection(NewIdTable(n));
  OwnedTable<KeyTable1> candidates(NewIdTable(n));
  OwnedTable<KeyTable1> flat(NewIdTable(n));
  if (!processed.table || !selection.table || !candidates.table || !flat.table) return kNoMemory;

  const bool isExterior = label == exteriorLabel;
  for (int e = 1; e <= b->keyTable->count; ++e) {
    // Entries count from 1 with three vertex ids each, so entry 1 sits at keys[3] to keys[5] and
    // entry 2 at keys[6] to keys[8].
    const int face[3] = {b->keyTable->keys[3L * e], b->keyTable->keys[3L * e + 1], b->keyTable->keys[3L * e + 2]};
    if (HasFace(processed, face)) continue;
    int flag = 0;
    const int c = isExterior ? SelectThinTetrasAtExteriorFace(k, face, r, b, processed, tol, selection, &flag,
                                                              candidates, flat)
                             : SelectThinTetrasAtFace(k, face, r, b, processed, tol, selection, &flag, candidates,
                                                      flat);
    if (c != 0) return c;
    // Accepted candidates join at once, so that the test of a later face can already find them as
    // selected neighbours.
    if (flag != 0) {
      for (int i = 1; i <= Count(candidates); ++i) {
        if (Add(selection, At(candidates, i)) != 0) return kNoMemory;
      }
    }
    // Needed whether or not the face was accepted: leftovers would be examined again with the next
    // face and could set its flag.
    KeyTable1::Clear(candidates);
  }
  if (const int c = AbsorbThinPieces(k, tol, r, selection); c != 0) return c;
  if (Count(flat) > 0) {
    int flag = 0;
    // The flat triangles wait until here because the list is complete only after the last face
    // test. A nonzero flag brings a second absorption, this time measured against the selection as
    // the flat triangles left it.
    if (const int c = SelectTetrasAtFlatTriangles(k, flat, label, r, selection, &flag); c != 0) return c;
    if (flag != 0) {
      if (const int c = AbsorbThinPieces(k, tol, r, selection); c != 0) return c;
    }
  }
  if (Count(selection) == 0) return 0;
  // Count and volume are taken before the handover, which removes from the selection what it hands
  // over; read afterwards they would describe only the unreached rest. The reported count includes
  // the propagation, so 40 selected and 5 propagated give 45, while the volume covers the first 40
  // alone.
  const int selected = Count(selection);
  double volume = 0;
  if (const int c = SelectionVolume(k, selection, &volume); c != 0) return c;
  if (const int c = SwapSelectedTetras(k, tol, selection, label); c != 0) return c;
  int propagated = 0;
  // The region table was not passed to the handover and still holds the component's original ids,
  // including those whose label has changed; `label` is what tells the remaining ones apart.
  if (const int c = PropagateThinSelection(k, tol, label, r, selection, &propagated); c != 0) return c;
  if (k.params.IsDebug()) {
    return ReportComponentIdealization(k, selection, r, n, label, selected + propagated, volume, summary);
  }
  return 0;
}

}  // namespace kyt::kernel
