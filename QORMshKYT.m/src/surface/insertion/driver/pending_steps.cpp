#include "surface/insertion/driver/pending_steps.hpp"

#include <string>

#include "foundation/errors/exceptions.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/containers/entity_set.hpp"

namespace kyt::surface {

namespace {
[[noreturn]] void NotBuilt(const char* name) {
  throw kernel::KernelException(std::string(Insertion::kStepNotBuiltText) + name);
}
}  // namespace

int Insertion::FinalizeNru(kernel::Kernel&, Context& context) {
  const EntitySet& s = context.missing;
  if (s.edges.count == s.edges.removed && s.triangles.count == s.triangles.removed) return 0;
  NotBuilt("FinalizeNru");
}

void Insertion::RemoveUninsertedEntities(kernel::Kernel& k) {
  EntitySet missing(k);
  EntitySet::CollectMissing(missing);
  if (missing.edges.count == 0 && missing.triangles.count == 0) return;
  NotBuilt("RemoveUninsertedEntities");
}

}  // namespace kyt::surface
