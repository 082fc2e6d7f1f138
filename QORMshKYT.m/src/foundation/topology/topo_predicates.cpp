// Flag, tag, containment and composition tests of the topology records, the id maps and
// the invalidation of the consolidated states.
#include <algorithm>

#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel {
namespace {

// The record of id, or null for 0 ("none"), a negative id or one past the table. Every
// predicate below reads its records through this, so such ids answer false (no parts).
template <class Record>
const Record* RecordOf(const std::vector<Record>& records, int id) {
  // The test for 0 must come first: 0 would pass the size comparison, and the subtraction below
  // would then wrap to a huge index.
  if (id <= 0 || static_cast<std::size_t>(id) > records.size()) return nullptr;
  return &records[static_cast<std::size_t>(id) - 1];
}

// The record's own test, else the same test on any part, in order. Recursion depth is
// the depth of the parts graph, which has no cycle.
template <class Record, class Own>
bool AnyInTree(const std::vector<Record>& records, int id, const Own& own) {
  const Record* r = RecordOf(records, id);
  if (r == nullptr) return false;
  // The id is handed to the test because the containment check needs it and takes nothing from the
  // record. A hit here ends the search before any part is read.
  if (own(*r, id)) return true;
  // There is no visited set, so a part shared by two parents is tested once per path until
  // something matches.
  for (const int p : r->parts) {
    if (AnyInTree(records, p, own)) return true;
  }
  return false;
}

// `flag` is an index into the record's flags, not a bit mask. A flag on any level counts, so a
// parent answers true as soon as one record below it carries the flag.
bool FlagInTree(const std::vector<TopoRecord>& records, int id, int flag) {
  return AnyInTree(records, id, [flag](const TopoRecord& r, int) { return r.flags[flag] != 0; });
}

// An originalId of 0 or less means the record has none, so a parent made without one is still
// original when some part has one.
template <class Record>
bool OriginalInTree(const std::vector<Record>& records, int id) {
  return AnyInTree(records, id, [](const Record& r, int) { return r.originalId > 0; });
}

// A null tag matches nothing, but a pointer to 0 is a real query: it finds records whose tag is 0,
// which is also what the adders store when they get no tag.
template <class Record>
bool TagInTree(const std::vector<Record>& records, int id, const int* tag) {
  if (tag == nullptr) return false;
  return AnyInTree(records, id, [tag](const Record& r, int) { return r.tag == *tag; });
}

// A valid record contains itself, so a == b gives true inside the table and false outside it.
template <class Record>
bool ContainsInTree(const std::vector<Record>& records, int a, int b) {
  return AnyInTree(records, a, [b](const Record&, int id) { return id == b; });
}

// Chains of single parts are followed down to the first record with none or several. With 7 -> {4}
// and 4 -> {1, 2}, both 7 and 4 are composite; if 4 had no parts, neither would be.
template <class Record>
bool Composite(const std::vector<Record>& records, int id) {
  const Record* r = RecordOf(records, id);
  while (r != nullptr && r->parts.size() == 1) r = RecordOf(records, r->parts[0]);
  return r != nullptr && r->parts.size() > 1;
}

// Only records without parts are judged by their flag; the flag of a record with parts is ignored.
// That makes it stricter than the any-in-tree test: one leaf that is not artificial, or one part
// id outside the table, turns the answer to false.
bool AllArtificial(const std::vector<TopoRecord>& domains, int d) {
  const TopoRecord* r = RecordOf(domains, d);
  if (r == nullptr) return false;
  // Has to precede all_of, which is true on an empty range and would report each leaf as
  // artificial.
  if (r->parts.empty()) return r->flags[kDomainArtificial] != 0;
  return std::all_of(r->parts.begin(), r->parts.end(), [&](int p) { return AllArtificial(domains, p); });
}

// Counts the records below d, without d itself and once per path. With 5 -> {3, 4} and 3 -> {1,
// 2}, record 5 gives (1 + 2) + (1 + 0) = 4.
int CountParts(const std::vector<TopoRecord>& domains, int d) {
  const TopoRecord* r = RecordOf(domains, d);
  int n = 0;
  if (r != nullptr) {
    for (int p : r->parts) n += 1 + CountParts(domains, p);
  }
  return n;
}

template <class Record>
void MapIds(const std::vector<Record>& records, TopoIdMap& map) {
  map.clear();
  for (std::size_t i = 0; i < records.size(); ++i) {
    // The position becomes a 1-based id: original ids 7, 0, 7 leave the single entry 7 -> 1.
    if (records[i].originalId > 0) map.emplace(records[i].originalId, static_cast<int>(i) + 1);  // first wins
  }
}

// Looks at the record alone, unlike FlagInTree, so a flag set only on a part is not seen.
bool OwnFlag(const std::vector<TopoRecord>& records, int id, int flag) {
  const TopoRecord* r = RecordOf(records, id);
  return r != nullptr && r->flags[flag] != 0;
}

// Does nothing when the flag is already down, so repeated calls log one line per change from valid
// to invalid, not one per call.
template <class Flag>
void Invalidate(Kernel& k, Flag& flag, const char* text) {
  if (!flag) return;
  LogLine(k, 1, text);
  flag = false;
}

}  // namespace

bool TopoModel::IsDomainInfinite(const Kernel& k, int d) { return FlagInTree(k.topology.topoDomains, d, kDomainInfinite); }
bool TopoModel::IsDomainImplicit(const Kernel& k, int d) { return FlagInTree(k.topology.topoDomains, d, kDomainImplicit); }
bool TopoModel::IsDomainArtificial(const Kernel& k, int d) {
  return FlagInTree(k.topology.topoDomains, d, kDomainArtificial);
}
bool TopoModel::IsDomainGapFill(const Kernel& k, int d) { return FlagInTree(k.topology.topoDomains, d, kDomainGapFill); }
bool TopoModel::IsDomainToWrap(const Kernel& k, int d) { return FlagInTree(k.topology.topoDomains, d, kDomainToWrap); }
// toKeep is a member of its own, outside the flags array. Parent domains are created with it off,
// so they count as kept through their parts.
bool TopoModel::IsDomainToKeep(const Kernel& k, int d) {
  return AnyInTree(k.topology.topoDomains, d, [](const TopoRecord& r, int) { return r.toKeep; });
}
bool TopoModel::IsDomainOriginal(const Kernel& k, int d) { return OriginalInTree(k.topology.topoDomains, d); }
bool TopoModel::IsDomainWrapped(const Kernel& k, int d) { return OwnFlag(k.topology.topoDomains, d, kDomainWrapped); }
// Differs from IsDomainGapFill on parents: if only a part has the flag, this gives false and that
// gives true.
bool TopoModel::GetDomainGapFillFlag(const Kernel& k, int d) { return OwnFlag(k.topology.topoDomains, d, kDomainGapFill); }
bool TopoModel::IsDomainAllArtificial(const Kernel& k, int d) { return AllArtificial(k.topology.topoDomains, d); }

bool TopoModel::IsTopoFaceIncomplete(const Kernel& k, int f) { return FlagInTree(k.topology.topoFaces, f, kFaceIncomplete); }
bool TopoModel::IsTopoFaceImplicit(const Kernel& k, int f) { return FlagInTree(k.topology.topoFaces, f, kFaceImplicit); }
bool TopoModel::IsTopoFaceArtificial(const Kernel& k, int f) { return FlagInTree(k.topology.topoFaces, f, kFaceArtificial); }
bool TopoModel::IsTopoFaceOriginal(const Kernel& k, int f) { return OriginalInTree(k.topology.topoFaces, f); }
bool TopoModel::IsTopoEdgeArtificial(const Kernel& k, int e) {
  return FlagInTree(k.topology.topoEdges, e, kTopoEdgeArtificial);
}
bool TopoModel::IsTopoEdgeOriginal(const Kernel& k, int e) { return OriginalInTree(k.topology.topoEdges, e); }
bool TopoModel::IsTopoVertexOriginal(const Kernel& k, int v) { return OriginalInTree(k.topology.topoVertices, v); }

bool TopoModel::DomainHasTag(const Kernel& k, int d, const int* tag) { return TagInTree(k.topology.topoDomains, d, tag); }
bool TopoModel::TopoFaceHasTag(const Kernel& k, int f, const int* tag) { return TagInTree(k.topology.topoFaces, f, tag); }
bool TopoModel::TopoEdgeHasTag(const Kernel& k, int e, const int* tag) { return TagInTree(k.topology.topoEdges, e, tag); }
bool TopoModel::TopoVertexHasTag(const Kernel& k, int v, const int* tag) {
  return TagInTree(k.topology.topoVertices, v, tag);
}

bool TopoModel::DomainContains(const Kernel& k, int a, int b) { return ContainsInTree(k.topology.topoDomains, a, b); }
bool TopoModel::TopoFaceContains(const Kernel& k, int a, int b) { return ContainsInTree(k.topology.topoFaces, a, b); }
bool TopoModel::TopoEdgeContains(const Kernel& k, int a, int b) { return ContainsInTree(k.topology.topoEdges, a, b); }
bool TopoModel::TopoVertexContains(const Kernel& k, int a, int b) {
  return ContainsInTree(k.topology.topoVertices, a, b);
}

bool TopoModel::IsTopoFaceComposite(const Kernel& k, int f) { return Composite(k.topology.topoFaces, f); }
bool TopoModel::IsTopoEdgeComposite(const Kernel& k, int e) { return Composite(k.topology.topoEdges, e); }
bool TopoModel::IsTopoVertexComposite(const Kernel& k, int v) { return Composite(k.topology.topoVertices, v); }

int TopoModel::CountDomainParts(const Kernel& k, int d) { return CountParts(k.topology.topoDomains, d); }

// Compares direct parts only: {2, 5} and {5, 9} share 5, but a common record one level further
// down is not found, nor is the case where b is itself a part of a. A domain without parts shares
// nothing, and one with parts shares with itself.
bool TopoModel::DomainsSharePart(const Kernel& k, int a, int b) {
  const auto& domains = k.topology.topoDomains;
  const TopoRecord* ra = RecordOf(domains, a);
  const TopoRecord* rb = RecordOf(domains, b);
  if (ra == nullptr || rb == nullptr) return false;
  const std::vector<int>& pa = ra->parts;
  const std::vector<int>& pb = rb->parts;
  return std::any_of(pa.begin(), pa.end(), [&](int p) { return std::find(pb.begin(), pb.end(), p) != pb.end(); });
}

void TopoModel::MapTopoDomainIds(const Kernel& k, TopoIdMap& map) { MapIds(k.topology.topoDomains, map); }
void TopoModel::MapTopoFaceIds(const Kernel& k, TopoIdMap& map) { MapIds(k.topology.topoFaces, map); }
void TopoModel::MapTopoEdgeIds(const Kernel& k, TopoIdMap& map) { MapIds(k.topology.topoEdges, map); }
void TopoModel::MapTopoVertexIds(const Kernel& k, TopoIdMap& map) { MapIds(k.topology.topoVertices, map); }

// The three states are independent: lowering one leaves the other two as they are. This one lives
// in the mesh, the others in the topology.
void TopoModel::InvalidateDomains(Kernel& k) { Invalidate(k, k.mesh.domainsValid, "Invalidating domains"); }
void TopoModel::InvalidateSurfaceTopology(Kernel& k) {
  Invalidate(k, k.topology.surfaceTopologyValid, "Invalidating surface topology");
}
void TopoModel::InvalidateToKeepTopology(Kernel& k) {
  Invalidate(k, k.topology.toKeepTopologyValid, "Invalidating tokeep topology");
}

}  // namespace kyt::kernel
