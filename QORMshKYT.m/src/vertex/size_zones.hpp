#pragma once
// The size zones and overrides the surface and volume size passes share: spheres and
// axis-aligned boxes, built from the user's size constraints, inside which the lower size
// bound is relaxed, and the per-vertex sizes of box-constraint faces, which raise the
// upper bound. Two state types hold them: VertexSizeClamp for the volume passes and
// SurfaceSizeContext for the surface pass; the zone routines of SizeField exist once for
// each. All lengths are in normalised units unless said otherwise.
#include <compare>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "foundation/connectivity/work_lists.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct IntList;
struct BoundaryLayerGeometricRecord;

struct SphereZone {
  double size;
  double squaredRadius;
  double centre[3];

  // Centre x, y, z, then squared radius, then size; unordered when one is NaN.
  static std::partial_ordering Compare(const SphereZone& a, const SphereZone& b);
  struct Less {
    bool operator()(const SphereZone& a, const SphereZone& b) const { return Compare(a, b) < 0; }
  };
};

struct BoxZone {
  double size;
  double upper[3];
  double lower[3];
};

// The zones and overrides of one kernel. Boxes are held in ascending size, equal sizes
// in the order they were added.
struct SizeZoneState {
  explicit SizeZoneState(Kernel& kernel);
  SizeZoneState(const SizeZoneState&) = delete;
  SizeZoneState& operator=(const SizeZoneState&) = delete;

  Kernel& kernel;
  std::set<SphereZone, SphereZone::Less> spheres;
  std::vector<BoxZone> boxes;
  bool overridesPresent = false;
  std::unordered_map<int, double> overrides;  // vertex id -> size of its box-constraint face

  // The lower size bound at p: `start`, lowered by every sphere zone holding p and by the
  // first box zone, in size order, holding it (bounds included).
  double LowerBound(double start, const double* p) const;
  // The upper bound of surface vertex v: `hi`, raised to v's override while overrides
  // are present and it is larger.
  double UpperBound(int v, double hi) const;
};

struct VertexSizeClamp : SizeZoneState {
  explicit VertexSizeClamp(Kernel& k) : SizeZoneState(k) {}

  // volumeMinSize lowered by the zones holding p.
  double SizeAtPoint(const double* p) const;
  double SizeAtVertex(int v) const;
  // Over every live vertex in id order: bounds its size (always when `clamp`, and an
  // invalid size also without it, except that `deferRepair` leaves invalid sizes alone),
  // then, anisotropic kind, replaces an unsound tensor by zeros (`deferRepair`) or by the
  // isotropic tensor of the maximum size of the vertex's kind.
  void Apply(bool deferRepair, bool clamp);
};

struct SurfaceSizeContext : SizeZoneState {
  explicit SurfaceSizeContext(Kernel& k);
  ~SurfaceSizeContext();

  KernelWorkLists workLists{};           // capacity 100
  std::uint8_t* smoothStamp = nullptr;   // vertex count + 1, allocated by later phases
  std::uint8_t* locked = nullptr;
  std::uint8_t* ignored = nullptr;
  IntList* workList = nullptr;           // capacity 1111

  // surfaceMinSize lowered by the zones holding p.
  double SizeAtPoint(const double* p) const;
  // Over the live surface vertices in id order: bounds valid sizes when `clamp`, repairs
  // unsound tensors, and without `deferRepair` gives an invalid isotropic size of a
  // vertex with an incident edge the surface maximum size.
  void Clamp(bool deferRepair, bool clamp);

  // Completes the missing sizes of surface vertices from their triangles' other
  // vertices, zone by zone from the model's centre outward (size_completion.cpp).
  // 0, or the code of a failed request (-5 for memory).
  int CompleteMissingSizes();
  // Smooths the surface sizes so that they vary no faster than the surface gradation;
  // `allowIncrease` lets a size grow. The dispatcher picks the form by the metric kind
  // and raises a failed smoothing as CheckLegacyError does; the forms return the code.
  void SmoothSizes(bool allowIncrease);
  int SmoothIsotropicSizes(bool allowIncrease);
  int SmoothAnisotropicSizes(bool allowIncrease);

  // The sizes capped where the boundary faces itself across a thin gap, then smoothed
  // twice (surface_proximity_sizes.cpp). `afterVertexConstraints`: the vertex size
  // constraints were applied just before, so the second smoothing starts from the
  // neighbours of the capped vertices. Needs the three byte arrays.
  void ApplyProximitySizes(bool afterVertexConstraints);
  // One side of triangle t (side > 0: stored order, else first, third, second) for
  // "VolumeProximityLayers"; 1 when its sizes were capped, else 0.
  int ApplyTriangleProximity(int t, int side);
  // One side of triangle t under a geometric layer constraint asking for the layer stack
  // to fit across the gap; 1 when capped, else 0.
  int ApplyLayerProximity(int t, int side, const BoundaryLayerGeometricRecord& record);
  // The sizes of vertices a, b, c (in side order) lowered to s, normalised units.
  void CapTriangleSizes(double s, int a, int b, int c);
};

namespace SizeField {
// A box zone of `size` (input units) around [lower, upper] (normalised units), widened by
// the distance over which the surface gradation reaches surfaceMinSize; the widened
// corners are written back. Nothing when the size is at least surfaceMinSize.
void AddBoxZone(SizeZoneState& s, double* lower, double* upper, double size);
// The same with the axis size of a size-constraint tensor (xx, xy, yy, xz, yz, zz).
void AddBoxZoneFromMetric(SizeZoneState& s, double* lower, double* upper, const double* metric);
// A sphere zone around `centre` (input units, converted in place) of `radius` (input
// units) and the axis size of `metric`. Nothing, and the centre unconverted, when the
// size is at least surfaceMinSize.
void AddSphereZone(SizeZoneState& s, double* centre, double radius, const double* metric);
// Largest of 1/sqrt(xx), 1/sqrt(yy), 1/sqrt(zz), a non-positive component counting as 0.
double AxisSize(const double* metric);
// Box zones of the surface-geometric constraints on CAD edges, then CAD faces: one per
// constrained topo edge (face), around the mesh edges (triangles) it holds that are
// reached from its first seed. A handle without a record is skipped with a warning.
void ApplySurfaceGeometricZones(SizeZoneState& s);
// The box of the edges of topo edge c reached from seed edge e through the
// vertex-to-edge lists, stamping each edge visited with the current edge stamp.
void EdgeChainBox(Kernel& k, int seed, int c, double* lower, double* upper);
// The same over the triangles of topo face c reached from the seed triangle.
void FacePatchBox(Kernel& k, int seed, int c, double* lower, double* upper);
// Fills the zones and overrides from the kernel's size and box constraints.
void ApplySizeConstraints(SizeZoneState& s);

// Impose the user's isotropic, respectively anisotropic, vertex size constraints.
// Live vertices for which `skip` (when given) is true are passed over; it is asked before
// the vertex's handle is read. `updated`, when given, receives every vertex updated, once
// per update (a vertex of an absolute and a relative record comes twice). The number of
// updates made.
using VertexConstraintSkip = bool (*)(Kernel& k, int v);
int ApplyIsoVertexConstraints(Kernel& k, VertexConstraintSkip skip = nullptr, std::vector<int>* updated = nullptr);
int ApplyAnisoVertexConstraints(Kernel& k, VertexConstraintSkip skip = nullptr, std::vector<int>* updated = nullptr);
}  // namespace SizeField

}  // namespace kyt::kernel
