// The volume of a selection, the debug report of one component and the count of the
// pieces a label is left in.
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/connectivity/regions.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "surface/idealization/idealization_summary.hpp"
#include "surface/idealization/thin_part_sets.hpp"
#include "surface/idealization/thin_parts.hpp"

namespace kyt::kernel {

using namespace idealization;

namespace {

// A line of the report with its one printf placeholder filled.
template <class Value>
std::string Formatted(const char* format, Value value) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string Formatted2(const char* format, int a, double b) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

void ReportPieces(Kernel& k, const KeyTable1* region, int label, IdealizationSummary* summary) {
  int pieces = 0;
  if (KernelMesh::CountLabelPieces(k, region, label, &pieces) != 0) return;
  if (--pieces <= 0) return;
  summary->createdSubdomains += pieces;
  Log(k, 2, Formatted("      %i created subdomains  \n", pieces));
}

void ReportPartial(Kernel& k, int left) {
  Log(k, 2, Formatted("      Idealisation partially succeeded for this component :  %i selected tetras are not "
                      "swapped in another subdomain\n",
                      left));
}

}  // namespace

int KernelMesh::SelectionVolume(const Kernel& k, const KeyTable1* set, double* outVolume) {
  if (set == nullptr || outVolume == nullptr) return kFailed;
  double sum = 0;
  for (int e = 1; e <= Count(set); ++e) {
    const int* v = TetraVertices(k.mesh, At(set, e));
    double p[4][3];
    for (int i = 0; i < 4; ++i) VertexCallerPoint(k, v[i], p[i]);
    sum += OrientedVolume(p[0], p[1], p[2], p[3]) / 6;
  }
  *outVolume = sum;
  return 0;
}

// Nothing is reported for a component that selected nothing. The swapped count and volume
// are what the handover took; a component handed over in part adds to the partially
// idealized ones and its further pieces to the created subdomains; selected tetrahedra
// left in place mark it as one with problems.
int KernelMesh::ReportComponentIdealization(Kernel& k, const KeyTable1* selection, KeyTable1* region, int regionSize,
                                            int label, int selected, double selectedVolume,
                                            IdealizationSummary* summary) {
  if (selection == nullptr || region == nullptr || summary == nullptr) return kFailed;
  if (selectedVolume == 0 || selected == 0 || regionSize == 0) return 0;
  const int left = Count(selection);
  double leftVolume = 0;
  if (const int c = SelectionVolume(k, selection, &leftVolume); c != 0) return c;
  summary->swappedTetras += selected - left;
  summary->swappedVolume += selectedVolume - leftVolume;
  Log(k, 2,
      Formatted2("      Idealisation : volume of the %i swapped tetrahedra for this component :  %12.5e \n",
                 selected - left, selectedVolume - leftVolume));
  if (regionSize != selected) {
    Log(k, 2, "      Idealisation of a part of this subdomain \n");
    ++summary->partiallyIdealized;
    ReportPieces(k, region, label, summary);
    if (left > 0) {
      ++summary->withProblems;
      ReportPartial(k, left);
    }
  } else if (left > 0) {
    ++summary->partiallyIdealized;
    ++summary->withProblems;
    ReportPartial(k, left);
    ReportPieces(k, region, label, summary);
  } else {
    Log(k, 2, "      Idealisation of the entire subdomain :  1 subdomain deleted \n");
    ++summary->entirelyIdealized;
  }
  return 0;
}

int KernelMesh::CountLabelPieces(Kernel& k, const KeyTable1* region, int label, int* outCount) {
  if (region == nullptr || outCount == nullptr) return kFailed;
  *outCount = 0;
  const MeshStore& m = k.mesh;
  std::vector<char> seen(static_cast<std::size_t>(m.tetraCount) + 1, 0);
  IntList* list = IntList::Create(64);
  if (list == nullptr) return kNoMemory;
  int code = 0;
  for (int e = 1; e <= Count(region) && code == 0; ++e) {
    const int t = At(region, e);
    if (!IsLiveTetra(m, t) || LabelOf(k, t) != label || seen[t] != 0) continue;
    IntList::Clear(list);
    if (IntList::Append(list, t) == 0) {
      code = kNoMemory;
      break;
    }
    code = GrowTetraRegion(k, list);
    for (int i = 1; i <= list->count; ++i) seen[IntList::At(list, i)] = 1;
    ++*outCount;
  }
  IntList::Free(list);
  return code;
}

}  // namespace kyt::kernel
