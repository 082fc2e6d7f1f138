/*
 * Builds the sets that describe one component and answers the geometric questions the thin-part
 * searches ask of a tetrahedron face. RegionSets::Build fills the region table first and then
 * derives the boundary map from it, so the map's values depend on a complete region. FaceOfTetra
 * turns a tetrahedron and a local face number from 1 to 4 into the record that the height measures
 * and the sampler read. Ids and local faces count from 1 and 0 stands for none, which is why Has
 * and LabelOf check for 0 before they touch a table or the mesh.
 */
#include "surface/idealization/thin_part_sets.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/plane_distance.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "kernel/operations/location/point_walks.hpp"

namespace kyt::kernel::idealization {

KeyTable1* NewIdTable(int n) {
  const int size = std::max(n, 101);
  return KeyTable1::Create(size, size);
}

KeyTable3* NewFaceTable(int n) {
  const int size = std::max(n, 101);
  return KeyTable3::Create(size, size);
}

// Id 0, which stands for no neighbour, is turned away before the lookup, so callers can pass in
// the result of NeighbourAcross unchecked.
bool Has(const KeyTable1* set, int id) { return id != 0 && KeyTable1::Find(set, &id) != 0; }
bool HasFace(const KeyTable3* set, const int* face) { return KeyTable3::Find(set, face) != 0; }
int Add(KeyTable1* set, int id) { return KeyTable1::FindOrInsert(set, &id) == 0 ? kNoMemory : 0; }
int AddFace(KeyTable3* set, const int* face) { return KeyTable3::FindOrInsert(set, face) == 0 ? kNoMemory : 0; }

int NeighbourAcross(const Kernel& k, int t, int face) { return TetraNeighbours(k.mesh, t)[face - 1]; }
int LabelOf(const Kernel& k, int t) { return t == 0 ? 0 : TetraDomain(k.mesh, t); }

OwnedList::OwnedList(int n) : list(IntList::Create(n < 1 ? 1 : n)) {}
OwnedList::~OwnedList() { IntList::Free(list); }

int WalkStartTetra(const Kernel& k) {
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (IsLiveTetra(k.mesh, t)) return t;
  }
  return 0;
}

// Releases what Build created, also when it stopped midway. Pointers taken from the two members
// must not outlive this object.
RegionSets::~RegionSets() {
  ReleaseKeyTable(region);
  ReleaseKeyTable(boundary);
}

int RegionSets::Build(Kernel& k, const IntList* list) {
  if (list == nullptr) return kFailed;
  const int n = list->count;
  region = NewIdTable(n);
  // A tetrahedron has four faces, so 4 n bounds the number of entries: 50 tetrahedra ask for 200,
  // while 10 would ask for 40 and get the minimum of 101.
  boundary = KeyTable3Map::Create(std::max(4 * n, 101));
  if (region == nullptr || boundary == nullptr) return kNoMemory;
  KeyTable1* r = region;
  KeyTable3Map* b = boundary;
  // From here on `region` names the input list and hides the member of the same name; the tables
  // are reached through r and b.
  const IntList* region = list;
  // All members must be in before the first face is looked at: a neighbour not yet entered would
  // pass for a tetrahedron across the border, and its label would be stored for an inner face.
  for (int i = 1; i <= n; ++i) {
    if (Add(r, IntList::At(region, i)) != 0) return kNoMemory;
  }
  const MeshStore& m = k.mesh;
  for (int i = 1; i <= n; ++i) {
    const int t = IntList::At(region, i);
    for (int face = 1; face <= 4; ++face) {
      const TetraFace f = FaceOfTetra(k, t, face);
      if (KeyTable3::Find(b->keyTable, f.vertices) != 0) continue;
      const int u = NeighbourAcross(k, t, face);
      int value = -1;
      if (u != 0 && Has(r, u)) {
        if (KernelMesh::FindTriangleOfSurfaceVertices(k, f.vertices[0], f.vertices[1], f.vertices[2]) == 0) continue;
      } else if (u != 0) {
        value = TetraDomain(m, u);
      }
      if (KeyTable3Map::Insert(b, f.vertices, value) == 0) return kNoMemory;
    }
  }
  return 0;
}

// The face table holds corner numbers from 1, hence the -1, and its fourth column is the corner
// opposite the face. The length comes with the unit normal, so callers can turn away a degenerate
// face before they use the normal.
TetraFace FaceOfTetra(const Kernel& k, int t, int face) {
  const MeshStore& m = k.mesh;
  const int* v = TetraVertices(m, t);
  TetraFace f{};
  for (int i = 0; i < 3; ++i) f.vertices[i] = v[kFaceTableA[face][i] - 1];
  f.apex = v[kFaceTableA[face][3] - 1];
  f.normalLength = TriangleUnitNormal(VertexPoint(m, f.vertices[0]), VertexPoint(m, f.vertices[1]),
                                      VertexPoint(m, f.vertices[2]), f.normal);
  return f;
}

double ApexDistance2(const Kernel& k, const TetraFace& f) {
  const MeshStore& m = k.mesh;
  return SquaredDistanceToPlane(VertexPoint(m, f.apex), VertexPoint(m, f.vertices[0]), VertexPoint(m, f.vertices[1]),
                                VertexPoint(m, f.vertices[2]));
}

// Projects on f.normal, so callers reject a face with too small a normalLength first;
// ApexDistance2 works from the points alone and can be asked before that check.
double ApexHeight(const Kernel& k, const TetraFace& f) {
  const double* p = VertexPoint(k.mesh, f.apex);
  const double* a = VertexPoint(k.mesh, f.vertices[0]);
  return std::fabs((p[0] - a[0]) * f.normal[0] + (p[1] - a[1]) * f.normal[1] + (p[2] - a[2]) * f.normal[2]);
}

// Looks for the one corner that is not in the triple, whose number is also the number of the face
// opposite it; the order of the triple does not matter. With corners 7, 9, 12, 15 and the triple
// 15, 7, 12 only 9 is left over, so the result is 2. A second corner left over means the triple is
// not a face of t.
int LocalFaceOf(const Kernel& k, int t, const int* triple) {
  const int* v = TetraVertices(k.mesh, t);
  int missing = 0;
  for (int i = 0; i < 4; ++i) {
    if (v[i] == triple[0] || v[i] == triple[1] || v[i] == triple[2]) continue;
    if (missing != 0) return 0;
    missing = i + 1;
  }
  return missing;
}

bool HasBoxCorner(const Kernel& k, const int* triple) {
  for (int i = 0; i < 3; ++i) {
    if (VertexKind(k.mesh, triple[i]) == kKindBoxCorner) return true;
  }
  return false;
}

// Returns x, y, z of each point in one flat list, so callers advance by 3. For n = 5 the step is
// 0.25 and the weights are (0.25, 0.25, 0.5), (0.25, 0.5, 0.25) and (0.5, 0.25, 0.25), three
// points strictly inside the face. Below n = 4 the loops yield no point.
std::vector<double> FaceSamples(const Kernel& k, const TetraFace& f, int n) {
  std::vector<double> out;
  const double step = 1.0 / (n - 1);
  const double* p[3] = {VertexPoint(k.mesh, f.vertices[0]), VertexPoint(k.mesh, f.vertices[1]),
                        VertexPoint(k.mesh, f.vertices[2])};
  for (int i = 1; i <= n - 2; ++i) {
    for (int j = 1; j <= n - 2 - i; ++j) {
      const double w[3] = {std::clamp(i * step, 0.0, 1.0), std::clamp(j * step, 0.0, 1.0),
                           std::clamp(1 - i * step - j * step, 0.0, 1.0)};
      for (int c = 0; c < 3; ++c) out.push_back(w[0] * p[0][c] + w[1] * p[1][c] + w[2] * p[2][c]);
    }
  }
  return out;
}

// The result is reset before each walk, so one SampleWalk can be reused; the point of the hit is
// not passed on.
int WalkFromSample(Kernel& k, int t, int face, const double* q, const double* n, double tol, IntList* walk,
                   SampleWalk* out) {
  *out = SampleWalk{};
  double hit[3];
  return KernelMesh::WalkTowardPoint(k, t, face, q, n, tol, 0, 0, &out->tetra, &out->face, hit, &out->cosine, walk);
}

}  // namespace kyt::kernel::idealization
