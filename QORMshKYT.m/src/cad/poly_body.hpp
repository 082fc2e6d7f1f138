#pragma once
// The polyhedral-body exporter: builds a host polyhedral body from the kernel mesh of the
// whole model or of one domain, and keeps it (with one reference) as its result until it
// is destroyed or extracts again. The mesher's helper block holds the last one.
#include <unordered_set>

#include "engine/scheduler.hpp"
#include "foundation/kernel/handle.hpp"

class QORPolyBody;
class QORPolyVolume;
class QORPolyBodyNaryObserver;

namespace kyt::cad {

class PolyBody {
 public:
  using Sched = kernel::MainScheduler;

  // The whole model (domain 0).
  explicit PolyBody(Sched& scheduler) : scheduler_(&scheduler) {}
  // Only the domain of `domain`.
  PolyBody(Sched& scheduler, kernel::Handle<int> domain) : scheduler_(&scheduler), domain_(domain) {}
  // Releases the held result, when there is one.
  ~PolyBody();
  PolyBody(const PolyBody&) = delete;
  PolyBody& operator=(const PolyBody&) = delete;

  QORPolyBody* GetResult() const { return result_; }
  kernel::Handle<int> GetDomain() const { return domain_; }
  void SetObserver(QORPolyBodyNaryObserver* observer) { observer_ = observer; }
  // Takes over one reference on `body` as the result, releasing the previous one.
  void HoldResult(QORPolyBody* body);
  // The polyhedral volumes built for domains that only fill a gap.
  const std::unordered_set<QORPolyVolume*>& GetGapFillVolumes() const { return gapFillVolumes_; }

 private:
  Sched* scheduler_;
  QORPolyBodyNaryObserver* observer_ = nullptr;
  QORPolyBody* result_ = nullptr;
  kernel::Handle<int> domain_{};  // 0: every domain
  std::unordered_set<QORPolyVolume*> gapFillVolumes_;
};

}  // namespace kyt::cad
