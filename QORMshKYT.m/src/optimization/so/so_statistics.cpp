// The statistics sweep of the surface-volume optimization: compaction, region stamps,
// quality classes and their tables; and the debug export of a sweep.
#include "optimization/so/so_statistics.hpp"

#include <algorithm>
#include <atomic>
#include <iomanip>
#include <limits>
#include <string>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {

namespace {

// Indexed by the class number, so the names must stay in the order of the class enumerators.
constexpr const char* kClassNames[kSoClassCount] = {"sliver", "bad", "intermediate", "good"};
constexpr int kColumnWidth = 13;
// Edge and face tables are rebuilt once the triangles outgrow this factor of the count
// of the last rebuild.
constexpr int kRebuildGrowth = 4;

// Shared by every context of the process; it only names debug files.
std::atomic<int> g_exportNumber{0};

// The kinds' compressions in sweep order, each with the count it changes.
struct CompressionStep {
  int (*run)(Kernel&, CompressionOutput*);
  // A member pointer, so that Compress can read the count from the kernel's mesh after the run.
  int MeshStore::*count;
};
// The position here is also the index into the context's compressions, so reordering the rows
// changes which record holds which kind.
constexpr CompressionStep kCompressions[kSoCompressionCount] = {
    {KernelMesh::CompressTetrahedraWithMap, &MeshStore::tetraCount},
    {KernelMesh::CompressTrianglesWithMap, &MeshStore::triangleCount},
    {KernelMesh::CompressEdgesWithMap, &MeshStore::edgeCount},
    {KernelMesh::CompressVerticesWithMap, &MeshStore::vertexCount},
};

// Compresses the four kinds in order; the first failing code. `any` tells whether one
// of them removed entities.
int Compress(so_context& c, bool* any) {
  Kernel& k = *c.kernel;
  *any = false;
  for (int i = 0; i < kSoCompressionCount; ++i) {
    so_compression_result& r = c.compressions[i];
    // The map of the last compaction is released before the record is reset, since the reset drops
    // the only reference held here. Until then the passes can still read it.
    FreeCompressionMap(r.output);
    r = so_compression_result{};
    const int code = kCompressions[i].run(k, &r.output);
    // The record is filled in before the code is tested, so a failing kind still reports its
    // state; the kinds after it keep the records of the previous compaction.
    r.done = r.output.removed > 0 ? 1 : 0;
    r.newCount = k.mesh.*kCompressions[i].count;
    if (code != 0) return code;
    *any = *any || r.done;
  }
  return 0;
}

// The previous sweep's values moved aside; counts 0, worst +infinity, ids 0.
void StartGroup(so_class_group& g) {
  for (int i = 0; i < kSoClassCount; ++i) {
    g.previousCounts[i] = g.counts[i];
    g.previousWorst[i] = g.worst[i];
    g.counts[i] = 0;
    // With infinity as the start, the first finite quality of a class always becomes its worst; an
    // empty class keeps infinity and id 0.
    g.worst[i] = std::numeric_limits<double>::infinity();
    g.worstIds[i] = 0;
  }
}

void Classify(so_class_group& g, double q, int id) {
  const int cls = so_quality_class_of(g, q);
  ++g.counts[cls];
  // The comparison is strict, so among equal qualities the first one met stays. Both callers go
  // through ascending ids, which makes that the lowest id.
  if (q < g.worst[cls]) {
    g.worst[cls] = q;
    g.worstIds[cls] = id;
  }
}

// The worst element of the first non-empty class, in table order; 0 when all are empty.
int WorstId(const so_class_group& g) {
  // The classes run from the lowest qualities to the highest, so the first non-empty one holds the
  // group's worst element. With counts {0, 0, 5, 40} the result is worstIds[2].
  for (int i = 0; i < kSoClassCount; ++i) {
    if (g.counts[i] != 0) return g.worstIds[i];
  }
  return 0;
}

// Counts, classifies and stamps the region's triangles in one loop, then stamps their sides found
// in the edge table. Missing mark arrays only skip the stamping; the counts are still made.
void StampRegion(so_context& c) {
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  so_statistics_block& s = c.statistics;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (IsTriangleDeleted(m, t) || TriangleByteMark(m, t) < c.mark) continue;
    ++s.markedTriangles;
    const int* tv = TriangleVertices(m, t);
    Classify(s.srf, KernelMesh::TriangleShape(k, tv[0], tv[1], tv[2]), t);
    if (m.triangleMarks != nullptr) TriangleMark(m, t) = c.triangleStamp;
    if (m.edgeMarks == nullptr) continue;
    for (int side = 0; side < 3; ++side) {
      // The side opposite corner `side`: 0 gives tv[1], tv[2]; 1 gives tv[2], tv[0]; 2 gives
      // tv[0], tv[1].
      const int pair[2] = {tv[(side + 1) % 3], tv[(side + 2) % 3]};
      // The cheap vertex test spares a table lookup. A side without an edge of its own gives 0 and
      // is passed over; a side shared by two region triangles just gets the same stamp twice.
      if (!IsSurfaceVertex(m, pair[0]) || !IsSurfaceVertex(m, pair[1])) continue;
      const int e = KernelMesh::FindEdge(k, pair);
      if (e != 0) EdgeMark(m, e) = c.edgeStamp;
    }
  }
}

// Unlike the triangles, the tetrahedra are not filtered by the region: each live one counts.
void ClassifyTetras(so_context& c) {
  Kernel& k = *c.kernel;
  so_statistics_block& s = c.statistics;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (IsTetraDeleted(k.mesh, t)) continue;
    ++s.liveTetras;
    Classify(s.vol, KernelMesh::CachedTetraQualityFromVertices(k, t), t);
  }
}

// One table row: the label, then four columns right-aligned in 13 characters.
template <class Cell>
void SendRow(so_context& c, const char* label, Cell cell) {
  std::ostringstream& out = c.text;
  // The stream is shared through the context. This drops its text and the next line its error
  // state, but format flags survive both calls.
  out.str("");
  out.clear();
  out << label;
  for (int i = 0; i < kSoClassCount; ++i) {
    if (i > 0) out << " | ";
    // The width holds for one output only, so it is set again for each cell, after the separator.
    out << std::setw(kColumnWidth);
    cell(out, i);
  }
  Log(*c.kernel, 1, out.str());
}

void PrintGroup(so_context& c, const so_class_group& g, const char* label) {
  SendRow(c, label, [](std::ostringstream& out, int i) { out << kClassNames[i]; });
  SendRow(c, label, [&](std::ostringstream& out, int i) { out << g.counts[i]; });
  SendRow(c, label, [&](std::ostringstream& out, int i) { out << std::scientific << g.bounds[i]; });
  SendRow(c, label, [&](std::ostringstream& out, int i) { out << std::scientific << g.worst[i]; });
  // The last two rows leave the shared stream in scientific notation; this restores the default
  // for its next user.
  c.text.unsetf(std::ios::floatfield);
}

bool AnyCount(const so_class_group& g) {
  return std::any_of(g.counts, g.counts + kSoClassCount, [](int n) { return n != 0; });
}

void PrintTables(so_context& c) {
  Kernel& k = *c.kernel;
  if (!LogLevelPasses(k, 1)) return;
  const so_statistics_block& s = c.statistics;
  if (AnyCount(s.vol)) LogLine(k, 1, "  vol - worst sliver : ", WorstId(s.vol), ", total=", s.liveTetras);
  PrintGroup(c, s.vol, "  vol : ");
  // The guard also protects the lookup below: with no marked triangle WorstId gives 0, which is
  // not a triangle id.
  if (AnyCount(s.srf)) {
    const int t = WorstId(s.srf);
    const int* tv = TriangleVertices(k.mesh, t);
    LogLine(k, 1, "  srf - worst sliver : ", t, " (", tv[0], ", ", tv[1], ", ", tv[2], "), total=",
            s.markedTriangles);
  }
  PrintGroup(c, s.srf, "  srf : ");
}

}  // namespace

int so_statistics(so_context& c) {
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  so_statistics_block& s = c.statistics;
  // The previous sweep's state has to be written before the sweep number, the compaction and the
  // new stamps change it. Nothing happens if it was exported already.
  so_debug_export(c);
  ++s.sweep;
  s.notExported = 1;
  s.markedTriangles = 0;
  s.liveTetras = 0;
  LogLine(k, 1, "SO - ", s.sweep);
  if (m.triangleByteMarks == nullptr) {
    Error(k, 1, "Surface optimization needs the triangle byte marks");
    return kFailed;
  }

  if (!c.switch5) {
    bool any = false;
    if (const int code = Compress(c, &any)) return code;
    if (any) Log(k, 1, "  compressed !");
    // Compared after the compaction, so removed triangles do not count. After a rebuild at 1000
    // triangles the next one comes at 4001, not at 4000.
    if (m.triangleCount > kRebuildGrowth * s.rebuildTriangleCount) {
      if (const int code = KernelMesh::RebuildEdgeFaceTables(k)) return code;
      s.rebuildTriangleCount = m.triangleCount;
      Log(k, 1, "  rehashed !");
    }
  }

  // Both stamps are drawn before StampRegion, which writes them; the passes then compare marks
  // against these two values.
  c.triangleStamp = KernelMesh::NextTriangleStamp(k);
  c.edgeStamp = KernelMesh::NextEdgeStamp(k);
  StartGroup(s.vol);
  StartGroup(s.srf);
  StampRegion(c);
  ClassifyTetras(c);
  // The tolerance is only ever raised to the minimum here; a larger value is kept.
  c.shellTolerance = std::max(c.shellTolerance, kSoMinShellTolerance);
  PrintTables(c);
  return 0;
}

void so_debug_export(so_context& c) {
  so_statistics_block& s = c.statistics;
  if (!s.notExported) return;
  // Cleared before the debug tests, so a sweep gets at most one export attempt, even when nothing
  // is written.
  s.notExported = 0;
  Kernel& k = *c.kernel;
  const UserParams& p = k.params;
  if (!p.IsDebug()) return;
  // Drawn before the deep-debug test, so the number also advances for sweeps that write no files.
  const int number = ++g_exportNumber;
  if (!p.IsDebugDeep()) return;
  const std::string prefix = p.GetDebugPrefix();
  const std::string suffix = std::to_string(number) + "_" + std::to_string(s.sweep);
  // The five files share one suffix, which ties them to the same sweep: export 7 of sweep 3 ends
  // in "7_3". The returned string lives until the end of the call that uses its c_str().
  auto name = [&](const char* tag, const char* extension) {
    std::string file = prefix + tag + suffix + extension;
    LogInfo(k, "Exporting : ", file);
    return file;
  };
  KernelMesh::WriteMeshFile(k, name("so_outside_", ".meshb").c_str(), false, true, kTagTopology, true, true,
                            kTagTopology);
  KernelMesh::WriteSolutionFile(k, name("so_outside_", ".sol").c_str());
  KernelMesh::WriteMeshFile(k, name("so_tmark_", ".meshb").c_str(), false, true, kTagByteMarks, false, false, 0);
  KernelMesh::WriteMeshFile(k, name("so_tokeep_", ".meshb").c_str(), false, true, kTagOwnToKeep, true, true,
                            kTagOwnToKeep);
  KernelMesh::WriteMeshFile(k, name("so_topo_", ".meshb").c_str(), false, true, kTagTopology, true, false,
                            kTagTopology);
}

}  // namespace kyt::kernel
