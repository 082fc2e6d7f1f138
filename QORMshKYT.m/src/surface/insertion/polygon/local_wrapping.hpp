#pragma once
// The local wrapping of a polygon component: among the faces of the tetrahedra of its
// bubble, a set that forms a disk bounded exactly by the component's loop. No mesh
// element changes; the faces chosen are existing ones.
//
// The search is an advancing front with backtracking. The loop is the first front; a
// start face on one of its edges is attached, then faces next to the attached ones are
// chosen by a fixed ranking while the fronts shrink, split and close. A face whose three
// edges are finished (a loop edge, or an edge with two chosen faces) is closed; when no
// admissible neighbour remains the newest open face is undone with the faces closed
// under it. When every front has closed, a count check decides whether the chosen faces
// form a disk: T = h - 2 + 2 V for T faces, h loop edges and V inner vertices. The log
// lines of the search are marked "W4".
#include <set>
#include <unordered_map>
#include <vector>

#include "foundation/containers/key_table.hpp"
#include "surface/insertion/containers/valued_key_table2.hpp"
#include "surface/insertion/containers/valued_key_table3.hpp"
#include "surface/insertion/polygon/polygon2.hpp"
#include "surface/insertion/polygon/polygon_component.hpp"

namespace kyt::surface {

// How a wrap ended.
enum class WrapEnd {
  Wrapped,           // a disk was found; its new faces are in the produced-triangle table
  EmptyBubble,       // nothing to choose from
  TooBig,            // the size limit is on and the bubble has more than kMaxFaces faces
  TooManyFailures,   // more than kMaxFailedStarts starts failed
  Exhausted,         // every start of every loop edge failed
};

// The working state of one wrap. Face and edge entries are those of the two tables; the
// edges of face (k1, k2, k3) are (k1, k2), (k2, k3), (k3, k1).
//
// Index sets that the search reads must exist (every vertex of a bubble face has one);
// a missing one, like a face edge missing from the edge table or a missing snapshot, is
// an inconsistency of the search and throws std::out_of_range.
struct PolygonWrapper {
  static constexpr int kMaxFaces = 1500;
  static constexpr int kMaxFailedStarts = 10;

  Polygon2* polygon;
  const kernel::KeyTable3* created;  // the front's triangle table; may be null

  // Every distinct face of the bubble tetrahedra; value 0 = free, 1 = selected.
  KeyTable3 faces;
  // Every distinct edge of those faces; value = number of selected faces on it.
  KeyTable2 edges;
  std::vector<int> faceEdges;          // 3 edge entries per face entry (from entry 1)
  std::vector<char> borderEdge;        // per edge entry: a loop edge
  std::vector<std::set<int>> edgeFaces;  // per edge entry: the bubble faces on it
  ComponentMap components;
  int componentCounter = 0;
  ComponentIndex index;
  std::vector<int> stack;  // the open selected faces, newest last
  std::unordered_map<int, std::vector<int>> closedLists;
  std::unordered_map<int, std::set<int>> triedSets;
  std::unordered_map<int, ComponentMap> componentSnapshots;
  std::unordered_map<int, ComponentIndex> indexSnapshots;
  bool closedFlag = false;
  int failedStarts = 0;
  int undoCount = 0;

  struct Admission {
    bool admitted = false;
    int component = 0;  // 0 when no edge of the face lies between two front vertices
  };

  // The face and edge tables of the polygon's bubble (4 x its tetrahedra buckets and
  // entries; KernelException "Invalid map size" for an empty bubble) and the first
  // front.
  PolygonWrapper(Polygon2& polygon, const kernel::KeyTable3* created);

  // The search (the opening line, the size limit, the starts); on success the new faces
  // go to the polygon's produced-triangle table.
  WrapEnd Run(bool sizeLimit);

  // The number of faces, F.
  int FaceCount() const { return faces.count; }
  const int* FaceKey(int f) const { return faces.keys + 3 * f; }
  int EdgeOf(int f, int k) const { return faceEdges.at(3 * static_cast<std::size_t>(f) + k); }

  Admission CanAddTriangle(int t) const;
  // Selects t and updates the fronts of component c. KernelException "Problem of
  // component coherence" when an edge on the front has no direction on the loop, "Bad
  // component management in polygon2" when no edge of t is on c's loop.
  void AddTriangle(int t, int c);
  // The faces sharing an edge with t (each once, edge by edge in ascending entries),
  // ranked.
  std::vector<int> NeighbourCandidates(int t) const;
  // Groups 1 to 7 in order, each by ascending score (see the .cpp).
  void RankCandidates(std::vector<int>& candidates) const;
  // The state right after set-up; the failed-start and undo counts are kept.
  void ResetMapping();
  // Whether the selected faces form a disk bounded by the loop.
  bool CheckWrap() const;

 private:
  bool debug;
  int borderCount;

  void BuildFaces();
  void FirstFront();
  // The growth from the face on top of the stack.
  void Grow();
  // Face value 0 and one selected face less on each of its edges.
  void Deselect(int f);
  void Undo();
  // Appends the selected faces that are new to the produced-triangle table.
  void Produce();
};

// The wrap of the polygon's loop. True when a disk of bubble faces bounded by the loop
// was found: its faces that are neither in `created` (the front's triangle table, may be
// null) nor already in the polygon's produced-triangle table are appended to that table.
// False otherwise, the table unchanged. With `sizeLimit`, a bubble of more than 1500
// faces gives false at once.
bool WrapPolygon(Polygon2& polygon, const kernel::KeyTable3* created, bool sizeLimit);
// The same wrap, telling how it ended (WrapEnd::EmptyBubble for a polygon without bubble).
WrapEnd LocalWrap(Polygon2& polygon, const kernel::KeyTable3* created, bool sizeLimit);

}  // namespace kyt::surface
