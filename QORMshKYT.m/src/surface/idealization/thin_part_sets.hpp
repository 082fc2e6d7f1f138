#pragma once
// What the thin-part routines share: the sets of one component (all chained tables that
// keep insertion order, 1-based), the geometry of a tetrahedron face and its samples, and
// the face searches on the sets. Internal to the idealization.
#include <vector>

#include "foundation/containers/key_table.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IntList;

namespace idealization {

inline constexpr double kMinNormalLength = 1e-6;
inline constexpr double kFacingCosine = -0.707;
inline constexpr int kSampleResolution = 5;

// A table freed with its scope.
template <class Table>
struct OwnedTable {
  Table* table = nullptr;
  explicit OwnedTable(Table* t) : table(t) {}
  ~OwnedTable() { ReleaseKeyTable(table); }
  OwnedTable(const OwnedTable&) = delete;
  OwnedTable& operator=(const OwnedTable&) = delete;
  Table* operator->() const { return table; }
  operator Table*() const { return table; }
};

// A scratch list freed with its scope (null when it could not be made).
struct OwnedList {
  IntList* list;
  explicit OwnedList(int n);
  ~OwnedList();
  OwnedList(const OwnedList&) = delete;
  OwnedList& operator=(const OwnedList&) = delete;
};

// Where the walks toward the box corners start: tetrahedron 1, or the first live one when
// slot 1 is free; 0 in an empty mesh.
int WalkStartTetra(const Kernel& k);

// Tables sized from a count, at least 101 entries and buckets.
KeyTable1* NewIdTable(int n);
KeyTable3* NewFaceTable(int n);

bool Has(const KeyTable1* set, int id);
bool HasFace(const KeyTable3* set, const int* face);
// FindOrInsert: -5 when the table cannot grow, else 0.
int Add(KeyTable1* set, int id);
int AddFace(KeyTable3* set, const int* face);
inline int Count(const KeyTable1* set) { return set->count; }
inline int At(const KeyTable1* set, int e) { return set->keys[e]; }

// The component's region R (the list's tetrahedra in order) and its boundary-face map B:
// faces of R in region order, each once with the value of its first occurrence: -1 without
// neighbour or across a stored surface triangle inside R, the neighbour's label across R's
// border, absent inside R without triangle.
struct RegionSets {
  KeyTable1* region = nullptr;
  KeyTable3Map* boundary = nullptr;
  RegionSets() = default;
  ~RegionSets();
  RegionSets(const RegionSets&) = delete;
  RegionSets& operator=(const RegionSets&) = delete;
  // 0, -1 for a null list, -5.
  int Build(Kernel& k, const IntList* list);
};

// Local face `face` of t in face table A order, its apex (the opposite vertex) and the
// unit normal of the three (toward the apex on a positive tetrahedron).
struct TetraFace {
  int vertices[3];
  int apex;
  double normal[3];
  double normalLength;  // twice the face's area
};
TetraFace FaceOfTetra(const Kernel& k, int t, int face);
// The squared distance of the apex to the face's plane.
double ApexDistance2(const Kernel& k, const TetraFace& f);
// |(apex - a) . n| with a the face's first vertex.
double ApexHeight(const Kernel& k, const TetraFace& f);
// The local face (1..4) of t holding the triple's three vertices, 0 when none.
int LocalFaceOf(const Kernel& k, int t, const int* triple);
bool HasBoxCorner(const Kernel& k, const int* triple);

// The sample points of a face for resolution n: weights (i s, j s, 1 - i s - j s) on its
// vertices, s = 1/(n - 1), each clamped to [0, 1], i = 1..n-2 outer, j = 1..n-2-i inner.
std::vector<double> FaceSamples(const Kernel& k, const TetraFace& f, int n);

// Walks from t through its face `face` from q along n for tol; the tetrahedron and face
// of the surface triangle met (0 when none), the cosine and the walk list.
struct SampleWalk {
  int tetra = 0;
  int face = 0;
  double cosine = 0;
};
int WalkFromSample(Kernel& k, int t, int face, const double* q, const double* n, double tol, IntList* walk,
                   SampleWalk* out);

// T1, the last tetrahedron of the ball of the face's first vertex that is in R and has the
// face, and T2, its neighbour across the face when in R (0 when none). The ball's codes.
int FindFaceTetras(Kernel& k, const int* face, KeyTable1* region, int* t1, int* t2);

// The neighbour of t across its local face (0 on the hull).
int NeighbourAcross(const Kernel& k, int t, int face);
int LabelOf(const Kernel& k, int t);

}  // namespace idealization
}  // namespace kyt::kernel
