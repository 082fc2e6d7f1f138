#pragma once
// The layer-height table: for the layer being built, how thick it is on each side of each
// surface triangle and whether that layer is required there. It turns the four kinds of
// boundary-layer constraint (geometric, arithmetic, uniform, null; the records of
// foundation/topology/layer_generators.hpp) into per-triangle, per-side heights for one
// layer number at a time. The layer driver keeps one table for its whole run and
// recomputes it at each layer (Reset, SetLayer, Compute); the size update builds its own
// for layer 1.
//
// Sides: the front side of a triangle is the one its stored vertex order names (its
// normal points there), the back side the reversed order. A record's side >= 1 is the
// front, any other value the back.
//
// Lengths are kernel units: absolute constraint lengths are multiplied by the kernel's
// length scale (mesh.normFactor[0]), relative ones by the triangle's longest edge. The
// 0.1 floor of the adaptive first heights is in kernel units too.
//
// The adaptive geometric mode derives the first height from the room in front of each
// face, measured once per table by rays through the tetrahedra (during layer 1), and
// smooths the layer-1 heights over neighbouring triangles; later layers grow from those
// stored first-layer heights. The rooms and first-layer heights survive Reset.
//
// Needs for Compute: the edge and triangle hashes (triangle lookups); for the smoothing
// the vertex -> edge and edge -> triangle lists; for the rooms the tetrahedron neighbours
// and marks. All are built by the boundary-layer start task.
#include <cstdint>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/topology/layer_generators.hpp"

namespace kyt::volume {

// The longest edge of kernel triangle t (kernel units); a value not above 0 (a triangle
// with all its vertices at one point) comes back as it is.
double TriangleLongestEdge(const kernel::Kernel& k, int t);

struct LayerHeight {
  double height = 0.0;  // kernel units; 0: no layer
  bool required = false;
};

class LayerHeightTable {
 public:
  enum Side : int { kFront = 0, kBack = 1 };
  static Side SideOfRecord(int recordSide) { return recordSide >= 1 ? kFront : kBack; }

  // Empty tables, layer 0, rooms not measured. The kernel must outlive the table.
  explicit LayerHeightTable(kernel::Kernel& k);

  // Empties the heights and their required bits; keeps the rooms, the first-layer
  // heights and whether the rooms were measured.
  void Reset();
  void SetLayer(int layer) { layer_ = layer; }
  int Layer() const { return layer_; }

  // Fills the heights of the current layer from every boundary-layer record of the
  // kernel. Throws KernelException "No default for version" when an adaptive geometric
  // record is met with the version unset; a failed tetrahedron search of the room
  // measure raises as CheckLegacyError (std::bad_alloc for -5).
  void Compute();

  // An unset slot takes h and `required`; a set slot keeps the smaller height, and its
  // required bit is set when `required` is (never cleared). Triangle ids outside the
  // sized table are ignored.
  void SetMin(Side side, int t, double h, bool required);

  // The slot of the side that the order (a, b, c) names on the triangle with these
  // vertices: the front when it is the stored cyclic order, else the back. (0, false)
  // when a vertex is not a surface vertex, no triangle has the three, or the slot is unset.
  LayerHeight SideHeight(int a, int b, int c) const;
  // Both sides of triangle (a, b, c): the smaller positive height (required when either
  // side is), the one positive height with its bit, or (0, false).
  LayerHeight TriangleHeight(int a, int b, int c) const;
  // The smaller of the positive rooms of the two sides of t, the one positive room, or 0.
  double RoomOfTriangle(int t) const;

  // Reading the slots (false when unset or outside the table); for the size update and
  // the tests.
  bool Height(Side side, int t, double* out) const;
  bool Required(Side side, int t) const;
  bool Room(Side side, int t, double* out) const;
  bool FirstLayerHeight(Side side, int t, double* out) const;
  bool RoomMeasured() const { return roomMeasured_; }
  // How many times the rays of a room were cast (36 walks each) since construction.
  int RoomRayCasts() const { return roomRayCasts_; }

 private:
  // One value per triangle (slot t - 1) with its set flag; sized together, growing to
  // max(1.5 x capacity, needed), new slots unset.
  struct Slots {
    std::vector<double> value;
    std::vector<std::uint8_t> set;
    void Grow(int needed);
    void Clear();
    bool Get(int t, double* out) const;
    void Put(int t, double x);
  };

  template <class Record>
  using Records = std::vector<kernel::LayerTriangle<Record>>;

  void ApplyUniformHeight(const kernel::LayerTriangle<kernel::BoundaryLayerUniformRecord>& r);
  void ApplyArithmeticHeight(const kernel::LayerTriangle<kernel::BoundaryLayerArithmeticRecord>& r);
  void ApplyGeometricHeight(const kernel::LayerTriangle<kernel::BoundaryLayerGeometricRecord>& r,
                            const Records<kernel::BoundaryLayerGeometricRecord>& all);
  // The harmonic mean of t's height and its neighbours' (through the edges of its
  // vertices), five passes over the records of one kind.
  template <class Record>
  void Smooth(const Records<Record>& records);
  template <class Record>
  void StoreFirstLayer(const Records<Record>& records);
  void ComputeRoom(const Records<kernel::BoundaryLayerGeometricRecord>& geometric);
  void MeasureRoom(int t, int side, const kernel::BoundaryLayerGeometricRecord& record);
  // The smallest positive distance from 36 sample points of (a, b, c) along `normal` to
  // a stored triangle within `distance`, walking from `tetra` entered through its local
  // face; hits whose face is seen at |cosine| below `minAbsCosine` are ignored. The hit
  // tetrahedron and local face of that distance; 0 when nothing is hit.
  double CastRoomRays(int a, int b, int c, int tetra, int face, const double* normal, double distance,
                      double minAbsCosine, int* hitTetra, int* hitFace);

  kernel::Kernel& kernel_;
  int layer_ = 0;
  Slots heights_[2];
  std::vector<std::uint8_t> requiredBits_;  // bit 0 front, bit 1 back, per triangle
  Slots rooms_[2];
  Slots firstLayer_[2];
  bool roomMeasured_ = false;
  bool smoothRequest_ = false;
  int roomRayCasts_ = 0;
};

}  // namespace kyt::volume
