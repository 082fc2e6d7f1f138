#pragma once
// The records of one boundary-layer run, owned by the layer context: a layer vertex per
// surface vertex (its triangles, edges and sides), a layer point per side (the vertex the
// layers are extruded from, with its direction and the state of the current layer), a
// wire per ridge line seen from one side, and an action per element to grow in every
// layer (a prism, a hexahedron, an edge or a quadrangle imprint).
//
// Lists are plain growable arrays of pointers with count and capacity, 1-based in use
// (entry i at index i - 1). Every Create returns null when an allocation fails, having
// freed what it made; every Free ignores null. Triangles are vertex triples; an oriented
// triple names the side its normal points to (the layer grows on that side).
#include <cstdint>
#include <vector>

#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/containers/multi_map.hpp"

namespace kyt::volume {

struct LayerAction;

// Marks of a layer point.
inline constexpr std::uint8_t kPointCounted = 1;     // counted by the insertion census
inline constexpr std::uint8_t kPointReusedTop = 4;   // top vertex reused (2 at the next layer start)
inline constexpr std::uint8_t kPointFoldedSide = 8;  // the vertex has a folded side
inline constexpr std::uint8_t kPointMandatory = 16;
inline constexpr std::uint8_t kPointImportant = 32;
inline constexpr std::uint8_t kPointExtracted = 64;  // marked by the extraction (32 at the next layer start)
inline constexpr std::uint8_t kPointWarning = 128;

// Status of a layer point in the current layer; any other value counts as uninserted.
inline constexpr int kPointUnused = 0;
inline constexpr int kPointInserted = 1;
inline constexpr int kPointUninserted = 2;
inline constexpr int kPointRejected = 3;

// One side of a layer vertex: the vertex the layers stand on and the top of each layer.
struct LayerPoint {
  LayerAction** actions;  // the actions extruding this point, in action-list order
  int actionCount;
  int actionCapacity;
  kernel::IntList* seeds;  // seed tetrahedra of the point insertion
  int top;                 // vertex ending the current layer (0 after a layer start until inserted)
  int bottom;              // top of the previous layer; 0 at creation
  double direction[3];     // extrusion direction (unit)
  double factor;           // height multiplier
  double height;           // kernel units
  double previousHeight;
  int base;  // the surface vertex
  double initialDirection[3];
  std::uint8_t marks;
  int status;

  // Top and base v, the direction and its copy, factor 1, everything else 0; the action
  // array of capacity 1 and a seed list of 10.
  static LayerPoint* Create(int v, const double* direction);
  static void Free(LayerPoint* point);
};

// A surface vertex as the layers see it. Sides are numbered from 1; edges are the entries
// of `edges` (pairs (v, w)); triangle positions are the entries of `triangles`.
struct LayerVertex {
  kernel::KeyTable3** sides;  // side s: the oriented triangles of that side (unhashed list)
  int sideCount;
  int sideCapacity;
  LayerPoint** points;
  int pointCount;
  int pointCapacity;
  kernel::LegacyIntMap* sidePoints;     // side -> its point's index in `points`
  kernel::LegacyMultiMap* sideEdges;    // side -> its edges
  kernel::KeyTable3* triangles;         // v's triangles as stored (unhashed list)
  kernel::KeyTable2* edges;             // v's edges (v, w)
  kernel::LegacyMultiMap* edgeTriangles;  // edge -> positions of its triangles in `triangles`
  kernel::KeyTable3Map* triangleSides;  // oriented triangle -> side (oriented keys)
  int vertex;
  kernel::KeyTable1* freeEdges;  // edges with one triangle
  kernel::KeyTable1* nonManifoldEdges;  // three or more
  kernel::KeyTable1* ridgeEdges;  // two that fold

  static LayerVertex* Create();
  // The vertex with its sides, points and every table.
  static void Free(LayerVertex* lv);
  // A new empty side (list of 10); its index, 0 when it cannot be made.
  static int AddSide(LayerVertex* lv);
  // Appends the point (owned from then on); its index, 0 when the array cannot grow.
  static int AppendPoint(LayerVertex* lv, LayerPoint* point);
  // The point of side s, null when the side has none.
  static LayerPoint* PointOfSide(const LayerVertex* lv, int side);

  // The n-th triangle (from 1) of the k-th non-manifold edge, written to out[3]; nothing
  // for a null vertex or when the edge holds fewer than n triangles.
  static void NonManifoldEdgeTriangle(const LayerVertex* lv, int k, int n, int* out);
  // The k-th ridge edge's two vertex ids and its first and second triangle; what the
  // edge does not hold is not written.
  static void RidgeEdgeTriangles(const LayerVertex* lv, int k, int* pair, int* first, int* second);
};

// The values of key `key` of a one-int-keyed multimap, chain by chain (each chain in
// order); empty for a missing map or key.
std::vector<int> RowValues(const kernel::LegacyMultiMap* map, int key);

// Edge -> one vertex triple per edge (the wires' first and second triangles).
struct EdgeTriangleMap {
  kernel::KeyTable2* keys;
  int* triples;  // 3 per key entry, entry 0 unused
  int tripleCapacity;
  int count;  // keys held

  // n buckets, room for `capacity` edges.
  static EdgeTriangleMap* Create(int n, int capacity);
  static void Free(EdgeTriangleMap* map);
  // Maps the edge to the triple (replacing an earlier one); 0 or -5.
  static int Insert(EdgeTriangleMap* map, const int* edge, const int* triple);
  // The triple of the edge, null when absent.
  static const int* Find(const EdgeTriangleMap* map, const int* edge);
};

// A ridge line seen from one side: its edges in the order they were added, each with the
// two triangles of that side along it.
struct Wire {
  kernel::KeyTable2* edges;
  EdgeTriangleMap* firstTriangles;
  EdgeTriangleMap* secondTriangles;

  static Wire* Create();
  static void Free(Wire* wire);
  // Adds the edge with its two triangles; 0 or -5.
  static int AddEdge(Wire* wire, const int* edge, const int* first, const int* second);
  static int EdgeCount(const Wire* wire) { return wire != nullptr && wire->edges != nullptr ? wire->edges->count : 0; }
};

// The k-th edge of a wire (1-based) with its two triangles; nothing for a missing wire or
// edge.
void WireEdge(const Wire* wire, int k, int* edge, int* first, int* second);

// Kinds and marks of an action.
inline constexpr int kExtrusionPrism = 1;
inline constexpr int kExtrusionHexa = 2;
inline constexpr int kImprintEdge = 3;
inline constexpr int kImprintQuad = 4;
inline constexpr std::uint8_t kActionProtected = 1;
inline constexpr std::uint8_t kActionExtracted = 2;
inline constexpr std::uint8_t kActionStopped = 4;
inline constexpr std::uint8_t kActionHalf = 8;  // a half of a hexahedral action

// One element to grow in every layer. The fields of the other kinds stay 0 or null.
struct LayerAction {
  int kind;
  std::uint8_t marks;
  int complexId;  // the complex of the last extraction, 0 for none
  // The layer points: a prism's of its triangle's three vertices, a hexahedron's four
  // corners, an edge imprint's one, a quadrangle imprint's two. Filled by the binding.
  LayerPoint* points[4];

  // extrusion_prism
  int triangle[3];        // in the extrusion orientation
  int recordedTetras[3];  // written by the point insertion
  int exitFace;           // of the third recorded tetrahedron
  int keptTetra;          // kept from the previous layer
  int keptFace;

  // extrusion_hexa: the two prisms of the quadrangle's triangles (owned)
  LayerAction* halves[2];

  // imprint_edge
  Wire* wire;  // not owned
  int vertex;
  int edge[2];
  int edgeFaces[2];  // topological faces of the edge's two triangles

  // imprint_quad
  int layeredTriangle[3];
  int unlayeredTriangle[3];
  int sharedEdge[2];
  int unlayeredFace;

  // An action of that kind with every field 0 (a hexahedral one with its two halves,
  // prisms of the given triangles).
  static LayerAction* CreatePrism(const int* triangle);
  static LayerAction* CreateHexa(const int* first, const int* second);
  static LayerAction* Create(int kind);
  // The action with its halves (points and wires belong to their owners).
  static void Free(LayerAction* action);
};

}  // namespace kyt::volume
