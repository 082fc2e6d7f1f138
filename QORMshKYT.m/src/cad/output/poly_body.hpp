#pragma once
// The polyhedral-body exporter: builds a host polyhedral body from the kernel mesh of the
// whole model or of one domain, and keeps it (with one reference) as its result until it
// is destroyed or extracts again. The mesher's helper block holds the last one.
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/scheduler.hpp"
#include "foundation/kernel/handle.hpp"

class QORPolyBody;
class QORPolyEdge;
class QORPolyFace;
class QORPolyVertex;
class QORPolyVolume;
class QORPolyBodyNaryObserver;

namespace kyt::cad {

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
  // when the host makes no body. Until the kernel mesh is extracted, the body is empty.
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

 private:
  // The extraction proper, on the master kernel.
  void ExtractTask(kernel::Kernel& k);
  void ClearMaps();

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
