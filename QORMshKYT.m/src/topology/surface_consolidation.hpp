#pragma once
// The working state of the surface topology consolidation (TopoModel::
// ConsolidateSurfaceTopology, surface_consolidation.cpp) and the fan walks it uses.
//
// One run keeps its id sets here: original, initialization and special edges, original,
// special and singular vertices, feature edges, corners, and one done bit per triangle
// and per edge. The face growth and the edge chains of TopoModel read them.
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct SurfaceTopologyRun {
  explicit SurfaceTopologyRun(Kernel& kernel);

  Kernel& k;
  // The five topology settings, read once.
  bool internalMissingEntities;
  bool nonOrientableFaces;
  bool nonManifoldVertexInFace;
  bool nonOrientableFanWithoutVertex;
  bool closedEdges;

  // A set of edge or vertex ids, one byte per id: the ids are dense and looked up often.
  struct IdSet {
    std::vector<char> in;  // by id
    void insert(int id) {
      const std::size_t i = static_cast<std::size_t>(id);
      if (i >= in.size()) in.resize(i + 1, 0);
      in[i] = 1;
    }
    bool contains(int id) const {
      const std::size_t i = static_cast<std::size_t>(id);
      return i < in.size() && in[i] != 0;
    }
  };
  IdSet originalEdges, initializationEdges, specialEdges, featureEdges;
  IdSet originalVertices, specialVertices, singularVertices, cornerVertices;
  std::vector<bool> triangleDone, edgeDone;  // by id
  // By triangle id, three per triangle: the edge of each side (0 none), -1 until looked up.
  std::vector<int> sideEdges;
  // Set when a face growth refused a triangle for an orientation conflict on an edge
  // that is not special.
  bool conflictAvoided = false;
  // Edge id -> the signed sum of the sides the current face growth put on it. An edge
  // the growth has put a side on is present even when its sum is back to 0.
  struct EdgeOrientations {
    std::vector<int> sum;         // by edge id
    std::vector<char> present;    // by edge id
    std::vector<int> touched;     // the present ids, for Clear
    void Add(int e, int side) {
      const std::size_t i = static_cast<std::size_t>(e);
      if (i >= present.size()) {
        sum.resize(i + 1, 0);
        present.resize(i + 1, 0);
      }
      if (present[i] == 0) {
        present[i] = 1;
        sum[i] = 0;
        touched.push_back(e);
      }
      sum[i] += side;
    }
    // The sum on e, or null when no side is on it.
    const int* Find(int e) const {
      const std::size_t i = static_cast<std::size_t>(e);
      return i < present.size() && present[i] != 0 ? &sum[i] : nullptr;
    }
    void Clear() {
      for (int e : touched) present[static_cast<std::size_t>(e)] = 0;
      touched.clear();
    }
  } orientation;

  bool IsSpecialEnd(int v) const {
    return originalVertices.contains(v) || singularVertices.contains(v) || cornerVertices.contains(v);
  }
};

namespace KernelMesh {
// Whether the triangles on the edges at v form one fan: from the first one found, the
// walk across the sides whose edge ends at v reaches them all. A side whose edge is not
// found is not walked; no triangle at all is a connected fan.
bool IsTriangleFanConnected(Kernel& k, int v);
// The same walk over the triangles that are in `inside` and not in `outside`.
bool IsTriangleFanConnectedWithin(Kernel& k, int v, const std::unordered_set<int>& inside,
                                  const std::unordered_set<int>& outside);
}  // namespace KernelMesh

}  // namespace kyt::kernel
