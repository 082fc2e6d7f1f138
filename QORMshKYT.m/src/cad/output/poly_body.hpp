#pragma once
// The polyhedral-body exporter: builds a host polyhedral body from the kernel mesh of the
// whole model or of one domain, and keeps it (with one reference) as its result until it
// is destroyed or extracts again. The mesher's helper block holds the last one.
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/scheduler.hpp"
#include "foundation/kernel/handle.hpp"
#include "host/polyhedral/poly_body.h"
#include "host/system/collections.h"

class QORPolyBody;
class QORPolyEdge;
class QORPolyFace;
class QORPolyVertex;
class QORPolyVolume;
class QORPolyBodyNaryObserver;

namespace kyt::kernel {
struct PolyRegistry;
}

namespace kyt::cad {

// The input cells a new polyhedral cell comes from, for the observer: a list of
// quadruples (input body, input cell, null, 1), walked from position 0.
class PolyBodySourceIterator : public QORPolyBodyOperandCellIterator {
 public:
  // Takes over the list; its size is a multiple of 4.
  explicit PolyBodySourceIterator(QORRawCollPV sources)
      : sources_(std::move(sources)), count_(sources_.Size() / 4) {}
  void Begin() override { position_ = 0; }
  bool IsDone() const override { return position_ >= count_; }
  void Next() override { ++position_; }
  QORPolyBody* GetOperandBody() const override { return static_cast<QORPolyBody*>(Entry(1)); }
  QORPolyCell* GetOperandCell() const override { return static_cast<QORPolyCell*>(Entry(2)); }
  int GetOperandValue() const override { return static_cast<int>(reinterpret_cast<std::intptr_t>(Entry(4))); }
  void* GetOperandData() const override { return Entry(3); }
  int GetCount() const { return count_; }

 private:
  void* Entry(int i) const { return sources_[4 * position_ + i]; }
  QORRawCollPV sources_;
  int position_ = 0;
  int count_ = 0;
};

class PolyBody {
 public:
  using Sched = kernel::MainScheduler;

  // One face of a volume being made: its orbit qualifier seen from the volume, its
  // orientation (+1 or -1) and the polyhedral face.
  struct VolumeFace {
    int qualifier = 0;
    int orientation = 0;
    QORPolyFace* face = nullptr;
  };

  // The whole model (domain 0).
  explicit PolyBody(Sched& scheduler) : scheduler_(&scheduler) {}
  // Only the domain of `domain`.
  PolyBody(Sched& scheduler, kernel::Handle<int> domain) : scheduler_(&scheduler), domain_(domain) {}
  // Releases the held result, when there is one.
  ~PolyBody();
  PolyBody(const PolyBody&) = delete;
  PolyBody& operator=(const PolyBody&) = delete;

  // Forgets the previous result and empties the maps; on a main-process thread, runs the
  // extraction on the master kernel. Returns the new result with one reference added for
  // the caller, or null when there is none. Throws CadException "Inconsistent kernel
  // parameters for valid PolyBody export" when one of the topology parameters
  // "TopologyInternalMissingEntities", "TopologyNonOrientableFaces",
  // "TopologyNonOrientableFanWithoutVertex", "TopologyClosedEdges" is set; std::bad_alloc
  // when the host makes no body or cell. The extraction consolidates the kernel topology
  // and makes one volume per inserted, finite domain (with a domain, only those that
  // contain it and do not fill a gap), bounded by one face per topological face that
  // carries its oriented triangles with vertex normals, with the topological edges as
  // edges along lines of the face meshes' vertices and vertices at their ends and at
  // the topological vertices inside faces; the observer, when set, is told each new
  // cell with its input cells. In debug mode it writes the kernel's surface and volume
  // topology and the body ("_ExportPolyBody_..." after the debug prefix).
  QORPolyBody* Extract();

  QORPolyBody* GetResult() const { return result_; }
  kernel::Handle<int> GetDomain() const { return domain_; }
  QORPolyBodyNaryObserver* GetObserver() const { return observer_; }
  void SetObserver(QORPolyBodyNaryObserver* observer) { observer_ = observer; }
  // Takes over one reference on `body` as the result, releasing the previous one.
  void HoldResult(QORPolyBody* body);
  // The polyhedral volumes built for domains that only fill a gap; the extraction adds
  // each such volume it makes.
  const std::unordered_set<QORPolyVolume*>& GetGapFillVolumes() const { return gapFillVolumes_; }
  void AddGapFillVolume(QORPolyVolume* volume) { gapFillVolumes_.insert(volume); }

  // ---- steps of the extraction that make no host cell (tests call them on kernels of
  // their own). Failures throw CadException.

  // Orients the triangles of face f's set (the mapping's) from `seed`, which gets
  // `orientation`: across each side between two surface vertices with a kernel edge, a
  // neighbour of the set takes the orientation that makes the shared side run the other
  // way. Each reached triangle is marked with `stamp`. Gives one orientation per set
  // position: +1, -1, or 0 for a triangle not reached.
  static std::vector<int> OrientFaceTriangles(kernel::Kernel& k, int f, int seed, int orientation, int stamp);
  // Marks with the byte mark b every live tetrahedron reachable from those with a box
  // corner without entering a tetrahedron labelled d.
  static void MarkOuterTetras(kernel::Kernel& k, int d, int b);
  // The kernel vertices of topological edge x in chain order (one more than its edges),
  // marking its edges with `stamp`. "Unexpected closed edge" for an edge set without
  // edges or without an end, "internal error" when the set is no single open chain.
  static std::vector<int> OrderEdgeVertices(kernel::Kernel& k, int x, int stamp);
  // Whether an edge at v with a valid topological edge borders a triangle of face f.
  static bool VertexTouchesFaceEdge(const kernel::Kernel& k, int v, int f);

  // The source maps, as the last extraction made them.
  const std::unordered_multimap<int, int>& GetFaceSources() const { return faceSources_; }
  // Records r as a source of the face record f (the maps are rebuilt by each extraction).
  void AddFaceSource(int f, int r) { faceSources_.emplace(f, r); }
  // The reports of the observer, for a cell made for record c (see the .cpp).
  void NotifyVertex(kernel::Kernel& k, const kernel::PolyRegistry& tables, int c, QORPolyVertex* vertex);
  void NotifyEdge(kernel::Kernel& k, const kernel::PolyRegistry& tables, int c, QORPolyEdge* edge);
  void NotifyFace(kernel::Kernel& k, const kernel::PolyRegistry& tables, int c, QORPolyFace* face);
  void NotifyVolume(kernel::Kernel& k, const kernel::PolyRegistry& tables, int c, QORPolyVolume* volume,
                    bool withSources);

 private:
  // The extraction proper, on the master kernel.
  void ExtractTask(kernel::Kernel& k, const kernel::PolyRegistry& tables);
  void ClearMaps();
  void MapSourceRecords(const kernel::Kernel& k);
  void MakeDomainFaces(kernel::Kernel& k, const kernel::PolyRegistry& tables, int d);
  void AddFaceEdges(kernel::Kernel& k, const kernel::PolyRegistry& tables, int f, QORPolyMeshImpl* mesh);
  // Fills `line` with the face vertex indices of x's chain, making the polyhedral
  // vertices of its ends; gives the ends' topological vertices (0 for none).
  std::pair<int, int> MakeEdgeVertexLine(kernel::Kernel& k, const kernel::PolyRegistry& tables, int x,
                                         QORPolySurfaceVertexLine* line, int stamp);
  void AddFaceVertices(kernel::Kernel& k, const kernel::PolyRegistry& tables, int f, QORPolyMeshImpl* mesh);
  // V's polyhedral vertex, made (and reported) when it has none yet.
  QORPolyVertex* VertexCell(kernel::Kernel& k, const kernel::PolyRegistry& tables, int v);
  void WriteDebugFiles(kernel::Kernel& k);

  Sched* scheduler_;
  QORPolyBodyNaryObserver* observer_ = nullptr;
  QORPolyBody* result_ = nullptr;
  kernel::Handle<int> domain_{};  // 0: every domain
  // Topological face, edge and vertex id -> the polyhedral cell made for it.
  std::unordered_map<int, QORPolyFace*> faceCells_;
  std::unordered_map<int, QORPolyEdge*> edgeCells_;
  std::unordered_map<int, QORPolyVertex*> vertexCells_;
  // Domain id -> its faces in the order they were met.
  std::unordered_map<int, std::vector<VolumeFace>> volumeFaces_;
  // Kernel vertex id -> vertex index in the polymesh of the face being made.
  std::unordered_map<int, int> faceVertexIndices_;
  // Current record id -> the records with a positive original id it represents.
  std::unordered_multimap<int, int> domainSources_;
  std::unordered_multimap<int, int> faceSources_;
  std::unordered_multimap<int, int> edgeSources_;
  std::unordered_multimap<int, int> vertexSources_;
  std::unordered_set<QORPolyVolume*> gapFillVolumes_;
};

}  // namespace kyt::cad
